#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netbWideString.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgGameTypeEvents.h"
#include "NETWORK/NetGame/netgSessionManager.h"

#include "KXLIB/Core/kxError.h"
#include "PLATFORM/Net/plNetEvent.h"
#include "PLATFORM/Net/plNetInterface.h"

#include <cstring>

namespace
{
int32_t SessionState()
{
    const netgSessionManager* session = netgSessionManager::s_Get();
    return session ? session->GetSessionState() : 0;
}

// An RPC of the connection: its name, and the flag or stations it carries.
template <int Kind>
class RpcEvent : public plNetEvent
{
public:
    static constexpr const char* Names[] = {
        "RPC_netbConnection_rpcReadyToStartGame", "RPC_netbConnection_rpcStartGame",
        "RPC_netbConnection_rpcReadyToStartSim",  "RPC_netbConnection_rpcStartSim",
        "RPC_netbConnection_rpcResetStatus",      "RPC_netbConnection_rpcClientSetSessionSettings",
    };
    const char* GetClassName() const override { return Names[Kind]; }
    void Pack(plNetBitStream& s) const override
    {
        if constexpr (Kind == 0 || Kind == 2)
            s.WriteFlag(flag);
        if constexpr (Kind == 5)
        {
            for (uint32_t v : stations)
                s.WriteBits(v, 32);
        }
    }
    void Unpack(plNetBitStream& s) override
    {
        if constexpr (Kind == 0 || Kind == 2)
            flag = s.ReadFlag();
        if constexpr (Kind == 5)
        {
            for (uint32_t& v : stations)
                v = s.ReadBits(32);
        }
    }
    void Process(plNetConnection& c) override
    {
        netbConnection& connection = static_cast<netbConnection&>(c);
        switch (Kind)
        {
        case 0: connection.OnRpcReadyToStartGame(flag); break;
        case 1: connection.OnRpcStartGame(); break;
        case 2: connection.OnRpcReadyToStartSim(flag); break;
        case 3: connection.OnRpcStartSim(); break;
        case 4: connection.OnRpcResetStatus(); break;
        default: connection.OnRpcClientSetSessionSettings(stations); break;
        }
    }

    bool flag = false;
    uint32_t stations[4] = {};
};

template <int Kind>
void RegisterRpc(plNetDirection direction)
{
    plNetRegisterEvent(RpcEvent<Kind>::Names[Kind], direction, plNetGuarantee::GuaranteedOrdered,
                       []() -> std::unique_ptr<plNetEvent> { return std::make_unique<RpcEvent<Kind>>(); });
}
} // namespace

void netbConnection::s_Register()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    plNetRegisterConnectionClass("netbConnection",
                                 []() -> std::shared_ptr<plNetConnection> { return std::make_shared<netbConnection>(); });
    RegisterRpc<0>(plNetDirection::ClientToServer);
    // The start of the game and of the simulation come only from the server to its clients.
    RegisterRpc<1>(plNetDirection::ServerToClient);
    RegisterRpc<2>(plNetDirection::ClientToServer);
    RegisterRpc<3>(plNetDirection::ServerToClient);
    RegisterRpc<4>(plNetDirection::ClientToServer);
    RegisterRpc<5>(plNetDirection::ClientToServer);
}

netbConnection::netbConnection()
{
    SetPingTimeouts(3000, 5);
}

void netbConnection::SetName(const kxWString& name)
{
    m_playerName = name;
    if (!netbEncodeWideString(m_playerName, m_nameBuffer))
        m_nameBuffer.clear();
}

void netbConnection::ReportError(int32_t code)
{
    if (netgSessionManager* session = netgSessionManager::s_Get())
        session->OnConnectionError(code);
    if (s_errorCB)
        s_errorCB(code);
}

// ---------------------------------------------------------------------------------------------------
// Handshake

void netbConnection::WriteConnectRequest(plNetBitStream& stream)
{
    stream.WriteString(m_version, 40);
    netbWriteWideString(stream, m_playerName);
}

