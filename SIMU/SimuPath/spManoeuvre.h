#pragma once
// One vehicle manoeuvre of a path component's queue: a motion record of two arcs and a straight part
// from a start pose to an end pose. Only its end point and its length are used so far; the vehicle
// planning fills the queue.
#include "KXLIB/math/mmPnt3.h"

struct spManoeuvre
{
    mmPnt3<float> start; // cm
    mmPnt3<float> end;   // cm
    float startHeading = 0.0f, endHeading = 0.0f; // radians
    float length = 0.0f; // cm
    bool forward = true;
};
