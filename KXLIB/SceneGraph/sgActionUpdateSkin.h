#pragma once
// Skin and modifier updates of visible graphics (UpdateSkin).
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"

class sgActionUpdateSkin : public sgIActionDepthFirst
{
public:
    explicit sgActionUpdateSkin(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}
};
