/*
 * Takes datagrams off the socket and hands each by its first byte to the handshake code here or to
 * the connection it belongs to. With a receive thread, that thread sorts them under m_receiveLock
 * into one inbox for connections' addresses and one for strangers, and CheckIncomingPackets swaps
 * both out and handles them on the caller's thread; without it, the caller reads the socket
 * itself. A stranger's connect request passes a stateless token, a limit on pending joins and
 * budgets per second before any key is made. When strangers come too fast, plNetStrangerSampling
 * picks the share of them that a filter on the socket lets through. Closed connections leave the
 * list only while m_processing is zero, so handlers may close them during a walk.
 */
#include "PLATFORM/Net/plNetInterface.h"
#include "PLATFORM/Net/plNetConnection.h"
#include "PLATFORM/Net/plNetCrypto.h"
#include "PLATFORM/Net/plNetRegistry.h"
#include "PLATFORM/Net/plNetSystem.h"
#include "PLATFORM/System/plDebugOutput.h"

#include <algorithm>
#include <iterator>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
void DefaultLog(const char* line)
{
    plDebugOutput(line);
    plDebugOutput("\n");
}

// One handler for all interfaces. SetLogHandler puts the default back for null, so Log can call it
// unchecked.
void (*g_log)(const char*) = DefaultLog;

// Little-endian on the wire whatever the host's byte order: the loop starts at the last byte, so
// 01 02 and six zero bytes give 0x0201. The caller has checked that 8 bytes are there.
uint64_t ReadU64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

uint32_t ReadU32(const uint8_t* p)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
    // 24 would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The inverse of ReadU64: the low byte goes out first.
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

// Type byte, the client's nonce, then the text as a bit stream string. The asking end finds its
// pending connection by the echoed nonce and reads the text from byte 9; at most 255 characters of
// it are sent.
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

