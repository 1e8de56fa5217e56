/*
 * Passes the overlay's drawing calls on to the engine's immediate drawer, which is looked up
 * afresh on each call, so a call made without an engine or drawer draws nothing. Callers take the
 * current door from s_Get and use its virtual methods; s_Set swaps that door and leaves the
 * built-in one intact. Triangles and Pyramid first set the device's world matrix because
 * DrawTriangles takes none, whereas the box calls and SphereTransformed hand theirs to the drawer.
 */
#include "DISPLAY/DisplayEditor/dedDraw.h"

#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

namespace
{
dedDraw s_engineDoor;
// Null stands for s_engineDoor, so s_Get has a door to return before s_Set is called.
dedDraw* s_current = nullptr;

mgDraw3D* Drawer()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetDraw3D() : nullptr;
}

void SetWorld(const mmMatrix44& world)
{
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->SetWorldMatrix(world, true);
}
} // namespace

dedDraw& dedDraw::s_Get() { return s_current ? *s_current : s_engineDoor; }

void dedDraw::s_Set(dedDraw* draw) { s_current = draw; }

void dedDraw::Line(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& colourA, const mgColor& colourB)
{
    if (mgDraw3D* draw = Drawer())
        draw->DrawLine2C(a, b, colourA, colourB);
}

void dedDraw::Strip(const mmPnt3<float>* points, uint32_t n, const mgColor& colour)
{
    // One point makes no line, so fewer than two are dropped here.
    if (mgDraw3D* draw = Drawer(); draw && n >= 2)
        draw->DrawLines(points, n, colour);
}

void dedDraw::Triangles(const mmMatrix44& world, const mmPnt3<float>* points, uint32_t n, const mgColor& colour)
{
    mgDraw3D* draw = Drawer();
    if (!draw || n < 3)
        return;
    SetWorld(world);
    draw->DrawTriangles(points, n, colour);
}

void dedDraw::Box(const mmMatrix44& world, const mmPnt3<float>& min, const mmPnt3<float>& max, const mgColor& colour)
{
    if (mgDraw3D* draw = Drawer())
        draw->DrawBox(world, min, max, colour);
}

void dedDraw::BoxPair(const mmMatrix44& world, const mmPnt3<float>& p0, const mmPnt3<float>& p1, const mgColor& colour)
{
    if (mgDraw3D* draw = Drawer())
        draw->DrawBoxPair(world, p0, p1, colour);
}

void dedDraw::Sphere(const mmPnt3<float>& centre, float radius, const mgColor& colour, int32_t wire)
{
    if (mgDraw3D* draw = Drawer())
        draw->DrawSphere(centre, radius, colour, wire);
}

void dedDraw::SphereTransformed(const mmMatrix44& world, const mmPnt3<float>& centre, float radius,
                                const mgColor& colour)
{
    if (mgDraw3D* draw = Drawer())
        draw->DrawSphereTransformed(world, centre, radius, colour);
}

void dedDraw::Pyramid(const mmMatrix44& world, float size, const mgColor& base, const mgColor& sides)
{
    mgDraw3D* draw = Drawer();
    if (!draw)
        return;
    SetWorld(world);
    // The base square first in its own colour, then the four sides.
    const float h = size / 2;
    // The base lies at y = size / 2 and the apex at y = -size: a size of 100 gives a base 100 cm
    // square at y = 50 and a height of 150 cm.
    const mmPnt3<float> a(-h, h, -h), b(h, h, -h), c(h, h, h), d(-h, h, h), apex(0, -size, 0);
    const mmPnt3<float> square[6] = {a, c, b, a, d, c};
    const mmPnt3<float> faces[12] = {a, b, apex, b, c, apex, c, d, apex, d, a, apex};
    draw->DrawTriangles(square, 6, base);
    draw->DrawTriangles(faces, 12, sides);
}
