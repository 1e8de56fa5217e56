/*
 * Runs this machine's network session: it owns the client game and, on a host, the server game,
 * and carries m_state from the lobby through the start into play. CreateServer and Connect first
 * take the old session down with Destroy, then make fresh games and join them in
 * ConnectConnection. Update ticks the games and then acts on the state, so what the ticks received
 * counts in the same frame. The host works on the server's game type, while the local player's
 * names and settings come from the client's copy, which OnGhost installs.
 */
#include "NETWORK/NetGame/netgSessionManager.h"

#include "KXLIB/Core/kxError.h"
#include "NETWORK/NetGame/netgGame.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgInterfaceHooks.h"
#include "NETWORK/NetGame/netgLocalHostAddresses.h"
#include "NETWORK/NetGame/netgSimManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

#include <chrono>
#include <cstring>
#include <string>

namespace
{
uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Each byte becomes one UTF-16 unit, with no decoding of multi-byte text; null gives an empty
// string. Without the step through unsigned char, a signed 0xE9 would become 0xFFE9 instead of
// 0x00E9.
kxWString Widen(const char* text)
{
    std::u16string units;
    for (const char* c = text ? text : ""; *c; ++c)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    return kxWString(units.c_str());
}

// The client game whose connection received the ghost takes it as its game type.
void OnGhost(netgGameType* ghost, plNetConnection& connection)
{
    netgSessionManager* session = netgSessionManager::s_Get();
    netgClientGame* client = session ? session->GetClientGame() : nullptr;
    // The handler is shared by the whole process, so a ghost that came in over another connection
    // than the client game's present one is left alone.
    if (!client || client->GetConnection() != &connection)
        return;
    client->SetGameType(std::static_pointer_cast<netgGameType>(ghost->shared_from_this()));
}

// Every connection of the server game's interface.
template <class F>
void ForEachServerConnection(netgServerGame* server, F&& f)
{
    if (!server || !server->GetInterface())
        return;
    for (const auto& c : server->GetInterface()->GetConnections())
        if (c && !c->IsInitiator())
            f(*c);
}
} // namespace

netgSessionManager::netgSessionManager()
{
    s_instance = this;
    netgGameType::s_SetGhostHandler(&OnGhost);
}

netgSessionManager::~netgSessionManager()
{
    Destroy();
    if (s_instance == this)
        s_instance = nullptr;
}

uint64_t netgSessionManager::Now() const
{
    return m_clock ? m_clock() : SteadyMilliseconds();
}

kxString netgSessionManager::s_MakeServerAddress(const char* address)
{
    const std::string host = address && *address ? address : "Any";
    return kxString(("IP:" + host + ":" + std::to_string(s_port)).c_str());
}

kxString netgSessionManager::s_MakeConnectAddress(const char* address)
{
    // The prefix is looked for anywhere in the text, and a text that has it keeps the port it
    // names: "IP:host:29000" goes through unchanged.
    const std::string given = address ? address : "";
    if (given.find("IP:") != std::string::npos)
        return kxString(given.c_str());
    return kxString(("IP:" + given + ":" + std::to_string(s_port)).c_str());
}

void netgSessionManager::MakeClientGame(uint32_t bindIp)
{
    kxERROR(kxERR_TRACE, "SessionManager::CreateGameClient");
    m_client.reset();
    m_client = std::make_unique<netgClientGame>(plNetAddress{bindIp, 0});
    // The list keeps a plain pointer to the interface, so each new client game has to hand over
    // its own; without this the list would go on using the one just freed.
    m_sessionList.SetInterface(m_client->GetInterface());
}

void netgSessionManager::ReadOptions()
{
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    const char* address = settings ? settings->GetString("NetworkAddress") : nullptr;
    m_serverAddress = kxString(address ? address : "");
    MakeClientGame();
    kxERROR(kxERR_TRACE, "SessionManager::SetLocalIP");
    netgGetLocalHostAddresses();
    const kxVString& list = netgGetLocalAddressList();
    std::string joined;
    // Two addresses at most, joined with a slash: a list of A, B and C gives "A/B".
    for (int32_t i = 0; i < static_cast<int32_t>(list.size()) && i < 2; ++i)
        joined += (i ? "/" : "") + std::string(list[i].GetText());
    m_localAddresses = Widen(joined.c_str());
}

