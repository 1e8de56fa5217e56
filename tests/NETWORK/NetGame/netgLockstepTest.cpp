#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxReportLimiter.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "NETWORK/NetGame/netgCommandStream.h"
#include "NETWORK/NetGame/netgInterfaceHooks.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "NETWORK/NetGame/netgSimManager.h"
#include "NETWORK/NetGame/netgSyncDump.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/NETWORK/NetGame/netgTestLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{
// Records what the lockstep replays: the bytes, the sender's slot and the frame the machine was at.
class RecordingCommands : public netgCommandStream
{
public:
    struct Replay
    {
        std::vector<uint8_t> bytes;
        int32_t slot;
        int32_t frame;
        bool networkMode;
    };
    void SetNetworkMode(bool on) override { networkMode = on; }
    void SetSendCallback(SendCallback callback) override { send = callback; }
    void ExecCommands(kxStreamIO& stream, int32_t senderSlot) override
    {
        std::vector<uint8_t> bytes(stream.GetRemaining());
        stream.Read(bytes.data(), 1, static_cast<uint32_t>(bytes.size()));
        replays.push_back({bytes, senderSlot, sim ? sim->GetCurrentFrame() : -99, networkMode});
    }
    // The orders of these tests (Order) take 8 bytes each.
    uint32_t CountMessages(const uint8_t*, uint32_t size) const override { return size / 8; }
    bool networkMode = false;
    SendCallback send = nullptr;
    netgSimManager* sim = nullptr;
    std::vector<Replay> replays;
};

std::vector<uint8_t> Order(uint32_t code, uint32_t unit)
{
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &code, 4);
    std::memcpy(bytes.data() + 4, &unit, 4);
    return bytes;
}

// A clock for the report limits that moves on a second at each reading: every report is said.
uint64_t SteppingClock()
{
    static uint64_t now = 0;
    return now += 1000;
}

void Fill(kxStreamBin& stream, const std::vector<uint8_t>& bytes)
{
    stream.SetDirection(kxSTREAM_WRITE);
    stream.Write(bytes.data(), 1, static_cast<uint32_t>(bytes.size()));
}

struct Block
{
    const char* name;
    uint32_t crc;
};

std::vector<uint8_t> Dump(const std::vector<Block>& blocks)
{
    std::vector<uint8_t> bytes;
    for (const Block& b : blocks)
    {
        const uint32_t length = static_cast<uint32_t>(std::strlen(b.name)) + 1;
        const auto* crc = reinterpret_cast<const uint8_t*>(&b.crc);
        const auto* len = reinterpret_cast<const uint8_t*>(&length);
        bytes.insert(bytes.end(), crc, crc + 4);
        bytes.insert(bytes.end(), len, len + 4);
        bytes.insert(bytes.end(), b.name, b.name + length);
    }
    return bytes;
}

uint64_t s_now = 0;
uint64_t TestClock()
{
    return s_now;
}

// One machine of the session: its command manager stand-in, its lockstep and its step count.
struct Machine
{
    Machine(netgGameType* client, netgGameType* server, bool checkSynchro)
    {
        commands.sim = &sim;
        sim.Init(&commands);
        sim.SetClock(&TestClock);
        sim.SetClientGameType(client);
        sim.SetServerGameType(server);
        sim.SetCheckSynchro(checkSynchro);
        sim.SetDumpWriter(&s_WriteDump, this);
        sim.SetNetworkMode(true);
        sim.ResetFrames();
    }
    static void s_WriteDump(kxStreamIO& out, void* context)
    {
        auto* self = static_cast<Machine*>(context);
        const uint32_t fire = self->step >= self->fireDiffersFrom ? 0xBAD : 2;
        const std::vector<uint8_t> bytes = Dump({{"RANDOM", 1}, {"FIRE/HP", fire}, {"FIRE/SMOKE", 3}});
        out.Write(bytes.data(), 1, static_cast<uint32_t>(bytes.size()));
        ++self->dumps;
    }
    // The scheduler's part: a new step only once the last one's batch was executed.
    void Frame()
    {
        if (paused)
            return;
        if (step < 0 || sim.IsFrameExecuted())
            ++step;
        cglSFrameInfo info{};
        info.stepCounter = step;
        sim.FrameStep(&info);
    }
    RecordingCommands commands;
    netgSimManager sim;
    int32_t step = -1;
    int32_t fireDiffersFrom = 1 << 30;
    int32_t dumps = 0;
    bool paused = false; // a hung program: no frame runs
};

std::string Narrow(const kxWString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        out.push_back(static_cast<char>(text.GetText()[i]));
    return out;
}

// The messages shown through the interface hooks, each "key name" with the player name set last.
struct ShownMessages
{
    ShownMessages()
    {
        lines.clear();
        netgInterfaceHooks hooks;
        hooks.displayMessage = [](const char* key, float) { lines.push_back(std::string(key) + " " + Narrow(name)); };
        hooks.setPlayerName = [](const kxWString& n) { name = n; };
        netgSetInterfaceHooks(hooks);
    }
    ~ShownMessages() { netgSetInterfaceHooks(netgInterfaceHooks()); }
    static size_t Count(const std::string& line) { return size_t(std::count(lines.begin(), lines.end(), line)); }
    static inline std::vector<std::string> lines;
    static inline kxWString name;
};

class netgLockstepTest : public ::testing::Test
{
protected:
    // The host (the server and its own client copy, slot 0) and `others` more players.
    void Start(int32_t others, bool checkSynchro = true)
    {
        s_now = 1000;
        machines.push_back(std::make_unique<Machine>(&link.AddClient("Host"), &link.server, checkSynchro));
        for (int32_t i = 0; i < others; ++i)
        {
            const std::string name = "Player" + std::to_string(i + 1);
            machines.push_back(std::make_unique<Machine>(&link.AddClient(name.c_str()), nullptr, checkSynchro));
        }
    }
    // Each machine takes its frame in turn, then the network delivers.
    void Round()
    {
        for (auto& m : machines)
            m->Frame();
        link.Deliver();
        s_now += 16;
    }
    // The launch, on the server and on every copy.
    void Launch()
    {
        link.server.BeginStart();
        for (auto& c : link.clients)
            c->gameType->BeginPlay();
    }
    // Rounds for that many milliseconds of the test clock.
    void RunFor(uint64_t milliseconds)
    {
        for (uint64_t end = s_now + milliseconds; s_now < end;)
            Round();
    }
    void RunUntilStep(int32_t step)
    {
        for (int32_t guard = 0; guard < 1000 && machines[0]->step < step; ++guard)
            Round();
    }
    netgTestLink::End& ClientEnd(size_t i) { return *link.clients[i]->atClient; }

    netgTestLink link;
    std::vector<std::unique_ptr<Machine>> machines;
};
} // namespace

TEST_F(netgLockstepTest, TheFirstTwoFramesOpenTheGateAtOnceThenAFrameWaitsForItsBatch)
{
    Start(0);
    Machine& host = *machines[0];
    EXPECT_EQ(netaLockstepGate, 1) << "closed at the start of a mission";
    link.clients[0]->atServer->held = true; // every batch is on its way
    cglSFrameInfo info{};
    for (int32_t f : {0, 1})
    {
        netaLockstepGate = 1;
        info.stepCounter = f;
        host.sim.FrameStep(&info);
        link.Deliver();
        EXPECT_EQ(netaLockstepGate, 0) << "frame " << f;
    }
    netaLockstepGate = 1;
    info.stepCounter = 2;
    host.sim.FrameStep(&info);
    link.Deliver();
    host.sim.FrameStep(&info);
    EXPECT_EQ(netaLockstepGate, 1) << "the batch of frame 0 has not arrived";
    link.clients[0]->atServer->Release();
    link.Deliver();
    host.sim.FrameStep(&info);
    EXPECT_EQ(netaLockstepGate, 0);
}

