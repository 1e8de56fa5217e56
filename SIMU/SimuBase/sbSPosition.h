#pragma once
// The pose record passed to and from position components: the 2D pose the simulation reasons with
// (x, y, heading) and the 3D position and rotation it mirrors. Positions in cm, angles in radians.
// 36 bytes, passed by value where a pose travels as a creation argument.
#include "KXLIB/math/mmPnt3.h"

struct sbSPosition
{
    float x = 0.0f;       // cm; equals position.x in a stored pose
    float y = 0.0f;       // cm; equals position.y in a stored pose
    float heading = 0.0f; // radians; equals rotation.z in a stored pose
    mmPnt3<float> position; // cm
    mmPnt3<float> rotation; // radians about x, y, z
};
static_assert(sizeof(sbSPosition) == 36, "the pose record is nine floats");
