#pragma once
// Clock on the processor's time-stamp counter (the graphics layer's frame timing). The first
// construction in the process calibrates the counter against the performance counter, sleeping
// 100 ms (or 1000 ms when the expected frequency is unknown or proves wrong); later constructions
// reuse the calibration.
#include "KXLIB/Core/kxClock.h"

class kxTimeStampClock : public kxClock
{
public:
    // expectedHz: the processor frequency in Hz, 0 when not known.
    explicit kxTimeStampClock(uint64_t expectedHz = 0);

    int64_t GetTime() override; // (counter - calibration origin) in milliseconds, truncated

    static double s_GetMillisecondsPerTick(); // 0 until calibrated
    static bool s_IsCalibrated();

private:
    static void s_Calibrate(uint64_t expectedHz);

    static double s_msPerTick;
    static uint64_t s_origin;
    static bool s_calibrated;
};
