#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netgGame.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgInterfaceHooks.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "NETWORK/NetGame/netgSimManager.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "NETWORK/NetGame/netgCommandStream.h"
#include "PLATFORM/Net/plNetCrypto.h"
#include "PLATFORM/Net/plNetInterface.h"
#include "PLATFORM/Net/plNetSocket.h"
#include "PLATFORM/Net/plNetSystem.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
uint64_t s_now = 0;
uint64_t TestClock()
{
    return s_now;
}

std::vector<std::string> s_messages;
std::string s_playerName; // the name the last message shows
std::vector<std::string> s_scripts;
int32_t s_startGames = 0;

class netgSessionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_now = 100000;
        s_messages.clear();
        s_playerName.clear();
        s_scripts.clear();
        s_startGames = 0;
        netgInterfaceHooks hooks;
        hooks.displayMessage = [](const char* key, float) { s_messages.push_back(key); };
        hooks.setPlayerName = [](const kxWString& name) {
            s_playerName.clear();
            for (int32_t i = 0; i < name.GetLength(); ++i)
                s_playerName += static_cast<char>(name[i]);
        };
        netgSetInterfaceHooks(hooks);
        netgSessionManager::s_SetScriptRunner([](const char* name) {
            s_scripts.push_back(name);
            return true;
        });
        netbConnection::s_SetStartGameCallback([] { ++s_startGames; });
        netgSessionManager::s_SetPort(0);
        session = std::make_unique<netgSessionManager>();
        session->SetClock(&TestClock);
    }
    void TearDown() override
    {
        session.reset();
        netgSessionManager::s_SetPort(netgSessionManager::PORT);
        netbConnection::s_SetStartGameCallback(nullptr);
        netgSessionManager::s_SetScriptRunner(nullptr);
        netgSetInterfaceHooks(netgInterfaceHooks());
    }
    void Update()
    {
        cglSFrameInfo info{};
        session->Update(&info);
    }
    bool Pump(const std::function<bool()>& done, const std::vector<plNetInterface*>& more = {})
    {
        const uint32_t start = plNetGetMilliseconds();
        while (plNetTimeSince(plNetGetMilliseconds(), start) < 10000)
        {
            Update();
            for (plNetInterface* i : more)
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

    std::unique_ptr<netgSessionManager> session;
};
} // namespace

TEST(netgSessionManagerAddress, ConnectAndServeAddressesCarryTheGamePort)
{
    const struct
    {
        const char* given;
        const char* connect;
    } cases[] = {{"10.0.0.5", "IP:10.0.0.5:28999"},
                 {"IP:10.0.0.5:3000", "IP:10.0.0.5:3000"},
                 {"10.0.0.5:3000", "IP:10.0.0.5:3000:28999"},
                 {"", "IP::28999"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given);
        EXPECT_STREQ(netgSessionManager::s_MakeConnectAddress(c.given).GetText(), c.connect);
    }
    EXPECT_STREQ(netgSessionManager::s_MakeServerAddress("").GetText(), "IP:Any:28999");
    EXPECT_STREQ(netgSessionManager::s_MakeServerAddress("192.168.1.2").GetText(), "IP:192.168.1.2:28999");
    // A bind address is always wrapped, even one written in the kit's form, which then reads as no
    // address (the server says so and does not start).
    EXPECT_STREQ(netgSessionManager::s_MakeServerAddress("IP:127.0.0.1:3000").GetText(),
                 "IP:IP:127.0.0.1:3000:28999");
    plNetAddress port;
    ASSERT_TRUE(plNetAddress::Parse("IP:10.0.0.5:3000:28999", port));
    EXPECT_EQ(port.port, 3000) << "the port part reads as 3000";
}

TEST_F(netgSessionManagerTest, ConnectStartsAHandshakeToTheGivenAddress)
{
    netgSessionManager::s_SetPort(netgSessionManager::PORT);
    ASSERT_TRUE(session->Connect("10.0.0.5", "Ann"));
    EXPECT_STREQ(session->GetServerAddress().GetText(), "IP:10.0.0.5:28999");
    netbConnection* connection = session->GetClientGame()->GetConnection();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetRemoteAddress().ToString(), "IP:10.0.0.5:28999");
    EXPECT_EQ(connection->GetState(), plNetConnection::State::AwaitingChallenge);
    kxErrorCapture capture({kxERR_FAILED});
    EXPECT_FALSE(session->Connect("IP:no such host!:1", "Ann"));
    // A bind address in the kit's form is wrapped like any other and read as no address: said, and
    // no server starts.
    EXPECT_FALSE(session->CreateServer("IP:127.0.0.1:3000", "Host", 0));
    EXPECT_FALSE(session->IsServerRunning());
    EXPECT_NE(std::string(session->GetServerError().GetText()).find("cannot read the address 'IP:IP:127.0.0.1:3000:28999'"),
              std::string::npos)
        << session->GetServerError().GetText();
}

