// What the network layer costs a frame of lockstep play, without the socket: a command buffer
// travels from a player to the host as an event and the host's lobby object travels back as a ghost
// update, each written into a packet, sealed, opened, checked and read on the other end of an
// in-process connection (each packet carries the acknowledgement of the other's, so no packet of its
// own is needed). Against ChaCha20-Poly1305 of libtomcrypt alone sealing and opening the same bytes
// (the two packets' payloads), the least any sealed transport pays. Command buffers of 64, 256 or
// 1000 bytes (a quiet frame, a busy one, the largest a command buffer may be), and a frame of four
// players' buffers of 256 bytes.
#include "PLATFORM/Net/plNetConnection.h"
#include "PLATFORM/Net/plNetEvent.h"
#include "PLATFORM/Net/plNetInterface.h"
#include "PLATFORM/Net/plNetObject.h"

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

// A lobby-sized ghost: the session settings (difficulty, mode, two mission indices, a description of
// 24 units), four stations, a level name and four pings, as the game type writes them.
class LobbyObject : public plNetObject
{
public:
    const char* GetClassName() const override { return "benchLobby"; }
    uint32_t PackUpdate(plNetConnection&, uint32_t, plNetBitStream& s, bool) override
    {
        s.WriteBits(1, 4);
        s.WriteBits(1, 2);
        s.WriteSignedInt(-1, 10);
        s.WriteSignedInt(0, 10);
        s.WriteByteBuffer(description);
        for (int i = 0; i < 4; ++i)
            s.WriteBits(static_cast<uint32_t>(i), 4);
        s.WriteString("mission_demo");
        for (int i = 0; i < 4; ++i)
            s.WriteBits(static_cast<uint32_t>(20 + i), 10);
        return 0;
    }
    bool UnpackUpdate(plNetConnection&, plNetBitStream& s, bool) override
    {
        s.ReadBits(4);
        s.ReadBits(2);
        s.ReadSignedInt(10);
        s.ReadSignedInt(10);
        s.ReadByteBuffer(description, 258);
        for (int i = 0; i < 4; ++i)
            s.ReadBits(4);
        std::string level;
        s.ReadString(level);
        for (int i = 0; i < 4; ++i)
            s.ReadBits(10);
        ++updates;
        return s.IsValid();
    }
    std::vector<uint8_t> description = std::vector<uint8_t>(50, 0x41);
    uint64_t updates = 0;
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
    plNetRegisterObjectClass("benchLobby", []() -> std::shared_ptr<plNetObject> { return std::make_shared<LobbyObject>(); });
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

// The payload bytes of the player's packet carrying count such events, and of the host's packet
// carrying one lobby update: the packet header (disconnect flag, acknowledged counter and mask, ping
// and pong flags), the events with their headers, the ghost updates with theirs, the end flags.
size_t PayloadBytes(size_t count, size_t bytes)
{
    plNetBitStream s(2000);
    MakeEvent(bytes)->Pack(s);
    const size_t header = 1 + 64 + 32 + 2;
    const size_t bits = header + count * ((1 + 1 + 32 + 10) + s.GetBitPosition()) + 2;
    return (bits + 7) / 8;
}

size_t GhostPayloadBytes()
{
    plNetBitStream s(2000);
    LobbyObject lobby;
    BenchConnection unused;
    lobby.PackUpdate(unused, 1, s, false);
    const size_t bits = (1 + 64 + 32 + 2) + 1 + (1 + 10 + 1) + s.GetBitPosition() + 1;
    return (bits + 7) / 8;
}

void BM_LayerCommandEventAndGhostUpdate(benchmark::State& state)
{
    Register();
    plNetInterface host(plNetAddress::Loopback(0));
    plNetInterface player(plNetAddress::Loopback(0));
    host.SetAllowsConnections(true);
    auto client = std::make_shared<BenchConnection>();
    client->SetGhostTo(true);
    if (!client->ConnectLocal(player, host))
    {
        state.SkipWithError("no local connection");
        return;
    }
    const auto server = std::static_pointer_cast<BenchConnection>(host.GetConnections().front());
    auto lobby = std::make_shared<LobbyObject>();
    server->SetGhostFrom(true);
    server->SetScopeObject(lobby);
    server->ActivateGhosting();
    // The ghost is made on the player's end and known there by the host before the measure.
    for (int i = 0; i < 100 && !server->IsGhostAvailable(*lobby); ++i)
    {
        host.ProcessConnections();
        player.CheckLocalPackets();
        player.ProcessConnections();
        host.CheckLocalPackets();
    }
    auto* ghost = static_cast<LobbyObject*>(client->GetFirstGhost());
    if (!ghost || !server->IsGhostAvailable(*lobby))
    {
        state.SkipWithError("no ghost");
        return;
    }
    const uint64_t updatesBefore = ghost->updates;
    const std::shared_ptr<CommandEvent> event = MakeEvent(static_cast<size_t>(state.range(1)));
    for (auto _ : state)
    {
        for (int64_t i = 0; i < state.range(0); ++i)
            client->PostEvent(event); // written into bits
        player.ProcessConnections();  // into a packet, sealed
        host.CheckLocalPackets();     // opened, checked, read and run
        lobby->SetMaskBits(1);
        host.ProcessConnections(); // the update into a packet, sealed (with the acknowledgement)
        player.CheckLocalPackets(); // opened, checked and read by the ghost
    }
    if (server->received != static_cast<uint64_t>(state.iterations() * state.range(0)) * event->commands.size())
        state.SkipWithError("events lost");
    if (ghost->updates - updatesBefore != static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("updates lost");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * state.range(1));
}
BENCHMARK(BM_LayerCommandEventAndGhostUpdate)
    ->ArgNames({"events", "bytes"})
    ->Args({1, 64})
    ->Args({1, 256})
    ->Args({1, 1000})
    ->Args({4, 256});

// Seals and opens each of the two payloads once, as the two packets are.
void BM_ChaChaSealOpen(benchmark::State& state)
{
    const size_t sizes[2] = {PayloadBytes(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1))),
                             GhostPayloadBytes()};
    std::vector<uint8_t> plain(sizes[0] + sizes[1], 0x5A), sealed(plain.size()), opened(plain.size());
    uint8_t key[32] = {1};
    uint8_t nonce[12] = {};
    uint8_t header[9] = {6};
    uint8_t tag[16], check[16];
    uint64_t counter = 0;
    for (auto _ : state)
    {
        for (const size_t size : sizes)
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
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * state.range(1));
}
BENCHMARK(BM_ChaChaSealOpen)->ArgNames({"events", "bytes"})->Args({1, 64})->Args({1, 256})->Args({1, 1000})->Args({4, 256});
} // namespace

BENCHMARK_MAIN();
