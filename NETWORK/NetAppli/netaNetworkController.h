#pragma once
// The network controller: the application's door to multiplayer. The main controller makes it when it
// creates the game and initialises it with the scheduler and the main interface; its per-frame tasks
// are "Network" (Update) and "NetworkP" (s_Pump, also pumped by the frame loop while the device is
// not usable); the quick exit shuts it down. Its first member is the session manager.
//
// Also here: the process-wide network-game flag, set while a network game runs, and the lockstep gate
// byte, which the multiplayer layer clears when the next simulation step may run and the scheduler
// sets when it runs one. Sockets and the lockstep exchange come with the multiplayer layer: so far no
// network game can start. Main thread only.
#include <cstdint>

class cglScheduler;
class netgSessionManager;
class vwMainInterface;
struct cglSFrameInfo;

extern uint8_t netaNetworkGameFlag; // 1 while a network game runs
extern uint8_t netaLockstepGate;    // 0: the next step may run; 1: the scheduler ran one

class netaNetworkController
{
public:
    netaNetworkController() = default; // no session manager before Init
    ~netaNetworkController();          // Shutdown
    netaNetworkController(const netaNetworkController&) = delete;
    netaNetworkController& operator=(const netaNetworkController&) = delete;

    // Keeps the scheduler and the main interface (not owned) and creates the session manager (a second
    // call keeps it).
    void Init(cglScheduler* scheduler, vwMainInterface* mainInterface);
    void Update(const cglSFrameInfo* frame); // the task "Network": counted
    static void s_Pump();                    // the task "NetworkP": counted
    // Ends the session: the network-game flag cleared, the session manager deleted. A second call does
    // nothing.
    void Shutdown();

    netgSessionManager* GetSessionManager() const { return m_sessionManager; } // null before Init
    cglScheduler* GetScheduler() const { return m_scheduler; }
    vwMainInterface* GetMainInterface() const { return m_mainInterface; }
    uint32_t GetUpdateCount() const { return m_updates; }
    static uint32_t s_GetPumpCount() { return s_pumps; }

private:
    netgSessionManager* m_sessionManager = nullptr; // owned
    cglScheduler* m_scheduler = nullptr;
    vwMainInterface* m_mainInterface = nullptr;
    uint32_t m_updates = 0;

    static inline uint32_t s_pumps = 0;
};
