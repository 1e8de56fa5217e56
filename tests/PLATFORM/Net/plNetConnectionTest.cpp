/*
 * Tests the network layer over loopback sockets, and its stranger sampling and text escaping by
 * direct calls. In the main fixture a server and a client interface exchange real datagrams while
 * Pump runs them; test connections record what reaches them, and the server's end appears in
 * m_serverEnd through a static pointer. A scope object has to be set before the connection is
 * made. RawClient builds handshake packets by hand to send what an ordinary connection would not,
 * and plNetBudgetTest hands a host datagrams from invented addresses. Results are read from
 * recorded fields and from differences between counter snapshots.
 */
#include "plNetTestPeers.h"

#include "PLATFORM/Net/plNetCrypto.h"
#include "PLATFORM/Net/plNetSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// The expected content of a run of numbered events: Range(3) is {0, 1, 2}. Comparing a whole
// vector with it catches a missing, a repeated and a misplaced number in one check.
std::vector<uint32_t> Range(uint32_t n)
{
    std::vector<uint32_t> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = i;
    return v;
}

// Both interfaces are members, so each test starts with fresh sockets, connections and counters.
// What tnTestConnection keeps in static fields outlives a test and has to be put back in TearDown.
class plNetConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before every test of the fixture, and again in the budget fixture, so the
        // registration has to bear being repeated in one process.
        tnRegisterClasses();
        plNetInterface::SetLogHandler([](const char* line) { s_log.push_back(line); });
        // The log is static and still holds the previous test's lines; tests that count lines or
        // expect some need it empty here.
        s_log.clear();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a socket
        // that did not open. TearDown still runs.
        ASSERT_TRUE(m_server.IsOpen()) << m_server.GetError();
        ASSERT_TRUE(m_client.IsOpen()) << m_client.GetError();
        // Without this the server leaves requests unanswered and a client can only time out, as
        // one of the tests below shows.
        m_server.SetAllowsConnections(true);
        // From here on a server end that a client brings about is stored in m_serverEnd. The
        // static pointer aims into this fixture object, so it must not outlive it.
        tnTestConnection::s_lastServer = &m_serverEnd;
    }
    void TearDown() override
    {
        // Done while m_serverEnd still exists: the members, interfaces included, are destroyed
        // only after TearDown, and nothing may write through the pointer then. Dropping the scope
        // object keeps it from being ghosted in the next test.
        tnTestConnection::s_lastServer = nullptr;
        tnTestConnection::scope.reset();
        plNetInterface::SetLogHandler(nullptr);
    }

    // The interfaces ask for port 0 and the system picks a free one, so the real address is known
    // only from the open socket.
    plNetAddress ServerAddress() const { return m_server.GetLocalAddress(); }
    // Runs both interfaces until done holds or boundMs has passed, and tells which it was. The
    // bound only limits how long a failing test hangs; a passing one goes on as soon as its
    // condition holds.
    bool Pump(const std::function<bool()>& done, uint32_t boundMs = 10000)
    {
        return tnPump({&m_server, &m_client}, done, boundMs);
    }
    // Connects an honest client and waits until both ends are established.
    std::shared_ptr<tnTestConnection> Join()
    {
        // Uses EXPECT rather than ASSERT because gtest's fatal checks work only in functions
        // returning void. A failed join therefore still returns a connection, and some tests
        // assert IsEstablished again before going on.
        auto c = std::make_shared<tnTestConnection>();
        EXPECT_TRUE(c->Connect(m_client, ServerAddress()));
        // m_serverEnd is null until the server's end reports itself, so it is tested before it is
        // dereferenced. Waiting for both ends matters, since the two need not be established at
        // the same moment.
        EXPECT_TRUE(Pump([&] { return c->established && m_serverEnd && m_serverEnd->established; }));
        return c;
    }

    // Static so that the log handler, a lambda without captures, can reach it.
    static inline std::vector<std::string> s_log;
    plNetInterface m_server{plNetAddress::Loopback(0)};
    plNetInterface m_client{plNetAddress::Loopback(0)};
    // Shared ownership keeps the server's end readable after the interface has dropped it; the
    // disconnect tests look at its reason and text at that point.
    std::shared_ptr<tnTestConnection> m_serverEnd;
};

TEST_F(plNetConnectionTest, AClientJoinsAndGuaranteedEventsArriveInOrderBothWays)
{
    auto c = Join();
    ASSERT_TRUE(c->IsEstablished());
    EXPECT_TRUE(c->IsInitiator());
    EXPECT_FALSE(m_serverEnd->IsInitiator());
    EXPECT_EQ(m_serverEnd->received, "V1");
    // The server sees the client under the address of the client interface's own socket: a
    // connection opens no socket for itself.
    EXPECT_EQ(m_serverEnd->GetRemoteAddress(), m_client.GetLocalAddress());

    // The two directions use different ranges, 0 to 299 up and 1000 to 1299 down, so an event
    // delivered to the wrong end would show in the numbers.
    for (uint32_t i = 0; i < 300; ++i)
    {
        ASSERT_TRUE(c->PostEvent(std::make_shared<tnNumberEvent>(i)));
        ASSERT_TRUE(m_serverEnd->PostEvent(std::make_shared<tnNumberEvent>(1000 + i)));
    }
    ASSERT_TRUE(c->PostEvent(std::make_shared<tnUpEvent>("hello")));
    // Besides the arrivals this waits until the client has no event pending, so the round trip
    // time is read after traffic has gone both ways.
    ASSERT_TRUE(Pump([&] { return m_serverEnd->numbers.size() == 300 && c->numbers.size() == 300 &&
                                  m_serverEnd->messages.size() == 1 && c->GetPendingEventCount() == 0; }));
    EXPECT_EQ(m_serverEnd->numbers, Range(300));
    EXPECT_EQ(c->numbers.front(), 1000u);
    EXPECT_EQ(c->numbers.back(), 1299u);
    EXPECT_EQ(m_serverEnd->messages[0], "hello");
    EXPECT_GT(c->GetRoundTripTime(), 0.0f);
}

TEST_F(plNetConnectionTest, EventsAreRefusedAtPostingWhenTheyMayNotGo)
{
    auto c = Join();
    // From the server's end, a client-to-server event; and anything too large for a packet.
    EXPECT_FALSE(m_serverEnd->PostEvent(std::make_shared<tnUpEvent>("no")));
    // Differs from an event that is accepted elsewhere only in its class name, so the refusal can
    // only come from that name not being registered.
    class Unknown : public tnNumberEvent
    {
        const char* GetClassName() const override { return "NotRegistered"; }
    };
    EXPECT_FALSE(c->PostEvent(std::make_shared<Unknown>()));
    EXPECT_FALSE(c->PostEvent(std::make_shared<tnUpEvent>(std::string(1024, 'x')))); // above a byte buffer
    // The longest text that still goes: 1023 characters pass and 1024 are refused, which pins the
    // limit from both sides.
    EXPECT_TRUE(c->PostEvent(std::make_shared<tnUpEvent>(std::string(1023, 'x'))));
    auto idle = std::make_shared<tnTestConnection>();
    EXPECT_FALSE(idle->PostEvent(std::make_shared<tnNumberEvent>(1))); // not connected
    // Also shows that a refused event is not queued. Had the 1024-character text been kept, it
    // would have arrived ahead of this one and messages[0] would have the wrong size.
    ASSERT_TRUE(Pump([&] { return m_serverEnd->messages.size() == 1; }));
    EXPECT_EQ(m_serverEnd->messages[0].size(), 1023u);
}

TEST_F(plNetConnectionTest, ARejectedRequestBringsItsTextToTheClient)
{
    auto c = std::make_shared<tnTestConnection>();
    // The version is part of the connect request, and the server's connection turns this one down.
    // The reason code and the text both have to reach the client, and neither side may keep a
    // connection.
    c->version = "V0";
    ASSERT_TRUE(c->Connect(m_client, ServerAddress()));
    ASSERT_TRUE(Pump([&] { return c->rejected; }));
    EXPECT_EQ(c->rejectReason, plNetConnection::ReasonRejected);
    EXPECT_EQ(c->rejectText, "&WrongVersion");
    EXPECT_FALSE(c->established);
    EXPECT_EQ(c->GetState(), plNetConnection::State::Closed);
    EXPECT_TRUE(m_server.GetConnections().empty());
}

TEST_F(plNetConnectionTest, AnInterfaceThatRefusesConnectionsLetsTheHandshakeTimeOut)
{
    // A refusing interface does not answer at all, so the client ends with ReasonTimedOut and not
    // with ReasonRejected. It has to use up its resends first, hence a bound above the default.
    m_server.SetAllowsConnections(false);
    auto c = std::make_shared<tnTestConnection>();
    ASSERT_TRUE(c->Connect(m_client, ServerAddress()));
    ASSERT_TRUE(Pump([&] { return c->rejected; }, 15000));
    EXPECT_EQ(c->rejectReason, plNetConnection::ReasonTimedOut);
}

TEST_F(plNetConnectionTest, AHandshakeWithAPortNobodyListensOnEndsAtTheSystemsWord)
{
    // Finds a port that exists but has no listener: the inner block opens a socket on a port
    // chosen by the system, notes the address, and ends the socket's life before the client
    // connects.
    plNetAddress closed;
    {
        plNetSocket gone;
        ASSERT_TRUE(gone.Open(plNetAddress::Loopback(0)));
        closed = gone.GetLocalAddress();
    }
    auto c = std::make_shared<tnTestConnection>();
    ASSERT_TRUE(c->Connect(m_client, closed));
    // Long before the resends would give up.
    ASSERT_TRUE(Pump([&] { return c->rejected; }, 3000));
    // Unreachable and not timed out: on loopback the system reports the closed port back to the
    // sending socket, and the handshake ends on that report.
    EXPECT_EQ(c->rejectReason, plNetConnection::ReasonUnreachable);
    EXPECT_EQ(c->GetState(), plNetConnection::State::Closed);
}

