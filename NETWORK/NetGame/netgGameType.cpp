#include "NETWORK/NetGame/netgGameType.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "NETWORK/NetGame/netbWideString.h"
#include "NETWORK/NetGame/netgConnection.h"
#include "NETWORK/NetGame/netgInterfaceHooks.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "NETWORK/NetGame/netgSyncDump.h"
#include "PLATFORM/Net/plNetConnection.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimUtil.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace
{
const char* const s_eventNames[] = {"s2cAddClient",         "s2cRemoveClient",   "s2cClientReadyToStartGame",
                                    "s2cClientResetStatus", "s2cClientReadyToStartSim", "c2sSendChat",
                                    "s2cDisplayChatMessage", "c2sSendEndSim",    "s2cSendEndSim",
                                    "c2sSendCommand",       "s2cDispatchCommands", "c2sSendSimuInfos",
                                    "s2cClientStalled"};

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

uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// What the limited reports say of those not said, by kind (netgGameType::EReport).
const char* const s_heldTexts[] = {"command buffers too long refused", "command buffers dropped (too many waiting)",
                                   "dispatches too full for every command due", "ends of a mission refused",
                                   "damaged dumps refused", "resets of a status refused in play",
                                   "desynchronisation reports", "command buffers of too many messages refused",
                                   "ends of a mission out of step refused"};

// A line on the screen for that long, and the same on the trace channel.
void ShowLine(const char* text, uint64_t milliseconds)
{
    if (kxScreenLog* log = kxScreenLog::s_GetInstance())
        log->AddLine(text, milliseconds);
    kxERROR(kxERR_TRACE, "%s", text);
}
} // namespace

bool netgDecodeWideText(const kxVector<uint8_t>& bytes, kxWString& out, int32_t minUnits, int32_t maxUnits)
{
    const netbWideLimits limits{static_cast<uint32_t>(std::max(0, minUnits)), static_cast<uint32_t>(std::max(0, maxUnits)),
                                false};
    return netbDecodeWideString(std::vector<uint8_t>(bytes.begin(), bytes.end()), out, limits);
}

