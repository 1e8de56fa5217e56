#pragma once
// A connection between two network interfaces: the handshake (a stateless challenge, the connect
// request with the asking end's public key and its own fields, an accept with the other key or a
// reject with a text; the server end is established only when the client's first sealed packet, sent
// at once after the accept, opens), then sealed packets carrying events and ghost updates,
// acknowledged so that guaranteed events are sent again until they arrive, pings while the peer is
// quiet and a time-out when it stays quiet. A connection made by ConnectLocal runs the same way over in-memory queues
// between two interfaces of the process.
//
// Every packet of a connection is checked before anything is done with it: it comes from the
// connection's address, opens with the key of the peer's direction (so a forged, altered or
// reflected packet is dropped), carries a counter above every one seen before (replays and late
// packets are dropped and resent by the peer), reads in bounds, holds at most 64 events of registered
// classes allowed in this direction and guaranteed sequence numbers within 128 of the next awaited
// one, and ghost updates only where this end receives ghosts. An opened packet that fails a check is
// a bad packet: it is dropped, and the tenth drops the connection (reason 6).
//
// Derive a class for each kind of connection and register it by name (plNetRegisterConnectionClass)
// so that an interface accepting connections can make one for a request. Main thread only; the
// interface that holds a connection calls its callbacks from CheckIncomingPackets and
// ProcessConnections.
#include "PLATFORM/Net/plNetAddress.h"
#include "PLATFORM/Net/plNetBitStream.h"
#include "PLATFORM/Net/plNetCrypto.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class plNetEvent;
class plNetInterface;
class plNetObject;
struct plNetEventClass;

class plNetConnection : public std::enable_shared_from_this<plNetConnection>
{
public:
    // Why a handshake failed or a connection ended.
    enum Reason : int32_t
    {
        ReasonTimedOut = 0,        // no answer to the handshake, or pings unanswered
        ReasonFailedHandshake = 1, // the peer's key or answer was refused here
        ReasonRejected = 2,        // the remote host rejected the request (its text is given)
        ReasonRemoteDisconnect = 3,
        ReasonDuplicate = 4,       // the same client asked again with a new request
        ReasonSelfDisconnect = 5,  // Disconnect on this end
        ReasonError = 6,           // too many bad packets, or the peer's end went away
        ReasonUnreachable = 7,     // the system said nobody takes datagrams at the address (closed port)
    };
    enum class State : uint8_t
    {
        Idle,
        AwaitingChallenge,
        AwaitingAccept,
        Connected,
        Closed,
    };

    plNetConnection();
    virtual ~plNetConnection();
    plNetConnection(const plNetConnection&) = delete;
    plNetConnection& operator=(const plNetConnection&) = delete;

    virtual const char* GetClassName() const = 0; // the name it is registered under

    // Starts the handshake from iface to remote. False (nothing started) when the connection was used
    // before, the interface has no socket or already holds 32 connections in handshake.
    bool Connect(plNetInterface& iface, const plNetAddress& remote);
    // Connects inside the process to server, which must accept connections: the server's end is made
    // and reads this end's request at once; a refusal calls OnConnectionRejected (reason 2) here and
    // returns false. Both ends are established when this returns true.
    bool ConnectLocal(plNetInterface& iface, plNetInterface& server);
    // Ends the connection from this end: the peer is told (reason 3 there) and OnConnectionTerminated
    // runs here with reason 5. Nothing for a connection not in handshake or connected.
    void Disconnect(const std::string& text);

    // Hands a whole packet (type, counter, sealed payload) to an established connection as if its
    // peer had sent it: every check applies.
    void ReceivePacket(const uint8_t* packet, size_t size);
    // Replaces the agreed keys of an established connection by given ones, so that packets sealed
    // elsewhere with them open here (the packet fuzzer and packet tools). Never on a game's connection.
    void SetFixedKeys(const uint8_t clientToServer[plNetKeySize], const uint8_t serverToClient[plNetKeySize]);