// Makes text from a peer fit for one log line: printable ASCII passes, any other byte becomes \x
// and two hex digits, so a line feed gives \x0A. The backslash is escaped too, or a peer could
// write an escape that looks like one made here. maxBytes counts input bytes; the result can be
// four times as long, plus the dots that mark a cut.
std::string plNetEscapeText(const std::string& text, size_t maxBytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    const size_t count = text.size() < maxBytes ? text.size() : maxBytes;
    for (size_t i = 0; i < count; ++i)
    {
        // Unsigned, because a negative char would index digits out of range.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\')
        {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out += "\\x";
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    if (text.size() > count)
        out += "...";
    return out;
}

// Counts the packet, and its address if it is new, in a table of fixed size: a flood from many
// addresses costs no allocation.
void plNetInterface::AddressCount::Add(const plNetAddress& from)
{
    ++packets;
    // The 1 added keeps zero free as the mark of an empty slot, even for address 0 with port 0. IP
    // and port fill 48 bits, so the sum cannot overflow.
    const uint64_t key = (static_cast<uint64_t>(from.ip) << 16 | from.port) + 1;
    uint64_t h = key * 0x9E3779B97F4A7C15ull;
    for (uint32_t probe = 0; probe < 16; ++probe, ++h)
    {
        uint64_t& slot = keys[(h >> 40) % Slots];
        if (slot == key)
            return;
        if (slot == 0)
        {
            slot = key;
            ++addresses;
            return;
        }
    }
    // No slot was found for this address, so the address count is a lower bound from here on and
    // LogTraffic writes "more than". Packets are still counted exactly.
    saturated = true;
}

void plNetInterface::AddressCount::Clear()
{
    packets = 0;
    addresses = 0;
    saturated = false;
    std::memset(keys, 0, sizeof keys);
}

void plNetInterface::SetLogHandler(void (*handler)(const char* line))
{
    g_log = handler ? handler : DefaultLog;
}

// Formats into a fixed buffer: a line longer than 511 characters is cut. The handler gets it
// without a line end, which DefaultLog adds itself.
void plNetInterface::Log(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_log(line);
}

// Draws a new secret for this interface's tokens, so a token given out by another interface does
// not pass here. A failed bind is logged and leaves the object usable for local connections,
// without a receive thread. The thread starts last, when what it uses is ready.
plNetInterface::plNetInterface(const plNetAddress& bind)
{
    plNetCryptoInit();
    plNetRandomBytes(m_secret, sizeof m_secret);
    m_trafficStart = plNetGetMilliseconds();
    if (!m_socket.Open(bind))
        Log("Network interface: %s", m_socket.GetError().c_str());
    else
        SetReceiveThread(true);
}

plNetInterface::~plNetInterface()
{
    // The thread goes first: it reads the socket and the inboxes that are about to be destroyed.
    SetReceiveThread(false);
    const uint32_t now = plNetGetMilliseconds();
    for (const std::shared_ptr<plNetConnection>& c : m_connections)
    {
        // The farewell needs the interface to send through, so it goes out before the state
        // changes and the pointer is cleared.
        if (c->m_state == plNetConnection::State::Connected)
            c->SendDataPacket(now, true, "Shutdown");
        c->m_state = plNetConnection::State::Closed;
        c->DetachGhosts();
        // Others may hold a shared_ptr to the connection and outlive this object; the null pointer
        // tells them that the interface is gone.
        c->m_interface = nullptr;
    }
}

// The token is an HMAC over 14 bytes: 4 of IP, 2 of port and 8 of nonce, written one by one so
// that no padding gets in. The challenge sends it and the connect request must bring it back,
// where it is computed afresh. Nothing is stored for an address between the two.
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

// A send filter takes the packet over completely: it is then up to the filter whether and when the
// bytes go out, through SendDatagram for instance. The result of a direct send is dropped here.
void plNetInterface::Send(const plNetAddress& to, std::vector<uint8_t> bytes)
{
    if (m_sendFilter)
        m_sendFilter(to, std::move(bytes));
    else
        SendDatagram(to, bytes.data(), bytes.size());
}

// Lets out only packets whose first byte is in the info range, so a caller cannot send something
// that the other end would take for a handshake or data packet. Too large a packet is refused as
// well, since a receiver would count it as malformed. With a filter, true means handed over, not
// sent.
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

// Finds a handshake that this end started. Address and nonce must both match, so an answer to an
// earlier attempt at the same address does not reach the present one. The pointer stays owned by
// the list.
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

void plNetInterface::EndUnreachableHandshakes()
{
    const std::vector<plNetAddress> unreachable = m_socket.TakeUnreachable();
    if (unreachable.empty())
        return;
    // Holds back RemoveClosed while the list is walked. The index and the copied shared_ptr keep
    // the walk valid even if ending a connection adds another and the vector moves.
    ++m_processing;
    for (size_t i = 0; i < m_connections.size(); ++i)
    {
        const std::shared_ptr<plNetConnection> c = m_connections[i];
        const bool asking = !c->m_local && c->m_initiator &&
                            (c->m_state == plNetConnection::State::AwaitingChallenge ||
                             c->m_state == plNetConnection::State::AwaitingAccept);
        // Ends handshakes alone: an unreachable report about an established connection changes
        // nothing here.
        if (asking && std::find(unreachable.begin(), unreachable.end(), c->m_remote) != unreachable.end())
            c->Terminate(plNetConnection::ReasonUnreachable, "", false, true);
    }
    --m_processing;
    RemoveClosed();
}

// Returns the first connection to that address that is not closed, handshakes included, so a
// caller that needs an established one checks the state as well.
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

uint32_t plNetInterface::CountUnconfirmed() const
{
    uint32_t n = 0;
    for (const std::shared_ptr<plNetConnection>& c : m_connections)
    {
        if (c->m_state == plNetConnection::State::Connected && !c->m_confirmed)
            ++n;
    }
    return n;
}

// Compares the IP without the port, so clients that share one address join one after the other.
bool plNetInterface::HasUnconfirmedFrom(uint32_t ip) const
{
    for (const std::shared_ptr<plNetConnection>& c : m_connections)
    {
        if (c->m_state == plNetConnection::State::Connected && !c->m_confirmed && c->m_remote.ip == ip)
            return true;
    }
    return false;
}

// Starts a new second for the budget in all and drops the addresses whose own second is over. The
// early return keeps that sweep to once a second at most. The flag marks the first call, since any
// value of the clock, zero too, can be a real start.
void plNetInterface::RollBudgets(uint32_t now)
{
    if (m_budgetAllStarted && plNetTimeSince(now, m_budgetAll.start) < 1000)
        return;
    m_budgetAll = Budget{now, 0, 0};
    m_budgetAllStarted = true;
    for (auto it = m_budgets.begin(); it != m_budgets.end();)
        it = plNetTimeSince(now, it->second.start) >= 1000 ? m_budgets.erase(it) : std::next(it);
}

plNetInterface::Budget& plNetInterface::BudgetOf(uint32_t ip, uint32_t now)
{
    // Entries are only made for what the budget in all lets through, so the map stays small; an
    // address keeps its own count for its whole second, whatever other addresses do.
    auto [it, added] = m_budgets.try_emplace(ip, Budget{now, 0, 0});
    // An entry can expire between two sweeps: made at 900 ms, it survives the sweep at 1000, and a
    // request at 1950 finds it more than a second old and starts it again.
    if (!added && plNetTimeSince(now, it->second.start) >= 1000)
        it->second = Budget{now, 0, 0};
    return it->second;
}

// The budget in all is checked before BudgetOf, which may add an entry to the map. Both counts
// rise only when both checks pass, so a refused request uses up nobody's budget.
bool plNetInterface::TakeChallenge(uint32_t ip, uint32_t now)
{
    RollBudgets(now);
    if (m_budgetAll.challenges >= plNetChallengesPerSecond)
        return false;
    Budget& b = BudgetOf(ip, now);
    if (b.challenges >= plNetChallengesPerAddressPerSecond)
        return false;
    ++m_budgetAll.challenges;
    ++b.challenges;
    return true;
}

// As TakeChallenge, with counts of its own: challenges do not use up the room for connects. An
// accept that is sent again is paid for here too.
bool plNetInterface::TakeConnect(uint32_t ip, uint32_t now)
{
    RollBudgets(now);
    if (m_budgetAll.connects >= plNetConnectsPerSecond)
        return false;
    Budget& b = BudgetOf(ip, now);
    if (b.connects >= plNetConnectsPerAddressPerSecond)
        return false;
    ++m_budgetAll.connects;
    ++b.connects;
    return true;
}

void plNetInterface::CountRefused(const plNetAddress& from)
{
    m_refused->Add(from);
}

void plNetInterface::CountAnswered(const plNetAddress& from)
{
    m_answered->Add(from);
}

// Writes one line per traffic period at most, so that a flood of bad requests cannot flood the
// log. LogTraffic clears the flag.
void plNetInterface::LogRefusedRequest(const plNetAddress& from, const std::string& why)
{
    CountRefused(from);
    if (m_refusalLogged)
        return;
    m_refusalLogged = true;
    Log("Refused the connect request of %s: %s (further refusals are counted)", from.ToString().c_str(),
        why.c_str());
}

void plNetInterface::LogTraffic(bool force)
{
    const uint32_t now = plNetGetMilliseconds();
    const uint32_t elapsed = plNetTimeSince(now, m_trafficStart);
    if (!force && elapsed < m_trafficLogPeriod)
        return;
    // Rounded to the nearest second: 1499 ms gives 1, 1500 ms gives 2.
    const uint32_t seconds = (elapsed + 500) / 1000;
    for (const auto& [count, verb] : {std::pair{m_refused.get(), "refused"}, std::pair{m_answered.get(), "answered"}})
    {
        if (count->packets == 0)
            continue;
        Log("Network: %s %u packets from %s%u addresses in %u s", verb, count->packets,
            count->saturated ? "more than " : "", count->addresses, seconds);
        count->Clear();
    }
    // Logged on a change since the last report, not in each period of a flood.
    if (m_stats.strangersKeptOneIn != m_loggedKeptOneIn)
    {
        if (m_stats.strangersKeptOneIn > 1)
            Log("Network: a flood: the system keeps 1 in %u of strangers' packets", m_stats.strangersKeptOneIn);
        else
            Log("Network: the flood is over: strangers' packets are all read again");
        m_loggedKeptOneIn = m_stats.strangersKeptOneIn;
    }
    m_trafficStart = now;
    m_refusalLogged = false;
}

// Does nothing inside a walk. m_processing is a count rather than a flag, so nested walks work:
// the closed connections go at the first call after the outermost has ended.
void plNetInterface::RemoveClosed()
{
    if (m_processing > 0)
        return;
    for (const std::shared_ptr<plNetConnection>& c : m_connections)
    {
        // Cleared before the erase, because a shared_ptr held elsewhere can keep the connection
        // alive.
        if (c->m_state == plNetConnection::State::Closed)
            c->m_interface = nullptr;
    }
    m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                       [](const std::shared_ptr<plNetConnection>& c) {
                                           return c->m_state == plNetConnection::State::Closed;
                                       }),
                        m_connections.end());
}

