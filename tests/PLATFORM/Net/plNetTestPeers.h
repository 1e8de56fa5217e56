/*
 * Gives network tests a connection, events and a ghosted object that record what happens to them
 * in plain public fields. A test calls tnRegisterClasses, connects interfaces and runs tnPump
 * until the recorded fields show the expected result. Events reach those fields by casting the
 * connection they are processed on to tnTestConnection, so they work with no other connection
 * class. A tnLossyLink can sit on an interface's sends to disturb the traffic in a repeatable way.
 */
#pragma once
// Peers for the network layer's tests: a connection class with a version check, events that record
// what arrived, a ghosted object with two mask bits, a seeded lossy link and a pump with a bound.
#include "PLATFORM/Net/plNetConnection.h"
#include "PLATFORM/Net/plNetEvent.h"
#include "PLATFORM/Net/plNetInterface.h"
#include "PLATFORM/Net/plNetObject.h"
#include "PLATFORM/Net/plNetSystem.h"

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The same class serves both ends of a link; IsInitiator decides which role an end takes once the
// connection stands.
class tnTestConnection : public plNetConnection
{
public:
    const char* GetClassName() const override { return "tnTestConnection"; }
    void WriteConnectRequest(plNetBitStream& stream) override
    {
        // The limit of 40 is the one ReadConnectRequest uses; keep the two equal.
        stream.WriteString(version, 40);
    }
    bool ReadConnectRequest(plNetBitStream& stream, std::string& rejectText) override
    {
        std::string v;
        stream.ReadString(v, 40);
        // Stored before the check, so a test can see which version came in even when it is
        // refused.
        received = v;
        // Compares with a fixed text, not with this end's own version field. Setting version to
        // "V2" on the initiator gets it refused, while setting it on the other end changes nothing
        // here.
        if (v != "V1")
        {
            rejectText = "&WrongVersion";
            return false;
        }
        return true;
    }
    void OnConnectionEstablished() override
    {
        established = true;
        if (!IsInitiator())
        {
            SetGhostFrom(true);
            // Without a scope object the server end never starts ghosting. The scope is set before
            // ActivateGhosting so that it is in place when ghosting begins.
            if (scope)
            {
                SetScopeObject(scope);
                ActivateGhosting();
            }
            // Hands the test a strong reference, which keeps this end alive for as long as the
            // test holds it. shared_from_this needs the object to be owned by a shared_ptr, as the
            // registered factory ensures with make_shared.
            if (s_lastServer)
                *s_lastServer = std::static_pointer_cast<tnTestConnection>(shared_from_this());
        }
        else
        {
            SetGhostTo(true);
        }
    }
    void OnConnectionRejected(int32_t reason, const std::string& text) override
    {
        rejected = true;
        rejectReason = reason;
        rejectText = text;
    }
    void OnConnectionTerminated(int32_t reason, const std::string& text) override
    {
        terminated = true;
        terminateReason = reason;
        terminateText = text;
    }

    std::string version = "V1";
    std::string received;
    bool established = false;
    bool rejected = false;
    // Starts at -1 and changes only in the callback; the flag above tells whether that has run.
    int32_t rejectReason = -1;
    std::string rejectText;
    bool terminated = false;
    int32_t terminateReason = -1;
    std::string terminateText;
    std::vector<uint32_t> numbers;     // guaranteed numbers in arrival order
    std::vector<uint32_t> loose;       // unguaranteed numbers
    std::vector<std::string> messages; // byte-buffer texts

    // Both statics are shared by every connection in the process and must be set before the
    // connection is established to have an effect. Reset them when a test ends: scope keeps its
    // object alive and would be ghosted by the next test too, and s_lastServer points at a
    // variable of the test that a later server end would still write to.
    static inline std::shared_ptr<plNetObject> scope;                 // what a server end ghosts
    static inline std::shared_ptr<tnTestConnection>* s_lastServer = nullptr; // the latest server end
};

// A guaranteed number, either way.
class tnNumberEvent : public plNetEvent
{
public:
    // The registered factory creates an empty event with this constructor, and Unpack then fills
    // in the value.
    tnNumberEvent() = default;
    explicit tnNumberEvent(uint32_t n) : value(n) {}
    const char* GetClassName() const override { return "tnNumberEvent"; }
    void Pack(plNetBitStream& s) const override { s.WriteBits(value, 32); }
    void Unpack(plNetBitStream& s) override { value = s.ReadBits(32); }
    // The cast is unchecked, so the event may only be processed on a tnTestConnection.
    void Process(plNetConnection& c) override { static_cast<tnTestConnection&>(c).numbers.push_back(value); }
    uint32_t value = 0;
};