TEST_F(netgSessionManagerTest, AHostOnOneAddressOpensNoSocketOnAnyOther)
{
    ASSERT_TRUE(session->CreateServer("127.0.0.1", "Host", 0));
    EXPECT_EQ(session->GetServerGame()->GetInterface()->GetLocalAddress().ip, 0x7F000001u);
    EXPECT_EQ(session->GetClientGame()->GetInterface()->GetLocalAddress().ip, 0x7F000001u)
        << "the host's own client side stays on the address given";
    EXPECT_TRUE(session->GetServerError().IsEmpty());
    ASSERT_TRUE(session->CreateServer("", "Host", 0));
    EXPECT_EQ(session->GetServerGame()->GetInterface()->GetLocalAddress().ip, 0u) << "no address: every one";
}

TEST_F(netgSessionManagerTest, AHostWhosePortAnotherGameHoldsDoesNotStartAndSaysSo)
{
    const struct
    {
        plNetAddress other; // where the other game serves
        const char* address; // where this one is asked to
    } cases[] = {{plNetAddress{}, ""}, {plNetAddress{}, "127.0.0.1"}, {plNetAddress::Loopback(0), "127.0.0.1"},
                 {plNetAddress::Loopback(0), ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.address);
        plNetSocket other;
        ASSERT_TRUE(other.Open(c.other));
        const uint16_t port = other.GetLocalAddress().port;
        netgSessionManager::s_SetPort(port);
        EXPECT_FALSE(session->CreateServer(c.address, "Host", 0));
        EXPECT_FALSE(session->IsServerRunning());
        EXPECT_EQ(std::string(session->GetServerError().GetText()), "port " + std::to_string(port) + " is in use");
        plNetSocket third;
        EXPECT_FALSE(third.Open(other.GetLocalAddress())) << "no socket shares a port";
        netgSessionManager::s_SetPort(0);
    }
}

TEST_F(netgSessionManagerTest, AHostStartsItsPlayersAndWaitsForAllBeforeTheSimulation)
{
    ASSERT_TRUE(session->CreateServer("127.0.0.1", "Host", 0));
    EXPECT_TRUE(session->IsServerRunning());
    ASSERT_TRUE(Pump([&] { return session->GetClientGameType() && session->GetLocalClientIndex() == 0; }));

    // A remote player joins over UDP.
    plNetInterface remote(plNetAddress::Loopback(0));
    auto ann = std::make_shared<netbConnection>();
    ann->SetName(u"Ann");
    ASSERT_TRUE(ann->Connect(remote, session->GetServerGame()->GetInterface()->GetLocalAddress()));
    ASSERT_TRUE(Pump([&] { return session->GetServerGameType()->GetClients().size() == 2 && ann->GetFirstGhost(); },
                     {&remote}));
    EXPECT_EQ(session->GetServerGame()->GetPlayerCount(), 2);

    // The start request sends the start to both; both then wait, and the waiting message comes every 2 s.
    session->SetStartRequested(true);
    Update();
    EXPECT_EQ(session->GetSessionState(), 1);
    ASSERT_TRUE(Pump([&] { return s_startGames == 2; }, {&remote}));
    s_messages.clear();
    for (int i = 0; i < 50; ++i) // 5 s
    {
        s_now += 100;
        Update();
    }
    EXPECT_EQ(std::count(s_messages.begin(), s_messages.end(), "&WaitingForPlayers"), 2);
    EXPECT_EQ(s_playerName, "Ann") << "the host is told whom it waits for";
    EXPECT_EQ(session->GetSessionState(), 1);

    // The host leaves its briefing first: it waits for Ann, by name.
    session->GetClientGame()->GetConnection()->rpcReadyToStartSim(true);
    ASSERT_TRUE(Pump([&] { return session->GetClientGameType()->GetClients()[0].readyToStartSim; }, {&remote}));
    for (int i = 0; i < 50; ++i)
    {
        s_now += 100;
        Update();
    }
    EXPECT_EQ(session->GetSessionState(), 1) << "no simulation without Ann";
    EXPECT_EQ(s_playerName, "Ann");

    // Ann leaves hers: the host starts the simulation.
    ann->rpcReadyToStartSim(true);
    // Ann's connection lives in this process too and moves the one session manager as it arrives: the
    // wait is for both ends of the start.
    netbConnection* own = session->GetClientGame()->GetConnection();
    ASSERT_TRUE(Pump([&] { return own->GetPingPeriod() == 3000u && ann->GetPingPeriod() == 3000u; }, {&remote}));
    EXPECT_EQ(session->GetSessionState(), 2);
    // In play the host's end of a player's connection outlives the stall rule's longest wait (the
    // limit of "NetworkStallSeconds", 30 s when not given, or a minute before his first frame) by two
    // pings at least: a silent player is dropped by that rule, with its words, not lost to a time-out.
    size_t ends = 0;
    for (const auto& c : session->GetServerGame()->GetInterface()->GetConnections())
    {
        if (!c || c->IsInitiator())
            continue;
        ++ends;
        const uint64_t timeout = uint64_t(c->GetPingPeriod()) * (c->GetPingRetries() + 1);
        EXPECT_EQ(c->GetPingPeriod(), 3000u);
        EXPECT_GE(timeout, netgGameType::STALL_START_LIMIT_MS + 2 * 3000) << "ends after " << timeout << " ms";
    }
    EXPECT_EQ(ends, 2u) << "the host's own and Ann's";
    // Back in the lobby, five pings again.
    session->SetSessionState(0);
    for (const auto& c : session->GetServerGame()->GetInterface()->GetConnections())
    {
        if (c && !c->IsInitiator())
        {
            EXPECT_EQ(c->GetPingRetries(), 5u);
        }
    }
}

