#include "PLATFORM/Net/plNetInterface.h"
#include "PLATFORM/Net/plNetConnection.h"
#include "PLATFORM/Net/plNetCrypto.h"
#include "PLATFORM/Net/plNetRegistry.h"
#include "PLATFORM/Net/plNetSystem.h"
#include "PLATFORM/System/plDebugOutput.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
void DefaultLog(const char* line)
{
    plDebugOutput(line);
    plDebugOutput("\n");
}

void (*g_log)(const char*) = DefaultLog;

uint64_t ReadU64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void PutU64(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> RejectPacket(uint64_t clientNonce, const std::string& text)
{
    std::vector<uint8_t> packet{plNetPacketConnectReject};
    PutU64(packet, clientNonce);
    plNetBitStream s(300);
    s.WriteString(text.substr(0, 255));
    packet.insert(packet.end(), s.GetBytes().begin(), s.GetBytes().end());
    return packet;
}
} // namespace

void plNetInterface::SetLogHandler(void (*handler)(const char* line))
{
    g_log = handler ? handler : DefaultLog;
}

void plNetInterface::Log(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_log(line);
}

plNetInterface::plNetInterface(const plNetAddress& bind)
{
    plNetCryptoInit();
    plNetRandomBytes(m_secret, sizeof m_secret);
    if (!m_socket.Open(bind))
        Log("Network interface: %s", m_socket.GetError().c_str());
}

plNetInterface::~plNetInterface()
{
    const uint32_t now = plNetGetMilliseconds();
    for (const std::shared_ptr<plNetConnection>& c : m_connections)
    {
        if (c->m_state == plNetConnection::State::Connected)
            c->SendDataPacket(now, true, "Shutdown");
        c->m_state = plNetConnection::State::Closed;
        c->DetachGhosts();
        c->m_interface = nullptr;
    }
}

uint32_t plNetInterface::ComputeClientIdentityToken(const plNetAddress& address, uint64_t nonce) const
{
    uint8_t data[14];
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<uint8_t>(address.ip >> (8 * i));
    data[4] = static_cast<uint8_t>(address.port);
    data[5] = static_cast<uint8_t>(address.port >> 8);
    for (int i = 0; i < 8; ++i)
        data[6 + i] = static_cast<uint8_t>(nonce >> (8 * i));
    return plNetHmacToken(m_secret, sizeof m_secret, data, sizeof data);
}

bool plNetInterface::SendDatagram(const plNetAddress& to, const uint8_t* bytes, size_t size)
{
    return m_socket.SendTo(to, bytes, size);
}

void plNetInterface::Send(const plNetAddress& to, std::vector<uint8_t> bytes)
{
    if (m_sendFilter)
        m_sendFilter(to, std::move(bytes));
    else
        SendDatagram(to, bytes.data(), bytes.size());
}

bool plNetInterface::SendInfoPacket(const plNetAddress& to, const plNetBitStream& stream)
{
    const std::vector<uint8_t>& bytes = stream.GetBytes();
    if (bytes.empty() || bytes[0] < plNetPacketFirstInfo || bytes[0] > plNetPacketLastInfo ||
        bytes.size() > plNetMaxPacketSize)
        return false;
    if (m_sendFilter)
    {
        m_sendFilter(to, bytes);
        return true;
    }
    return SendDatagram(to, bytes.data(), bytes.size());
}

plNetConnection* plNetInterface::FindPending(const plNetAddress& address, uint64_t clientNonce) const
{
    for (const std::shared_ptr<plNetConnection>& c : m_connections)
    {
        if (!c->m_local && c->m_initiator && c->m_remote == address && c->m_clientNonce == clientNonce &&
            (c->m_state == plNetConnection::State::AwaitingChallenge ||
             c->m_state == plNetConnection::State::AwaitingAccept))
            return c.get();
    }
    return nullptr;
}

plNetConnection* plNetInterface::FindConnection(const plNetAddress& address) const
{
    for (const std::shared_ptr<plNetConnection>& c : m_connections)
    {
        if (!c->m_local && c->m_state != plNetConnection::State::Closed && c->m_remote == address)
            return c.get();
    }
    return nullptr;
}

void plNetInterface::AddConnection(const std::shared_ptr<plNetConnection>& connection)
{
    m_connections.push_back(connection);
}

uint32_t plNetInterface::CountPending() const
{
    uint32_t n = 0;
    for (const std::shared_ptr<plNetConnection>& c : m_connections)
    {
        if (c->m_state == plNetConnection::State::AwaitingChallenge ||
            c->m_state == plNetConnection::State::AwaitingAccept)
            ++n;
    }
    return n;
}