bool plNetInterface::HasReceiveThread()
{
    if (m_receiver && m_receiverProcess != ::getpid())
    {
        // A child forked while the thread ran: the thread and whatever it held stayed in the parent.
        // Its handle is let go untouched (joining it here would wait forever), and this process
        // reads on its own thread without the lock. (Kept where a leak check still sees it.)
        static std::vector<std::thread*> s_parentThreads;
        // Released rather than deleted: destroying a std::thread that is still joinable ends the
        // process.
        s_parentThreads.push_back(m_receiver.release());
    }
    return m_receiver != nullptr;
}

// Does nothing when the thread is already as asked or the socket is not open. Starting and
// stopping touch the sampling and filter fields without the lock, which works because the thread
// does not exist yet or has been joined.
void plNetInterface::SetReceiveThread(bool on)
{
    if (on == HasReceiveThread() || (on && !m_socket.IsOpen()))
        return;
    if (on)
    {
        m_stopReceiving = false;
        m_receiverProcess = ::getpid();
        m_sampling.Restart(plNetGetMicroseconds(), m_filterShift == 0);
        m_receiver = std::make_unique<std::thread>(&plNetInterface::ReceiveLoop, this);
        return;
    }
    // The loop looks at the flag between waits of 10 ms, so the join is short.
    m_stopReceiving = true;
    m_receiver->join();
    m_receiver.reset();
    if (m_filterSet)
        m_socket.RemoveSourceFilter(); // nobody would lift a share again
    m_filterSet = false;
    m_filterShift = 0;
    m_keptOneIn = 1;
}

void plNetInterface::ReceiveLoop()
{
    // Relaxed order is enough: the flag guards no other data, and the join orders the rest.
    while (!m_stopReceiving.load(std::memory_order_relaxed))
    {
        const bool readable = m_socket.WaitReadable(10); // the stop flag is seen at least every 10 ms
        // The game thread goes first when it waits: it takes a frame's packets in one go.
        while (m_gameWaiting.load(std::memory_order_acquire) && !m_stopReceiving.load(std::memory_order_relaxed))
            std::this_thread::yield();
        std::lock_guard<std::mutex> lock(m_receiveLock);
        // At most 16 batches of 64 in one turn, so that the lock is let go regularly during a
        // flood. A wait that ran out means that the queue was empty, which the sampling counts as
        // time seen without strangers.
        if (readable)
            ReadSocket(1024);
        else
            m_sampling.Drained(plNetGetMicroseconds());
        AdjustSampling(plNetGetMicroseconds()); // also when all is quiet: a flood's end lifts the sampling
    }
}

// Begins a new sample. When everything is kept, the window waits for the first stranger: the quiet
// time before it would make a burst look slow.
void plNetStrangerSampling::Restart(uint64_t nowUs, bool everythingKept)
{
    m_windowStart = m_countedUntil = nowUs;
    m_waiting = everythingKept;
    m_strangers = 0;
}

