/*
 * Keeps the machines in lockstep: the orders each one gives go to the server, come back as one
 * batch per frame and are executed on the same frame everywhere. In FrameStep for frame f, a
 * machine reports at least a heartbeat, a host dispatches the batch of f - 1, and the batch of f -
 * 2 is executed. FrameStep may be called again for the same frame and carries on where it stopped.
 * Init must come first, because the static callbacks reach the object through s_instance;
 * ResetFrames starts each mission.
 */
#include "NETWORK/NetGame/netgSimManager.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "KXLIB/Core/kxError.h"
#include "NETWORK/NetGame/netgCommandStream.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgInterfaceHooks.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "VIEW/ViewBase/vbaPanel.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

#include <algorithm>
#include <chrono>
#include <zlib.h>

// 1 from ResetFrames until the first frame of the mission counts as executed, then 0.
uint8_t netaLockstepGate = 0;

namespace
{
uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

netgSimManager::netgSimManager()
{
    m_replay.Allocate(MAX_COMMAND_BYTES);
}

netgSimManager::~netgSimManager()
{
    Shutdown();
}

void netgSimManager::Init(netgCommandStream* commands)
{
    m_commands = commands;
    s_instance = this;
    if (m_commands)
        m_commands->SetSendCallback(&s_SendCommands);
    netgGameType::s_SetMessageCounter(&s_CountMessages);
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    m_checkSynchro = settings && settings->GetBool("NetworkCheckSynchro");
    const float stall = settings ? settings->GetFloat("NetworkStallSeconds") : 0.0f;
    // Limited before the multiplication, so that the conversion to an integer stays in range: 30
    // gives 30000 ms, 100000 is cut to 86400 s; zero, a negative number or missing settings give
    // the default.
    m_stallLimitMs = stall > 0.0f ? static_cast<uint64_t>(std::min(stall, 86400.0f) * 1000.0f)
                                  : netgGameType::DEFAULT_STALL_LIMIT_MS; // a day at most
}

void netgSimManager::Shutdown()
{
    // Has to come before m_commands is cleared, or the command stream would stay in network mode.
    SetNetworkMode(false);
    if (m_commands)
        m_commands->SetSendCallback(nullptr);
    if (s_instance == this)
    {
        s_instance = nullptr;
        netgGameType::s_SetMessageCounter(nullptr);
    }
    m_commands = nullptr;
    m_client = nullptr;
    m_server = nullptr;
    m_dumpWriter = nullptr;
    m_dumpContext = nullptr;
}

void netgSimManager::SetNetworkMode(bool on)
{
    if (m_commands)
        m_commands->SetNetworkMode(on);
    vbaPanel::s_SetNetworkMode(on);
    swFireStationManager::s_SetMultiplayer(on);
    dwCursorSelection::s_SetNetworkMode(on);
}

void netgSimManager::SetDumpWriter(DumpWriter writer, void* context)
{
    m_dumpWriter = writer;
    m_dumpContext = context;
}

void netgSimManager::SetClock(Clock clock)
{
    m_clock = clock;
}

netgGameType* netgSimManager::Client() const
{
    // A game type set on this object goes before the session's, which is asked for at each call
    // because it can be replaced.
    if (m_client)
        return m_client;
    const netgSessionManager* session = netgSessionManager::s_Get();
    return session ? session->GetClientGameType() : nullptr;
}

netgGameType* netgSimManager::Server() const
{
    if (m_server)
        return m_server;
    const netgSessionManager* session = netgSessionManager::s_Get();
    return session ? session->GetServerGameType() : nullptr;
}

uint64_t netgSimManager::Now() const
{
    return m_clock ? m_clock() : SteadyMilliseconds();
}

void netgSimManager::ResetFrames()
{
    m_currentFrame = -1;
    netaLockstepGate = 1;
    // Counts as sent at frame 0: a machine without orders sends its first heartbeat at frame 3 (3
    // - 0 > 2), the next at 6.
    m_lastSent = 0;
    m_dispatched = false;
    m_executed = false;
    m_lateBatchReported = false;
    // With the time of the last mission still here, the waiting message could come up on the first
    // frame of the new one.
    m_lastExecution = Now();
    // The frames of the last mission mean nothing now: the host's dispatch starts again from -1.
    if (netgGameType* server = Server())
        server->ResetLockstep();
    if (netgGameType* client = Client())
        client->ResetLockstep(); // no batch, and nobody waited for, from the last mission
}

// ---------------------------------------------------------------------------------------------------
// Sending
// ---------------------------------------------------------------------------------------------------

void netgSimManager::s_SendCommands(kxStreamIO* stream)
{
    if (s_instance)
        s_instance->SendCommands(stream);
}

uint32_t netgSimManager::s_CountMessages(const uint8_t* bytes, uint32_t size)
{
    const netgCommandStream* commands = s_instance ? s_instance->m_commands : nullptr;
    return commands ? commands->CountMessages(bytes, size) : 1;
}

void netgSimManager::SendCommands(kxStreamIO* stream)
{
    auto* bin = dynamic_cast<kxStreamBin*>(stream);
    if (!bin)
        return;
    const uint32_t size = bin->GetPosition();
    if (size > MAX_COMMAND_BYTES)
    {
        kxERROR(kxERR_FAILED, "Huge command buffer! %d bytes", static_cast<int32_t>(size));
        return;
    }
    netgGameType* client = Client();
    // Leaves before m_lastSent is moved, as the size check does, so orders that were not sent do
    // not put off the heartbeat.
    if (!client || !client->GetServerConnection())
        return;
    m_lastSent = m_currentFrame;
    client->SendCommand(bin->GetBuffer(), size, m_currentFrame);
}

// ---------------------------------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------------------------------

void netgSimManager::FrameStep(const cglSFrameInfo* frame)
{
    if (!frame)
        return;
    const uint64_t now = Now();
    const int32_t f = frame->stepCounter;
    if (f != m_currentFrame)
    {
        m_currentFrame = f;
        m_executed = false;
        m_dispatched = false;
    }
    // A heartbeat: every machine reports its frame at least every third frame, so that the server
    // never waits for a player who gives no orders.
    if (static_cast<int64_t>(f) - m_lastSent > 2)
    {
        // Sent through SendCommands, so it moves m_lastSent as real orders do: with the last
        // report at 7, frame 10 sends one and frame 9 does not.
        kxStreamBin heartbeat;
        heartbeat.SetDirection(kxSTREAM_WRITE);
        uint32_t zero = 0;
        heartbeat.Write(&zero, sizeof(zero), 1);
        SendCommands(&heartbeat);
    }
    netgGameType* server = Server();
    if (server && !m_dispatched)
    {
        // Checked before the dispatch, so that when a stalled player is dropped the batch can go
        // out in this same call.
        server->CheckStalledPlayers(f - 1, now, m_stallLimitMs);
        m_dispatched = server->DispatchCommands(f - 1);
    }
    // At every call while the wait lasts: the message stays up (the messages panel does not queue the
    // same text twice in a row) from 2 s after the last executed batch until the next one.
    if (now - m_lastExecution > 2000)
    {
        const netgGameType* client = Client();
        const kxWString awaited = client ? client->GetStalledPlayers() : kxWString();
        const char* key = awaited.IsEmpty() ? "&WaitingPlayers" : "&WaitingForPlayers";
        if (!awaited.IsEmpty())
            netgSetMessagePlayerName(awaited);
        if (m_display)
            m_display(key, 1.5f);
        else
            netgDisplayMessage(key, 1.5f);
    }
    // A host waits for its own dispatch, a pure client only for the batch. On frame 10 the batch
    // of frame 8 runs; a false result leaves m_executed unset and the next call tries again.
    if ((m_dispatched || !server) && !m_executed && ExecuteFrame(f - 2))
    {
        m_executed = true;
        m_lastExecution = now;
        SendSimuInfos();
    }
}

bool netgSimManager::ExecuteFrame(int32_t frame)
{
    netgGameType* client = Client();
    // Frames below 0 have no batch: the first two steps, 0 and 1, ask for -2 and -1 and pass
    // without one.
    if (!client)
        return frame < 0;
    // Off while the orders are carried out and on again after the loop, whatever it was before; a
    // return added in between would leave it off.
    SetNetworkMode(false);
    bool executed = false;
    auto& batches = client->GetDispatchedCommands();
    for (auto it = batches.begin(); it != batches.end();)
    {
        if (it->frame > frame)
        {
            ++it;
            continue;
        }
        if (it->frame == frame && m_commands)
        {
            // Each entry: u16 length, u16 sender slot, the sender's command bytes.
            const kxVector<uint8_t>& bytes = it->bytes;
            size_t at = 0;
            while (at + netgGameType::DISPATCH_ENTRY_HEADER <= bytes.size())
            {
                // Low byte first: 0x2C 0x01 reads as 300.
                const uint32_t length = bytes[at] | bytes[at + 1] << 8;
                const int32_t slot = bytes[at + 2] | bytes[at + 3] << 8;
                at += netgGameType::DISPATCH_ENTRY_HEADER;
                // The loop condition keeps at within the batch, so the subtraction cannot wrap.
                // After the break the batch is still erased and counts as executed.
                if (length > bytes.size() - at)
                {
                    kxERROR(kxERR_FAILED, "netgSimManager: dispatch of frame %d cut short", frame);
                    break;
                }
                if (length > 0)
                {
                    m_replay.CopyFrom(bytes.data() + at, length, length);
                    m_replay.SetDirection(kxSTREAM_READ);
                    m_commands->ExecCommands(m_replay, slot);
                }
                at += length;
            }
        }
        else if (it->frame < frame && !m_lateBatchReported)
        {
            // Its frame ran without it: this machine has lost those orders and will drift from the others.
            kxERROR(kxERR_FAILED, "netgSimManager: the batch of frame %d came after that frame ran, its orders are lost",
                    it->frame);
            m_lateBatchReported = true;
        }
        // A batch without orders counts too: its arrival is what lets the frame go on.
        executed = executed || it->frame == frame;
        it = batches.erase(it);
    }
    SetNetworkMode(true);
    return frame < 0 || executed;
}

void netgSimManager::SendSimuInfos()
{
    // Comes before the early return, so the gate is cleared even when the synchrony check is off.
    netaLockstepGate = 0;
    netgGameType* client = Client();
    if (!m_checkSynchro || !m_dumpWriter || !client)
        return;
    kxStreamBin dump;
    dump.SetDirection(kxSTREAM_WRITE);
    m_dumpWriter(dump, m_dumpContext);
    const uint32_t size = dump.GetPosition();
    if (size > MAX_DUMP_BYTES)
    {
        if (!m_dumpOverflowReported)
            kxERROR(kxERR_FAILED, "Too many data in dump infos! %d bytes", static_cast<int32_t>(size));
        m_dumpOverflowReported = true;
        return;
    }
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, dump.GetBuffer(), size));
    // Carries the current step, not the frame of the batch just run, which is two lower.
    client->SendSimuInfos(dump.GetBuffer(), size, crc, m_currentFrame);
}
