/*
 * Tests the search for LAN sessions with real UDP sockets on the loopback address. A search starts
 * with SetPingTargets and Refresh; hosts answer the pings, the list then queries them, and each
 * entry ends up Done with either the host's details or a timeout. Packets are read and the list is
 * ticked only inside Pump, so between calls the state stands still and can be checked. A few tests
 * skip the network and hand answers to the list directly. The log handler is shared by the whole
 * process, so the fixture sets it and clears it around each test.
 */
#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netbInterface.h"
#include "NETWORK/NetGame/netgSessionList.h"
#include "NETWORK/NetGame/netgSessionManager.h"

#include "PLATFORM/Net/plNetSocket.h"
#include "PLATFORM/Net/plNetSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A host's answers to queries: its title, mission and players.
class Host : public netbServerSide
{
public:
    int32_t GetPlayerCount() const override { return players; }
    // Comes back as maxPlayers in the entries and as the 4 in the log's "1/4".
    int32_t GetMaxPlayers() const override { return 4; }
    bool IsNameUsed(const kxWString&) const override { return false; }
    void OnClientConnected(netbConnection&) override {}
    void OnClientDisconnected(netbConnection&) override {}
    void OnReadyToStartGame(netbConnection&, bool) override {}
    void OnResetStatus(netbConnection&) override {}
    void OnReadyToStartSim(netbConnection&, bool) override {}
    void OnSetStations(netbConnection&, const uint32_t[4]) override {}
    kxWString GetSessionTitle() const override { return title; }
    kxString GetMissionName() const override { return mission; }

    kxWString title;
    kxString mission;
    // Read each time a player count is asked for, so a test can change it between two searches.
    int32_t players = 1;
};

class netgSessionListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set through a static call, so it would outlast the fixture if TearDown did not replace
        // it.
        plNetInterface::SetLogHandler([](const char*) {});
        m_list.SetInterface(&m_client);
    }
    void TearDown() override { plNetInterface::SetLogHandler(nullptr); }

    // A host interface in the lobby; without a server game it answers pings but no query.
    netbInterface& AddHost(Host* host)
    {
        // Port 0 lets the system choose a free port, which is why tests ask GetLocalAddress for
        // the target. Holding the interfaces by unique_ptr keeps the returned reference valid when
        // a later AddHost makes the vector grow. The Host itself stays owned by the test.
        m_hosts.push_back(std::make_unique<netbInterface>(plNetAddress::Loopback(0)));
        netbInterface& i = *m_hosts.back();
        i.SetAnswersPings(true);
        i.SetServerGame(host);
        return i;
    }
    // Turns the whole exchange until done returns true or boundMs has passed. A done that always
    // returns false makes it a plain wait with traffic still flowing, used to prove that nothing
    // further arrives.
    bool Pump(const std::function<bool()>& done, uint32_t boundMs = 10000)
    {
        const uint32_t start = plNetGetMilliseconds();
        while (plNetTimeSince(plNetGetMilliseconds(), start) < boundMs)
        {
            m_client.CheckIncomingPackets();
            for (auto& h : m_hosts)
                h->CheckIncomingPackets();
            if (m_relay)
                m_relay();
            // Ticked after both sides have read their packets, so done, tested next, sees the list
            // after this turn's answers.
            m_list.Tick();
            if (done())
                return true;
            // One millisecond, so that waiting does not spin the processor.
            timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
        return done();
    }
    bool AllDone()
    {
        // An empty list does not count as done; otherwise Pump would stop on its first turn after
        // a Refresh, before any host had answered.
        if (m_list.GetEntries().empty())
            return false;
        for (const netgSessionInfo& e : m_list.GetEntries())
        {
            if (e.state != netgSessionInfo::Done)
                return false;
        }
        return true;
    }

    netgSessionManager m_session;
    netbInterface m_client{plNetAddress::Loopback(0)};
    std::vector<std::unique_ptr<netbInterface>> m_hosts;
    // Declared after m_client, whose address it is given, so it is destroyed first.
    netgSessionList m_list;
    std::function<void()> m_relay; // run at each turn of Pump
};

