#pragma once
// Per-frame preparation of graphics (PreRender), hidden ones too; a switch runs it over every item.
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"

class sgActionPreRender : public sgIActionDepthFirst
{
public:
    explicit sgActionPreRender(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}
};
