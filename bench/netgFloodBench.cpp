// A host under a flood of strangers' packets while a real client plays its lockstep with it, all on
// 127.0.0.1 and bounded in time. Processes besides the benchmark's: the host (a server game with its own
// client and the lockstep, at 5 frames a second as a loaded game runs, its game thread busy all the
// while as the game's is with its frames), a client that joins it and
// steps its lockstep at 60 frames a second, and four flooders that send as fast as they can from 64
// sockets each, every socket on an IP address of its own (127.F.S.1): random bytes, a connect request
// with one bit flipped, the same valid connect request again and again (a replay), challenge requests
// and connect requests with fresh nonces, in turn (bench/support/benchStrangerFlood.h, shared with the
// network play test under flood, which floods the real game's host). The client's figures are taken
// in three spans: 2 s calm, 8 s of flood, 2 s after it (a gap counts in the span where it ends; one
// still open at the end, in the last); the calm span is the plain peer of the flooded one. The flood
// starts when its first flooder starts sending.
//
// BRIGADE_FLOOD_RATE paces the flood at that many datagrams a second in all (unset: as fast as the
// flooders can send).
//
// Run twice in one go: with the host's receive thread (thread:1, the game's way) and without it
// (thread:0, the socket read by the game thread for at most 20 ms a frame), as a point of comparison.
//
// Counters: sent/s and answered/s (the flood), read/s (datagrams the host read), dropped/s (strangers'
// datagrams the host read and dropped unhandled, too many waiting), system_drops/s (datagrams the
// system dropped on the host's socket: by the host's filter of strangers, or for a full receive queue)
// and overflow/s (datagrams dropped for a full receive queue on any UDP socket of the machine, the
// host's above all: those are lost at random, a player's as well), calm_gap_ms, flood_gap_ms and after_gap_ms (the client's worst time between two lockstep
// steps), flood_steps (steps during the flood) and connected (1 when the client still holds its
// connection at the end). The flood's first second, from a quiet start, on its own: first_s_overflow
// (datagrams dropped for a full receive queue), first_s_drops (dropped on the host's socket, by its
// filter as well) and first_s_queue_kB (the most the host's receive queue held, polled every
// millisecond). The share of strangers the host's system keeps, 1 in share_<t>ms, t ms into the flood
// (share_first_s_max: the smallest share of the first second; first_decision_ms: when the share first
// changed), followed every millisecond in the host. Two newcomers join while the flood goes on, one
// from its start and one 2 s into it: join_0_ms and join_2s_ms, the time each took until its
// connection was made (-1: none within the flood); a third knocks from the flood's start with a
// challenge request every 10 ms for a second: knock_answers_first_s, knock_first_answer_ms. The overflow counts are the machine's: run it in a
// network namespace of its own (unshare -n, with lo up) for those of its sockets alone.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netgCommandStream.h"
#include "NETWORK/NetGame/netgGame.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "NETWORK/NetGame/netgSimManager.h"
#include "PLATFORM/Net/plNetInterface.h"
#include "PLATFORM/Net/plNetSystem.h"
#include "bench/support/benchStrangerFlood.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uint64_t FrameMs = 16;      // the client's frame
constexpr uint64_t HostFrameMs = 200; // the host's: a game loaded as the players' machines often are
constexpr int Flooders = benchFloodProcesses;
constexpr uint64_t CalmMs = 2000;
constexpr uint64_t FloodMs = 8000;
constexpr uint64_t AfterMs = 2000;
constexpr uint64_t LifetimeMs = 40000; // every process ends by itself after this at the latest

uint64_t NowUs() { return benchFloodNowUs(); }
uint64_t NowMs() { return benchFloodNowMs(); }

double KernelDrops(uint16_t port)
{
    return benchReadHostSocket(port).drops;
}