void plNetInterface::RemoveClosed()
{
    if (m_processing > 0)
        return;
    for (const std::shared_ptr<plNetConnection>& c : m_connections)
    {
        if (c->m_state == plNetConnection::State::Closed)
            c->m_interface = nullptr;
    }
    m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                       [](const std::shared_ptr<plNetConnection>& c) {
                                           return c->m_state == plNetConnection::State::Closed;
                                       }),
                        m_connections.end());
}

void plNetInterface::CheckIncomingPackets()
{
    RemoveClosed();
    ++m_processing;
    uint8_t buffer[2048];
    // Bounded, so that a flood cannot hold the frame.
    for (int i = 0; i < 4096 && m_socket.IsOpen(); ++i)
    {
        plNetAddress from;
        const int32_t size = m_socket.ReceiveFrom(from, buffer, plNetMaxPacketSize);
        if (size < 0)
            break;
        ++m_stats.received;
        if (size == 0 || static_cast<size_t>(size) > plNetMaxPacketSize)
        {
            ++m_stats.malformed;
            continue;
        }
        HandleDatagram(from, buffer, static_cast<size_t>(size));
    }
    --m_processing;
    CheckLocalPackets();
}

void plNetInterface::CheckLocalPackets()
{
    RemoveClosed();
    ++m_processing;
    for (size_t i = 0; i < m_connections.size(); ++i)
    {
        const std::shared_ptr<plNetConnection> c = m_connections[i];
        for (int n = 0; n < 4096 && !c->m_localIncoming.empty(); ++n)
        {
            std::vector<uint8_t> packet = std::move(c->m_localIncoming.front());
            c->m_localIncoming.pop_front();
            if (c->m_state == plNetConnection::State::Connected)
                c->OnDataPacket(packet.data(), packet.size());
        }
    }
    --m_processing;
    RemoveClosed();
}

void plNetInterface::ReceiveDatagram(const plNetAddress& from, const uint8_t* data, size_t size)
{
    ++m_stats.received;
    if (!data || size == 0 || size > plNetMaxPacketSize)
    {
        ++m_stats.malformed;
        return;
    }
    ++m_processing;
    HandleDatagram(from, data, size);
    --m_processing;
    RemoveClosed();
}

void plNetInterface::ProcessConnections()
{
    RemoveClosed();
    ++m_processing;
    const uint32_t now = plNetGetMilliseconds();
    for (size_t i = 0; i < m_connections.size(); ++i)
    {
        const std::shared_ptr<plNetConnection> c = m_connections[i];
        c->Tick(now);
    }
    --m_processing;
    RemoveClosed();
}

void plNetInterface::HandleDatagram(const plNetAddress& from, const uint8_t* data, size_t size)
{
    const uint8_t type = data[0];
    if (type >= plNetPacketFirstInfo && type <= plNetPacketLastInfo)
    {
        plNetBitStream stream(data + 1, size - 1);
        HandleInfoPacket(from, type, stream);
        return;
    }
    plNetConnection* c = nullptr;
    switch (type)
    {
    case plNetPacketChallengeRequest:
        HandleChallengeRequest(from, data, size);
        return;
    case plNetPacketConnectRequest:
        HandleConnectRequest(from, data, size);
        return;
    case plNetPacketChallengeResponse:
        if (size != 13)
            break;
        c = FindPending(from, ReadU64(data + 1));
        if (!c || c->m_state != plNetConnection::State::AwaitingChallenge)
        {
            ++m_stats.unknownSource;
            return;
        }
        c->OnChallengeResponse(ReadU32(data + 9));
        return;
    case plNetPacketConnectReject:
    {
        if (size < 10)
            break;
        c = FindPending(from, ReadU64(data + 1));
        if (!c)
        {
            ++m_stats.unknownSource;
            return;
        }
        plNetBitStream stream(data + 9, size - 9);
        std::string text;
        if (!stream.ReadString(text))
            break;
        c->OnReject(text);
        return;
    }
    case plNetPacketConnectAccept:
        if (size != 1 + 8 + 8 + plNetPublicKeySize + plNetSealTagSize)
            break;
        c = FindPending(from, ReadU64(data + 1));
        if (!c || c->m_state != plNetConnection::State::AwaitingAccept)
        {
            ++m_stats.unknownSource;
            return;
        }
        c->OnAccept(data, size);
        return;
    case plNetPacketData:
        c = FindConnection(from);
        if (!c || c->m_state != plNetConnection::State::Connected)
        {
            ++m_stats.unknownSource;
            return;
        }
        c->OnDataPacket(data, size);
        return;
    default:
        break;
    }
    ++m_stats.malformed;
}

