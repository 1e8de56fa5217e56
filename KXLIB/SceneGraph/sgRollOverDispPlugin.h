#pragma once
// The roll-over display plug-in (id 5): which object the pointer is over, so that the shaders can
// highlight it. The scene-graph view keeps it in a draw's plug-in table and changes its target.
#include "KXLIB/Graph3D/Disp/dispPlugin.h"

#include <cstdint>

class sgRollOverDispPlugin : public dispPlugin
{
public:
    static constexpr uint32_t ID = 5;
    sgRollOverDispPlugin() : dispPlugin(ID) {}
    uint32_t m_target = 0; // the roll-over target; 0: none
};