// Places a stranger by its arrival time, not by when it was read, so a backlog read in one go does
// not look like a burst.
void plNetStrangerSampling::Count(uint64_t arrivedUs)
{
    if (arrivedUs < m_windowStart)
    {
        // It came under the share before this one: a sample of that share, read late.
        if (arrivedUs >= m_previousStart)
        {
            ++m_previous;
            if (arrivedUs > m_previousUntil)
                m_previousUntil = arrivedUs;
        }
        return;
    }
    if (m_waiting)
    {
        m_waiting = false; // the window opens with the first stranger
        m_windowStart = m_countedUntil = arrivedUs;
    }
    ++m_strangers;
    // Only moves forward, whatever order the arrival times come in.
    if (arrivedUs > m_countedUntil)
        m_countedUntil = arrivedUs;
}

// Tells that everything up to nowUs has been read. The silence lengthens the span without adding
// strangers, so the measured rate falls.
void plNetStrangerSampling::Drained(uint64_t nowUs)
{
    if (!m_waiting && nowUs > m_countedUntil)
        m_countedUntil = nowUs;
}

// Returns the shift to use from now on: the system lets through 1 in 2^shift of the strangers'
// packets. The window and its counts are carried over only when a decision is due: the window has
// ended, strangers get through too fast or the queue is filling. Otherwise the sample goes on
// growing.
uint32_t plNetStrangerSampling::Decide(uint64_t nowUs, uint32_t shift, uint32_t limitPerSecond, size_t queued,
                                      size_t capacity)
{
    if (m_waiting)
        return shift; // everything kept and no stranger yet: nothing to judge
    const uint64_t windowUs = static_cast<uint64_t>(m_windowMs) * 1000u;
    const uint64_t known = m_countedUntil - m_windowStart; // the part of the window the reader has seen
    // Half of the window must have been seen as well: a reader that lags would otherwise judge by
    // the small part it has read. A window of 200 ms needs 100 ms seen.
    const bool ended = nowUs >= m_windowStart + windowUs && known >= windowUs / 2;
    // The strangers' rate before the system's sampling, as far as the share kept tells, over the span
    // they arrived in.
    const uint64_t span = known > plNetSamplingShortestSpanUs ? known : plNetSamplingShortestSpanUs;
    // Scaled back up to what was sent: 500 strangers counted at shift 2 over 100,000 us make 2000
    // in a tenth of a second, a rate of 20,000. The shortest span keeps a handful of packets from
    // giving a huge rate and the division from meeting zero.
    uint64_t rate = (static_cast<uint64_t>(m_strangers) << shift) * 1000000u / span;
    // Until this share has its own sample, what the share before it let through and was read late
    // (a backlog from before the change) tells the rate too.
    const bool ownSample = m_strangers >= plNetSamplingFirstCount;
    if (!ownSample && m_previous >= plNetSamplingFirstCount)
    {
        const uint64_t before = m_previousUntil - m_previousStart;
        const uint64_t previousRate = (static_cast<uint64_t>(m_previous) << m_previousShift) * 1000000u /
                                      (before > plNetSamplingShortestSpanUs ? before : plNetSamplingShortestSpanUs);
        rate = previousRate > rate ? previousRate : rate;
    }
    // Cuts the window short, but not on a handful of packets: one of the two samples must be large
    // enough. The limit is compared with what gets through now, the rate shifted down again.
    const bool tooFast = (ownSample || m_previous >= plNetSamplingFirstCount) && (rate >> shift) > limitPerSecond;
    // The fill mark is a percentage of the capacity. The queue must also be longer than at the
    // last decision, so one that is already draining does not shrink the share further.
    const bool queueFilling = capacity > 0 && queued > capacity / 100u * plNetSamplingQueueFill &&
                              queued > m_queuedAtDecision;
    if (!ended && !tooFast && !queueFilling)
        return shift;
    // The smallest shift that brings the rate to the limit or under it: 50,000 against a limit of
    // 10,000 goes 25,000, 12,500, 6,250 and gives 3.
    uint32_t wanted = 0;
    while ((rate >> wanted) > limitPerSecond && wanted < plNetSamplingMaxShift)
        ++wanted;
    uint32_t next = shift;
    // Growing stricter takes effect at once; easing waits for the window's end and a wide margin,
    // or the share would swing. At shift 3 and a limit of 10,000, a rate of 30,000 wants shift 2
    // but stays, as 7,500 is above 5,000; a rate of 9,000 goes straight back to 0.
    if (wanted > shift)
        next = wanted;
    else if (ended && wanted < shift && (rate >> (shift - 1)) <= limitPerSecond / 2)
        next = wanted; // back to a larger share only when it would stay well below the limit
    // Strangers come faster than the limit (or a share is in place already) and the reader falls
    // behind them: a smaller share, whatever the count says, until the queue stops growing.
    if (queueFilling && (wanted > 0 || shift > 0) && next <= shift && shift < plNetSamplingMaxShift)
        next = shift + 1;
    // This window's sample stays as the share's before the next, for what of it is still to be read.
    m_previousStart = m_windowStart;
    m_previousUntil = m_countedUntil;
    m_previous = m_strangers;
    m_previousShift = shift;
    // A new window: where the arrivals counted reach while the share stays, or now when it changes
    // (the caller starts it again once the new share is in place).
    m_windowStart = next == shift ? m_countedUntil : nowUs;
    m_countedUntil = m_windowStart;
    m_strangers = 0;
    // With everything kept again, the next window opens with its first stranger.
    m_waiting = next == 0;
    m_queuedAtDecision = queued;
    return next;
}