// A host's second network card, on loopback: datagrams to the card's address (127.0.0.2) reach the
// host, which sees them come from that card's side; its answers leave from the card's address.
class SecondCard
{
public:
    explicit SecondCard(const plNetAddress& host) : m_host(host)
    {
        const plNetAddress card{0x7F000002u, 0};
        // Both sockets ask for port 0 and get ports of their own: the front one faces the client,
        // the back one faces the host. The back one is not tried if the front one fails.
        m_open = m_front.Open(card) && m_back.Open(card);
    }
    bool IsOpen() const { return m_open; }
    plNetAddress GetAddress() const { return m_front.GetLocalAddress(); }
    // Moves whatever is waiting in both directions without blocking for more, so it has to be
    // called on every turn of Pump.
    void Forward()
    {
        uint8_t buffer[1500];
        plNetAddress from;
        for (int32_t size; (size = m_front.ReceiveFrom(from, buffer, sizeof buffer)) > 0;)
        {
            // Only the latest sender is remembered, and every answer goes to it. That is enough
            // for a single client; two clients asking at once would get their answers mixed up.
            m_asker = from;
            m_back.SendTo(m_host, buffer, size_t(size));
        }
        // Sent through the front socket, so the client sees the answer come from the address it
        // pinged.
        for (int32_t size; (size = m_back.ReceiveFrom(from, buffer, sizeof buffer)) > 0;)
            m_front.SendTo(m_asker, buffer, size_t(size));
    }

private:
    plNetAddress m_host, m_asker;
    plNetSocket m_front, m_back;
    bool m_open = false;
};

TEST_F(netgSessionListTest, TwoHostsGiveTwoEntriesSortedByTitleThenMission)
{
    Host a, b;
    a.title = u"zebra game";
    a.mission = "MIS_B";
    a.players = 2;
    b.title = u"Alpha game";
    b.mission = "MIS_A";
    netbInterface& ha = AddHost(&a);
    netbInterface& hb = AddHost(&b);
    // The host with the later title is added and pinged first, so the expected order cannot simply
    // be the order of the targets.
    m_list.SetPingTargets({ha.GetLocalAddress(), hb.GetLocalAddress()});
    ASSERT_TRUE(m_list.Refresh());
    ASSERT_TRUE(Pump([&] { return m_list.GetEntries().size() == 2 && AllDone(); }));
    const std::vector<netgSessionInfo>& sorted = m_list.GetSorted();
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_TRUE(sorted[0].name.EqualsNoCase(u"Alpha game"));
    EXPECT_STREQ(sorted[0].mission.GetText(), "MIS_A");
    EXPECT_EQ(sorted[0].players, 1);
    EXPECT_EQ(sorted[0].maxPlayers, 4);
    EXPECT_STREQ(sorted[0].version.GetText(), netbGAME_VERSION);
    EXPECT_EQ(sorted[0].address, hb.GetLocalAddress());
    EXPECT_TRUE(sorted[1].name.EqualsNoCase(u"zebra game"));
    EXPECT_EQ(sorted[1].players, 2);
    for (const netgSessionInfo& e : sorted)
        EXPECT_GE(e.ping, 0);
    EXPECT_EQ(m_list.GetQueriesInFlight(), 0);
    // A refresh right after the last one empties the list and pings again, with a new nonce.
    const uint64_t nonce = m_list.GetBroadcastNonce();
    ASSERT_TRUE(m_list.Refresh());
    // Can be checked without a race: new answers may already wait in the socket, but nobody reads
    // them until Pump runs.
    EXPECT_TRUE(m_list.GetEntries().empty());
    EXPECT_NE(m_list.GetBroadcastNonce(), nonce);
    ASSERT_TRUE(Pump([&] { return m_list.GetEntries().size() == 2 && AllDone(); })) << "both hosts answer again";
}

TEST_F(netgSessionListTest, AHostAnsweringTwiceKeepsOneEntryAndLongTitlesAreCutAt40Units)
{
    Host a;
    a.title = std::u16string(50, u'T').c_str();
    a.mission = "MIS_A";
    netbInterface& ha = AddHost(&a);
    // The same address twice, so that one host is pinged twice in a single refresh.
    m_list.SetPingTargets({ha.GetLocalAddress(), ha.GetLocalAddress()});
    ASSERT_TRUE(m_list.Refresh());
    ASSERT_TRUE(Pump([&] { return AllDone(); }));
    Pump([] { return false; }, 50); // room for the second answer
    ASSERT_EQ(m_list.GetEntries().size(), 1u);
    EXPECT_EQ(m_list.GetEntries()[0].name.GetLength(), 40);
}

