/*
 * Turns raw performance counter readings into milliseconds since one shared origin. The first
 * construction fixes that origin; GetTime then subtracts it from a fresh reading and scales the
 * difference by the cached frequency.
 */
#include "KXLIB/Core/kxPerformanceClock.h"

#include "KXLIB/Core/kxError.h"
#include "PLATFORM/System/plClock.h"

uint64_t kxPerformanceClock::s_frequency = 0;
uint64_t kxPerformanceClock::s_origin = 0;
bool kxPerformanceClock::s_started = false;

kxPerformanceClock::kxPerformanceClock()
{
    // Later clocks leave here, so the origin stays put and earlier readings remain comparable.
    if (s_started)
        return;
    s_started = true;
    uint64_t frequency = s_GetFrequency();
    kxERROR(kxERR_TRACE, "QueryPerformanceCounter : frequency in ms found %f",
            static_cast<double>(static_cast<float>(static_cast<double>(frequency) * 0.001)));
    plQueryPerformanceCounter(&s_origin);
    m_lastCounter = s_origin;
}

uint64_t kxPerformanceClock::s_GetFrequency()
{
    // Zero means not yet known, so a failed query is never cached.
    if (s_frequency != 0)
        return s_frequency;
    uint64_t frequency = 0;
    if (!plQueryPerformanceFrequency(&frequency) || frequency == 0)
    {
        kxERROR(kxERR_CLOCK, "Query Performance frequency failed");
        return 0;
    }
    s_frequency = frequency;
    return s_frequency;
}

int64_t kxPerformanceClock::s_TicksToMilliseconds(uint64_t ticks, uint64_t frequency)
{
    if (frequency == 0)
        return 0;
    // The product needs 128 bits because ticks * 1000 can pass 2^64. At 10000000 ticks per second,
    // 25009999 ticks give 2500 ms.
    unsigned __int128 ms = static_cast<unsigned __int128>(ticks) * 1000u / frequency;
    return static_cast<int64_t>(ms);
}

float kxPerformanceClock::s_GetMillisecondsPerTick()
{
    uint64_t frequency = s_GetFrequency();
    return frequency ? static_cast<float>(1000.0 / static_cast<double>(frequency)) : 0.0f;
}

int64_t kxPerformanceClock::GetTime()
{
    uint64_t now = 0;
    plQueryPerformanceCounter(&now);
    // Holds raw ticks, not milliseconds.
    m_lastCounter = now;
    uint64_t frequency = s_GetFrequency();
    // The counter is monotonic; a reading before the origin (a clock made before the origin was
    // taken on another thread) counts as 0.
    return now > s_origin ? s_TicksToMilliseconds(now - s_origin, frequency) : 0;
}
