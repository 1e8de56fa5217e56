#pragma once
// The session side of a network game: connecting to a host or hosting a game, the start request,
// the client game, and the session state that the game frame reads (0: no game running). The network
// controller owns it. Sockets, the handshake and the lobby come with the multiplayer layer: until
// then connecting and hosting report that network play is not available and fail. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class netgSessionManager
{
public:
    netgSessionManager();  // state 0, nothing requested; the current session manager
    ~netgSessionManager(); // clears the current session manager when it is this one
    netgSessionManager(const netgSessionManager&) = delete;
    netgSessionManager& operator=(const netgSessionManager&) = delete;

    static netgSessionManager* s_Get() { return s_instance; } // null when none exists

    // Joins the game at address ("host:port") as that player. Reports "Network play is not
    // available (connect to '%s')" on channel -1 and returns false.
    bool Connect(const char* address, const char* playerName);
    // Hosts a game bound to address. Reports "Network play is not available (server on '%s')" on
    // channel -1 and returns false.
    bool CreateServer(const char* bindAddress, const char* playerName, int32_t flags);
    void SetStartRequested(bool requested) { m_startRequested = requested; }
    bool IsStartRequested() const { return m_startRequested; }
    // Destroys the client and server games and creates a fresh client game.
    void CreateGameClient();
    uint32_t GetClientGamesCreated() const { return m_clientGames; }
    // Session state 0, the end-sent flag cleared, a status reset sent to the peers.
    void ResetStatus();

    int32_t GetSessionState() const { return m_state; } // 0: no game running
    void SetSessionState(int32_t state) { m_state = state; }
    // The mission's end decided here: sets the end-sent flag and sends the end of the simulation with
    // the success flag through the client connection (counted; the connection itself comes with the
    // multiplayer layer, so nothing leaves the process yet).
    void SendEndSim(bool success);
    uint32_t GetEndSimCount() const { return m_endSims; }
    bool GetLastEndSuccess() const { return m_lastEndSuccess; }

    // The server relayed a player's end of the mission: unless armed already, the end timer starts
    // now with the delay and the success (a second call while armed changes nothing).
    void OnEndSim(bool success, float delaySeconds);
    bool IsEndTimerArmed() const { return m_endTimer.armed; }
    bool GetEndTimerSuccess() const { return m_endTimer.success; }

    bool IsEndSent() const { return m_endSent; }
    void SetEndSent(bool sent) { m_endSent = sent; }

private:
    int32_t m_state = 0;
    bool m_startRequested = false;
    bool m_endSent = false;
    uint32_t m_clientGames = 0;
    uint32_t m_endSims = 0;
    bool m_lastEndSuccess = false;
    struct EndTimer
    {
        bool armed = false;
        float delay = 0.0f;
        uint64_t start = 0; // milliseconds
        bool success = false;
    } m_endTimer;

    static inline netgSessionManager* s_instance = nullptr;
};