// From 2 s after the last executed batch the waiting message is shown at every frame, for 1.5 s each
// time: it stays up while the wait lasts (the messages panel does not queue the same text twice in a
// row), and goes once the batch comes.
TEST_F(netgLockstepTest, AMachineWaitingForItsBatchShowsTheWaitingMessageAtEveryFrameFromTwoSecondsOn)
{
    Start(0);
    static std::vector<uint64_t> shown; // the test clock at each showing
    shown.clear();
    Machine& host = *machines[0];
    host.sim.SetMessageDisplay([](const char* key, float seconds) {
        shown.push_back(s_now);
        EXPECT_STREQ(key, "&WaitingPlayers");
        EXPECT_FLOAT_EQ(seconds, 1.5f);
    });
    RunUntilStep(3);
    const int32_t waiting = host.step;
    const uint64_t held = s_now; // the batches stop: the last one runs at once
    link.clients[0]->atServer->held = true;
    RunFor(5800);
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(host.step, waiting + 2) << "the wait lasted (the batches on their way ran)";
    EXPECT_GT(shown.front(), held + 2000) << "not before 2 s";
    EXPECT_LE(shown.front(), held + 2000 + 64) << "at 2 s";
    for (size_t i = 1; i < shown.size(); ++i)
        ASSERT_EQ(shown[i] - shown[i - 1], 16u) << "at every frame of the wait, showing " << i;
    EXPECT_EQ(shown.back(), s_now - 16);
    link.clients[0]->atServer->Release();
    RunFor(160);
    const size_t after = shown.size();
    RunFor(1600);
    EXPECT_EQ(shown.size(), after) << "gone once the batch came";
}

TEST_F(netgLockstepTest, AnOrderStampedTenBeforeTheDispatchRunsEverywhereAfterStepTwelve)
{
    Start(1);
    Machine& player = *machines[1];
    RunUntilStep(10);
    ASSERT_EQ(player.step, 10);
    kxStreamBin stream;
    Fill(stream, Order(2, 77));
    player.sim.SendCommands(&stream);
    link.Deliver(); // before the host dispatches frame 10
    EXPECT_EQ(player.sim.GetLastSentFrame(), 10);
    RunUntilStep(14);
    for (auto& m : machines)
    {
        ASSERT_EQ(m->commands.replays.size(), 1u);
        const RecordingCommands::Replay& r = m->commands.replays[0];
        EXPECT_EQ(r.bytes, Order(2, 77));
        EXPECT_EQ(r.frame, 12);
        EXPECT_EQ(r.slot, 1) << "the sender's slot";
        EXPECT_FALSE(r.networkMode) << "replays run with network mode off";
        EXPECT_TRUE(m->commands.networkMode) << "and switch it back on";
    }
}

TEST_F(netgLockstepTest, TheNextMissionStartsItsFramesAgainAndItsOrdersAreNotHeldBackByTheLastOnes)
{
    Start(1);
    RunUntilStep(60);
    for (auto& m : machines)
    {
        m->sim.ResetFrames();
        m->step = -1;
    }
    RunUntilStep(3);
    kxStreamBin stream;
    Fill(stream, Order(4, 2));
    machines[1]->sim.SendCommands(&stream);
    link.Deliver();
    RunUntilStep(8);
    for (auto& m : machines)
    {
        ASSERT_EQ(m->commands.replays.size(), 1u);
        EXPECT_EQ(m->commands.replays[0].frame, 5);
    }
}

