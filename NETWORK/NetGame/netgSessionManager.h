#pragma once
// The network session of this machine: the client game through which the local player takes part
// (the host's too), on the host the server game with its game type, the LAN session list, and the
// session state that leads from the lobby (0) through the start handshake (1) into the game (2) and
// back. The network controller owns it, reads its options at start-up and runs Update ("Network")
// and Tick ("NetworkP") while a network game is set up.
//
// Addresses are texts "IP:" host ":" port with the game's port 28999: Connect ("10.0.0.5") connects
// to "IP:10.0.0.5:28999", CreateServer ("") serves on "IP:Any:28999". A mission ends on every machine
// 7 s after the server relayed the players' end (once all of them announced it in step); a machine
// that announced it never runs the level script's "Victory" or "Defeat" again. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "NETWORK/NetGame/netgSessionList.h"

#include <cstdint>
#include <memory>

class netgClientGame;
class netgServerGame;
class netgGameType;
struct netgClientRecord;
struct netgSessionSettings;
struct cglSFrameInfo;

class netgSessionManager
{
public:
    static constexpr uint16_t PORT = 28999;
    static constexpr int32_t MAX_PLAYERS = 4;

    // Queues a level script function by name for the next simulation step; false when the script has
    // none. The end function is queued once per armed timer (a missing one is traced once).
    using ScriptRunner = bool (*)(const char* function);
    using Clock = uint64_t (*)(); // milliseconds, monotonic

    netgSessionManager();  // state 0, nothing requested, no games; the current session manager
    ~netgSessionManager(); // Destroy; clears the current session manager when it is this one
    netgSessionManager(const netgSessionManager&) = delete;
    netgSessionManager& operator=(const netgSessionManager&) = delete;

    static netgSessionManager* s_Get() { return s_instance; } // null when none exists

    // Reads "NetworkAddress" into the server address, creates the client game on any address and a
    // port of the system's choice, and builds the local addresses.
    void ReadOptions();
    void Destroy(); // the client game, then the server game

    // Hosts a session: a fresh client game, the server game on "IP:" + (address or "Any") + ":28999"
    // with its game type, and the host's own connection inside the process. The host's client game is
    // bound to the same IP address as the server (port of the system's choice), so "-server
    // 127.0.0.1" opens nothing on other addresses. False (reported, and kept for GetServerError) when
    // the address cannot be read or the server's socket cannot be opened ("port 28999 is in use").
    // The player's name as typed (UTF-16); the narrow form takes each byte as one character.
    bool CreateServer(const char* bindAddress, const kxWString& playerName, int32_t flags);
    bool CreateServer(const char* bindAddress, const char* playerName, int32_t flags);
    // Why the last CreateServer failed, for the player; empty after a success.
    const kxString& GetServerError() const { return m_serverError; }
    // Joins the session at address: used as it is when it holds "IP:", else "IP:" + address +
    // ":28999". False (reported) when the address cannot be read or the handshake not started.
    bool Connect(const char* address, const kxWString& playerName);
    bool Connect(const char* address, const char* playerName);
    // Leaves any session: a fresh client game, state 0 (counted).
    void CreateGameClient();
    uint32_t GetClientGamesCreated() const { return m_clientGames; }
    const kxString& GetServerAddress() const { return m_serverAddress; }
    const kxWString& GetLocalAddresses() const { return m_localAddresses; }

    void SetStartRequested(bool requested) { m_startRequested = requested; }
    bool IsStartRequested() const { return m_startRequested; }
    // Session state 0 (the players who left during the mission are dropped from the records), the
    // end-sent flag cleared, this player's status reset at the server.
    void ResetStatus();
    void SendReadyToStartGame(bool ready);
    void SendSessionSettings(const netgSessionSettings& settings); // the four stations
    // Host only: the settings into the game type, the mission's name and the session title for the
    // LAN answers.
    void SetMission(const netgSessionSettings& settings, const char* missionName);

    // The last connection error of the session since it was made (the codes of the connection's
    // error callback), kept for the session page, which may show up only after a quick refusal came:
    // taken once, -1 when there is none. Every session change forgets it.
    void OnConnectionError(int32_t code) { m_connectionError = code; }
    int32_t TakeConnectionError()
    {
        const int32_t code = m_connectionError;
        m_connectionError = -1;
        return code;
    }