TEST_F(netgSessionManagerTest, TheSimulationStartsWithEveryPlayerOfTheStartOrNotAtAll)
{
    ASSERT_TRUE(session->CreateServer("127.0.0.1", "Host", 0));
    ASSERT_TRUE(Pump([&] { return session->GetClientGameType() && session->GetLocalClientIndex() == 0; }));
    plNetInterface remote(plNetAddress::Loopback(0));
    auto ann = std::make_shared<netbConnection>();
    ann->SetName(u"Ann");
    ASSERT_TRUE(ann->Connect(remote, session->GetServerGame()->GetInterface()->GetLocalAddress()));
    netgGameType* served = session->GetServerGameType();
    ASSERT_TRUE(Pump([&] { return served->GetClients().size() == 2 && ann->GetFirstGhost(); }, {&remote}));

    // A ready of Ann's from before this start (an earlier mission's) does not count for it.
    ann->rpcReadyToStartSim(true);
    ASSERT_TRUE(Pump([&] { return served->GetClients()[1].readyToStartSim; }, {&remote}));
    session->SetStartRequested(true);
    Update();
    ASSERT_EQ(session->GetSessionState(), 1);
    EXPECT_FALSE(served->GetClients()[1].readyToStartSim);
    session->GetClientGame()->GetConnection()->rpcReadyToStartSim(true);
    ASSERT_TRUE(Pump([&] { return served->GetClients()[0].readyToStartSim; }, {&remote}));
    for (int i = 0; i < 30; ++i)
    {
        s_now += 100;
        Update();
    }
    EXPECT_EQ(session->GetSessionState(), 1) << "Ann has not left her briefing";

    // Ann goes: the start cannot be with everyone, and the host says whom it waits for.
    ann->Disconnect("");
    ASSERT_TRUE(Pump([&] { return served->GetClients()[1].gone; }, {&remote})); // her place kept since the launch
    s_messages.clear();
    for (int i = 0; i < 30; ++i)
    {
        s_now += 100;
        Update();
    }
    EXPECT_EQ(session->GetSessionState(), 1);
    ASSERT_FALSE(s_messages.empty());
    EXPECT_EQ(s_messages.back(), "&WaitingForPlayers");
    EXPECT_EQ(s_playerName, "Ann");
}