class NullCommands : public netgCommandStream
{
public:
    void SetNetworkMode(bool) override {}
    void SetSendCallback(SendCallback) override {}
    void ExecCommands(kxStreamIO&, int32_t) override {}
    uint32_t CountMessages(const uint8_t*, uint32_t) const override { return 1; }
};

// One machine of the game: the session's ticks each frame and, once playing, the lockstep's step.
struct Machine
{
    Machine()
    {
        plNetInterface::SetLogHandler([](const char*) {});
        netgSessionManager::s_SetPort(0);
        sim.Init(&commands);
        sim.SetCheckSynchro(false);
    }
    void Play()
    {
        playing = true;
        session.SetSessionState(2);
        sim.ResetFrames();
    }
    // One frame; true when the lockstep stepped.
    bool Frame()
    {
        cglSFrameInfo info{};
        info.stepCounter = step;
        session.Update(&info);
        bool stepped = false;
        if (playing)
        {
            if (step < 0 || sim.IsFrameExecuted())
            {
                ++step;
                stepped = true;
            }
            info.stepCounter = step;
            sim.FrameStep(&info);
        }
        session.Tick();
        return stepped;
    }
    netgSessionManager session;
    NullCommands commands;
    netgSimManager sim;
    int32_t step = -1;
    bool playing = false;
};

// The game thread busy until the frame's end, as a game's is with its frames: the receive thread and
// the game's other work take turns with it for the processors.
void BusyFrame(uint64_t& next, uint64_t frameMs)
{
    next += frameMs;
    volatile uint64_t work = 0;
    while (NowMs() < next)
        for (int i = 0; i < 10000; ++i)
            work = work + static_cast<uint64_t>(i);
    next = std::max(next, NowMs());
}

void WaitFrame(uint64_t& next, uint64_t frameMs = FrameMs)
{
    next += frameMs;
    const uint64_t now = NowMs();
    if (next > now)
        std::this_thread::sleep_for(std::chrono::milliseconds(next - now));
    else
        next = now;
}

// A change of the share of strangers the host's system keeps: when (microseconds of the steady clock,
// the same in every process) and to what.
struct ShareChange
{
    uint64_t atUs = 0;
    uint32_t keptOneIn = 1;
};
constexpr int MaxShareChanges = 512;

struct HostFigures
{
    uint64_t read = 0;
    uint64_t dropped = 0;
    int32_t shareChanges = 0;
    ShareChange shares[MaxShareChanges];
};

