/*
 * Drives the two ends of a session: each tick takes in what has arrived, lets the game type do its
 * part, then runs the connections' work. On the server, what a connection reports becomes a call
 * on the game type, whose client records decide who counts as a player. The base class links to
 * the game type weakly, and the server game alone also holds an owning pointer to it. Log lines
 * that a player can cause at will pass through a limiter, and the number held back is said later.
 * Destruction follows a fixed order, because connections point into the game type.
 */
#include "NETWORK/NetGame/netgGame.h"

#include "KXLIB/Core/kxError.h"
#include "NETWORK/NetGame/netbWideString.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgGameTypeEvents.h"
#include "NETWORK/NetGame/netgSessionManager.h"

#include <chrono>

namespace
{
uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    // Steady time, not the wall clock, so that setting the machine's clock does not disturb the
    // ping refresh.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool InPlay()
{
    const netgSessionManager* session = netgSessionManager::s_Get();
    return session && session->GetSessionState() == 2;
}

// What the limited reports say of those not said, by kind (netgServerGame::EReport).
const char* const s_heldTexts[] = {"READY TO START SIM received", "READY TO START SIM refused in play",
                                   "READY TO START GAME refused in play"};

void SayHeld(uint64_t key, uint32_t count)
{
    // Undoes the packing of MayReport: the kind is in the upper 32 bits and the slot in the lower,
    // so kind 1 from slot 2 is 0x100000002. The casts below drop the kind and turn 0xFFFFFFFF back
    // into slot -1.
    const auto kind = static_cast<uint32_t>(key >> 32);
    // The limiter's collective key names no single player, so only its count is said. The bound on
    // the kind keeps the lookup within s_heldTexts; a new EReport value needs its text there, in
    // the same order.
    if (key == kxReportLimiter::OTHER_KEY || kind >= sizeof(s_heldTexts) / sizeof(s_heldTexts[0]))
        kxERROR(kxERR_TRACE, "netgServerGame: %u more reports not said", count);
    else
        kxERROR(kxERR_TRACE, "netgServerGame: %u more %s from player %d not said", count, s_heldTexts[kind],
                static_cast<int32_t>(static_cast<uint32_t>(key)));
}
} // namespace

netgGame::netgGame(const plNetAddress& bind, bool isServer) : m_isServer(isServer)
{
    // A host makes a client game and a server game, so both registrations run more than once in a
    // process and must bear being repeated.
    netbConnection::s_Register();
    netgRegisterGameTypeClasses();
    m_interface = std::make_unique<netbInterface>(bind);
    plNetInterface::Log("\nCreated a %s...", isServer ? "server" : "client");
}

netgGame::~netgGame()
{
    plNetInterface::Log("\nDestroyed a %s...", m_isServer ? "server" : "client");
    // A server game has already reset the interface in its own destructor; the second reset then
    // does nothing.
    m_interface.reset();
    m_gameType.reset();
}

netgGameType* netgGame::GetGameType() const
{
    // The shared pointer from lock() ends with this statement, so the result keeps nothing alive.
    // Use it at once and fetch it again later, as the ghost copy can go with its connection.
    return m_gameType.lock().get();
}

void netgGame::SetGameType(const std::shared_ptr<netgGameType>& gameType)
{
    m_gameType = gameType;
}

// ---------------------------------------------------------------------------------------------------

netgClientGame::netgClientGame(const plNetAddress& bind) : netgGame(bind, false)
{
    m_interface->SetAnswersPings(false);
    s_last = this;
}

netgClientGame::~netgClientGame()
{
    // Done here because the interface still exists: the base destructor closes it only after this
    // one has run.
    if (m_connection)
        m_connection->Disconnect("");
    m_connection.reset();
    // A newer client game may have taken the place since, and then keeps it.
    if (s_last == this)
        s_last = nullptr;
}

void netgClientGame::Tick()
{
    m_interface->CheckIncomingPackets();
    // Fetched after the incoming packets, which may have brought or ended the copy, and flushed
    // before ProcessConnections so that the lines are queued for this tick's work.
    if (netgGameType* gameType = GetGameType())
        gameType->FlushChat(); // chat lines typed ahead of the server's limit go as it allows
    m_interface->ProcessConnections();
}

// ---------------------------------------------------------------------------------------------------

netgServerGame::netgServerGame(const plNetAddress& bind, int32_t maxPlayers) : netgGame(bind, true), m_maxPlayers(maxPlayers)
{
    m_interface->SetAnswersPings(true);
    // The interface keeps a plain pointer to this game. It does not outlive it, as the destructor
    // resets the interface.
    m_interface->SetServerGame(this);
    m_interface->SetAllowsConnections(true);
    netbServerSide::s_Set(this);
}

netgServerGame::~netgServerGame()
{
    // Takes the counts whose window is still running too, since no later tick will say them.
    SayHeldReports(true);
    // Cleared only while it is still this game, so that a server game set after it stays in place.
    if (netbServerSide::s_Get() == this)
        netbServerSide::s_Set(nullptr);
    m_interface.reset(); // the connections go before the game type they point into
    m_owned.reset();
}

void netgServerGame::SetServerGameType(const std::shared_ptr<netgGameType>& gameType)
{
    m_owned = gameType;
    SetGameType(gameType);
}

