#pragma once
// Empties the light sets of meshes and groups.
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"

class sgActionResetLightSets : public sgIActionDepthFirst
{
public:
    explicit sgActionResetLightSets(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}
};