// The mission's end as the lockstep makes it: every machine's script ends the mission in the same step
// (here once its step counter reaches the step, before the frame's lockstep, as the script task runs
// before the network task), each machine at its own pace; one machine's connection slow, so that its
// end may come first or last. The host relays the end once all have said it, whatever the order and
// the frames each one last reported; a guest's end sent alone, in any step, is never relayed.
namespace
{
struct EndCase
{
    const char* what;
    int32_t endStep[3]; // the step at which each machine's script ends the mission, -1 never
    bool success;
    size_t slow; // the machine whose connection is held back a while
    bool relayed;
    int32_t orderAfter = -1; // player 1 gives an order after this step's lockstep (none: -1)
};

class netgLockstepEndTest : public netgLockstepTest, public ::testing::WithParamInterface<EndCase>
{
};
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Ends, netgLockstepEndTest,
    ::testing::Values(EndCase{"WonAGuestsEndFirst", {23, 23, 23}, true, 0, true},
                      EndCase{"LostAGuestsEndFirst", {31, 31, 31}, false, 0, true},
                      EndCase{"WonAGuestsEndLast", {23, 23, 23}, true, 2, true},
                      // The others' last heartbeat was at 21, player 1's order at 23: frames 2 apart.
                      EndCase{"LostWithAnOrderTwoFramesAfterTheOthersLastHeartbeat", {24, 24, 24}, false, 2, true, 23},
                      EndCase{"AGuestsEndAlone", {-1, 20, -1}, true, 0, false},
                      EndCase{"AGuestsEndAloneTheOthersMuchLater", {60, 20, 60}, true, 0, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_P(netgLockstepEndTest, TheEndThatEveryScriptReachesInOneStepIsRelayedAndAGuestsEndAloneIsNot)
{
    const EndCase& c = GetParam();
    netgSessionManager session;
    Start(2);
    Launch();
    session.SetSessionState(2);
    std::vector<bool> ended(machines.size(), false);
    for (int32_t round = 0; round < 1000 && machines[0]->step < 80; ++round)
    {
        const bool held = round % 7 != 0; // the slow machine's messages go out every seventh round
        if (held)
            ClientEnd(c.slow).held = true;
        else
            ClientEnd(c.slow).Release();
        for (size_t i = 0; i < machines.size(); ++i)
        {
            Machine& m = *machines[i];
            if (m.step < 0 || m.sim.IsFrameExecuted())
            {
                ++m.step;
                if (m.step == c.endStep[i] && !ended[i])
                {
                    ended[i] = true;
                    link.clients[i]->gameType->SendEndSim(c.success);
                }
            }
            cglSFrameInfo info{};
            info.stepCounter = m.step;
            m.sim.FrameStep(&info);
            if (i == 1 && m.step == c.orderAfter && m.sim.GetLastSentFrame() != m.step)
            {
                kxStreamBin order;
                Fill(order, Order(2, 5));
                m.sim.SendCommands(&order);
            }
        }
        link.Deliver();
        s_now += 16;
    }
    ClientEnd(c.slow).Release();
    link.Deliver();
    EXPECT_GE(machines[0]->step, 80);
    std::vector<bool> outcomes;
    for (const auto& client : link.clients)
        for (const netgEvent& e : client->atServer->posted)
            if (e.id == netgEventId::s2cSendEndSim)
                outcomes.push_back(e.flag);
    EXPECT_EQ(outcomes, c.relayed ? std::vector<bool>(3, c.success) : std::vector<bool>());
    EXPECT_EQ(session.IsEndTimerArmed(), c.relayed);
}

TEST_F(netgLockstepTest, AnOrderArrivingAfterItsFrameWasDispatchedRunsWithTheNextDispatchEverywhere)
{
    Start(1);
    Machine& player = *machines[1];
    RunUntilStep(5);
    ClientEnd(1).held = true;
    kxStreamBin stream;
    Fill(stream, Order(5, 1));
    player.sim.SendCommands(&stream); // stamped 5
    RunUntilStep(7);                  // the host dispatched 6 meanwhile
    ASSERT_EQ(link.server.GetLastDispatchedFrame(), 6);
    ClientEnd(1).Release();
    RunUntilStep(12);
    for (auto& m : machines)
    {
        ASSERT_EQ(m->commands.replays.size(), 1u);
        EXPECT_EQ(m->commands.replays[0].frame, 9) << "kept for frame 7, executed after step 9";
    }
}

TEST_F(netgLockstepTest, ASilentPlayerSendsAnEmptyBufferEveryThirdFrameAndTheHostNeverWaits)
{
    Start(1);
    RunUntilStep(13);
    std::vector<int32_t> frames;
    for (const netgEvent& e : ClientEnd(1).posted)
        if (e.id == netgEventId::c2sSendCommand)
        {
            frames.push_back(e.frame);
            EXPECT_EQ(std::vector<uint8_t>(e.buffer.begin(), e.buffer.end()), std::vector<uint8_t>(4, 0));
        }
    EXPECT_EQ(frames, (std::vector<int32_t>{3, 6, 9, 12}));
    EXPECT_EQ(machines[1]->step, 13);
    EXPECT_TRUE(link.server.GetPendingCommands().empty()) << "heartbeats carry no orders";
}

TEST_F(netgLockstepTest, TheHostStopsDispatchingWhileAPlayerLagsMoreThanThreeFrames)
{
    Start(1);
    RunUntilStep(4);
    ClientEnd(1).held = true;
    RunUntilStep(20);
    EXPECT_LT(machines[0]->step, 12) << "the host waits too";
    const int32_t waitingAt = machines[0]->step;
    ClientEnd(1).Release();
    RunUntilStep(waitingAt + 5);
    EXPECT_EQ(machines[0]->step, waitingAt + 5);
}

// A "reset my status" message in play: refused, so that the host does not wait for the frame -1 it
// would give the player, whose machine (itself waiting for that dispatch) would never report another.
TEST_F(netgLockstepTest, AStatusResetSentInPlayStopsNobody)
{
    Start(1);
    Launch();
    RunUntilStep(6);
    kxErrorCapture capture({kxERR_TRACE});
    link.server.ResetClientStatus(link.clients[1]->atServer.get());
    link.Deliver();
    RunUntilStep(40);
    EXPECT_EQ(machines[0]->step, 40);
    EXPECT_GE(machines[1]->step, 38);
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "netgGameType: reset of player 1's status refused: the mission is in play"));
}

// A player whose frames stop coming while his connection lives (a hung program): after a second the
// host names him to everyone, whose waiting message says whom the game waits for; back within the
// limit he plays on in step; after the limit he is dropped as one who left, everyone is told why, and
// the others play on, also after the mission's end. A player who closed his mission after its end (his
// status reset) owes no frame and is not dropped; one who has not reported his first frame yet (a slow
// machine drawing its first frames) is given a minute at least. At the default limit (the setting
// "NetworkStallSeconds" not given: 30 s) the same holds. Back from his stop, his own machine does not
// name him as the one it waits for.
struct StallCase
{
    const char* what;
    uint64_t stoppedMs;
    bool closed;    // after the mission's end he closed his mission
    bool fromStart; // stopped before his first frame
    bool dropped;
    uint64_t limitMs = 5000; // 0: the default
};

class netgLockstepStallTest : public netgLockstepTest, public ::testing::WithParamInterface<StallCase>
{
};

INSTANTIATE_TEST_SUITE_P(Stalls, netgLockstepStallTest,
                         ::testing::Values(StallCase{"ShorterThanTheLimit", 3000, false, false, false},
                                           StallCase{"LongerThanTheLimit", 8000, false, false, true},
                                           StallCase{"LongerAfterHeClosedTheMission", 8000, true, false, false},
                                           StallCase{"LongerThanTheLimitBeforeHisFirstFrame", 8000, false, true, false},
                                           StallCase{"LongerThanTheStartWait", 61000, false, true, true},
                                           StallCase{"ShorterThanTheDefaultLimit", 28000, false, false, false, 0},
                                           StallCase{"LongerThanTheDefaultLimit", 40000, false, false, true, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_P(netgLockstepStallTest, APlayerWhoHoldsTheLockstepIsNamedThenDroppedAtTheLimitAndTheOthersPlayOn)
{
    const StallCase& c = GetParam();
    netgSessionManager session; // the end of a mission is relayed only in play
    ShownMessages shown;
    Start(2);
    for (auto& client : link.clients) // every copy lists the players
        link.server.SendClientList(client->atServer.get());
    link.Deliver();
    if (c.limitMs != 0)
        machines[0]->sim.SetStallLimit(c.limitMs);
    else
        ASSERT_EQ(machines[0]->sim.GetStallLimit(), 30000u) << "the default";
    Launch();
    session.SetSessionState(2);
    if (!c.fromStart)
        RunUntilStep(6);
    for (auto& client : link.clients) // the mission's end, as every player's script announces it
        client->gameType->SendEndSim(true);
    link.Deliver();
    if (c.closed)
        link.server.ResetClientStatus(link.clients[2]->atServer.get());
    Machine& stopped = *machines[2];
    stopped.paused = true;
    ClientEnd(2).held = true;
    const int32_t at = machines[0]->step;
    const int32_t stoppedAt = stopped.step;
    RunFor(std::min<uint64_t>(c.stoppedMs, 4500));
    EXPECT_LE(machines[0]->step, at + 6) << "the host waits";
    RunFor(c.stoppedMs - std::min<uint64_t>(c.stoppedMs, 4500));
    EXPECT_EQ(link.server.GetClients()[2].gone, c.dropped);
    EXPECT_EQ(link.clients[2]->atServer->dropped, c.dropped ? "&DroppedNoAnswer" : "");
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE("player " + std::to_string(i));
        const netgGameType& copy = *link.clients[i]->gameType;
        ASSERT_EQ(copy.GetClients().size(), 3u) << "his place is kept";
        EXPECT_EQ(copy.GetClients()[2].gone, c.dropped);
    }
    if (c.closed)
        EXPECT_EQ(ShownMessages::Count("&WaitingForPlayers Player2"), 0u);
    else
    {
        EXPECT_GE(ShownMessages::Count("&WaitingForPlayers Player2"), 2u) << "the host and player 1 name him";
        // Until he is dropped (and the batch that follows comes), every wait names him.
        for (const std::string& line : ShownMessages::lines)
        {
            if (line == "&PlayerDropped Player2")
                break;
            EXPECT_NE(line.rfind("&WaitingPlayers", 0), 0u) << "the wait names him: " << line;
        }
    }
    EXPECT_EQ(ShownMessages::Count("&PlayerDropped Player2"), c.dropped ? 2u : 0u);
    EXPECT_EQ(ShownMessages::Count("&PlayerLeft Player2"), 0u);

    if (c.dropped)
        EXPECT_GT(machines[0]->step, at + 30) << "the others play on while he is stopped";
    // What his own machine shows once it goes on.
    static std::vector<std::string> ownShown;
    ownShown.clear();
    stopped.sim.SetMessageDisplay(
        [](const char* key, float) { ownShown.push_back(std::string(key) + " " + Narrow(ShownMessages::name)); });
    stopped.paused = false;
    ClientEnd(2).Release();
    const int32_t resumed = machines[0]->step;
    RunUntilStep(resumed + 30);
    EXPECT_EQ(machines[0]->step, resumed + 30) << "play goes on";
    EXPECT_GE(machines[1]->step, resumed + 28);
    if (c.dropped)
        EXPECT_LE(stopped.step, stoppedAt + 8) << "his late messages are refused: no more batches reach him";
    else
    {
        EXPECT_GE(stopped.step, resumed + 28) << "he caught up in step";
        EXPECT_TRUE(link.server.GetClients()[2].connection);
    }
    for (size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(link.clients[i]->gameType->GetStalledPlayers().IsEmpty()) << "nobody waited for any more";
    EXPECT_FALSE(ownShown.empty()) << "his machine waited after its stop";
    for (const std::string& line : ownShown)
    {
        if (line.rfind("&WaitingForPlayers", 0) == 0)
        {
            EXPECT_EQ(line.find("Player2"), std::string::npos) << "he does not wait for himself: " << line;
        }
    }
}

// A player whose frames reach the host only now and then, each report letting the game move a step or
// a few: one who holds the game back most of the time (a report every 0.9 s; alone, the game would run
// at every frame) is named once in the host's log and dropped by the stall rule, as a silent player
// is, once the time he held it back beyond a step's grace, less twice the time he let it run, reaches the
// limit; the others then play on. One whose reports come late on a slow path (0.2 s), or whose machine
// hangs now and then (2 s in 8), is never dropped.
struct PaceCase
{
    const char* what;
    uint64_t holdMs;  // his reports are held back this long
    uint64_t everyMs; // in every span this long
    bool dropped;
};

class netgLockstepPaceTest : public netgLockstepTest, public ::testing::WithParamInterface<PaceCase>
{
};

INSTANTIATE_TEST_SUITE_P(Paces, netgLockstepPaceTest,
                         ::testing::Values(PaceCase{"ReportsEvery900ms", 900, 1000, true},
                                           PaceCase{"ASlowPathOf200ms", 200, 250, false},
                                           PaceCase{"HangsOf2sEvery8s", 2000, 8000, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_P(netgLockstepPaceTest, APlayerWhoHoldsTheGameBackMostOfTheTimeIsDroppedAsASilentOneIs)
{
    const PaceCase& c = GetParam();
    constexpr uint64_t LIMIT = 5000;
    ShownMessages shown;
    Start(2);
    for (auto& client : link.clients)
        link.server.SendClientList(client->atServer.get());
    link.Deliver();
    machines[0]->sim.SetStallLimit(LIMIT);
    Launch();
    RunUntilStep(6);
    kxErrorCapture capture({kxERR_TRACE});
    const uint64_t start = s_now;
    const int32_t from = machines[0]->step;
    uint64_t droppedAt = 0;
    while (s_now - start < 8 * LIMIT && droppedAt == 0)
    {
        const bool hold = (s_now - start) % c.everyMs < c.holdMs;
        if (hold)
            ClientEnd(2).held = true;
        else if (ClientEnd(2).held)
            ClientEnd(2).Release();
        Round();
        if (!link.clients[2]->atServer->dropped.empty())
            droppedAt = s_now;
    }
    ClientEnd(2).Release();
    const double seconds = double(s_now - start) / 1000.0;
    RecordProperty("host_steps_per_s", std::to_string(double(machines[0]->step - from) / seconds));
    const auto traces = [&](const std::string& text) {
        const std::vector<std::string> all = capture.Texts(kxERR_TRACE);
        return std::count_if(all.begin(), all.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; });
    };
    EXPECT_EQ(droppedAt != 0, c.dropped) << "after " << seconds << " s, the host at step " << machines[0]->step;
    if (!c.dropped)
    {
        EXPECT_EQ(traces("netgGameType: player 2 dropped"), 0);
        EXPECT_GT(machines[0]->step, from + 100) << "the game went on";
        return;
    }
    EXPECT_EQ(link.clients[2]->atServer->dropped, "&DroppedNoAnswer");
    EXPECT_GE(droppedAt - start, LIMIT) << "not sooner than a silent player";
    EXPECT_EQ(traces("netgGameType: waiting for player 2 "), 1) << "named once, not at each of his holds";
    EXPECT_EQ(traces("netgGameType: player 2 dropped: he held the game back for "), 1);
    EXPECT_EQ(ShownMessages::Count("&PlayerDropped Player2"), 2u) << "the host and player 1 are told why";
    const int32_t dropped = machines[0]->step;
    RunUntilStep(dropped + 30);
    EXPECT_EQ(machines[0]->step, dropped + 30) << "the others play on at every frame";
    EXPECT_GE(machines[1]->step, dropped + 28);
}

// A machine slow to draw its first frames (silent for 40 s, within the start wait) owes nothing for that
// wait: when it holds the game back again a little later, for 2 s, it is not dropped.
TEST_F(netgLockstepTest, TheWaitForAPlayersFirstFrameLeavesNoDebt)
{
    Start(2);
    for (auto& client : link.clients)
        link.server.SendClientList(client->atServer.get());
    link.Deliver();
    machines[0]->sim.SetStallLimit(5000);
    Launch();
    Machine& slow = *machines[2];
    const auto stop = [&](uint64_t milliseconds) {
        slow.paused = true;
        ClientEnd(2).held = true;
        RunFor(milliseconds);
        slow.paused = false;
        ClientEnd(2).Release();
    };
    stop(40000);
    RunUntilStep(machines[0]->step + 20);
    ASSERT_GE(slow.step, 10) << "his first frames came";
    stop(2000);
    const int32_t resumed = machines[0]->step;
    RunUntilStep(resumed + 20);
    EXPECT_EQ(link.clients[2]->atServer->dropped, "");
    EXPECT_FALSE(link.server.GetClients()[2].gone);
    EXPECT_GE(slow.step, resumed + 18) << "he plays on in step";
}

// A player who floods the host with buffers of orders, as many as a buffer may carry and thirty of them
// a step, gets at most MAX_MESSAGES_PER_STEP of his orders into each frame's batch, on every machine
// alike, the rest waiting their turn; the other player's orders run as soon after they were given as
// without the flood. A buffer of more messages than a batch takes from a player is refused.
TEST_F(netgLockstepTest, AFloodOfOnePlayersOrdersCostsEachFrameAtMostHisShareOfMessages)
{
    Start(2);
    RunUntilStep(5);
    kxErrorCapture capture({kxERR_TRACE});
    std::vector<uint8_t> full;
    for (uint32_t i = 0; i < netgGameType::MAX_MESSAGES_PER_STEP; ++i)
    {
        const std::vector<uint8_t> order = Order(2, 100 + i);
        full.insert(full.end(), order.begin(), order.end());
    }
    std::vector<uint8_t> tooMany = full;
    const std::vector<uint8_t> extra = Order(2, 99);
    tooMany.insert(tooMany.end(), extra.begin(), extra.end());
    const auto send = [](Machine& m, const std::vector<uint8_t>& bytes) {
        kxStreamBin stream;
        Fill(stream, bytes);
        m.sim.SendCommands(&stream);
    };
    send(*machines[1], tooMany);
    link.Deliver();
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "netgGameType: command buffer of 9 messages refused (player 1)"));

    // The honest player orders every fourth step, for 40 steps without the flood, then 40 with it; each
    // order names a unit of its own, the step it was given at.
    Machine& flooder = *machines[1];
    Machine& honest = *machines[2];
    std::map<uint32_t, int32_t> given; // order's unit -> the step it was given at
    const auto play = [&](uint32_t firstUnit, bool flood) {
        const int32_t end = machines[0]->step + 40;
        int32_t flooded = -1, ordered = -1;
        uint32_t unit = firstUnit;
        for (int32_t guard = 0; guard < 2000 && machines[0]->step < end; ++guard)
        {
            if (flood && flooder.step != flooded)
            {
                flooded = flooder.step;
                for (int32_t i = 0; i < 30; ++i)
                    send(flooder, full);
            }
            if (honest.step != ordered && honest.step % 4 == 0)
            {
                ordered = honest.step;
                given[unit] = honest.step;
                send(honest, Order(7, unit++));
            }
            Round();
        }
        ASSERT_EQ(machines[0]->step, end);
    };
    play(1, false);
    play(1000, true);
    RunUntilStep(machines[0]->step + 6);
    for (size_t m = 0; m < machines.size(); ++m)
    {
        SCOPED_TRACE("machine " + std::to_string(m));
        std::map<int32_t, uint32_t> floodPerFrame;
        int32_t calmDelay = 0, floodDelay = 0; // the longest, from the order to its replay
        size_t honestRun = 0;
        for (const RecordingCommands::Replay& r : machines[m]->commands.replays)
        {
            if (r.slot == 1)
                floodPerFrame[r.frame] += static_cast<uint32_t>(r.bytes.size() / 8);
            if (r.slot != 2)
                continue;
            uint32_t unit = 0;
            std::memcpy(&unit, r.bytes.data() + 4, 4);
            ASSERT_TRUE(given.count(unit));
            int32_t& longest = unit < 1000 ? calmDelay : floodDelay;
            longest = std::max(longest, r.frame - given[unit]);
            ++honestRun;
        }
        ASSERT_FALSE(floodPerFrame.empty());
        for (const auto& [frame, messages] : floodPerFrame)
            EXPECT_LE(messages, netgGameType::MAX_MESSAGES_PER_STEP) << "frame " << frame;
        EXPECT_EQ(honestRun, given.size()) << "every honest order ran";
        EXPECT_GE(calmDelay, 2);
        EXPECT_EQ(floodDelay, calmDelay) << "the honest orders wait no longer under the flood";
    }
}

// Four players; the second guest (slot 1) leaves during play and his machine stops. The players after
// him keep the numbers they had at the launch: their orders replay under slots 2 and 3 on every
// remaining machine, and neither the dispatch nor the desync check waits for him.
TEST_F(netgLockstepTest, APlayerWhoLeavesInPlayHoldsNoFrameUpAndTheOthersKeepTheirNumbers)
{
    Start(3);
    link.server.BeginStart();
    for (auto& c : link.clients)
        c->gameType->BeginPlay();
    RunUntilStep(6);
    link.server.RemoveClient(link.clients[1]->atServer.get());
    machines.erase(machines.begin() + 1);
    link.Deliver();
    for (size_t i = 1; i < machines.size(); ++i)
    {
        kxStreamBin stream;
        Fill(stream, Order(2, static_cast<uint32_t>(70 + i)));
        machines[i]->sim.SendCommands(&stream);
    }
    link.Deliver();
    const int32_t left = machines[0]->step;
    const int32_t checked = link.server.GetNextCheckedFrame();
    RunUntilStep(left + 20);
    EXPECT_EQ(machines[0]->step, left + 20) << "the host went on without him";
    EXPECT_GT(link.server.GetNextCheckedFrame(), checked + 10) << "the dumps of the others are checked";
    for (auto& m : machines)
    {
        ASSERT_EQ(m->commands.replays.size(), 2u);
        EXPECT_EQ(m->commands.replays[0].slot, 2);
        EXPECT_EQ(m->commands.replays[0].bytes, Order(2, 71));
        EXPECT_EQ(m->commands.replays[1].slot, 3);
        EXPECT_EQ(m->commands.replays[1].frame, machines[0]->commands.replays[1].frame);
    }
}

TEST_F(netgLockstepTest, DumpsDifferingInOneBlockNameItOnScreenAndOnTheTraceChannel)
{
    kxScreenLog screen;
    Start(1);
    machines[1]->fireDiffersFrom = 6;
    kxErrorCapture capture({kxERR_TRACE});
    RunUntilStep(8);
    const std::vector<std::string> traces = capture.Texts(kxERR_TRACE);
    ASSERT_FALSE(traces.empty());
    for (const std::string& t : traces)
        EXPECT_EQ(t, "DESYNCHRO Simu! Block = <FIRE/HP>");
    bool onScreen = false;
    for (int32_t i = 0; i < kxScreenLog::LINES; ++i)
        onScreen = onScreen || std::string(screen.GetText(i).GetText()) == "DESYNCHRO Simu! Block = <FIRE/HP>";
    EXPECT_TRUE(onScreen);
    EXPECT_GE(link.server.GetNextCheckedFrame(), 5) << "play and the check go on";
}

// A player who sends no dumps (his check is off) leaves the check to the others: each frame is
// compared among those who sent theirs once the silent one is MAX_DUMP_LAG frames late, so a
// difference between the others is still found and no frame is given up. Waiting for every player's
// dump gave up every frame ("desync check of frames ... dropped") for everyone.
TEST_F(netgLockstepTest, APlayerWhoSendsNoDumpsLeavesTheCheckGoingAmongTheOthers)
{
    kxScreenLog screen;
    Start(2);
    machines[2]->sim.SetCheckSynchro(false);
    machines[1]->fireDiffersFrom = 120; // player 1's dumps differ from the host's from that step on
    link.server.GetReportLimiter().SetClock(&SteppingClock); // every difference said
    kxErrorCapture capture({kxERR_TRACE});
    RunUntilStep(119 + netgGameType::MAX_DUMP_LAG);
    EXPECT_EQ(machines[2]->dumps, 0);
    EXPECT_GE(link.server.GetNextCheckedFrame(), 110) << "the frames before the difference were checked";
    for (const std::string& t : capture.Texts(kxERR_TRACE))
        EXPECT_EQ(t.find("dropped"), std::string::npos) << t;
    EXPECT_TRUE(capture.Texts(kxERR_TRACE).empty()) << "equal dumps";
    RunUntilStep(140 + netgGameType::MAX_DUMP_LAG);
    EXPECT_GE(link.server.GetNextCheckedFrame(), 130);
    const std::vector<std::string> traces = capture.Texts(kxERR_TRACE);
    ASSERT_FALSE(traces.empty()) << "the others' difference is found";
    for (const std::string& t : traces)
        EXPECT_EQ(t, "DESYNCHRO Simu! Block = <FIRE/HP>");
}

TEST_F(netgLockstepTest, WithTheCheckOffNoDumpIsMadeButTheGateStillOpens)
{
    Start(1, false);
    RunUntilStep(10);
    EXPECT_EQ(machines[1]->step, 10);
    for (auto& m : machines)
        EXPECT_EQ(m->dumps, 0);
    for (const auto& c : link.clients)
        for (const netgEvent& e : c->atClient->posted)
            EXPECT_NE(e.id, netgEventId::c2sSendSimuInfos);
}

TEST_F(netgLockstepTest, EqualDumpsAreCheckedFrameByFrameWithoutAReport)
{
    Start(2);
    kxErrorCapture capture({kxERR_TRACE});
    RunUntilStep(20);
    EXPECT_TRUE(capture.Texts(kxERR_TRACE).empty());
    EXPECT_GE(link.server.GetNextCheckedFrame(), 15);
    EXPECT_LE(link.server.GetSimulationDumps().size(), 3u * 3u) << "checked frames are forgotten";
}

// ---------------------------------------------------------------------------------------------------
// What the server takes from the network
// ---------------------------------------------------------------------------------------------------

namespace
{
netgEvent Command(const std::vector<uint8_t>& bytes, int32_t frame, const char* claimedName = "")
{
    netgEvent e;
    e.id = netgEventId::c2sSendCommand;
    e.buffer.assign(bytes.begin(), bytes.end());
    e.frame = frame;
    for (const char* c = claimedName; *c; ++c)
    {
        e.buffer2.push_back(static_cast<uint8_t>(*c));
        e.buffer2.push_back(0);
    }
    e.buffer2.push_back(0);
    e.buffer2.push_back(0);
    return e;
}
} // namespace

TEST(netgGameTypeLockstep, ACommandBelongsToItsConnectionAndItsFrameIsBroughtIntoRange)
{
    netgTestLink link;
    link.AddClient("Ann");
    link.AddClient("Bob");
    netgTestLink::End* bob = link.clients[1]->atServer.get();
    ASSERT_TRUE(link.server.DispatchCommands(0));
    link.Deliver();

    link.server.OnEvent(Command(Order(1, 1), 5, "Ann"), bob); // claims another player's name
    link.server.OnEvent(Command(Order(1, 2), -40), bob);      // late: next dispatch
    link.server.OnEvent(Command(Order(1, 3), 1000000), bob);  // far ahead: brought back
    const auto& pending = link.server.GetPendingCommands();
    ASSERT_EQ(pending.size(), 3u);
    for (const auto& e : pending)
        EXPECT_EQ(e.senderSlot, 1) << "Bob's slot, whatever the name says";
    EXPECT_EQ(pending[0].frame, 5);
    EXPECT_EQ(pending[1].frame, 1);
    EXPECT_EQ(pending[2].frame, 1 + netgGameType::MAX_FRAMES_AHEAD);
    EXPECT_EQ(link.server.GetClients()[1].lastFrame, 1 + netgGameType::MAX_FRAMES_AHEAD);
}

TEST(netgGameTypeLockstep, APlayerHasAtMostThirtyTwoBuffersWaiting)
{
    netgTestLink link;
    link.AddClient("Ann");
    link.AddClient("Bob");
    link.server.GetReportLimiter().SetClock(&SteppingClock); // drops a second apart, each said
    kxErrorCapture capture({kxERR_TRACE});
    for (int32_t i = 0; i < 40; ++i)
        link.server.OnEvent(Command(Order(1, static_cast<uint32_t>(i)), 3), link.clients[1]->atServer.get());
    link.server.OnEvent(Command(Order(1, 99), 3), link.clients[0]->atServer.get());
    EXPECT_EQ(link.server.GetPendingCommands().size(), netgGameType::MAX_PENDING_PER_PLAYER + 1);
    EXPECT_EQ(capture.Texts(kxERR_TRACE).size(), 8u);
}

TEST(netgGameTypeLockstep, ADispatchCarriesEachBufferWithItsSlotAndLeavesTheOverflowForTheNext)
{
    netgTestLink link;
    netgGameType& ann = link.AddClient("Ann");
    link.AddClient("Bob");
    const std::vector<uint8_t> big(600, 7);
    link.server.OnEvent(Command(Order(3, 1), 0), link.clients[1]->atServer.get());
    link.server.OnEvent(Command(big, 0), link.clients[0]->atServer.get());
    link.server.OnEvent(Command(big, 0), link.clients[1]->atServer.get());
    kxErrorCapture capture({kxERR_TRACE});
    ASSERT_TRUE(link.server.DispatchCommands(0));
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "Too many commands for one byte buffer!"));
    ASSERT_TRUE(link.server.DispatchCommands(1));
    link.Deliver();
    auto& batches = ann.GetDispatchedCommands();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_LE(batches[0].bytes.size(), netgMAX_EVENT_BUFFER);
    // Frame 0: Bob's order then Ann's big buffer; frame 1: Bob's big buffer.
    const auto& b0 = batches[0].bytes;
    ASSERT_EQ(b0.size(), 4u + 8u + 4u + 600u);
    EXPECT_EQ(b0[0] | b0[1] << 8, 8);
    EXPECT_EQ(b0[2] | b0[3] << 8, 1);
    EXPECT_EQ(b0[12] | b0[13] << 8, 600);
    EXPECT_EQ(b0[14] | b0[15] << 8, 0);
    EXPECT_EQ(batches[1].frame, 1);
    EXPECT_EQ(batches[1].bytes[2] | batches[1].bytes[3] << 8, 1);
}

TEST(netgGameTypeLockstep, EventsFromTheWrongSideOrAStrangerAreRefused)
{
    netgTestLink link;
    netgGameType& ann = link.AddClient("Ann");
    netgTestLink stranger;
    stranger.AddClient("Eve");
    kxErrorCapture capture({kxERR_TRACE});
    netgEvent dispatch;
    dispatch.id = netgEventId::s2cDispatchCommands;
    dispatch.buffer.assign(4, 0);
    link.server.OnEvent(dispatch, link.clients[0]->atServer.get()); // server-to-client sent to the server
    ann.OnEvent(Command(Order(1, 1), 3), link.clients[0]->atClient.get()); // client-to-server at a client
    ann.OnEvent(dispatch, stranger.clients[0]->atClient.get());           // not its server
    link.server.OnEvent(Command(Order(1, 1), 3), stranger.clients[0]->atServer.get());
    EXPECT_TRUE(link.server.GetPendingCommands().empty());
    EXPECT_TRUE(ann.GetDispatchedCommands().empty());
    EXPECT_EQ(capture.Texts(kxERR_TRACE).size(), 4u);
}

TEST(netgGameTypeLockstep, DamagedStaleOrRepeatedDumpsAreNotCountedAndLaggingFramesAreGivenUp)
{
    netgTestLink link;
    link.AddClient("Ann");
    link.AddClient("Bob");
    auto send = [&](size_t who, int32_t frame, std::vector<uint8_t> bytes, bool damage = false) {
        netgEvent e;
        e.id = netgEventId::c2sSendSimuInfos;
        e.buffer.assign(bytes.begin(), bytes.end());
        e.value = static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()))) ^ (damage ? 1u : 0u);
        e.frame = frame;
        link.server.OnEvent(e, link.clients[who]->atServer.get());
    };
    const std::vector<uint8_t> a = Dump({{"RANDOM", 1}, {"FIRE/HP", 2}});
    const std::vector<uint8_t> b = Dump({{"RANDOM", 1}, {"FIRE/HP", 5}});
    kxErrorCapture capture({kxERR_TRACE});
    send(0, 0, a);
    send(0, 0, b); // a second dump of frame 0 from Ann
    send(1, 0, b, true);
    EXPECT_EQ(link.server.GetNextCheckedFrame(), 0) << "one player's dump is no comparison";
    send(1, 0, a);
    EXPECT_EQ(link.server.GetNextCheckedFrame(), 1);
    EXPECT_FALSE(capture.Has(kxERR_TRACE, "DESYNCHRO Simu! Block = <FIRE/HP>"));
    send(1, 0, b); // checked already
    // Bob's dumps stop coming: Ann's are kept for 64 frames, no more.
    capture.Clear();
    for (int32_t f = 1; f <= 100; ++f)
        send(0, f, a);
    EXPECT_LE(link.server.GetSimulationDumps().size(), static_cast<size_t>(netgGameType::MAX_DUMP_LAG) + 1);
    EXPECT_EQ(link.server.GetNextCheckedFrame(), 100 - netgGameType::MAX_DUMP_LAG);
    auto linesWith = [&](const char* text) {
        size_t n = 0;
        for (const std::string& t : capture.Texts(kxERR_TRACE))
            n += t.find(text) != std::string::npos;
        return n;
    };
    EXPECT_EQ(linesWith("dropped (dumps missing)"), 1u) << "the frames given up are traced once, not each frame";
    // Bob's dumps come again: the check goes on and says how many frames it gave up.
    capture.Clear();
    const int32_t resumed = link.server.GetNextCheckedFrame();
    for (int32_t f = resumed; f <= 100; ++f)
        send(1, f, a);
    EXPECT_EQ(link.server.GetNextCheckedFrame(), 101);
    const std::string expected = "desync check resumed at frame " + std::to_string(resumed) + " after " +
                                 std::to_string(resumed - 1) + " frames dropped";
    EXPECT_EQ(linesWith(expected.c_str()), 1u);
    EXPECT_EQ(linesWith("dropped (dumps missing)"), 0u);
}