bool netbConnection::IsNameTaken(const kxWString& name) const
{
    if (netbServerSide* server = netbServerSide::s_Get(); server && server->IsNameUsed(name))
        return true;
    // Every player connected to this interface, recorded by the game type yet or not, or pending.
    const std::u16string key = netbNameKey(name);
    if (const plNetInterface* iface = GetInterface())
    {
        for (const std::shared_ptr<plNetConnection>& c : iface->GetConnections())
        {
            if (c.get() == this || c->IsInitiator() || c->GetState() != plNetConnection::State::Connected ||
                std::strcmp(c->GetClassName(), "netbConnection") != 0)
                continue;
            if (netbNameKey(static_cast<const netbConnection&>(*c).m_playerName) == key)
                return true;
        }
    }
    return false;
}

bool netbConnection::ReadConnectRequest(plNetBitStream& stream, std::string& rejectText)
{
    std::string version;
    stream.ReadString(version, 40);
    netbServerSide* server = netbServerSide::s_Get();
    if (!stream.IsValid() || (server && version != netbGAME_VERSION))
    {
        rejectText = "&WrongVersion";
        return false;
    }
    // Joins pending (their client has not confirmed yet) hold their place too.
    const uint32_t pending = GetInterface() ? GetInterface()->CountUnconfirmed() : 0;
    if (server && server->GetPlayerCount() + static_cast<int32_t>(pending) >= server->GetMaxPlayers())
    {
        rejectText = "&ServerFull";
        return false;
    }
    if (SessionState() != 0)
    {
        rejectText = "&ServerFull"; // the game is starting or running
        return false;
    }
    kxWString name;
    // A name that shows nothing (spaces only) would list a blank player.
    if (!netbReadWideString(stream, name, netbNameLimits) || !netbHasVisibleCharacter(name))
    {
        rejectText = "&InvalidName";
        return false;
    }
    // Nor may it hold a character that shows nothing or turns the text (a zero-width space after
    // another player's name, a direction mark); the player is told that this is why.
    if (netbHasHiddenCharacter(name))
    {
        rejectText = "&NameHiddenCharacter";
        return false;
    }
    // A character the interface's fonts cannot draw would show a blank in every player's list.
    if (server && s_nameShownCB && !s_nameShownCB(name))
    {
        rejectText = "&NameNotShown";
        return false;
    }
    SetName(name);
    if (IsNameTaken(name))
    {
        rejectText = "&NameAlreadyUsed";
        return false;
    }
    return true;
}

void netbConnection::OnConnectionEstablished()
{
    if (IsInitiator())
    {
        SetGhostTo(true);
        SetGhostFrom(false);
    }
    else
    {
        SetGhostFrom(true);
        SetGhostTo(false);
        if (netbServerSide* server = netbServerSide::s_Get())
            server->OnClientConnected(*this);
        if (GetState() != State::Connected)
            return; // the server refused the join it had let through
        ActivateGhosting();
    }
    SetFixedRateParameters(10, 10, 5000, 5000);
}

void netbConnection::OnConnectionRejected(int32_t reason, const std::string& text)
{
    if (!IsInitiator())
        return;
    // A failed join is told: the host's refusals by their text (another text shows nothing), an
    // address where no game answered the handshake, or where the system says nobody listens, as such
    // (nobody was ever there to be lost), a handshake that failed here (the host's key refused) as a
    // server lost.
    if (reason == ReasonTimedOut || reason == ReasonUnreachable)
        ReportError(5);
    else if (reason == ReasonFailedHandshake)
        ReportError(0);
    else if (reason == ReasonRejected && text == "&NameAlreadyUsed")
        ReportError(1);
    else if (reason == ReasonRejected && text == "&WrongVersion")
        ReportError(3);
    else if (reason == ReasonRejected && text == "&ServerFull")
        ReportError(4);
    else if (reason == ReasonRejected && text == "&InvalidName")
        ReportError(6);
    else if (reason == ReasonRejected && text == "&NameNotShown")
        ReportError(7);
    else if (reason == ReasonRejected && text == "&NameHiddenCharacter")
        ReportError(9);
}