// Host, Ann and Bob launch; Ann leaves while the mission loads. From the launch on the players keep
// their places on the server and on every copy, hers marked gone, so that Bob is still player 2;
// once the host's scoring closes, its lists drop her and Bob moves up, as in the lobby.
TEST_F(netgSessionManagerTest, APlayerWhoLeavesAfterTheLaunchKeepsHisPlaceUntilTheScoringCloses)
{
    ASSERT_TRUE(session->CreateServer("127.0.0.1", "Host", 0));
    ASSERT_TRUE(Pump([&] { return session->GetClientGameType() && session->GetLocalClientIndex() == 0; }));
    plNetInterface remote(plNetAddress::Loopback(0)), remote2(plNetAddress::Loopback(0));
    plNetInterface* from[2] = {&remote, &remote2};
    std::shared_ptr<netbConnection> players[2];
    const char16_t* names[2] = {u"Ann", u"Bob"};
    netgGameType* served = session->GetServerGameType();
    for (int i = 0; i < 2; ++i)
    {
        players[i] = std::make_shared<netbConnection>();
        players[i]->SetName(names[i]);
        ASSERT_TRUE(players[i]->Connect(*from[i], session->GetServerGame()->GetInterface()->GetLocalAddress()));
        ASSERT_TRUE(Pump([&] { return served->GetClients().size() == size_t(i + 2) && players[i]->GetFirstGhost(); },
                         {&remote, &remote2}));
    }
    auto* bob = dynamic_cast<netgGameType*>(players[1]->GetFirstGhost());
    ASSERT_TRUE(bob);
    ASSERT_TRUE(Pump([&] { return bob->GetClients().size() == 3 && bob->GetLocalClientIndex() == 2; }, {&remote, &remote2}));
    session->SetStartRequested(true);
    Update();
    ASSERT_TRUE(Pump([&] { return s_startGames == 3; }, {&remote, &remote2}));

    players[0]->Disconnect("");
    netgGameType* own = session->GetClientGameType();
    ASSERT_TRUE(Pump([&] { return served->GetClients()[1].gone && own->GetClients()[1].gone && bob->GetClients()[1].gone; },
                     {&remote, &remote2}));
    for (const netgGameType* game : {served, own, bob})
        EXPECT_EQ(game->GetClients().size(), 3u);
    EXPECT_EQ(bob->GetLocalClientIndex(), 2);
    EXPECT_EQ(std::count(s_messages.begin(), s_messages.end(), "&PlayerLeft"), 2) << "the host and Bob are told";

    session->ResetStatus();
    for (const netgGameType* game : {served, own})
    {
        ASSERT_EQ(game->GetClients().size(), 2u);
        EXPECT_TRUE(game->GetClients()[1].name.EqualsNoCase(u"Bob"));
    }
}

TEST_F(netgSessionManagerTest, TheEndScriptRunsAfterTheDelayExceptWhereTheEndWasAnnounced)
{
    session->SetSessionState(2);
    session->OnEndSim(false, 7.0f);
    s_now += 1000;
    session->OnEndSim(true, 7.0f); // a second announcement within the delay
    EXPECT_FALSE(session->GetEndTimerSuccess());
    s_now += 5000;
    Update();
    EXPECT_TRUE(s_scripts.empty()) << "6 s after the first announcement";
    s_now += 1500;
    Update();
    Update();
    EXPECT_EQ(s_scripts, std::vector<std::string>{"Defeat"}) << "queued once";

    // The machine that announced the end never runs the script.
    s_scripts.clear();
    session->ResetEndTimer();
    session->SendEndSim(true);
    session->OnEndSim(true, 7.0f);
    s_now += 10000;
    Update();
    Update();
    EXPECT_TRUE(s_scripts.empty());
}

// A level script without the end function is said once for the end, not every frame (each try also
// made the script engine write its own line): the script is asked once; the next end says it again.
TEST_F(netgSessionManagerTest, AMissingEndFunctionIsTracedOnceForTheEnd)
{
    static int s_asked = 0;
    s_asked = 0;
    netgSessionManager::s_SetScriptRunner([](const char*) {
        ++s_asked;
        return false;
    });
    session->SetSessionState(2);
    session->OnEndSim(true, 7.0f);
    s_now += 8000;
    kxErrorCapture capture({kxERR_TRACE});
    for (int frame = 0; frame < 100; ++frame)
    {
        Update();
        s_now += 16;
    }
    std::vector<std::string> traces = capture.Texts(kxERR_TRACE);
    EXPECT_EQ(std::count(traces.begin(), traces.end(), "Script function 'Victory' not found"), 1) << "100 frames";
    EXPECT_EQ(s_asked, 1);

    session->ResetEndTimer(); // the next mission
    session->OnEndSim(false, 7.0f);
    s_now += 8000;
    Update();
    Update();
    traces = capture.Texts(kxERR_TRACE);
    EXPECT_EQ(std::count(traces.begin(), traces.end(), "Script function 'Defeat' not found"), 1);
    EXPECT_EQ(s_asked, 2);
}