// A player's dumps may say anything, their checksums right: the host compares only the blocks this game
// writes, names them from its own table and never shows a peer's text; it says a few differences and
// then counts the rest, as for every report a player can cause at will.
TEST(netgGameTypeLockstep, ADumpCannotPutAPeersTextOnTheHostsScreenAndItsReportsAreLimited)
{
    static uint64_t clock = 0;
    const std::vector<Block> honest = {{"RANDOM", 1}, {"FIRE/HP", 2}, {"FIRE/SMOKE", 3}};
    const struct
    {
        const char* what;
        std::vector<Block> bobs;
        const char* shown;
    } cases[] = {{"a block name of his choosing", {{"RANDOM", 1}, {"<Bob wins>", 9}, {"FIRE/SMOKE", 3}}, "UNKNOWN DESYNCHRO!"},
                 {"known blocks in another order", {{"RANDOM", 1}, {"FIRE/SMOKE", 3}, {"FIRE/HP", 2}}, "UNKNOWN DESYNCHRO!"},
                 {"a known block that differs", {{"RANDOM", 1}, {"FIRE/HP", 5}, {"FIRE/SMOKE", 3}},
                  "DESYNCHRO Simu! Block = <FIRE/HP>"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxScreenLog screen;
        netgTestLink link;
        link.AddClient("Ann");
        link.AddClient("Bob");
        clock = 5000;
        link.server.GetReportLimiter().SetClock([] { return clock; });
        auto send = [&](size_t who, int32_t frame, const std::vector<uint8_t>& bytes) {
            netgEvent e;
            e.id = netgEventId::c2sSendSimuInfos;
            e.buffer.assign(bytes.begin(), bytes.end());
            e.value = static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
            e.frame = frame;
            link.server.OnEvent(e, link.clients[who]->atServer.get());
        };
        kxErrorCapture capture({kxERR_TRACE});
        for (int32_t frame = 0; frame < 30; ++frame)
        {
            send(0, frame, Dump(honest));
            send(1, frame, Dump(c.bobs));
        }
        EXPECT_EQ(link.server.GetNextCheckedFrame(), 30) << "the check goes on";
        size_t said = 0;
        for (const std::string& t : capture.Texts(kxERR_TRACE))
        {
            EXPECT_EQ(t.find("Bob wins"), std::string::npos) << t;
            said += t == c.shown;
        }
        EXPECT_EQ(said, kxReportLimiter::SAID_PER_WINDOW);
        size_t onScreen = 0;
        for (int32_t i = 0; i < kxScreenLog::LINES; ++i)
        {
            const std::string line = screen.GetText(i).GetText();
            EXPECT_EQ(line.find("Bob wins"), std::string::npos) << line;
            onScreen += line == c.shown;
        }
        EXPECT_GE(onScreen, 1u);
        EXPECT_LE(onScreen, size_t(kxReportLimiter::SAID_PER_WINDOW));
        // The window over, the next difference says how many were not said.
        clock += kxReportLimiter::FIRST_WINDOW_MS;
        capture.Clear();
        send(0, 30, Dump(honest));
        send(1, 30, Dump(c.bobs));
        EXPECT_TRUE(capture.Has(kxERR_TRACE, "netgGameType: 27 more desynchronisation reports not said"));
    }
}

TEST(netgSyncDump, TheWalkerStopsAtEveryMalformedBlockAndTheComparisonCannotTell)
{
    const std::vector<uint8_t> good = Dump({{"RANDOM", 1}, {"FIRE/HP", 2}});
    auto withLength = [&](uint32_t length) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + 4, &length, 4);
        return bytes;
    };
    std::vector<uint8_t> unterminated = good;
    unterminated[8 + 6] = 'X';
    std::vector<uint8_t> control = good;
    control[8] = 0x07;
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"cut in a header", std::vector<uint8_t>(good.begin(), good.begin() + 5)},
                 {"cut in a name", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
                 {"name length 0", withLength(0)},
                 {"name length past the end", withLength(0xFFFFFFF0u)},
                 {"name longer than a block name", withLength(200)},
                 {"unterminated name", unterminated},
                 {"control character in the name", control}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        netgDumpWalker walker(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        netgDumpBlock block;
        while (walker.Next(block))
        {
        }
        EXPECT_TRUE(walker.Failed());
        const netgDumpDifference d = netgCompareDumps(good.data(), static_cast<uint32_t>(good.size()),
                                                      c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(d.kind, netgDumpDifference::UNKNOWN);
    }
    const std::vector<uint8_t> longer = Dump({{"RANDOM", 1}, {"FIRE/HP", 2}, {"FIRE/SMOKE", 3}});
    EXPECT_EQ(netgCompareDumps(good.data(), static_cast<uint32_t>(good.size()), longer.data(),
                               static_cast<uint32_t>(longer.size()))
                  .kind,
              netgDumpDifference::UNKNOWN)
        << "equal blocks over the shorter length";
}

TEST(netgGameTypeLockstep, AFrameGoesOutOnceAndABatchComingAfterItsFrameRanIsReportedOnce)
{
    netgTestLink link;
    netgGameType& ann = link.AddClient("Ann");
    Machine machine(&ann, nullptr, false);
    ASSERT_TRUE(link.server.DispatchCommands(0));
    link.server.OnEvent(Command(Order(1, 1), 0), link.clients[0]->atServer.get()); // late for frame 0
    // Asked again for frame 0 (or an earlier one): nothing more goes out; the late order waits for frame 1.
    EXPECT_TRUE(link.server.DispatchCommands(0));
    EXPECT_TRUE(link.server.DispatchCommands(-1));
    link.Deliver();
    ASSERT_EQ(ann.GetDispatchedCommands().size(), 1u);
    ASSERT_EQ(link.server.GetPendingCommands().size(), 1u);
    EXPECT_EQ(link.server.GetPendingCommands()[0].frame, 1);

    // A machine that runs frame 2 with the batches of frames 0 and 1 still waiting has lost their
    // orders: said once, on the Failed channel.
    ASSERT_TRUE(link.server.DispatchCommands(1));
    ASSERT_TRUE(link.server.DispatchCommands(2));
    ASSERT_TRUE(link.server.DispatchCommands(3));
    link.Deliver();
    kxErrorCapture capture({kxERR_FAILED});
    EXPECT_TRUE(machine.sim.ExecuteFrame(2));
    EXPECT_EQ(capture.Texts(kxERR_FAILED),
              std::vector<std::string>{
                  "netgSimManager: the batch of frame 0 came after that frame ran, its orders are lost"});
    EXPECT_TRUE(machine.commands.replays.empty()) << "the order of frame 1 is not run late";
    EXPECT_FALSE(machine.sim.ExecuteFrame(4)) << "frame 4 has not arrived";
    EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), 1u) << "frame 3's batch dropped without a second report";
}

