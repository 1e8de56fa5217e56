// Allocation churn of 16 to 256 bytes: the tracked memory manager against plain malloc/free.
// Each iteration frees one of 1024 live blocks and allocates a new one of a pseudo-random size, so
// free lists, the address table and malloc's bins all see a steady mix.
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/Base/kxMemLock.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
constexpr int kLive = 1024;

std::vector<uint32_t> Sizes()
{
    std::vector<uint32_t> sizes(4096);
    uint32_t s = 12345;
    for (uint32_t& size : sizes)
    {
        s = s * 214013u + 2531011u;
        size = 16 + ((s >> 16) & 0x7FFF) % 241; // 16..256
    }
    return sizes;
}

template <class AllocFn, class FreeFn>
void Churn(benchmark::State& state, AllocFn alloc, FreeFn release)
{
    const std::vector<uint32_t> sizes = Sizes();
    std::vector<void*> live(kLive);
    for (int i = 0; i < kLive; ++i)
        live[i] = alloc(sizes[i]);
    size_t n = 0;
    for (auto _ : state)
    {
        const size_t slot = n & (kLive - 1);
        release(live[slot]);
        live[slot] = alloc(sizes[n & 4095]);
        benchmark::DoNotOptimize(live[slot]);
        ++n;
    }
    for (void* p : live)
        release(p);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_Malloc(benchmark::State& state)
{
    Churn(state, [](uint32_t bytes) { return std::malloc(bytes); }, [](void* p) { std::free(p); });
}

// Heap 0 as the library configures it: 64-byte nodes, size classes above them up to 256 bytes.
void BM_kxMemDefaultHeap(benchmark::State& state)
{
    Churn(
        state, [](uint32_t bytes) { return kxALLOC(bytes, 1, kxHEAP_DEFAULT, kxMEM_RAW); },
        [](void* p) { kxFREE(p, kxMEM_RAW); });
}

// A heap with 256-byte nodes: every request is a free-list pop.
void BM_kxMemNodeHeap(benchmark::State& state)
{
    kxGetMem()->SetHeap(kxHEAP_TEMP, "_TEMP", 2048, 1024, 256);
    Churn(
        state, [](uint32_t bytes) { return kxALLOC(bytes, 1, kxHEAP_TEMP, kxMEM_RAW); },
        [](void* p) { kxFREE(p, kxMEM_RAW); });
}
// The manager's lock taken and left twice, as one Alloc and one Free do: the floor under the
// tracked heaps that no change to their own bookkeeping can go below.
void BM_kxMemLockPair(benchmark::State& state)
{
    kxMemLock lock;
    for (auto _ : state)
    {
        lock.Enter();
        lock.Leave();
        lock.Enter();
        lock.Leave();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
} // namespace

BENCHMARK(BM_Malloc);
BENCHMARK(BM_kxMemDefaultHeap);
BENCHMARK(BM_kxMemNodeHeap);
BENCHMARK(BM_kxMemLockPair);
BENCHMARK_MAIN();