void plNetInterface::SetSamplingWindow(uint32_t ms)
{
    // The receive thread uses the sampling under this lock.
    std::lock_guard<std::mutex> lock(m_receiveLock);
    m_sampling.SetWindow(ms);
}

// Puts the sampling's decision into the socket's filter. Runs with m_receiveLock held, as in
// ReceiveLoop and ReadSocket.
void plNetInterface::AdjustSampling(uint64_t nowUs)
{
    size_t queued = 0;
    size_t capacity = 0;
    m_socket.GetReceiveQueue(queued, capacity);
    uint32_t shift =
        m_sampling.Decide(nowUs, m_filterShift, m_strangerRateLimit.load(std::memory_order_relaxed), queued, capacity);
    if (m_peerKeys.size() > plNetSocketMaxFilterSources)
        shift = 0; // the filter could not keep them all
    // From the first player on, a filter that keeps everything is in place: a flood's first share
    // replaces it, at less cost than a first filter.
    const bool first = !m_filterSet && !m_peerKeys.empty();
    // The filter is set again only for a new share, changed addresses or the first connection,
    // since this runs after each batch.
    if (shift == m_filterShift && !m_filterStale && !first)
        return;
    // When setting it fails, m_filterShift keeps its value, and the strangers go on being scaled
    // by it.
    if (m_socket.SetSourceFilter(m_peerKeys, shift))
    {
        m_filterSet = true;
        if (shift != m_filterShift) // what arrives from now on is the new share's sample
            m_sampling.Restart(plNetGetMicroseconds(), shift == 0);
        m_filterShift = shift;
    }
    m_filterStale = false;
    m_keptOneIn.store(1u << m_filterShift, std::memory_order_relaxed);
}

// Moves waiting datagrams from the socket into the two inboxes without looking at their content.
// The caller holds m_receiveLock. It ends at a batch that is not full or once maxDatagrams is
// reached.
void plNetInterface::ReadSocket(uint32_t maxDatagrams)
{
    constexpr uint32_t Batch = 64;
    if (m_receiveBuffers.empty())
        m_receiveBuffers.resize(Batch * plNetMaxPacketSize);
    plNetAddress from[Batch];
    int32_t sizes[Batch];
    uint64_t arrived[Batch];
    for (uint32_t total = 0; total < maxDatagrams;)
    {
        // Taken before the call: a datagram that arrives during the read may be left in the queue,
        // so later than this nothing can be said to be read.
        const uint64_t asked = plNetGetMicroseconds();
        const int32_t n =
            m_socket.ReceiveBatch(from, sizes, m_receiveBuffers.data(), plNetMaxPacketSize, Batch, arrived);
        for (int32_t i = 0; i < n; ++i)
        {
            ++m_readCount;
            // Set aside by source alone, before any other work: a connection's address or not.
            const uint64_t key = static_cast<uint64_t>(from[i].ip) << 16 | from[i].port;
            // The key is packed as in UpdatePeerAddresses, IP above port: IP 0x0A000001 with port
            // 0x1234 gives 0x0A0000011234. The list must be sorted for this search.
            const bool peer = std::binary_search(m_peerKeys.begin(), m_peerKeys.end(), key);
            Inbox& inbox = peer ? m_peerInbox : m_strangerInbox;
            if (!peer)
                m_sampling.Count(arrived[i] ? arrived[i] : asked); // unstamped: as if it came just now
            // A datagram of bad size is queued without its bytes, so that HandleInbox can count it
            // against its source on the game thread.
            const bool valid = sizes[i] > 0 && static_cast<size_t>(sizes[i]) <= plNetMaxPacketSize;
            const size_t bytes = valid ? static_cast<size_t>(sizes[i]) : 0;
            // Each inbox has its own limits in items and bytes, so waiting strangers cannot take
            // the room of the connections.
            const bool full = peer ? inbox.items.size() >= plNetMaxWaitingPeers ||
                                         inbox.bytes.size() + bytes > plNetMaxWaitingPeerBytes
                                   : inbox.items.size() >= plNetMaxWaitingStrangers ||
                                         inbox.bytes.size() + bytes > plNetMaxWaitingStrangerBytes;
            // The datagram is dropped but the reading goes on: the socket's queue must be emptied
            // for the peers' packets behind it.
            if (full)
            {
                ++(peer ? m_peersDropped : m_strangersDropped);
                continue;
            }
            // An offset rather than a pointer, because the byte vector may move when it grows.
            inbox.items.push_back({from[i], inbox.bytes.size(), sizes[i]});
            const uint8_t* data = m_receiveBuffers.data() + static_cast<size_t>(i) * plNetMaxPacketSize;
            inbox.bytes.insert(inbox.bytes.end(), data, data + bytes);
        }
        if (n < static_cast<int32_t>(Batch))
            m_sampling.Drained(asked); // what had arrived when it was asked for is all read
        if (n > 0)
        {
            // Decided batch by batch: a flood's first burst is sampled by the system before it fills
            // the socket's queue.
            AdjustSampling(plNetGetMicroseconds());
        }
        if (n < static_cast<int32_t>(Batch))
            return; // drained
        total += static_cast<uint32_t>(n);
    }
}