void netgSessionManager::Destroy()
{
    // The list lets go of the interface before the client game that owns it is freed. The session
    // state, the start request and the server's error text are left as they are.
    m_connectionError = -1;
    m_sessionList.SetInterface(nullptr);
    m_client.reset();
    m_server.reset();
}

bool netgSessionManager::CreateServer(const char* bindAddress, const char* playerName, int32_t flags)
{
    return CreateServer(bindAddress, Widen(playerName), flags);
}

bool netgSessionManager::CreateServer(const char* bindAddress, const kxWString& playerName, int32_t)
{
    kxERROR(kxERR_TRACE, "SessionManager::CreateServer");
    // Taken down before the new server is made: an old one still serving would hold the port the
    // new one asks for.
    Destroy();
    const std::string text = s_MakeServerAddress(bindAddress).GetText();
    plNetAddress bind;
    if (!plNetAddress::Parse(text, bind))
    {
        // Destroy left no client game, so one is made even on this failure; otherwise the LAN list
        // would stay without an interface.
        MakeClientGame();
        m_serverError = kxString(("cannot read the address '" + text + "'").c_str());
        kxERROR(kxERR_FAILED, "SessionManager::CreateServer: %s", m_serverError.GetText());
        return false;
    }
    // The host's own client talks to its server inside the process: its socket (for the LAN browser)
    // stays on the server's address.
    MakeClientGame(bind.ip);
    m_server = std::make_unique<netgServerGame>(bind, MAX_PLAYERS);
    if (!m_server->GetInterface()->IsOpen())
    {
        m_serverError = kxString(m_server->GetInterface()->GetError().c_str());
        kxERROR(kxERR_FAILED, "SessionManager::CreateServer: cannot serve on '%s' (%s)", text.c_str(),
                m_serverError.GetText());
        m_server.reset();
        return false;
    }
    m_serverError = kxString();
    m_server->SetServerGameType(std::make_shared<netgGameType>(true));
    m_serverAddress = kxString(text.c_str());
    ConnectConnection("", playerName, true);
    return true;
}

bool netgSessionManager::Connect(const char* address, const char* playerName)
{
    return Connect(address, Widen(playerName));
}

bool netgSessionManager::Connect(const char* address, const kxWString& playerName)
{
    kxERROR(kxERR_TRACE, "SessionManager::Connect");
    // Built before m_serverAddress is assigned, so address may point into that very string, as
    // when a caller passes the text of GetServerAddress back in.
    const std::string text = s_MakeConnectAddress(address).GetText();
    m_serverAddress = kxString(text.c_str());
    Destroy();
    MakeClientGame();
    plNetAddress remote;
    if (!plNetAddress::Parse(text, remote))
    {
        kxERROR(kxERR_FAILED, "SessionManager::Connect: cannot read the address '%s'", text.c_str());
        return false;
    }
    ConnectConnection(text.c_str(), playerName, false);
    // ConnectConnection takes the connection out again when it could not start. True therefore
    // means only that the handshake is under way; a refusal can still follow through
    // OnConnectionError.
    return m_client->GetConnection() != nullptr;
}

void netgSessionManager::ConnectConnection(const char* address, const kxWString& playerName, bool local)
{
    auto connection = std::make_shared<netbConnection>();
    connection->SetName(playerName);
    // Set before the connection starts, because OnGhost accepts a game type only over the client
    // game's present connection; a failed start takes it out again below.
    m_client->SetConnection(connection);
    bool started = false;
    if (local)
        started = m_server && connection->ConnectLocal(*m_client->GetInterface(), *m_server->GetInterface());
    else
    {
        plNetAddress remote;
        started = plNetAddress::Parse(address, remote) && connection->Connect(*m_client->GetInterface(), remote);
    }
    if (!started)
    {
        kxERROR(kxERR_FAILED, "SessionManager: the connection to '%s' could not start", local ? "local" : address);
        m_client->SetConnection(nullptr);
    }
}