// A host reached at two of its addresses is one line; another host of the same title and mission is
// a line of its own.
TEST_F(netgSessionListTest, AHostAnsweringFromTwoOfItsAddressesIsListedOnce)
{
    Host a, b;
    a.title = u"Fire brigade mission";
    b.title = u"Fire brigade mission";
    a.mission = "&MissionDemo";
    b.mission = "&MissionDemo";
    netbInterface& ha = AddHost(&a);
    // Needs the host's real port, so it is made after AddHost. Pings to the card and to the host's
    // own address end at the same interface.
    SecondCard card(ha.GetLocalAddress());
    ASSERT_TRUE(card.IsOpen());
    m_relay = [&] { card.Forward(); };
    m_list.SetPingTargets({ha.GetLocalAddress(), card.GetAddress()});
    ASSERT_TRUE(m_list.Refresh());
    ASSERT_TRUE(Pump([&] { return AllDone(); }));
    Pump([] { return false; }, 200); // room for the answer through the other card
    ASSERT_EQ(m_list.GetEntries().size(), 1u);
    EXPECT_TRUE(m_list.GetEntries()[0].name.EqualsNoCase(u"Fire brigade mission"));
    EXPECT_EQ(m_list.GetEntries()[0].players, 1);

    netbInterface& hb = AddHost(&b);
    m_list.SetPingTargets({ha.GetLocalAddress(), card.GetAddress(), hb.GetLocalAddress()});
    ASSERT_TRUE(m_list.Refresh());
    ASSERT_TRUE(Pump([&] { return m_list.GetEntries().size() == 2 && AllDone(); }));
    // Pump returned as soon as two entries were done; a third, from the relayed answer, could
    // still come later. The extra 200 ms gives it time to show up before the count is checked.
    Pump([] { return false; }, 200);
    EXPECT_EQ(m_list.GetEntries().size(), 2u) << "two hosts, alike but two";
}

TEST_F(netgSessionListTest, AHostThatNeverAnswersItsQueriesTimesOutAfterThreeTries)
{
    netbInterface& silent = AddHost(nullptr); // answers the ping, not the queries
    m_list.SetPingTargets({silent.GetLocalAddress()});
    ASSERT_TRUE(m_list.Refresh());
    // The bound must be longer than all the tries and their timeouts together, or Pump gives up
    // before the list does.
    ASSERT_TRUE(Pump([&] { return AllDone(); }, 8000));
    const netgSessionInfo& e = m_list.GetEntries()[0];
    // A timed-out entry stays in the list and also becomes Done; its name is replaced and its
    // counts are zero.
    EXPECT_TRUE(e.name.EqualsNoCase(u"QueryTimedOut"));
    EXPECT_EQ(e.players, 0);
    EXPECT_EQ(e.maxPlayers, 0);
    EXPECT_EQ(e.tries, 4); // the fourth would have been sent
    EXPECT_EQ(m_list.GetQueriesInFlight(), 0);
}

TEST_F(netgSessionListTest, HostsIgnoreOtherGamesWrongTokensAndEverythingOutsideTheLobby)
{
    Host a;
    a.title = u"game";
    netbInterface& ha = AddHost(&a);
    // Another game's ping, and a query with a token the host did not make.
    plNetBitStream other;
    other.WriteBits(8, 8);
    other.WriteU64(1);
    other.WriteString("Other 1.0");
    ASSERT_TRUE(m_client.SendInfoPacket(ha.GetLocalAddress(), other));
    // The host's own token for this client and nonce 5, then sent with its lowest bit flipped, so
    // the token is the one thing wrong with the query.
    const uint32_t token = ha.ComputeClientIdentityToken(m_client.GetLocalAddress(), 5);
    ASSERT_TRUE(m_client.SendQuery(ha.GetLocalAddress(), 5, token ^ 1));
    // First waits until the host has counted both packets, then leaves time for an answer. Without
    // the first wait, a count of zero might just mean the host had not read them yet.
    Pump([&] { return ha.GetStats().received >= 2; });
    Pump([] { return false; }, 50);
    EXPECT_EQ(m_client.GetStats().received, 0u);

    // In game, the host no longer shows up.
    m_session.SetSessionState(2);
    m_list.SetPingTargets({ha.GetLocalAddress()});
    ASSERT_TRUE(m_list.Refresh());
    // Nothing is expected, so there is no condition to wait for and the full 100 ms is used.
    Pump([] { return false; }, 100);
    EXPECT_TRUE(m_list.GetEntries().empty());
}

TEST_F(netgSessionListTest, HostsAnswerAtMost32PacketsASecond)
{
    Host a;
    netbInterface& ha = AddHost(&a);
    for (uint64_t n = 0; n < 40; ++n)
        ASSERT_TRUE(m_client.SendPing(ha.GetLocalAddress(), n));
    // All 40 pings have been read by the host at this point, so the 8 missing answers were held
    // back rather than still waiting in the socket. The test relies on the host reading them all
    // within one second.
    Pump([&] { return ha.GetStats().received >= 40; });
    Pump([] { return false; }, 50);
    EXPECT_EQ(m_client.GetStats().received, 32u);
}