// Serves until a byte arrives on stopIn, then writes its figures.
[[noreturn]] void RunHost(int portOut, int stopIn, int figuresOut, bool thread)
{
    Machine m;
    if (!m.session.CreateServer("127.0.0.1", "Host", 0))
        _exit(2);
    plNetInterface* iface = m.session.GetServerGame()->GetInterface();
    iface->SetReceiveThread(thread);
    const uint16_t port = iface->GetLocalAddress().port;
    if (write(portOut, &port, sizeof port) != sizeof port)
        _exit(3);
    fcntl(stopIn, F_SETFL, O_NONBLOCK);
    // The share the system keeps, followed every millisecond.
    HostFigures f;
    std::atomic<bool> following{true};
    std::thread follower([&] {
        uint32_t last = 1;
        while (following.load())
        {
            const uint32_t now = iface->GetStrangersKeptOneInNow();
            if (now != last && f.shareChanges < MaxShareChanges)
                f.shares[f.shareChanges++] = {NowUs(), now};
            last = now;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    const uint64_t start = NowMs();
    uint64_t next = start;
    uint64_t joined = 0;
    char stop = 0;
    while (NowMs() - start < LifetimeMs && read(stopIn, &stop, 1) != 1)
    {
        // The game's start handshake stands in: the host starts its lockstep 1 s after the player
        // joined, when the player's has long started (on the ghost's arrival) and awaits the batches.
        const netgGameType* server = m.session.GetServerGameType();
        if (!joined && server && server->GetClients().size() == 2 && m.session.GetClientGameType())
            joined = NowMs();
        if (!m.playing && joined && NowMs() - joined >= 1000)
            m.Play();
        m.Frame();
        BusyFrame(next, HostFrameMs);
    }
    m.session.Tick(); // the last datagrams read are counted
    following = false;
    follower.join();
    f.read = iface->GetStats().received;
    f.dropped = iface->GetStats().strangersDropped;
    if (write(figuresOut, &f, sizeof f) != sizeof f)
        _exit(3);
    _exit(0);
}

struct ClientFigures
{
    double gapMs[3] = {}; // calm, flood, after
    int32_t floodSteps = 0;
    int32_t connected = 0;
};

[[noreturn]] void RunClient(uint16_t port, int readyOut, int figuresOut)
{
    Machine m;
    const std::string address = "IP:127.0.0.1:" + std::to_string(port);
    if (!m.session.Connect(address.c_str(), "Player"))
        _exit(2);
    ClientFigures f;
    const uint64_t start = NowMs();
    uint64_t next = start;
    uint64_t playStart = 0; // when the lockstep runs: its first step past the two free ones
    uint64_t lastStep = 0;
    while (NowMs() - start < LifetimeMs)
    {
        if (!m.playing && m.session.GetClientGameType() && m.session.GetLocalClientIndex() >= 0)
            m.Play();
        if (m.Frame() && m.playing && m.step >= 3)
        {
            const uint64_t now = NowMs();
            if (playStart == 0)
            {
                playStart = now;
                const char ready = 1;
                if (write(readyOut, &ready, 1) != 1)
                    _exit(3);
            }
            else
            {
                const uint64_t t = now - playStart;
                const int span = t < CalmMs ? 0 : t < CalmMs + FloodMs ? 1 : 2;
                f.gapMs[span] = std::max(f.gapMs[span], static_cast<double>(now - lastStep));
                if (span == 1)
                    ++f.floodSteps;
            }
            lastStep = now;
        }
        if (playStart && NowMs() - playStart >= CalmMs + FloodMs + AfterMs)
            break;
        WaitFrame(next);
    }
    if (playStart)
        f.gapMs[2] = std::max(f.gapMs[2], static_cast<double>(NowMs() - lastStep)); // still open at the end
    const netbConnection* c = m.session.GetClientGame() ? m.session.GetClientGame()->GetConnection() : nullptr;
    f.connected = c && c->GetState() == plNetConnection::State::Connected && m.session.GetSessionState() == 2;
    if (write(figuresOut, &f, sizeof f) != sizeof f)
        _exit(3);
    _exit(0);
}

// A player who joins while the flood goes on: from the flood's start (a byte on goIn) and delayMs on,
// a connection asked for and asked again whenever the handshake gives up, until it is made or the
// flood is over. Writes the milliseconds it took (-1: none made).
[[noreturn]] void RunNewcomer(uint16_t port, uint64_t delayMs, int goIn, int figuresOut)
{
    plNetInterface::SetLogHandler([](const char*) {});
    char go = 0;
    if (read(goIn, &go, 1) != 1)
        _exit(3);
    const uint64_t floodStart = NowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    plNetInterface iface(plNetAddress::Loopback(0));
    const plNetAddress host{0x7F000001u, port};
    std::shared_ptr<netbConnection> connection;
    const uint64_t asked = NowMs();
    int64_t tookMs = -1;
    while (NowMs() - floodStart < FloodMs)
    {
        if (!connection || connection->GetState() == plNetConnection::State::Closed)
        {
            connection = std::make_shared<netbConnection>();
            connection->SetName(kxWString(u"Newcomer"));
            connection->Connect(iface, host);
        }
        iface.CheckIncomingPackets();
        iface.ProcessConnections();
        if (connection->IsEstablished())
        {
            tookMs = static_cast<int64_t>(NowMs() - asked);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (write(figuresOut, &tookMs, sizeof tookMs) != sizeof tookMs)
        _exit(3);
    _exit(0);
}

struct FirstSecond
{
    double overflow = -1;  // datagrams dropped for a full receive queue, on any UDP socket
    double drops = -1;     // datagrams dropped on the host's socket, by its filter or for a full queue
    double queuePeak = 0;  // the most bytes the host's receive queue held, polled every millisecond
};

// The share kept at `atUs`, from the host's changes of it (1 before the first).
uint32_t ShareAt(const HostFigures& h, uint64_t atUs)
{
    uint32_t share = 1;
    for (int32_t i = 0; i < h.shareChanges && h.shares[i].atUs <= atUs; ++i)
        share = h.shares[i].keptOneIn;
    return share;
}

void BM_FloodWhileAPlayerPlays(benchmark::State& state)
{
    const bool thread = state.range(0) != 0;
    for (auto _ : state)
    {
        int portPipe[2], stopPipe[2], hostPipe[2], readyPipe[2], clientPipe[2], floodPipe[2], startPipe[2], goPipe[2],
            joinPipes[2][2], knockPipe[2];
        if (pipe(portPipe) || pipe(stopPipe) || pipe(hostPipe) || pipe(readyPipe) || pipe(clientPipe) ||
            pipe(floodPipe) || pipe(startPipe) || pipe(goPipe) || pipe(joinPipes[0]) || pipe(joinPipes[1]) ||
            pipe(knockPipe))
        {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t host = fork();
        if (host == 0)
            RunHost(portPipe[1], stopPipe[0], hostPipe[1], thread);
        uint16_t port = 0;
        if (!benchReadAll(portPipe[0], port))
        {
            state.SkipWithError("the host did not start");
            return;
        }
        const pid_t client = fork();
        if (client == 0)
            RunClient(port, readyPipe[1], clientPipe[1]);
        char ready = 0;
        if (!benchReadAll(readyPipe[0], ready))
        {
            state.SkipWithError("the client did not join");
            kill(host, SIGKILL);
            return;
        }
        const double dropsBefore = KernelDrops(port);
        const double overflowBefore = benchReceiveBufferErrors();
        // The newcomers wait for the flood's start.
        std::vector<pid_t> newcomers;
        for (int i = 0; i < 2; ++i)
        {
            const pid_t newcomer = fork();
            if (newcomer == 0)
                RunNewcomer(port, i == 0 ? 0 : 2000, goPipe[0], joinPipes[i][1]);
            newcomers.push_back(newcomer);
        }
        const pid_t knocker = fork();
        if (knocker == 0)
            benchRunKnocker(port, goPipe[0], knockPipe[1]);
        newcomers.push_back(knocker);
        std::vector<pid_t> flooders;
        for (int i = 0; i < Flooders; ++i)
        {
            const pid_t flooder = fork();
            if (flooder == 0)
                benchRunFlooder(port, i, CalmMs, FloodMs, startPipe[1], floodPipe[1]);
            flooders.push_back(flooder);
        }
        // The flood's first second, from a quiet start (the host reads everything): what the system
        // dropped for a full receive queue and on the host's socket, and the most its queue held.
        uint64_t started = 0; // the first flooder's start
        FirstSecond first;
        uint64_t floodStartUs = 0;
        if (benchReadAll(startPipe[0], started))
        {
            floodStartUs = started;
            const char go[3] = {1, 1, 1};
            if (write(goPipe[1], go, 3) != 3)
                state.SkipWithError("the newcomers did not start");
            const uint64_t t0 = NowMs();
            const double overflow0 = benchReceiveBufferErrors();
            const double drops0 = KernelDrops(port);
            while (NowMs() - t0 < 1000)
            {
                first.queuePeak = std::max(first.queuePeak, benchReadHostSocket(port).queued);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            first.overflow = benchReceiveBufferErrors() - overflow0;
            first.drops = KernelDrops(port) - drops0;
        }
        ClientFigures c;
        benchFloodSent f;
        bool gotFlood = true;
        for (int i = 0; i < Flooders; ++i)
        {
            benchFloodSent one;
            gotFlood = benchReadAll(floodPipe[0], one) && gotFlood;
            f.sent += one.sent;
            f.answered += one.answered;
        }
        const bool gotClient = benchReadAll(clientPipe[0], c);
        int64_t joinMs[2] = {-2, -2};
        for (int i = 0; i < 2; ++i)
            benchReadAll(joinPipes[i][0], joinMs[i]);
        benchKnockFigures knock;
        benchReadAll(knockPipe[0], knock);
        const double drops = KernelDrops(port) - dropsBefore;
        const double overflow = benchReceiveBufferErrors() - overflowBefore;
        const char stop = 1;
        HostFigures h;
        const bool gotHost = write(stopPipe[1], &stop, 1) == 1 && benchReadAll(hostPipe[0], h);
        kill(host, SIGKILL);
        waitpid(host, nullptr, 0);
        waitpid(client, nullptr, 0);
        for (pid_t p : flooders)
            waitpid(p, nullptr, 0);
        for (pid_t p : newcomers)
            waitpid(p, nullptr, 0);
        for (int* p : {portPipe, stopPipe, hostPipe, readyPipe, clientPipe, floodPipe, startPipe, goPipe, joinPipes[0],
                       joinPipes[1], knockPipe})
        {
            close(p[0]);
            close(p[1]);
        }
        if (!gotClient || !gotFlood || !gotHost)
        {
            state.SkipWithError("a process gave no figures");
            return;
        }
        const double seconds = FloodMs / 1000.0;
        state.counters["sent/s"] = static_cast<double>(f.sent) / seconds;
        state.counters["answered/s"] = static_cast<double>(f.answered) / seconds;
        state.counters["read/s"] = static_cast<double>(h.read) / seconds;
        state.counters["dropped/s"] = static_cast<double>(h.dropped) / seconds;
        state.counters["system_drops/s"] = drops / seconds;
        state.counters["overflow/s"] = overflow / seconds;
        state.counters["first_s_overflow"] = first.overflow;
        state.counters["first_s_drops"] = first.drops;
        state.counters["first_s_queue_kB"] = first.queuePeak / 1024.0;
        state.counters["calm_gap_ms"] = c.gapMs[0];
        state.counters["flood_gap_ms"] = c.gapMs[1];
        state.counters["after_gap_ms"] = c.gapMs[2];
        state.counters["flood_steps"] = c.floodSteps;
        state.counters["connected"] = c.connected;
        // The share over the flood's first second, from a quiet start.
        uint32_t smallest = 1;
        double firstDecision = -1;
        for (int32_t i = 0; i < h.shareChanges; ++i)
            if (h.shares[i].atUs >= floodStartUs && h.shares[i].atUs < floodStartUs + 1000000)
            {
                smallest = std::max(smallest, h.shares[i].keptOneIn);
                if (firstDecision < 0)
                    firstDecision = static_cast<double>(h.shares[i].atUs - floodStartUs) / 1000.0;
            }
        state.counters["first_decision_ms"] = firstDecision;
        state.counters["share_first_s_max"] = smallest;
        for (const uint64_t ms : {5, 10, 20, 50, 100, 200, 500, 1000, 5000})
            state.counters["share_" + std::to_string(ms) + "ms"] = ShareAt(h, floodStartUs + ms * 1000);
        state.counters["join_0_ms"] = static_cast<double>(joinMs[0]);
        state.counters["join_2s_ms"] = static_cast<double>(joinMs[1]);
        state.counters["knock_answers_first_s"] = static_cast<double>(knock.answers);
        state.counters["knock_first_answer_ms"] = knock.firstMs;
    }
}
BENCHMARK(BM_FloodWhileAPlayerPlays)
    ->ArgName("thread")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