// Inherits the 32-bit format and changes only the class name, under which it is registered as
// unguaranteed, and the list it lands in. Separate lists let a test accept gaps here while still
// demanding a complete numbers list.
class tnLooseEvent : public tnNumberEvent
{
public:
    using tnNumberEvent::tnNumberEvent;
    const char* GetClassName() const override { return "tnLooseEvent"; }
    void Process(plNetConnection& c) override { static_cast<tnTestConnection&>(c).loose.push_back(value); }
};

// A byte buffer, client to server only.
class tnUpEvent : public plNetEvent
{
public:
    tnUpEvent() = default;
    explicit tnUpEvent(std::string t) : text(std::move(t)) {}
    const char* GetClassName() const override { return "tnUpEvent"; }
    // Sends the text by pointer and size, so zero bytes inside it count as content.
    void Pack(plNetBitStream& s) const override { s.WriteByteBuffer(text.data(), text.size()); }
    void Unpack(plNetBitStream& s) override
    {
        std::vector<uint8_t> b;
        s.ReadByteBuffer(b);
        text.assign(b.begin(), b.end());
    }
    void Process(plNetConnection& c) override { static_cast<tnTestConnection&>(c).messages.push_back(text); }
    std::string text;
};

// An event that never reads on the far end: every packet carrying it is bad there.
class tnBrokenEvent : public plNetEvent
{
public:
    const char* GetClassName() const override { return "tnBrokenEvent"; }
    void Pack(plNetBitStream& s) const override { s.WriteBits(1, 8); }
    void Unpack(plNetBitStream& s) override { s.SetError(); }
    // The marker 999999 turns up in numbers only if the event is processed although its Unpack set
    // the stream's error.
    void Process(plNetConnection& c) override { static_cast<tnTestConnection&>(c).numbers.push_back(999999); }
};

// Two pieces of state: mask bit 1 the score, mask bit 2 the title.
class tnScoreObject : public plNetObject
{
public:
    const char* GetClassName() const override { return "tnScoreObject"; }
    // Each field is preceded by a flag that says whether it follows. With mask 2 the stream holds
    // a cleared flag, a set flag and the title. Assigning score or title marks no mask bit by
    // itself, so whoever changes a field must also see to its bit.
    uint32_t PackUpdate(plNetConnection&, uint32_t mask, plNetBitStream& s, bool initial) override
    {
        if (initial)
            ++initialsPacked;
        if (s.WriteFlag(mask & 1u))
            s.WriteBits(score, 16);
        if (s.WriteFlag(mask & 2u))
            s.WriteString(title);
        return 0;
    }
    // Must read the flags and fields in the order PackUpdate writes them. A cleared flag leaves
    // the earlier value standing.
    bool UnpackUpdate(plNetConnection&, plNetBitStream& s, bool initial) override
    {
        if (initial)
            ++initialsRead;
        if (s.ReadFlag())
            score = s.ReadBits(16);
        if (s.ReadFlag())
            s.ReadString(title);
        // The validity check comes last, so score or title may already have been overwritten when
        // this returns false.
        return s.IsValid();
    }
    bool OnGhostAdd(plNetConnection&) override
    {
        ++added;
        return true;
    }
    void OnGhostAvailable(plNetConnection&) override { ++available; }

    uint32_t score = 0;
    std::string title;
    // The packing counter rises on the source object, once per initial update written, while the
    // other three rise on the ghost's side.
    int initialsPacked = 0;
    int initialsRead = 0;
    int added = 0;
    int available = 0;
};

