// The profiler's cost: one section opened and closed while profiling is on (two reads of the
// time-stamp counter and the node's bookkeeping), beside the counter read alone, as the platform layer
// reads it (behind a load fence) and as it read it before (behind CPUID, which a hypervisor takes at
// every call). A frame of the demo opens some 500 to 1 500 sections.
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Core/proScope.h"
#include "PLATFORM/System/plClock.h"

#include <benchmark/benchmark.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace
{
void BM_Section(benchmark::State& state)
{
    proBase::s_Enable();
    for (auto _ : state)
    {
        proScope scope("BM_Section");
        benchmark::ClobberMemory();
    }
    proBase::s_Disable();
    proBase::s_Shutdown();
}
BENCHMARK(BM_Section);

void BM_CounterRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plReadTimeStampCounter());
}
BENCHMARK(BM_CounterRead);

#if defined(__x86_64__) || defined(__i386__)
void BM_CounterReadBehindCpuid(benchmark::State& state)
{
    for (auto _ : state)
    {
        unsigned a, b, c, d;
        __cpuid(0, a, b, c, d);
        benchmark::DoNotOptimize(a + b + c + d);
        benchmark::DoNotOptimize(__rdtsc());
    }
}
BENCHMARK(BM_CounterReadBehindCpuid);
#endif
} // namespace

BENCHMARK_MAIN();
