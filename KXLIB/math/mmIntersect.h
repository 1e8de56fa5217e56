#pragma once
// Where a line meets a triangle or a box (picking, cursors, ground and building hits). Exact single-
// precision comparisons, no tolerance.
#include "KXLIB/math/mmPnt3.h"

struct mmAABB;

// A line given by a point and a direction (six floats, cm).
struct mmLine
{
    mmPnt3<float> origin;
    mmPnt3<float> direction; // need not be unit
};

// Hit of the line with triangle T0 T1 T2, at or ahead of the origin (no upper limit). Only a triangle
// whose normal (T1 - T0) x (T2 - T0) faces the side the line comes from can be hit; an edge counts as
// inside. normal (may be null) receives that normal, not normalised. False: no hit (hit unchanged).
bool mmIntersectLineTriangle(mmPnt3<float>& hit, const mmPnt3<float>& t0, const mmPnt3<float>& t1,
                             const mmPnt3<float>& t2, const mmLine& ray, mmPnt3<float>* normal);
// The two points where the whole line (both ways from the origin) crosses the box faces, nearHit the
// one earlier along the direction; a line that only grazes an edge or a corner gives that point twice.
// False with fewer than two face hits (nearHit then holds the single hit, if any).
bool mmIntersectLineBox(mmPnt3<float>& nearHit, mmPnt3<float>& farHit, const mmAABB& box, const mmLine& ray);
