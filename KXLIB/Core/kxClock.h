#pragma once
// The engine's millisecond clocks. A clock answers the milliseconds elapsed since its origin; the
// kinds differ by their counter: kxPerformanceClock (the monotonic performance counter, the default)
// and kxTimeStampClock (the processor's time-stamp counter, calibrated once per process).
#include <cstdint>

// Channel of clock failures (no performance counter).
enum : int32_t
{
    kxERR_CLOCK = static_cast<int32_t>(0x80000010u),
};

class kxClock
{
public:
    virtual ~kxClock() = default;

    // Milliseconds since the clock's origin, truncated towards zero. Lock-free.
    virtual int64_t GetTime() = 0;

    uint64_t GetLastCounter() const { return m_lastCounter; } // raw counter value of the last GetTime

protected:
    uint64_t m_lastCounter = 0;
};