    int32_t GetSessionState() const { return m_state; } // 0 lobby, 1 starting, 2 in game
    // The lobby (0) ends the play on both game types: the players who left during the mission give
    // up their places (netgGameType::EndPlay).
    void SetSessionState(int32_t state);

    // The mission's end decided here (a level native after ending it locally): sets the end-sent flag
    // and sends the end with the success flag through the game type (counted).
    void SendEndSim(bool success);
    uint32_t GetEndSimCount() const { return m_endSims; }
    bool GetLastEndSuccess() const { return m_lastEndSuccess; }
    bool IsEndSent() const { return m_endSent; }
    void SetEndSent(bool sent) { m_endSent = sent; }
    // The server relayed a player's end of the mission: unless armed already, the end timer starts
    // now with the delay and the success (a second call while armed changes nothing).
    void OnEndSim(bool success, float delaySeconds);
    bool IsEndTimerArmed() const { return m_endTimer.armed; }
    bool GetEndTimerSuccess() const { return m_endTimer.success; }
    void ResetEndTimer() { m_endTimer = EndTimer(); }

    // The "Network" task: the ticks, then the start handshake (host: the start request sends the
    // start to every player; every machine shows every 2 s while starting whom it waits for,
    // "&WaitingForPlayers" with their names, or "&WaitingPlayers"; the host starts the simulation once
    // every player of the start is ready, and never while one of them is missing) and in game the end
    // timer.
    void Update(const cglSFrameInfo* frame);
    // The "NetworkP" task: the LAN list outside the game, the client game's and server game's ticks.
    void Tick();

    bool IsServerRunning() const { return m_server != nullptr; }
    netgClientGame* GetClientGame() const { return m_client.get(); }
    netgServerGame* GetServerGame() const { return m_server.get(); }
    netgSessionList& GetSessionList() { return m_sessionList; }
    // The client game's game type copy and, on the host, the server's (null when missing).
    netgGameType* GetClientGameType() const;
    netgGameType* GetServerGameType() const;
    int32_t GetLocalClientIndex() const; // -1 without a game type
    const kxWString* GetLocalClientName() const;
    const netgSessionSettings* GetSessionSettings() const;

    static void s_SetScriptRunner(ScriptRunner runner) { s_scriptRunner = runner; }
    // The address texts: where CreateServer serves (the text as it is when it holds "IP:", else "IP:" +
    // (address or "Any") + ":" port, so "127.0.0.1:29000" serves on port 29000 of 127.0.0.1) and where
    // Connect goes (the text as it is when it holds "IP:", else "IP:" + text + ":" port).
    static kxString s_MakeServerAddress(const char* address);
    static kxString s_MakeConnectAddress(const char* address);
    // The game's UDP port, 28999; tests serve on port 0 (the system's choice).
    static void s_SetPort(uint16_t port) { s_port = port; }
    void SetClock(Clock clock) { m_clock = clock; } // null: the system's monotonic clock

private:
    void MakeClientGame(uint32_t bindIp = 0); // on bindIp (0: every address) and a port of the system's
    void ConnectConnection(const char* address, const kxWString& playerName, bool local);
    void RunEndScript();
    uint64_t Now() const;

    std::unique_ptr<netgClientGame> m_client;
    kxString m_serverAddress;
    kxString m_serverError;
    bool m_startRequested = false;
    kxWString m_localAddresses;
    int32_t m_state = 0;
    bool m_endSent = false;
    std::unique_ptr<netgServerGame> m_server;
    netgSessionList m_sessionList;
    struct EndTimer
    {
        bool armed = false;
        float delay = 0.0f;
        uint64_t start = 0; // milliseconds
        bool success = false;
        bool scriptQueued = false; // the end function was handed to the script engine
        bool scriptMissing = false; // the level script has no end function (said once)
    } m_endTimer;
    uint64_t m_lastWaitMessage = 0;
    kxVector<kxWString> m_startPlayers; // the players listed when this machine's start began
    int32_t m_connectionError = -1;
    uint32_t m_clientGames = 0;
    uint32_t m_endSims = 0;
    bool m_lastEndSuccess = false;
    Clock m_clock = nullptr;

    static inline netgSessionManager* s_instance = nullptr;
    static inline ScriptRunner s_scriptRunner = nullptr;
    static inline uint16_t s_port = PORT;
};