TEST_F(netgSessionListTest, AnswersAreFilteredByNonceAndTheListHoldsAtMost64Entries)
{
    Host a;
    netbInterface& ha = AddHost(&a);
    m_list.SetPingTargets({ha.GetLocalAddress()});
    // Pump is never called in this test, so the real host's answer is not read and the entries
    // come from the calls below alone.
    ASSERT_TRUE(m_list.Refresh());
    const uint64_t nonce = m_list.GetBroadcastNonce();
    m_list.OnPingAnswer(plNetAddress::Loopback(1), nonce + 1, 7); // an earlier refresh's answer
    EXPECT_TRUE(m_list.GetEntries().empty());
    EXPECT_TRUE(m_list.IsChanged());
    // Seventy different addresses with the right nonce: 64 get an entry and the last six find the
    // list full.
    for (uint16_t port = 1; port <= 70; ++port)
        m_list.OnPingAnswer(plNetAddress::Loopback(port), nonce, 7);
    EXPECT_EQ(m_list.GetEntries().size(), 64u);

    // Equal titles are ordered by mission; names compare without regard to case.
    std::vector<netgSessionInfo>& entries = m_list.GetSorted();
    // GetSorted hands out the list's own entries, so they can be rewritten in place. They start in
    // mission order C, A, B, and the expected A, B, C shows that the list was sorted again.
    entries.resize(3);
    entries[0].name = u"same";
    entries[0].mission = "MIS_C";
    entries[1].name = u"SAME";
    entries[1].mission = "mis_a";
    entries[2].name = u"Same";
    entries[2].mission = "MIS_B";
    // No entry was added for port 9999, so this answer matches none of them.
    m_list.OnQueryAnswer(plNetAddress::Loopback(9999), nonce, u"x", "", 0, 0, ""); // changes nothing but the flag
    const std::vector<netgSessionInfo>& sorted = m_list.GetSorted();
    EXPECT_STREQ(sorted[0].mission.GetText(), "mis_a");
    EXPECT_STREQ(sorted[1].mission.GetText(), "MIS_B");
    EXPECT_STREQ(sorted[2].mission.GetText(), "MIS_C");
}
} // namespace

namespace
{
// Lives longer than a test, so the test that uses it clears it first.
std::vector<std::string> g_logLines;
void KeepLogLine(const char* line)
{
    // Stored as a std::string, so the text is copied and the pointer is not needed after the call.
    g_logLines.push_back(line);
}
size_t LinesStarting(const std::string& start)
{
    size_t n = 0;
    // rfind with position 0 can match only at the very start, which makes it a prefix test; the
    // comparison adds 1 or 0.
    for (const std::string& l : g_logLines)
        n += l.rfind(start, 0) == 0;
    return n;
}
} // namespace

// A player sitting on the lobby page searches every second: the log says the search once, and its
// results when they change (a host coming, a host's players), not each time.
TEST_F(netgSessionListTest, TheLogSaysASearchOnceAndItsResultsWhenTheyChange)
{
    g_logLines.clear();
    // Takes the place of the silent handler from SetUp.
    plNetInterface::SetLogHandler(&KeepLogLine);
    Host a;
    a.title = u"Alpha game";
    a.mission = "MIS_A";
    netbInterface& ha = AddHost(&a);
    m_list.SetPingTargets({ha.GetLocalAddress()});
    // A failed ASSERT inside a lambda returns from the lambda alone: the test is marked as failed
    // but goes on to the next search.
    const auto search = [&] {
        ASSERT_TRUE(m_list.Refresh());
        ASSERT_TRUE(Pump([&] { return AllDone(); }));
    };
    // Four full searches with the same target and results: each repeats the pings and queries, yet
    // the counts below stay at one.
    for (int i = 0; i < 4; ++i)
        search();
    const std::string host = ha.GetLocalAddress().ToString();
    EXPECT_EQ(LinesStarting("pinging broadcast servers..."), 1u);
    EXPECT_EQ(LinesStarting("pinging server " + host + "..."), 1u);
    EXPECT_EQ(LinesStarting("LAN sessions found: "), 1u) << "the same results three times";
    EXPECT_EQ(LinesStarting("LAN sessions found: 1; " + host + " \"Alpha game\" MIS_A 1/4"), 1u);
    // A player joins the host: said once.
    a.players = 2;
    for (int i = 0; i < 3; ++i)
        search();
    // The new count of 2/4 gives one more results line, so the total goes from one to two although
    // three searches ran.
    EXPECT_EQ(LinesStarting("LAN sessions found: 1; " + host + " \"Alpha game\" MIS_A 2/4"), 1u);
    EXPECT_EQ(LinesStarting("LAN sessions found: "), 2u);
    // Every search sends queries, but they are not logged under this text.
    EXPECT_EQ(LinesStarting("querying server"), 0u);
    // Another search (new addresses) is said again.
    Host b;
    netbInterface& hb = AddHost(&b);
    m_list.SetPingTargets({ha.GetLocalAddress(), hb.GetLocalAddress()});
    // The changed target list brings the broadcast line back, raising its count to two, and names
    // the new host once.
    search();
    EXPECT_EQ(LinesStarting("pinging broadcast servers..."), 2u);
    EXPECT_EQ(LinesStarting("pinging server " + hb.GetLocalAddress().ToString() + "..."), 1u);
    plNetInterface::SetLogHandler([](const char*) {});
}
