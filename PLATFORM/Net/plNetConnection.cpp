/*
 * Carries events and replicated objects (ghosts) between two ends over packets that may be lost.
 * Connect and the On... handshake handlers take a client from challenge to session keys, while
 * ConnectLocal joins two ends of one process directly. Once connected, Tick decides when
 * SendDataPacket fills and seals a packet, and each one it sends leaves a Notify record behind,
 * except a disconnect. OnDataPacket opens the peer's packets, settles those records through
 * OnNotify and runs the events in order. Callbacks may end the connection midway, so m_state is
 * tested again after many of them.
 */
#include "PLATFORM/Net/plNetConnection.h"
#include "PLATFORM/Net/plNetEvent.h"
#include "PLATFORM/Net/plNetInterface.h"
#include "PLATFORM/Net/plNetObject.h"
#include "PLATFORM/Net/plNetRegistry.h"
#include "PLATFORM/Net/plNetSystem.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t HeaderSize = 9; // type, 64-bit counter
// The plain bytes that fit one packet beside the header and the seal tag. Both reused streams and
// every event stream are limited to it.
constexpr size_t PlainCapacity = plNetMaxPacketSize - HeaderSize - plNetSealTagSize;
// 101 bits in all. PostEvent adds them to an event's size to refuse one that could not fit even a
// packet of its own.
constexpr size_t FixedBits = 1 + 64 + 32 + 1 + 1 + 1 + 1; // disconnect, acks, ping, pong, two end flags
constexpr size_t EventHeaderBits = 1 + 1 + 32 + 10;       // more, guaranteed, sequence, class
constexpr uint32_t HandshakeRetryMs = 500;
// Ten sends 500 ms apart mean that Tick gives up about 5 seconds after the first. The challenge
// and the connect request each have their own ten.
constexpr uint32_t HandshakeTries = 10;
// Tick's send loop stops while this many Notify records are open. A ping is sent before that test
// and is not held back by it.
constexpr uint32_t MaxInFlightPackets = 64;
// Packets above this are dropped, as a network would drop them, and the sender then treats them as
// lost.
constexpr size_t MaxLocalQueue = 4096;

// Goes from the last byte down, so p[0] ends up least significant, matching PutU64. The caller
// must have checked that eight bytes are there.
uint64_t ReadU64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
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
} // namespace

// ---------------------------------------------------------------------------------------------------
// Objects

plNetObject::~plNetObject()
{
    // Ghost records hold their object, so none can remain; the pointers are only cleared.
    m_ghostedOn.clear();
}

// Puts just this object in scope. It runs before packets are filled, so it is called over and
// over; ObjectInScope ignores an object that already has a record.
void plNetObject::PerformScopeQuery(plNetConnection& connection)
{
    connection.ObjectInScope(*this);
}

