#pragma once
// One play request on an actor: a motion, how long it takes to fade in, and how it plays.
#include "KXLIB/Motion/motActorMotion.h"

#include <cstdint>
#include <memory>

enum : int32_t
{
    motPLAY_ONCE = 0,          // to its end; held just short of it when nothing follows
    motPLAY_LOOP = 1,          // wraps until skipped or stopped
    motPLAY_ONCE_NO_HOLD = 2,  // to its end, straight into the next entry or out of the layer
    motPLAY_ONCE_REVERSED = 3, // as 2, evaluated backwards
    motPLAY_REVERSED = 4,      // as 2, evaluated backwards
};

struct motPlayEntry
{
    std::shared_ptr<motActorMotion> motion;
    float blendTime = 0.0f; // ms
    int32_t playMode = motPLAY_ONCE;
    int32_t userValue = 0; // kept for the caller
};
