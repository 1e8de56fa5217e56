#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netbWideString.h"
#include "NETWORK/NetGame/netgSessionManager.h"

#include "PLATFORM/Net/plNetInterface.h"
#include "PLATFORM/Net/plNetSocket.h"

#include "PLATFORM/Net/plNetSystem.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace
{
TEST(netbWideString, TheReaderTakesOnlyWellFormedNames)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    // Spells a text as the wire has it: two bytes a unit, the low one first, then a zero unit.
    // "Bob" gives 8 bytes, or 6 without the terminator.
    auto units = [](std::u16string text, bool terminate = true) {
        std::vector<uint8_t> b;
        for (char16_t c : text)
        {
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(static_cast<uint8_t>(c >> 8));
        }
        if (terminate)
            b.insert(b.end(), {0, 0});
        return b;
    };
    // One stray byte after a complete name: 9 bytes cannot be split into two-byte units, even
    // though the first 8 would decode.
    std::vector<uint8_t> odd = units(u"Bob");
    odd.push_back(0);
    // The limit counts units without the terminator: 32 pass and 33 do not. The text with a zero
    // inside is built with its length of 4, since a plain literal would end at that zero and test
    // "Bo" instead.
    const Case cases[] = {
        {"a plain name", units(u"Bob"), true},
        {"32 units", units(std::u16string(32, u'x')), true},
        {"a name beyond the ASCII range", units(u"J\u00f6rg \u00c9lo\u00efse"), true},
        {"33 units", units(std::u16string(33, u'x')), false},
        {"an empty name", units(u""), false},
        {"an odd count", odd, false},
        {"no terminator", units(u"Bob", false), false},
        {"a terminator before the end", units(std::u16string(u"Bo\0b", 4)), false},
        {"a control character", units(u"Bo\nb"), false},
        {"a C1 control character", units(u"Bo\u0085b"), false},
        {"nothing at all", {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxWString name;
        EXPECT_EQ(netbDecodeWideString(c.bytes, name, netbNameLimits), c.ok);
        // A refused name must leave the output empty, so that a caller cannot go on with half a
        // name.
        if (!c.ok)
            EXPECT_EQ(name.GetLength(), 0);
    }
    // Through a stream: the 2 x length + 2 bytes, and a failed check fails the stream.
    plNetBitStream s;
    ASSERT_TRUE(netbWriteWideString(s, kxWString(u"Alice")));
    // "Alice" has 5 units, so 2 x 5 + 2 = 12 bytes, or 96 bits, after a prefix of 10 bits: 106 in
    // total.
    EXPECT_EQ(s.GetBitPosition(), 10u + 12u * 8u);
    plNetBitStream r(s.GetData(), s.GetBytes().size());
    kxWString back;
    ASSERT_TRUE(netbReadWideString(r, back, netbNameLimits));
    EXPECT_TRUE(back.EqualsNoCase(u"alice"));
    // A second reader over the same bytes, because the first has already moved past the name. Its
    // least length of 6 turns down the 5 units that were accepted above.
    plNetBitStream r2(s.GetData(), s.GetBytes().size());
    EXPECT_FALSE(netbReadWideString(r2, back, {6, 32, false})); // shorter than the least
    EXPECT_FALSE(r2.IsValid());
    // 511 units and the terminator make 2 x 511 + 2 = 1024 bytes, one more than the greatest
    // number ten bits can hold, 1023.
    std::vector<uint8_t> tooLong;
    EXPECT_FALSE(netbEncodeWideString(kxWString(std::u16string(511, u'a').c_str()), tooLong)); // 1024 bytes
}

// The server game as the connections see it: counts players, keeps what the RPCs said.
class TestServer : public netbServerSide
{
public:
    // Being constructed makes this the process's server game, and being destroyed leaves none. A
    // test may take it away for a while, but has to put it back before the server's end must
    // report to it again.
    TestServer() { s_Set(this); }
    ~TestServer() { s_Set(nullptr); }
    int32_t GetPlayerCount() const override { return players; }
    // The host's own player counts among these four, which leaves three places for remote players.
    int32_t GetMaxPlayers() const override { return 4; }
    // No name is ever reported as taken here, so a refusal for a duplicate name has to come from
    // the connection layer's own check.
    bool IsNameUsed(const kxWString&) const override { return false; }
    void OnClientConnected(netbConnection&) override { ++players; }
    void OnClientDisconnected(netbConnection&) override
    {
        // Kept apart from the count of players: a join after a leave brings players back to its
        // old value, while disconnected still shows that the leave was reported.
        --players;
        ++disconnected;
    }
    void OnReadyToStartGame(netbConnection&, bool ready) override { readyGame.push_back(ready); }
    void OnResetStatus(netbConnection&) override { ++resets; }
    void OnReadyToStartSim(netbConnection&, bool ready) override { readySim.push_back(ready); }
    // The array arrives as a bare pointer, so its four values are copied for the checks made after
    // the call.
    void OnSetStations(netbConnection&, const uint32_t s[4]) override { stations.assign(s, s + 4); }
    kxWString GetSessionTitle() const override { return title; }
    kxString GetMissionName() const override { return mission; }

    int32_t players = 0;
    int32_t disconnected = 0;
    int32_t resets = 0;
    std::vector<bool> readyGame, readySim;
    std::vector<uint32_t> stations;
    kxWString title = u"Session";
    kxString mission = "MIS_COOP1";
};

// What the callbacks reported, in order of arrival. They are at file level so that lambdas without
// captures can reach them; they outlive a test, so SetUp empties them.
std::vector<int32_t> g_errors;
std::vector<bool> g_loading;
int g_starts = 0;

// One server interface, one interface for the host's player and one for each remote player.
// Nothing moves between them unless a test pumps them, so a test decides when an end gets to
// handle its packets.
class netbConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        netbConnection::s_Register();
        g_errors.clear();
        g_loading.clear();
        g_starts = 0;
        netbConnection::s_SetErrorCallback([](int32_t code) { g_errors.push_back(code); });
        netbConnection::s_SetLoadingCallback([](bool loading) { g_loading.push_back(loading); });
        netbConnection::s_SetStartGameCallback([] { ++g_starts; });
        // Swallows the network layer's log lines during the test; TearDown hands the handler back
        // as null.
        plNetInterface::SetLogHandler([](const char*) {});
        // Set on the server's interface alone, which is the one that players connect to.
        m_serverIface.SetAllowsConnections(true);
        ASSERT_TRUE(m_serverIface.IsOpen());
    }
    void TearDown() override
    {
        // The callbacks are static and would otherwise stay set for the tests that follow.
        netbConnection::s_SetErrorCallback(nullptr);
        netbConnection::s_SetLoadingCallback(nullptr);
        netbConnection::s_SetStartGameCallback(nullptr);
        plNetInterface::SetLogHandler(nullptr);
    }

    // Port 0 lets the system choose a free port, so several clients can live side by side. The
    // connection is declared after the interface, so this reference to it is dropped while the
    // interface still exists.
    struct Client
    {
        std::unique_ptr<plNetInterface> iface = std::make_unique<plNetInterface>(plNetAddress::Loopback(0));
        std::shared_ptr<netbConnection> connection = std::make_shared<netbConnection>();
    };
    std::vector<plNetInterface*> All()
    {
        // Collected afresh at each call, so that clients added since the last one are included.
        std::vector<plNetInterface*> all{&m_serverIface, &m_hostIface};
        for (Client& c : m_clients)
            all.push_back(c.iface.get());
        return all;
    }
    bool Pump(const std::function<bool()>& done, uint32_t boundMs = 10000) { return tnPumpAll(done, boundMs); }
    // Drives both ends of the connections in turn on this thread until done holds or the time is
    // up. The condition is tested after a full round over the interfaces, so it sees a state in
    // which each had its turn.
    bool tnPumpAll(const std::function<bool()>& done, uint32_t boundMs)
    {
        const uint32_t start = plNetGetMilliseconds();
        while (plNetTimeSince(plNetGetMilliseconds(), start) < boundMs)
        {
            for (plNetInterface* i : All())
            {
                i->CheckIncomingPackets();
                i->ProcessConnections();
            }
            if (done())
                return true;
            // A pause of one millisecond keeps the wait from spinning on the processor.
            timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
        // A last look at the bound, so that a condition met by then still counts as success.
        return done();
    }
    // The host's own player, connected inside the process.
    std::shared_ptr<netbConnection> HostJoins(const char16_t* name)
    {
        auto c = std::make_shared<netbConnection>();
        c->SetName(name);
        // Needs no pumping: the server has counted the host's player by the time this returns.
        EXPECT_TRUE(c->ConnectLocal(m_hostIface, m_serverIface));
        return c;
    }
    // A remote player; the connection, established at both ends or refused, after the handshake.
    Client& Joins(const char16_t* name, const char* version = netbGAME_VERSION)
    {
        m_clients.emplace_back();
        Client& c = m_clients.back();
        c.connection->SetName(name);
        c.connection->SetVersion(version);
        EXPECT_TRUE(c.connection->Connect(*c.iface, m_serverIface.GetLocalAddress()));
        // A copy of the shared pointer keeps the connection alive for the wait, whatever happens
        // to the client's entry.
        auto conn = c.connection;
        Pump([&, conn] {
            // Looked up again on each round, since the server's end does not exist until the
            // request has arrived. For a refused duplicate this finds the other player of that
            // name; the client's own state still decides, as it must be established or closed.
            const netbConnection* end = ServerEndOf(name);
            return (conn->IsEstablished() && end && end->IsEstablished()) ||
                   conn->GetState() == plNetConnection::State::Closed;
        });
        return c;
    }
    // Finds the server's end of a player by name, ignoring case, and returns the first match or
    // null. The pointer is borrowed from the interface's list, and the cast relies on the
    // connections there being of this type.
    netbConnection* ServerEndOf(const kxWString& name)
    {
        for (const auto& c : m_serverIface.GetConnections())
        {
            auto* n = static_cast<netbConnection*>(c.get());
            if (n->GetPlayerName().EqualsNoCase(name.GetText()))
                return n;
        }
        return nullptr;
    }

    // Declared first and so destroyed last: the clients, the interfaces and the server game go
    // before the session that their connections act on.
    netgSessionManager m_session;
    TestServer m_server;
    plNetInterface m_serverIface{plNetAddress::Loopback(0)};
    plNetInterface m_hostIface{plNetAddress::Loopback(0)};
    std::deque<Client> m_clients; // stable references as players are added
};

TEST_F(netbConnectionTest, PlayersJoinUntilFourTheHostIncludedThenTheServerIsFull)
{
    auto host = HostJoins(u"Host");
    EXPECT_EQ(m_server.players, 1);
    for (const char16_t* name : {u"Ann", u"Ben", u"Cid"})
        EXPECT_TRUE(Joins(name).connection->IsEstablished());
    EXPECT_EQ(m_server.players, 4);
    ASSERT_NE(ServerEndOf(u"Ben"), nullptr);
    // The ghosts go one way, from the server's end to the client's.
    EXPECT_TRUE(ServerEndOf(u"Ben")->DoesGhostFrom());
    EXPECT_TRUE(m_clients[0].connection->DoesGhostTo());
    EXPECT_EQ(m_clients[0].connection->GetMinSendPeriod(), 10u);

    // The fifth player in all: the host and three clients have filled the four places, and the
    // refusal must leave the count at 4.
    Client& fifth = Joins(u"Dan");
    EXPECT_FALSE(fifth.connection->IsEstablished());
    EXPECT_EQ(g_errors, std::vector<int32_t>{4}); // "&ServerFull"
    EXPECT_EQ(m_server.players, 4);
}

TEST_F(netbConnectionTest, RefusedRequestsReportTheirErrorToTheClient)
{
    struct Case
    {
        const char* what;
        const char16_t* name;
        const char* version;
        int32_t sessionState;
        std::vector<int32_t> errors;
    };
    // The codes also show which reason wins. "Host" with a zero-width space gives 9 and not 1,
    // while " host " gives 1, because plain spaces at the ends do not make a name different. A
    // name of blanks alone gives 6, even when they are no-break spaces, which give 9 inside a
    // name.
    const Case cases[] = {
        {"another version", u"Eve", "V1.04b", 0, {3}},
        {"a taken name in another case", u"HOST", netbGAME_VERSION, 0, {1}},
        {"the session starting, places free", u"Eve", netbGAME_VERSION, 1, {4}},
        {"the session in game", u"Eve", netbGAME_VERSION, 2, {4}},
        // A name that cannot be used is told as such ("&InvalidName"), not a silent return.
        {"a name with a control character", u"E\tve", netbGAME_VERSION, 0, {6}},
        {"an empty name", u"", netbGAME_VERSION, 0, {6}},
        {"a name of spaces only", u"   ", netbGAME_VERSION, 0, {6}},
        {"a name of wide and no-break spaces only", u"\u00a0\u3000\u2003", netbGAME_VERSION, 0, {6}},
        // A name that reads as another's, or that turns the text, is refused, saying that it holds a
        // hidden character ("&NameHiddenCharacter"); so is one that the fonts cannot draw, with its
        // own reason.
        {"a taken name and a zero-width space", u"Host\u200b", netbGAME_VERSION, 0, {9}},
        {"a taken name and a soft hyphen", u"Ho\u00adst", netbGAME_VERSION, 0, {9}},
        {"a name with a right-to-left mark", u"Eve\u200f", netbGAME_VERSION, 0, {9}},
        {"a name with a right-to-left override", u"\u202eEve", netbGAME_VERSION, 0, {9}},
        {"a name with a no-break space", u"E\u00a0ve", netbGAME_VERSION, 0, {9}},
        {"a taken name with spaces at its ends", u" host ", netbGAME_VERSION, 0, {1}},
        {"a name in Hebrew", u"\u05d3\u05d5\u05d3", netbGAME_VERSION, 0, {7}},
        {"a name in Arabic", u"\u0639\u0644\u064a", netbGAME_VERSION, 0, {7}},
    };
    // The fonts of this host draw the Latin letters only.
    netbConnection::s_SetNameShownCallback([](const kxWString& name) {
        // Hebrew and Arabic letters start above 0x250, so they fail here and give 7. The
        // zero-width space, 0x200b, would fail too, yet its cases expect 9: the hidden character
        // is reported ahead of the fonts.
        for (int32_t i = 0; i < name.GetLength(); ++i)
            if (name[i] >= 0x250)
                return false;
        return true;
    });
    auto host = HostJoins(u"Host");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_errors.clear();
        // The state must be set before the join, as the server judges the request while Joins
        // pumps. It goes back to 0 afterwards so that the next case is refused for its own reason.
        m_session.SetSessionState(c.sessionState);
        Client& client = Joins(c.name, c.version);
        m_session.SetSessionState(0);
        EXPECT_FALSE(client.connection->IsEstablished());
        EXPECT_EQ(client.connection->GetState(), plNetConnection::State::Closed);
        EXPECT_EQ(g_errors, c.errors);
        // Just the host: a refused player must not have been counted, not even for a moment that
        // left the number changed.
        EXPECT_EQ(m_server.players, 1);
    }
    // TearDown does not reset this callback, so it is removed here, before the last join.
    netbConnection::s_SetNameShownCallback(nullptr);
    // The Latin names still join.
    g_errors.clear();
    EXPECT_TRUE(Joins(u"\u0141ukasz \u017b\u00f3\u0142\u0107").connection->IsEstablished());
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(netbConnectionTest, AJoinWhereNobodyAnswersIsToldAsNoGameAnsweringAndKeptForThePage)
{
    plNetSocket silent; // takes the packets, never answers
    // The socket is open, so the system accepts the packets and sends no error back; the client
    // can find out only by running out of attempts.
    ASSERT_TRUE(silent.Open(plNetAddress::Loopback(0)));
    m_clients.emplace_back();
    Client& c = m_clients.back();
    c.connection->SetName(u"Eve");
    ASSERT_TRUE(c.connection->Connect(*c.iface, silent.GetLocalAddress()));
    // Longer than the usual bound of 10 seconds, because the handshake's resends have to run out
    // first.
    ASSERT_TRUE(Pump([&] { return c.connection->GetState() == plNetConnection::State::Closed; }, 15000));
    EXPECT_EQ(g_errors, std::vector<int32_t>{5}) << "nobody was there to be lost";
    EXPECT_EQ(m_session.TakeConnectionError(), 5) << "kept until the page takes it";
    EXPECT_EQ(m_session.TakeConnectionError(), -1) << "taken once";
}

TEST_F(netbConnectionTest, AJoinToAClosedPortEndsAtOnceAsNoGameAnswering)
{
    // A port nobody listens on: the system answers the first request with "port unreachable".
    plNetAddress closed;
    {
        // Lives just long enough to be given a free port. Its address is read while it is open and
        // used after the block has ended.
        plNetSocket gone;
        ASSERT_TRUE(gone.Open(plNetAddress::Loopback(0)));
        closed = gone.GetLocalAddress();
    }
    m_clients.emplace_back();
    Client& c = m_clients.back();
    c.connection->SetName(u"Eve");
    ASSERT_TRUE(c.connection->Connect(*c.iface, closed));
    // Well before the handshake's resends would give up (several seconds).
    ASSERT_TRUE(Pump([&] { return c.connection->GetState() == plNetConnection::State::Closed; }, 3000));
    EXPECT_EQ(g_errors, std::vector<int32_t>{5});
}

TEST_F(netbConnectionTest, NamesOfEuropesLanguagesReachTheServerAsTyped)
{
    auto host = HostJoins(u"Host");
    for (const char16_t* name : {u"\u0141ukasz \u017b\u00f3\u0142\u0107", u"\u010capek \u0158\u00ed\u0161a",
                                 u"\u015e\u00fckr\u00fc \u011e\u0130\u0131\u00e7"})
    {
        Client& client = Joins(name);
        ASSERT_TRUE(client.connection->IsEstablished());
        const netbConnection* end = ServerEndOf(name);
        ASSERT_NE(end, nullptr);
        // Compared unit by unit, since the lookup by name ignores case and would not notice a
        // changed letter.
        EXPECT_EQ(std::u16string(end->GetPlayerName().GetText()), std::u16string(name));
    }
    EXPECT_TRUE(g_errors.empty());
}

TEST(netbWideString, HiddenCharactersAreFoundAndNamesCompareWithoutThem)
{
    // The key is what two names are compared by: lower case, without hidden characters and without
    // spaces at the ends. The space within "Big Bob" stays. Signs without a lower case partner,
    // such as 0xd7 and 0xdf, are kept, and 0x178 goes to 0xff, outside its own block.
    const struct
    {
        const char16_t* text;
        bool hidden;
        const char16_t* key;
    } cases[] = {
        {u"Bob", false, u"bob"},
        {u"Big Bob", false, u"big bob"},
        {u" Bob ", false, u"bob"},
        {u"\u0141ukasz", false, u"\u0142ukasz"},
        // Every letter the fonts draw is folded: Latin-1, Latin Extended-A, Romanian's comma letters.
        {u"\u0141UKASZ", false, u"\u0142ukasz"},
        {u"\u00c9ric", false, u"\u00e9ric"},
        {u"\u00c0\u00de\u00d7\u00df\u00ff", false, u"\u00e0\u00fe\u00d7\u00df\u00ff"},
        {u"\u0100\u012e\u0132\u0136\u0138", false, u"\u0101\u012f\u0133\u0137\u0138"},
        {u"\u0139\u0147\u0149\u014a\u0176\u0178", false, u"\u013a\u0148\u0149\u014b\u0177\u00ff"},
        {u"\u0179\u017d\u017e\u017f", false, u"\u017a\u017e\u017e\u0073"},
        {u"\u0218tefan \u021a", false, u"\u0219tefan \u021b"},
        {u"\u0130\u0131", false, u"\u0130\u0131"}, // the Turkish I's have no one-letter partner
        {u"Bob\u200b", true, u"bob"},
        {u"B\u00adob", true, u"bob"},
        {u"Bob\u200f", true, u"bob"},
        {u"\u202eboB", true, u"bob"},
        {u"Bob\u2066", true, u"bob"},
        {u"Bob\ufeff", true, u"bob"},
        {u"Bob\u00a0", true, u"bob"},
        {u"Bob\u3000", true, u"bob"},
        {u"Bo\u034fb", true, u"bob"},
        {u"Bob\ufe0f", true, u"bob"},
        {u"Bob\u061c", true, u"bob"},
        {u"\u05d3\u05d5\u05d3", false, u"\u05d3\u05d5\u05d3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        EXPECT_EQ(netbHasHiddenCharacter(c.text), c.hidden);
        EXPECT_EQ(netbNameKey(c.text), std::u16string(c.key));
    }
}

TEST(netbWideString, ANameMustShowACharacter)
{
    // Blanks and hidden characters do not count, alone or mixed; a single visible sign is enough,
    // even a dot or an underscore.
    const struct
    {
        const char16_t* text;
        bool visible;
    } cases[] = {
        {u"", false},          {u"   ", false},     {u"\u00a0\u2002\u3000", false}, {u"\u200b\ufeff\u00ad", false},
        {u" a ", true},        {u"\u0141", true},   {u"_", true},                  {u".", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        EXPECT_EQ(netbHasVisibleCharacter(c.text), c.visible);
    }
}

// One name in another case is the same name, for every letter the fonts draw, not only A to Z.
TEST_F(netbConnectionTest, TwoPlayersOfOneNameAreRefusedEvenBeforeTheGameTypeListsTheFirst)
{
    const struct
    {
        const char16_t* first;
        const char16_t* second;
    } cases[] = {{u"Zoe", u"zoe"}, {u"\u0141UKASZ", u"\u0142ukasz"}, {u"\u00c9ric", u"\u00c9RIC"}};
    // The first player of each pair stays joined, so the third pair is tried with three players
    // present. That is below the maximum of 4, which keeps the expected error at 1 and not at 4,
    // the full server's.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.second)));
        g_errors.clear();
        Client& first = Joins(c.first);
        ASSERT_TRUE(first.connection->IsEstablished());
        Client& second = Joins(c.second);
        EXPECT_FALSE(second.connection->IsEstablished());
        EXPECT_EQ(g_errors, std::vector<int32_t>{1});
    }
}

TEST_F(netbConnectionTest, LossesAreReportedByReasonAndAnOwnDisconnectIsSilent)
{
    auto host = HostJoins(u"Host");
    // One process plays both machines: while a client's end handles its loss, the server game is
    // taken away, as it is on a client's machine.
    // Own disconnect: back to the lobby, nothing shown; the server removes the player.
    Client& leaver = Joins(u"Ann");
    // In game, so that the fall back to 0 after the disconnect can be seen.
    m_session.SetSessionState(2);
    netbServerSide::s_Set(nullptr);
    leaver.connection->Disconnect("");
    // Put back before pumping: the server's end hears of the leave from a packet and has to report
    // it to the server game.
    netbServerSide::s_Set(&m_server);
    EXPECT_TRUE(g_errors.empty());
    EXPECT_EQ(m_session.GetSessionState(), 0);
    ASSERT_TRUE(Pump([&] { return m_server.disconnected == 1; }));
    EXPECT_EQ(m_server.players, 1);

    // The server closes a client's connection: error 0 there.
    Client& kicked = Joins(u"Ben");
    ASSERT_TRUE(kicked.connection->IsEstablished());
    // The server's end reports the loss within this call, hence the count of 2 before any pumping;
    // the client learns of it from the packets pumped below.
    ServerEndOf(u"Ben")->Disconnect("kicked");
    EXPECT_EQ(m_server.disconnected, 2);
    netbServerSide::s_Set(nullptr);
    ASSERT_TRUE(Pump([&] { return kicked.connection->GetState() == plNetConnection::State::Closed; }));
    netbServerSide::s_Set(&m_server);
    EXPECT_EQ(g_errors, std::vector<int32_t>{0});

    // The server refuses a join it had let through (its game started before the join was made):
    // error 4 there, the session full or started.
    g_errors.clear();
    Client& late = Joins(u"Dee");
    ASSERT_TRUE(late.connection->IsEstablished());
    // The same call as for the kicked player, but this reason text is recognised and turns the
    // client's error from 0 into 4.
    ServerEndOf(u"Dee")->Disconnect("&ServerFull");
    netbServerSide::s_Set(nullptr);
    ASSERT_TRUE(Pump([&] { return late.connection->GetState() == plNetConnection::State::Closed; }));
    netbServerSide::s_Set(&m_server);
    EXPECT_EQ(g_errors, std::vector<int32_t>{4});

    // The server stops answering: error 2.
    netbServerSide::s_Set(&m_server);
    Client& lost = Joins(u"Cid");
    ASSERT_TRUE(lost.connection->IsEstablished());
    netbServerSide::s_Set(nullptr);
    g_errors.clear();
    m_session.SetSessionState(1);
    // A ping period of 20 with 2 retries lets the loss show well within the 5 seconds allowed
    // below.
    lost.connection->SetPingTimeouts(20, 2);
    const uint32_t start = plNetGetMilliseconds();
    while (lost.connection->IsEstablished() && plNetTimeSince(plNetGetMilliseconds(), start) < 5000)
    {
        // Pumps the client's interface alone. Pump would drive the server's as well, which would
        // answer the pings and keep the connection alive.
        lost.iface->CheckIncomingPackets();
        lost.iface->ProcessConnections();
    }
    EXPECT_EQ(g_errors, std::vector<int32_t>{2});
    EXPECT_EQ(m_session.GetSessionState(), 0);
    netbServerSide::s_Set(&m_server);

    // The host's own connection ending shows nothing.
    g_errors.clear();
    host->Disconnect("");
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(netbConnectionTest, TheStartHandshakeRpcsReachTheirEnd)
{
    Client& client = Joins(u"Ann");
    netbConnection* serverEnd = ServerEndOf(u"Ann");
    ASSERT_NE(serverEnd, nullptr);
    auto c = client.connection;
    EXPECT_TRUE(c->rpcReadyToStartGame(true));
    EXPECT_TRUE(c->rpcReadyToStartSim(true));
    EXPECT_TRUE(c->rpcResetStatus());
    EXPECT_TRUE(c->rpcClientSetSessionSettings(1, 2, 3, 15));
    // 15 is the greatest value of four bits and 16 needs a fifth. The call still returns true,
    // which says that it was sent and not that the server accepted it; the stations checked below
    // remain those of the call before.
    EXPECT_TRUE(c->rpcClientSetSessionSettings(1, 2, 3, 16)); // refused by the server: a station is 4 bits
    // Waits for results of three different calls, since their true return values say nothing yet
    // about the server having handled them.
    ASSERT_TRUE(Pump([&] { return m_server.resets == 1 && !m_server.stations.empty() && m_server.readySim.size() == 1; }));
    EXPECT_EQ(m_server.readyGame, std::vector<bool>{true});
    EXPECT_EQ(m_server.stations, (std::vector<uint32_t>{1, 2, 3, 15}));

    // Start of the game and of the simulation travel only from the server.
    EXPECT_FALSE(c->rpcStartGame());
    EXPECT_FALSE(c->rpcStartSim());
    // The reverse direction is refused as well: a player's readiness cannot be announced from the
    // server's end.
    EXPECT_FALSE(serverEnd->rpcReadyToStartGame(true));
    ASSERT_TRUE(serverEnd->rpcStartGame());
    ASSERT_TRUE(Pump([&] { return g_starts == 1; }));
    // The client is more patient between the two starts: a period of 5000 with 10 retries, against
    // 3000 with 5 once the simulation runs.
    EXPECT_EQ(c->GetPingPeriod(), 5000u);
    EXPECT_EQ(c->GetPingRetries(), 10u);
    ASSERT_TRUE(serverEnd->rpcStartSim());
    ASSERT_TRUE(Pump([&] { return g_loading.size() == 2; }));
    // The loading callback has heard true and then false by the time both starts are handled; the
    // order matters, as the last value is what the player is left with.
    EXPECT_EQ(g_loading, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_session.GetSessionState(), 2);
    EXPECT_EQ(c->GetPingPeriod(), 3000u);
    EXPECT_EQ(c->GetPingRetries(), 5u);
}
} // namespace