void netgEncodeWideText(const kxWString& text, kxVector<uint8_t>& bytes)
{
    bytes.clear();
    const char16_t* units = text.GetText();
    for (int32_t i = 0; i < text.GetLength(); ++i)
    {
        bytes.push_back(static_cast<uint8_t>(units[i] & 0xFF));
        bytes.push_back(static_cast<uint8_t>(units[i] >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
}

bool netgIsPlainLevelName(const char* name)
{
    if (!name)
        return false;
    const size_t length = std::strlen(name);
    if (length > static_cast<size_t>(netgSessionSettings::MAX_LEVEL_NAME) || std::strstr(name, ".."))
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c > 0x7E || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

netgGameType::netgGameType(bool isServer, netgConnection* serverConnection)
    : m_isServer(isServer), m_serverConnection(serverConnection)
{
}

netgGameType::netgGameType() : netgGameType(false, nullptr)
{
}

netgGameType::~netgGameType()
{
    SayHeldReports(true);
}

namespace
{
// The count of limited reports not said, from their key (kind and player slot, -1 for none).
void SayHeld(uint64_t key, uint32_t count)
{
    const auto kind = static_cast<uint32_t>(key >> 32);
    const auto slot = static_cast<int32_t>(static_cast<uint32_t>(key));
    if (key == kxReportLimiter::OTHER_KEY || kind >= sizeof(s_heldTexts) / sizeof(s_heldTexts[0]))
        kxERROR(kxERR_TRACE, "netgGameType: %u more reports not said", count);
    else if (slot < 0)
        kxERROR(kxERR_TRACE, "netgGameType: %u more %s not said", count, s_heldTexts[kind]);
    else
        kxERROR(kxERR_TRACE, "netgGameType: %u more %s from player %d not said", count, s_heldTexts[kind], slot);
}
} // namespace

bool netgGameType::MayReport(EReport kind, int32_t slot)
{
    const uint64_t key = uint64_t(kind) << 32 | static_cast<uint32_t>(slot);
    uint32_t held = 0;
    const bool say = m_reports.Allow(key, held);
    if (held > 0)
        SayHeld(key, held);
    return say;
}

void netgGameType::SayHeldReports(bool all)
{
    for (const kxReportLimiter::Held& held : m_reports.TakeHeld(all))
        SayHeld(held.key, held.count);
}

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
        connection->PostGameEvent(event);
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
    case netgEventId::s2cAddClient: OnAddClient(event); break;
    case netgEventId::s2cRemoveClient: OnRemoveClient(event); break;
    case netgEventId::s2cClientReadyToStartGame:
    case netgEventId::s2cClientResetStatus:
    case netgEventId::s2cClientReadyToStartSim: OnClientFlags(event); break;
    case netgEventId::c2sSendChat: OnSendChat(event, source); break;
    case netgEventId::s2cDisplayChatMessage:
    {
        kxWString name, message;
        if (netgDecodeWideText(event.buffer, name, 0, MAX_NAME_UNITS) &&
            netgDecodeWideText(event.buffer2, message, 1, MAX_CHAT_UNITS))
            netgDisplayChatLine(name, message);
        break;
    }
    case netgEventId::c2sSendEndSim: OnSendEndSim(event, source); break;
    case netgEventId::s2cSendEndSim:
        if (netgSessionManager* session = netgSessionManager::s_Get())
            session->OnEndSim(event.flag, 7.0f);
        break;
    case netgEventId::c2sSendCommand: OnSendCommand(event, source); break;
    case netgEventId::s2cDispatchCommands: OnDispatchCommands(event); break;
    case netgEventId::c2sSendSimuInfos: OnSendSimuInfos(event, source); break;
    case netgEventId::s2cClientStalled: OnClientStalled(event); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------------

namespace
{
netgEvent NameEvent(netgEventId id, const kxWString& name)
{
    netgEvent event;
    event.id = id;
    netgEncodeWideText(name, event.buffer);
    return event;
}
} // namespace

void netgGameType::AddClient(netgConnection* connection)
{
    if (!connection || FindClient(connection) >= 0 || static_cast<int32_t>(m_clients.size()) >= MAX_CLIENTS)
        return;
    if (auto* net = dynamic_cast<plNetConnection*>(connection))
        if (std::shared_ptr<plNetObject> self = weak_from_this().lock())
        {
            net->SetScopeObject(self);
            net->ActivateGhosting();
        }
    netgClientRecord record;
    record.name = connection->GetPlayerName();
    record.connection = connection;
    record.randomSeed = sbSimUtil::s_GetSeed();
    netgEvent event = NameEvent(netgEventId::s2cAddClient, record.name);
    event.value = record.randomSeed;
    // The newcomer hears of everyone, itself included, once its ghost is there. So do the players
    // whose ghost is not there yet: a join told to them before their whole list would come twice, the
    // second time refused, and leave their list in another order than the server's, so that their
    // slot numbers would differ from the server's.
    for (const netgClientRecord& other : m_clients)
        if (other.listSent)
            Post(other.connection, event);
    m_clients.push_back(record);
}

void netgGameType::RemoveClient(netgConnection* connection)
{
    const int32_t index = FindClient(connection);
    if (index < 0)
        return;
    const kxWString name = m_clients[index].name;
    if (m_inPlay)
    {
        // The players after him keep their numbers: his record stays, with nothing to wait for.
        netgClientRecord& record = m_clients[index];
        record.gone = true;
        record.connection = nullptr;
        record.readyToStartGame = false;
        record.readyToStartSim = false;
        record.holdingSince = 0;
        record.heldAccount = 0;
        record.heldCounted = 0;
        record.noticed = false;
        record.stalled = false;
    }
    else
        m_clients.erase(m_clients.begin() + index);
    auto fromIt = [connection](const Entry& e) { return e.sender == connection; };
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), fromIt), m_pending.end());
    m_dumps.erase(std::remove_if(m_dumps.begin(), m_dumps.end(), fromIt), m_dumps.end());
    m_chat.erase(std::remove_if(m_chat.begin(), m_chat.end(),
                                [connection](const ChatWindow& w) { return w.connection == connection; }),
                 m_chat.end());
    m_endAnnounced.erase(std::remove_if(m_endAnnounced.begin(), m_endAnnounced.end(),
                                        [connection](const EndAnnounced& e) { return e.connection == connection; }),
                         m_endAnnounced.end());
    // The waiting buffers name senders by slot: out of play, later records moved up one place.
    for (Entry& e : m_pending)
        e.senderSlot = std::max(0, FindClient(e.sender));
    PostToAll(NameEvent(netgEventId::s2cRemoveClient, name));
    SettleEnd(); // the others may all have ended the mission already
}

void netgGameType::SetReadyToStartGame(netgConnection* connection, bool ready)
{
    const int32_t index = FindClient(connection);
    if (index < 0)
        return;
    m_clients[index].readyToStartGame = ready;
    netgEvent event = NameEvent(netgEventId::s2cClientReadyToStartGame, m_clients[index].name);
    event.flag = ready;
    PostToAll(event);
}

void netgGameType::ResetClientStatus(netgConnection* connection)
{
    const int32_t index = FindClient(connection);
    if (index < 0)
        return;
    netgClientRecord& record = m_clients[index];
    if (m_inPlay && !m_endSettled)
    {
        // His last frame at -1 would hold every dispatch back for a frame that his machine, itself
        // waiting for that dispatch, never reports: the whole game would stop.
        if (MayReport(REPORT_RESET_REFUSED, index))
            kxERROR(kxERR_TRACE, "netgGameType: reset of player %d's status refused: the mission is in play", index);
        return;
    }
    record.readyToStartGame = false;
    record.readyToStartSim = false;
    record.closed = m_inPlay;
    if (!m_inPlay) // after the end, the lockstep stays as it is until the next mission starts it again
    {
        record.lastFrame = -1;
        m_nextChecked = 0;
        m_droppedChecks = 0;
    }
    PostToAll(NameEvent(netgEventId::s2cClientResetStatus, record.name));
}

void netgGameType::SetReadyToStartSim(netgConnection* connection, bool ready)
{
    const int32_t index = FindClient(connection);
    if (index < 0)
        return;
    m_clients[index].readyToStartSim = ready;
    netgEvent event = NameEvent(netgEventId::s2cClientReadyToStartSim, m_clients[index].name);
    event.flag = ready;
    PostToAll(event);
}

bool netgGameType::SetSessionSettings(const netgSessionSettings& settings)
{
    for (uint32_t station : settings.stations)
        if (station > netgSessionSettings::MAX_STATION)
            return false;
    if (settings.difficulty < 0 || settings.difficulty > 2 || settings.gameMode < 0 || settings.gameMode > 1 ||
        settings.campaignMission < -1 || settings.campaignMission > netgSessionSettings::MAX_MISSION_INDEX ||
        settings.cooperativeMission < -1 || settings.cooperativeMission > netgSessionSettings::MAX_MISSION_INDEX ||
        settings.description.GetLength() > netgSessionSettings::MAX_DESCRIPTION_UNITS ||
        !netgIsPlainLevelName(settings.levelName.GetText()))
        return false;
    SetMaskBits(MASK_SETTINGS);
    if (&settings != &m_settings)
        m_settings = settings;
    return true;
}

bool netgGameType::SetStations(const uint32_t stations[netgSessionSettings::STATIONS])
{
    for (uint32_t i = 0; i < netgSessionSettings::STATIONS; ++i)
        if (stations[i] > netgSessionSettings::MAX_STATION)
            return false;
    SetMaskBits(MASK_SETTINGS);
    std::copy(stations, stations + netgSessionSettings::STATIONS, m_settings.stations);
    return true;
}

void netgGameType::RefreshPings(uint64_t now, bool inLobby)
{
    if (!inLobby || (m_pingRefreshed && now - m_lastPingRefresh < 1000))
        return;
    m_pingRefreshed = true;
    m_lastPingRefresh = now;
    SetMaskBits(MASK_PINGS);
    for (netgClientRecord& record : m_clients)
        if (record.connection)
            record.ping = std::min<uint32_t>(999, static_cast<uint32_t>(std::max(0.0f, record.connection->GetPingTime())));
}

void netgGameType::SendClientList(netgConnection* connection)
{
    const int32_t index = FindClient(connection);
    if (index >= 0)
        m_clients[index].listSent = true;
    for (const netgClientRecord& record : m_clients)
    {
        netgEvent event = NameEvent(netgEventId::s2cAddClient, record.name);
        event.flag = record.connection == connection;
        event.value = record.randomSeed;
        event.flag2 = record.readyToStartGame;
        Post(connection, event);
    }
}

bool netgGameType::AreAllClientsReady() const
{
    return std::all_of(m_clients.begin(), m_clients.end(), [](const netgClientRecord& r) { return r.readyToStartGame; });
}

void netgGameType::DropGone()
{
    const auto gone = std::remove_if(m_clients.begin(), m_clients.end(), [](const netgClientRecord& r) { return r.gone; });
    if (gone == m_clients.end())
        return;
    m_clients.erase(gone, m_clients.end());
    if (m_isServer)
        for (Entry& e : m_pending)
            e.senderSlot = std::max(0, FindClient(e.sender));
    else
        m_localIndex = m_localName.GetLength() > 0 ? FindClient(m_localName) : -1;
}

void netgGameType::EndPlay()
{
    m_inPlay = false;
    DropGone();
}

void netgGameType::BeginStart()
{
    m_inPlay = true;
    m_startPlayers.clear();
    for (netgClientRecord& record : m_clients)
    {
        m_startPlayers.push_back({record.name, record.connection});
        if (!record.readyToStartSim)
            continue;
        record.readyToStartSim = false;
        netgEvent event = NameEvent(netgEventId::s2cClientReadyToStartSim, record.name);
        event.flag = false;
        PostToAll(event);
    }
}

bool netgGameType::AreAllClientsReadyToStartSim() const
{
    if (m_startPlayers.empty() || m_clients.empty())
        return false;
    for (const StartPlayer& player : m_startPlayers)
    {
        const int32_t index = FindClient(player.name);
        if (index < 0 || m_clients[index].connection != player.connection)
            return false; // left during the start: the mission cannot start with everyone
    }
    return std::all_of(m_clients.begin(), m_clients.end(), [](const netgClientRecord& r) { return r.readyToStartSim; });
}

kxWString netgGameType::GetAwaitedPlayers(const kxVector<kxWString>& players) const
{
    kxWString names;
    for (const kxWString& name : players)
    {
        if (name.EqualsNoCase(m_localName.GetText()))
            continue;
        const int32_t index = FindClient(name);
        if (index >= 0 && m_clients[index].readyToStartSim)
            continue;
        if (!names.IsEmpty())
            names += u", ";
        names += name.GetText();
    }
    return names;
}

// ---------------------------------------------------------------------------------------------------
// Client bodies of the lobby events
// ---------------------------------------------------------------------------------------------------

void netgGameType::OnAddClient(const netgEvent& event)
{
    kxWString name;
    if (!netgDecodeWideText(event.buffer, name, 1, MAX_NAME_UNITS))
    {
        kxERROR(kxERR_TRACE, "netgGameType: s2cAddClient with a bad name refused");
        return;
    }
    DropGone(); // the server is in the lobby again: the last mission's places are over
    if (static_cast<int32_t>(m_clients.size()) >= MAX_CLIENTS || FindClient(name) >= 0 ||
        (event.flag && m_localIndex >= 0))
    {
        kxERROR(kxERR_TRACE, "netgGameType: s2cAddClient refused (full, a name listed, or a second own record)");
        return;
    }
    sbSimUtil::s_SetSeed(event.value);
    netgClientRecord record;
    record.name = name;
    record.readyToStartGame = event.flag2;
    record.randomSeed = event.value;
    m_clients.push_back(record);
    if (event.flag)
    {
        m_localName = name;
        m_localIndex = static_cast<int32_t>(m_clients.size()) - 1;
    }
    netgSetMessagePlayerName(name);
    netgDisplayMessage("&PlayerJoin", 5.2f);
}

void netgGameType::OnRemoveClient(const netgEvent& event)
{
    kxWString name;
    if (!netgDecodeWideText(event.buffer, name, 1, MAX_NAME_UNITS))
        return;
    const int32_t index = FindClient(name);
    if (index < 0)
        return;
    const bool dropped = m_clients[index].dropped;
    if (m_inPlay)
    {
        m_clients[index].gone = true; // his place, and so everyone's number, stays until the mission ends
        m_clients[index].stalled = false;
    }
    else
    {
        m_clients.erase(m_clients.begin() + index);
        m_localIndex = m_localName.GetLength() > 0 ? FindClient(m_localName) : -1;
    }
    netgSetMessagePlayerName(name);
    netgDisplayMessage(dropped ? "&PlayerDropped" : "&PlayerLeft", 5.2f);
}

void netgGameType::OnClientStalled(const netgEvent& event)
{
    kxWString name;
    if (!netgDecodeWideText(event.buffer, name, 1, MAX_NAME_UNITS) || event.value > netgSTALL_DROPPED)
    {
        kxERROR(kxERR_TRACE, "netgGameType: s2cClientStalled with a bad name or state refused");
        return;
    }
    const int32_t index = FindClient(name);
    if (index < 0)
        return;
    netgClientRecord& record = m_clients[index];
    record.stalled = event.value == netgSTALL_WAITED;
    record.dropped = record.dropped || event.value == netgSTALL_DROPPED;
}

kxWString netgGameType::GetStalledPlayers() const
{
    kxWString names;
    for (size_t i = 0; i < m_clients.size(); ++i)
    {
        const netgClientRecord& record = m_clients[i];
        // Back from a stop of his own, a player is not waiting for himself: the host waits no more.
        if (!record.stalled || record.gone || static_cast<int32_t>(i) == m_localIndex)
            continue;
        if (!names.IsEmpty())
            names += u", ";
        names += record.name.GetText();
    }
    return names;
}

void netgGameType::OnClientFlags(const netgEvent& event)
{
    kxWString name;
    if (!netgDecodeWideText(event.buffer, name, 1, MAX_NAME_UNITS))
        return;
    const int32_t index = FindClient(name);
    if (index < 0)
        return;
    netgClientRecord& record = m_clients[index];
    switch (event.id)
    {
    case netgEventId::s2cClientReadyToStartGame:
        record.readyToStartGame = event.flag;
        if (s_lobbyChanged)
            s_lobbyChanged();
        break;
    case netgEventId::s2cClientResetStatus:
        record.readyToStartGame = false;
        record.readyToStartSim = false;
        record.lastFrame = -1;
        break;
    default: record.readyToStartSim = event.flag; break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Chat and the end of a mission
// ---------------------------------------------------------------------------------------------------

void netgGameType::SendChat(const kxWString& message)
{
    if (!m_serverConnection || message.GetLength() == 0)
        return;
    kxWString line = message;
    if (line.GetLength() > MAX_CHAT_UNITS)
        line = kxWString(std::u16string(message.GetText(), MAX_CHAT_UNITS).c_str());
    // The server passes a few lines a second from each player and drops the rest. Lines typed faster
    // wait here rather than be lost: every line reaches the others whole and in order. One sent
    // beyond the limit would also go before this player's next orders on his connection, and the
    // lockstep would wait for it on every machine.
    if (static_cast<int32_t>(m_chatWaiting.size()) >= MAX_CHAT_WAITING)
    {
        // The typist learns which line did not go (the message's name tag shows it).
        netgSetMessagePlayerName(line);
        netgDisplayMessage("&ChatNotSent", 5.2f);
        return;
    }
    m_chatWaiting.push_back(line);
    FlushChat();
}

void netgGameType::FlushChat()
{
    if (!m_serverConnection || m_chatWaiting.empty())
        return;
    const uint64_t now = s_clock ? s_clock() : SteadyMilliseconds();
    while (!m_chatWaiting.empty())
    {
        while (!m_chatSent.empty() && now - m_chatSent.front() >= CHAT_WINDOW_MS)
            m_chatSent.erase(m_chatSent.begin());
        if (static_cast<int32_t>(m_chatSent.size()) >= CHAT_LINES_PER_SECOND)
            return;
        netgEvent event;
        event.id = netgEventId::c2sSendChat;
        netgEncodeWideText(m_chatWaiting.front(), event.buffer);
        m_chatWaiting.erase(m_chatWaiting.begin());
        m_chatSent.push_back(now);
        Post(m_serverConnection, event);
    }
}

void netgGameType::OnSendChat(const netgEvent& event, netgConnection* source)
{
    kxWString message;
    if (!netgDecodeWideText(event.buffer, message, 1, MAX_CHAT_UNITS))
        return;
    // A few lines a second from each player; the rest is dropped.
    const uint64_t now = s_clock ? s_clock() : SteadyMilliseconds();
    auto window = std::find_if(m_chat.begin(), m_chat.end(), [source](const ChatWindow& w) { return w.connection == source; });
    if (window == m_chat.end())
    {
        m_chat.push_back({source, now, 0});
        window = m_chat.end() - 1;
    }
    if (now - window->start >= 1000)
    {
        window->start = now;
        window->lines = 0;
    }
    if (++window->lines > CHAT_LINES_PER_SECOND)
        return;
    netgEvent line;
    line.id = netgEventId::s2cDisplayChatMessage;
    netgEncodeWideText(m_clients[FindClient(source)].name, line.buffer);
    netgEncodeWideText(message, line.buffer2);
    PostToAll(line);
}

void netgGameType::SendEndSim(bool success)
{
    if (!m_serverConnection)
        return;
    netgEvent event;
    event.id = netgEventId::c2sSendEndSim;
    event.flag = success;
    Post(m_serverConnection, event);
}

void netgGameType::OnSendEndSim(const netgEvent& event, netgConnection* source)
{
    // Only a mission in play ends, and each player says so once.
    netgSessionManager* session = netgSessionManager::s_Get();
    const auto announced = std::find_if(m_endAnnounced.begin(), m_endAnnounced.end(),
                                        [source](const EndAnnounced& e) { return e.connection == source; });
    const int32_t slot = FindClient(source);
    if (!session || session->GetSessionState() != 2 || announced != m_endAnnounced.end())
    {
        if (MayReport(REPORT_END_REFUSED, slot))
            kxERROR(kxERR_TRACE, "netgGameType: end of a mission not in play, or announced already, refused (player %d)",
                    slot);
        return;
    }
    // His end belongs to the step after his last reported frame: events of a connection come in order.
    m_endAnnounced.push_back({source, event.flag, m_clients[slot].lastFrame});
    SettleEnd();
}

void netgGameType::SettleEnd()
{
    const netgSessionManager* session = netgSessionManager::s_Get();
    if (!session || session->GetSessionState() != 2 || m_endSettled || m_endAnnounced.empty())
        return;
    // Every player's script ends the mission in the same step and says so: the end is taken once
    // every player still in the mission has said it. Relaying the first word of any player let one
    // player end the mission alone, for machines whose script had not ended it (they then ran the end
    // script on their own, every frame).
    const EndAnnounced* first = nullptr;
    bool agreed = true;
    int32_t lowest = 0, highest = 0;
    for (const netgClientRecord& record : m_clients)
    {
        if (!IsAwaited(record))
            continue;
        const auto end = std::find_if(m_endAnnounced.begin(), m_endAnnounced.end(), [&record](const EndAnnounced& e) {
            return e.connection == record.connection;
        });
        if (end == m_endAnnounced.end())
            return; // his script has not ended the mission yet
        if (!first)
        {
            first = &*end;
            lowest = highest = end->frame;
        }
        agreed = agreed && end->success == first->success;
        lowest = std::min(lowest, end->frame);
        highest = std::max(highest, end->frame);
    }
    if (!first)
        return;
    m_endSettled = true;
    // The ends of one step carry last reported frames at most END_STEP_SPREAD apart; any other set
    // of ends is not one the lockstep makes.
    if (!agreed || highest - lowest > END_STEP_SPREAD)
    {
        if (MayReport(REPORT_END_OUT_OF_STEP, -1))
            kxERROR(kxERR_TRACE,
                    "netgGameType: end of the mission refused: the players' ends differ (%s, frames %d to %d)",
                    agreed ? "one outcome" : "outcomes differ", lowest, highest);
        return;
    }
    netgEvent relay;
    relay.id = netgEventId::s2cSendEndSim;
    relay.flag = first->success;
    PostToAll(relay);
}

// ---------------------------------------------------------------------------------------------------
// The ghost
// ---------------------------------------------------------------------------------------------------

void netgGameType::WriteSettings(plNetBitStream& stream) const
{
    stream.WriteBits(static_cast<uint32_t>(m_settings.difficulty), 4);
    stream.WriteBits(static_cast<uint32_t>(m_settings.gameMode), 2);
    stream.WriteSignedInt(m_settings.campaignMission, 10);
    stream.WriteSignedInt(m_settings.cooperativeMission, 10);
    kxVector<uint8_t> description;
    netgEncodeWideText(m_settings.description, description);
    stream.WriteByteBuffer(description.data(), description.size());
}

void netgGameType::WriteStations(plNetBitStream& stream) const
{
    for (uint32_t station : m_settings.stations)
        stream.WriteBits(station, 4);
    stream.WriteString(m_settings.levelName.GetText(), netgSessionSettings::MAX_LEVEL_NAME);
}

void netgGameType::WritePings(plNetBitStream& stream) const
{
    for (int32_t i = 0; i < MAX_CLIENTS; ++i)
        stream.WriteBits(i < static_cast<int32_t>(m_clients.size()) ? std::min<uint32_t>(m_clients[i].ping, 999) : 0, 10);
}

bool netgGameType::ReadSettings(plNetBitStream& stream, netgSessionSettings& settings)
{
    settings.difficulty = static_cast<int32_t>(stream.ReadBits(4));
    settings.gameMode = static_cast<int32_t>(stream.ReadBits(2));
    settings.campaignMission = stream.ReadSignedInt(10);
    settings.cooperativeMission = stream.ReadSignedInt(10);
    std::vector<uint8_t> bytes;
    if (!stream.ReadByteBuffer(bytes) || !stream.IsValid())
        return false;
    const kxVector<uint8_t> description(bytes.begin(), bytes.end());
    return settings.difficulty <= 2 && settings.gameMode <= 1 && settings.campaignMission >= -1 &&
           settings.cooperativeMission >= -1 &&
           netgDecodeWideText(description, settings.description, 0, netgSessionSettings::MAX_DESCRIPTION_UNITS);
}

bool netgGameType::ReadStations(plNetBitStream& stream, netgSessionSettings& settings)
{
    for (uint32_t& station : settings.stations)
        station = stream.ReadBits(4);
    std::string name;
    if (!stream.ReadString(name, netgSessionSettings::MAX_LEVEL_NAME) || !netgIsPlainLevelName(name.c_str()))
        return false;
    settings.levelName = kxString(name.c_str());
    return stream.IsValid();
}

bool netgGameType::ReadPings(plNetBitStream& stream, uint32_t pings[MAX_CLIENTS]) const
{
    for (int32_t i = 0; i < MAX_CLIENTS; ++i)
        pings[i] = stream.ReadBits(10);
    return stream.IsValid() && std::all_of(pings, pings + MAX_CLIENTS, [](uint32_t p) { return p <= 999; });
}

uint32_t netgGameType::PackUpdate(plNetConnection&, uint32_t mask, plNetBitStream& stream, bool initial)
{
    if (initial)
    {
        WriteSettings(stream);
        WriteStations(stream);
        WritePings(stream);
    }
    if (stream.WriteFlag((mask & MASK_SETTINGS) != 0))
    {
        WriteSettings(stream);
        WriteStations(stream);
    }
    if (stream.WriteFlag((mask & MASK_PINGS) != 0))
        WritePings(stream);
    return 0;
}

bool netgGameType::UnpackUpdate(plNetConnection&, plNetBitStream& stream, bool initial)
{
    // Everything is read and checked before anything changes.
    netgSessionSettings settings = m_settings;
    uint32_t pings[MAX_CLIENTS] = {};
    bool stationsRead = false;
    bool pingsRead = false;
    bool ok = true;
    if (initial)
    {
        ok = ReadSettings(stream, settings) && ReadStations(stream, settings) && ReadPings(stream, pings);
        stationsRead = pingsRead = true;
    }
    if (ok && stream.ReadFlag())
    {
        ok = ReadSettings(stream, settings) && ReadStations(stream, settings);
        stationsRead = true;
    }
    if (ok && stream.ReadFlag())
    {
        ok = ReadPings(stream, pings);
        pingsRead = true;
    }
    if (!ok || !stream.IsValid())
    {
        kxERROR(kxERR_TRACE, "netgGameType: a bad lobby update refused");
        return false;
    }
    m_settings = settings;
    if (pingsRead)
        for (size_t i = 0; i < m_clients.size() && i < static_cast<size_t>(MAX_CLIENTS); ++i)
            m_clients[i].ping = pings[i];
    if (stationsRead)
    {
        if (sbMissionSettings* mission = sbMissionSettings::s_GetInstance())
            mission->missionName = m_settings.levelName;
        if (s_lobbyChanged)
            s_lobbyChanged();
    }
    return true;
}

bool netgGameType::OnGhostAdd(plNetConnection& connection)
{
    m_isServer = false;
    m_serverConnection = dynamic_cast<netgConnection*>(&connection);
    if (s_ghostHandler)
        s_ghostHandler(this, connection);
    if (s_ghostAdded)
        s_ghostAdded();
    return true;
}

void netgGameType::OnGhostAvailable(plNetConnection& connection)
{
    if (auto* c = dynamic_cast<netgConnection*>(&connection))
        SendClientList(c);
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
        if (MayReport(REPORT_BUFFER_TOO_LONG, slot))
            kxERROR(kxERR_TRACE, "netgGameType: command buffer of %u bytes refused",
                    static_cast<uint32_t>(event.buffer.size()));
        return;
    }
    // A buffer of a u32 0 is a heartbeat: it reports the frame and carries no order.
    const bool empty = event.buffer.size() <= 4 &&
                       std::all_of(event.buffer.begin(), event.buffer.end(), [](uint8_t b) { return b == 0; });
    if (empty)
        return;
    // What every machine would replay of it: more messages than a batch takes from a player is no
    // buffer of this build (one message each), and could never be dispatched.
    const uint32_t messages =
        s_messageCounter ? s_messageCounter(event.buffer.data(), static_cast<uint32_t>(event.buffer.size())) : 1;
    if (messages > MAX_MESSAGES_PER_STEP)
    {
        if (MayReport(REPORT_TOO_MANY_MESSAGES, slot))
            kxERROR(kxERR_TRACE, "netgGameType: command buffer of %u messages refused (player %d)", messages, slot);
        return;
    }
    const auto waiting = std::count_if(m_pending.begin(), m_pending.end(),
                                       [source](const Entry& e) { return e.sender == source; });
    if (waiting >= static_cast<long>(MAX_PENDING_PER_PLAYER))
    {
        if (MayReport(REPORT_BUFFER_DROPPED, slot))
            kxERROR(kxERR_TRACE, "netgGameType: too many command buffers waiting from player %d, one dropped", slot);
        return;
    }
    Entry entry;
    entry.bytes = event.buffer;
    entry.frame = std::max(stamp, first);
    entry.sender = source;
    entry.senderSlot = slot;
    entry.messages = messages;
    m_pending.push_back(std::move(entry));
}

void netgGameType::ResetLockstep()
{
    m_lastDispatched = -1;
    m_nextChecked = 0;
    m_droppedChecks = 0;
    m_pending.clear();
    m_dumps.clear();
    m_dispatched.clear();
    m_lastStallCheck = 0;
    for (netgClientRecord& record : m_clients)
    {
        record.lastFrame = -1;
        record.holdingSince = 0;
        record.heldAccount = 0;
        record.heldCounted = 0;
        record.noticed = false;
        record.stalled = false;
        record.closed = false;
    }
}

uint32_t netgGameType::PlayPingRetries(uint64_t limit)
{
    // The connection ends PLAY_PING_PERIOD_MS x (retries + 1) after the player's last packet; his stall
    // clock starts a little after it. Two periods to spare past the longest wait of the rule (before
    // his first frame) let the rule drop him first, telling everyone why, and him as well.
    const uint64_t wait = std::max(limit, STALL_START_LIMIT_MS);
    const uint64_t periods = (wait + PLAY_PING_PERIOD_MS - 1) / PLAY_PING_PERIOD_MS;
    return static_cast<uint32_t>(std::min<uint64_t>(periods + 1, UINT32_MAX));
}

int32_t netgGameType::CheckStalledPlayers(int32_t frame, uint64_t now, uint64_t limit)
{
    if (!m_isServer || !m_inPlay || frame <= m_lastDispatched)
        return 0;
    const uint64_t elapsed = m_lastStallCheck != 0 && now > m_lastStallCheck ? now - m_lastStallCheck : 0;
    m_lastStallCheck = std::max<uint64_t>(now, 1);
    netgConnection* drop = nullptr;
    uint64_t dropHeld = 0;
    for (size_t i = 1; i < m_clients.size(); ++i)
    {
        netgClientRecord& record = m_clients[i];
        // A player who closed his mission after its end owes no frame any more.
        const bool holding = HoldsDispatch(record, frame) && record.connection && !record.closed;
        if (!holding)
        {
            if (record.stalled)
            {
                record.stalled = false;
                netgEvent event = NameEvent(netgEventId::s2cClientStalled, record.name);
                event.value = netgSTALL_IN_STEP;
                PostToAll(event);
            }
            // The time he lets the game run pays his account back.
            record.heldAccount -= std::min(record.heldAccount, elapsed * HOLD_PAYBACK);
            if (record.noticed && record.heldAccount == 0)
            {
                kxERROR(kxERR_TRACE, "netgGameType: player %d is in step again", static_cast<int32_t>(i));
                record.noticed = false;
            }
            record.holdingSince = 0;
            record.heldCounted = 0;
            continue;
        }
        if (record.holdingSince == 0)
            record.holdingSince = std::max<uint64_t>(now, 1);
        const uint64_t held = now - record.holdingSince;
        // A hold past a step's grace goes into his account. The hold that restarts each time he lets
        // one step through is counted there across his holds, which is what the account is for. The
        // wait for his first frame has a rule of its own (the start wait) and leaves no debt.
        const uint64_t counted = held > HOLD_GRACE_MS ? held - HOLD_GRACE_MS : 0;
        if (record.lastFrame >= 0)
            record.heldAccount += counted - record.heldCounted;
        record.heldCounted = counted;
        const uint64_t owed = std::max(held, record.heldAccount);
        if (!record.stalled && owed >= STALL_NOTICE_MS)
        {
            // Said in the log once while his account lasts, not at each of his holds.
            if (!record.noticed)
                kxERROR(kxERR_TRACE, "netgGameType: waiting for player %d (his last frame %d, dispatching %d)",
                        static_cast<int32_t>(i), record.lastFrame, frame);
            record.noticed = true;
            record.stalled = true;
            netgEvent event = NameEvent(netgEventId::s2cClientStalled, record.name);
            event.value = netgSTALL_WAITED;
            PostToAll(event);
        }
        const uint64_t allowed = record.lastFrame < 0 ? std::max(limit, STALL_START_LIMIT_MS) : limit;
        if (owed >= allowed && !drop)
        {
            drop = record.connection;
            dropHeld = owed;
        }
    }
    if (!drop)
        return 0;
    const int32_t index = FindClient(drop);
    kxERROR(kxERR_TRACE, "netgGameType: player %d dropped: he held the game back for %llu ms", index,
            static_cast<unsigned long long>(dropHeld));
    netgEvent event = NameEvent(netgEventId::s2cClientStalled, m_clients[index].name);
    event.value = netgSTALL_DROPPED;
    for (const netgClientRecord& record : m_clients)
        if (record.connection != drop)
            Post(record.connection, event);
    // A late packet of his finds no connection: his game learns that it is out, not a desync.
    drop->Drop(DROPPED_KEY);
    if (FindClient(drop) >= 0)
        RemoveClient(drop);
    return 1;
}

bool netgGameType::DispatchCommands(int32_t frame)
{
    // A frame goes out once: a second batch of it would reach some clients after they ran it.
    if (frame <= m_lastDispatched)
        return true;
    for (const netgClientRecord& record : m_clients)
        if (HoldsDispatch(record, frame))
            return false;
    SayHeldReports(false);
    // Each player's due buffers, in the order they came.
    const size_t players = m_clients.size();
    std::vector<std::vector<size_t>> due(players);
    for (size_t i = 0; i < m_pending.size(); ++i)
        if (m_pending[i].frame <= frame && m_pending[i].senderSlot >= 0 &&
            static_cast<size_t>(m_pending[i].senderSlot) < players)
            due[static_cast<size_t>(m_pending[i].senderSlot)].push_back(i);
    const auto withDue = static_cast<uint32_t>(std::count_if(due.begin(), due.end(), [](const auto& d) { return !d.empty(); }));
    kxVector<uint8_t> buffer;
    buffer.reserve(MAX_DISPATCH_BYTES);
    std::vector<bool> taken(m_pending.size(), false);
    std::vector<size_t> next(players, 0); // each player's first due buffer not in the batch
    std::vector<uint32_t> messages(players, 0); // the messages of each player's buffers in the batch
    const auto take = [&](size_t player) {
        const size_t index = due[player][next[player]++];
        const Entry& e = m_pending[index];
        messages[player] += e.messages;
        PutU16(buffer, static_cast<uint32_t>(e.bytes.size()));
        PutU16(buffer, static_cast<uint32_t>(e.senderSlot));
        buffer.insert(buffer.end(), e.bytes.begin(), e.bytes.end());
        taken[index] = true;
    };
    const auto sizeOfNext = [&](size_t player) {
        return DISPATCH_ENTRY_HEADER + static_cast<uint32_t>(m_pending[due[player][next[player]]].bytes.size());
    };
    // Every machine replays each message of the batch: past his count for the frame, a player's next
    // buffer waits, however few bytes it takes.
    const auto messagesFit = [&](size_t player) {
        return messages[player] + m_pending[due[player][next[player]]].messages <= MAX_MESSAGES_PER_STEP;
    };
    if (withDue > 0)
    {
        // An equal share of the batch for each player with buffers due: what fits in it goes first,
        // so that orders of a usual size never wait behind another player's volume.
        const uint32_t share = MAX_DISPATCH_BYTES / withDue;
        for (size_t p = 0; p < players; ++p)
            for (uint32_t used = 0; next[p] < due[p].size() && used + sizeOfNext(p) <= share && messagesFit(p);)
            {
                used += sizeOfNext(p);
                take(p);
            }
        // The room left, one buffer a turn; a player whose next buffer does not fit has his turns end
        // (his buffers keep their order). The first turn moves on a player each frame.
        std::vector<bool> stopped(players, false);
        const size_t first = static_cast<size_t>(std::max(frame, 0)) % players;
        for (bool more = true; more;)
        {
            more = false;
            for (size_t k = 0; k < players; ++k)
            {
                const size_t p = (first + k) % players;
                if (stopped[p] || next[p] >= due[p].size())
                    continue;
                if (buffer.size() + sizeOfNext(p) > MAX_DISPATCH_BYTES || !messagesFit(p))
                {
                    stopped[p] = true;
                    continue;
                }
                take(p);
                more = true;
            }
        }
    }
    bool left = false;
    for (size_t p = 0; p < players; ++p)
        left = left || next[p] < due[p].size();
    if (left && MayReport(REPORT_DISPATCH_FULL, -1))
        kxERROR(kxERR_TRACE, "Too many commands for one byte buffer!");
    size_t kept = 0;
    for (size_t i = 0; i < m_pending.size(); ++i)
        if (!taken[i])
        {
            if (kept != i)
                m_pending[kept] = std::move(m_pending[i]);
            ++kept;
        }
    m_pending.resize(kept);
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
        if (MayReport(REPORT_DAMAGED_DUMP, FindClient(source)))
            kxERROR(kxERR_TRACE, "netgGameType: a damaged dump of frame %d refused", event.frame);
        return;
    }
    if (event.frame < m_nextChecked)
        return; // that frame was checked already
    for (const Entry& e : m_dumps)
        if (e.frame == event.frame && e.sender == source)
            return; // one dump per frame and player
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
    int32_t newest = m_nextChecked;
    for (const Entry& e : m_dumps)
        newest = std::max(newest, e.frame);
    const auto players = std::count_if(m_clients.begin(), m_clients.end(), IsAwaited);
    for (;;)
    {
        const int32_t n = m_nextChecked;
        m_dumps.erase(std::remove_if(m_dumps.begin(), m_dumps.end(), [n](const Entry& e) { return e.frame < n; }),
                      m_dumps.end());
        kxVector<const Entry*> frameDumps;
        for (const Entry& e : m_dumps)
            if (e.frame == n)
                frameDumps.push_back(&e);
        const bool complete = frameDumps.size() > 1 && static_cast<long>(frameDumps.size()) == players;
        // A dump that has not come while others came MAX_DUMP_LAG frames further will not come (the
        // player's check is off, or his dump too long): the frame is checked among those who sent
        // theirs. Waiting for everyone switched the check off for all because of one player.
        const bool overdue = static_cast<int64_t>(newest) - n > MAX_DUMP_LAG;
        if (!complete && !overdue)
            return;
        if (frameDumps.size() < 2)
        {
            // Nothing to compare: the frame (and the frames after it that nobody sent, up to the
            // next dump or the wait) is given up; the first time is logged, the rest counted.
            int32_t next = n + 1;
            if (frameDumps.empty())
            {
                next = newest - MAX_DUMP_LAG;
                for (const Entry& e : m_dumps)
                    next = std::min(next, e.frame);
            }
            if (m_droppedChecks == 0)
                kxERROR(kxERR_TRACE,
                        "netgGameType: desync check of frames %d to %d dropped (dumps missing); further ones are counted",
                        n, next - 1);
            m_droppedChecks += next - n;
            m_nextChecked = next;
            continue;
        }
        const Entry& reference = *frameDumps[0];
        for (const Entry* other : frameDumps)
        {
            const netgDumpDifference difference =
                netgCompareDumps(reference.bytes.data(), static_cast<uint32_t>(reference.bytes.size()),
                                 other->bytes.data(), static_cast<uint32_t>(other->bytes.size()));
            if (difference.kind == netgDumpDifference::EQUAL)
                continue;
            // A player can send dumps that differ at will: a few reports, then a count.
            if (!MayReport(REPORT_DESYNC, -1))
                break;
            if (difference.kind == netgDumpDifference::BLOCK)
            {
                char text[128];
                std::snprintf(text, sizeof(text), "DESYNCHRO Simu! Block = <%s>", difference.block);
                ShowLine(text, 2000);
            }
            else
                ShowLine("UNKNOWN DESYNCHRO!", 5000);
            break;
        }
        m_nextChecked = n + 1;
        if (m_droppedChecks > 0)
        {
            kxERROR(kxERR_TRACE, "netgGameType: desync check resumed at frame %d after %d frames dropped", n,
                    m_droppedChecks);
            m_droppedChecks = 0;
        }
    }
}
