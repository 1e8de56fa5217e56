#pragma once
// A network interface: one UDP socket and the connections made through it. A receive thread of its own
// reads the socket continuously and sets each datagram aside by its source: those from the address of
// one of the interface's connections (its players, and joins in handshake) in one queue, all others
// (strangers) in another of bounded size, whose overflow is dropped unread and counted. So a flood
// cannot fill the socket's queue between two frames and push a player's packets out. The game thread
// (CheckIncomingPackets) takes both queues, in the order read, the players' first: it hands the info
// packets (types 8 to 11, outside any connection) to HandleInfoPacket and the others to the handshake
// or their connection; ProcessConnections gives each connection its turn to send. Datagrams are dropped
// before anything reads them when they are empty, longer than a packet, of an unknown type, or from an
// address without a connection; what was dropped is counted (GetStats).
//
// An interface that accepts connections answers a request first with a challenge whose token
// (HMAC-SHA-256 of the asking address and nonce under the interface's secret) it can check again
// without keeping any state, so only an address that receives its answers gets as far as a key
// exchange.
//
// Established connections come first: each CheckIncomingPackets drains the socket, and the work done
// for strangers is bounded. Challenges are answered from a budget a second (in all and per source IP
// address, each address counted on its own), connect requests with a good token are taken from a
// smaller one (each costs a key exchange; a copy of a pending join's request, answered with the same
// accept, costs the same), and an IP address with a join pending (a server end whose client has not
// yet sent its first sealed packet) has further requests dropped, whatever their port or nonce, until
// that one is confirmed or given up after 3 s. What is over a budget is dropped unanswered; the
// asking end sends its request again. A server end is
// established (OnConnectionEstablished) only once its client's first sealed packet opens, so a
// request that is never followed up makes no player.
//
// Under a flood of more than plNetStrangersReadPerSecond strangers' datagrams, the receive thread has
// the system itself keep only a random share of them (one in 2, 4, 8 ...) before they are queued, and
// every datagram from the peer addresses: so the socket's queue cannot overflow with strangers'
// datagrams and lose a player's, however fast the flood comes. It decides from the strangers' rate of
// arrival and as the socket's queue fills, after each batch it reads, so that the share is in place
// within a flood's first milliseconds (plNetStrangerSampling). A filter that keeps everything is in
// place from the first player on, so that a flood's first share only replaces it.
//
// Traffic from strangers is logged as counts, at most once per log period (5 s): "refused 1234
// packets from 56 addresses in 5 s" and "answered ...". Text from a peer is escaped before it is
// logged (plNetEscapeText). Main thread only (the receive thread is the interface's own business).
#include "PLATFORM/Net/plNetAddress.h"
#include "PLATFORM/Net/plNetBitStream.h"
#include "PLATFORM/Net/plNetSocket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class plNetConnection;

constexpr size_t plNetMaxPacketSize = 1450;     // bytes of a datagram, headers and tag included
constexpr uint32_t plNetMaxPendingConnects = 32; // connections of one interface in handshake
constexpr uint32_t plNetMaxEventsPerPacket = 64;
constexpr uint32_t plNetMaxOutOfOrderEvents = 128;
constexpr uint32_t plNetMaxBadPackets = 10;
constexpr uint32_t plNetMaxGhostId = 1024;       // ghost ids are below this
constexpr uint32_t plNetChallengesPerSecond = 256;          // challenge answers a second, in all
constexpr uint32_t plNetChallengesPerAddressPerSecond = 16; // ... to one IP address
constexpr uint32_t plNetConnectsPerSecond = 8;              // connect requests taken a second, in all
constexpr uint32_t plNetConnectsPerAddressPerSecond = 4;    // ... from one IP address
constexpr uint32_t plNetMaxUnconfirmed = 8;                 // server ends waiting for their client
constexpr uint32_t plNetUnconfirmedTimeoutMs = 3000;        // ... given up after this
constexpr uint32_t plNetTrafficLogPeriodMs = 5000;
constexpr uint32_t plNetMaxWaitingStrangers = 2048;        // strangers' datagrams read, waiting for the game
constexpr size_t plNetMaxWaitingStrangerBytes = 2u << 20;  // ... and their bytes
constexpr uint32_t plNetMaxWaitingPeers = 32768;           // connections' datagrams read, waiting
constexpr size_t plNetMaxWaitingPeerBytes = 16u << 20;     // ... and their bytes
constexpr uint32_t plNetStrangersReadPerSecond = 20000;    // above, the system samples strangers' datagrams
constexpr uint32_t plNetSamplingWindowMs = 200;            // ... judged over this
constexpr uint32_t plNetSamplingQueueFill = 50; // ... and at once past this percent of the socket's queue
constexpr uint32_t plNetSamplingMaxShift = 20;  // the smallest share kept: 1 in 2^20
constexpr uint32_t plNetSamplingFirstCount = 256; // strangers counted before a rate is judged within a window
constexpr uint32_t plNetSamplingShortestSpanUs = 1000; // ... over at least this long