// ---------------------------------------------------------------------------------------------------
// Lockstep over the network layer: the host (this session) and a player on another socket
// ---------------------------------------------------------------------------------------------------

namespace
{
class RecordingStream : public netgCommandStream
{
public:
    void SetNetworkMode(bool) override {}
    void SetSendCallback(SendCallback) override {}
    void ExecCommands(kxStreamIO& stream, int32_t slot) override
    {
        std::vector<uint8_t> bytes(stream.GetRemaining());
        stream.Read(bytes.data(), 1, static_cast<uint32_t>(bytes.size()));
        replays.push_back({slot, sim ? sim->GetCurrentFrame() : -1, bytes});
    }
    uint32_t CountMessages(const uint8_t*, uint32_t) const override { return 1; } // one order a buffer
    struct Replay
    {
        int32_t slot;
        int32_t frame;
        std::vector<uint8_t> bytes;
    };
    netgSimManager* sim = nullptr;
    std::vector<Replay> replays;
};

struct Peer
{
    RecordingStream commands;
    netgSimManager sim;
    int32_t step = -1;
    uint32_t fire = 2; // the FIRE/HP block's CRC this peer writes
    void Frame()
    {
        if (step < 0 || sim.IsFrameExecuted())
            ++step;
        cglSFrameInfo info{};
        info.stepCounter = step;
        sim.FrameStep(&info);
    }
    static void s_Dump(kxStreamIO& out, void* context)
    {
        const uint32_t fire = static_cast<Peer*>(context)->fire;
        for (const auto& [name, crc] : {std::pair<const char*, uint32_t>{"RANDOM", 1}, {"FIRE/HP", fire}})
        {
            const uint32_t length = static_cast<uint32_t>(std::strlen(name)) + 1;
            out.Write(&crc, 4, 1);
            out.Write(&length, 4, 1);
            out.Write(name, 1, length);
        }
    }
};
} // namespace

TEST_F(netgSessionManagerTest, TwoMachinesExecuteTheSameOrdersAtTheSameStepOverTheNetwork)
{
    ASSERT_TRUE(session->CreateServer("127.0.0.1", "Host", 0));
    plNetInterface remote(plNetAddress::Loopback(0));
    auto ann = std::make_shared<netbConnection>();
    ann->SetName(u"Ann");
    ASSERT_TRUE(ann->Connect(remote, session->GetServerGame()->GetInterface()->GetLocalAddress()));
    auto annGameType = [&] { return dynamic_cast<netgGameType*>(ann->GetFirstGhost()); };
    ASSERT_TRUE(Pump([&] { return annGameType() && annGameType()->GetLocalClientIndex() == 1; }, {&remote}));
    session->SetSessionState(2);

    // The player's machine runs no server. Its lockstep is given a server of its own with no players,
    // which dispatches nothing to anyone: left unset, it would take this process's session server and
    // dispatch the host's frames a second time (and reset its lockstep).
    netgGameType noServer(true);
    Peer host, player;
    for (Peer* p : {&host, &player})
    {
        p->commands.sim = &p->sim;
        p->sim.Init(&p->commands);
        p->sim.SetCheckSynchro(true);
        p->sim.SetDumpWriter(&Peer::s_Dump, p);
    }
    player.sim.SetClientGameType(annGameType()); // the host's come from the session
    player.sim.SetServerGameType(&noServer);
    host.sim.ResetFrames();
    player.sim.ResetFrames();

    kxScreenLog screen;
    kxErrorCapture capture({kxERR_TRACE});
    const std::vector<uint8_t> order = {2, 0, 0, 0, 9, 0, 0, 0};
    bool sent = false;
    const uint32_t start = plNetGetMilliseconds();
    while (host.step < 40 && plNetTimeSince(plNetGetMilliseconds(), start) < 20000)
    {
        host.Frame();
        player.Frame();
        if (player.step == 10 && !sent)
        {
            kxStreamBin stream;
            stream.SetDirection(kxSTREAM_WRITE);
            stream.Write(order.data(), 1, static_cast<uint32_t>(order.size()));
            player.sim.SendCommands(&stream);
            sent = true;
        }
        if (host.step == 25)
            player.fire = 0xBAD; // the player's fire drifts from here on
        session->Tick();
        remote.CheckIncomingPackets();
        remote.ProcessConnections();
        timespec pause{0, 500000};
        nanosleep(&pause, nullptr);
    }
    ASSERT_GE(host.step, 40);
    for (Peer* p : {&host, &player})
    {
        ASSERT_EQ(p->commands.replays.size(), 1u);
        EXPECT_EQ(p->commands.replays[0].slot, 1) << "Ann's slot";
        EXPECT_EQ(p->commands.replays[0].bytes, order);
    }
    EXPECT_EQ(host.commands.replays[0].frame, player.commands.replays[0].frame) << "the same step on both";
    EXPECT_GE(host.commands.replays[0].frame, 12);
    const std::vector<std::string> traces = capture.Texts(kxERR_TRACE);
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(std::count(traces.begin(), traces.end(), "DESYNCHRO Simu! Block = <FIRE/HP>"),
              static_cast<long>(traces.size()))
        << "equal dumps until the drift, then the block that differs";
    for (Peer* p : {&host, &player})
        p->sim.Shutdown();
}

