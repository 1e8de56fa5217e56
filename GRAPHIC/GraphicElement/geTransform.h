#pragma once
// A pose of the graphic elements: a reference point (a copy of the position, or a 2-D cursor point
// with z 0, as the producer decides), the position (cm) and the angles (radians: pitch about x, yaw
// about y, roll about z).
#include "KXLIB/math/mmPnt3.h"

struct geTransform
{
    mmPnt3<float> reference;
    mmPnt3<float> position;
    mmPnt3<float> angles;
};
