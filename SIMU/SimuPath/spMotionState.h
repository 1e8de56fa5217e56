#pragma once
// One state of a vehicle's motion: what a step of the movement reads and writes, and the element of
// the predicted-state queue of the traffic pass.
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuPath/spManoeuvre.h"

#include <cstdint>
#include <deque>

using spManoeuvreQueue = std::deque<spManoeuvre>;

struct spMotionState
{
    float speed = 0.0f;          // cm/s
    uint8_t forward = 1;
    mmPnt3<float> position;      // entity position, cm
    float heading = 0.0f;        // radians
    int32_t speedStatus = 0;
    float progress = 0.0f;       // 0..1 of the current manoeuvre
    float leftover = 0.0f;       // seconds
    spManoeuvreQueue* manoeuvres = nullptr; // null: the component's own queue
    uint8_t emergencyStop = 0;
};