void netgSessionManager::CreateGameClient()
{
    Destroy();
    MakeClientGame();
    // Set directly: Destroy removed the server and the client game is new, so the clean-up in
    // SetSessionState would find no play to end.
    m_state = 0;
    ++m_clientGames;
}

void netgSessionManager::SetSessionState(int32_t state)
{
    m_state = state;
    if (state != 0)
        return;
    // Back in the lobby: the places of the players who left during the mission are given up.
    if (netgGameType* client = GetClientGameType())
        client->EndPlay();
    if (netgGameType* hosted = GetServerGameType())
        hosted->EndPlay();
    // The longer time-out of play (see Update) is over: a player who vanishes in the lobby goes after
    // five unanswered pings, as a connection's own time-out has it.
    ForEachServerConnection(m_server.get(), [](plNetConnection& c) { c.SetPingTimeouts(3000, 5); });
}

void netgSessionManager::ResetStatus()
{
    SetSessionState(0);
    m_endSent = false;
    if (m_client && m_client->GetConnection())
        m_client->GetConnection()->rpcResetStatus();
}

void netgSessionManager::SendReadyToStartGame(bool ready)
{
    // A new mission is ahead: were the flag still set from the last one, RunEndScript would return
    // at once and this machine would miss its "Victory" or "Defeat".
    m_endSent = false;
    if (m_client && m_client->GetConnection())
        m_client->GetConnection()->rpcReadyToStartGame(ready);
}

void netgSessionManager::SendSessionSettings(const netgSessionSettings& settings)
{
    if (m_client && m_client->GetConnection())
        m_client->GetConnection()->rpcClientSetSessionSettings(settings.stations[0], settings.stations[1],
                                                               settings.stations[2], settings.stations[3]);
}

void netgSessionManager::SetMission(const netgSessionSettings& settings, const char* missionName)
{
    // A game type here also proves that m_server is set, since GetServerGameType gives null
    // without it; the calls on m_server below rely on that.
    netgGameType* gameType = GetServerGameType();
    if (!gameType)
        return;
    gameType->SetSessionSettings(settings);
    m_server->SetMissionName(missionName);
    m_server->SetSessionTitle(settings.description.GetText());
}

void netgSessionManager::SendEndSim(bool success)
{
    m_endSent = true;
    m_lastEndSuccess = success;
    ++m_endSims;
    if (netgGameType* gameType = GetClientGameType())
        gameType->SendEndSim(success);
}

void netgSessionManager::OnEndSim(bool success, float delaySeconds)
{
    if (m_endTimer.armed)
        return;
    m_endTimer.armed = true;
    m_endTimer.delay = delaySeconds;
    m_endTimer.start = Now();
    m_endTimer.success = success;
}

void netgSessionManager::Tick()
{
    if (m_state != 2)
        m_sessionList.Tick();
    if (m_client)
        m_client->Tick();
    if (m_server)
        m_server->Tick();
}

