#pragma once
// The record the scheduler hands to every task callback; managers and components receive it as their
// step or frame record.
#include <cstdint>

struct cglSFrameInfo
{
    float dt;              // seconds: the real frame time, or the step length for a fixed-step task
    float step;            // seconds: the step length; for a per-frame task 0 when no step ran this frame
    int32_t stepCounter;   // simulation steps run so far
    float realTime;        // seconds of real time since the last ResetTimes (the step's simulated time for a fixed-step task)
    float simulatedTime;   // seconds of simulated time since the last ResetTimes
    float clockScale;      // game milliseconds per real millisecond
    uint8_t clockPaused;   // 1 while the game clock is paused
};
