// Command buffers on their way between players: each event written into a packet, sealed, sent over
// an in-process connection, opened, checked and read, and the acknowledgement back, through the
// network layer (each side also polls its socket once, as every frame does); against ChaCha20-Poly1305
// of libtomcrypt alone sealing and opening the same number of bytes (what the layer's packet holds),
// the least any sealed transport pays. One buffer of 64, 256 or 1000 bytes (a quiet frame, a busy one,
// the largest a command buffer may be), and a frame of four players' buffers of 256 bytes.
#include "PLATFORM/Net/plNetConnection.h"
#include "PLATFORM/Net/plNetEvent.h"
#include "PLATFORM/Net/plNetInterface.h"

#include <benchmark/benchmark.h>

#include <tomcrypt.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
class BenchConnection : public plNetConnection
{
public:
    const char* GetClassName() const override { return "benchConnection"; }
    uint64_t received = 0;
};

// As the lockstep sends them: the command buffer, its frame and the sender's name.
class CommandEvent : public plNetEvent
{
public:
    const char* GetClassName() const override { return "benchCommand"; }
    void Pack(plNetBitStream& s) const override
    {
        s.WriteByteBuffer(commands);
        s.WriteSignedInt(frame, 32);
        s.WriteByteBuffer(name);
    }
    void Unpack(plNetBitStream& s) override
    {
        s.ReadByteBuffer(commands);
        frame = s.ReadSignedInt(32);
        s.ReadByteBuffer(name, 66);
    }
    void Process(plNetConnection& c) override { static_cast<BenchConnection&>(c).received += commands.size(); }

    std::vector<uint8_t> commands;
    int32_t frame = 0;
    std::vector<uint8_t> name;
};

void Register()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    plNetInterface::SetLogHandler([](const char*) {});
    plNetRegisterConnectionClass("benchConnection", []() -> std::shared_ptr<plNetConnection> {
        return std::make_shared<BenchConnection>();
    });
    plNetRegisterEvent("benchCommand", plNetDirection::ClientToServer, plNetGuarantee::GuaranteedOrdered,
                       []() -> std::unique_ptr<plNetEvent> { return std::make_unique<CommandEvent>(); });
}

std::shared_ptr<CommandEvent> MakeEvent(size_t bytes)
{
    auto e = std::make_shared<CommandEvent>();
    e->commands.resize(bytes);
    for (size_t i = 0; i < bytes; ++i)
        e->commands[i] = static_cast<uint8_t>(i * 7);
    e->frame = 1234;
    const char16_t name[] = u"Player";
    for (char16_t c : name)
    {
        e->name.push_back(static_cast<uint8_t>(c));
        e->name.push_back(static_cast<uint8_t>(c >> 8));
    }
    return e;
}

// The bytes of the data packet's payload that carries count such events.
size_t PayloadBytes(size_t count, size_t bytes)
{
    plNetBitStream s(2000);
    MakeEvent(bytes)->Pack(s);
    const size_t bits = (1 + 64 + 32 + 2) + count * ((1 + 1 + 32 + 10) + s.GetBitPosition()) + 2;
    return (bits + 7) / 8;
}

void BM_LayerCommandEvent(benchmark::State& state)
{
    Register();
    plNetInterface host(plNetAddress::Loopback(0));
    plNetInterface player(plNetAddress::Loopback(0));
    host.SetAllowsConnections(true);
    auto client = std::make_shared<BenchConnection>();
    if (!client->ConnectLocal(player, host))
    {
        state.SkipWithError("no local connection");
        return;
    }
    const auto server = std::static_pointer_cast<BenchConnection>(host.GetConnections().front());
    const std::shared_ptr<CommandEvent> event = MakeEvent(static_cast<size_t>(state.range(1)));
    for (auto _ : state)
    {
        for (int64_t i = 0; i < state.range(0); ++i)
            client->PostEvent(event);
        player.ProcessConnections(); // written into a packet and sealed
        host.CheckIncomingPackets(); // opened, checked, read and run
        host.ProcessConnections();   // the acknowledgement
        player.CheckIncomingPackets();
    }
    if (server->received != static_cast<uint64_t>(state.iterations() * state.range(0)) * event->commands.size())
        state.SkipWithError("events lost");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * state.range(1));
}
BENCHMARK(BM_LayerCommandEvent)->ArgNames({"events", "bytes"})->Args({1, 64})->Args({1, 256})->Args({1, 1000})->Args({4, 256});

void BM_ChaChaSealOpen(benchmark::State& state)
{
    const size_t size = PayloadBytes(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
    std::vector<uint8_t> plain(size, 0x5A), sealed(size), opened(size);
    uint8_t key[32] = {1};
    uint8_t nonce[12] = {};
    uint8_t header[9] = {6};
    uint8_t tag[16], check[16];
    uint64_t counter = 0;
    for (auto _ : state)
    {
        ++counter;
        std::memcpy(nonce + 4, &counter, sizeof counter);
        unsigned long tagLength = sizeof tag;
        chacha20poly1305_memory(key, sizeof key, nonce, sizeof nonce, header, sizeof header, plain.data(), size,
                                sealed.data(), tag, &tagLength, CHACHA20POLY1305_ENCRYPT);
        unsigned long checkLength = sizeof check;
        chacha20poly1305_memory(key, sizeof key, nonce, sizeof nonce, header, sizeof header, sealed.data(), size,
                                opened.data(), check, &checkLength, CHACHA20POLY1305_DECRYPT);
        benchmark::DoNotOptimize(mem_neq(tag, check, sizeof tag));
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * state.range(1));
}
BENCHMARK(BM_ChaChaSealOpen)->ArgNames({"events", "bytes"})->Args({1, 64})->Args({1, 256})->Args({1, 1000})->Args({4, 256});
} // namespace

BENCHMARK_MAIN();