bool netgServerGame::MayReport(EReport kind, const netbConnection& connection)
{
    // A connection without a record gives slot -1, stored as 0xFFFFFFFF, so all such connections
    // share one limit for each kind.
    const int32_t slot = m_owned ? m_owned->FindClient(&connection) : -1;
    const uint64_t key = uint64_t(kind) << 32 | static_cast<uint32_t>(slot);
    uint32_t held = 0;
    const bool say = m_reports.Allow(key, held);
    if (held > 0)
        SayHeld(key, held);
    return say;
}

void netgServerGame::SayHeldReports(bool all)
{
    for (const kxReportLimiter::Held& held : m_reports.TakeHeld(all))
        SayHeld(held.key, held.count);
}

void netgServerGame::Tick()
{
    SayHeldReports(false);
    m_interface->CheckIncomingPackets();
    if (m_owned)
    {
        const netgSessionManager* session = netgSessionManager::s_Get();
        // The second argument is true in the lobby or without a session manager, the same
        // condition under which OnClientConnected lets a player join.
        m_owned->RefreshPings(SteadyMilliseconds(), !session || session->GetSessionState() == 0);
    }
    m_interface->ProcessConnections();
}

bool netgServerGame::IsNameUsed(const kxWString& name) const
{
    // Names that read alike are one: compared without hidden characters and end spaces.
    const std::u16string key = netbNameKey(name);
    // Both sides are compared by key, so "BOB" is taken once a "Bob" is recorded.
    if (m_owned)
        for (const netgClientRecord& record : m_owned->GetClients())
            if (netbNameKey(record.name) == key)
                return true;
    return false;
}

void netgServerGame::OnClientConnected(netbConnection& connection)
{
    // A join is checked when it asks, and made when its client confirms: a launch may come between.
    // A player joined while the mission starts or runs, or that the game type does not record
    // (full), would hold a place without ever taking part, or wait for a start that was never
    // theirs: the join is refused and not counted.
    const netgSessionManager* session = netgSessionManager::s_Get();
    const bool started = session && session->GetSessionState() != 0;
    if (!started && m_owned)
        m_owned->AddClient(&connection);
    // AddClient is judged by its effect: a connection that still has no record was not taken in.
    // Since the count rises only below this block, a refused connection that is later reported as
    // gone finds no record and does not lower it.
    if (started || !m_owned || m_owned->FindClient(&connection) < 0)
    {
        plNetInterface::Log("\nRefused %s: the game is started or full", connection.GetAddressText().c_str());
        connection.Disconnect("&ServerFull");
        return;
    }
    ++m_players;
}

void netgServerGame::OnClientDisconnected(netbConnection& connection)
{
    // Only a player that was counted leaves the count.
    if (!m_owned || m_owned->FindClient(&connection) < 0)
        return;
    // The record is the mark of a counted player, so it is looked up before it is removed, and the
    // count goes down together with it.
    m_owned->RemoveClient(&connection);
    --m_players;
}

void netgServerGame::OnReadyToStartGame(netbConnection& connection, bool ready)
{
    if (InPlay())
    {
        // The limiter decides only whether the line is written; the flag is refused either way.
        if (MayReport(REPORT_READY_GAME_IN_PLAY, connection))
            kxERROR(kxERR_TRACE, "%s - READY TO START GAME refused in play", connection.GetAddressText().c_str());
        return;
    }
    if (m_owned)
        m_owned->SetReadyToStartGame(&connection, ready);
}

void netgServerGame::OnResetStatus(netbConnection& connection)
{
    // Passed on in any session state, unlike the two ready flags.
    if (m_owned)
        m_owned->ResetClientStatus(&connection);
}

void netgServerGame::OnReadyToStartSim(netbConnection& connection, bool ready)
{
    if (InPlay())
    {
        if (MayReport(REPORT_READY_SIM_IN_PLAY, connection))
            kxERROR(kxERR_TRACE, "%s - READY TO START SIM refused in play", connection.GetAddressText().c_str());
        return;
    }
    // An accepted ready has a report kind of its own, so lines about refused ones do not use up
    // its limit.
    if (MayReport(REPORT_READY_SIM, connection))
        kxERROR(kxERR_TRACE, "%s - Server received READY TO START SIM from client", connection.GetAddressText().c_str());
    if (m_owned)
        m_owned->SetReadyToStartSim(&connection, ready);
}

void netgServerGame::OnSetStations(netbConnection&, const uint32_t stations[4])
{
    if (m_owned)
        m_owned->SetStations(stations);
}

bool netgServerGame::AreAllClientsReady() const
{
    // Without a game type there is nobody to wait for, which counts as ready. A caller that needs
    // players present has to check that separately.
    return !m_owned || m_owned->AreAllClientsReady();
}

bool netgServerGame::AreAllClientsReadyToStartSim() const
{
    return !m_owned || m_owned->AreAllClientsReadyToStartSim();
}

// ---------------------------------------------------------------------------------------------------

void netgChatManager::SendChat(const kxWString& text)
{
    netgSessionManager* session = netgSessionManager::s_Get();
    // The line goes to the client game's copy of the game type, on the host as well. If the
    // session manager or the copy is missing, the line is dropped, not kept for later.
    netgGameType* gameType = session ? session->GetClientGameType() : nullptr;
    if (gameType)
        gameType->SendChat(text);
}
