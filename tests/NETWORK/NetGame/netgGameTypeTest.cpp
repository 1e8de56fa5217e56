#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgGameTypeEvents.h"
#include "NETWORK/NetGame/netgInterfaceHooks.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "PLATFORM/Net/plNetConnection.h"
#include "PLATFORM/Net/plNetInterface.h"
#include "PLATFORM/Net/plNetSystem.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/NETWORK/NetGame/netgTestLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
kxWString Wide(const char* text)
{
    std::u16string units(text, text + std::char_traits<char>::length(text));
    return kxWString(units.c_str());
}

std::string Narrow(const kxWString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        out.push_back(static_cast<char>(text.GetText()[i]));
    return out;
}

// The chat's clock, moved by the tests (ms).
struct ChatClock
{
    static inline uint64_t now = 0;
    ChatClock() { netgGameType::s_SetClock([] { return now; }); now = 100000; }
    ~ChatClock() { netgGameType::s_SetClock(nullptr); }
};

// What the game type shows through the interface hooks.
struct Shown
{
    static inline std::vector<std::string> messages; // "key name"
    static inline std::vector<std::string> chat;
    static inline kxWString playerName;
    static void Install()
    {
        messages.clear();
        chat.clear();
        netgInterfaceHooks hooks;
        hooks.displayMessage = [](const char* key, float) { messages.push_back(std::string(key) + " " + Narrow(playerName)); };
        hooks.displayChatLine = [](const kxWString& name, const kxWString& message) {
            chat.push_back(Narrow(name) + ": " + Narrow(message));
        };
        hooks.setPlayerName = [](const kxWString& name) { playerName = name; };
        netgSetInterfaceHooks(hooks);
    }
    static void Remove() { netgSetInterfaceHooks(netgInterfaceHooks()); }
};

// A player's connection on the real network layer: the name travels in the request; the server's end
// joins the game type when established, the client's end takes the ghost.
class GameConnection : public plNetConnection, public netgConnection
{
public:
    const char* GetClassName() const override { return "netgTestGameConnection"; }
    void WriteConnectRequest(plNetBitStream& stream) override
    {
        kxVector<uint8_t> bytes;
        netgEncodeWideText(m_name, bytes);
        stream.WriteByteBuffer(bytes.data(), bytes.size());
    }
    bool ReadConnectRequest(plNetBitStream& stream, std::string&) override
    {
        std::vector<uint8_t> bytes;
        stream.ReadByteBuffer(bytes);
        return netgDecodeWideText(kxVector<uint8_t>(bytes.begin(), bytes.end()), m_name, 1, 32);
    }
    void OnConnectionEstablished() override
    {
        if (IsInitiator())
            SetGhostTo(true);
        else
        {
            SetGhostFrom(true);
            if (s_server)
                s_server->AddClient(this);
        }
    }
    void OnConnectionTerminated(int32_t, const std::string&) override
    {
        if (!IsInitiator() && s_server)
            s_server->RemoveClient(this);
    }
    const kxWString& GetPlayerName() const override { return m_name; }
    void PostGameEvent(const netgEvent& event) override { netgPostGameEvent(*this, event); }
    float GetPingTime() const override { return GetRoundTripTime(); }

    netgGameType* Ghost() const { return dynamic_cast<netgGameType*>(GetFirstGhost()); }

    kxWString m_name;
    static inline netgGameType* s_server = nullptr;
};

bool Pump(const std::vector<plNetInterface*>& interfaces, const std::function<bool()>& done)
{
    const uint32_t start = plNetGetMilliseconds();
    while (plNetTimeSince(plNetGetMilliseconds(), start) < 10000)
    {
        for (plNetInterface* i : interfaces)
        {
            i->CheckIncomingPackets();
            i->ProcessConnections();
        }
        if (done())
            return true;
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return done();
}

class netgGameTypeNetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        netgRegisterGameTypeClasses();
        static const bool registered = plNetRegisterConnectionClass(
            "netgTestGameConnection", []() -> std::shared_ptr<plNetConnection> { return std::make_shared<GameConnection>(); });
        (void)registered;
        sbSimUtil::s_Create();
        sbSimUtil::s_SetSeed(12345);
        Shown::Install();
        server = std::make_shared<netgGameType>(true);
        GameConnection::s_server = server.get();
        host.SetAllowsConnections(true);
    }
    void TearDown() override
    {
        GameConnection::s_server = nullptr;
        Shown::Remove();
        sbSimUtil::s_Destroy();
    }
    std::shared_ptr<GameConnection> Join(plNetInterface& from, const char* name)
    {
        auto c = std::make_shared<GameConnection>();
        c->m_name = Wide(name);
        const size_t before = server->GetClients().size();
        EXPECT_TRUE(c->Connect(from, host.GetLocalAddress()));
        EXPECT_TRUE(Pump({&host, &a, &b, &c2}, [&] {
            return c->Ghost() && c->Ghost()->GetClients().size() == before + 1 && c->GetPendingEventCount() == 0;
        }));
        return c;
    }

    plNetInterface host{plNetAddress::Loopback(0)};
    plNetInterface a{plNetAddress::Loopback(0)};
    plNetInterface b{plNetAddress::Loopback(0)};
    plNetInterface c2{plNetAddress::Loopback(0)};
    std::shared_ptr<netgGameType> server;
};
} // namespace