    // Overridables.
    virtual void WriteConnectRequest(plNetBitStream& stream) { (void)stream; }
    // Server end: reads the request's own fields; false refuses it with rejectText.
    virtual bool ReadConnectRequest(plNetBitStream& stream, std::string& rejectText)
    {
        (void)stream;
        (void)rejectText;
        return true;
    }
    virtual void OnConnectionEstablished() {}
    // Asking end: the handshake failed (reason 0, 1, 2 with the remote host's text, or 7).
    virtual void OnConnectionRejected(int32_t reason, const std::string& text) { (void)reason; (void)text; }
    // An established connection ended (any reason; 5 when this end disconnected).
    virtual void OnConnectionTerminated(int32_t reason, const std::string& text) { (void)reason; (void)text; }

    // Events. False (nothing sent) for an unregistered class, a class not allowed from this end, an
    // event larger than a packet holds, or a connection not established.
    bool PostEvent(std::shared_ptr<const plNetEvent> event);

    // Ghosting: the end that sends ghosts (server) and the end that receives them (client).
    void SetGhostFrom(bool from) { m_ghostFrom = from; }
    void SetGhostTo(bool to) { m_ghostTo = to; }
    bool DoesGhostFrom() const { return m_ghostFrom; }
    bool DoesGhostTo() const { return m_ghostTo; }
    void ActivateGhosting() { m_ghosting = true; } // server: starts sending the scope object's ghost
    void SetScopeObject(const std::shared_ptr<plNetObject>& object) { m_scopeObject = object; }
    plNetObject* GetScopeObject() const { return m_scopeObject.get(); }
    void ObjectInScope(plNetObject& object); // from PerformScopeQuery: the object gets a ghost here
    bool IsGhostAvailable(const plNetObject& object) const; // server: the client holds its ghost
    plNetObject* GetGhost(uint32_t id) const;               // client: null when no ghost has that id
    plNetObject* GetFirstGhost() const;                     // client: the ghost of lowest id, or null

    // Pings: one every periodMs while nothing arrives; the connection times out (reason 0) when
    // retries pings went unanswered.
    void SetPingTimeouts(uint32_t periodMs, uint32_t retries);
    uint32_t GetPingPeriod() const { return m_pingPeriod; }
    uint32_t GetPingRetries() const { return m_pingRetries; }
    // The least periods between two packets sent and received (ms), and the byte rates (bytes a
    // second) the peers ask of each other: packets go out no more often than the send period.
    void SetFixedRateParameters(uint32_t minSendPeriodMs, uint32_t minReceivePeriodMs, uint32_t maxSendBandwidth,
                                uint32_t maxReceiveBandwidth);
    uint32_t GetMinSendPeriod() const { return m_minSendPeriod; }
    float GetRoundTripTime() const { return m_rtt; } // ms, smoothed; 0 before the first measure

    State GetState() const { return m_state; }
    // Connected, and on a server end confirmed by the client's first sealed packet.
    bool IsEstablished() const { return m_state == State::Connected && m_confirmed; }
    bool IsInitiator() const { return m_initiator; } // this end asked for the connection
    bool IsLocal() const { return m_local; }         // made by ConnectLocal
    const plNetAddress& GetRemoteAddress() const { return m_remote; }
    std::string GetAddressText() const; // "IP:a.b.c.d:port", or "local" for an in-process connection
    plNetInterface* GetInterface() const { return m_interface; }
    uint32_t GetBadPacketCount() const { return m_badPackets; }
    size_t GetPendingEventCount() const; // guaranteed events not yet acknowledged

private:
    friend class plNetInterface;
    friend class plNetObject;

    struct OutEvent
    {
        uint32_t classId = 0;
        bool guaranteed = false;
        uint32_t sequence = 0;
        std::shared_ptr<const std::vector<uint8_t>> bits; // the packed event
        size_t bitCount = 0;
    };
    struct GhostSent
    {
        uint32_t id = 0;
        uint32_t mask = 0;
        bool initial = false;
    };
    struct Notify // what one sent packet carried, until it is known delivered or lost
    {
        uint64_t counter = 0;
        uint32_t sendTime = 0;
        std::vector<OutEvent> events;
        std::vector<GhostSent> ghosts;
    };
    struct GhostRecord // server: one object ghosted to this connection
    {
        std::shared_ptr<plNetObject> object;
        uint32_t id = 0;
        uint32_t classId = 0;
        uint32_t mask = 0;
        bool needsInitial = true;
        bool available = false;
    };