// ---- strangers against the lobby ------------------------------------------------------------------

namespace
{
std::vector<uint8_t> Nonce(uint8_t type, uint64_t nonce)
{
    std::vector<uint8_t> bytes{type};
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(nonce >> (8 * i)));
    return bytes;
}

// The driver, in a child process: 100 join attempts from 50 ports of 127.0.0.1. 25 ports each send two
// requests with a good token that they never follow up (a flood tool); 25 ports each join twice as a
// real client, stay 300 ms once in, and leave. It ends once every attempt is over (answered, given
// up, or in and out again), however long that takes on a slow machine: a real client whose join
// was held back by a pending one tries again until the host gives that one up.
struct DriverFigures
{
    int32_t strangersAccepted = 0; // requests never followed up that got an accept
    int32_t realIn = 0;            // real clients' joins that got in
    uint32_t ms = 0;               // the driver's run
};

DriverFigures RunJoinDriver(const plNetAddress& host)
{
    DriverFigures figures;
    const uint32_t start = plNetGetMilliseconds();
    const auto elapsed = [&] { return plNetTimeSince(plNetGetMilliseconds(), start); };
    plNetKeyPair key;
    uint8_t pub[plNetPublicKeySize];
    if (!key.Generate() || !key.ExportPublic(pub))
        return {-1, -1, 0};
    struct Raw
    {
        plNetSocket socket;
        uint64_t nonce = 0;
        int attempts = 0;
        bool asked = false;
        uint32_t askedAt = 0;
    };
    std::vector<std::unique_ptr<Raw>> raws;
    for (int i = 0; i < 25; ++i)
    {
        raws.push_back(std::make_unique<Raw>());
        raws.back()->socket.Open(plNetAddress::Loopback(0));
    }
    struct Real
    {
        std::unique_ptr<plNetInterface> iface = std::make_unique<plNetInterface>(plNetAddress::Loopback(0));
        std::shared_ptr<netbConnection> connection;
        int attempts = 0;
        uint32_t inSince = 0;
    };
    std::vector<std::unique_ptr<Real>> reals;
    for (int i = 0; i < 25; ++i)
        reals.push_back(std::make_unique<Real>());
    uint64_t nextNonce = 1;
    for (bool busy = true; busy;)
    {
        busy = false;
        for (size_t i = 0; i < raws.size(); ++i)
        {
            Raw& r = *raws[i];
            // A new attempt: a challenge; its answer brings the request; 2 s without one ends it.
            if (!r.asked && r.attempts < 2)
            {
                r.nonce = nextNonce++;
                r.socket.SendTo(host, Nonce(plNetPacketChallengeRequest, r.nonce).data(), 9);
                r.asked = true;
                r.askedAt = plNetGetMilliseconds();
                ++r.attempts;
            }
            uint8_t buffer[2048];
            plNetAddress from;
            for (int32_t n; (n = r.socket.ReceiveFrom(from, buffer, sizeof buffer)) > 0;)
            {
                if (buffer[0] == plNetPacketChallengeResponse && n == 13)
                {
                    std::vector<uint8_t> request = Nonce(plNetPacketConnectRequest, r.nonce);
                    request.insert(request.end(), buffer + 9, buffer + 13);
                    request.insert(request.end(), pub, pub + plNetPublicKeySize);
                    plNetBitStream fields;
                    fields.WriteString("netbConnection", 64);
                    netbConnection proto;
                    const std::string name = "Raw" + std::to_string(r.nonce);
                    proto.SetName(kxWString(std::u16string(name.begin(), name.end()).c_str()));
                    proto.WriteConnectRequest(fields);
                    request.insert(request.end(), fields.GetBytes().begin(), fields.GetBytes().end());
                    r.socket.SendTo(host, request.data(), request.size());
                }
                else if (buffer[0] == plNetPacketConnectAccept)
                {
                    ++figures.strangersAccepted;
                    r.asked = false;
                }
            }
            if (r.asked && plNetTimeSince(plNetGetMilliseconds(), r.askedAt) > 2000)
                r.asked = false;
            busy = busy || r.asked || r.attempts < 2;
        }
        for (size_t i = 0; i < reals.size(); ++i)
        {
            Real& r = *reals[i];
            if ((!r.connection || r.connection->GetState() == plNetConnection::State::Closed) && r.attempts < 2)
            {
                r.connection = std::make_shared<netbConnection>();
                const std::string name = "Real" + std::to_string(i) + "_" + std::to_string(r.attempts);
                r.connection->SetName(kxWString(std::u16string(name.begin(), name.end()).c_str()));
                r.connection->Connect(*r.iface, host);
                r.inSince = 0;
                ++r.attempts;
            }
            r.iface->CheckIncomingPackets();
            r.iface->ProcessConnections();
            if (r.connection && r.connection->IsEstablished())
            {
                if (r.inSince == 0)
                {
                    r.inSince = plNetGetMilliseconds() | 1;
                    ++figures.realIn;
                }
                else if (plNetTimeSince(plNetGetMilliseconds(), r.inSince) > 300)
                {
                    r.connection->Disconnect("");
                    r.iface->ProcessConnections();
                }
            }
            busy = busy || r.attempts < 2 || (r.connection && r.connection->GetState() != plNetConnection::State::Closed);
        }
        timespec pause{0, 2000000};
        nanosleep(&pause, nullptr);
    }
    figures.ms = elapsed();
    return figures;
}
} // namespace