// Marks state as changed on every connection that ghosts this object. The bits gather in the
// record's mask until a packet carries them, so several changes between two packets cost one
// update.
void plNetObject::SetMaskBits(uint32_t bits)
{
    for (plNetConnection* c : m_ghostedOn)
    {
        for (plNetConnection::GhostRecord& r : c->m_ghostRecords)
        {
            if (r.object.get() == this)
                r.mask |= bits;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Life

plNetConnection::plNetConnection() : m_packetBits(PlainCapacity), m_updateBits(PlainCapacity) {}

// Objects keep plain pointers to their connections, so these must be removed before the connection
// goes.
plNetConnection::~plNetConnection()
{
    DetachGhosts();
}

// The back pointers are removed first, while the records still hold their objects: clearing the
// records may destroy an object whose last holder was this connection. The ghosts received from
// the peer are released as well.
void plNetConnection::DetachGhosts()
{
    for (GhostRecord& r : m_ghostRecords)
    {
        std::vector<plNetConnection*>& on = r.object->m_ghostedOn;
        on.erase(std::remove(on.begin(), on.end(), this), on.end());
    }
    m_ghostRecords.clear();
    m_ghosts.clear();
}

std::string plNetConnection::GetAddressText() const
{
    return m_local ? std::string("local") : m_remote.ToString();
}

void plNetConnection::SetPingTimeouts(uint32_t periodMs, uint32_t retries)
{
    // With a period of 0 both time tests of the ping in Tick would hold on every call.
    m_pingPeriod = periodMs ? periodMs : 1;
    m_pingRetries = retries;
}

void plNetConnection::SetFixedRateParameters(uint32_t minSendPeriodMs, uint32_t minReceivePeriodMs,
                                             uint32_t maxSendBandwidth, uint32_t maxReceiveBandwidth)
{
    // Sets the packet rate in Tick and also lengthens its resend delay. With 0, Tick may send up
    // to four packets per call.
    m_minSendPeriod = minSendPeriodMs;
    m_minReceivePeriod = minReceivePeriodMs;
    m_maxSendBandwidth = maxSendBandwidth;
    m_maxReceiveBandwidth = maxReceiveBandwidth;
}

// Counts guaranteed events that are queued or in flight. A lost one moves from its Notify record
// back to the queue, so it is counted once. Unguaranteed events are left out.
size_t plNetConnection::GetPendingEventCount() const
{
    size_t n = m_sendQueue.size();
    for (const Notify& r : m_notify)
    {
        for (const OutEvent& e : r.events)
            n += e.guaranteed ? 1 : 0;
    }
    return n;
}

// ---------------------------------------------------------------------------------------------------
// Handshake

bool plNetConnection::Connect(plNetInterface& iface, const plNetAddress& remote)
{
    // Only an Idle connection can start. Closing leaves it Closed, so another attempt takes a new
    // object.
    if (m_state != State::Idle || !iface.IsOpen())
        return false;
    if (iface.CountPending() >= plNetMaxPendingConnects)
    {
        plNetInterface::Log("Too many connections in handshake: %s not asked", remote.ToString().c_str());
        return false;
    }
    m_interface = &iface;
    m_remote = remote;
    m_initiator = true;
    m_clientNonce = plNetRandomU64();
    m_state = State::AwaitingChallenge;
    m_handshakeTries = 0;
    // shared_from_this requires that the connection is already owned by a shared_ptr.
    iface.AddConnection(shared_from_this());
    SendHandshakePacket();
    return true;
}

bool plNetConnection::ConnectLocal(plNetInterface& iface, plNetInterface& server)
{
    if (m_state != State::Idle || !server.DoesAllowConnections())
        return false;
    const plNetConnectionFactory factory = plNetFindConnectionClass(GetClassName());
    std::shared_ptr<plNetConnection> peer = factory ? factory() : nullptr;
    if (!peer)
        return false;
    m_initiator = true;
    // The request goes through a stream just as it would over the network, so the peer's
    // ReadConnectRequest judges the same bytes in both cases.
    plNetBitStream request(PlainCapacity);
    WriteConnectRequest(request);
    plNetBitStream reading(request.GetData(), request.GetBytePosition());
    std::string rejectText;
    // Set before the request is read, so that ReadConnectRequest can already use the interface and
    // tell that the connection is local.
    peer->m_interface = &server;
    peer->m_local = true;
    const bool accepted = peer->ReadConnectRequest(reading, rejectText);
    // Three ways to fail: the peer refuses, it reads past the end, or the request did not fit when
    // written. The rejection callback runs inside this call, before it returns false.
    if (!accepted || !reading.IsValid() || !request.IsValid())
    {
        peer->m_interface = nullptr;
        if (accepted)
            rejectText = "Invalid connect request";
        m_state = State::Closed;
        OnConnectionRejected(ReasonRejected, rejectText);
        return false;
    }
    // Both ends live in this process: their keys are drawn here, no exchange is needed.
    uint8_t clientToServer[plNetKeySize];
    uint8_t serverToClient[plNetKeySize];
    plNetRandomBytes(clientToServer, sizeof clientToServer);
    plNetRandomBytes(serverToClient, sizeof serverToClient);
    m_interface = &iface;
    m_local = true;
    m_remote = server.GetLocalAddress();
    m_clientNonce = plNetRandomU64();
    m_serverNonce = plNetRandomU64();
    std::memcpy(m_sendKey, clientToServer, plNetKeySize);
    std::memcpy(m_receiveKey, serverToClient, plNetKeySize);
    m_state = State::Connected;
    m_lastReceived = plNetGetMilliseconds();
    // The keys are passed in swapped order: the one this end sends with is the one the peer
    // receives with.
    peer->StartServerEnd(server, iface.GetLocalAddress(), m_clientNonce, m_serverNonce, serverToClient, clientToServer);
    m_localPeer = peer;
    // Each end refers to the other weakly, so the pair does not keep itself alive and either end
    // may go first.
    peer->m_localPeer = weak_from_this();
    iface.AddConnection(shared_from_this());
    server.AddConnection(peer);
    // The server end's callback runs first and may already have closed this end, hence the test
    // before the client's callback and again for the result.
    peer->OnConnectionEstablished();
    if (m_state == State::Connected)
        OnConnectionEstablished();
    return m_state == State::Connected;
}

// Puts a server end straight into Connected with keys that were agreed elsewhere. Adding it to the
// interface and calling OnConnectionEstablished is left to others, as ConnectLocal shows.
void plNetConnection::StartServerEnd(plNetInterface& iface, const plNetAddress& remote, uint64_t clientNonce,
                                     uint64_t serverNonce, const uint8_t sendKey[plNetKeySize],
                                     const uint8_t receiveKey[plNetKeySize])
{
    m_interface = &iface;
    m_remote = remote;
    m_initiator = false;
    m_clientNonce = clientNonce;
    m_serverNonce = serverNonce;
    std::memcpy(m_sendKey, sendKey, plNetKeySize);
    std::memcpy(m_receiveKey, receiveKey, plNetKeySize);
    m_state = State::Connected;
    // The silence timeouts in Tick count from here until the first packet arrives.
    m_lastReceived = plNetGetMilliseconds();
}

// Builds the packet of the current stage, for the first send and for Tick's retries alike. Nonce,
// token and key pair stay the same between tries, so an answer to any copy fits.
void plNetConnection::SendHandshakePacket()
{
    std::vector<uint8_t> packet;
    if (m_state == State::AwaitingChallenge)
    {
        packet.push_back(plNetPacketChallengeRequest);
        PutU64(packet, m_clientNonce);
    }
    else if (m_state == State::AwaitingAccept)
    {
        packet.push_back(plNetPacketConnectRequest);
        PutU64(packet, m_clientNonce);
        PutU32(packet, m_token);
        uint8_t key[plNetPublicKeySize];
        if (!m_key.ExportPublic(key))
            return;
        packet.insert(packet.end(), key, key + plNetPublicKeySize);
        // The capacity is what the raw fields above have left over, so an invalid stream means
        // that the whole request is too long for one packet.
        plNetBitStream fields(plNetMaxPacketSize - packet.size());
        fields.WriteString(GetClassName(), 64);
        WriteConnectRequest(fields);
        if (!fields.IsValid())
        {
            plNetInterface::Log("The connect request to %s does not fit a packet", m_remote.ToString().c_str());
            Terminate(ReasonFailedHandshake, "Invalid connect request", false, true);
            return;
        }
        packet.insert(packet.end(), fields.GetBytes().begin(), fields.GetBytes().end());
    }
    else
    {
        return;
    }
    m_handshakeSent = plNetGetMilliseconds();
    ++m_handshakeTries;
    SendRaw(std::move(packet));
}

// The state is not tested here, so the caller must pass on only the answer to a challenge this
// connection still awaits. The key pair is made once at this point and reused by the retries.
void plNetConnection::OnChallengeResponse(uint32_t token)
{
    m_token = token;
    if (!m_key.Generate())
    {
        Terminate(ReasonFailedHandshake, "No key", false, true);
        return;
    }
    m_state = State::AwaitingAccept;
    // The connect request gets its full number of tries, however many the challenge used.
    m_handshakeTries = 0;
    SendHandshakePacket();
}

void plNetConnection::OnReject(const std::string& text)
{
    Terminate(ReasonRejected, text, false, true);
}

// The packet holds the type, 8 bytes that are not read here, the server nonce at offset 9, the
// server's public key at 17, then the seal. The caller must have checked that the size covers the
// header, or size - headerSize would wrap round.
void plNetConnection::OnAccept(const uint8_t* packet, size_t size)
{
    const size_t headerSize = 1 + 8 + 8 + plNetPublicKeySize;
    const uint64_t serverNonce = ReadU64(packet + 9);
    const uint8_t* serverKey = packet + 17;
    uint8_t secret[plNetSecretSize];
    uint8_t clientToServer[plNetKeySize];
    uint8_t serverToClient[plNetKeySize];
    std::string error;
    // An unusable key ends the attempt, whereas a seal that does not open is merely counted.
    if (!m_key.Agree(serverKey, plNetPublicKeySize, secret, error))
    {
        ++m_interface->m_stats.refusedKeys;
        plNetInterface::Log("Refused the accept of %s: %s", m_remote.ToString().c_str(), error.c_str());
        Terminate(ReasonFailedHandshake, error, false, true);
        return;
    }
    // Opening the header with the freshly derived key shows that the sender holds the same secret.
    // State, nonce and session keys are untouched up to here, so after a failure the real accept
    // can still complete the handshake.
    if (!plNetDeriveKeys(secret, m_clientNonce, serverNonce, clientToServer, serverToClient) ||
        !plNetOpen(serverToClient, 1, 0, packet, headerSize, packet + headerSize, size - headerSize, nullptr))
    {
        ++m_interface->m_stats.unopened; // not from the host that was asked: ignored
        return;
    }
    std::memset(secret, 0, sizeof secret);
    m_key.Clear();
    m_serverNonce = serverNonce;
    std::memcpy(m_sendKey, clientToServer, plNetKeySize);
    std::memcpy(m_receiveKey, serverToClient, plNetKeySize);
    m_state = State::Connected;
    m_lastReceived = plNetGetMilliseconds();
    m_ackPending = true; // the first sealed packet confirms the connection to the server end
    OnConnectionEstablished();
}

void plNetConnection::Disconnect(const std::string& text)
{
    // During the handshake there are no session keys to seal a farewell with, so the attempt just
    // stops: nothing is sent and no callback runs.
    if (m_state == State::AwaitingChallenge || m_state == State::AwaitingAccept)
    {
        m_state = State::Closed;
        return;
    }
    if (m_state == State::Connected)
        Terminate(ReasonSelfDisconnect, text, true, true);
}

// Ends the connection and drops what it holds. A second call, for example from within the
// callback, finds the state Closed and does nothing.
void plNetConnection::Terminate(int32_t reason, const std::string& text, bool notifyPeer, bool callback)
{
    if (m_state == State::Closed || m_state == State::Idle)
        return;
    const bool wasConnected = m_state == State::Connected;
    // Must come before the state changes and the queues are cleared. The farewell is sent once and
    // not repeated; if it is lost, the peer ends by its own timeout.
    if (notifyPeer && wasConnected && m_interface)
        SendDataPacket(plNetGetMilliseconds(), true, text);
    // Set before the cleanup and the callback, so that whatever these call already sees a closed
    // connection.
    m_state = State::Closed;
    m_key.Clear();
    DetachGhosts();
    m_sendQueue.clear();
    m_unguaranteedQueue.clear();
    m_outOfOrder.clear();
    m_notify.clear();
    m_localIncoming.clear();
    if (!callback)
        return;
    const std::shared_ptr<plNetConnection> self = shared_from_this(); // the callback may drop the last holder
    // A connection that never reached Connected reports a rejection, not a termination.
    if (wasConnected)
        OnConnectionTerminated(reason, text);
    else
        OnConnectionRejected(reason, text);
}

void plNetConnection::SendRaw(std::vector<uint8_t> bytes)
{
    if (m_local)
    {
        const std::shared_ptr<plNetConnection> peer = m_localPeer.lock();
        // A local packet is queued, not handled at once, so the peer's events do not run in the
        // middle of this end's sending.
        if (peer && peer->m_state == State::Connected && peer->m_localIncoming.size() < MaxLocalQueue)
            peer->m_localIncoming.push_back(std::move(bytes));
        return;
    }
    if (m_interface)
        m_interface->Send(m_remote, std::move(bytes));
}

void plNetConnection::ReceivePacket(const uint8_t* packet, size_t size)
{
    if (m_state == State::Connected && packet)
        OnDataPacket(packet, size);
}

// Both ends are given the same two keys in the same order; m_initiator picks which one is for
// sending. The packet counters run on unchanged.
void plNetConnection::SetFixedKeys(const uint8_t clientToServer[plNetKeySize], const uint8_t serverToClient[plNetKeySize])
{
    if (m_state != State::Connected)
        return;
    std::memcpy(m_sendKey, m_initiator ? clientToServer : serverToClient, plNetKeySize);
    std::memcpy(m_receiveKey, m_initiator ? serverToClient : clientToServer, plNetKeySize);
}

// ---------------------------------------------------------------------------------------------------
// Events and ghosts

bool plNetConnection::PostEvent(std::shared_ptr<const plNetEvent> event)
{
    // Posting only queues the event; a later packet carries it.
    if (!event || m_state != State::Connected)
        return false;
    const plNetEventClass* cls = plNetFindEvent(event->GetClassName());
    if (!cls)
    {
        plNetInterface::Log("Event '%s' is not registered: not sent", event->GetClassName());
        return false;
    }
    // OnDataPacket makes the opposite test. An event that slipped through here would count as a
    // bad packet at the peer.
    if ((cls->direction == plNetDirection::ClientToServer && !m_initiator) ||
        (cls->direction == plNetDirection::ServerToClient && m_initiator))
    {
        plNetInterface::Log("Event '%s' may not travel from this end: not sent", cls->name.c_str());
        return false;
    }
    plNetBitStream stream(PlainCapacity);
    // Packed once, now, so later changes to the event's data have no effect and a resend carries
    // the same bits.
    event->Pack(stream);
    // Ensures that the event fits an otherwise empty packet. Otherwise it would stay at the head
    // of its queue for good and block all events behind it.
    if (!stream.IsValid() || stream.GetBitPosition() + FixedBits + EventHeaderBits > PlainCapacity * 8)
    {
        plNetInterface::Log("Event '%s' does not fit a packet: not sent", cls->name.c_str());
        return false;
    }
    OutEvent out;
    out.classId = cls->id;
    out.guaranteed = cls->guarantee == plNetGuarantee::GuaranteedOrdered;
    out.bitCount = stream.GetBitPosition();
    out.bits = std::make_shared<const std::vector<uint8_t>>(stream.TakeBytes());
    if (out.guaranteed)
    {
        // Only guaranteed events use up a number, so the receiver can take every gap in the
        // sequence for an event still to come.
        out.sequence = m_nextSendSequence++;
        m_sendQueue.push_back(std::move(out));
    }
    else
    {
        m_unguaranteedQueue.push_back(std::move(out));
    }
    return true;
}

void plNetConnection::ObjectInScope(plNetObject& object)
{
    // A ghost received from elsewhere is not passed on.
    if (!m_ghostFrom || object.m_isGhost)
        return;
    for (const GhostRecord& r : m_ghostRecords)
    {
        if (r.object.get() == &object)
            return;
    }
    const plNetObjectClass* cls = plNetFindObjectClass(object.GetClassName());
    if (!cls)
    {
        plNetInterface::Log("Object class '%s' is not registered: not ghosted", object.GetClassName());
        return;
    }
    // Takes the lowest free id: with 0 and 1 in use, the new record gets 2.
    uint32_t id = 0;
    while (id < plNetMaxGhostId && std::any_of(m_ghostRecords.begin(), m_ghostRecords.end(),
                                               [id](const GhostRecord& r) { return r.id == id; }))
        ++id;
    // With all ids in use the object is skipped; the next scope query offers it again.
    if (id >= plNetMaxGhostId)
        return;
    GhostRecord r;
    r.object = object.shared_from_this();
    r.id = id;
    r.classId = cls->id;
    // Every bit is owed at first, as the peer knows nothing of the object.
    r.mask = 0xFFFFFFFFu;
    m_ghostRecords.push_back(r);
    // The back pointer lets SetMaskBits find this record. DetachGhosts removes it again.
    object.m_ghostedOn.push_back(this);
}

// True once the peer has acknowledged the object's first update, not as soon as that update is
// sent.
bool plNetConnection::IsGhostAvailable(const plNetObject& object) const
{
    for (const GhostRecord& r : m_ghostRecords)
    {
        if (r.object.get() == &object)
            return r.available;
    }
    return false;
}

plNetObject* plNetConnection::GetGhost(uint32_t id) const
{
    return id < m_ghosts.size() ? m_ghosts[id].get() : nullptr;
}

plNetObject* plNetConnection::GetFirstGhost() const
{
    for (const std::shared_ptr<plNetObject>& g : m_ghosts)
    {
        if (g)
            return g.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Packets

uint32_t plNetConnection::OldestUnacknowledged() const
{
    // The queue is kept in sequence order, so its front is its smallest; events in flight are
    // compared one by one. With 5 and 6 in flight and 8 queued the result is 5. With nothing
    // pending it is the next number to be given out.
    uint32_t oldest = m_sendQueue.empty() ? m_nextSendSequence : m_sendQueue.front().sequence;
    for (const Notify& r : m_notify)
    {
        for (const OutEvent& e : r.events)
        {
            if (e.guaranteed && e.sequence < oldest)
                oldest = e.sequence;
        }
    }
    return oldest;
}

// Settles the record of one packet, which the caller has already taken out of m_notify. Delivery
// updates the round trip time and makes ghosts available; loss puts back what the packet carried,
// except unguaranteed events.
void plNetConnection::OnNotify(Notify& record, bool delivered, uint32_t now)
{
    if (delivered)
    {
        const float sample = static_cast<float>(plNetTimeSince(now, record.sendTime));
        // Zero means no sample yet, so the first is taken whole. Later ones count for an eighth:
        // an average of 80 ms and a sample of 160 ms give 70 + 20 = 90 ms.
        m_rtt = m_rtt == 0.0f ? sample : m_rtt * 0.875f + sample * 0.125f;
        for (const GhostSent& g : record.ghosts)
        {
            if (!g.initial)
                continue;
            for (size_t i = 0; i < m_ghostRecords.size(); ++i)
            {
                if (m_ghostRecords[i].id == g.id && !m_ghostRecords[i].available)
                {
                    m_ghostRecords[i].available = true;
                    // The callback may change m_ghostRecords or end the connection, so the object
                    // is held here and the loop is left right after the call.
                    const std::shared_ptr<plNetObject> object = m_ghostRecords[i].object;
                    object->OnGhostAvailable(*this);
                    break;
                }
            }
        }
        return;
    }
    // Lost: the guaranteed events go back in sequence order, the ghost bits are owed again.
    for (OutEvent& e : record.events)
    {
        if (!e.guaranteed)
            continue;
        // With 7 and 9 queued, a lost 8 goes between them. OldestUnacknowledged and the send
        // window rely on this order.
        auto at = std::lower_bound(m_sendQueue.begin(), m_sendQueue.end(), e.sequence,
                                   [](const OutEvent& q, uint32_t s) { return q.sequence < s; });
        m_sendQueue.insert(at, std::move(e));
    }
    for (const GhostSent& g : record.ghosts)
    {
        for (GhostRecord& r : m_ghostRecords)
        {
            if (r.id != g.id)
                continue;
            // Only the mask is restored, not the bytes that were sent: the next update packs the
            // object as it is by then.
            r.mask |= g.mask;
            // A first update must be sent as a first update again, as the peer may have no ghost
            // yet that a normal update could refer to.
            if (g.initial && !r.available)
                r.needsInitial = true;
        }
    }
}

// Good packets in between do not lower the count. Only the first bad packet and those at the limit
// are logged, so a faulty peer cannot flood the log. The connection may be closed on return, so
// callers must leave at once.
void plNetConnection::BadPacket(const char* what)
{
    ++m_badPackets;
    if (m_interface)
        ++m_interface->m_stats.badPackets;
    if (m_badPackets == 1 || m_badPackets >= plNetMaxBadPackets)
        plNetInterface::Log("Bad packet from %s: %s", GetAddressText().c_str(), what);
    if (m_badPackets >= plNetMaxBadPackets)
        Terminate(ReasonError, "Too many bad packets", true, true);
}

void plNetConnection::OnDataPacket(const uint8_t* packet, size_t size)
{
    if (size < HeaderSize + plNetSealTagSize || packet[0] != plNetPacketData)
    {
        if (m_interface)
            ++m_interface->m_stats.malformed;
        return;
    }
    const uint64_t counter = ReadU64(packet + 1);
    // Counters must rise strictly. If 6 arrives after 7 it is dropped here, its bit in the receive
    // mask stays clear, and the sender treats it as lost.
    if (counter <= m_receiveHighest)
    {
        if (m_interface)
            ++m_interface->m_stats.replayed;
        return;
    }
    std::vector<uint8_t> plain(size - HeaderSize - plNetSealTagSize);
    // Direction 1 marks packets from the server end and 0 those from the client end;
    // SendDataPacket picks the same numbers from its own side.
    if (!plNetOpen(m_receiveKey, m_initiator ? 1 : 0, counter, packet, HeaderSize, packet + HeaderSize,
                   size - HeaderSize, plain.data()))
    {
        if (m_interface)
            ++m_interface->m_stats.unopened;
        return;
    }
    // Keeps this connection alive when a callback below drops its last other holder.
    const std::shared_ptr<plNetConnection> self = shared_from_this();
    const uint32_t now = plNetGetMilliseconds();
    plNetBitStream s(std::move(plain));
    if (s.ReadFlag())
    {
        std::string text;
        if (!s.ReadString(text))
        {
            BadPacket("unreadable disconnect");
            return;
        }
        m_receiveHighest = counter;
        // An end that was never confirmed has not reported itself as established, so it does not
        // report its end either.
        Terminate(ReasonRemoteDisconnect, text, false, m_confirmed);
        return;
    }
    if (!m_confirmed)
    {
        // The client holds the keys: the connection is made, before anything it carries is read.
        m_confirmed = true;
        OnConnectionEstablished();
        if (m_state != State::Connected)
            return;
    }
    const uint64_t ackHighest = s.ReadU64();
    const uint32_t ackMask = s.ReadBits(32);
    const bool ping = s.ReadFlag();
    s.ReadFlag(); // a pong: its arrival is all it says
    // m_sendCounter is the number the next packet will get, so a valid acknowledgement is below
    // it.
    if (!s.IsValid() || ackHighest >= m_sendCounter)
    {
        BadPacket("acknowledges a packet never sent");
        return;
    }

    // Events are read whole before any runs: a packet that fails a check runs none.
    struct InEvent
    {
        bool guaranteed;
        uint32_t sequence;
        std::unique_ptr<plNetEvent> event;
    };
    std::vector<InEvent> events;
    while (s.ReadFlag())
    {
        if (events.size() >= plNetMaxEventsPerPacket)
            return BadPacket("more than 64 events");
        InEvent in;
        in.guaranteed = s.ReadFlag();
        in.sequence = in.guaranteed ? s.ReadBits(32) : 0;
        const plNetEventClass* cls = plNetFindEvent(s.ReadBits(10));
        if (!s.IsValid() || !cls)
            return BadPacket("unknown event class");
        if ((cls->direction == plNetDirection::ClientToServer && m_initiator) ||
            (cls->direction == plNetDirection::ServerToClient && !m_initiator))
            return BadPacket("event not allowed in this direction");
        // The flag decided whether a sequence number was read, so it has to agree with the class
        // as registered here.
        if (in.guaranteed != (cls->guarantee == plNetGuarantee::GuaranteedOrdered))
            return BadPacket("event with the wrong guarantee");
        // The signed difference keeps the order right when the numbers wrap round. With 10
        // expected, 8 gives -2: an old copy, which is still read to reach what follows it and is
        // skipped later.
        if (in.guaranteed && static_cast<int32_t>(in.sequence - m_nextReceiveSequence) >= 0 &&
            in.sequence - m_nextReceiveSequence >= plNetMaxOutOfOrderEvents)
            return BadPacket("event sequence out of the window");
        in.event = cls->factory();
        if (!in.event)
            return BadPacket("event not made");
        // No length travels with an event, so Unpack must take exactly the bits that Pack wrote;
        // otherwise the next flag is read from the wrong place.
        in.event->Unpack(s);
        if (!s.IsValid())
            return BadPacket("event does not read");
        events.push_back(std::move(in));
    }
    bool ghosted = false;
    // Ghost updates are applied as they are read, unlike events. If a later check fails, the
    // packet is not acknowledged and the sender owes its updates again.
    while (s.ReadFlag())
    {
        if (!m_ghostTo)
            return BadPacket("ghost update where none is received");
        const uint32_t id = s.ReadBits(10);
        const bool initial = s.ReadFlag();
        const plNetObjectClass* cls = initial ? plNetFindObjectClass(s.ReadBits(10)) : nullptr;
        if (!s.IsValid() || id >= plNetMaxGhostId || (initial && !cls))
            return BadPacket("bad ghost update");
        std::shared_ptr<plNetObject> existing = id < m_ghosts.size() ? m_ghosts[id] : nullptr;
        if (!initial && !existing)
            return BadPacket("update of an unknown ghost");
        // A first update for a known id is normal: the earlier one arrived, but the sender took it
        // for lost. It updates the existing object, provided that the class is the same.
        if (initial && existing && cls->name != existing->GetClassName())
            return BadPacket("ghost of another class");
        std::shared_ptr<plNetObject> object = existing ? existing : cls->factory();
        if (!object)
            return BadPacket("ghost not made");
        // Set before the object sees any data; ObjectInScope uses the mark to keep it from being
        // ghosted onward.
        object->m_isGhost = true;
        if (!object->UnpackUpdate(*this, s, initial) || !s.IsValid())
            return BadPacket("ghost update does not read");
        if (!existing)
        {
            if (m_ghosts.size() <= id)
                m_ghosts.resize(id + 1);
            // Entered only after its first update has read completely, and before OnGhostAdd, so
            // that GetGhost already finds it there. A refusal empties the slot again.
            m_ghosts[id] = object;
            if (!object->OnGhostAdd(*this))
            {
                m_ghosts[id].reset();
                return BadPacket("ghost refused");
            }
        }
        ghosted = true;
    }
    if (!s.IsValid())
        return BadPacket("packet does not read");

    // Accepted: counted as received, then acknowledgements, then the events in order.
    const uint64_t shift = counter - m_receiveHighest;
    // Bit n stands for packet m_receiveHighest - 1 - n. With highest 10 and mask 1 (9 arrived),
    // packet 12 shifts the mask to binary 100 and adds bit 1 for packet 10, giving 110; bit 0
    // stays clear as 11 is missing. A shift of 32 or more is handled apart because it is undefined
    // for a 32-bit value.
    m_receiveMask = shift >= 32 ? 0u : (m_receiveMask << shift);
    if (m_receiveHighest != 0 && shift <= 32)
        m_receiveMask |= 1u << (shift - 1);
    m_receiveHighest = counter;
    m_lastReceived = now;
    m_pingsOutstanding = 0;
    if (ping)
        m_pongPending = true;
    // A packet that carries nothing but acknowledgements is not answered, or the two ends would
    // acknowledge each other without end.
    if (ping || ghosted || !events.empty())
        m_ackPending = true;

    while (!m_notify.empty() && m_notify.front().counter <= ackHighest)
    {
        // Taken out of the queue before OnNotify, whose callbacks may end the connection and so
        // clear m_notify.
        Notify record = std::move(m_notify.front());
        m_notify.pop_front();
        const uint64_t back = ackHighest - record.counter;
        // With ackHighest 20, packet 20 is delivered by itself and packet 18 needs bit 1 of the
        // mask. Anything more than 32 behind counts as lost.
        const bool delivered = back == 0 || (back <= 32 && ((ackMask >> (back - 1)) & 1u));
        OnNotify(record, delivered, now);
        if (m_state != State::Connected)
            return;
    }

    for (InEvent& in : events)
    {
        if (m_state != State::Connected)
            return;
        if (!in.guaranteed)
        {
            in.event->Process(*this);
            continue;
        }
        if (in.sequence == m_nextReceiveSequence)
        {
            // Advanced before Process runs. If 6 and 7 wait while 5 is expected, the arrival of 5
            // runs 5, 6 and 7 in turn.
            ++m_nextReceiveSequence;
            in.event->Process(*this);
            for (auto next = m_outOfOrder.find(m_nextReceiveSequence);
                 next != m_outOfOrder.end() && m_state == State::Connected;
                 next = m_outOfOrder.find(m_nextReceiveSequence))
            {
                // Moved out and erased first, since Process may end the connection, which clears
                // m_outOfOrder while the event is still running.
                std::unique_ptr<plNetEvent> e = std::move(next->second);
                m_outOfOrder.erase(next);
                ++m_nextReceiveSequence;
                e->Process(*this);
            }
        }
        else if (static_cast<int32_t>(in.sequence - m_nextReceiveSequence) > 0 &&
                 m_outOfOrder.size() < plNetMaxOutOfOrderEvents)
        {
            m_outOfOrder.emplace(in.sequence, std::move(in.event)); // a copy already waiting stays
        }
        // Older: a copy sent again after it had arrived.
    }
}

// Fills, seals and sends one packet: either a disconnect with its text, or acknowledgements,
// events and ghost updates as far as they fit. False means that nothing was sent.
bool plNetConnection::SendDataPacket(uint32_t now, bool disconnect, const std::string& text)
{
    plNetBitStream& s = m_packetBits;
    s.Reset();
    Notify record;
    record.counter = m_sendCounter;
    record.sendTime = now;
    if (s.WriteFlag(disconnect))
    {
        // The length field of a string has 8 bits, so a longer text is cut, not refused.
        s.WriteString(text.substr(0, 255));
    }
    else
    {
        // Tick stores the time in m_lastPingSent just before it calls here, which is how a ping is
        // told from a normal packet.
        const bool ping = m_pingsOutstanding > 0 && m_lastPingSent == now;
        s.WriteU64(m_receiveHighest);
        s.WriteBits(m_receiveMask, 32);
        s.WriteFlag(ping);
        s.WriteFlag(m_pongPending);
        const size_t limit = PlainCapacity * 8 - 2; // room for the two end flags
        auto fits = [&](size_t bits) { return s.GetBitPosition() + bits <= limit; };
        size_t count = 0;
        while (!m_unguaranteedQueue.empty() && count < plNetMaxEventsPerPacket)
        {
            OutEvent& e = m_unguaranteedQueue.front();
            // An unguaranteed event carries no sequence number, which saves 32 bits of the header.
            if (!fits(EventHeaderBits - 32 + e.bitCount))
                break;
            s.WriteFlag(true);
            s.WriteFlag(false);
            s.WriteBits(e.classId, 10);
            s.WriteBitsFrom(e.bits->data(), e.bitCount);
            // Kept in the record like the others, but OnNotify does not queue it again after a
            // loss.
            record.events.push_back(std::move(e));
            m_unguaranteedQueue.pop_front();
            ++count;
        }
        // Worked out once before the loop: events moved into the record leave the queue and are
        // not in m_notify yet, so a later call would miss them and let the window slide too far.
        const uint32_t oldest = OldestUnacknowledged();
        // Keeps the sequence within the distance that the receiver accepts. A higher one would be
        // a bad packet there.
        while (!m_sendQueue.empty() && count < plNetMaxEventsPerPacket &&
               m_sendQueue.front().sequence - oldest < plNetMaxOutOfOrderEvents)
        {
            OutEvent& e = m_sendQueue.front();
            if (!fits(EventHeaderBits + e.bitCount))
                break;
            s.WriteFlag(true);
            s.WriteFlag(true);
            s.WriteBits(e.sequence, 32);
            s.WriteBits(e.classId, 10);
            s.WriteBitsFrom(e.bits->data(), e.bitCount);
            record.events.push_back(std::move(e));
            m_sendQueue.pop_front();
            ++count;
        }
        s.WriteFlag(false);
        if (m_ghostFrom && m_ghosting && m_scopeObject)
        {
            const std::shared_ptr<plNetObject> scope = m_scopeObject;
            // Repeated here although Tick asks as well, because a ping comes here without that
            // query.
            scope->PerformScopeQuery(*this);
            for (GhostRecord& r : m_ghostRecords)
            {
                const bool initial = r.needsInitial;
                if (!initial && (!r.available || r.mask == 0))
                    continue; // waits for its first update to arrive, or has nothing to say
                // Packed into a stream of its own first, so an update that turns out too long can
                // be left out whole, with the packet and the record's mask unchanged.
                plNetBitStream& update = m_updateBits;
                update.Reset();
                update.WriteFlag(true);
                update.WriteBits(r.id, 10);
                update.WriteFlag(initial);
                if (initial)
                    update.WriteBits(r.classId, 10);
                const uint32_t mask = initial ? 0xFFFFFFFFu : r.mask;
                // PackUpdate returns the bits it still owes. They replace the record's mask only
                // once the update has been put in the packet.
                const uint32_t retained = r.object->PackUpdate(*this, mask, update, initial);
                if (!update.IsValid() || !fits(update.GetBitPosition()))
                    continue; // next packet
                s.WriteBitsFrom(update.GetData(), update.GetBitPosition());
                // Remembers the mask as sent, so that a loss can owe exactly these bits again.
                record.ghosts.push_back({r.id, mask, initial});
                r.mask = retained;
                r.needsInitial = false;
            }
        }
        s.WriteFlag(false);
    }
    if (!s.IsValid())
        return false;
    std::vector<uint8_t> packet;
    packet.reserve(HeaderSize + s.GetBytePosition() + plNetSealTagSize);
    packet.push_back(plNetPacketData);
    PutU64(packet, m_sendCounter);
    // Room for the sealed bytes, which are as long as the plain ones, and for the tag after them.
    packet.resize(HeaderSize + s.GetBytePosition() + plNetSealTagSize);
    if (!plNetSeal(m_sendKey, m_initiator ? 0 : 1, m_sendCounter, packet.data(), HeaderSize, s.GetData(),
                   s.GetBytePosition(), packet.data() + HeaderSize))
        return false;
    // Every sealed packet uses up a number, so none is used twice with the same key, and the
    // peer's test for rising counters holds.
    ++m_sendCounter;
    m_lastSent = now;
    m_ackPending = false;
    m_pongPending = false;
    // No acknowledgement is awaited for a disconnect, so it leaves no record.
    if (!disconnect)
        m_notify.push_back(std::move(record));
    SendRaw(std::move(packet));
    return true;
}

// The periodic step, with the order that matters: handshake retries, lost packets, pings, then
// normal sending. Lost packets come first so that their events can go out again in the same call.
void plNetConnection::Tick(uint32_t now)
{
    if (m_state == State::AwaitingChallenge || m_state == State::AwaitingAccept)
    {
        if (plNetTimeSince(now, m_handshakeSent) < HandshakeRetryMs)
            return;
        if (m_handshakeTries >= HandshakeTries)
        {
            plNetInterface::Log("No answer from %s", m_remote.ToString().c_str());
            Terminate(ReasonTimedOut, "", false, true);
            return;
        }
        SendHandshakePacket();
        return;
    }
    if (m_state != State::Connected)
        return;
    if (!m_confirmed)
    {
        // A server end whose client never followed up: given up, unnoticed, as it made no player.
        if (plNetTimeSince(now, m_lastReceived) >= plNetUnconfirmedTimeoutMs)
            Terminate(ReasonTimedOut, "", false, false);
        return;
    }
    // Keeps the connection alive through the callbacks that notifications, timeouts and scope
    // queries may run.
    const std::shared_ptr<plNetConnection> self = shared_from_this();
    // Until the server end's first packet arrives, the client end confirms again now and then, in
    // case its first packet was lost.
    if (m_initiator && !m_local && m_receiveHighest == 0 && plNetTimeSince(now, m_lastSent) >= HandshakeRetryMs)
        m_ackPending = true;

    // Packets neither acknowledged nor passed by a later acknowledgement in time count as lost.
    const float resend = std::clamp(m_rtt * 1.5f + 2.0f * static_cast<float>(m_minSendPeriod) + 30.0f, 60.0f, 1000.0f);
    // With a round trip of 100 ms and a send period of 32 ms the limit is 150 + 64 + 30 = 244 ms.
    // Records are in sending order, so the first one young enough ends the loop. If the packet had
    // arrived after all, the receiver recognises its guaranteed events as old copies by their
    // sequence.
    while (!m_notify.empty() && static_cast<float>(plNetTimeSince(now, m_notify.front().sendTime)) > resend)
    {
        Notify record = std::move(m_notify.front());
        m_notify.pop_front();
        OnNotify(record, false, now);
        if (m_state != State::Connected)
            return;
    }

    // Both the silence and the time since the last ping must reach the period, so pings stay one
    // period apart.
    if (plNetTimeSince(now, m_lastReceived) >= m_pingPeriod && plNetTimeSince(now, m_lastPingSent) >= m_pingPeriod)
    {
        // With 3 retries, pings go out after one, two and three silent periods, and the fourth
        // ends the connection. Any accepted packet sets the count back to 0.
        if (m_pingsOutstanding >= m_pingRetries)
        {
            Terminate(ReasonTimedOut, "", false, true);
            return;
        }
        ++m_pingsOutstanding;
        m_lastPingSent = now;
        // A ping is a full data packet that takes waiting events along, so nothing more is sent in
        // this call.
        SendDataPacket(now, false, "");
        return;
    }

    // Makes up for late calls: with a period of 30 ms and 95 ms since the last packet, three are
    // allowed. The cap of 4 keeps a long pause from causing a burst.
    uint32_t allowed = m_local || m_minSendPeriod == 0 ? 4 : plNetTimeSince(now, m_lastSent) / m_minSendPeriod;
    allowed = std::min<uint32_t>(allowed, 4);
    for (uint32_t n = 0; n < allowed && m_state == State::Connected; ++n)
    {
        if (m_notify.size() >= MaxInFlightPackets)
            break;
        bool ghostsOwed = false;
        if (m_ghostFrom && m_ghosting && m_scopeObject)
        {
            // Held for the length of the query, which could replace m_scopeObject.
            const std::shared_ptr<plNetObject> scope = m_scopeObject;
            scope->PerformScopeQuery(*this);
            for (const GhostRecord& r : m_ghostRecords)
                ghostsOwed = ghostsOwed || r.needsInitial || (r.available && r.mask != 0);
        }
        // Guaranteed events beyond the window do not count as owed. SendDataPacket would not take
        // them, and the loop would send packets without content.
        const bool eventsOwed = !m_unguaranteedQueue.empty() ||
                                (!m_sendQueue.empty() &&
                                 m_sendQueue.front().sequence - OldestUnacknowledged() < plNetMaxOutOfOrderEvents);
        if (!eventsOwed && !ghostsOwed && !m_ackPending && !m_pongPending)
            break;
        if (!SendDataPacket(now, false, ""))
            break;
    }
}
