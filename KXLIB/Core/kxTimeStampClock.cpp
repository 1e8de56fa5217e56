/*
 * Turns time-stamp counter readings into milliseconds since one origin shared by the process. The
 * first construction measures the tick rate across a sleep and stores scale and origin in statics,
 * and GetTime then only subtracts and multiplies. A clock built later still counts from that
 * origin, not from its own construction.
 */
#include "KXLIB/Core/kxTimeStampClock.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPerformanceClock.h"
#include "PLATFORM/System/plClock.h"

#include <cmath>

double kxTimeStampClock::s_msPerTick = 0.0;
uint64_t kxTimeStampClock::s_origin = 0;
bool kxTimeStampClock::s_calibrated = false;

namespace
{
// Time-stamp ticks per millisecond over a sleep; origin gets the first time-stamp reading.
double MeasureTicksPerMs(uint32_t sleepMs, uint64_t* origin)
{
    uint64_t perf0 = 0;
    uint64_t perf1 = 0;
    plQueryPerformanceCounter(&perf0);
    // Both ends read the performance counter first, so the two intervals are offset alike.
    uint64_t tsc0 = plReadTimeStampCounter();
    plSleep(sleepMs);
    plQueryPerformanceCounter(&perf1);
    uint64_t tsc1 = plReadTimeStampCounter();
    *origin = tsc0;
    uint64_t frequency = kxPerformanceClock::s_GetFrequency();
    double elapsedMs = frequency ? static_cast<double>(perf1 - perf0) * 1000.0 / static_cast<double>(frequency) : 0.0;
    if (elapsedMs <= 0.0)
        return 0.0; // no performance counter to measure against
    return static_cast<double>(tsc1 - tsc0) / elapsedMs;
}

uint32_t AsUnsigned(double v)
{
    // Clamped because converting an out-of-range double to uint32_t is undefined.
    return v <= 0.0 ? 0u : v >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(v);
}
} // namespace

kxTimeStampClock::kxTimeStampClock(uint64_t expectedHz)
{
    if (!s_calibrated)
        s_Calibrate(expectedHz);
    m_lastCounter = s_origin;
}

void kxTimeStampClock::s_Calibrate(uint64_t expectedHz)
{
    // Ticks per millisecond: 3000000000 Hz gives 3000000.
    double expected = static_cast<double>(expectedHz) * 0.001;
    double measured;
    if (expected >= 20000.0) // a processor of 20 MHz or more: a short measurement first
    {
        measured = MeasureTicksPerMs(100, &s_origin);
        kxERROR(kxERR_TRACE, "RDTSC : frequency in ms found fast was %u", AsUnsigned(measured));
        // With 3000000 expected, 2990000 is accepted, while 2970000 is measured again and the
        // origin moves to that second run.
        if (std::fabs(measured - expected) > 20000.0)
            measured = MeasureTicksPerMs(1000, &s_origin);
    }
    else
    {
        measured = MeasureTicksPerMs(1000, &s_origin);
    }
    // A failed measurement leaves the scale 0, so GetTime returns 0.
    s_msPerTick = measured > 0.0 ? 1.0 / measured : 0.0;
    kxERROR(kxERR_TRACE, "RDTSC : frequency in ms found is %u", AsUnsigned(measured));
    s_calibrated = true;
}

int64_t kxTimeStampClock::GetTime()
{
    uint64_t now = plReadTimeStampCounter();
    m_lastCounter = now;
    // The unsigned difference would wrap for a reading below the origin.
    if (now <= s_origin)
        return 0;
    return static_cast<int64_t>(static_cast<double>(now - s_origin) * s_msPerTick);
}

double kxTimeStampClock::s_GetMillisecondsPerTick()
{
    return s_msPerTick;
}

bool kxTimeStampClock::s_IsCalibrated()
{
    return s_calibrated;
}
