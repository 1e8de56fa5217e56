/*
 * Brings the difference into 0 to 2 pi, then folds the upper half down: 6 becomes about -0.283.
 */
#include "KXLIB/math/mmAngle.h"

#include <cmath>

float AngleDifference(float a, float b)
{
    float d = b - a;
    const float k = std::trunc(d / mmTWO_PI); // whole turns, toward zero
    if (d > 0.0f)
        d -= mmTWO_PI * k;
    else if (d != 0.0f)
        d += mmTWO_PI * (1.0f - k);
    if (d >= mmPI)
        d -= mmTWO_PI;
    return d;
}
