#pragma once
// The engine's world-space debug drawer: lines, triangles, boxes, cubes, pyramids, spheres, tori and
// cylinders in one colour each, drawn at once with the device's current view and projection. Lines
// and triangles are written into two 512-vertex dynamic buffers used as rings (DISCARD when writing
// starts again at vertex 0, NOOVERWRITE behind the last write) and drawn unlit, blended by their
// alpha, through the line shader; the mesh shapes (sphere, torus, box, cylinder) show one flat colour
// through the solid or the wire shader, whose material's emissive colour each draw sets. Each call
// runs pass 0 of its shader through the render-state cache and issues one draw call (longer point
// lists are drawn in pieces that fit the ring). Lines set the world matrix to the identity and the
// mesh shapes to their own placement, and leave it set. The device object makes one in Begin3D
// (Init with the device layer's draw shaders); until Init nothing is drawn. Main thread only.
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"
#include "PLATFORM/Device3D/pl3DXShapes.h"

#include <cstdint>
#include <memory>

class mgIDrawShaders;
class mgVBCtrl;
class mgVBDx;
class mmSphere;
class pl3DDevice;
class shdShader;

class mgDraw3D
{
public:
    static constexpr uint32_t BUFFER_VERTICES = 512;

    explicit mgDraw3D(pl3DDevice* device); // not owned; without a device nothing is drawn
    virtual ~mgDraw3D();
    mgDraw3D(const mgDraw3D&) = delete;
    mgDraw3D& operator=(const mgDraw3D&) = delete;

    // Makes the line, solid and wire shaders (in the device's shader bank, unique names from
    // "DefaultShaderObject") and the line and triangle buffers through the vertex-buffer manager.
    // False when a buffer cannot be made.
    bool Init(mgIDrawShaders& shaders, mgVBCtrl& buffers);

    // One line (cm) under the identity; returns the line ring's new write position.
    virtual uint32_t DrawLine(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& colour);
    uint32_t DrawLine2C(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& colourA,
                        const mgColor& colourB);
    // A line strip: n points, n - 1 lines, world identity.
    void DrawLines(const mmPnt3<float>* points, uint32_t n, const mgColor& colour);
    // A triangle list (n / 3 triangles) under the identity, or under the world matrix already set;
    // DrawTriangles returns the triangle ring's new write position.
    void DrawTrianglesIdentity(const mmPnt3<float>* points, uint32_t n, const mgColor& colour);
    uint32_t DrawTriangles(const mmPnt3<float>* points, uint32_t n, const mgColor& colour);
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
    // DrawBox of the two corners (its own space) placed by the matrix: the box mesh's wire frame.
    virtual void DrawBoxPair(const mmMatrix44& matrix, const mmPnt3<float>& p0, const mmPnt3<float>& p1,
                             const mgColor& colour);
    // The cylinder mesh scaled (radius, radius, length) at the position, then by the parent; wire frame.
    void DrawCylinder(const mmMatrix44& parent, const mmPnt3<float>& position, float radius, float length,
                      const mgColor& colour);

    pl3DDevice* GetDevice() const { return m_device; }
    // Ring state, for the curious: next vertex of the line and triangle rings and the lock flags of
    // the last write.
    uint32_t GetLinePosition() const { return m_linePosition; }
    uint32_t GetTrianglePosition() const { return m_trianglePosition; }
    uint32_t GetLastLockFlags() const { return m_lastLockFlags; }
    const std::shared_ptr<shdShader>& GetLineShader() const { return m_lineShader; }
    const std::shared_ptr<shdShader>& GetSolidShader() const { return m_solidShader; }
    const std::shared_ptr<shdShader>& GetWireShader() const { return m_wireShader; }

private:
    struct Vertex;
    // Appends the vertices to the ring at `position` and draws them as `primitives` primitives;
    // `lockFlags` are added to DISCARD or NOOVERWRITE.
    void Write(mgVBDx& buffer, uint32_t& position, const Vertex* vertices, uint32_t n, uint32_t primitives,
               uint32_t lockFlags);
    // A line strip of n points through the line shader, in pieces that fit the ring; world identity.
    void DrawStrip(const mmPnt3<float>* points, const uint32_t* colours, uint32_t n);
    // A triangle list through the line shader, in pieces that fit the ring.
    void DrawList(const mmPnt3<float>* points, uint32_t n, const mgColor& colour, bool identity);
    // The mesh in one flat colour (the shader's emissive) under the world matrix, which stays set.
    void DrawMesh(const pl3DXMesh& mesh, const mmMatrix44& world, const mgColor& colour, bool wire);
    void SetWorld(const mmMatrix44& world);

    pl3DDevice* m_device;
    std::shared_ptr<shdShader> m_lineShader, m_solidShader, m_wireShader;
    std::shared_ptr<mgVBDx> m_lineBuffer;
    uint32_t m_linePosition = 0;
    std::shared_ptr<mgVBDx> m_triangleBuffer;
    uint32_t m_trianglePosition = 0;
    uint32_t m_lastLockFlags = 0;
    pl3DXMesh m_sphere, m_torus, m_box, m_cylinder;
};