TEST_F(plNetConnectionTest, OwnDisconnectIsReasonFiveHereAndRemoteDisconnectThere)
{
    auto c = Join();
    // The own end is terminated inside this call, before any pumping, while the other end learns
    // of it only from a packet. That is why the first two checks need no Pump and the later ones
    // do.
    c->Disconnect("bye");
    EXPECT_TRUE(c->terminated);
    EXPECT_EQ(c->terminateReason, plNetConnection::ReasonSelfDisconnect);
    ASSERT_TRUE(Pump([&] { return m_serverEnd->terminated; }));
    EXPECT_EQ(m_serverEnd->terminateReason, plNetConnection::ReasonRemoteDisconnect);
    EXPECT_EQ(m_serverEnd->terminateText, "bye");
    // Both interfaces let go of the connection in the end. The objects live on through the test's
    // own pointers.
    EXPECT_TRUE(Pump([&] { return m_server.GetConnections().empty() && m_client.GetConnections().empty(); }));
}

TEST_F(plNetConnectionTest, APeerThatFallsSilentTimesOutWithReasonZero)
{
    auto c = Join();
    // Pings 30 ms apart with three allowed to go unanswered: the connection should be gone after
    // roughly a tenth of a second, far inside the 5 second bound.
    c->SetPingTimeouts(30, 3);
    // Only the client runs: the server end never answers its pings.
    ASSERT_TRUE(tnPump({&m_client}, [&] { return c->terminated; }, 5000));
    EXPECT_EQ(c->terminateReason, plNetConnection::ReasonTimedOut);
}

TEST_F(plNetConnectionTest, AnsweredPingsKeepAQuietConnectionUp)
{
    auto c = Join();
    // Room for a loaded machine: a time-out needs four unanswered pings 50 ms apart.
    c->SetPingTimeouts(50, 4);
    m_serverEnd->SetPingTimeouts(50, 4);
    const uint32_t start = plNetGetMilliseconds();
    // The result of Pump is not used, as the passing of time is the expected way out. 600 ms is
    // twelve ping periods, three times the 200 ms of silence that would end the connection.
    Pump([&] { return c->terminated || plNetTimeSince(plNetGetMilliseconds(), start) > 600; });
    EXPECT_FALSE(c->terminated);
    EXPECT_FALSE(m_serverEnd->terminated);
}

TEST_F(plNetConnectionTest, TheScopeObjectIsGhostedWithItsInitialStateThenItsChangedBits)
{
    auto object = std::make_shared<tnScoreObject>();
    object->score = 42;
    object->title = "lobby";
    // Set before Join, so that the server's end has its scope object from the start.
    tnTestConnection::scope = object;
    auto c = Join();
    // Waits for both sides: the ghost standing at the client, and the server's object having been
    // told that its ghost is available.
    ASSERT_TRUE(Pump([&] { return c->GetFirstGhost() && object->available == 1; }));
    // The ghost is a separate object that belongs to the client's connection. The raw pointer may
    // be used only until the Disconnect at the end of this test.
    auto* ghost = static_cast<tnScoreObject*>(c->GetFirstGhost());
    EXPECT_TRUE(ghost->IsGhost());
    EXPECT_EQ(ghost->score, 42u);
    EXPECT_EQ(ghost->title, "lobby");
    EXPECT_EQ(ghost->added, 1);
    EXPECT_EQ(ghost->initialsRead, 1);
    EXPECT_TRUE(m_serverEnd->IsGhostAvailable(*object));
    // The first ghost gets index 0, and an index with no ghost behind it gives null, not an error.
    EXPECT_EQ(c->GetGhost(0), ghost);
    EXPECT_EQ(c->GetGhost(1), nullptr);

    // Only the marked bit travels: the title changes here without its bit and stays old there.
    object->score = 7;
    object->title = "unsent";
    // Bit 1 stands for the score and bit 2 for the title. An update carries only the marked
    // fields, so a setter that forgets its bit leaves the ghost stale.
    object->SetMaskBits(1);
    ASSERT_TRUE(Pump([&] { return ghost->score == 7; }));
    EXPECT_EQ(ghost->title, "lobby");
    // The title was changed before its bit was marked, and the new text still arrives: the update
    // takes the value held when it is written, not one saved earlier.
    object->SetMaskBits(2);
    ASSERT_TRUE(Pump([&] { return ghost->title == "unsent"; }));
    // The two updates changed the existing ghost; neither made or added a second one.
    EXPECT_EQ(ghost->added, 1);

    // The ghost goes with its connection.
    c->Disconnect("");
    EXPECT_EQ(c->GetFirstGhost(), nullptr);
}

TEST_F(plNetConnectionTest, ALossyLinkStillDeliversEveryGuaranteedEventOnceInOrderAndTheGhost)
{
    // The seeds make the link's misbehaviour repeatable. Three of them give three patterns, and
    // the trace names the seed of a failing pass.
    for (uint32_t seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        // Each pass has its own interfaces, so counters start at zero and packets of an earlier
        // pass cannot stray in. The links are declared after them and so are destroyed before
        // them.
        plNetInterface server{plNetAddress::Loopback(0)};
        plNetInterface client{plNetAddress::Loopback(0)};
        server.SetAllowsConnections(true);
        tnLossyLink up(client, seed, 0.3, 0.1, 0.1);
        // A different seed from the upward link's, so that the two directions do not lose the same
        // packets in step.
        tnLossyLink down(server, seed + 100, 0.3, 0.1, 0.1);
        auto object = std::make_shared<tnScoreObject>();
        object->score = 1;
        tnTestConnection::scope = object;
        // Without this the server end of the previous pass would satisfy the wait below, and the
        // events would be posted to a dead connection.
        m_serverEnd.reset();
        auto c = std::make_shared<tnTestConnection>();
        ASSERT_TRUE(c->Connect(client, server.GetLocalAddress()));
        ASSERT_TRUE(tnPump({&server, &client}, [&] { return c->established && m_serverEnd; }, 20000));
        for (uint32_t i = 0; i < 400; ++i)
        {
            c->PostEvent(std::make_shared<tnNumberEvent>(i));
            m_serverEnd->PostEvent(std::make_shared<tnNumberEvent>(i));
            c->PostEvent(std::make_shared<tnLooseEvent>(i));
            // Marks the score at 0, 50 and so on up to 350, the last multiple of 50 below 400.
            // Values in between may be skipped, as only the latest state must arrive; that is why
            // the wait is for 350.
            if (i % 50 == 0)
            {
                object->score = i;
                object->SetMaskBits(1);
            }
        }
        ASSERT_TRUE(tnPump({&server, &client},
                           [&] {
                               const auto* g = static_cast<const tnScoreObject*>(c->GetFirstGhost());
                               // At least 400 rather than exactly 400: an event delivered twice
                               // then ends the wait and fails in the comparison with Range, which
                               // tells more than a time-out.
                               return m_serverEnd->numbers.size() >= 400 && c->numbers.size() >= 400 && g &&
                                      g->score == 350;
                           },
                           30000));
        EXPECT_EQ(m_serverEnd->numbers, Range(400));
        EXPECT_EQ(c->numbers, Range(400));
        EXPECT_LT(m_serverEnd->loose.size(), 400u); // some were lost, none came twice
        // Strictly rising numbers mean that no loose event came twice and none came after a later
        // one. Gaps are allowed.
        for (size_t i = 1; i < m_serverEnd->loose.size(); ++i)
            EXPECT_LT(m_serverEnd->loose[i - 1], m_serverEnd->loose[i]);
        // The ghost was added once, though the packets around its creation could be lost or
        // doubled.
        EXPECT_EQ(static_cast<const tnScoreObject*>(c->GetFirstGhost())->added, 1);
        // Guards the test itself: with no duplicate seen, the pass would have shown nothing about
        // dropping them.
        EXPECT_GT(server.GetStats().replayed + client.GetStats().replayed, 0u); // duplicates were dropped
        // What a poor link does must not count as bad packets, since enough of those drop a
        // connection.
        EXPECT_EQ(server.GetStats().badPackets + client.GetStats().badPackets, 0u);
        EXPECT_FALSE(c->terminated);
    }
}

TEST_F(plNetConnectionTest, ForgedReplayedAndReflectedPacketsAreDroppedUnread)
{
    std::vector<std::vector<uint8_t>> upward, downward;
    // A send filter gets the packet in place of the socket, so it has to send it on itself.
    // SendDatagram goes out directly and does not come back to the filter.
    m_client.SetSendFilter([&](const plNetAddress& to, std::vector<uint8_t> bytes) {
        upward.push_back(bytes);
        m_client.SendDatagram(to, bytes.data(), bytes.size());
    });
    m_server.SetSendFilter([&](const plNetAddress& to, std::vector<uint8_t> bytes) {
        downward.push_back(bytes);
        m_server.SendDatagram(to, bytes.data(), bytes.size());
    });
    auto c = Join();
    ASSERT_TRUE(c->PostEvent(std::make_shared<tnNumberEvent>(5)));
    ASSERT_TRUE(Pump([&] { return m_serverEnd->numbers.size() == 1 && c->GetPendingEventCount() == 0; }));
    // The filters refer to vectors that end with this test body, while the interfaces live on
    // until the fixture goes. Taking them off also keeps the packets sent below out of the
    // recordings.
    m_client.SetSendFilter(nullptr);
    m_server.SetSendFilter(nullptr);

    std::vector<uint8_t> withEvent; // the client's data packet that carried the event
    for (const auto& p : upward)
    {
        // Takes the largest data packet, on the ground that the one with the event is longer than
        // those that only keep the connection going.
        if (p[0] == plNetPacketData && p.size() > withEvent.size())
            withEvent = p;
    }
    std::vector<uint8_t> fromServer;
    for (const auto& p : downward)
    {
        if (p[0] == plNetPacketData)
            fromServer = p;
    }
    ASSERT_FALSE(withEvent.empty());
    ASSERT_FALSE(fromServer.empty());
    // A snapshot to compare with: the handshake and the first event have already moved some
    // counters.
    const plNetInterface::Stats before = m_server.GetStats();

    // Replayed as it was, altered, reflected back to its sender, made up, and sent from elsewhere.
    m_client.SendDatagram(ServerAddress(), withEvent.data(), withEvent.size());
    // One flipped bit at the end is enough to keep the packet from opening. Byte 1 belongs to the
    // counter, so with 3 in it the copy claims 103.
    std::vector<uint8_t> altered = withEvent;
    altered.back() ^= 1;
    altered[1] += 100; // a counter no one has used, so the replay window does not hide the tampering
    m_client.SendDatagram(ServerAddress(), altered.data(), altered.size());
    // A packet the server sealed itself must not open when it comes back as if the client had sent
    // it. Its counter is moved too, so that it is not counted as a replay instead.
    std::vector<uint8_t> reflected = fromServer;
    reflected[1] += 100;
    m_client.SendDatagram(ServerAddress(), reflected.data(), reflected.size());
    std::vector<uint8_t> madeUp(60, 0x5A);
    madeUp[0] = plNetPacketData;
    m_client.SendDatagram(ServerAddress(), madeUp.data(), madeUp.size());
    // The very same bytes from another port. Connections are found by source address, so this one
    // counts as an unknown source and never gets as far as the replay check.
    plNetInterface stranger{plNetAddress::Loopback(0)};
    stranger.SendDatagram(ServerAddress(), withEvent.data(), withEvent.size());
    const uint8_t unknownType[] = {200, 1, 2};
    stranger.SendDatagram(ServerAddress(), unknownType, sizeof unknownType);

    ASSERT_TRUE(Pump([&] {
        // Six datagrams were sent: the replay, three that do not open, and the stranger's two.
        // More may arrive, as the connection's own traffic is counted as well, hence at least six.
        const plNetInterface::Stats& s = m_server.GetStats();
        return s.received >= before.received + 6;
    }));
    const plNetInterface::Stats& s = m_server.GetStats();
    EXPECT_EQ(s.replayed, before.replayed + 1);
    EXPECT_EQ(s.unopened, before.unopened + 3);   // altered, reflected, made up
    EXPECT_EQ(s.unknownSource, before.unknownSource + 1);
    EXPECT_EQ(s.malformed, before.malformed + 1);
    EXPECT_EQ(s.badPackets, 0u); // none of them counts against the honest connection
    // Still a single 5: the replayed packet did not run its event again.
    EXPECT_EQ(m_serverEnd->numbers, std::vector<uint32_t>{5});
    EXPECT_TRUE(m_serverEnd->IsEstablished());

    // The connection still works.
    ASSERT_TRUE(c->PostEvent(std::make_shared<tnNumberEvent>(6)));
    ASSERT_TRUE(Pump([&] { return m_serverEnd->numbers.size() == 2; }));
}

