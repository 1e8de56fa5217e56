#pragma once
// The drawing door of the debug displays: every line, strip, box, sphere and pyramid of the overlay
// goes through one of these calls, which hand it to the engine's immediate debug drawer (mgDraw3D)
// with the device's world transform set as each call says. A test puts a recorder in its place
// (s_Set) and reads what a frame would draw without a device. Main thread only.
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class dedDraw
{
public:
    virtual ~dedDraw() = default;

    // The drawer in use: the one given to s_Set, else the engine's door.
    static dedDraw& s_Get();
    static void s_Set(dedDraw* draw); // null: back to the engine's door; not owned

    // World-space primitives (the world transform is identity for these), cm.
    virtual void Line(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& colourA, const mgColor& colourB);
    virtual void Strip(const mmPnt3<float>* points, uint32_t n, const mgColor& colour); // n - 1 lines
    // A triangle list (n / 3 triangles) in the frame of the matrix.
    virtual void Triangles(const mmMatrix44& world, const mmPnt3<float>* points, uint32_t n, const mgColor& colour);
    // The wire box mesh from min to max in the frame of the matrix.
    virtual void Box(const mmMatrix44& world, const mmPnt3<float>& min, const mmPnt3<float>& max, const mgColor& colour);
    // The twelve edges of the box p0..p1 in the frame of the matrix.
    virtual void BoxPair(const mmMatrix44& world, const mmPnt3<float>& p0, const mmPnt3<float>& p1,
                         const mgColor& colour);
    virtual void Sphere(const mmPnt3<float>& centre, float radius, const mgColor& colour, int32_t wire);
    virtual void SphereTransformed(const mmMatrix44& world, const mmPnt3<float>& centre, float radius,
                                   const mgColor& colour);
    // A pyramid of the size pointing along -y of the matrix's frame; its base in the first colour, its
    // sides in the second.
    virtual void Pyramid(const mmMatrix44& world, float size, const mgColor& base, const mgColor& sides);
};
