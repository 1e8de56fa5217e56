#pragma once
// The engine's world-space debug drawer: lines, triangles, boxes, cubes, pyramids, spheres, tori and
// cylinders in one colour each, drawn at once with the device's current view and projection. Lines
// and triangles are unlit and blended by their alpha; the mesh shapes (sphere, torus, box, cylinder)
// show one flat colour, solid or as wire frames. Every state a call changes is put back afterwards,
// except the world matrix, which the mesh shapes leave set. Main thread only.
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"
#include "PLATFORM/Device3D/pl3DXShapes.h"

#include <cstdint>

class mmSphere;
class pl3DDevice;

class mgDraw3D
{
public:
    explicit mgDraw3D(pl3DDevice* device); // not owned; without a device nothing is drawn
    virtual ~mgDraw3D();
    mgDraw3D(const mgDraw3D&) = delete;
    mgDraw3D& operator=(const mgDraw3D&) = delete;

    virtual void DrawLine(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& colour); // cm
    void DrawLine2C(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& colourA, const mgColor& colourB);
    // A line strip: n points, n - 1 lines, world identity.
    void DrawLines(const mmPnt3<float>* points, uint32_t n, const mgColor& colour);
    // A triangle list (n / 3 triangles) under the identity, or under the world matrix already set.
    void DrawTrianglesIdentity(const mmPnt3<float>* points, uint32_t n, const mgColor& colour);
    void DrawTriangles(const mmPnt3<float>* points, uint32_t n, const mgColor& colour);
    // An axis-aligned box by centre and edge length, or by corners: its six faces filled when the
    // fill colour's alpha is not 0, its twelve edges when the line colour's alpha is not 0.
    void DrawCube(const mmPnt3<float>& centre, float size, const mgColor& lineColour, const mgColor& fillColour);
    void DrawAABox(const mmPnt3<float>& min, const mmPnt3<float>& max, const mgColor& lineColour,
                   const mgColor& fillColour);
    // A pyramid on a square base z = -size/2 with its apex at z = size/2, at the world origin.
    void DrawPyramidIdentity(float size, const mgColor& colour);
    // A pyramid on the base y = size/2 pointing to (0, -size, 0), under the world matrix already set.
    void DrawPyramid(float size, const mgColor& colour);
    // Sphere mesh (8 slices, 8 stacks) scaled to the radius at the centre; wire 1: a wire frame.
    virtual void DrawSphere(const mmPnt3<float>& centre, float radius, const mgColor& colour, int32_t wire = 1);
    virtual void DrawBoundingSphere(const mmSphere& sphere, const mgColor& colour);
    void DrawSphereTransformed(const mmMatrix44& parent, const mmPnt3<float>& centre, float radius,
                               const mgColor& colour);
    void DrawTorus(const mmPnt3<float>& centre, float scale, const mgColor& colour, int32_t wire);
    // The unit box mesh scaled to max - min at the box centre, then by the parent matrix; wire frame.
    void DrawBox(const mmMatrix44& parent, const mmPnt3<float>& min, const mmPnt3<float>& max, const mgColor& colour);
    // The twelve edges of the box with corners p0 and p1 (its own space) placed by the matrix.
    virtual void DrawBoxPair(const mmMatrix44& matrix, const mmPnt3<float>& p0, const mmPnt3<float>& p1,
                             const mgColor& colour);
    // The cylinder mesh scaled (radius, radius, length) at the position, then by the parent; wire frame.
    void DrawCylinder(const mmMatrix44& parent, const mmPnt3<float>& position, float radius, float length,
                      const mgColor& colour);

    pl3DDevice* GetDevice() const { return m_device; }

private:
    // Unlit, blended primitives of coloured vertices; world identity unless `keepWorld`.
    void DrawColoured(uint32_t type, const mmPnt3<float>* points, const uint32_t* colours, uint32_t count,
                      uint32_t primitives, bool keepWorld);
    // The mesh in one flat colour (the material's emissive), solid or wire, under the world matrix.
    void DrawMesh(const pl3DXMesh& mesh, const mmMatrix44& world, const mgColor& colour, bool wire);

    pl3DDevice* m_device;
    pl3DXMesh m_sphere, m_torus, m_box, m_cylinder;
};