// The share of strangers' datagrams the system is to keep under a flood, 1 in 2^shift, decided from
// those read (every datagram of the peer addresses is kept whatever the share). Each stranger counts
// as a sample of the share it came under (the system stamps each datagram as it takes it in): a
// backlog queued before a change, under a larger share, is no sample of the share in place, though
// it tells the rate until the share in place has a sample of its own. The rate before the system's
// sampling is judged over the span the strangers arrived in, as far as the share tells: so a reader
// that falls behind still sees the flood's rate, not its own. Within a window, at once
// and only towards a smaller share: as soon as plNetSamplingFirstCount strangers counted came faster
// than the limit, and whenever they come faster than the limit while the socket's queue is filled
// past plNetSamplingQueueFill percent and more than at the last decision (the reader falls behind:
// one step more at least). At the end of each window (plNetSamplingWindowMs), the smallest shift
// that brings the rate under the limit, a larger share again only once it would stay well below
// the limit. So the system drops strangers within a flood's first milliseconds, before its queue
// fills and loses a player's datagram, and a flood's first backlog does not shut newcomers out. A
// change of share starts a new window; while everything is kept, a window begins with the first
// stranger's arrival.
class plNetStrangerSampling
{
public:
    // A new window from nowUs, the share in place taking effect then: what arrived before it is not
    // counted.
    void Restart(uint64_t nowUs, bool everythingKept);
    // A stranger's datagram read, which the system took in at arrivedUs.
    void Count(uint64_t arrivedUs);
    // The socket read empty at nowUs: every stranger that arrived until then was counted.
    void Drained(uint64_t nowUs);
    // The shift to have from now on, given the one in place; queued and capacity are the socket's
    // receive queue in bytes (capacity 0: not known). Times in microseconds of one clock.
    uint32_t Decide(uint64_t nowUs, uint32_t shift, uint32_t limitPerSecond, size_t queued = 0, size_t capacity = 0);
    void SetWindow(uint32_t ms) { m_windowMs = ms > 0 ? ms : 1; }

private:
    uint32_t m_windowMs = plNetSamplingWindowMs;
    uint64_t m_windowStart = 0;
    bool m_waiting = true;         // everything kept, nothing counted: the window opens with a stranger
    uint32_t m_strangers = 0;      // counted in this window
    uint64_t m_countedUntil = 0;   // the arrivals counted reach this far
    size_t m_queuedAtDecision = 0; // the socket's queue when the last decision was made
    // The window before this one, under the share then in place: its sample, and what of it is read
    // late (arrived before this window's start).
    uint64_t m_previousStart = 0;
    uint64_t m_previousUntil = 0;
    uint32_t m_previous = 0;
    uint32_t m_previousShift = 0;
};

// A peer's text made fit for a log line: printable ASCII is kept, every other byte (and the
// backslash) is written as \xNN; longer than maxBytes, it is cut and "..." added.
std::string plNetEscapeText(const std::string& text, size_t maxBytes = 64);

