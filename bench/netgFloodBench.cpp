// A host under a flood of strangers' packets while a real client plays its lockstep with it, all on
// 127.0.0.1 and bounded in time. Three processes besides the benchmark's: the host (a server game with
// its own client and the lockstep), a client that joins it and steps its lockstep at 60 frames a
// second, and a flooder that sends challenge requests from 64 ports as fast as one process can,
// reading what the host answers. The client's figures are taken in three spans: 2 s calm, 8 s of
// flood, 2 s after it (a gap counts in the span where it ends; one still open at the end, in the
// last); the calm span is the plain peer of the flooded one.
//
// Counters: sent/s and answered/s (the flood), calm_gap_ms, flood_gap_ms and after_gap_ms (the
// client's worst time between two lockstep steps), flood_steps (steps during the flood; 480 at full
// speed), connected (1 when the client still holds its connection at the end) and queue_drops (the
// datagrams the system dropped on the host's socket for a full receive queue).
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netgCommandStream.h"
#include "NETWORK/NetGame/netgGame.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "NETWORK/NetGame/netgSimManager.h"
#include "PLATFORM/Net/plNetInterface.h"
#include "PLATFORM/Net/plNetSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uint64_t FrameMs = 16;
constexpr uint64_t CalmMs = 2000;
constexpr uint64_t FloodMs = 8000;
constexpr uint64_t AfterMs = 2000;
constexpr uint64_t LifetimeMs = 40000; // every process ends by itself after this at the latest

