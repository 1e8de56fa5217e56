#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netgGame.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgInterfaceHooks.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "NETWORK/NetGame/netgSimManager.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "NETWORK/NetGame/netgCommandStream.h"
#include "PLATFORM/Net/plNetSystem.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
uint64_t s_now = 0;
uint64_t TestClock()
{
    return s_now;
}

std::vector<std::string> s_messages;
std::vector<std::string> s_scripts;
int32_t s_startGames = 0;

class netgSessionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_now = 100000;
        s_messages.clear();
        s_scripts.clear();
        s_startGames = 0;
        netgInterfaceHooks hooks;
        hooks.displayMessage = [](const char* key, float) { s_messages.push_back(key); };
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
    EXPECT_EQ(std::count(s_messages.begin(), s_messages.end(), "&WaitingPlayers"), 2);
    EXPECT_EQ(session->GetSessionState(), 1);

    // Both leave the briefing: the host starts the simulation.
    session->GetClientGame()->GetConnection()->rpcReadyToStartSim(true);
    ann->rpcReadyToStartSim(true);
    // Ann's connection lives in this process too and moves the one session manager as it arrives: the
    // wait is for both ends of the start.
    netbConnection* own = session->GetClientGame()->GetConnection();
    ASSERT_TRUE(Pump([&] { return own->GetPingPeriod() == 3000u && ann->GetPingPeriod() == 3000u; }, {&remote}));
    EXPECT_EQ(session->GetSessionState(), 2);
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

TEST_F(netgSessionManagerTest, AMissingEndFunctionIsTraced)
{
    netgSessionManager::s_SetScriptRunner([](const char*) { return false; });
    session->SetSessionState(2);
    session->OnEndSim(true, 7.0f);
    s_now += 8000;
    kxErrorCapture capture({kxERR_TRACE});
    Update();
    Update();
    const std::vector<std::string> traces = capture.Texts(kxERR_TRACE);
    EXPECT_EQ(std::count(traces.begin(), traces.end(), "Script function 'Victory' not found"), 2)
        << "again every frame";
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