void netgSessionManager::Update(const cglSFrameInfo*)
{
    Tick();
    // Read after Tick: an end relayed during the ticks stamps the timer with its own Now, and an
    // older value here would make the unsigned now - start wrap to a huge number and end the
    // mission at once.
    const uint64_t now = Now();
    if (m_state != 1)
        m_startPlayers.clear(); // taken again at the next start
    netgGameType* hosted = GetServerGameType();
    switch (m_state)
    {
    case 0:
        if (m_server && hosted && m_startRequested)
        {
            m_state = 1;
            m_startRequested = false;
            hosted->ResetEndSim();
            hosted->BeginStart(); // the players the simulation waits for: all listed now
            // By the count used in state 1, where five pings 3 s apart last about 18 s, ten pings
            // 5 s apart let a machine stay silent for about 55 s during the start.
            ForEachServerConnection(m_server.get(), [](plNetConnection& c) { c.SetPingTimeouts(5000, 10); });
            for (netgClientRecord& record : hosted->GetClients())
            {
                if (auto* connection = dynamic_cast<netbConnection*>(record.connection))
                    connection->rpcStartGame();
                record.readyToStartGame = false;
            }
        }
        break;
    case 1:
        // Filled once per start, and tried again each frame while it is empty. It keeps names, not
        // records, so a player who leaves during the start stays in this list.
        if (const netgGameType* game = GetClientGameType(); game && m_startPlayers.empty())
            for (const netgClientRecord& record : game->GetClients())
                m_startPlayers.push_back(record.name);
        if (now - m_lastWaitMessage > 2000)
        {
            // Whom this machine waits for, by name, once the players' states are known here.
            const netgGameType* game = GetClientGameType();
            const kxWString awaited = game ? game->GetAwaitedPlayers(m_startPlayers) : kxWString();
            if (awaited.IsEmpty())
                netgDisplayMessage("&WaitingPlayers", 1.5f);
            else
            {
                netgSetMessagePlayerName(awaited);
                netgDisplayMessage("&WaitingForPlayers", 1.5f);
            }
            m_lastWaitMessage = now;
        }
        // Cleared on each frame of the start, script flags included, so an end left from the last
        // mission can neither fire in the next one nor keep its end script from running.
        m_endTimer = EndTimer();
        if (m_server && hosted && m_server->AreAllClientsReadyToStartSim())
        {
            // Pings 3 s apart, as the clients' ends have them; but where five unanswered pings would
            // end a silent player's connection after about 18 s, before the host's stall rule could
            // drop him at its limit ("NetworkStallSeconds", 30 s; a minute before his first frame),
            // the retries here outlast that rule's longest wait: he is dropped by it, with its words.
            const netgSimManager* sim = netgSimManager::s_Get();
            const uint32_t retries =
                netgGameType::PlayPingRetries(sim ? sim->GetStallLimit() : netgGameType::DEFAULT_STALL_LIMIT_MS);
            ForEachServerConnection(m_server.get(), [retries](plNetConnection& c) {
                c.SetPingTimeouts(netgGameType::PLAY_PING_PERIOD_MS, retries);
            });
            for (const netgClientRecord& record : hosted->GetClients())
                if (auto* connection = dynamic_cast<netbConnection*>(record.connection))
                    connection->rpcStartSim();
        }
        break;
    case 2:
        // With start 10000 and a delay of 7 s, now 17001 gives 7.001 and calls the script. The
        // timer stays armed afterwards, so RunEndScript is called each frame and its own flags
        // keep the script from being queued twice.
        if (m_endTimer.armed && static_cast<double>(now - m_endTimer.start) * 0.001 > m_endTimer.delay)
            RunEndScript();
        break;
    default: break;
    }
}

void netgSessionManager::RunEndScript()
{
    if (m_endSent || m_endTimer.scriptQueued || m_endTimer.scriptMissing)
        return; // this machine announced the end and ended its mission already, or the call waits
    const char* name = m_endTimer.success ? "Victory" : "Defeat";
    if (s_scriptRunner && s_scriptRunner(name))
        m_endTimer.scriptQueued = true;
    else
    {
        // Said once for this end: the level script cannot gain the function while its mission runs, and
        // asking again every frame wrote this line and the script engine's own one each frame.
        m_endTimer.scriptMissing = true;
        kxERROR(kxERR_TRACE, "Script function '%s' not found", name);
    }
}

netgGameType* netgSessionManager::GetClientGameType() const
{
    return m_client ? m_client->GetGameType() : nullptr;
}

netgGameType* netgSessionManager::GetServerGameType() const
{
    return m_server ? m_server->GetGameType() : nullptr;
}

int32_t netgSessionManager::GetLocalClientIndex() const
{
    const netgGameType* gameType = GetClientGameType();
    return gameType ? gameType->GetLocalClientIndex() : -1;
}

// Points into the present game type, so it must not be kept: the next ghost or session change can
// replace that object.
const kxWString* netgSessionManager::GetLocalClientName() const
{
    const netgGameType* gameType = GetClientGameType();
    return gameType ? &gameType->GetLocalClientName() : nullptr;
}

const netgSessionSettings* netgSessionManager::GetSessionSettings() const
{
    const netgGameType* gameType = GetClientGameType();
    return gameType ? &gameType->GetSessionSettings() : nullptr;
}
