#pragma once
// The lockstep of a network game. No simulation state travels: every machine runs the same
// simulation from the same mission and seed, and the players' orders are executed on every machine
// at the same simulation frame. An order the local player gives is written by the game-command
// manager (network mode on) and sent to the server stamped with the current frame; the server gathers
// every player's buffers per frame and hands each frame's batch to every machine; a machine executes
// the batch stamped F - 2 after its simulation step F, with network mode off, each buffer as sent by
// its player's slot. The scheduler's fixed step waits on the lockstep gate (netaLockstepGate) until
// that batch has been executed, so no machine runs ahead. With the setting "NetworkCheckSynchro" every
// machine then sends a dump of its simulation state, which the server compares.
//
// One instance, made by the network controller; the session manager tells it the client's game type
// copy and, on the host, the server's game type. Main thread only.
#include "KXLIB/Core/kxStreamBin.h"
#include "NETWORK/NetGame/netgCommandStream.h"

#include <cstdint>

class kxStreamIO;
class netgGameType;
struct cglSFrameInfo;

extern uint8_t netaLockstepGate; // 0: the next fixed step may run; the scheduler sets 1 when it runs one

class netgSimManager
{
public:
    // The largest command buffer sent: the wire's byte buffer less the dispatch entry header.
    static constexpr uint32_t MAX_COMMAND_BYTES = netgCommandStream::MAX_SEND_BYTES;
    static constexpr uint32_t MAX_DUMP_BYTES = 1023;

    // Writes the desynchronisation dump of the simulation (the actors' blocks, then the fire's).
    using DumpWriter = void (*)(kxStreamIO& out, void* context);
    // Shows a localised message for that many seconds.
    using MessageDisplay = void (*)(const char* key, float seconds);
    using Clock = uint64_t (*)(); // milliseconds, monotonic

    netgSimManager();
    ~netgSimManager();
    netgSimManager(const netgSimManager&) = delete;
    netgSimManager& operator=(const netgSimManager&) = delete;

    // Installs s_SendCommands as the command manager's send callback (network mode stays as it is),
    // makes this the manager the callback sends through and reads "NetworkCheckSynchro" and
    // "NetworkStallSeconds" (how long the host waits for a player's frames before it drops him; 30
    // when absent or not above 0).
    void Init(netgCommandStream* commands);
    // Network mode off, the callback removed, every stored pointer cleared.
    void Shutdown();
    // Network mode of the command manager, the interface panels, the fire stations and the selection
    // display: on, orders are written and sent instead of executed.
    void SetNetworkMode(bool on);

    // The game types in play: the client's copy (null: none) and, on the host, the server's.
    void SetClientGameType(netgGameType* client) { m_client = client; }
    void SetServerGameType(netgGameType* server) { m_server = server; }
    netgGameType* GetClientGameType() const { return m_client; }
    void SetDumpWriter(DumpWriter writer, void* context);
    void SetMessageDisplay(MessageDisplay display) { m_display = display; }
    void SetClock(Clock clock); // null: the system's monotonic clock
    void SetCheckSynchro(bool on) { m_checkSynchro = on; }
    bool GetCheckSynchro() const { return m_checkSynchro; }
    void SetStallLimit(uint64_t milliseconds) { m_stallLimitMs = milliseconds; }
    uint64_t GetStallLimit() const { return m_stallLimitMs; } // milliseconds

    // Start of a network mission: current frame -1, gate closed, last sent frame 0; on the host the
    // game type's lockstep starts again (nothing dispatched, players' frames -1, check from frame 0);
    // the batches of an earlier mission forgotten.
    void ResetFrames();
    // The send callback: the bytes from the stream's start up to its position go to the server stamped
    // with the current frame. A buffer of more than MAX_COMMAND_BYTES is reported as "Huge command
    // buffer! %d bytes" on channel -1 and dropped (on every machine alike: none receives it).
    static void s_SendCommands(kxStreamIO* stream);
    // The host's count of a received buffer's messages, through the command manager (Init installs it
    // in the game type).
    static uint32_t s_CountMessages(const uint8_t* bytes, uint32_t size);
    void SendCommands(kxStreamIO* stream);
    // The "Network" task's lockstep work in game, with F the scheduler's step count: a heartbeat when
    // nothing was sent for three frames, the host's dispatch of F - 1 (after it dropped a player who
    // held it back for the stall limit, netgGameType::CheckStalledPlayers), the execution of F - 2
    // that opens the gate, and, at every call from 2 s after the last executed batch until the next
    // one, "&WaitingForPlayers" for 1.5 s with the names of those the host says it waits for, or
    // "&WaitingPlayers" while it names none.
    void FrameStep(const cglSFrameInfo* frame);
    // Executes the batch of frame E; true when E < 0 or a batch was executed, false while it has not
    // arrived. Without a client game type only E < 0 is true. A batch of an earlier frame is dropped,
    // reported the first time in a mission.
    bool ExecuteFrame(int32_t frame);
    // Opens the gate and, with the check on, sends the dump of the current frame.
    void SendSimuInfos();
    bool IsFrameExecuted() const { return m_executed; } // the batch of the current frame ran

    int32_t GetCurrentFrame() const { return m_currentFrame; }
    int32_t GetLastSentFrame() const { return m_lastSent; }

    static netgSimManager* s_Get() { return s_instance; }

private:
    uint64_t Now() const;
    // The game types set here, else the session manager's.
    netgGameType* Client() const;
    netgGameType* Server() const;

    netgCommandStream* m_commands = nullptr;
    netgGameType* m_client = nullptr;
    netgGameType* m_server = nullptr;
    DumpWriter m_dumpWriter = nullptr;
    void* m_dumpContext = nullptr;
    MessageDisplay m_display = nullptr;
    Clock m_clock = nullptr;

    int32_t m_currentFrame = -1;
    int32_t m_lastSent = 0;
    bool m_dispatched = false;
    bool m_executed = false;
    uint64_t m_lastExecution = 0; // milliseconds
    bool m_checkSynchro = false;
    uint64_t m_stallLimitMs = 30000;
    bool m_dumpOverflowReported = false;
    bool m_lateBatchReported = false; // a batch older than the executed frame was dropped (reported once a mission)
    kxStreamBin m_replay;

    static inline netgSimManager* s_instance = nullptr;
};