TEST_F(netgGameTypeNetTest, ANewcomerHearsOfEveryPlayerAndItselfInTheServersOrderAndTakesItsSeed)
{
    auto ann = Join(a, "Ann");
    auto bob = Join(b, "Bob");
    Shown::messages.clear();
    sbSimUtil::s_SetSeed(1);
    auto cy = Join(c2, "Cy");
    ASSERT_TRUE(Pump({&host, &a, &b, &c2}, [&] {
        return ann->Ghost()->GetClients().size() == 3 && bob->Ghost()->GetClients().size() == 3;
    }));
    netgGameType& mine = *cy->Ghost();
    ASSERT_EQ(mine.GetClients().size(), 3u);
    EXPECT_EQ(Narrow(mine.GetClients()[0].name), "Ann");
    EXPECT_EQ(Narrow(mine.GetClients()[2].name), "Cy");
    EXPECT_EQ(mine.GetLocalClientIndex(), 2);
    EXPECT_EQ(Narrow(mine.GetLocalClientName()), "Cy");
    EXPECT_EQ(bob->Ghost()->GetLocalClientIndex(), 1);
    EXPECT_EQ(mine.GetClients()[0].randomSeed, 12345u);
    EXPECT_EQ(sbSimUtil::s_GetSeed(), 1u) << "the server's seed when Cy joined, from Cy's own record";
    std::vector<std::string> joins;
    for (const std::string& m : Shown::messages)
        joins.push_back(m);
    // Cy hears of three players (itself last); Ann and Bob of Cy once each.
    EXPECT_EQ(std::count(joins.begin(), joins.end(), "&PlayerJoin Cy"), 3);
    EXPECT_EQ(std::count(joins.begin(), joins.end(), "&PlayerJoin Ann"), 1);
    EXPECT_EQ(std::count(joins.begin(), joins.end(), "&PlayerJoin Bob"), 1);

    // Bob leaves: Cy's own index moves down.
    Shown::messages.clear();
    bob->Disconnect("");
    ASSERT_TRUE(Pump({&host, &a, &b, &c2}, [&] { return mine.GetClients().size() == 2; }));
    EXPECT_EQ(mine.GetLocalClientIndex(), 1);
    EXPECT_EQ(std::count(Shown::messages.begin(), Shown::messages.end(), "&PlayerLeft Bob"), 2) << "Ann and Cy";
}

TEST_F(netgGameTypeNetTest, TheLobbyStateReachesTheGhostsAndChatGoesThroughTheServer)
{
    auto ann = Join(a, "Ann");
    auto bob = Join(b, "Bob");
    netgSessionSettings settings;
    settings.difficulty = 2;
    settings.gameMode = 1;
    settings.campaignMission = -1;
    settings.cooperativeMission = 3;
    settings.description = Wide("Friday fire");
    settings.stations[0] = 15;
    settings.stations[3] = 7;
    settings.levelName = kxString("mission_demo");
    ASSERT_TRUE(server->SetSessionSettings(settings));
    ASSERT_TRUE(Pump({&host, &a, &b}, [&] { return bob->Ghost()->GetSessionSettings().cooperativeMission == 3; }));
    const netgSessionSettings& seen = bob->Ghost()->GetSessionSettings();
    EXPECT_EQ(seen.difficulty, 2);
    EXPECT_EQ(seen.campaignMission, -1);
    EXPECT_EQ(Narrow(seen.description), "Friday fire");
    EXPECT_EQ(seen.stations[0], 15u);
    EXPECT_EQ(seen.stations[3], 7u);
    EXPECT_STREQ(seen.levelName.GetText(), "mission_demo");

    ann->Ghost()->SendChat(Wide("hello"));
    ASSERT_TRUE(Pump({&host, &a, &b}, [&] { return Shown::chat.size() == 2; }));
    EXPECT_EQ(Shown::chat[0], "Ann: hello");
}