TEST_F(netgSessionManagerTest, AHundredJoinAttemptsFromFiftyPortsNeitherFillTheLobbyNorItsChat)
{
    ASSERT_TRUE(session->CreateServer("127.0.0.1", "Host", 0));
    ASSERT_TRUE(Pump([&] { return session->GetClientGameType() && session->GetLocalClientIndex() == 0; }));
    s_messages.clear();
    const plNetAddress host = session->GetServerGame()->GetInterface()->GetLocalAddress();
    int figuresPipe[2];
    ASSERT_EQ(::pipe(figuresPipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const DriverFigures f = RunJoinDriver(host);
        const bool written = ::write(figuresPipe[1], &f, sizeof f) == sizeof f;
        ::_exit(written ? 0 : 1); // no destructors: the host's objects belong to the parent
    }

    // The host plays its lobby meanwhile; the most players seen at once. The driver is bounded by its
    // attempts; the host gives up on it only once the lobby saw nothing new for 60 s.
    size_t most = 0;
    int status = -1;
    uint32_t lastChange = plNetGetMilliseconds();
    std::pair<size_t, size_t> seen{0, 0};
    bool ended = false;
    while (!(ended = ::waitpid(child, &status, WNOHANG) == child) &&
           plNetTimeSince(plNetGetMilliseconds(), lastChange) < 60000)
    {
        Update();
        const size_t clients = session->GetServerGameType()->GetClients().size();
        most = std::max(most, clients);
        if (std::make_pair(clients, s_messages.size()) != seen)
        {
            seen = {clients, s_messages.size()};
            lastChange = plNetGetMilliseconds();
        }
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    if (!ended)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the lobby saw nothing of the driver for 60 s";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    DriverFigures f;
    ASSERT_EQ(::read(figuresPipe[0], &f, sizeof f), static_cast<ssize_t>(sizeof f));
    ::close(figuresPipe[0]);
    ::close(figuresPipe[1]);
    ASSERT_GE(f.strangersAccepted, 0);
    const auto count = [](const char* key) { return std::count(s_messages.begin(), s_messages.end(), key); };
    // Every stranger's place is free again: the real ones left (their last packets handled now), the
    // others never took one.
    ASSERT_TRUE(Pump([&] { return session->GetServerGameType()->GetClients().size() == 1 &&
                              count("&PlayerLeft") == count("&PlayerJoin"); }));
    const long joins = count("&PlayerJoin");
    // At most the budget of a second per second of the driver's run (and the one it began in) gets an
    // accept; only real clients, that confirm, become players, with one join line and one leave line
    // each; they still got in.
    EXPECT_LE(f.strangersAccepted + f.realIn, static_cast<int>(plNetConnectsPerAddressPerSecond * ((f.ms + 999) / 1000 + 1)));
    EXPECT_GE(f.realIn, 1) << "the strangers held no slot";
    EXPECT_EQ(joins, f.realIn) << "a line per player, none for a request never followed up";
    EXPECT_GE(most, 1u);

    // A real player still finds a free slot.
    s_messages.clear();
    plNetInterface remote(plNetAddress::Loopback(0));
    auto ann = std::make_shared<netbConnection>();
    ann->SetName(u"Ann");
    ASSERT_TRUE(ann->Connect(remote, host));
    ASSERT_TRUE(Pump([&] { return ann->GetFirstGhost() && count("&PlayerJoin") == 1; }, {&remote}));
    EXPECT_EQ(session->GetServerGameType()->GetClients().size(), 2u);
}

// A join is let through when it asks and made when its client confirms. One made only after the
// launch is refused: it is not counted, not listed, and the start goes on with the players it had.
TEST_F(netgSessionManagerTest, AJoinMadeOnlyAfterTheLaunchIsRefusedAndNotCounted)
{
    ASSERT_TRUE(session->CreateServer("127.0.0.1", "Host", 0));
    ASSERT_TRUE(Pump([&] { return session->GetClientGameType() && session->GetLocalClientIndex() == 0; }));
    netgServerGame* server = session->GetServerGame();
    netgGameType* served = session->GetServerGameType();
    ASSERT_EQ(server->GetPlayerCount(), 1);
    plNetInterface remote(plNetAddress::Loopback(0));
    auto ann = std::make_shared<netbConnection>();
    ann->SetName(u"Ann");
    ASSERT_TRUE(ann->Connect(remote, server->GetInterface()->GetLocalAddress()));
    // The host lets the join through; before Ann's side reads the accept, the host launches.
    bool letThrough = false;
    for (int i = 0; i < 5000 && !letThrough; ++i)
    {
        Update();
        letThrough = server->GetInterface()->CountUnconfirmed() == 1;
        if (!letThrough)
        {
            remote.CheckIncomingPackets();
            remote.ProcessConnections();
            timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
    ASSERT_TRUE(letThrough);
    session->SetStartRequested(true);
    Update();
    ASSERT_EQ(session->GetSessionState(), 1);
    ASSERT_TRUE(Pump([&] { return ann->GetState() == plNetConnection::State::Closed; }, {&remote}));
    EXPECT_EQ(served->GetClients().size(), 1u);
    EXPECT_EQ(server->GetPlayerCount(), 1);
    // The host, the only player of the start, proceeds: the simulation starts.
    session->GetClientGame()->GetConnection()->rpcReadyToStartSim(true);
    EXPECT_TRUE(Pump([&] { return session->GetSessionState() == 2; }, {&remote}));
}

// A host of more places than the game type lists: the join beyond its list is refused and not
// counted, and only a counted player that leaves frees a place.
TEST_F(netgSessionManagerTest, AJoinTheGameTypeDoesNotListIsRefusedAndNotCounted)
{
    netgServerGame server(plNetAddress::Loopback(0), 6);
    server.SetServerGameType(std::make_shared<netgGameType>(true));
    std::vector<std::unique_ptr<plNetInterface>> remotes;
    std::vector<std::shared_ptr<netbConnection>> joins;
    std::vector<plNetInterface*> pumped{server.GetInterface()};
    for (int i = 0; i < 5; ++i)
    {
        remotes.push_back(std::make_unique<plNetInterface>(plNetAddress::Loopback(0)));
        pumped.push_back(remotes.back().get());
        joins.push_back(std::make_shared<netbConnection>());
        const std::u16string name = u"Player" + std::u16string(1, char16_t(u'A' + i));
        joins.back()->SetName(kxWString(name.c_str()));
        ASSERT_TRUE(joins.back()->Connect(*remotes.back(), server.GetInterface()->GetLocalAddress()));
        const bool listed = i < netgGameType::MAX_CLIENTS;
        ASSERT_TRUE(Pump(
            [&] {
                return listed ? server.GetGameType()->GetClients().size() == size_t(i + 1)
                              : joins.back()->GetState() == plNetConnection::State::Closed;
            },
            pumped))
            << "join " << i;
    }
    EXPECT_EQ(server.GetGameType()->GetClients().size(), 4u);
    EXPECT_EQ(server.GetPlayerCount(), 4);
    joins[0]->Disconnect("");
    ASSERT_TRUE(Pump([&] { return server.GetGameType()->GetClients().size() == 3; }, pumped));
    EXPECT_EQ(server.GetPlayerCount(), 3);
}
