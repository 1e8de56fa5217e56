#pragma once
// An animation entry: one animation started on an entity, made by its animation player and played by
// its play list. The player owns and deletes it; the play list refers to it while it is queued or
// current.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/math/mmMatrix44.h"

#include <cstdint>
#include <memory>

enum sanEPlayMode : int32_t
{
    sanPLAY_ONCE = 0,
    sanPLAY_LOOP = 1,
    sanPLAY_REPEAT = 2,  // the motion repeat-count times
    sanPLAY_SPECIAL = 3, // the actor's mode 2
    sanPLAY_REPEAT_QUIET = 4, // as repeat, not shown in the inspection strings
};

struct sanAnimEntry
{
    int32_t entryId = 0;
    kxString file;
    int32_t playMode = sanPLAY_ONCE;
    int32_t repeatCount = 0;
    uint8_t rootMotion = 0;
    float blendTime = 100.0f; // ms
    uint8_t hold = 0;
    float speed = 1.0f;
    kxString spare;
    float expectedDuration = 0.0f; // s, at least 1.0 once current
    kxString tag;
    int32_t transformFrame = -1; // -1: none
    mmMatrix44 transform;        // pending transform (A)
    mmMatrix44 referenceOrigin;  // root-bone origin of the reference animation (B)
    std::shared_ptr<motActorMotion> motion; // set by the play list when it queues the entry

    void SetTransform(int32_t frame, const mmMatrix44& pending, const mmMatrix44& origin)
    {
        transformFrame = frame;
        transform = pending;
        referenceOrigin = origin;
    }
    // The frame (compared unsigned, so -1 is never reached) has been reached at the actor's frame.
    bool IsTransformFrameReached(uint32_t currentFrame) const
    {
        return transformFrame != -1 && currentFrame >= static_cast<uint32_t>(transformFrame);
    }
};