// Packet types: the first byte of every datagram.
enum plNetPacketType : uint8_t
{
    plNetPacketChallengeRequest = 1,
    plNetPacketChallengeResponse = 2,
    plNetPacketConnectRequest = 3,
    plNetPacketConnectReject = 4,
    plNetPacketConnectAccept = 5,
    plNetPacketData = 6,
    plNetPacketFirstInfo = 8, // 8 to 11: info packets for HandleInfoPacket
    plNetPacketLastInfo = 11,
};

class plNetInterface
{
public:
    struct Stats
    {
        uint32_t received = 0;       // datagrams read
        uint32_t malformed = 0;      // empty, too long, unknown type, or short for their type
        uint32_t unknownSource = 0;  // connection packets from an address without a connection
        uint32_t badToken = 0;       // connect requests whose token does not check
        uint32_t refusedKeys = 0;    // public keys off P-256 (requests and accepts)
        uint32_t unopened = 0;       // sealed packets that did not open (forged, altered, reflected)
        uint32_t replayed = 0;       // sealed packets with a counter seen before or older
        uint32_t badPackets = 0;     // opened packets that failed a check
        uint32_t overBudget = 0;     // challenges and connect requests over the budget of their second
        uint32_t pendingRefused = 0; // connect requests from an IP address with a join pending
        uint32_t strangersDropped = 0; // strangers' datagrams read and dropped: too many waiting
        uint32_t peersDropped = 0;     // connections' datagrams read and dropped: too many waiting
        uint32_t strangersKeptOneIn = 1; // the share of strangers' datagrams the system lets through now
    };

    // Opens the socket on bind (port 0: the system chooses); IsOpen tells whether it worked.
    explicit plNetInterface(const plNetAddress& bind);
    // Tells the peers of every established connection that it ends, without calling back.
    virtual ~plNetInterface();
    plNetInterface(const plNetInterface&) = delete;
    plNetInterface& operator=(const plNetInterface&) = delete;

    bool IsOpen() const { return m_socket.IsOpen(); }
    const std::string& GetError() const { return m_socket.GetError(); }
    plNetAddress GetLocalAddress() const { return m_socket.GetLocalAddress(); }

    // Whether remote requests may create connections here (of any registered connection class).
    void SetAllowsConnections(bool allows) { m_allowsConnections = allows; }
    bool DoesAllowConnections() const { return m_allowsConnections; }

    // Handles what the receive thread read, the datagrams waiting on the socket now (read first) and
    // the in-process connections' queues: the connections' datagrams first, then the strangers'.
    void CheckIncomingPackets();
    // Without the receive thread (false), CheckIncomingPackets reads the socket itself, for at most
    // 20 ms a call: the flood benchmark's point of comparison. On by default.
    void SetReceiveThread(bool on);
    // Strangers' datagrams a second that the receive thread reads before it has the system keep only
    // a random share of them (plNetStrangersReadPerSecond; tests lower it).
    void SetStrangerRateLimit(uint32_t perSecond) { m_strangerRateLimit = perSecond; }
    // The window over which that rate is judged (plNetSamplingWindowMs; tests lengthen it).
    void SetSamplingWindow(uint32_t ms);
    // Reads the in-process connections' queues only (no socket read).
    void CheckLocalPackets();
    // Resends handshakes, pings, times out and sends each connection's next packet.
    void ProcessConnections();

    // Handles a datagram as if the socket had read it from that address (every check applies).
    void ReceiveDatagram(const plNetAddress& from, const uint8_t* data, size_t size);

    // Info packets: stream is positioned after the type byte.
    virtual void HandleInfoPacket(const plNetAddress& from, uint8_t type, plNetBitStream& stream)
    {
        (void)from;
        (void)type;
        (void)stream;
    }
    // Sends an info packet (its first byte is the type, 8 to 11); false when the socket refuses it.
    bool SendInfoPacket(const plNetAddress& to, const plNetBitStream& stream);
    // A 32-bit token that only this interface can make again, for an address and a nonce.
    uint32_t ComputeClientIdentityToken(const plNetAddress& address, uint64_t nonce) const;