uint64_t NowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class NullCommands : public netgCommandStream
{
public:
    void SetNetworkMode(bool) override {}
    void SetSendCallback(SendCallback) override {}
    void ExecCommands(kxStreamIO&, int32_t) override {}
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

void WaitFrame(uint64_t& next)
{
    next += FrameMs;
    const uint64_t now = NowMs();
    if (next > now)
        std::this_thread::sleep_for(std::chrono::milliseconds(next - now));
    else
        next = now;
}

[[noreturn]] void RunHost(int portOut)
{
    Machine m;
    if (!m.session.CreateServer("127.0.0.1", "Host", 0))
        _exit(2);
    const uint16_t port = m.session.GetServerGame()->GetInterface()->GetLocalAddress().port;
    if (write(portOut, &port, sizeof port) != sizeof port)
        _exit(3);
    const uint64_t start = NowMs();
    uint64_t next = start;
    uint64_t joined = 0;
    while (NowMs() - start < LifetimeMs)
    {
        // The game's start handshake stands in: the host starts its lockstep 1 s after the player
        // joined, when the player's has long started (on the ghost's arrival) and awaits the batches.
        const netgGameType* server = m.session.GetServerGameType();
        if (!joined && server && server->GetClients().size() == 2 && m.session.GetClientGameType())
            joined = NowMs();
        if (!m.playing && joined && NowMs() - joined >= 1000)
            m.Play();
        m.Frame();
        WaitFrame(next);
    }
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

struct FloodFigures
{
    uint64_t sent = 0;
    uint64_t answered = 0;
};

// Challenge requests from 64 ports, in batches of 64 a system call, for FloodMs after CalmMs; what
// comes back is read between batches.
[[noreturn]] void RunFlooder(uint16_t port, int figuresOut)
{
    constexpr int Sockets = 64;
    constexpr int Batch = 64;
    std::vector<int> fds;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(0x7F000001u);
    for (int i = 0; i < Sockets; ++i)
    {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(0x7F000001u);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        fds.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(CalmMs));
    uint8_t packets[Batch][9];
    iovec vectors[Batch];
    mmsghdr messages[Batch];
    uint8_t answers[Batch][64];
    iovec answerVectors[Batch];
    mmsghdr answerMessages[Batch];
    FloodFigures f;
    uint64_t nonce = 1;
    const uint64_t start = NowMs();
    while (NowMs() - start < FloodMs)
    {
        for (int s = 0; s < Sockets; ++s)
        {
            std::memset(messages, 0, sizeof messages);
            for (int i = 0; i < Batch; ++i)
            {
                packets[i][0] = 1; // challenge request
                const uint64_t n = nonce++;
                std::memcpy(packets[i] + 1, &n, 8);
                vectors[i] = {packets[i], 9};
                messages[i].msg_hdr.msg_iov = &vectors[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            const int sent = sendmmsg(fds[s], messages, Batch, 0);
            if (sent > 0)
                f.sent += static_cast<uint64_t>(sent);
            std::memset(answerMessages, 0, sizeof answerMessages);
            for (int i = 0; i < Batch; ++i)
            {
                answerVectors[i] = {answers[i], sizeof answers[i]};
                answerMessages[i].msg_hdr.msg_iov = &answerVectors[i];
                answerMessages[i].msg_hdr.msg_iovlen = 1;
            }
            for (int got; (got = recvmmsg(fds[s], answerMessages, Batch, MSG_DONTWAIT, nullptr)) > 0;)
                f.answered += static_cast<uint64_t>(got);
        }
    }
    if (write(figuresOut, &f, sizeof f) != sizeof f)
        _exit(3);
    _exit(0);
}

// Datagrams the system dropped for a full receive queue on the UDP socket bound to 127.0.0.1:port.
double KernelDrops(uint16_t port)
{
    FILE* f = std::fopen("/proc/net/udp", "r");
    if (!f)
        return -1;
    char line[512];
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    double drops = -1;
    while (std::fgets(line, sizeof line, f))
    {
        std::istringstream fields(line);
        std::string slot, local, field, last;
        fields >> slot >> local;
        if (local != wanted)
            continue; // another socket, or one sending to that address
        while (fields >> field)
            last = field; // the drops column ends the line
        drops = std::atof(last.c_str());
    }
    std::fclose(f);
    return drops;
}

template <class T>
bool ReadAll(int fd, T& out)
{
    return read(fd, &out, sizeof out) == static_cast<ssize_t>(sizeof out);
}

void BM_FloodWhileAPlayerPlays(benchmark::State& state)
{
    for (auto _ : state)
    {
        int portPipe[2], readyPipe[2], clientPipe[2], floodPipe[2];
        if (pipe(portPipe) || pipe(readyPipe) || pipe(clientPipe) || pipe(floodPipe))
        {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t host = fork();
        if (host == 0)
            RunHost(portPipe[1]);
        uint16_t port = 0;
        if (!ReadAll(portPipe[0], port))
        {
            state.SkipWithError("the host did not start");
            return;
        }
        const pid_t client = fork();
        if (client == 0)
            RunClient(port, readyPipe[1], clientPipe[1]);
        char ready = 0;
        if (!ReadAll(readyPipe[0], ready))
        {
            state.SkipWithError("the client did not join");
            kill(host, SIGKILL);
            return;
        }
        const pid_t flooder = fork();
        if (flooder == 0)
            RunFlooder(port, floodPipe[1]);
        ClientFigures c;
        FloodFigures f;
        const bool gotClient = ReadAll(clientPipe[0], c);
        const bool gotFlood = ReadAll(floodPipe[0], f);
        const double drops = KernelDrops(port);
        kill(host, SIGKILL);
        for (pid_t p : {host, client, flooder})
            waitpid(p, nullptr, 0);
        for (int* p : {portPipe, readyPipe, clientPipe, floodPipe})
        {
            close(p[0]);
            close(p[1]);
        }
        if (!gotClient || !gotFlood)
        {
            state.SkipWithError("a process gave no figures");
            return;
        }
        const double seconds = FloodMs / 1000.0;
        state.counters["sent/s"] = static_cast<double>(f.sent) / seconds;
        state.counters["answered/s"] = static_cast<double>(f.answered) / seconds;
        state.counters["calm_gap_ms"] = c.gapMs[0];
        state.counters["flood_gap_ms"] = c.gapMs[1];
        state.counters["after_gap_ms"] = c.gapMs[2];
        state.counters["flood_steps"] = c.floodSteps;
        state.counters["connected"] = c.connected;
        state.counters["queue_drops"] = drops;
    }
}
BENCHMARK(BM_FloodWhileAPlayerPlays)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
