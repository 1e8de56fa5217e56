#pragma once
// Time sources of the system: the monotonic performance counter (a counter value and its frequency
// in counts per second), the processor's time-stamp counter and sleeping.
// All are lock-free and may be called from any thread; plReadTimeStampCounter is also safe in a
// signal handler.
#include <cstdint>

// Frequency of the performance counter in ticks per second; false (and 0) when the system has no
// monotonic clock. The value does not change while the process runs.
bool plQueryPerformanceFrequency(uint64_t* frequency);

// Current performance-counter value in ticks (monotonic, never goes back); false (and 0) on failure.
bool plQueryPerformanceCounter(uint64_t* counter);

// The processor's time-stamp counter, read behind a load fence so that earlier instructions are
// not reordered past the read. Where the processor has none, nanoseconds of the
// monotonic clock stand in.
uint64_t plReadTimeStampCounter();

// The same counter read without the fence: a few nanoseconds cheaper, and earlier instructions may
// still be in flight. For timing spans far longer than the pipeline (the profiler's sections).
#if defined(__x86_64__) || defined(__i386__)
inline uint64_t plReadTimeStampCounterUnfenced()
{
    return __builtin_ia32_rdtsc();
}
#else
inline uint64_t plReadTimeStampCounterUnfenced()
{
    return plReadTimeStampCounter();
}
#endif

// Suspends the calling thread for at least the given number of milliseconds (0 yields).
void plSleep(uint32_t milliseconds);