void netbConnection::OnConnectionTerminated(int32_t reason, const std::string& text)
{
    if (!IsInitiator())
    {
        if (netbServerSide* server = netbServerSide::s_Get())
            server->OnClientDisconnected(*this);
        return;
    }
    if (netbServerSide::s_Get())
        return; // the host's own connection
    if (reason == ReasonTimedOut)
        ReportError(2);
    else if (reason == ReasonRemoteDisconnect && text == "&ServerFull")
        ReportError(4); // a join let through, then refused as the game started meanwhile
    else if (reason == ReasonRemoteDisconnect && text == netgGameType::DROPPED_KEY)
        ReportError(8); // its frames did not come for too long: the others played on without it
    else if (reason != ReasonSelfDisconnect)
        ReportError(0);
    if (netgSessionManager* session = netgSessionManager::s_Get())
        session->SetSessionState(0);
}

// ---------------------------------------------------------------------------------------------------
// RPCs

namespace
{
template <int Kind>
std::shared_ptr<RpcEvent<Kind>> MakeRpc()
{
    return std::make_shared<RpcEvent<Kind>>();
}
} // namespace

bool netbConnection::rpcReadyToStartGame(bool ready)
{
    auto e = MakeRpc<0>();
    e->flag = ready;
    return PostEvent(e);
}

bool netbConnection::rpcStartGame()
{
    return PostEvent(MakeRpc<1>());
}

bool netbConnection::rpcReadyToStartSim(bool ready)
{
    auto e = MakeRpc<2>();
    e->flag = ready;
    return PostEvent(e);
}

bool netbConnection::rpcStartSim()
{
    return PostEvent(MakeRpc<3>());
}

bool netbConnection::rpcResetStatus()
{
    return PostEvent(MakeRpc<4>());
}

bool netbConnection::rpcClientSetSessionSettings(uint32_t station1, uint32_t station2, uint32_t station3,
                                                 uint32_t station4)
{
    auto e = MakeRpc<5>();
    e->stations[0] = station1;
    e->stations[1] = station2;
    e->stations[2] = station3;
    e->stations[3] = station4;
    return PostEvent(e);
}

void netbConnection::OnRpcReadyToStartGame(bool ready)
{
    if (netbServerSide* server = netbServerSide::s_Get())
        server->OnReadyToStartGame(*this, ready);
}

void netbConnection::OnRpcStartGame()
{
    kxERROR(kxERR_TRACE, "%s - Client received START GAME", GetAddressText().c_str());
    SetPingTimeouts(5000, 10);
    // The launch: from here to the mission's end every player's number is his place in the records,
    // as the server's were when it sent this (a leave it tells later keeps the place).
    if (auto* game = dynamic_cast<netgGameType*>(GetFirstGhost()))
        game->BeginPlay();
    if (s_loadingCB)
        s_loadingCB(true);
    if (s_startGameCB)
        s_startGameCB();
}

void netbConnection::OnRpcReadyToStartSim(bool ready)
{
    // The server game says it (within its limit): a player may send it at will.
    if (netbServerSide* server = netbServerSide::s_Get())
        server->OnReadyToStartSim(*this, ready);
}

void netbConnection::OnRpcStartSim()
{
    const kxString name = kxToUtf8String(m_playerName); // the log holds UTF-8
    kxERROR(kxERR_TRACE, "%s (%s) - Client received START SIM", name.GetText(), GetAddressText().c_str());
    if (netgSessionManager* session = netgSessionManager::s_Get())
        session->SetSessionState(2);
    SetPingTimeouts(3000, 5);
    if (s_loadingCB)
        s_loadingCB(false);
}

void netbConnection::OnRpcResetStatus()
{
    if (netbServerSide* server = netbServerSide::s_Get())
        server->OnResetStatus(*this);
}

void netbConnection::OnRpcClientSetSessionSettings(const uint32_t stations[4])
{
    for (int i = 0; i < 4; ++i)
    {
        if (stations[i] >= 16) // a station index travels in 4 bits of the lobby state
        {
            kxERROR(kxERR_TRACE, "%s - station %u refused", GetAddressText().c_str(), stations[i]);
            return;
        }
    }
    if (netbServerSide* server = netbServerSide::s_Get())
        server->OnSetStations(*this, stations);
}

void netbConnection::PostGameEvent(const netgEvent& event)
{
    netgPostGameEvent(*this, event);
}