    // Handshake steps, called by the interface.
    void StartServerEnd(plNetInterface& iface, const plNetAddress& remote, uint64_t clientNonce, uint64_t serverNonce,
                        const uint8_t sendKey[plNetKeySize], const uint8_t receiveKey[plNetKeySize]);
    void OnChallengeResponse(uint32_t token);
    void OnAccept(const uint8_t* packet, size_t size);
    void OnReject(const std::string& text);
    // A sealed packet for this connection (counter and sealed bytes after the 9-byte header).
    void OnDataPacket(const uint8_t* packet, size_t size);
    void Tick(uint32_t now); // handshake resends, pings, time-outs and the next packet
    void Terminate(int32_t reason, const std::string& text, bool notifyPeer, bool callback);
    void SendRaw(std::vector<uint8_t> bytes);
    void SendHandshakePacket();
    bool SendDataPacket(uint32_t now, bool disconnect, const std::string& text);
    void BadPacket(const char* what);
    void DetachGhosts();
    void OnNotify(Notify& record, bool delivered, uint32_t now);
    uint32_t OldestUnacknowledged() const;

    plNetInterface* m_interface = nullptr;
    plNetAddress m_remote;
    std::weak_ptr<plNetConnection> m_localPeer;
    std::deque<std::vector<uint8_t>> m_localIncoming; // packets from the in-process peer
    State m_state = State::Idle;
    bool m_initiator = false;
    bool m_local = false;

    // Handshake.
    uint64_t m_clientNonce = 0;
    uint64_t m_serverNonce = 0;
    uint32_t m_token = 0;
    uint32_t m_handshakeSent = 0; // time of the last handshake packet
    uint32_t m_handshakeTries = 0;
    plNetKeyPair m_key;
    std::vector<uint8_t> m_acceptPacket; // server: sent again when the request comes again
    bool m_confirmed = true; // false on a server end until its client's first sealed packet opens

    // Sealing.
    uint8_t m_sendKey[plNetKeySize] = {};
    uint8_t m_receiveKey[plNetKeySize] = {};
    uint64_t m_sendCounter = 1;
    uint64_t m_receiveHighest = 0;  // highest counter received
    uint32_t m_receiveMask = 0;     // bit n: counter m_receiveHighest - 1 - n received
    bool m_ackPending = false;
    bool m_pongPending = false;

    // Events.
    uint32_t m_nextSendSequence = 0;
    uint32_t m_nextReceiveSequence = 0;
    std::deque<OutEvent> m_sendQueue;          // guaranteed, in sequence order, not in flight
    std::deque<OutEvent> m_unguaranteedQueue;
    std::map<uint32_t, std::unique_ptr<plNetEvent>> m_outOfOrder; // arrived early, at most 128
    std::deque<Notify> m_notify;
    // The streams a data packet and each ghost update are written into, kept from packet to packet so
    // that sending one allocates none.
    plNetBitStream m_packetBits;
    plNetBitStream m_updateBits;

    // Ghosts.
    bool m_ghostFrom = false;
    bool m_ghostTo = false;
    bool m_ghosting = false;
    std::shared_ptr<plNetObject> m_scopeObject;
    std::vector<GhostRecord> m_ghostRecords;
    std::vector<std::shared_ptr<plNetObject>> m_ghosts; // client: by id

    // Timing.
    uint32_t m_pingPeriod = 3000;
    uint32_t m_pingRetries = 5;
    uint32_t m_pingsOutstanding = 0;
    uint32_t m_lastPingSent = 0;
    uint32_t m_lastReceived = 0;
    uint32_t m_lastSent = 0;
    uint32_t m_minSendPeriod = 10;
    uint32_t m_minReceivePeriod = 10;
    uint32_t m_maxSendBandwidth = 5000;
    uint32_t m_maxReceiveBandwidth = 5000;
    float m_rtt = 0.0f;
    uint32_t m_badPackets = 0;
};

using plNetConnectionFactory = std::shared_ptr<plNetConnection> (*)();
// Registers a connection class that a remote request may create; false for an empty or known name or
// a null factory.
bool plNetRegisterConnectionClass(const char* name, plNetConnectionFactory factory);