TEST_F(plNetConnectionTest, TenPacketsThatFailToReadDropTheConnection)
{
    auto c = Join();
    // The event is guaranteed, so one post is enough to produce the whole series: it stays
    // unacknowledged, is resent, and each copy adds one to the server's count until the limit is
    // met.
    ASSERT_TRUE(c->PostEvent(std::make_shared<tnBrokenEvent>()));
    // The packet is sent again each time it is not acknowledged, and each copy is bad on arrival.
    ASSERT_TRUE(Pump([&] { return m_serverEnd->terminated && c->terminated; }, 20000));
    EXPECT_EQ(m_serverEnd->terminateReason, plNetConnection::ReasonError);
    EXPECT_EQ(m_serverEnd->GetBadPacketCount(), plNetMaxBadPackets);
    // The client did nothing wrong by its own account. It is told of the end by the server and so
    // sees a remote disconnect, not an error.
    EXPECT_EQ(c->terminateReason, plNetConnection::ReasonRemoteDisconnect);
    EXPECT_TRUE(m_serverEnd->numbers.empty()); // the broken event never ran
}

// A raw socket plays the asking end, to send what an honest client never would.
// A connect request as a client sends it: nonce, token, public key, connection class and version.
std::vector<uint8_t> ConnectRequest(uint64_t nonce, uint32_t token, const uint8_t key[plNetPublicKeySize],
                                    const char* className = "tnTestConnection")
{
    // The layout is one byte of type, eight of nonce, four of token, then the public key from byte
    // 13 on, then the two strings as a bit stream.
    std::vector<uint8_t> request{plNetPacketConnectRequest};
    // Lowest byte first: the nonce 0x1122334455667788 goes out as 88 77 66 55 44 33 22 11. The
    // token follows in the same order.
    for (int i = 0; i < 8; ++i)
        request.push_back(static_cast<uint8_t>(nonce >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        request.push_back(static_cast<uint8_t>(token >> (8 * i)));
    request.insert(request.end(), key, key + plNetPublicKeySize);
    plNetBitStream fields;
    fields.WriteString(className, 64);
    fields.WriteString("V1", 40);
    request.insert(request.end(), fields.GetBytes().begin(), fields.GetBytes().end());
    return request;
}

// One asker with its own socket, so each object is a new port to the server. The order is
// Challenge first, then SendRequest with the token it gave. The server answers only while
// something runs it; Receive does so, Drain does not.
class RawClient
{
public:
    explicit RawClient(const plNetAddress& server, uint64_t nonce = 0x1122334455667788ull)
        : m_server(server), m_nonce(nonce)
    {
        m_socket.Open(plNetAddress::Loopback(0));
    }

    // The challenge's token for a fresh nonce; 0 when no answer came.
    uint32_t Challenge(plNetInterface& serverIface)
    {
        std::vector<uint8_t> request{plNetPacketChallengeRequest};
        for (int i = 0; i < 8; ++i)
            request.push_back(static_cast<uint8_t>(m_nonce >> (8 * i)));
        m_socket.SendTo(m_server, request.data(), request.size());
        std::vector<uint8_t> answer;
        // A challenge response is 13 bytes: the type, the nonce of eight bytes and the token of
        // four. Anything else counts as no answer, and callers check for the 0.
        if (!Receive(serverIface, answer) || answer.size() != 13 || answer[0] != plNetPacketChallengeResponse)
            return 0;
        // The token sits in bytes 9 to 12, lowest first: 01 02 03 04 is 0x04030201. The cast keeps
        // the top byte out of the sign bit of an int.
        return answer[9] | answer[10] << 8 | answer[11] << 16 | static_cast<uint32_t>(answer[12]) << 24;
    }
    // The token is passed in rather than remembered, so that a test can send a wrong one or repeat
    // a request exactly.
    void SendRequest(uint32_t token, const uint8_t key[plNetPublicKeySize], const char* className = "tnTestConnection")
    {
        const std::vector<uint8_t> request = ConnectRequest(m_nonce, token, key, className);
        m_socket.SendTo(m_server, request.data(), request.size());
    }
    bool Receive(plNetInterface& serverIface, std::vector<uint8_t>& out)
    {
        uint8_t buffer[2048];
        // The socket is polled between the server's turns, since the answer can come only once the
        // server has run. The output is left alone when nothing arrives within three seconds.
        return tnPump({&serverIface}, [&] {
            plNetAddress from;
            const int32_t n = m_socket.ReceiveFrom(from, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            out.assign(buffer, buffer + n);
            return true;
        }, 3000);
    }

    void SendRaw(const std::vector<uint8_t>& bytes) { m_socket.SendTo(m_server, bytes.data(), bytes.size()); }
    // What waits on the socket now, without pumping anyone.
    std::vector<std::vector<uint8_t>> Drain()
    {
        std::vector<std::vector<uint8_t>> all;
        uint8_t buffer[2048];
        plNetAddress from;
        for (int32_t n; (n = m_socket.ReceiveFrom(from, buffer, sizeof buffer)) > 0;)
            all.emplace_back(buffer, buffer + n);
        return all;
    }

private:
    plNetSocket m_socket;
    plNetAddress m_server;
    // The server's token is bound to the sender's address and this nonce, so the challenge and the
    // connect request have to carry the same one.
    uint64_t m_nonce;
};

TEST_F(plNetConnectionTest, ConnectKeysOffTheCurveAreRefusedWhileAnHonestClientJoins)
{
    plNetKeyPair real;
    ASSERT_TRUE(real.Generate());
    uint8_t good[plNetPublicKeySize];
    ASSERT_TRUE(real.ExportPublic(good));
    uint8_t offCurve[plNetPublicKeySize];
    std::memcpy(offCurve, good, sizeof good);
    // Only one bit differs from a real key, so length and first byte are right and the refusal has
    // to come from checking the point itself.
    offCurve[64] ^= 1;
    uint8_t xAtP[plNetPublicKeySize];
    std::memcpy(xAtP, good, sizeof good);
    const uint8_t p[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Overwrites bytes 1 to 32 and keeps the first byte and the last 32 of the real key.
    std::memcpy(xAtP + 1, p, 32);

    RawClient raw(ServerAddress());
    // One token serves all the requests below, as neither the address nor the nonce changes.
    const uint32_t token = raw.Challenge(m_server);
    ASSERT_NE(token, 0u);
    for (const uint8_t* key : {offCurve, xAtP})
    {
        raw.SendRequest(token, key);
        std::vector<uint8_t> answer;
        ASSERT_TRUE(raw.Receive(m_server, answer));
        EXPECT_EQ(answer[0], plNetPacketConnectReject);
    }
    EXPECT_EQ(m_server.GetStats().refusedKeys, 2u);
    EXPECT_TRUE(m_server.GetConnections().empty());
    EXPECT_FALSE(s_log.empty());

    // A wrong token gets nothing at all.
    raw.SendRequest(token ^ 1, good);
    // With no answer sent, the counter is the only sign that the request was read. The key in it
    // is a good one, so the token is all that is wrong.
    ASSERT_TRUE(Pump([&] { return m_server.GetStats().badToken == 1; }));
    EXPECT_TRUE(m_server.GetConnections().empty());

    // The refusals must not count against others: a proper client from the same IP address still
    // gets in, and it is the only connection there.
    auto honest = Join();
    EXPECT_TRUE(honest->IsEstablished());
    EXPECT_EQ(m_server.GetConnections().size(), 1u);
}

TEST_F(plNetConnectionTest, AnAcceptWithAKeyOffTheCurveDropsTheConnection)
{
    // A raw socket plays the host: it answers the challenge, then accepts with a bad key.
    plNetSocket host;
    ASSERT_TRUE(host.Open(plNetAddress::Loopback(0)));
    auto c = std::make_shared<tnTestConnection>();
    ASSERT_TRUE(c->Connect(m_client, host.GetLocalAddress()));
    uint8_t buffer[2048];
    plNetAddress from;
    std::vector<uint8_t> request;
    ASSERT_TRUE(tnPump({&m_client}, [&] {
        const int32_t n = host.ReceiveFrom(from, buffer, sizeof buffer);
        // Reads without a datagram waiting give nothing, so the lambda is asked again after each
        // turn of the client. The address in from is kept, as the answers have to go back there.
        if (n <= 0)
            return false;
        request.assign(buffer, buffer + n);
        return true;
    }));
    ASSERT_EQ(request[0], plNetPacketChallengeRequest);
    std::vector<uint8_t> answer{plNetPacketChallengeResponse};
    // Echoes the nonce, bytes 1 to 8 of the request, so that the client can match the answer to
    // what it asked.
    answer.insert(answer.end(), request.begin() + 1, request.begin() + 9);
    // Any four bytes will do as a token here: only the host that gave it could check it, and this
    // host does not.
    answer.insert(answer.end(), {1, 2, 3, 4});
    host.SendTo(from, answer.data(), answer.size());
    ASSERT_TRUE(tnPump({&m_client}, [&] {
        const int32_t n = host.ReceiveFrom(from, buffer, sizeof buffer);
        // The client may have repeated its challenge request meanwhile, so other types are read
        // and passed over. Testing n first matters, as the buffer still holds the previous
        // datagram.
        return n > 0 && buffer[0] == plNetPacketConnectRequest;
    }));
    std::vector<uint8_t> accept{plNetPacketConnectAccept};
    // The request vector still holds the challenge request; its nonce is used throughout the
    // handshake, so it fits the accept too.
    accept.insert(accept.end(), request.begin() + 1, request.begin() + 9);
    accept.insert(accept.end(), 8, 0x33);
    std::vector<uint8_t> key(plNetPublicKeySize, 0x01);
    // The leading 0x04 marks an uncompressed point, so the key has the right form and length and
    // is wrong only in its coordinates.
    key[0] = 0x04;
    accept.insert(accept.end(), key.begin(), key.end());
    accept.insert(accept.end(), plNetSealTagSize, 0);
    host.SendTo(from, accept.data(), accept.size());
    ASSERT_TRUE(tnPump({&m_client}, [&] { return c->rejected; }));
    EXPECT_EQ(c->rejectReason, plNetConnection::ReasonFailedHandshake);
    // Tells the cause apart: the accept's tag is made up as well, but the counter shows that the
    // key was what ended the handshake.
    EXPECT_EQ(m_client.GetStats().refusedKeys, 1u);
    EXPECT_FALSE(c->established);
}

TEST_F(plNetConnectionTest, ALocalConnectionRunsOverInMemoryQueues)
{
    auto object = std::make_shared<tnScoreObject>();
    object->score = 9;
    tnTestConnection::scope = object;
    auto c = std::make_shared<tnTestConnection>();
    // Both ends are established when this returns, without a handshake on the wire, so the checks
    // that follow do not pump. The scope object was set beforehand for the same reason.
    ASSERT_TRUE(c->ConnectLocal(m_client, m_server));
    ASSERT_TRUE(m_serverEnd);
    EXPECT_TRUE(c->IsLocal());
    EXPECT_TRUE(c->established);
    EXPECT_TRUE(m_serverEnd->established);
    EXPECT_EQ(c->GetAddressText(), "local");
    for (uint32_t i = 0; i < 50; ++i)
        c->PostEvent(std::make_shared<tnNumberEvent>(i));
    m_serverEnd->PostEvent(std::make_shared<tnNumberEvent>(77));
    // Only joining is immediate. Events and ghosts still wait in the queues until the interfaces
    // run.
    ASSERT_TRUE(Pump([&] { return m_serverEnd->numbers.size() == 50 && c->numbers.size() == 1 && c->GetFirstGhost(); }));
    EXPECT_EQ(m_serverEnd->numbers, Range(50));
    EXPECT_EQ(static_cast<tnScoreObject*>(c->GetFirstGhost())->score, 9u);
    // Nothing went through the socket.
    EXPECT_EQ(m_server.GetStats().received, 0u);

    // As with a remote peer, the own end is closed at once and the other end hears of it when it
    // next runs.
    c->Disconnect("");
    EXPECT_EQ(c->terminateReason, plNetConnection::ReasonSelfDisconnect);
    ASSERT_TRUE(Pump([&] { return m_serverEnd->terminated; }));
    EXPECT_EQ(m_serverEnd->terminateReason, plNetConnection::ReasonRemoteDisconnect);

    auto refused = std::make_shared<tnTestConnection>();
    refused->version = "V2";
    // A refusal comes back from the call itself: it returns false with the reason and text already
    // set.
    EXPECT_FALSE(refused->ConnectLocal(m_client, m_server));
    EXPECT_EQ(refused->rejectReason, plNetConnection::ReasonRejected);
    EXPECT_EQ(refused->rejectText, "&WrongVersion");
}

TEST_F(plNetConnectionTest, AtMost32ConnectionsWaitInHandshake)
{
    // The socket has to stay open. A closed port would be reported as unreachable, which ends a
    // handshake early and would free a place.
    plNetSocket silent; // never answers
    ASSERT_TRUE(silent.Open(plNetAddress::Loopback(0)));
    std::vector<std::shared_ptr<tnTestConnection>> waiting;
    // Fills every place for waiting handshakes. Nothing is pumped in between, so none can time
    // out, and the vector keeps the connections alive. The next Connect must then fail at once.
    for (uint32_t i = 0; i < plNetMaxPendingConnects; ++i)
    {
        waiting.push_back(std::make_shared<tnTestConnection>());
        ASSERT_TRUE(waiting.back()->Connect(m_client, silent.GetLocalAddress()));
    }
    auto more = std::make_shared<tnTestConnection>();
    EXPECT_FALSE(more->Connect(m_client, silent.GetLocalAddress()));
}

// Records the last info packet and counts them. The type has already been read from the stream
// when the handler is called, so the first read here gives what follows it.
class InfoInterface : public plNetInterface
{
public:
    using plNetInterface::plNetInterface;
    void HandleInfoPacket(const plNetAddress& from, uint8_t type, plNetBitStream& stream) override
    {
        lastFrom = from;
        lastType = type;
        lastValue = stream.ReadBits(32);
        ++count;
    }
    plNetAddress lastFrom;
    uint8_t lastType = 0;
    uint32_t lastValue = 0;
    int count = 0;
};

TEST_F(plNetConnectionTest, InfoPacketsReachTheirHandlerOutsideConnectionsAndTokensCheck)
{
    InfoInterface a{plNetAddress::Loopback(0)};
    InfoInterface b{plNetAddress::Loopback(0)};
    plNetBitStream s;
    s.WriteBits(9, 8);
    // Written as 8 bits of type and then 32 of value, so the handler gets type 9 and reads 0xCAFE
    // as its first value.
    s.WriteBits(0xCAFEu, 32);
    ASSERT_TRUE(a.SendInfoPacket(b.GetLocalAddress(), s));
    ASSERT_TRUE(tnPump({&a, &b}, [&] { return b.count == 1; }));
    EXPECT_EQ(b.lastType, 9);
    EXPECT_EQ(b.lastValue, 0xCAFEu);
    EXPECT_EQ(b.lastFrom, a.GetLocalAddress());
    plNetBitStream notInfo;
    // The first eight bits are the packet type. A type that belongs to connections is refused on
    // sending, so info packets cannot pass for connection traffic.
    notInfo.WriteBits(plNetPacketData, 8);
    EXPECT_FALSE(a.SendInfoPacket(b.GetLocalAddress(), notInfo));

    const uint32_t t = b.ComputeClientIdentityToken(a.GetLocalAddress(), 5);
    // The token is computed anew from address, nonce and the interface's secret, and the same
    // input gives the same result. A host can so check a token without having stored it.
    EXPECT_EQ(t, b.ComputeClientIdentityToken(a.GetLocalAddress(), 5));
    EXPECT_NE(t, b.ComputeClientIdentityToken(a.GetLocalAddress(), 6));
    EXPECT_NE(t, a.ComputeClientIdentityToken(a.GetLocalAddress(), 5)); // another interface's secret
}

// ---- strangers: budgets, pending joins, log lines -------------------------------------------------

using Stats = plNetInterface::Stats;

// The nine bytes of a challenge request, without waiting for the answer as RawClient::Challenge
// does, so that it can be sent in thousands or given to a host directly.
std::vector<uint8_t> ChallengeRequest(uint64_t nonce)
{
    std::vector<uint8_t> request{plNetPacketChallengeRequest};
    for (int i = 0; i < 8; ++i)
        request.push_back(static_cast<uint8_t>(nonce >> (8 * i)));
    return request;
}

TEST_F(plNetConnectionTest, AFloodIsReadInOneGoWithinItsBudgetAndThePlayersPacketIsNotLeftBehind)
{
    m_server.SetStrangerRateLimit(0xFFFFFFFFu); // every stranger's datagram read: no sampling
    auto c = Join();
    ASSERT_TRUE(c->IsEstablished());
    const Stats before = m_server.GetStats();
    // 6000 challenge requests from one port, then a player's event behind them: one read of the
    // server takes them all, answers 16 challenges and drops the rest unanswered (over the budget,
    // or unread beyond the strangers' share of a frame).
    RawClient flood(ServerAddress());
    constexpr uint32_t floodCount = 6000;
    for (uint32_t i = 0; i < floodCount; ++i)
        flood.SendRaw(ChallengeRequest(i));
    ASSERT_TRUE(c->PostEvent(std::make_shared<tnNumberEvent>(77)));
    // Sends the player's event now, behind the whole flood, so it is last in the server's queue.
    m_client.ProcessConnections();
    // A single read, with nothing pumped before or after it: all checks below are about what this
    // one call did.
    m_server.CheckIncomingPackets();
    EXPECT_EQ(m_serverEnd->numbers, std::vector<uint32_t>{77}) << "read in the same frame as the flood";
    const uint32_t received = m_server.GetStats().received - before.received;
    EXPECT_EQ(received, floodCount + 1) << "the socket's queue held the whole flood";
    const size_t answers = flood.Drain().size();
    // At most, not exactly: the requests differ in their nonce but share an address, and so share
    // one budget.
    EXPECT_LE(answers, plNetChallengesPerAddressPerSecond);
    const Stats after = m_server.GetStats();
    // Only plNetMaxWaitingStrangers datagrams are held for the game to look at. What came beyond
    // them is counted as dropped without being looked at.
    EXPECT_EQ(after.strangersDropped - before.strangersDropped, floodCount - plNetMaxWaitingStrangers);
    // Of the strangers that were kept, at most the address's share of challenges is answered, and
    // the rest has to show up as over the budget.
    EXPECT_GE(after.overBudget - before.overBudget, plNetMaxWaitingStrangers - plNetChallengesPerAddressPerSecond);
    EXPECT_TRUE(c->IsEstablished());
}

// ---- the receive thread
TEST_F(plNetConnectionTest, BetweenTwoFramesStrangersBeyondTheirShareAreDroppedAndAPlayersPacketsAllArrive)
{
    m_server.SetStrangerRateLimit(0xFFFFFFFFu); // every stranger's datagram read: no sampling
    auto c = Join();
    ASSERT_TRUE(c->IsEstablished());
    const Stats before = m_server.GetStats();
    // More strangers' datagrams than the socket's queue holds arrive while the game is busy (no
    // CheckIncomingPackets), with a player's events among them.
    RawClient flood(ServerAddress());
    constexpr uint32_t bursts = 10;
    constexpr uint32_t perBurst = 2000;
    std::vector<uint32_t> sent;
    for (uint32_t b = 0; b < bursts; ++b)
    {
        // A data packet from an address without a connection. Those that are kept end up as
        // unknown sources.
        for (uint32_t i = 0; i < perBurst; ++i)
            flood.SendRaw({plNetPacketData, 1, 2, 3});
        ASSERT_TRUE(c->PostEvent(std::make_shared<tnNumberEvent>(b)));
        sent.push_back(b);
        m_client.ProcessConnections(); // one packet a frame at most: the next burst waits for it
        // 20 ms between bursts let the receive thread empty the socket. The game's side stays idle
        // throughout, so this is about what happens between two frames.
        timespec pause{0, 20000000};
        nanosleep(&pause, nullptr);
    }
    m_server.CheckIncomingPackets();
    const Stats after = m_server.GetStats();
    // Ten bursts of 2000 are 20 000, plus at least one packet of the player. Several events may
    // share a packet, so more cannot be demanded.
    EXPECT_GE(after.received - before.received, bursts * perBurst + 1) << "the socket's queue never overflowed";
    EXPECT_EQ(after.strangersDropped - before.strangersDropped, bursts * perBurst - plNetMaxWaitingStrangers);
    EXPECT_EQ(after.peersDropped, 0u);
    // The strangers that were kept all reached the game and were all found to have no connection.
    // With the dropped ones they make up the whole flood.
    EXPECT_EQ(after.unknownSource - before.unknownSource, plNetMaxWaitingStrangers);
    ASSERT_TRUE(Pump([&] { return m_serverEnd->numbers.size() == sent.size(); }));
    EXPECT_EQ(m_serverEnd->numbers, sent) << "every one, in order";
    EXPECT_TRUE(c->IsEstablished());
}

TEST_F(plNetConnectionTest, UnderAFloodTheSystemKeepsAShareOfStrangersAndEveryPacketOfThePlayers)
{
    m_server.SetStrangerRateLimit(2000);
    auto c = Join();
    ASSERT_TRUE(c->IsEstablished());
    const Stats before = m_server.GetStats();
    // 40 000 strangers' datagrams a second for 0.5 s, the player's events among them, the game
    // reading each 20 ms.
    RawClient flood(ServerAddress());
    std::vector<uint32_t> sent;
    uint32_t most = 1;
    // 25 turns of 800 datagrams and a 20 ms pause: 20 000 in about half a second, or 40 000 a
    // second.
    for (uint32_t b = 0; b < 25; ++b)
    {
        for (uint32_t i = 0; i < 800; ++i)
            flood.SendRaw({plNetPacketData, 1, 2, 3});
        ASSERT_TRUE(c->PostEvent(std::make_shared<tnNumberEvent>(b)));
        sent.push_back(b);
        m_client.ProcessConnections();
        timespec pause{0, 20000000};
        nanosleep(&pause, nullptr);
        m_server.CheckIncomingPackets();
        m_server.ProcessConnections();
        // The share changes as the flood goes on, so the strongest sampling seen is kept: a value
        // of 8 means that one stranger in eight was let through.
        most = std::max(most, m_server.GetStats().strangersKeptOneIn);
    }
    EXPECT_GE(most, 8u) << "40 000 a second against 2000: the system keeps 1 in 32 at the most";
    const uint32_t read = m_server.GetStats().received - before.received;
    // Half of what was sent, 10 000. At the share expected here far fewer are read, so a slow
    // start of the sampling does not fail the test.
    EXPECT_LT(read, 25u * 800u / 2u) << "most were dropped before the socket's queue";
    ASSERT_TRUE(Pump([&] { return m_serverEnd->numbers.size() == sent.size(); }));
    EXPECT_EQ(m_serverEnd->numbers, sent) << "every one of the player's, in order";
    // Quiet again: everything is read once more.
    ASSERT_TRUE(Pump([&] { return m_server.GetStats().strangersKeptOneIn == 1; }, 3000));
    const uint32_t readBefore = m_server.GetStats().received;
    for (int i = 0; i < 20; ++i)
        flood.SendRaw({plNetPacketData, 1, 2, 3});
    ASSERT_TRUE(Pump([&] { return m_server.GetStats().received - readBefore >= 20; }, 3000));
    EXPECT_TRUE(c->IsEstablished());
}
TEST_F(plNetConnectionTest, AFloodsFirstBurstIsSampledAsItComesNotOnlyAtItsWindowsEnd)
{
    // A window that does not end within the test: 20 strangers a second over 60 s allow 1200.
    m_server.SetStrangerRateLimit(20);
    // 60 seconds, much longer than the test takes. Any sampling seen has to be decided in the
    // middle of a window, which is the point here.
    m_server.SetSamplingWindow(60000);
    auto c = Join();
    ASSERT_TRUE(c->IsEstablished());
    ASSERT_EQ(m_server.GetStats().strangersKeptOneIn, 1u) << "a quiet start: everything is read";
    // A burst of 4000 strangers' datagrams, the player's events among them, the game reading.
    RawClient flood(ServerAddress());
    std::vector<uint32_t> sent;
    for (uint32_t b = 0; b < 8; ++b)
    {
        for (uint32_t i = 0; i < 500; ++i)
            flood.SendRaw({plNetPacketData, 1, 2, 3});
        ASSERT_TRUE(c->PostEvent(std::make_shared<tnNumberEvent>(b)));
        sent.push_back(b);
        m_client.ProcessConnections();
        m_server.CheckIncomingPackets();
        m_server.ProcessConnections();
    }
    ASSERT_TRUE(Pump([&] { return m_server.GetStats().strangersKeptOneIn > 1; }, 5000))
        << "past the window's allowance, the system samples strangers at once";
    // Shares are powers of two. 1200 strangers in a second against a limit of 20 are 60 times too
    // many, and the next power of two is 64.
    EXPECT_GE(m_server.GetStats().strangersKeptOneIn, 64u) << "1200 read within a second at the least";
    // What comes next is mostly dropped by the system; the player's packets all pass.
    const uint32_t readBefore = m_server.GetStats().received;
    for (uint32_t i = 0; i < 2000; ++i)
        flood.SendRaw({plNetPacketData, 1, 2, 3});
    ASSERT_TRUE(c->PostEvent(std::make_shared<tnNumberEvent>(8)));
    sent.push_back(8);
    ASSERT_TRUE(Pump([&] { return m_serverEnd->numbers.size() == sent.size(); }));
    EXPECT_EQ(m_serverEnd->numbers, sent) << "every one of the player's, in order";
    // One in 64 of 2000 is about 31, so 500 leaves ample room for chance and for the player's own
    // packets, which are counted too.
    EXPECT_LT(m_server.GetStats().received - readBefore, 500u);
    // The flood over, a window of the usual length lifts the sampling.
    m_server.SetSamplingWindow(plNetSamplingWindowMs);
    ASSERT_TRUE(Pump([&] { return m_server.GetStats().strangersKeptOneIn == 1; }, 3000));
    EXPECT_TRUE(c->IsEstablished());
}
// ---- end of the receive thread

// The share decided step by step, as the receive thread decides it: each step reads strangers that
// the system took in evenly over [from, to) (microseconds from the start), then decides at `at`, the
// socket's queue holding so many kB of 8 MB, and expects the shift in place after it. A changed
// share takes effect 50 us after its decision. `drained`: the read emptied the socket at `at`.
struct SamplingStep
{
    uint32_t from, to;
    uint32_t strangers;
    uint32_t at;
    bool drained;
    uint32_t queuedKB;
    // One stranger in two to the power of shift is kept: 0 keeps them all, 3 one in eight, 5 one
    // in 32.
    uint32_t shift;
};

struct SamplingCase
{
    const char* what;
    uint32_t limit;
    uint32_t shift; // in place at the start
    std::vector<SamplingStep> steps;
};

TEST(plNetStrangerSampling, JudgesTheRateTheStrangersArrivedAtUnderTheShareInPlaceAndLiftsOnlyAtAWindowsEnd)
{
    constexpr uint32_t Limit = plNetStrangersReadPerSecond; // 20 000 a second
    constexpr uint32_t NoLimit = 0xFFFFFFFFu;
    constexpr uint32_t Ms = 1000;
    // The expected shift is the smallest that brings the rate down to the limit. 300 strangers in
    // 2 ms are 150 000 a second, 7.5 times the limit, so one in 8 and shift 3. 1000 in the same
    // time are 25 times the limit, so one in 32 and shift 5. Under a share the kept ones stand for
    // more: 3000 in 200 ms at shift 5 are 96 000 that came, 24 times the limit, so the share
    // stays.
    const SamplingCase cases[] = {
        {"a flood's first strangers: judged as soon as 256 came faster than the limit, by their rate",
         Limit, 0, {{0, 2 * Ms, 300, 2 * Ms, false, 0, 3}}},
        {"fewer than that, however fast, wait for more",
         Limit, 0, {{0, Ms, 255, Ms, false, 0, 0}, {Ms, 2 * Ms, 45, 2 * Ms, false, 0, 3}}},
        {"a burst is judged over at least a millisecond",
         Limit, 0, {{0, 10, 256, 20, false, 0, 4}}},
        {"a reader that fell behind judges the rate they came at, not the one it read them at",
         Limit, 0, {{0, 2 * Ms, 1000, 50 * Ms, false, 0, 5}}},
        {"the backlog queued before the share took effect counts as it came: the share holds",
         Limit, 0,
         {{0, 1280, 512, 10 * Ms, false, 0, 5},
          {1280, 10050, 3508, 15 * Ms, false, 0, 5},
          {10050, 30050, 250, 31 * Ms, false, 0, 5},
          {30050, 50050, 250, 51 * Ms, false, 0, 5},
          {50050, 210 * Ms, 2000, 211 * Ms, true, 0, 5}}},
        {"a backlog that came faster than the first sample told takes the share down at once",
         Limit, 0, {{0, 2 * Ms, 300, 10 * Ms, false, 0, 3}, {2 * Ms, 10050, 6440, 12 * Ms, false, 0, 6}}},
        {"under a share, the queue past half and growing takes one more step, with nothing counted yet",
         Limit, 3,
         {{0, 0, 0, Ms, false, 5000, 4}, {0, 0, 0, 2 * Ms, false, 5000, 4}, {0, 0, 0, 3 * Ms, false, 5100, 5}}},
        {"just under the limit's pace: nothing, within the window or at its end",
         Limit, 0, {{0, 199 * Ms, 3900, 199 * Ms, false, 0, 0}, {199 * Ms, 201 * Ms, 20, 201 * Ms, true, 0, 0}}},
        {"the reader falls behind a flood: the queue past half and growing takes one more step each time",
         Limit, 0,
         {{0, 4 * Ms, 100, 4 * Ms, false, 5000, 1},
          {4 * Ms, 14 * Ms, 150, 14 * Ms, false, 5100, 2},
          {14 * Ms, 24 * Ms, 100, 24 * Ms, false, 5000, 2},
          {24 * Ms, 34 * Ms, 100, 34 * Ms, false, 5200, 3}}},
        {"a queue filled under its mark changes nothing",
         Limit, 0, {{0, 4 * Ms, 100, 4 * Ms, false, 3000, 0}, {4 * Ms, 5 * Ms, 100, 5 * Ms, false, 3500, 0}}},
        {"with no limit, a full queue samples nothing",
         NoLimit, 0, {{0, 4 * Ms, 100000, 4 * Ms, false, 7000, 0}}},
        {"a smaller flood under a share: only at the window's end, well below the limit, it grows back",
         Limit, 5,
         {{0, 50 * Ms, 100, 50 * Ms, true, 0, 5}, {50 * Ms, 50 * Ms, 0, 199 * Ms, true, 0, 5},
          {199 * Ms, 199 * Ms, 0, 200 * Ms, true, 0, 0}}},
        {"a flood going on under a share keeps it at the window's end",
         Limit, 5, {{0, 100 * Ms, 1500, 100 * Ms, false, 0, 5}, {100 * Ms, 200 * Ms, 1500, 200 * Ms, true, 0, 5}}},
        {"a reader that has seen too little of the window does not lift the share",
         Limit, 5, {{0, Ms, 10, 300 * Ms, false, 0, 5}}},
    };
    // The clock does not start at zero; the times in the steps are offsets from this point.
    constexpr uint64_t Base = 1000000;
    for (const SamplingCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        plNetStrangerSampling sampling;
        // The flag says whether everything is read from here on, that is, whether the starting
        // shift is 0. The restart further down follows the same rule.
        sampling.Restart(Base, c.shift == 0);
        uint32_t shift = c.shift;
        for (const SamplingStep& step : c.steps)
        {
            SCOPED_TRACE(step.at);
            // Spreads the arrivals evenly: 300 over 2000 us fall at 0, 6, 13 and so on, the last
            // at 1993. With no strangers the loop does not run, so the division by their number is
            // never reached.
            for (uint32_t k = 0; k < step.strangers; ++k)
                sampling.Count(Base + step.from + uint64_t(step.to - step.from) * k / step.strangers);
            // Told before the decision, as it changes what the decision may conclude: with the
            // socket empty, silence up to now is real and not a backlog still to be read.
            if (step.drained)
                sampling.Drained(Base + step.at);
            // The queue's mark is half of 8 MB, 4096 kB. With 5000 queued the shift goes up by
            // one; at 5000 again nothing happens, as the queue did not grow; at 5100 it goes up
            // once more. 3000 and 3500 stay under the mark.
            const uint32_t next =
                sampling.Decide(Base + step.at, shift, c.limit, size_t{step.queuedKB} << 10, size_t{8} << 20);
            // A new share starts a new count, but only from 50 us later, when it takes effect.
            // Arrivals stamped before that came under the old share. Thus a decision at 10 ms
            // makes 10 050 us the dividing line in the cases.
            if (next != shift)
                sampling.Restart(Base + step.at + 50, next == 0);
            shift = next;
            EXPECT_EQ(shift, step.shift);
        }
    }
}

TEST_F(plNetConnectionTest, ARequestNeverFollowedUpMakesNoConnectionAndHoldsBackItsAddressUntilGivenUp)
{
    plNetKeyPair key;
    ASSERT_TRUE(key.Generate());
    uint8_t pub[plNetPublicKeySize];
    ASSERT_TRUE(key.ExportPublic(pub));
    // A stranger with a good token: accepted, but nothing is made of it until its first sealed packet.
    RawClient stranger(ServerAddress(), 1);
    const uint32_t token = stranger.Challenge(m_server);
    ASSERT_NE(token, 0u);
    stranger.SendRequest(token, pub);
    std::vector<uint8_t> accept;
    ASSERT_TRUE(stranger.Receive(m_server, accept));
    EXPECT_EQ(accept[0], plNetPacketConnectAccept);
    // The accepted join takes up a place as unconfirmed, though no server end has reported itself
    // to the test.
    EXPECT_EQ(m_server.CountUnconfirmed(), 1u);
    EXPECT_EQ(m_serverEnd, nullptr) << "no server end established";
    // The same request again is the lost accept's case: the same answer, nothing new.
    stranger.SendRequest(token, pub);
    std::vector<uint8_t> again;
    ASSERT_TRUE(stranger.Receive(m_server, again));
    // Equal to the last byte, key included: the stored accept is sent again and no second key
    // exchange is made.
    EXPECT_EQ(again, accept);

    // From the same IP address, another port's request waits while that join is pending.
    RawClient second(ServerAddress(), 2);
    // The challenge is still answered while the other join is pending. Only the connect request is
    // held back, and it is counted, not rejected.
    const uint32_t token2 = second.Challenge(m_server);
    ASSERT_NE(token2, 0u);
    second.SendRequest(token2, pub);
    ASSERT_TRUE(Pump([&] { return m_server.GetStats().pendingRefused == 1; }, 3000));
    EXPECT_TRUE(second.Drain().empty()) << "dropped unanswered";

    // An honest client from there too gets in once the pending join is given up, unnoticed.
    const uint32_t start = plNetGetMilliseconds();
    auto honest = std::make_shared<tnTestConnection>();
    ASSERT_TRUE(honest->Connect(m_client, ServerAddress()));
    // The client keeps resending its request while the pending join blocks its address. The
    // default bound of ten seconds is well above the time after which that join is given up.
    ASSERT_TRUE(Pump([&] { return honest->established && m_serverEnd && m_serverEnd->established; }));
    // The pending join began some time before start was taken, so the full time-out cannot be
    // asked for here, only half of it, with 50 ms of slack.
    EXPECT_GE(plNetTimeSince(plNetGetMilliseconds(), start) + 50, plNetUnconfirmedTimeoutMs / 2);
    EXPECT_EQ(m_server.CountUnconfirmed(), 0u);
    EXPECT_EQ(m_server.GetConnections().size(), 1u);
    EXPECT_FALSE(m_serverEnd->terminated);
}

TEST_F(plNetConnectionTest, ConnectRequestsAreTakenFromABudgetASecond)
{
    plNetKeyPair key;
    ASSERT_TRUE(key.Generate());
    uint8_t pub[plNetPublicKeySize];
    ASSERT_TRUE(key.ExportPublic(pub));
    // Requests refused by the connection (wrong version) make nothing pending: only the budget holds
    // them back.
    std::vector<std::unique_ptr<RawClient>> askers;
    std::vector<uint32_t> tokens;
    // Three askers more than one address may have served in a second. They differ in port only, so
    // they draw on the same budget.
    for (uint64_t i = 0; i < plNetConnectsPerAddressPerSecond + 3; ++i)
    {
        askers.push_back(std::make_unique<RawClient>(ServerAddress(), 100 + i));
        // The tokens are all fetched first, so that the requests can go out in one burst and fall
        // into the same second.
        tokens.push_back(askers.back()->Challenge(m_server));
        ASSERT_NE(tokens.back(), 0u);
    }
    const Stats before = m_server.GetStats();
    // The server does not know this class, so each request it takes is answered with a reject.
    // Counting the answers thus counts the requests that passed the budget.
    for (size_t i = 0; i < askers.size(); ++i)
        askers[i]->SendRequest(tokens[i], pub, "noSuchClass");
    ASSERT_TRUE(Pump([&] { return m_server.GetStats().overBudget - before.overBudget >= 3; }, 3000));
    size_t answered = 0;
    for (auto& a : askers)
        answered += a->Drain().size();
    EXPECT_EQ(answered, plNetConnectsPerAddressPerSecond);
}

// A host fed datagrams from made-up addresses (as if its socket had read them), keeping what it
// answers instead of sending it.
class plNetBudgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tnRegisterClasses();
        // Throws the log lines away; these tests look at answers and counters only.
        plNetInterface::SetLogHandler([](const char*) {});
        ASSERT_TRUE(key.Generate());
        ASSERT_TRUE(key.ExportPublic(pub));
        Fresh();
    }
    void TearDown() override
    {
        // The host goes first because its send filter writes into answers. Left to the destructor,
        // answers would be destroyed before the host, as members go in reverse order of
        // declaration.
        host.reset();
        plNetInterface::SetLogHandler(nullptr);
    }
    // Each case of a table needs this: the budgets belong to the host, and requests of one case
    // would otherwise use up the allowance of the next.
    void Fresh() // a new host, with budgets untouched
    {
        answers.clear();
        host = std::make_unique<plNetInterface>(plNetAddress::Loopback(0));
        ASSERT_TRUE(host->IsOpen());
        host->SetAllowsConnections(true);
        // Keeps the answers and sends nothing, so no datagram leaves for an invented address.
        host->SetSendFilter([this](const plNetAddress& to, std::vector<uint8_t> bytes) {
            answers.push_back({to, std::move(bytes)});
        });
    }
    void Challenge(const plNetAddress& from, uint64_t nonce)
    {
        const std::vector<uint8_t> r = ChallengeRequest(nonce);
        // Skips the socket and its thread: the datagram is dealt with inside the call, and an
        // answer is in the list when it returns.
        host->ReceiveDatagram(from, r.data(), r.size());
    }
    // A connect request with the token the host gives that address and nonce.
    void Connect(const plNetAddress& from, uint64_t nonce, const char* className = "tnTestConnection")
    {
        // Asks the host directly for the token, so that no challenge is sent and only the connect
        // budget is drawn on.
        const std::vector<uint8_t> r =
            ConnectRequest(nonce, host->ComputeClientIdentityToken(from, nonce), pub, className);
        host->ReceiveDatagram(from, r.data(), r.size());
    }
    // Compares the IP address and leaves out the port, as the budgets do. The comparison adds 0 or
    // 1 to the count, and an empty packet is never indexed.
    size_t AnswersTo(uint32_t ip, uint8_t type) const
    {
        size_t n = 0;
        for (const auto& [to, bytes] : answers)
            n += to.ip == ip && !bytes.empty() && bytes[0] == type;
        return n;
    }
    size_t Answers(uint8_t type) const
    {
        size_t n = 0;
        for (const auto& [to, bytes] : answers)
            n += !bytes.empty() && bytes[0] == type;
        return n;
    }

    std::unique_ptr<plNetInterface> host;
    std::vector<std::pair<plNetAddress, std::vector<uint8_t>>> answers;
    plNetKeyPair key;
    uint8_t pub[plNetPublicKeySize] = {};
};

// The first number becomes the highest byte: 127, 0, 0, 9 gives 0x7F000009.
constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return a << 24 | b << 16 | c << 8 | d;
}

struct BudgetCase
{
    const char* what;
    std::vector<uint32_t> ips; // the requests go round these addresses, from a new port each time
    uint32_t rounds;
    uint32_t perAddress; // answers each address gets, at most
    uint32_t inAll;      // answers in all
};

std::vector<uint32_t> Addresses(uint32_t count)
{
    std::vector<uint32_t> ips;
    for (uint32_t i = 0; i < count; ++i)
        ips.push_back(Ip(10, 1, static_cast<uint8_t>(i / 200), static_cast<uint8_t>(i % 200 + 1)));
    return ips;
}

TEST_F(plNetBudgetTest, ChallengesAreAnsweredSixteenAnAddressAndTwoHundredFiftySixInAllASecond)
{
    // The smaller of the two limits decides. Two addresses get 2 times 16, so 32. Forty could
    // claim 640 and a thousand with two requests each 2000, but both stop at the 256 for all.
    const BudgetCase cases[] = {
        {"one address", {Ip(127, 0, 0, 9)}, 100, 16, 16},
        // Two addresses that once shared a slot of a fixed table and reset each other's count.
        {"two colliding addresses", {Ip(127, 0, 10, 2), Ip(127, 0, 11, 3)}, 100, 16, 32},
        {"forty addresses", Addresses(40), 20, 16, 256},
        {"a thousand addresses", Addresses(1000), 2, 2, 256},
    };
    for (const BudgetCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fresh();
        uint64_t nonce = 1;
        // Goes round the addresses once per round, with a new port each time: a changed port must
        // not bring a new allowance. The nonce never repeats, so each request is a new one.
        for (uint32_t round = 0; round < c.rounds; ++round)
            for (uint32_t ip : c.ips)
                Challenge({ip, static_cast<uint16_t>(1000 + round)}, nonce++);
        for (uint32_t ip : c.ips)
            EXPECT_LE(AnswersTo(ip, plNetPacketChallengeResponse), c.perAddress) << ip;
        // An exact count, which holds as long as a case is over before the budget's second is.
        EXPECT_EQ(Answers(plNetPacketChallengeResponse), c.inAll);
        // Whatever is not answered has to be counted: 100 requests from one address leave 84, and
        // the forty addresses leave 800 less 256, or 544.
        EXPECT_EQ(host->GetStats().overBudget, c.rounds * c.ips.size() - c.inAll);
    }
}

TEST_F(plNetBudgetTest, ConnectRequestsAreTakenFourAnAddressAndEightInAllASecond)
{
    // Requests for an unknown class are refused after the budget, so none leaves a join pending.
    const BudgetCase cases[] = {
        {"one address", {Ip(127, 0, 0, 9)}, 20, 4, 4},
        {"two colliding addresses", {Ip(127, 0, 10, 2), Ip(127, 0, 11, 3)}, 20, 4, 8},
        {"two colliding addresses, one busy",
         {Ip(127, 0, 10, 2), Ip(127, 0, 10, 2), Ip(127, 0, 10, 2), Ip(127, 0, 10, 2), Ip(127, 0, 11, 3)}, 3, 4, 7},
        {"five addresses", Addresses(5), 20, 4, 8},
    };
    // In the case with one busy address a round holds four requests of the first and one of the
    // second. Three rounds make 12 and 3; the first gets its 4, the second all 3, so 7 in all,
    // still below the common 8.
    for (const BudgetCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fresh();
        uint64_t nonce = 1;
        for (uint32_t round = 0; round < c.rounds; ++round)
            for (uint32_t ip : c.ips)
                Connect({ip, static_cast<uint16_t>(1000 + round)}, nonce++, "noSuchClass");
        for (uint32_t ip : c.ips)
            EXPECT_LE(AnswersTo(ip, plNetPacketConnectReject), c.perAddress) << ip;
        EXPECT_EQ(Answers(plNetPacketConnectReject), c.inAll);
    }
}

TEST_F(plNetBudgetTest, CopiesOfAPendingJoinsRequestAreAnsweredFromTheSameBudget)
{
    const plNetAddress from{Ip(127, 0, 0, 9), 4000};
    Connect(from, 77);
    ASSERT_EQ(Answers(plNetPacketConnectAccept), 1u);
    ASSERT_EQ(host->CountUnconfirmed(), 1u);
    // Kept by value, as the list grows below and may move its elements.
    const std::vector<uint8_t> accept = answers.back().second;
    for (int i = 0; i < 200; ++i)
        Connect(from, 77);
    // The first accept and three copies: the address's four a second.
    EXPECT_EQ(Answers(plNetPacketConnectAccept), plNetConnectsPerAddressPerSecond);
    for (const auto& [to, bytes] : answers)
        EXPECT_EQ(bytes, accept) << "a copy gets the same accept, no new key";
    EXPECT_EQ(host->CountUnconfirmed(), 1u);
    // The next second brings the next few.
    timespec second{1, 50000000};
    // A little more than a second, 1.05 s, so that the allowance is renewed for certain.
    nanosleep(&second, nullptr);
    Connect(from, 77);
    EXPECT_EQ(Answers(plNetPacketConnectAccept), plNetConnectsPerAddressPerSecond + 1);
}

TEST_F(plNetBudgetTest, ANewNonceFromAnAddressWithAJoinPendingWaitsUntilThatJoinIsGivenUp)
{
    const plNetAddress from{Ip(127, 0, 0, 9), 4000};
    Connect(from, 77);
    ASSERT_EQ(Answers(plNetPacketConnectAccept), 1u);
    // The same address and port starting over, again and again: no new key exchange, nothing replaced.
    for (uint64_t nonce = 100; nonce < 110; ++nonce)
        Connect(from, nonce);
    EXPECT_EQ(Answers(plNetPacketConnectAccept), 1u);
    // Ten requests are more than the address may make in a second, yet all ten are counted here:
    // the pending join is looked at before the budget is.
    EXPECT_EQ(host->GetStats().pendingRefused, 10u);
    ASSERT_EQ(host->GetConnections().size(), 1u);
    const std::shared_ptr<plNetConnection> pending = host->GetConnections()[0];
    // A join that waits for confirmation is already in the connection list, in the Connected
    // state. The size of the list therefore does not tell how many clients have really joined.
    EXPECT_EQ(pending->GetState(), plNetConnection::State::Connected);
    // Never confirmed, the pending join frees its slot after 3 s; then the address is heard again.
    const uint32_t start = plNetGetMilliseconds();
    // The host is run by hand, which is what lets it give up the join. The ten second limit only
    // keeps a failing test from hanging.
    while (host->CountUnconfirmed() > 0 && plNetTimeSince(plNetGetMilliseconds(), start) < 10000)
    {
        host->ProcessConnections();
        timespec pause{0, 20000000};
        nanosleep(&pause, nullptr);
    }
    EXPECT_EQ(host->CountUnconfirmed(), 0u);
    // The join started a moment before start was taken, so the time measured may fall slightly
    // short of the time-out; 100 ms cover that.
    EXPECT_GE(plNetTimeSince(plNetGetMilliseconds(), start) + 100, plNetUnconfirmedTimeoutMs);
    Connect(from, 200);
    EXPECT_EQ(Answers(plNetPacketConnectAccept), 2u);
    EXPECT_EQ(host->CountUnconfirmed(), 1u);
}

TEST_F(plNetConnectionTest, StrangersAreLoggedAsCountsAndTheirTextEscaped)
{
    // With a period of a minute no summary is written by itself during the test. The summaries
    // come only when LogTraffic is called below.
    m_server.SetTrafficLogPeriod(60000);
    std::vector<std::unique_ptr<RawClient>> senders;
    for (uint64_t i = 0; i < 5; ++i)
        senders.push_back(std::make_unique<RawClient>(ServerAddress(), i));
    for (int round = 0; round < 40; ++round)
        for (auto& s : senders)
            s->SendRaw({plNetPacketData, 1, 2, 3}); // no connection at that address
    // Five senders with 40 packets each. Waiting for all 200 makes sure the summary's numbers are
    // complete.
    ASSERT_TRUE(Pump([&] { return m_server.GetStats().unknownSource == 200; }, 3000));

    // A class name of control bytes and escapes, in a request with a good token.
    plNetKeyPair key;
    ASSERT_TRUE(key.Generate());
    uint8_t pub[plNetPublicKeySize];
    ASSERT_TRUE(key.ExportPublic(pub));
    RawClient odd(ServerAddress(), 9);
    const uint32_t token = odd.Challenge(m_server);
    // Holds an escape byte, a carriage return, a line feed and a backslash. Written raw, it could
    // start a new line in the log that looks like a genuine one.
    odd.SendRequest(token, pub, "\x1b[2J\r\nFAKE LINE\\");
    std::vector<uint8_t> reject;
    ASSERT_TRUE(odd.Receive(m_server, reject));
    EXPECT_EQ(reject[0], plNetPacketConnectReject);

    std::vector<std::string> lines;
    // Looks only at lines that name a loopback address or are a traffic summary, so unrelated
    // lines do not disturb the count.
    for (const std::string& l : s_log)
        if (l.find("127.0.0.1") != std::string::npos || l.find("Network:") != std::string::npos)
            lines.push_back(l);
    ASSERT_EQ(lines.size(), 1u) << "only the refusal, no line per packet";
    EXPECT_NE(lines[0].find("unknown connection class '\\x1B[2J\\x0D\\x0AFAKE LINE\\x5C'"), std::string::npos)
        << lines[0];
    for (char ch : lines[0])
        EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "a raw control byte reached the log";

    s_log.clear();
    m_server.LogTraffic(true);
    ASSERT_EQ(s_log.size(), 2u);
    // 200 stray packets and the refused request make 201, from five senders and the odd one. Only
    // the start of the line is compared, as the time that follows varies. The one packet answered
    // is the challenge.
    EXPECT_EQ(s_log[0].rfind("Network: refused 201 packets from 6 addresses in ", 0), 0u) << s_log[0];
    EXPECT_EQ(s_log[1].rfind("Network: answered 1 packets from 1 addresses in ", 0), 0u) << s_log[1];
    s_log.clear();
    // The first call wrote the counts and reset them, and a period without traffic writes no line.
    m_server.LogTraffic(true);
    EXPECT_TRUE(s_log.empty()) << "nothing counted since";
}

TEST(plNetSocket, ASourceFilterKeepsItsSourcesAndARandomShareOfTheOthers)
{
    plNetSocket host, peer, stranger;
    ASSERT_TRUE(host.Open(plNetAddress::Loopback(0)));
    ASSERT_TRUE(peer.Open(plNetAddress::Loopback(0)));
    ASSERT_TRUE(stranger.Open(plNetAddress::Loopback(0)));
    const plNetAddress to = host.GetLocalAddress();
    const plNetAddress p = peer.GetLocalAddress();
    const uint8_t byte = 1;
    // Gives the datagrams 20 ms to arrive, then empties the socket and returns each one's sender.
    auto drain = [&] {
        timespec pause{0, 20000000};
        nanosleep(&pause, nullptr);
        std::vector<plNetAddress> from;
        uint8_t buffer[64];
        plNetAddress f;
        while (host.ReceiveFrom(f, buffer, sizeof buffer) > 0)
            from.push_back(f);
        return from;
    };
    // The share is random, so the bounds are wide. At shift 1, 1000 of 2000 are expected with a
    // standard deviation of about 22, and the bounds lie 150 away. At shift 3 it is 250, give or
    // take 15, with bounds 80 away.
    const struct
    {
        uint32_t shift;
        size_t least, most; // strangers' datagrams kept of 2000
    } cases[] = {{32, 0, 0}, {1, 850, 1150}, {3, 170, 330}, {0, 2000, 2000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shift);
        ASSERT_TRUE(host.SetSourceFilter({static_cast<uint64_t>(p.ip) << 16 | p.port}, c.shift));
        size_t fromPeer = 0, fromStranger = 0;
        // Sent in four lots and emptied after each, so that no datagram is lost to a full queue
        // and the losses counted are the filter's.
        for (int round = 0; round < 4; ++round)
        {
            for (int i = 0; i < 500; ++i)
                stranger.SendTo(to, &byte, 1);
            for (int i = 0; i < 5; ++i)
                peer.SendTo(to, &byte, 1);
            for (const plNetAddress& f : drain())
                (f == p ? fromPeer : fromStranger)++;
        }
        // Four rounds of five: the listed source loses nothing at any shift, even where strangers
        // are all dropped.
        EXPECT_EQ(fromPeer, 20u);
        EXPECT_GE(fromStranger, c.least);
        EXPECT_LE(fromStranger, c.most);
    }
}

// The system's stamp of each datagram tells what came before a point in time and what after, read
// at once or later alike: the receive thread's sampling counts only what came under the share in
// place.
TEST(plNetSocket, EachDatagramReadTellsWhenTheSystemTookItIn)
{
    plNetSocket host, sender;
    ASSERT_TRUE(host.Open(plNetAddress::Loopback(0)));
    ASSERT_TRUE(sender.Open(plNetAddress::Loopback(0)));
    const uint8_t byte = 1;
    const uint64_t before = plNetGetMicroseconds();
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(sender.SendTo(host.GetLocalAddress(), &byte, 1));
    // The pauses on both sides of the middle mark are longer than the millisecond by which the
    // clocks may differ, so the order of stamps and mark is certain.
    timespec pause{0, 5000000};
    nanosleep(&pause, nullptr);
    const uint64_t between = plNetGetMicroseconds();
    nanosleep(&pause, nullptr);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(sender.SendTo(host.GetLocalAddress(), &byte, 1));
    nanosleep(&pause, nullptr);
    plNetAddress from[64];
    int32_t sizes[64];
    uint64_t arrived[64];
    std::vector<uint8_t> buffers(64 * 16);
    // Room for 64 datagrams in slots of 16 bytes. All twenty are read here, long after the first
    // ten came, so a stamp taken on reading would put those on the wrong side of the mark.
    const int32_t n = host.ReceiveBatch(from, sizes, buffers.data(), 16, 64, arrived);
    const uint64_t after = plNetGetMicroseconds();
    ASSERT_EQ(n, 20);
    for (int32_t i = 0; i < n; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_GE(arrived[i] + 1000, before) << "within the clocks' gap of a millisecond";
        EXPECT_LE(arrived[i], after);
        if (i < 10)
            EXPECT_LT(arrived[i], between);
        else
            EXPECT_GT(arrived[i], between);
    }
}

TEST(plNetSocket, TheReceiveQueueTellsWhatItHoldsAndItsSize)
{
    plNetSocket host, sender;
    ASSERT_TRUE(host.Open(plNetAddress::Loopback(0)));
    ASSERT_TRUE(sender.Open(plNetAddress::Loopback(0)));
    // Starts at a wrong value on purpose: the 0 checked below must have been written by the call.
    size_t queued = 1, capacity = 0;
    ASSERT_TRUE(host.GetReceiveQueue(queued, capacity));
    EXPECT_EQ(queued, 0u);
    EXPECT_GE(capacity, 200000u) << "what the system grants of plNetSocketReceiveBuffer";
    const uint8_t bytes[16] = {};
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(sender.SendTo(host.GetLocalAddress(), bytes, sizeof bytes));
    ASSERT_TRUE(host.GetReceiveQueue(queued, capacity));
    // At least 1600 bytes. The system counts its own overhead for each datagram as well, so the
    // exact figure is left open.
    EXPECT_GE(queued, 100u * sizeof bytes) << "each datagram with its bookkeeping";
    uint8_t buffer[64];
    plNetAddress from;
    int read = 0;
    while (host.ReceiveFrom(from, buffer, sizeof buffer) > 0)
        ++read;
    EXPECT_EQ(read, 100);
    ASSERT_TRUE(host.GetReceiveQueue(queued, capacity));
    EXPECT_EQ(queued, 0u);
    host.Close();
    // On a closed socket the call fails and still sets the capacity to 0, so an old value is not
    // left standing.
    EXPECT_FALSE(host.GetReceiveQueue(queued, capacity));
    EXPECT_EQ(capacity, 0u);
}

TEST(plNetSocket, ADatagramToAClosedPortLeavesItsAddressAsUnreachableOnceAndTheSocketQuiet)
{
    plNetSocket sender, gone;
    ASSERT_TRUE(sender.Open(plNetAddress::Loopback(0)));
    ASSERT_TRUE(gone.Open(plNetAddress::Loopback(0)));
    const plNetAddress closed = gone.GetLocalAddress();
    // The address was read before closing, which leaves a port that is known and has nobody on it.
    gone.Close();
    const uint8_t bytes[4] = {1, 2, 3, 4};
    ASSERT_TRUE(sender.SendTo(closed, bytes, sizeof bytes));
    // Two sends to the same dead port, so that reporting its address only once can be checked.
    // This one has to succeed even if the first has already caused an error.
    ASSERT_TRUE(sender.SendTo(closed, bytes, sizeof bytes));
    // The error waiting does not cost another address its datagram.
    plNetSocket listener;
    ASSERT_TRUE(listener.Open(plNetAddress::Loopback(0)));
    ASSERT_TRUE(sender.SendTo(listener.GetLocalAddress(), bytes, sizeof bytes));
    ASSERT_TRUE(listener.WaitReadable(1000));
    {
        uint8_t buffer[16];
        plNetAddress from;
        EXPECT_EQ(listener.ReceiveFrom(from, buffer, sizeof buffer), 4);
    }
    // The system's word arrives as an error of the socket; reading takes it (the loopback answers at
    // once, but give it a moment).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<plNetAddress> unreachable;
    // Up to 100 tries of at most 10 ms each, so about a second before the test gives up.
    for (int i = 0; i < 100 && unreachable.empty(); ++i)
    {
        sender.WaitReadable(10);
        uint8_t buffer[16];
        plNetAddress from;
        EXPECT_EQ(sender.ReceiveFrom(from, buffer, sizeof buffer), -1) << "no datagram, and no failure";
        // Taking the addresses also empties the list, which the second call below relies on.
        unreachable = sender.TakeUnreachable();
    }
    EXPECT_EQ(unreachable, std::vector<plNetAddress>{closed}) << "once, however many datagrams met it";
    EXPECT_TRUE(sender.TakeUnreachable().empty()) << "taken";
    EXPECT_FALSE(sender.WaitReadable(20)) << "nothing left to wake a reader";
}

TEST(plNetEscapeText, KeepsPrintableTextAndWritesEveryOtherByteAsItsCode)
{
    // The text with a zero byte gives its length, as it would otherwise end there. The backslash
    // is escaped too, so a text that contains \x0A as four characters cannot be taken for a line
    // feed. Bytes above 0x7E are written one by one, even where they form a UTF-8 letter. A text
    // of 70 characters is cut and ends in three dots.
    const struct
    {
        std::string text;
        const char* escaped;
    } cases[] = {
        {"netbConnection", "netbConnection"},
        {"a\nb", "a\\x0Ab"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"back\\slash", "back\\x5Cslash"},
        {"\xC3\xA9t\xE9", "\\xC3\\xA9t\\xE9"},
        {std::string(70, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plNetEscapeText(c.text), c.escaped);
}
} // namespace