namespace
{
// A buffer of `size` bytes whose first word is its tag.
std::vector<uint8_t> Tagged(uint32_t tag, size_t size)
{
    std::vector<uint8_t> bytes(std::max<size_t>(size, 4), 0x5A);
    std::memcpy(bytes.data(), &tag, 4);
    return bytes;
}

// The entries of a batch: sender slot and tag.
std::vector<std::pair<int32_t, uint32_t>> Entries(const kxVector<uint8_t>& batch)
{
    std::vector<std::pair<int32_t, uint32_t>> out;
    for (size_t at = 0; at + 4 <= batch.size();)
    {
        const uint32_t length = batch[at] | batch[at + 1] << 8;
        const int32_t slot = batch[at + 2] | batch[at + 3] << 8;
        at += 4;
        if (length >= 4 && at + length <= batch.size())
        {
            uint32_t tag = 0;
            std::memcpy(&tag, batch.data() + at, 4);
            out.emplace_back(slot, tag);
        }
        at += length;
    }
    return out;
}
} // namespace

// One player keeps his 32 buffers waiting, each nearly a batch long; every other player gives an
// order each frame. Every other player's order goes out with the frame it is stamped with; the
// flooder's buffers go in the order he sent them, in the room the others leave, and once the others
// are quiet one a frame.
TEST(netgGameTypeLockstep, OnePlayersVolumeDelaysOnlyHisOwnBuffers)
{
    const struct
    {
        const char* what;
        int32_t players;
        int32_t flooder;
        size_t floodBytes;
        size_t orderBytes;
        bool floodBesideOrders; // a flood buffer fits beside the others' orders of a frame
    } cases[] = {
        {"the flooder first, buffers of 1000 bytes", 2, 0, 1000, 12, true},
        {"the flooder last", 2, 1, 1000, 12, true},
        {"buffers as long as a batch takes", 2, 0, netgCommandStream::MAX_SEND_BYTES, 12, false},
        {"four players, orders of 200 bytes", 4, 2, netgCommandStream::MAX_SEND_BYTES, 200, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        netgTestLink link;
        for (int32_t p = 0; p < c.players; ++p)
            link.AddClient(("Player" + std::to_string(p)).c_str());
        netgGameType& watcher = *link.clients[0]->gameType;
        netgTestLink::End* flooder = link.clients[size_t(c.flooder)]->atServer.get();
        kxErrorCapture quiet({kxERR_TRACE});
        uint32_t floodTag = 0;
        const int32_t ordersUntil = 20, lastFrame = 26;
        for (int32_t f = 0; f <= lastFrame; ++f)
        {
            for (;;)
            {
                size_t n = 0;
                for (const auto& e : link.server.GetPendingCommands())
                    n += e.senderSlot == c.flooder;
                if (n >= netgGameType::MAX_PENDING_PER_PLAYER)
                    break;
                link.server.OnEvent(Command(Tagged(++floodTag, c.floodBytes), f), flooder);
            }
            link.server.OnEvent(Command(std::vector<uint8_t>(4, 0), f), flooder); // his frame, when he sent none
            for (int32_t p = 0; p < c.players; ++p)
                if (p != c.flooder) // an order, then only the heartbeat that reports the frame
                    link.server.OnEvent(Command(f < ordersUntil ? Tagged(uint32_t(f) << 8 | uint32_t(p), c.orderBytes)
                                                                : std::vector<uint8_t>(4, 0),
                                                f),
                                        link.clients[size_t(p)]->atServer.get());
            ASSERT_TRUE(link.server.DispatchCommands(f));
        }
        link.Deliver();
        const auto& batches = watcher.GetDispatchedCommands();
        ASSERT_EQ(batches.size(), size_t(lastFrame + 1));
        uint32_t lastFlood = 0;
        for (const auto& batch : batches)
        {
            SCOPED_TRACE("frame " + std::to_string(batch.frame));
            ASSERT_LE(batch.bytes.size(), netgMAX_EVENT_BUFFER);
            std::vector<int32_t> ordersFrom;
            size_t floods = 0;
            for (const auto& [slot, tag] : Entries(batch.bytes))
            {
                if (slot == c.flooder)
                {
                    EXPECT_EQ(tag, lastFlood + 1) << "the flooder's buffers keep their order";
                    lastFlood = tag;
                    ++floods;
                    continue;
                }
                EXPECT_EQ(tag, uint32_t(batch.frame) << 8 | uint32_t(slot)) << "an order of its own frame";
                ordersFrom.push_back(slot);
            }
            EXPECT_EQ(ordersFrom.size(), batch.frame < ordersUntil ? size_t(c.players - 1) : 0u);
            EXPECT_EQ(floods, batch.frame >= ordersUntil || c.floodBesideOrders ? 1u : 0u);
        }
    }
}

// Two players whose buffers each fill more than half a batch take turns, the first turn moving on
// a player each frame, so that neither waits behind the other for good.
TEST(netgGameTypeLockstep, PlayersOfLongBuffersTakeTurns)
{
    netgTestLink link;
    netgGameType& ann = link.AddClient("Ann");
    link.AddClient("Bob");
    kxErrorCapture quiet({kxERR_TRACE});
    for (uint32_t i = 0; i < 4; ++i)
        for (size_t p = 0; p < 2; ++p)
            link.server.OnEvent(Command(Tagged(uint32_t(p) << 8 | i, 600), 0), link.clients[p]->atServer.get());
    for (int32_t f = 0; f < 8; ++f)
    {
        for (size_t p = 0; p < 2; ++p) // the heartbeats that report the frame
            link.server.OnEvent(Command(std::vector<uint8_t>(4, 0), f), link.clients[p]->atServer.get());
        ASSERT_TRUE(link.server.DispatchCommands(f));
    }
    link.Deliver();
    std::vector<int32_t> senders;
    for (const auto& batch : ann.GetDispatchedCommands())
    {
        const auto entries = Entries(batch.bytes);
        ASSERT_EQ(entries.size(), 1u) << "frame " << batch.frame;
        senders.push_back(entries[0].first);
    }
    EXPECT_EQ(senders, (std::vector<int32_t>{0, 1, 0, 1, 0, 1, 0, 1}));
}

namespace
{
uint64_t s_reportNow = 0;
uint64_t ReportClock()
{
    return s_reportNow;
}
} // namespace

// A player who makes the host drop his buffers frame after frame is said a few times, then counted:
// the count follows in one line once the time of the limit is over (said at the host's next dispatch).
TEST(netgGameTypeLockstep, DroppedBuffersAreSaidAFewTimesThenCounted)
{
    netgTestLink link;
    link.AddClient("Ann");
    link.AddClient("Bob");
    s_reportNow = 1000;
    link.server.GetReportLimiter().SetClock(&ReportClock);
    kxErrorCapture capture({kxERR_TRACE});
    for (int32_t i = 0; i < 232; ++i)
        link.server.OnEvent(Command(Order(1, static_cast<uint32_t>(i)), 3), link.clients[1]->atServer.get());
    link.server.OnEvent(Command(std::vector<uint8_t>(netgMAX_EVENT_BUFFER, 1), 3), link.clients[1]->atServer.get());
    EXPECT_EQ(link.server.GetPendingCommands().size(), netgGameType::MAX_PENDING_PER_PLAYER);
    const std::vector<std::string> said = capture.Texts(kxERR_TRACE);
    ASSERT_EQ(said.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(said[i], "netgGameType: too many command buffers waiting from player 1, one dropped");
    EXPECT_EQ(said[3], "netgGameType: command buffer of 1023 bytes refused") << "another kind, its own limit";
    capture.Clear();
    ASSERT_TRUE(link.server.DispatchCommands(0));
    EXPECT_TRUE(capture.Texts(kxERR_TRACE).empty()) << "the time of the limit is not over";
    s_reportNow += kxReportLimiter::FIRST_WINDOW_MS;
    ASSERT_TRUE(link.server.DispatchCommands(1));
    EXPECT_EQ(capture.Texts(kxERR_TRACE),
              std::vector<std::string>{
                  "netgGameType: 197 more command buffers dropped (too many waiting) from player 1 not said"});
}