// Any test may call this first. The static in an inline function is one variable for the whole
// program, so registration happens once even when several test files include this header.
inline void tnRegisterClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    plNetRegisterConnectionClass("tnTestConnection", []() -> std::shared_ptr<plNetConnection> {
        return std::make_shared<tnTestConnection>();
    });
    plNetRegisterEvent("tnNumberEvent", plNetDirection::Any, plNetGuarantee::GuaranteedOrdered,
                       []() -> std::unique_ptr<plNetEvent> { return std::make_unique<tnNumberEvent>(); });
    plNetRegisterEvent("tnLooseEvent", plNetDirection::Any, plNetGuarantee::Unguaranteed,
                       []() -> std::unique_ptr<plNetEvent> { return std::make_unique<tnLooseEvent>(); });
    // The only event limited to one direction.
    plNetRegisterEvent("tnUpEvent", plNetDirection::ClientToServer, plNetGuarantee::GuaranteedOrdered,
                       []() -> std::unique_ptr<plNetEvent> { return std::make_unique<tnUpEvent>(); });
    plNetRegisterEvent("tnBrokenEvent", plNetDirection::Any, plNetGuarantee::GuaranteedOrdered,
                       []() -> std::unique_ptr<plNetEvent> { return std::make_unique<tnBrokenEvent>(); });
    plNetRegisterObjectClass("tnScoreObject", []() -> std::shared_ptr<plNetObject> {
        return std::make_shared<tnScoreObject>();
    });
}

// A lossy link for one interface's sends: a seeded share of the datagrams is dropped, some are sent
// twice and some held back and sent after later ones.
class tnLossyLink
{
public:
    // The shares are probabilities from 0 to 1, tested one after another. With drop 0.2 and
    // reorder 0.25, 20% are dropped, a quarter of the other 80% (20% of the total) are held and
    // 60% go straight out; duplicate applies to those 60% only.
    tnLossyLink(plNetInterface& iface, uint32_t seed, double drop, double duplicate, double reorder)
        : m_iface(iface), m_random(seed), m_drop(drop), m_duplicate(duplicate), m_reorder(reorder)
    {
        // The filter keeps a pointer to this link, so the link must stay at its address while
        // installed, and the interface must outlive it because the destructor clears the filter.
        iface.SetSendFilter([this](const plNetAddress& to, std::vector<uint8_t> bytes) { Take(to, std::move(bytes)); });
    }
    ~tnLossyLink() { m_iface.SetSendFilter(nullptr); }

    void Take(const plNetAddress& to, std::vector<uint8_t> bytes)
    {
        // The same seed repeats the same decisions only for the same sequence of sends, because
        // the number of draws per datagram depends on the path taken.
        std::uniform_real_distribution<double> u(0.0, 1.0);
        if (u(m_random) < m_drop)
            return;
        if (u(m_random) < m_reorder)
        {
            m_held.push_back({to, bytes});
            return;
        }
        m_iface.SendDatagram(to, bytes.data(), bytes.size());
        if (u(m_random) < m_duplicate)
            m_iface.SendDatagram(to, bytes.data(), bytes.size());
        // A held datagram goes out after this later one.
        if (!m_held.empty() && u(m_random) < 0.5)
        {
            // At most one held datagram leaves per call, oldest first. Release needs a later
            // datagram that is sent straight out, so whatever is still held when traffic stops is
            // in effect lost.
            m_iface.SendDatagram(m_held.front().first, m_held.front().second.data(), m_held.front().second.size());
            m_held.erase(m_held.begin());
        }
    }

private:
    plNetInterface& m_iface;
    std::mt19937 m_random;
    double m_drop, m_duplicate, m_reorder;
    std::vector<std::pair<plNetAddress, std::vector<uint8_t>>> m_held;
};

// Runs the interfaces until done() or the bound (ms of the clock) passes; true when done.
inline bool tnPump(const std::vector<plNetInterface*>& interfaces, const std::function<bool()>& done,
                   uint32_t boundMs = 10000)
{
    // The bound is tested between rounds only, so one long round or a slow done() can overrun it.
    const uint32_t start = plNetGetMilliseconds();
    while (plNetTimeSince(plNetGetMilliseconds(), start) < boundMs)
    {
        // Every interface gets a full turn before done() is asked, so the condition sees all ends
        // after the same round.
        for (plNetInterface* i : interfaces)
        {
            i->CheckIncomingPackets();
            i->ProcessConnections();
        }
        if (done())
            return true;
        // Lets real time pass for timers that follow the clock and keeps the loop from using a
        // whole core.
        timespec pause{0, 1000000}; // 1 ms
        nanosleep(&pause, nullptr);
    }
    // One last look, since the condition may have come true during the final pause; with a bound
    // of 0 this is the only check and no round runs.
    return done();
}