void plNetInterface::TakeInboxes()
{
    // Makes the receive thread stand back before it locks again. A mutex promises no turns, so
    // without the flag the thread could take it over and over while this one waits.
    m_gameWaiting.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> lock(m_receiveLock);
    m_gameWaiting.store(false, std::memory_order_release);
    // What waits now is read too, so that what was sent before this call is handled in it.
    ReadSocket(plNetMaxWaitingStrangers);
    // HandleInbox left the work inboxes empty, so the thread gets empty ones in exchange. The
    // packets are then handled without the lock.
    std::swap(m_peerInbox, m_peerWork);
    std::swap(m_strangerInbox, m_strangerWork);
    // The reader's counts are moved over and zeroed under the lock, so the thread itself does not
    // touch m_stats.
    m_stats.received += m_readCount;
    m_stats.strangersDropped += m_strangersDropped;
    m_stats.peersDropped += m_peersDropped;
    m_stats.strangersKeptOneIn = m_keptOneIn.load(std::memory_order_relaxed);
    m_readCount = m_strangersDropped = m_peersDropped = 0;
}

// Handles the datagrams in the order they were read. It needs no lock, since the swapped-out inbox
// belongs to the calling thread.
void plNetInterface::HandleInbox(Inbox& inbox)
{
    for (const Inbox::Item& item : inbox.items)
    {
        if (item.size <= 0 || static_cast<size_t>(item.size) > plNetMaxPacketSize)
        {
            ++m_stats.malformed;
            CountRefused(item.from);
            continue;
        }
        HandleDatagram(item.from, inbox.bytes.data() + item.offset, static_cast<size_t>(item.size));
    }
    inbox.Clear();
}

// Tells the receive thread which addresses belong to connections, handshakes included, so that
// their packets go to the peers' inbox and past the sampling.
void plNetInterface::UpdatePeerAddresses()
{
    std::vector<uint64_t> keys;
    for (const std::shared_ptr<plNetConnection>& c : m_connections)
        if (!c->m_local && c->m_state != plNetConnection::State::Closed && c->m_state != plNetConnection::State::Idle)
            keys.push_back(static_cast<uint64_t>(c->m_remote.ip) << 16 | c->m_remote.port);
    // Sorted for the binary search in ReadSocket, and so that the comparison below does not depend
    // on the connections' order. m_peerKeysWork is this thread's own copy: the lock is taken only
    // when something has changed.
    std::sort(keys.begin(), keys.end());
    if (keys == m_peerKeysWork)
        return;
    m_peerKeysWork = keys;
    m_gameWaiting.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> lock(m_receiveLock);
    m_gameWaiting.store(false, std::memory_order_release);
    m_peerKeys = std::move(keys);
    m_filterStale = m_filterShift > 0; // a filter in place must know the new addresses
}

// Both paths end with the unreachable handshakes, the local packets and the traffic report. With
// the thread, the addresses are passed on after the handling, when joins and closures of this call
// are in the list.
void plNetInterface::CheckIncomingPackets()
{
    RemoveClosed();
    if (!HasReceiveThread())
    {
        ReadOnThisThread();
        EndUnreachableHandshakes();
        CheckLocalPackets();
        LogTraffic();
        return;
    }
    if (m_socket.IsOpen())
        TakeInboxes();
    ++m_processing;
    // The players' datagrams first, in the order read; then the strangers' (whose number is bounded).
    HandleInbox(m_peerWork);
    HandleInbox(m_strangerWork);
    --m_processing;
    EndUnreachableHandshakes();
    CheckLocalPackets();
    UpdatePeerAddresses();
    LogTraffic();
}

// Handles each datagram straight from the receive buffer, with no inboxes and no sampling. A call
// ends when the socket is drained, after 65,536 datagrams or after about 20 ms, so a flood cannot
// hold the caller.
void plNetInterface::ReadOnThisThread()
{
    ++m_processing;
    constexpr uint32_t Batch = 64;
    constexpr uint32_t MaxDatagrams = 1 << 16;
    constexpr uint32_t MaxMilliseconds = 20;
    if (m_receiveBuffers.empty())
        m_receiveBuffers.resize(Batch * plNetMaxPacketSize);
    plNetAddress from[Batch];
    int32_t sizes[Batch];
    const uint32_t start = plNetGetMilliseconds();
    for (uint32_t total = 0; total < MaxDatagrams && m_socket.IsOpen();)
    {
        const int32_t n = m_socket.ReceiveBatch(from, sizes, m_receiveBuffers.data(), plNetMaxPacketSize, Batch);
        for (int32_t i = 0; i < n; ++i)
        {
            ++m_stats.received;
            if (sizes[i] <= 0 || static_cast<size_t>(sizes[i]) > plNetMaxPacketSize)
            {
                ++m_stats.malformed;
                CountRefused(from[i]);
                continue;
            }
            HandleDatagram(from[i], m_receiveBuffers.data() + static_cast<size_t>(i) * plNetMaxPacketSize,
                           static_cast<size_t>(sizes[i]));
        }
        if (n < static_cast<int32_t>(Batch))
            break; // drained
        total += static_cast<uint32_t>(n);
        // The clock is read once in 16 full batches; total grows by 64 here, so it does meet the
        // multiples of 1024.
        if (total % 1024 == 0 && plNetTimeSince(plNetGetMilliseconds(), start) >= MaxMilliseconds)
            break;
    }
    --m_processing;
}