    const std::vector<std::shared_ptr<plNetConnection>>& GetConnections() const { return m_connections; }
    const Stats& GetStats() const { return m_stats; }
    // The share of strangers' datagrams the system keeps at this instant, 1 in so many (any thread:
    // the flood benchmark follows it; the game reads it in GetStats).
    uint32_t GetStrangersKeptOneInNow() const { return m_keptOneIn.load(std::memory_order_relaxed); }
    // Server ends whose client has not yet confirmed the connection (they make no player yet).
    uint32_t CountUnconfirmed() const;

    // Traffic from strangers, for the periodic log line: a packet refused (dropped, ignored) or
    // answered (a challenge, an info packet taken).
    void CountRefused(const plNetAddress& from);
    void CountAnswered(const plNetAddress& from);
    // Writes the count lines when the log period has passed since the last ones (or at once with
    // force) and starts counting again; nothing when nothing was counted.
    void LogTraffic(bool force = false);
    void SetTrafficLogPeriod(uint32_t ms) { m_trafficLogPeriod = ms; } // tests shorten it

    // Every datagram this interface sends goes through the filter when one is set (tests put a lossy
    // link there); the filter sends what it lets through with SendDatagram, now or later.
    using SendFilter = std::function<void(const plNetAddress& to, std::vector<uint8_t> bytes)>;
    void SetSendFilter(SendFilter filter) { m_sendFilter = std::move(filter); }
    bool SendDatagram(const plNetAddress& to, const uint8_t* bytes, size_t size); // straight to the socket

    // Where the layer's reports go (each a line of text); the default writes to the debug output.
    static void SetLogHandler(void (*handler)(const char* line));
    static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

private:
    friend class plNetConnection;

    void HandleDatagram(const plNetAddress& from, const uint8_t* data, size_t size);
    // What was read and set aside, in the order read.
    struct Inbox
    {
        struct Item
        {
            plNetAddress from;
            size_t offset = 0;
            int32_t size = 0; // as the socket reported it: 0 or above a packet's size is malformed
        };
        std::vector<uint8_t> bytes;
        std::vector<Item> items;
        void Clear()
        {
            bytes.clear();
            items.clear();
        }
    };
    void ReceiveLoop(); // the receive thread
    // Under m_receiveLock: reads up to maxDatagrams waiting datagrams into the inboxes; stops early
    // when the socket is empty.
    void ReadSocket(uint32_t maxDatagrams);
    void TakeInboxes();         // game thread: swaps the inboxes out and adds up the read counts
    void HandleInbox(Inbox& inbox);
    void UpdatePeerAddresses(); // game thread: the addresses whose datagrams go to the peers' inbox
    void ReadOnThisThread();    // without the receive thread: reads and handles, 20 ms at most
    bool HasReceiveThread();    // running, in this process (in a forked child it is forgotten)
    void HandleChallengeRequest(const plNetAddress& from, const uint8_t* data, size_t size);
    void HandleConnectRequest(const plNetAddress& from, const uint8_t* data, size_t size);
    plNetConnection* FindConnection(const plNetAddress& address) const; // by address, not in-process
    plNetConnection* FindPending(const plNetAddress& address, uint64_t clientNonce) const; // asking, in handshake
    // Game thread: the handshakes asked of an address the system says nobody takes datagrams at end
    // now (reason 7), instead of waiting out their resends.
    void EndUnreachableHandshakes();
    void Send(const plNetAddress& to, std::vector<uint8_t> bytes);
    void AddConnection(const std::shared_ptr<plNetConnection>& connection);
    void RemoveClosed();
    uint32_t CountPending() const;
    bool HasUnconfirmedFrom(uint32_t ip) const;
    // Budgets of the current second: true (and counted) when one more is allowed.
    bool TakeChallenge(uint32_t ip, uint32_t now);
    bool TakeConnect(uint32_t ip, uint32_t now);
    // The connect requests refused in a log period: the first one's reason is logged, the rest
    // counted.
    void LogRefusedRequest(const plNetAddress& from, const std::string& why);

