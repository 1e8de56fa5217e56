#pragma once
// Animation of visible actors (Animate).
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"

class sgActionAnimate : public sgIActionDepthFirst
{
public:
    explicit sgActionAnimate(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}
};