// Thirty lines typed at once by a guest, on the real network layer: the host and both players show
// every one, whole and in the order typed, as the guest's machine sends them within the limit.
TEST_F(netgGameTypeNetTest, ThirtyLinesTypedAtOnceReachEveryPlayerWholeAndInOrder)
{
    ChatClock clock;
    auto ann = Join(a, "Ann");
    auto bob = Join(b, "Bob");
    Shown::chat.clear();
    std::vector<std::string> expected;
    for (int i = 0; i < 30; ++i)
    {
        const std::string line = "line " + std::to_string(i) + std::string(size_t(netgGameType::MAX_CHAT_UNITS - 8), 'z');
        ann->Ghost()->SendChat(Wide(line.c_str()));
        expected.push_back("Ann: " + line);
    }
    // Each turn of the pump is a tick of Ann's client game, 50 ms on.
    EXPECT_TRUE(Pump({&host, &a, &b}, [&] {
        ChatClock::now += 50;
        ann->Ghost()->FlushChat();
        return Shown::chat.size() >= 2 * expected.size();
    }));
    // Both players show every line. Each shows them in order when the first showings of the lines
    // come in order and so do the second (the earlier and later of two ordered sequences).
    std::vector<std::string> first, second;
    for (const std::string& shown : Shown::chat)
        (std::find(first.begin(), first.end(), shown) == first.end() ? first : second).push_back(shown);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
}

TEST(netgGameType, AMissionIndexOfMinusOneTravelsAsTheSignBitAndMagnitudeOne)
{
    netgGameType server(true);
    netgSessionSettings settings;
    settings.campaignMission = -1;
    settings.cooperativeMission = 5;
    ASSERT_TRUE(server.SetSessionSettings(settings));
    plNetBitStream out;
    server.WriteSettings(out);
    plNetBitStream in(out.GetData(), out.GetBytes().size());
    in.ReadBits(6);
    EXPECT_EQ(in.ReadBits(1), 1u) << "sign";
    EXPECT_EQ(in.ReadBits(9), 1u) << "magnitude";
    EXPECT_EQ(in.ReadBits(1), 0u);
    EXPECT_EQ(in.ReadBits(9), 5u);
}

TEST(netgGameType, PingsFillFourSlotsWhateverTheRecords)
{
    netgGameType server(true);
    plNetBitStream empty;
    server.WritePings(empty);
    EXPECT_EQ(empty.GetBitPosition(), 40u);
    plNetBitStream in(empty.GetData(), empty.GetBytes().size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(in.ReadBits(10), 0u);
}

TEST(netgGameType, ABadLobbyUpdateChangesNothing)
{
    netgGameType good(true);
    netgSessionSettings settings;
    settings.levelName = kxString("mission_demo");
    ASSERT_TRUE(good.SetSessionSettings(settings));
    struct Case
    {
        const char* what;
        std::function<void(plNetBitStream&)> write;
    };
    auto settingsWith = [](uint32_t difficulty, uint32_t mode, int32_t mission, const char* description) {
        return [=](plNetBitStream& s) {
            s.WriteBits(difficulty, 4);
            s.WriteBits(mode, 2);
            s.WriteSignedInt(mission, 10);
            s.WriteSignedInt(0, 10);
            kxVector<uint8_t> bytes;
            netgEncodeWideText(Wide(description), bytes);
            s.WriteByteBuffer(bytes.data(), bytes.size());
            for (int i = 0; i < 4; ++i)
                s.WriteBits(0, 4);
            s.WriteString("mission_demo");
            for (int i = 0; i < 4; ++i)
                s.WriteBits(0, 10);
        };
    };
    const Case cases[] = {
        {"difficulty 3", settingsWith(3, 0, 0, "")},
        {"game mode 2", settingsWith(0, 2, 0, "")},
        {"mission -2", settingsWith(0, 0, -2, "")},
        {"control character in the description", settingsWith(0, 0, 0, "a\x01")},
        {"a level name with folders",
         [](plNetBitStream& s) {
             s.WriteBits(0, 20 + 6);
             s.WriteByteBuffer("\0", 2);
             s.WriteBits(0, 16);
             s.WriteString("../../etc/passwd");
             s.WriteBits(0, 40);
         }},
        {"a ping above 999",
         [&](plNetBitStream& s) {
             good.WriteSettings(s);
             good.WriteStations(s);
             s.WriteBits(1000, 10);
             s.WriteBits(0, 30);
         }},
        {"cut short", [&](plNetBitStream& s) { good.WriteSettings(s); }},
    };
    auto ghost = std::make_shared<netgGameType>();
    GameConnection connection;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        plNetBitStream out;
        c.write(out);
        out.WriteFlag(false);
        out.WriteFlag(false);
        plNetBitStream in(out.GetData(), out.GetBytes().size());
        kxErrorCapture capture({kxERR_TRACE});
        EXPECT_FALSE(ghost->UnpackUpdate(connection, in, true));
        EXPECT_EQ(ghost->GetSessionSettings().levelName.GetLength(), 0);
        EXPECT_EQ(ghost->GetSessionSettings().difficulty, 0);
    }
    // Stations above 15 are refused at the server.
    const uint32_t stations[4] = {0, 16, 0, 0};
    EXPECT_FALSE(good.SetStations(stations));
}

