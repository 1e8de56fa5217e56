#pragma once
// The connection between a player's client game and the server game: one on each player's machine
// (the host's too, connected inside the process), one per player on the server. It carries the
// player's name, checks the game version, the player count and the name when a player connects,
// reports refused and lost connections through the error callback, and defines the six connection
// RPCs of the start handshake (each a method that posts it: rpcStartGame() sends it to the other end).
//
// The server game is reached through netbServerSide, which the server game implements and installs
// while it exists; the session state through the session manager; the interface through the
// callbacks below. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "NETWORK/NetGame/netgConnection.h"
#include "PLATFORM/Net/plNetConnection.h"

#include <cstdint>
#include <vector>

class netbConnection;

// The game version a client must bring.
constexpr const char* netbGAME_VERSION = "V1.04c";

// What a connection asks of the server game; installed by the server game while it exists.
class netbServerSide
{
public:
    static netbServerSide* s_Get() { return s_instance; } // null: this machine runs no server game
    static void s_Set(netbServerSide* server) { s_instance = server; }

    virtual int32_t GetPlayerCount() const = 0; // connected players, the host's own connection included
    virtual int32_t GetMaxPlayers() const = 0;
    // True when a player of that name (any case) is listed; the connections of the server's
    // interface are checked by the connection itself.
    virtual bool IsNameUsed(const kxWString& name) const = 0;
    virtual void OnClientConnected(netbConnection& connection) = 0;
    virtual void OnClientDisconnected(netbConnection& connection) = 0;
    virtual void OnReadyToStartGame(netbConnection& connection, bool ready) = 0;
    virtual void OnResetStatus(netbConnection& connection) = 0;
    virtual void OnReadyToStartSim(netbConnection& connection, bool ready) = 0;
    virtual void OnSetStations(netbConnection& connection, const uint32_t stations[4]) = 0;
    // What LAN query answers carry.
    virtual kxWString GetSessionTitle() const = 0;
    virtual kxString GetMissionName() const = 0;

protected:
    ~netbServerSide() = default;

private:
    static inline netbServerSide* s_instance = nullptr;
};

class netbConnection : public plNetConnection, public netgConnection
{
public:
    netbConnection(); // pings every 3000 ms, 5 retries
    const char* GetClassName() const override { return "netbConnection"; }
    static void s_Register(); // the connection class and its RPCs (once; the game does it at start)

    // The player's name, and its wire form (UTF-16 and a terminating zero).
    void SetName(const kxWString& name);
    const kxWString& GetPlayerName() const override { return m_playerName; }
    // The game type's events go over this connection (netgGameTypeEvents).
    void PostGameEvent(const netgEvent& event) override;
    float GetPingTime() const override { return GetRoundTripTime(); }
    void Drop(const char* reasonKey) override { Disconnect(reasonKey ? reasonKey : ""); }
    const std::vector<uint8_t>& GetNameBuffer() const { return m_nameBuffer; }
    void SetVersion(const char* version) { m_version = version ? version : ""; } // what this end sends

    // The connection RPCs: each posts itself to the other end; false when it cannot be sent.
    bool rpcReadyToStartGame(bool ready);
    bool rpcStartGame();
    bool rpcReadyToStartSim(bool ready);
    bool rpcStartSim();
    bool rpcResetStatus();
    bool rpcClientSetSessionSettings(uint32_t station1, uint32_t station2, uint32_t station3, uint32_t station4);

    // Callbacks (null: nothing). The error callback takes the connection error code (0 server lost,
    // 1 name already used, 2 server lost by time-out, 3 wrong version, 4 server full, 5 no game
    // answered the join at its address, 6 the host refused the name as one that cannot be used, 7 the
    // host refused the name as holding a character its fonts cannot draw, 8 the
    // host dropped this player from the game for not answering in time, 9 the host refused the name
    // as holding a hidden character: a blank other than the space, a control character, a
    // direction mark); the loading
    // callback true pauses the game clock for a load, false resumes it; the start-game callback runs
    // the start of a network game.
    static void s_SetErrorCallback(void (*callback)(int32_t code)) { s_errorCB = callback; }
    static void s_SetLoadingCallback(void (*callback)(bool loading)) { s_loadingCB = callback; }
    static void s_SetStartGameCallback(void (*callback)()) { s_startGameCB = callback; }
    // Whether the interface's fonts draw every character of a name (null: every name is drawn); the
    // server refuses a join whose name they cannot ("&NameNotShown").
    static void s_SetNameShownCallback(bool (*callback)(const kxWString& name)) { s_nameShownCB = callback; }

    void WriteConnectRequest(plNetBitStream& stream) override;
    bool ReadConnectRequest(plNetBitStream& stream, std::string& rejectText) override;
    void OnConnectionEstablished() override;
    void OnConnectionRejected(int32_t reason, const std::string& text) override;
    void OnConnectionTerminated(int32_t reason, const std::string& text) override;

    // The RPC bodies, run on the receiving end.
    void OnRpcReadyToStartGame(bool ready);
    void OnRpcStartGame();
    void OnRpcReadyToStartSim(bool ready);
    void OnRpcStartSim();
    void OnRpcResetStatus();
    void OnRpcClientSetSessionSettings(const uint32_t stations[4]);

private:
    static void ReportError(int32_t code);
    bool IsNameTaken(const kxWString& name) const;

    kxWString m_playerName;
    std::vector<uint8_t> m_nameBuffer;
    std::string m_version = netbGAME_VERSION; // what this end sends

    static inline void (*s_errorCB)(int32_t) = nullptr;
    static inline void (*s_loadingCB)(bool) = nullptr;
    static inline void (*s_startGameCB)() = nullptr;
    static inline bool (*s_nameShownCB)(const kxWString&) = nullptr;
};
