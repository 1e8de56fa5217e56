#pragma once
// The two ends of a network session. A client game is the end through which the local player takes
// part (every machine has one while the session manager exists); a server game hosts the session
// (only on the host, beside its own client game). Each owns its network interface (its UDP socket
// and connections) and links to the session's game type: the server's own object, or the ghost copy
// that reached the client. Destroying a game closes its socket and connections. Main thread only.
#include "KXLIB/Core/kxReportLimiter.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netbInterface.h"

#include <cstdint>
#include <memory>

class netgGameType;

class netgGame
{
public:
    netgGame(const plNetAddress& bind, bool isServer); // logs "\nCreated a %s..."
    virtual ~netgGame();                               // logs "\nDestroyed a %s..."
    netgGame(const netgGame&) = delete;
    netgGame& operator=(const netgGame&) = delete;

    virtual void Tick() = 0;

    bool IsServer() const { return m_isServer; }
    netbInterface* GetInterface() const { return m_interface.get(); }
    netgGameType* GetGameType() const; // null when none (or the ghost went with its connection)
    void SetGameType(const std::shared_ptr<netgGameType>& gameType);

protected:
    bool m_isServer;
    std::unique_ptr<netbInterface> m_interface;
    std::weak_ptr<netgGameType> m_gameType;
};

class netgClientGame : public netgGame
{
public:
    explicit netgClientGame(const plNetAddress& bind); // the interface answers no LAN pings
    ~netgClientGame() override;
    static netgClientGame* s_GetLast() { return s_last; } // the last client game made, null when gone

    void Tick() override; // incoming packets, the waiting chat lines, then the connections' work
    void SetConnection(const std::shared_ptr<netbConnection>& connection) { m_connection = connection; }
    netbConnection* GetConnection() const { return m_connection.get(); }

private:
    std::shared_ptr<netbConnection> m_connection;
    static inline netgClientGame* s_last = nullptr;
};

class netgServerGame : public netgGame, public netbServerSide
{
public:
    // Answers LAN pings and queries, accepts connections; the connections' server side while it lives.
    netgServerGame(const plNetAddress& bind, int32_t maxPlayers);
    ~netgServerGame() override;

    void Tick() override; // incoming packets, the game type's pings, the connections' work
    // The game type is owned by the server game.
    void SetServerGameType(const std::shared_ptr<netgGameType>& gameType);

    int32_t GetPlayerCount() const override { return m_players; }
    int32_t GetMaxPlayers() const override { return m_maxPlayers; }
    bool IsNameUsed(const kxWString& name) const override;
    void OnClientConnected(netbConnection& connection) override;
    void OnClientDisconnected(netbConnection& connection) override;
    // The two ready flags belong to the lobby and the start: during play (session state 2) a player's
    // ready is refused, as it would change what the others are told of him. Each arrival is reported
    // ("Server received READY TO START SIM from client", or the refusal) within the limit of the
    // server's reports a player can cause at will (GetReportLimiter).
    void OnReadyToStartGame(netbConnection& connection, bool ready) override;
    void OnResetStatus(netbConnection& connection) override;
    void OnReadyToStartSim(netbConnection& connection, bool ready) override;
    void OnSetStations(netbConnection& connection, const uint32_t stations[4]) override;
    kxWString GetSessionTitle() const override { return m_title; }
    kxString GetMissionName() const override { return m_missionName; }

    // True when no record is listed or every record has the flag.
    bool AreAllClientsReady() const;
    bool AreAllClientsReadyToStartSim() const;
    void SetMissionName(const char* name) { m_missionName = kxString(name ? name : ""); }
    void SetSessionTitle(const char16_t* title) { m_title = kxWString(title ? title : u""); }
    // Reports a player can cause at will, by kind and player; the counts held back are said at each
    // tick once their window is over, and when the server game goes (its clock may be set).
    kxReportLimiter& GetReportLimiter() { return m_reports; }

private:
    enum EReport : uint32_t
    {
        REPORT_READY_SIM,          // said as it arrives
        REPORT_READY_SIM_IN_PLAY,  // refused
        REPORT_READY_GAME_IN_PLAY, // refused
    };
    // Whether the report is said now; the count of those held back of its window is said first.
    bool MayReport(EReport kind, const netbConnection& connection);
    void SayHeldReports(bool all);

    std::shared_ptr<netgGameType> m_owned;
    int32_t m_players = 0;
    int32_t m_maxPlayers;
    kxString m_missionName;
    kxWString m_title;
    kxReportLimiter m_reports; // decides only what is written
};

// Sends the local player's chat lines to the session (the client game's game type copy).
class netgChatManager
{
public:
    // Nothing while the game type has not reached this machine.
    void SendChat(const kxWString& text);
};