// Delivers the packets that connections hold in m_localIncoming, which do not pass through the
// socket.
void plNetInterface::CheckLocalPackets()
{
    RemoveClosed();
    ++m_processing;
    for (size_t i = 0; i < m_connections.size(); ++i)
    {
        const std::shared_ptr<plNetConnection> c = m_connections[i];
        // The limit ends the loop even when handling a packet brings new ones into the same queue;
        // the rest waits for the next call.
        for (int n = 0; n < 4096 && !c->m_localIncoming.empty(); ++n)
        {
            // Moved out and popped before it is handled, so the handler may add to the queue. A
            // packet for a connection that is not connected is dropped.
            std::vector<uint8_t> packet = std::move(c->m_localIncoming.front());
            c->m_localIncoming.pop_front();
            if (c->m_state == plNetConnection::State::Connected)
                c->OnDataPacket(packet.data(), packet.size());
        }
    }
    --m_processing;
    RemoveClosed();
}

// Feeds in one datagram that the caller already has, with the same size check and counts as one
// read from the socket.
void plNetInterface::ReceiveDatagram(const plNetAddress& from, const uint8_t* data, size_t size)
{
    ++m_stats.received;
    if (!data || size == 0 || size > plNetMaxPacketSize)
    {
        ++m_stats.malformed;
        CountRefused(from);
        return;
    }
    ++m_processing;
    HandleDatagram(from, data, size);
    --m_processing;
    RemoveClosed();
}

// Ticks all connections with one and the same time. The size is read again at each step, so a
// connection added during the walk is ticked too.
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
    // A tick can close a connection, and new ones may have been started since the last call, so
    // the receive thread's addresses are brought up to date.
    if (HasReceiveThread())
        UpdatePeerAddresses();
}

// Needs at least one byte, which the callers check. A break leads to the malformed count at the
// end; a well-formed answer that fits no connection counts as an unknown source instead.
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
        // 1 type byte, 8 of nonce and 4 of token.
        if (size != 13)
            break;
        c = FindPending(from, ReadU64(data + 1));
        // A second copy of the answer that comes while the accept is awaited is not acted on
        // again.
        if (!c || c->m_state != plNetConnection::State::AwaitingChallenge)
        {
            ++m_stats.unknownSource;
            CountRefused(from);
            return;
        }
        c->OnChallengeResponse(ReadU32(data + 9));
        return;
    case plNetPacketConnectReject:
    {
        // Type and nonce take 9 bytes, and at least one byte of text must follow. A reject is
        // taken in both waiting states.
        if (size < 10)
            break;
        c = FindPending(from, ReadU64(data + 1));
        if (!c)
        {
            ++m_stats.unknownSource;
            CountRefused(from);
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
        // 1 + 8 + 8 + 65 + 16 = 98 bytes, exactly what HandleConnectRequest builds.
        if (size != 1 + 8 + 8 + plNetPublicKeySize + plNetSealTagSize)
            break;
        c = FindPending(from, ReadU64(data + 1));
        if (!c || c->m_state != plNetConnection::State::AwaitingAccept)
        {
            ++m_stats.unknownSource;
            CountRefused(from);
            return;
        }
        c->OnAccept(data, size);
        return;
    case plNetPacketData:
        c = FindConnection(from);
        if (!c || c->m_state != plNetConnection::State::Connected)
        {
            ++m_stats.unknownSource;
            CountRefused(from);
            return;
        }
        c->OnDataPacket(data, size);
        return;
    default:
        break;
    }
    ++m_stats.malformed;
    CountRefused(from);
}

// Answers with the nonce and a token made from it and the sender's address, and keeps nothing but
// counts. The nonce lets the asking end find its handshake; the token lets this end check the
// later connect request.
void plNetInterface::HandleChallengeRequest(const plNetAddress& from, const uint8_t* data, size_t size)
{
    if (!m_allowsConnections || size != 9)
    {
        // An end that takes no connections counts the request as refused, whatever its size, but
        // not as malformed.
        if (m_allowsConnections)
            ++m_stats.malformed;
        CountRefused(from);
        return;
    }
    if (!TakeChallenge(from.ip, plNetGetMilliseconds()))
    {
        ++m_stats.overBudget;
        CountRefused(from);
        return;
    }
    CountAnswered(from);
    const uint64_t nonce = ReadU64(data + 1);
    std::vector<uint8_t> answer{plNetPacketChallengeResponse};
    PutU64(answer, nonce);
    PutU32(answer, ComputeClientIdentityToken(from, nonce));
    Send(from, std::move(answer));
}

