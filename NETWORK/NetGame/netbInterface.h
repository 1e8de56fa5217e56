#pragma once
// The game's network interface: the UDP socket of a client or server game, with the LAN discovery
// that runs beside its connections as info packets. A client asks the network with a ping (type 8),
// each host in its lobby answers (9) with a token only it can make again, the client then queries
// (10) each answering host with that token and the host answers (11) with its session's title,
// mission, players and version. The ping answer ends with the interface's session identity, drawn
// when the interface is made, so that a host that answers from two of its addresses (two network
// cards) is known as one; a ping answer without it (an older host) is taken as a host of its own.
// Packets are ignored while the local session is starting or in game.
// Hosts answer at most 32 pings and queries a second. What arrives is logged only as counts, in the
// interface's periodic traffic lines; this machine's own pings and queries are logged. Main thread
// only.
#include "KXLIB/Core/kxStringBasic.h"
#include "PLATFORM/Net/plNetInterface.h"

#include <cstdint>

class netbServerSide;

constexpr uint16_t netbGAME_PORT = 28999;
constexpr const char* netbGAME_NAME = "Varnhold 0.0";
constexpr uint32_t netbTITLE_UNITS = 40; // a session title travels as 40 UTF-16 units

class netbInterface : public plNetInterface
{
public:
    explicit netbInterface(const plNetAddress& bind);

    void SetAnswersPings(bool answers) { m_answersPings = answers; }
    bool DoesAnswerPings() const { return m_answersPings; }
    void SetServerGame(netbServerSide* server) { m_server = server; } // source of the query answers

    void HandleInfoPacket(const plNetAddress& from, uint8_t type, plNetBitStream& stream) override;
    // Packets 8 and 10; false when the socket refuses them. Not logged: the LAN browser says what it
    // searches and finds (netgSessionList).
    bool SendPing(const plNetAddress& to, uint64_t nonce);
    bool SendQuery(const plNetAddress& to, uint64_t nonce, uint32_t token);
    uint64_t GetSessionIdentity() const { return m_sessionIdentity; } // never 0

private:
    bool MayAnswer(); // within the answers of this second

    bool m_answersPings = false;
    netbServerSide* m_server = nullptr;
    uint32_t m_answerSecond = 0;
    uint32_t m_answers = 0;
    uint64_t m_sessionIdentity = 0;
};
