#include "PLATFORM/System/plClock.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define PL_HAS_TSC 1
#endif

namespace
{
// The performance counter counts nanoseconds of CLOCK_MONOTONIC.
constexpr uint64_t kNanosecondsPerSecond = 1000000000ull;

bool ReadMonotonic(uint64_t* out)
{
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
    {
        *out = 0;
        return false;
    }
    *out = static_cast<uint64_t>(ts.tv_sec) * kNanosecondsPerSecond + static_cast<uint64_t>(ts.tv_nsec);
    return true;
}
} // namespace

bool plQueryPerformanceFrequency(uint64_t* frequency)
{
    timespec res;
    if (clock_getres(CLOCK_MONOTONIC, &res) != 0)
    {
        *frequency = 0;
        return false;
    }
    *frequency = kNanosecondsPerSecond;
    return true;
}

bool plQueryPerformanceCounter(uint64_t* counter)
{
    return ReadMonotonic(counter);
}

uint64_t plReadTimeStampCounter()
{
#ifdef PL_HAS_TSC
    // The load fence holds the read until every earlier instruction has completed. CPUID would
    // serialise too, but under a hypervisor it leaves the guest at every call (microseconds each),
    // which made the profiler's scopes cost milliseconds a frame.
    _mm_lfence();
    return __rdtsc();
#else
    uint64_t ns;
    ReadMonotonic(&ns);
    return ns;
#endif
}

void plSleep(uint32_t milliseconds)
{
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal may cut the sleep short: sleep on for what is left.
    while (nanosleep(&left, &left) != 0 && errno == EINTR)
    {
    }
}