    struct AddressCount // packets and distinct addresses of one log period
    {
        static constexpr uint32_t Slots = 1024;
        uint32_t packets = 0;
        uint32_t addresses = 0;
        bool saturated = false; // more distinct addresses than Slots
        uint64_t keys[Slots] = {};
        void Add(const plNetAddress& from);
        void Clear();
    };
    struct Budget // one IP address's (or everyone's) spending in its second
    {
        uint32_t start = 0;
        uint32_t challenges = 0;
        uint32_t connects = 0;
    };
    // Starts a new second for everyone when the last one is over, and forgets the addresses whose
    // second is over too: only addresses that spent something in the last second are kept, so the
    // map never holds more than the budgets in all allow (a few hundred).
    void RollBudgets(uint32_t now);
    Budget& BudgetOf(uint32_t ip, uint32_t now); // that address's own count, from the second it began

    plNetSocket m_socket;
    bool m_allowsConnections = false;
    uint8_t m_secret[32] = {};
    std::vector<std::shared_ptr<plNetConnection>> m_connections;
    Stats m_stats;
    SendFilter m_sendFilter;
    int m_processing = 0; // callbacks running: closed connections are removed afterwards
    std::vector<uint8_t> m_receiveBuffers; // one batch of datagrams, for whichever thread reads

    // The receive side. m_receiveLock guards the socket's reads, the inboxes being filled, the peer
    // addresses and the read counts; the game thread says it waits for it (m_gameWaiting) so that the
    // receive thread lets it in between two batches.
    std::mutex m_receiveLock;
    std::unique_ptr<std::thread> m_receiver;
    int m_receiverProcess = 0; // the process whose thread it is: a forked child has none of it
    std::atomic<bool> m_stopReceiving{false};
    std::atomic<bool> m_gameWaiting{false};
    Inbox m_peerInbox;     // being filled
    Inbox m_strangerInbox; // being filled
    Inbox m_peerWork;      // game thread: being handled
    Inbox m_strangerWork;  // game thread: being handled
    std::vector<uint64_t> m_peerKeys;     // sorted (ip << 16 | port) of the connections, under the lock
    std::vector<uint64_t> m_peerKeysWork; // the game thread's copy, to see when they change
    uint32_t m_readCount = 0;             // under the lock: datagrams read since the last TakeInboxes
    uint32_t m_strangersDropped = 0;      // ... strangers' dropped unread
    uint32_t m_peersDropped = 0;          // ... connections' dropped unread
    // Sampling of strangers by the system, under a flood: the strangers read are counted as they come
    // (m_sampling) and the system keeps 1 in 2^m_filterShift of them (every datagram of the peer
    // addresses is kept).
    void AdjustSampling(uint64_t nowUs); // under the lock, after each batch read and when all is quiet
    plNetStrangerSampling m_sampling;
    bool m_filterSet = false; // a filter is on the socket (from the first player on)
    uint32_t m_filterShift = 0;
    bool m_filterStale = false; // the peer addresses changed since the filter was set
    std::atomic<uint32_t> m_keptOneIn{1};
    std::atomic<uint32_t> m_strangerRateLimit{plNetStrangersReadPerSecond};
    uint32_t m_loggedKeptOneIn = 1; // game thread: the share last logged
    Budget m_budgetAll;
    bool m_budgetAllStarted = false;
    std::unordered_map<uint32_t, Budget> m_budgets; // by IP address
    std::unique_ptr<AddressCount> m_refused = std::make_unique<AddressCount>();
    std::unique_ptr<AddressCount> m_answered = std::make_unique<AddressCount>();
    uint32_t m_trafficStart = 0;
    uint32_t m_trafficLogPeriod = plNetTrafficLogPeriodMs;
    bool m_refusalLogged = false; // a connect request's refusal was logged in this period
};