TEST(netgGameType, AClientListsFourPlayersAtMostEachOnceAndOneAsItsOwn)
{
    netgTestLink link;
    netgGameType& ghost = link.AddClient("Ann");
    netgConnection* server = link.clients[0]->atClient.get();
    auto add = [&](const char* name, bool mine) {
        netgEvent e;
        e.id = netgEventId::s2cAddClient;
        netgEncodeWideText(Wide(name), e.buffer);
        e.flag = mine;
        ghost.OnEvent(e, server);
    };
    kxErrorCapture capture({kxERR_TRACE});
    add("Ann", true);
    add("ann", false);  // the same name in another case
    add("Bob", true);   // a second own record
    add("Bob", false);
    add("Cy", false);
    add("Di", false);
    add("Ed", false);   // a fifth
    add("", false);     // no name
    ASSERT_EQ(ghost.GetClients().size(), 4u);
    EXPECT_EQ(ghost.GetLocalClientIndex(), 0);
    EXPECT_EQ(capture.Texts(kxERR_TRACE).size(), 4u);
}

// Two players join before either's ghost is there: each learns the list once, in the server's
// order, and later joins reach both.
TEST(netgGameType, PlayersWhoseListsComeLateHoldTheServersOrder)
{
    netgTestLink link;
    netgGameType& ann = link.AddClient("Ann");
    netgGameType& bob = link.AddClient("Bob");
    link.server.SendClientList(link.clients[1]->atServer.get()); // Bob's ghost first
    link.server.SendClientList(link.clients[0]->atServer.get());
    link.AddClient("Cy");
    link.Deliver();
    for (netgGameType* ghost : {&ann, &bob})
    {
        ASSERT_EQ(ghost->GetClients().size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(Narrow(ghost->GetClients()[i].name), Narrow(link.server.GetClients()[i].name));
    }
    EXPECT_EQ(ann.GetLocalClientIndex(), 0);
    EXPECT_EQ(bob.GetLocalClientIndex(), 1);
}

namespace
{
// Ann, Bob and Cy, listed alike on the server and on each one's copy.
struct Room
{
    Room()
    {
        for (const char* name : {"Ann", "Bob", "Cy"})
            link.AddClient(name);
        for (auto& c : link.clients)
            link.server.SendClientList(c->atServer.get());
        link.Deliver();
    }
    netgGameType& Copy(size_t i) { return *link.clients[i]->gameType; }
    // The launch: the server's start, then each copy's start message.
    void Launch()
    {
        link.server.BeginStart();
        for (auto& c : link.clients)
            c->gameType->BeginPlay();
    }
    void Leave(size_t i)
    {
        link.server.RemoveClient(link.clients[i]->atServer.get());
        link.Deliver();
    }
    // "Ann Bob- Cy": the names in order, a player gone marked "-".
    static std::string Names(const netgGameType& game)
    {
        std::string names;
        for (const netgClientRecord& r : game.GetClients())
            names += (names.empty() ? "" : " ") + Narrow(r.name) + (r.gone ? "-" : "");
        return names;
    }
    netgTestLink link;
};
} // namespace

// A player's number is his place in the records from the launch to the mission's end, on the server
// and on every copy alike: one who leaves in play keeps his place, marked gone, until the lobby; one
// who leaves in the lobby gives it up at once, and the session page shows the players after him one
// place up. Everyone is told either way.
TEST(netgGameType, APlayerWhoLeavesInPlayKeepsHisPlaceUntilTheLobbyOneWhoLeavesInTheLobbyGivesItUp)
{
    struct Case
    {
        bool inPlay;
        const char* listed; // after the leave
        int32_t cy;         // Cy's own index then
    };
    const Case cases[] = {{false, "Ann Cy", 1}, {true, "Ann Bob- Cy", 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.inPlay ? "in play" : "in the lobby");
        Shown::Install();
        Room room;
        if (c.inPlay)
            room.Launch();
        room.Leave(1);
        for (const netgGameType* game : {&room.link.server, &room.Copy(0), &room.Copy(2)})
            EXPECT_EQ(Room::Names(*game), c.listed);
        EXPECT_EQ(room.Copy(0).GetLocalClientIndex(), 0);
        EXPECT_EQ(room.Copy(2).GetLocalClientIndex(), c.cy);
        EXPECT_EQ(std::count(Shown::messages.begin(), Shown::messages.end(), "&PlayerLeft Bob"), 2);
        // Back in the lobby: the lists as the session page shows them.
        for (netgGameType* game : {&room.link.server, &room.Copy(0), &room.Copy(2)})
        {
            game->EndPlay();
            EXPECT_EQ(Room::Names(*game), "Ann Cy");
        }
        EXPECT_EQ(room.Copy(2).GetLocalClientIndex(), 1);
        Shown::Remove();
    }
}

// The host back in the lobby while Cy still reads his scores: Bob joins again; Cy's copy gives up the
// old place first, so that his list is the server's.
TEST(netgGameType, AJoinAfterTheMissionGivesUpTheLeaversPlaceOnACopyStillOnItsScores)
{
    Room room;
    room.Launch();
    room.Leave(1);
    room.link.server.EndPlay();
    room.Copy(0).EndPlay();
    netgGameType& bob = room.link.AddClient("Bob");
    room.link.server.SendClientList(room.link.clients[3]->atServer.get());
    room.link.Deliver();
    EXPECT_EQ(Room::Names(room.link.server), "Ann Cy Bob");
    for (const netgGameType* game : {&room.Copy(0), &room.Copy(2), &bob})
        EXPECT_EQ(Room::Names(*game), "Ann Cy Bob");
    EXPECT_EQ(room.Copy(2).GetLocalClientIndex(), 1);
    EXPECT_EQ(bob.GetLocalClientIndex(), 2);
    room.Copy(2).EndPlay();
    EXPECT_EQ(Room::Names(room.Copy(2)), "Ann Cy Bob");
}

TEST(netgGameType, TheEndOfAMissionIsRelayedOnlyInPlayAndOnce)
{
    netgSessionManager session;
    netgTestLink link;
    netgGameType& ann = link.AddClient("Ann");
    netgGameType& bob = link.AddClient("Bob");
    link.Deliver();
    auto relayed = [&] {
        size_t n = 0;
        for (const auto& c : link.clients)
            for (const netgEvent& e : c->atServer->posted)
                n += e.id == netgEventId::s2cSendEndSim;
        return n;
    };
    kxErrorCapture capture({kxERR_TRACE});
    ann.SendEndSim(false);
    link.Deliver();
    EXPECT_EQ(relayed(), 0u) << "the lobby has no mission to end";
    session.SetSessionState(2);
    bob.SendEndSim(false);
    ann.SendEndSim(false);
    ann.SendEndSim(false);
    link.Deliver();
    EXPECT_EQ(relayed(), 2u) << "the players' end, to both players; Ann's second one is refused";
    EXPECT_TRUE(session.IsEndTimerArmed());
    EXPECT_FALSE(session.GetEndTimerSuccess());
    link.server.ResetEndSim();
    ann.SendEndSim(true);
    bob.SendEndSim(true);
    link.Deliver();
    EXPECT_EQ(relayed(), 4u) << "the next mission ends again";
}

// The lockstep makes every player's script end the mission in the same step, with one outcome, and
// each player says so with his last reported frame at most END_STEP_SPREAD before the others': the
// end is relayed once every player still in the mission said it so. A player's end alone (which used
// to be relayed at once, and then ended the mission for everyone whose script had not), ends that
// differ, or ends of steps far apart are refused; once everyone has spoken the end is settled either way.
TEST(netgGameType, TheEndIsRelayedOnlyOnceEveryPlayerEndedTheMissionInTheSameStep)
{
    struct End
    {
        size_t player;
        bool success;
        int32_t lastFrame; // his last reported frame when he sends it
    };
    struct Case
    {
        const char* what;
        std::vector<End> ends;
        bool bobLeaves; // after the ends, Bob leaves the mission
        int relayed;    // -1: nothing relayed, else the outcome relayed
        bool settled;
        bool refusedReport;
    };
    const Case cases[] = {
        {"every player wins in one step", {{0, true, 40}, {1, true, 40}, {2, true, 40}}, false, 1, true, false},
        {"every player loses, a guest first", {{2, false, 39}, {1, false, 41}, {0, false, 40}}, false, 0, true, false},
        {"frames as far apart as one step gives", {{1, true, 37}, {0, true, 40}, {2, true, 39}}, false, 1, true, false},
        {"a guest alone", {{1, true, 40}}, false, -1, false, false},
        {"two of three, the third still playing", {{0, true, 40}, {1, true, 40}}, false, -1, false, false},
        {"the outcomes differ", {{0, false, 40}, {1, true, 40}, {2, false, 40}}, false, -1, true, true},
        {"a guest's end long before the others'", {{1, true, 12}, {0, true, 500}, {2, true, 500}}, false, -1, true, true},
        {"frames one more apart than one step gives", {{0, true, 36}, {1, true, 40}, {2, true, 40}}, false, -1, true, true},
        {"the last one to end leaves instead", {{0, false, 40}, {2, false, 40}}, true, 0, true, false},
        {"a guest alone, who then leaves", {{1, true, 12}}, true, -1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        netgSessionManager session;
        Room room;
        room.Launch();
        session.SetSessionState(2);
        kxErrorCapture capture({kxERR_TRACE});
        for (const End& end : c.ends)
        {
            room.link.server.GetClients()[end.player].lastFrame = end.lastFrame;
            room.Copy(end.player).SendEndSim(end.success);
            room.link.Deliver();
        }
        if (c.bobLeaves)
            room.Leave(1);
        std::vector<bool> outcomes;
        for (const auto& client : room.link.clients)
            for (const netgEvent& e : client->atServer->posted)
                if (e.id == netgEventId::s2cSendEndSim)
                    outcomes.push_back(e.flag);
        const size_t told = c.bobLeaves ? 2 : 3;
        EXPECT_EQ(outcomes, c.relayed < 0 ? std::vector<bool>() : std::vector<bool>(told, c.relayed == 1));
        EXPECT_EQ(session.IsEndTimerArmed(), c.relayed >= 0);
        EXPECT_EQ(room.link.server.IsEndSettled(), c.settled);
        bool refused = false;
        for (const std::string& text : capture.Texts(kxERR_TRACE))
            refused = refused || text.rfind("netgGameType: end of the mission refused: the players' ends differ", 0) == 0;
        EXPECT_EQ(refused, c.refusedReport);
    }
}

// At a mission's end every player's script announces it: the end is relayed once all did, without a
// report; only a second word from the same player, or one out of play, is refused.
TEST(netgGameType, EveryPlayerAnnouncesTheEndAndOnlyARepeatIsReported)
{
    netgSessionManager session;
    netgTestLink link;
    netgGameType& ann = link.AddClient("Ann");
    netgGameType& bob = link.AddClient("Bob");
    netgGameType& cid = link.AddClient("Cid");
    link.Deliver();
    session.SetSessionState(2);
    kxErrorCapture capture({kxERR_TRACE});
    ann.SendEndSim(true);
    bob.SendEndSim(true);
    cid.SendEndSim(true);
    link.Deliver();
    EXPECT_TRUE(capture.Texts(kxERR_TRACE).empty()) << "a normal end";
    bob.SendEndSim(true);
    link.Deliver();
    EXPECT_EQ(capture.Texts(kxERR_TRACE),
              std::vector<std::string>{
                  "netgGameType: end of a mission not in play, or announced already, refused (player 1)"});
    size_t relayed = 0;
    for (const auto& c : link.clients)
        for (const netgEvent& e : c->atServer->posted)
            relayed += e.id == netgEventId::s2cSendEndSim;
    EXPECT_EQ(relayed, 3u) << "the end, to each player once";
}

// "Reset my status" belongs to the lobby and to a mission's end: in play before the end it is refused,
// so that no player can hold the dispatch back at will; after the end it clears the flags (the lobby
// shows them) and leaves the lockstep alone; in the lobby it clears the flags, the player's frame and
// the check as ever. Everyone is told when it is taken.
TEST(netgGameType, AStatusResetBelongsToTheLobbyAndToTheEndOfAMission)
{
    struct Case
    {
        const char* when;
        bool launched;
        bool ended;
        bool taken;
        int32_t lastFrame; // Bob's after the reset
    };
    const Case cases[] = {{"in the lobby", false, false, true, -1},
                          {"in play", true, false, false, 7},
                          {"after the mission's end", true, true, true, 7}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.when);
        netgSessionManager session;
        Room room;
        if (c.launched)
        {
            room.Launch();
            session.SetSessionState(2);
        }
        if (c.ended)
        {
            for (size_t i = 0; i < room.link.clients.size(); ++i) // every player's script ends it
                room.Copy(i).SendEndSim(true);
            room.link.Deliver();
        }
        netgClientRecord& bob = room.link.server.GetClients()[1];
        bob.readyToStartGame = bob.readyToStartSim = true;
        bob.lastFrame = 7;
        kxErrorCapture capture({kxERR_TRACE});
        room.link.server.ResetClientStatus(room.link.clients[1]->atServer.get());
        size_t told = 0;
        for (const auto& client : room.link.clients)
            for (const netgEvent& e : client->atServer->posted)
                told += e.id == netgEventId::s2cClientResetStatus;
        EXPECT_EQ(told, c.taken ? 3u : 0u);
        EXPECT_EQ(bob.readyToStartGame, !c.taken);
        EXPECT_EQ(bob.readyToStartSim, !c.taken);
        EXPECT_EQ(bob.lastFrame, c.lastFrame);
        EXPECT_EQ(capture.Has(kxERR_TRACE, "netgGameType: reset of player 1's status refused: the mission is in play"),
                  !c.taken);
    }
}

// Each line shown to both players, in the order typed.
std::vector<std::string> ShownToBoth(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        out.insert(out.end(), 2, "Ann: " + line);
    return out;
}

// Lines typed faster than the server passes them wait on the typist's machine and go as it allows:
// every line reaches every player, whole and in order, whatever the pace (ms between two lines).
TEST(netgGameType, ChatLinesTypedAheadOfTheLimitWaitAndAllArriveInOrder)
{
    struct Case
    {
        const char* pace;
        uint64_t between; // ms from one typed line to the next
    } cases[] = {{"a line a second", 1000}, {"three a second", 333}, {"all at once", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pace);
        Shown::Install();
        ChatClock clock;
        netgTestLink link;
        netgGameType& ann = link.AddClient("Ann");
        link.AddClient("Bob");
        std::vector<std::string> typed;
        for (int i = 0; i < 30; ++i)
        {
            typed.push_back("line " + std::to_string(i) + " " + std::string(i % 7, 'x'));
            ann.SendChat(Wide(typed.back().c_str()));
            link.Deliver();
            // The client game's ticks in the meantime, a frame apart.
            for (uint64_t t = 0; t < c.between; t += 20)
            {
                ChatClock::now += 20;
                ann.FlushChat();
                link.Deliver();
            }
        }
        for (int t = 0; t < 1000 && ann.GetWaitingChatLines() > 0; ++t)
        {
            ChatClock::now += 20;
            ann.FlushChat();
            link.Deliver();
        }
        EXPECT_EQ(Shown::chat, ShownToBoth(typed));
        EXPECT_TRUE(Shown::messages.empty()) << "nobody told of a line not sent";
        Shown::Remove();
    }
}

TEST(netgGameType, AChatterGetsAFewLinesASecondThrough)
{
    Shown::Install();
    ChatClock clock;
    netgTestLink link;
    netgGameType& ann = link.AddClient("Ann");
    for (int i = 0; i < 10; ++i)
        ann.SendChat(Wide(("spam " + std::to_string(i)).c_str()));
    // The lines the server would drop are not sent yet: they would hold up the player's own orders,
    // and with them everyone's steps, on his connection. They wait.
    EXPECT_EQ(link.clients[0]->atClient->posted.size(), static_cast<size_t>(netgGameType::CHAT_LINES_PER_SECOND));
    EXPECT_EQ(ann.GetWaitingChatLines(), 10 - netgGameType::CHAT_LINES_PER_SECOND);
    link.Deliver();
    EXPECT_EQ(Shown::chat.size(), static_cast<size_t>(netgGameType::CHAT_LINES_PER_SECOND));
    ChatClock::now += netgGameType::CHAT_WINDOW_MS - 1;
    ann.FlushChat();
    EXPECT_EQ(link.clients[0]->atClient->posted.size(), static_cast<size_t>(netgGameType::CHAT_LINES_PER_SECOND))
        << "not before the span has gone by";
    ChatClock::now += 1;
    ann.FlushChat();
    EXPECT_EQ(link.clients[0]->atClient->posted.size(), static_cast<size_t>(2 * netgGameType::CHAT_LINES_PER_SECOND));
    // A typist who runs ahead of the waiting room is told which line did not go.
    while (ann.GetWaitingChatLines() < netgGameType::MAX_CHAT_WAITING)
        ann.SendChat(Wide("later"));
    ann.SendChat(Wide("too many"));
    EXPECT_EQ(Shown::messages, std::vector<std::string>{"&ChatNotSent too many"});
    EXPECT_EQ(ann.GetWaitingChatLines(), netgGameType::MAX_CHAT_WAITING);
    // A client that sends them all the same gets no more through.
    link.AddClient("Bob");
    netgEvent line;
    line.id = netgEventId::c2sSendChat;
    netgEncodeWideText(Wide("spam"), line.buffer);
    for (int i = 0; i < 10; ++i)
        link.clients[1]->atClient->PostGameEvent(line);
    Shown::chat.clear();
    link.Deliver();
    std::vector<std::string> bobs;
    for (const std::string& shown : Shown::chat)
        if (shown.rfind("Bob: ", 0) == 0)
            bobs.push_back(shown);
    EXPECT_EQ(bobs, std::vector<std::string>(2 * netgGameType::CHAT_LINES_PER_SECOND, "Bob: spam"))
        << "three lines, each shown to both players";
    Shown::Remove();
}

TEST(netgGameTypeEvents, EveryEventReadsBackWhatWasWrittenAndACutOneFails)
{
    for (size_t i = 0; i < static_cast<size_t>(netgEventId::Count); ++i)
    {
        SCOPED_TRACE(i);
        netgEvent e;
        e.id = static_cast<netgEventId>(i);
        e.buffer.assign({1, 2, 3, 4});
        e.buffer2.assign({5, 0});
        e.flag = true;
        e.flag2 = true;
        e.value = 0xDEADBEEF;
        e.frame = -7;
        plNetBitStream out;
        netgPackEvent(e, out);
        plNetBitStream in(out.GetData(), out.GetBytes().size());
        netgEvent back;
        ASSERT_TRUE(netgUnpackEvent(e.id, in, back));
        plNetBitStream again;
        netgPackEvent(back, again);
        EXPECT_EQ(again.GetBytes(), out.GetBytes());
        if (out.GetBitPosition() > 8)
        {
            plNetBitStream cut(out.GetData(), out.GetBytes().size() / 2);
            EXPECT_FALSE(netgUnpackEvent(e.id, cut, back));
        }
    }
}

TEST(netgGameType, AWideTextIsReadOnlyWhenWellFormed)
{
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {{"a name", {'A', 0, 'n', 0, 0, 0}, true},
                 {"odd length", {'A', 0, 0}, false},
                 {"no terminator", {'A', 0, 'n', 0}, false},
                 {"empty", {0, 0}, false},
                 {"a control character", {'A', 0, 0x0A, 0, 0, 0}, false},
                 {"nothing", {}, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxWString out;
        EXPECT_EQ(netgDecodeWideText(kxVector<uint8_t>(c.bytes.begin(), c.bytes.end()), out, 1, 32), c.ok);
    }
    std::vector<uint8_t> long33;
    for (int i = 0; i < 33; ++i)
        long33.insert(long33.end(), {'x', 0});
    long33.insert(long33.end(), {0, 0});
    kxWString out;
    EXPECT_FALSE(netgDecodeWideText(kxVector<uint8_t>(long33.begin(), long33.end()), out, 1, 32));
}
