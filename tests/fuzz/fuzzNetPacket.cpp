// Packets from the network, as a peer or a stranger may send them. The first byte chooses what the
// rest is:
//   0: a datagram to a host's interface from an address without a connection (handshake packets of
//      every type, LAN discovery packets 8 to 11, anything);
//   1: a whole data packet (type, counter, sealed payload) to one end of an established connection
//      whose keys are the fixed test keys below, so stored packets sealed with them open (the next
//      byte's low bit chooses the end: 0 the server's, 1 the client's);
//   2: the payload of a data packet, sealed here with the test key for the chosen end, so that every
//      input reaches the packet reader (acknowledgements, events, ghost updates);
//   3: a wide text as a peer sends it, read by the checked reader (the next byte: 0 a name, else any
//      text).
#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netbInterface.h"
#include "NETWORK/NetGame/netbWideString.h"
#include "NETWORK/NetGame/netgSessionList.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "fuzzSilence.h"

#include "PLATFORM/Net/plNetCrypto.h"
#include "PLATFORM/Net/plNetObject.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
const uint8_t TestClientToServer[plNetKeySize] = {'c', '2', 's', ' ', 't', 'e', 's', 't'};
const uint8_t TestServerToClient[plNetKeySize] = {'s', '2', 'c', ' ', 't', 'e', 's', 't'};

// A ghosted object with two sections, as the lobby state has.
class FuzzObject : public plNetObject
{
public:
    const char* GetClassName() const override { return "fuzzObject"; }
    uint32_t PackUpdate(plNetConnection&, uint32_t mask, plNetBitStream& s, bool) override
    {
        if (s.WriteFlag(mask & 1u))
            s.WriteSignedInt(value, 10);
        if (s.WriteFlag(mask & 2u))
            netbWriteWideString(s, text);
        return 0;
    }
    bool UnpackUpdate(plNetConnection&, plNetBitStream& s, bool) override
    {
        if (s.ReadFlag())
            value = s.ReadSignedInt(10);
        if (s.ReadFlag())
            netbReadWideString(s, text);
        return s.IsValid();
    }
    int32_t value = 0;
    kxWString text;
};

class Server : public netbServerSide
{
public:
    int32_t GetPlayerCount() const override { return 1; }
    int32_t GetMaxPlayers() const override { return 4; }
    bool IsNameUsed(const kxWString&) const override { return false; }
    void OnClientConnected(netbConnection&) override {}
    void OnClientDisconnected(netbConnection&) override {}
    void OnReadyToStartGame(netbConnection&, bool) override {}
    void OnResetStatus(netbConnection&) override {}
    void OnReadyToStartSim(netbConnection&, bool) override {}
    void OnSetStations(netbConnection&, const uint32_t[4]) override {}
    kxWString GetSessionTitle() const override { return u"Fuzz"; }
    kxString GetMissionName() const override { return "MIS_FUZZ"; }
};

struct Setup
{
    Setup()
    {
        kxFuzzSilenceReports();
        plNetInterface::SetLogHandler([](const char*) {});
        netbConnection::s_Register();
        plNetRegisterObjectClass("fuzzObject", []() -> std::shared_ptr<plNetObject> { return std::make_shared<FuzzObject>(); });
        // Answers go nowhere: the addresses of the inputs are made up.
        host.SetSendFilter([](const plNetAddress&, std::vector<uint8_t>) {});
        client.SetSendFilter([](const plNetAddress&, std::vector<uint8_t>) {});
        host.SetAllowsConnections(true);
        host.SetAnswersPings(true);
        host.SetServerGame(&server);
        list.SetInterface(&client);
    }
    netgSessionManager session;
    Server server;
    netbInterface host{plNetAddress::Loopback(0)};
    netbInterface client{plNetAddress::Loopback(0)};
    netgSessionList list;
};

Setup& Get()
{
    static Setup setup;
    return setup;
}

// A fresh pair of connected ends with the test keys; the server's end ghosts an object.
struct Pair
{
    std::shared_ptr<netbConnection> clientEnd = std::make_shared<netbConnection>();
    std::shared_ptr<plNetConnection> serverEnd;
    bool ok = false;

    Pair()
    {
        Setup& s = Get();
        clientEnd->SetName(u"Fuzz");
        if (!clientEnd->ConnectLocal(s.client, s.host))
            return;
        for (const auto& c : s.host.GetConnections())
        {
            if (c->IsEstablished() && !c->IsInitiator())
                serverEnd = c;
        }
        if (!serverEnd)
            return;
        serverEnd->SetScopeObject(std::make_shared<FuzzObject>());
        clientEnd->SetFixedKeys(TestClientToServer, TestServerToClient);
        serverEnd->SetFixedKeys(TestClientToServer, TestServerToClient);
        ok = true;
    }
    ~Pair()
    {
        clientEnd->Disconnect("");
        if (serverEnd)
            serverEnd->Disconnect("");
        Setup& s = Get();
        s.client.CheckIncomingPackets();
        s.host.CheckIncomingPackets();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Setup& setup = Get();
    const uint8_t mode = data[0] & 3;
    ++data;
    --size;
    switch (mode)
    {
    case 0:
    {
        const plNetAddress from{0x7F000001u, 40000};
        std::vector<uint8_t> datagram(data, data + size);
        // A connect request gets the token the host gave that address, so its key and fields are read.
        if (datagram.size() >= 13 && datagram[0] == plNetPacketConnectRequest)
        {
            uint64_t nonce = 0;
            for (int i = 7; i >= 0; --i)
                nonce = (nonce << 8) | datagram[1 + i];
            const uint32_t token = setup.host.ComputeClientIdentityToken(from, nonce);
            for (int i = 0; i < 4; ++i)
                datagram[9 + i] = static_cast<uint8_t>(token >> (8 * i));
        }
        setup.host.ReceiveDatagram(from, datagram.data(), datagram.size());
        setup.client.ReceiveDatagram(from, datagram.data(), datagram.size());
        setup.list.Tick();
        setup.list.GetSorted();
        // A connection the input made is closed again, so the next input finds none.
        for (const auto& c : setup.host.GetConnections())
            c->Disconnect("");
        setup.host.CheckIncomingPackets();
        break;
    }
    case 1:
    case 2:
    {
        if (size < 1)
            break;
        Pair pair;
        if (!pair.ok)
            break;
        const bool toClient = data[0] & 1;
        plNetConnection& end = toClient ? static_cast<plNetConnection&>(*pair.clientEnd) : *pair.serverEnd;
        ++data;
        --size;
        if (mode == 1)
        {
            end.ReceivePacket(data, size);
            break;
        }
        if (size > plNetMaxPacketSize - 9 - plNetSealTagSize)
            break;
        std::vector<uint8_t> packet(9 + size + plNetSealTagSize);
        packet[0] = plNetPacketData;
        packet[1] = 1; // counter 1
        plNetSeal(toClient ? TestServerToClient : TestClientToServer, toClient ? 1 : 0, 1, packet.data(), 9, data,
                  size, packet.data() + 9);
        end.ReceivePacket(packet.data(), packet.size());
        break;
    }
    default:
    {
        if (size < 1)
            break;
        const netbWideLimits limits = data[0] == 0 ? netbNameLimits : netbWideLimits{};
        std::vector<uint8_t> bytes(data + 1, data + size);
        kxWString text;
        netbDecodeWideString(bytes, text, limits);
        plNetBitStream stream(data + 1, size - 1);
        netbReadWideString(stream, text, limits);
        break;
    }
    }
    return 0;
}
