#include "NETWORK/NetGame/netgGameType.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "NETWORK/NetGame/netgConnection.h"
#include "NETWORK/NetGame/netgSyncDump.h"
#include "SIMU/SimuBase/sbSimUtil.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace
{
const char* const s_eventNames[] = {"s2cAddClient",         "s2cRemoveClient",   "s2cClientReadyToStartGame",
                                    "s2cClientResetStatus", "s2cClientReadyToStartSim", "c2sSendChat",
                                    "s2cDisplayChatMessage", "c2sSendEndSim",    "s2cSendEndSim",
                                    "c2sSendCommand",       "s2cDispatchCommands", "c2sSendSimuInfos"};

const char* EventName(netgEventId id)
{
    const auto i = static_cast<size_t>(id);
    return i < sizeof(s_eventNames) / sizeof(s_eventNames[0]) ? s_eventNames[i] : "unknown";
}

void PutU16(kxVector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// A line on the screen for that long, and the same on the trace channel.
void ShowLine(const char* text, uint64_t milliseconds)
{
    if (kxScreenLog* log = kxScreenLog::s_GetInstance())
        log->AddLine(text, milliseconds);
    kxERROR(kxERR_TRACE, "%s", text);
}
} // namespace

netgGameType::netgGameType(bool isServer, netgConnection* serverConnection)
    : m_isServer(isServer), m_serverConnection(serverConnection)
{
}

netgGameType::~netgGameType() = default;

int32_t netgGameType::FindClient(const kxWString& name) const
{
    for (size_t i = 0; i < m_clients.size(); ++i)
        if (kxStrICmp(m_clients[i].name.GetText(), name.GetText()) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t netgGameType::FindClient(const netgConnection* connection) const
{
    if (!connection)
        return -1;
    for (size_t i = 0; i < m_clients.size(); ++i)
        if (m_clients[i].connection == connection)
            return static_cast<int32_t>(i);
    return -1;
}

void netgGameType::Post(netgConnection* connection, const netgEvent& event)
{
    if (connection)
        connection->PostEvent(event);
}

void netgGameType::PostToAll(const netgEvent& event)
{
    for (const netgClientRecord& record : m_clients)
        Post(record.connection, event);
}

void netgGameType::OnEvent(const netgEvent& event, netgConnection* source)
{
    const bool toServer = netgIsClientToServer(event.id);
    if (toServer != m_isServer)
    {
        kxERROR(kxERR_TRACE, "netgGameType: %s refused on the %s side", EventName(event.id),
                m_isServer ? "server" : "client");
        return;
    }
    if (m_isServer ? FindClient(source) < 0 : (source == nullptr || source != m_serverConnection))
    {
        kxERROR(kxERR_TRACE, "netgGameType: %s from an unknown connection refused", EventName(event.id));
        return;
    }
    switch (event.id)
    {
    case netgEventId::c2sSendCommand: OnSendCommand(event, source); break;
    case netgEventId::s2cDispatchCommands: OnDispatchCommands(event); break;
    case netgEventId::c2sSendSimuInfos: OnSendSimuInfos(event, source); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------------

void netgGameType::AddClient(netgConnection* connection)
{
    if (!connection || FindClient(connection) >= 0)
        return;
    netgClientRecord record;
    record.name = connection->GetPlayerName();
    record.connection = connection;
    record.randomSeed = sbSimUtil::s_GetSeed();
    m_clients.push_back(record);
}

void netgGameType::RemoveClient(netgConnection* connection)
{
    const int32_t index = FindClient(connection);
    if (index < 0)
        return;
    m_clients.erase(m_clients.begin() + index);
    auto fromIt = [connection](const Entry& e) { return e.sender == connection; };
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), fromIt), m_pending.end());
    m_dumps.erase(std::remove_if(m_dumps.begin(), m_dumps.end(), fromIt), m_dumps.end());
    // The waiting buffers name senders by slot: later records moved up one place.
    for (Entry& e : m_pending)
        e.senderSlot = std::max(0, FindClient(e.sender));
}

// ---------------------------------------------------------------------------------------------------
// Lockstep: command buffers
// ---------------------------------------------------------------------------------------------------

void netgGameType::SendCommand(const uint8_t* bytes, uint32_t size, int32_t frame)
{
    if (!m_serverConnection || size > MAX_DISPATCH_BYTES - DISPATCH_ENTRY_HEADER)
        return;
    netgEvent event;
    event.id = netgEventId::c2sSendCommand;
    event.buffer.assign(bytes, bytes + size);
    event.frame = frame;
    const kxWString& name = m_localName;
    const auto* units = reinterpret_cast<const uint8_t*>(name.GetText());
    event.buffer2.assign(units, units + 2 * (name.GetLength() + 1));
    Post(m_serverConnection, event);
}

void netgGameType::OnSendCommand(const netgEvent& event, netgConnection* source)
{
    // The buffer belongs to the connection it came over, whatever name it carries.
    const int32_t slot = FindClient(source);
    netgClientRecord& record = m_clients[slot];
    // Late buffers run with the next dispatch; stamps far ahead of it are brought back.
    const int32_t first = m_lastDispatched + 1;
    const int32_t last = first + MAX_FRAMES_AHEAD;
    const int32_t stamp = std::min(event.frame, last);
    record.lastFrame = std::max(record.lastFrame, stamp);
    if (event.buffer.size() > MAX_DISPATCH_BYTES - DISPATCH_ENTRY_HEADER)
    {
        kxERROR(kxERR_TRACE, "netgGameType: command buffer of %u bytes refused",
                static_cast<uint32_t>(event.buffer.size()));
        return;
    }
    // A buffer of a u32 0 is a heartbeat: it reports the frame and carries no order.
    const bool empty = event.buffer.size() <= 4 &&
                       std::all_of(event.buffer.begin(), event.buffer.end(), [](uint8_t b) { return b == 0; });
    if (empty)
        return;
    const auto waiting = std::count_if(m_pending.begin(), m_pending.end(),
                                       [source](const Entry& e) { return e.sender == source; });
    if (waiting >= static_cast<long>(MAX_PENDING_PER_PLAYER))
    {
        kxERROR(kxERR_TRACE, "netgGameType: too many command buffers waiting from player %d, one dropped", slot);
        return;
    }
    Entry entry;
    entry.bytes = event.buffer;
    entry.frame = std::max(stamp, first);
    entry.sender = source;
    entry.senderSlot = slot;
    m_pending.push_back(std::move(entry));
}

bool netgGameType::DispatchCommands(int32_t frame)
{
    for (const netgClientRecord& record : m_clients)
        if (static_cast<int64_t>(frame) - record.lastFrame > 3)
            return false;
    kxVector<uint8_t> buffer;
    buffer.reserve(MAX_DISPATCH_BYTES);
    for (auto it = m_pending.begin(); it != m_pending.end();)
    {
        if (it->frame > frame)
        {
            ++it;
            continue;
        }
        if (buffer.size() + DISPATCH_ENTRY_HEADER + it->bytes.size() > MAX_DISPATCH_BYTES)
        {
            kxERROR(kxERR_TRACE, "Too many commands for one byte buffer!");
            break;
        }
        PutU16(buffer, static_cast<uint32_t>(it->bytes.size()));
        PutU16(buffer, static_cast<uint32_t>(it->senderSlot));
        buffer.insert(buffer.end(), it->bytes.begin(), it->bytes.end());
        it = m_pending.erase(it);
    }
    if (buffer.empty())
        buffer.assign(4, 0);
    m_lastDispatched = frame;
    netgEvent event;
    event.id = netgEventId::s2cDispatchCommands;
    event.buffer = std::move(buffer);
    event.frame = frame;
    PostToAll(event);
    return true;
}

void netgGameType::OnDispatchCommands(const netgEvent& event)
{
    if (event.buffer.size() > MAX_DISPATCH_BYTES)
        return;
    if (m_dispatched.size() >= MAX_DISPATCHED)
    {
        kxERROR(kxERR_TRACE, "netgGameType: too many dispatched frames waiting, frame %d dropped", event.frame);
        return;
    }
    Entry entry;
    entry.bytes = event.buffer;
    entry.frame = event.frame;
    m_dispatched.push_back(std::move(entry));
}

// ---------------------------------------------------------------------------------------------------
// Lockstep: desynchronisation dumps
// ---------------------------------------------------------------------------------------------------

void netgGameType::SendSimuInfos(const uint8_t* bytes, uint32_t size, uint32_t crc, int32_t frame)
{
    if (!m_serverConnection || size > MAX_DISPATCH_BYTES)
        return;
    netgEvent event;
    event.id = netgEventId::c2sSendSimuInfos;
    event.buffer.assign(bytes, bytes + size);
    event.value = crc;
    event.frame = frame;
    Post(m_serverConnection, event);
}

void netgGameType::OnSendSimuInfos(const netgEvent& event, netgConnection* source)
{
    const uint32_t size = static_cast<uint32_t>(event.buffer.size());
    if (size > MAX_DISPATCH_BYTES ||
        crc32(0L, event.buffer.data(), size) != event.value)
    {
        kxERROR(kxERR_TRACE, "netgGameType: a damaged dump of frame %d refused", event.frame);
        return;
    }
    if (event.frame < m_nextChecked)
        return; // that frame was checked already
    for (const Entry& e : m_dumps)
        if (e.frame == event.frame && e.sender == source)
            return; // one dump per frame and player
    // A player whose dumps never come must not make the list grow: the frames too far behind the
    // newest are given up.
    if (static_cast<int64_t>(event.frame) - m_nextChecked > MAX_DUMP_LAG)
    {
        const int32_t keep = event.frame - MAX_DUMP_LAG;
        kxERROR(kxERR_TRACE, "netgGameType: desync check of frames %d to %d dropped (dumps missing)",
                m_nextChecked, keep - 1);
        m_nextChecked = keep;
    }
    Entry entry;
    entry.bytes = event.buffer;
    entry.frame = event.frame;
    entry.sender = source;
    entry.senderSlot = FindClient(source);
    m_dumps.push_back(std::move(entry));
    CheckDumps();
}

void netgGameType::CheckDumps()
{
    for (;;)
    {
        const int32_t n = m_nextChecked;
        m_dumps.erase(std::remove_if(m_dumps.begin(), m_dumps.end(), [n](const Entry& e) { return e.frame < n; }),
                      m_dumps.end());
        kxVector<const Entry*> frameDumps;
        for (const Entry& e : m_dumps)
            if (e.frame == n)
                frameDumps.push_back(&e);
        if (frameDumps.size() <= 1 || frameDumps.size() != m_clients.size())
            return;
        const Entry& reference = *frameDumps[0];
        for (const Entry* other : frameDumps)
        {
            const netgDumpDifference difference =
                netgCompareDumps(reference.bytes.data(), static_cast<uint32_t>(reference.bytes.size()),
                                 other->bytes.data(), static_cast<uint32_t>(other->bytes.size()));
            if (difference.kind == netgDumpDifference::EQUAL)
                continue;
            if (difference.kind == netgDumpDifference::BLOCK)
            {
                char text[128];
                std::snprintf(text, sizeof(text), "DESYNCHRO Simu! Block = <%s>", difference.block.GetText());
                ShowLine(text, 2000);
            }
            else
                ShowLine("UNKNOWN DESYNCHRO!", 5000);
            break;
        }
        m_nextChecked = n + 1;
    }
}
