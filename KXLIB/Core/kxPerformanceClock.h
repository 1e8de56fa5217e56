#pragma once
// Clock on the monotonic performance counter: the library's shared clock, the scheduler's clock and
// the on-screen message list's clock. The counter frequency and the origin (the counter value when
// the first clock of this kind was made) are shared by every clock of the kind. Elapsed time is
// computed in 64-bit integers from the whole counter frequency, so readings keep their millisecond
// precision however long the process runs.
#include "KXLIB/Core/kxClock.h"

class kxPerformanceClock : public kxClock
{
public:
    // The first construction in the process takes the frequency (traced as "QueryPerformanceCounter
    // : frequency in ms found %f", ticks per millisecond) and the origin; later ones reuse both.
    // Make the first one on one thread before others read clocks.
    kxPerformanceClock();

    int64_t GetTime() override; // (counter - origin) in milliseconds; 0 without a performance counter

    // Counter ticks per second, cached once known. 0 when the system has none: reported on
    // kxERR_CLOCK as "Query Performance frequency failed" (and asked again next time).
    static uint64_t s_GetFrequency();

    // Milliseconds in a count of ticks at a frequency (ticks per second, the whole 64-bit value),
    // truncated; 0 when the frequency is 0.
    static int64_t s_TicksToMilliseconds(uint64_t ticks, uint64_t frequency);

    // Milliseconds per counter tick, in single precision: for display only, never for elapsed time.
    static float s_GetMillisecondsPerTick();

private:
    static uint64_t s_frequency;
    static uint64_t s_origin;
    static bool s_started;
};
