#pragma once
// An animation descriptor: a named animation of an entity's class (its tag, such as "WAIT1" or
// "SIREN") and the animation file it plays. A value record, copied freely.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

struct sanSAnimDscr
{
    kxString tag;           // compared without regard to case; empty: no animation
    kxString file;          // below "Data\Gfx\Anim\", without the ".anim" extension
    uint32_t flags = 0;     // 1 hold, 2 loop (0 to 3)
    uint8_t rootMotion = 0; // set: the animation moves the entity
};