// The server's half of the join, with the cheap checks first and the key exchange last. The new
// connection enters the list only after each step has succeeded; a request that fails on the way
// leaves none behind.
void plNetInterface::HandleConnectRequest(const plNetAddress& from, const uint8_t* data, size_t size)
{
    constexpr size_t fixed = 1 + 8 + 4 + plNetPublicKeySize;
    if (!m_allowsConnections || size < fixed)
    {
        if (m_allowsConnections)
            ++m_stats.malformed;
        CountRefused(from);
        return;
    }
    const uint64_t clientNonce = ReadU64(data + 1);
    // The right token shows that the sender received the challenge at the address it uses. Until
    // then nothing is sent back, so a made-up source address draws no answer from here.
    if (ReadU32(data + 9) != ComputeClientIdentityToken(from, clientNonce))
    {
        ++m_stats.badToken;
        CountRefused(from);
        return;
    }
    plNetConnection* existing = FindConnection(from);
    if (existing && existing->m_initiator)
        return; // this end is asking that address for a connection itself
    if (existing && existing->m_clientNonce == clientNonce)
    {
        // The accept was lost: the same answer again, while the join is pending and from the same
        // budget as a new request (copies of one request cost a send each, and could be aimed at
        // the address they claim to come from).
        if (existing->m_confirmed || existing->m_acceptPacket.empty())
        {
            CountRefused(from);
            return;
        }
        if (!TakeConnect(from.ip, plNetGetMilliseconds()))
        {
            ++m_stats.overBudget;
            CountRefused(from);
            return;
        }
        Send(from, existing->m_acceptPacket);
        return;
    }
    // A join pending from the same IP address, this very address and port included, is waited for
    // (the asking end sends its request again; the pending one is given up after 3 s when its client
    // never confirms it), and the work of a second is bounded, in all and per address.
    if (HasUnconfirmedFrom(from.ip) || CountUnconfirmed() >= plNetMaxUnconfirmed)
    {
        ++m_stats.pendingRefused;
        CountRefused(from);
        return;
    }
    // Taken before the earlier connection is ended: a request over budget must leave that one
    // alone.
    if (!TakeConnect(from.ip, plNetGetMilliseconds()))
    {
        ++m_stats.overBudget;
        CountRefused(from);
        return;
    }
    if (existing)
    {
        // The client started over: its earlier connection is gone (unnoticed when it never was a
        // player).
        existing->Terminate(plNetConnection::ReasonDuplicate, "", false, existing->m_confirmed);
    }
    // The key follows the type byte, the nonce and the token: 1 + 8 + 4 = 13.
    const uint8_t* clientKey = data + 13;
    std::string error;
    if (!plNetCheckPublicKey(clientKey, plNetPublicKeySize, error))
    {
        ++m_stats.refusedKeys;
        LogRefusedRequest(from, error);
        Send(from, RejectPacket(clientNonce, "Invalid key"));
        return;
    }
    plNetBitStream stream(data + fixed, size - fixed);
    std::string className;
    if (!stream.ReadString(className, 64))
    {
        ++m_stats.malformed;
        CountRefused(from);
        return;
    }
    const plNetConnectionFactory factory = plNetFindConnectionClass(className.c_str());
    if (!factory)
    {
        // The name is the peer's own text, so it is escaped for the log; the answer does not
        // repeat it.
        LogRefusedRequest(from, "unknown connection class '" + plNetEscapeText(className) + "'");
        Send(from, RejectPacket(clientNonce, "Unknown connection class"));
        return;
    }
    std::shared_ptr<plNetConnection> c = factory();
    if (!c)
        return;
    // Set before ReadConnectRequest, so that the connection class can see who is asking while it
    // decides.
    c->m_interface = this;
    c->m_remote = from;
    c->m_clientNonce = clientNonce;
    std::string rejectText;
    const bool accepted = c->ReadConnectRequest(stream, rejectText);
    // A class may accept without noticing that a read failed, so the stream's own state is checked
    // as well.
    if (!accepted || !stream.IsValid())
    {
        if (accepted)
            rejectText = "Invalid connect request";
        c->m_interface = nullptr;
        CountRefused(from);
        Send(from, RejectPacket(clientNonce, rejectText));
        return;
    }
    // A fresh key for this connection only; forgotten once the secret is agreed.
    uint8_t secret[plNetSecretSize];
    uint8_t serverKey[plNetPublicKeySize];
    uint8_t clientToServer[plNetKeySize];
    uint8_t serverToClient[plNetKeySize];
    const uint64_t serverNonce = plNetRandomU64();
    // The order matters: the key must exist before it is exported or used, and the directional
    // keys come from the secret. error stays empty when a step other than Agree fails, hence the
    // general text in the log.
    if (!c->m_key.Generate() || !c->m_key.ExportPublic(serverKey) ||
        !c->m_key.Agree(clientKey, plNetPublicKeySize, secret, error) ||
        !plNetDeriveKeys(secret, clientNonce, serverNonce, clientToServer, serverToClient))
    {
        LogRefusedRequest(from, error.empty() ? "no key exchange" : error);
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
    // The header is 1 + 8 + 8 + 65 = 82 bytes. It goes out readable, since the client needs the
    // nonce and public key in it to derive the keys, and is covered by the tag.
    const size_t headerSize = accept.size();
    // Grown before the seal takes its pointers, because a resize can move the bytes.
    accept.resize(headerSize + plNetSealTagSize);
    // The tag over the accept proves that this end agreed the same keys.
    plNetSeal(serverToClient, 1, 0, accept.data(), headerSize, nullptr, 0, accept.data() + headerSize);
    // This end sends with serverToClient and receives with clientToServer.
    c->StartServerEnd(*this, from, clientNonce, serverNonce, serverToClient, clientToServer);
    // A copy is kept for a client that asks again with the same nonce: it must get the same key
    // and server nonce, or the two ends would derive different keys.
    c->m_acceptPacket = accept;
    c->m_confirmed = false; // established once the client's first sealed packet opens
    AddConnection(c);
    Send(from, std::move(accept));
}
