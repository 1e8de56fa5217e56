#pragma once
// The network controller: the application's door to multiplayer. The main controller makes it when it
// creates the game and initialises it with the scheduler and the main interface; its per-frame tasks
// are "Network" (Update) and "NetworkP" (s_Pump, also pumped by the frame loop while the device is
// not usable and by the loading page); the quick exit shuts it down. It owns the session manager, the
// lockstep simulation manager and the chat manager, installs the connection's start-game and loading
// callbacks, and holds the process-wide network-game flag (with the lockstep gate, which the scheduler
// runs on while it is set). Main thread only.
#include <cstdint>

class cglScheduler;
class netgChatManager;
class netgSessionManager;
class netgSimManager;
class vbaInterfaceEvent;
class vwMainInterface;
struct cglSFrameInfo;

extern uint8_t netaNetworkGameFlag; // 1 while a network session is in use
extern uint8_t netaLockstepGate;    // 0: the next step may run; 1: the scheduler ran one

class netaNetworkController
{
public:
    netaNetworkController() = default; // no managers before Init
    ~netaNetworkController();          // Shutdown
    netaNetworkController(const netaNetworkController&) = delete;
    netaNetworkController& operator=(const netaNetworkController&) = delete;

    static netaNetworkController* s_Get() { return s_instance; }

    // Keeps the scheduler and the main interface (not owned), registers with the interface services,
    // installs the connection callbacks and creates, in order, the utilities, the session manager
    // (reading its options), the simulation manager (over the world manager's command manager) and
    // the chat manager. A second call keeps what exists.
    void Init(cglScheduler* scheduler, vwMainInterface* mainInterface);
    // The task "Network" (counted): nothing without the network-game flag; else the pending start
    // event is posted, the session manager updated, and in game the lockstep frame run.
    void Update(const cglSFrameInfo* frame);
    // The task "NetworkP" (counted): the session manager's tick while the network-game flag is set.
    static void s_Pump();
    // Ends the session: the flag cleared, the managers shut and deleted. A second call does nothing.
    void Shutdown();

    // Sets the network-game flag (with the simulation settings' network-game switch) and the network
    // mode of the orders.
    static void s_SetNetworkGame(bool on);
    // The connection's callbacks: pause (true) or resume the game clock for a load; start the game.
    static void s_OnLoading(bool loading);
    static void s_OnStartGame();

    netgSessionManager* GetSessionManager() const { return m_sessionManager; } // null before Init
    netgSimManager* GetSimManager() const { return m_simManager; }
    netgChatManager* GetChatManager() const { return m_chatManager; }
    cglScheduler* GetScheduler() const { return m_scheduler; }
    vwMainInterface* GetMainInterface() const { return m_mainInterface; }
    uint32_t GetUpdateCount() const { return m_updates; }
    static uint32_t s_GetPumpCount() { return s_pumps; }
    bool IsEventPending() const { return m_eventPending; }

private:
    void OnStartGame();

    netgSessionManager* m_sessionManager = nullptr; // owned
    bool m_eventPending = false;
    cglScheduler* m_scheduler = nullptr;
    netgSimManager* m_simManager = nullptr;   // owned
    netgChatManager* m_chatManager = nullptr; // owned
    vbaInterfaceEvent* m_pendingEvent = nullptr; // owned until posted
    vwMainInterface* m_mainInterface = nullptr;
    uint32_t m_updates = 0;

    static inline uint32_t s_pumps = 0;
    static inline netaNetworkController* s_instance = nullptr;
};