void plNetInterface::HandleChallengeRequest(const plNetAddress& from, const uint8_t* data, size_t size)
{
    if (!m_allowsConnections)
        return;
    if (size != 9)
    {
        ++m_stats.malformed;
        return;
    }
    const uint64_t nonce = ReadU64(data + 1);
    std::vector<uint8_t> answer{plNetPacketChallengeResponse};
    PutU64(answer, nonce);
    PutU32(answer, ComputeClientIdentityToken(from, nonce));
    Send(from, std::move(answer));
}

void plNetInterface::HandleConnectRequest(const plNetAddress& from, const uint8_t* data, size_t size)
{
    if (!m_allowsConnections)
        return;
    constexpr size_t fixed = 1 + 8 + 4 + plNetPublicKeySize;
    if (size < fixed)
    {
        ++m_stats.malformed;
        return;
    }
    const uint64_t clientNonce = ReadU64(data + 1);
    if (ReadU32(data + 9) != ComputeClientIdentityToken(from, clientNonce))
    {
        ++m_stats.badToken;
        return;
    }
    if (plNetConnection* existing = FindConnection(from))
    {
        if (existing->m_initiator)
            return; // this end is asking that address for a connection itself
        if (existing->m_clientNonce == clientNonce)
        {
            // The accept was lost: the same answer again.
            if (!existing->m_acceptPacket.empty())
                Send(from, existing->m_acceptPacket);
            return;
        }
        // The client started over: its earlier connection is gone.
        existing->Terminate(plNetConnection::ReasonDuplicate, "", false, true);
    }
    const uint8_t* clientKey = data + 13;
    std::string error;
    if (!plNetCheckPublicKey(clientKey, plNetPublicKeySize, error))
    {
        ++m_stats.refusedKeys;
        Log("Refused the connect request of %s: %s", from.ToString().c_str(), error.c_str());
        Send(from, RejectPacket(clientNonce, "Invalid key"));
        return;
    }
    plNetBitStream stream(data + fixed, size - fixed);
    std::string className;
    if (!stream.ReadString(className, 64))
    {
        ++m_stats.malformed;
        return;
    }
    const plNetConnectionFactory factory = plNetFindConnectionClass(className.c_str());
    if (!factory)
    {
        Log("Refused the connect request of %s: unknown connection class '%s'", from.ToString().c_str(),
            className.c_str());
        Send(from, RejectPacket(clientNonce, "Unknown connection class"));
        return;
    }
    std::shared_ptr<plNetConnection> c = factory();
    if (!c)
        return;
    c->m_interface = this;
    c->m_remote = from;
    c->m_clientNonce = clientNonce;
    std::string rejectText;
    const bool accepted = c->ReadConnectRequest(stream, rejectText);
    if (!accepted || !stream.IsValid())
    {
        if (accepted)
            rejectText = "Invalid connect request";
        c->m_interface = nullptr;
        Send(from, RejectPacket(clientNonce, rejectText));
        return;
    }
    // A fresh key for this connection only; forgotten once the secret is agreed.
    uint8_t secret[plNetSecretSize];
    uint8_t serverKey[plNetPublicKeySize];
    uint8_t clientToServer[plNetKeySize];
    uint8_t serverToClient[plNetKeySize];
    const uint64_t serverNonce = plNetRandomU64();
    if (!c->m_key.Generate() || !c->m_key.ExportPublic(serverKey) ||
        !c->m_key.Agree(clientKey, plNetPublicKeySize, secret, error) ||
        !plNetDeriveKeys(secret, clientNonce, serverNonce, clientToServer, serverToClient))
    {
        Log("Refused the connect request of %s: %s", from.ToString().c_str(),
            error.empty() ? "no key exchange" : error.c_str());
        c->m_interface = nullptr;
        Send(from, RejectPacket(clientNonce, "Key exchange failed"));
        return;
    }
    c->m_key.Clear();
    std::memset(secret, 0, sizeof secret);
    std::vector<uint8_t> accept{plNetPacketConnectAccept};
    PutU64(accept, clientNonce);
    PutU64(accept, serverNonce);
    accept.insert(accept.end(), serverKey, serverKey + plNetPublicKeySize);
    const size_t headerSize = accept.size();
    accept.resize(headerSize + plNetSealTagSize);
    // The tag over the accept proves that this end agreed the same keys.
    plNetSeal(serverToClient, 1, 0, accept.data(), headerSize, nullptr, 0, accept.data() + headerSize);
    c->StartServerEnd(*this, from, clientNonce, serverNonce, serverToClient, clientToServer);
    c->m_acceptPacket = accept;
    AddConnection(c);
    Send(from, std::move(accept));
    c->OnConnectionEstablished();
}
