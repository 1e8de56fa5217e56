/*
 * Draws world-space debug shapes by two routes. Lines, triangles, cubes, axis-aligned boxes and
 * pyramids become coloured vertices that DrawStrip or DrawList cuts into pieces and Write places
 * in a ring buffer. Spheres, tori, cylinders and the boxes of DrawBox are ready-made meshes that
 * DrawMesh scales and places through the world matrix. Both routes change the device's world
 * matrix and do not restore it, so a call that relies on the matrix already set must come directly
 * after the caller sets it.
 */
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgIDrawShaders.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/math/mmSphere.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Write copies these 16-byte records as they are, so the layout must agree with kFormat. There is
// no rhw, so the device transforms the position by world, view and projection.
struct mgDraw3D::Vertex // format 0x21: x y z, diffuse
{
    float x, y, z;
    uint32_t diffuse;
};

namespace
{
constexpr mgVertexFormat kFormat = 0x21;
constexpr uint32_t kUsage = pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY;

// A plain byte copy with no transpose; the assertion stops the build if the two matrix types ever
// differ in size.
pl3DMatrix ToDevice(const mmMatrix44& m)
{
    pl3DMatrix out{};
    static_assert(sizeof(out) == sizeof(m), "both are 16 floats in rows");
    std::memcpy(&out, &m, sizeof(out));
    return out;
}

uint32_t Word(const mgColor& colour)
{
    uint32_t word = 0; // the colour record's bytes are the device's vertex colour in memory order
    std::memcpy(&word, &colour, sizeof(word));
    return word;
}

// The primitive type belongs to the buffer, so strips and triangle lists need one each. The buffer
// is unlocked here so that Write can lock just the range it fills.
std::shared_ptr<mgVBDx> MakeBuffer(mgVBCtrl& buffers, ePrimitiveType type)
{
    std::shared_ptr<mgVBDx> buffer = buffers.CreateVB(mgDraw3D::BUFFER_VERTICES, kUsage, kFormat, type);
    if (buffer)
        buffer->Unlock();
    return buffer;
}

// Looked up at each use instead of being stored, so no pointer outlives the engine's own; null
// without an engine.
mgIDrawShaders* DrawShaders()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetDrawShaders() : nullptr;
}

void RunPass(const std::shared_ptr<shdShader>& shader)
{
    if (mgIDrawShaders* shaders = shader ? DrawShaders() : nullptr)
        shaders->RunPass(*shader);
}
} // namespace

// The meshes are built once at unit size, so a scale factor is directly a radius or an edge
// length. The torus is the exception: its radii are 0.05 and 0.55, so a scale of 2 gives 0.1 and
// 1.1.
mgDraw3D::mgDraw3D(pl3DDevice* device)
    : m_device(device)
    , m_sphere(pl3DXCreateSphere(1, 8, 8))
    , m_torus(pl3DXCreateTorus(0.05f, 0.55f, 4, 16))
    , m_box(pl3DXCreateBox(1, 1, 1))
    , m_cylinder(pl3DXCreateCylinder(1, 1, 1, 12, 1))
{
}

mgDraw3D::~mgDraw3D() = default;

// Only the two ring buffers decide the result. The mesh shapes use neither, so they can still be
// drawn after a false return if their shader exists.
bool mgDraw3D::Init(mgIDrawShaders& shaders, mgVBCtrl& buffers)
{
    m_lineShader = shaders.MakeShader(mgIDrawShaders::LINE_3D);
    m_solidShader = shaders.MakeShader(mgIDrawShaders::SOLID_3D);
    m_wireShader = shaders.MakeShader(mgIDrawShaders::WIRE_3D);
    m_lineBuffer = MakeBuffer(buffers, pl3DPT_LINESTRIP);
    m_triangleBuffer = MakeBuffer(buffers, pl3DPT_TRIANGLELIST);
    return m_lineBuffer && m_triangleBuffer;
}

// Places the batch behind the last one, or at vertex 0 when position + n would reach 512, and
// draws it. Nothing moves when the batch is refused or the lock fails, so callers that return the
// position then return the old one.
void mgDraw3D::Write(mgVBDx& buffer, uint32_t& position, const Vertex* vertices, uint32_t n, uint32_t primitives,
                     uint32_t lockFlags)
{
    if (n == 0 || n >= BUFFER_VERTICES || !m_device)
        return;
    if (position + n >= BUFFER_VERTICES)
    {
        buffer.SetDiscardFlag();
        position = 0;
    }
    // At position 0 the whole content is given up; further on, the device is promised that
    // vertices of earlier draws stay as they are. The caller's flags are added on top.
    m_lastLockFlags = (position > 0 ? pl3DLOCK_NOOVERWRITE : pl3DLOCK_DISCARD) | lockFlags;
    void* bits = buffer.Lock(position, n, m_lastLockFlags);
    if (!bits)
        return;
    std::memcpy(bits, vertices, sizeof(Vertex) * n);
    buffer.Unlock();
    buffer.SetStreamSource(0);
    m_device->SetFVF(buffer.GetFVF());
    buffer.DrawPrimitive(position, primitives);
    position += n;
}

// Setting the matrix directly on a device the engine owns would leave the engine's record of it
// out of date. The direct route is for a device that is not the engine's.
void mgDraw3D::SetWorld(const mmMatrix44& world)
{
    // Through the engine when it owns the device, so that it knows the matrix left set.
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine(); engine && engine->GetDevice() == m_device)
        engine->SetWorldMatrix(world, true);
    else if (m_device)
    {
        const pl3DMatrix w = ToDevice(world);
        m_device->SetTransform(pl3DTS_WORLD, &w);
    }
}

// Needs one colour word per point, which the device blends along each line. The identity matrix is
// set because the points are already in world space.
void mgDraw3D::DrawStrip(const mmPnt3<float>* points, const uint32_t* colours, uint32_t n)
{
    if (!m_lineBuffer || !points || n < 2)
        return;
    RunPass(m_lineShader);
    mmMatrix44 identity;
    identity.SetIdentity();
    SetWorld(identity);
    // Pieces of at most 511 points; each goes on from the last point of the one before.
    constexpr uint32_t kPiece = BUFFER_VERTICES - 1;
    std::vector<Vertex> v;
    // Stepping by 510 while taking 511 points repeats the joint: 600 points give pieces 0 to 510
    // and 510 to 599, together 599 lines.
    for (uint32_t first = 0; first + 1 < n; first += kPiece - 1)
    {
        const uint32_t count = std::min(kPiece, n - first);
        v.clear();
        for (uint32_t i = 0; i < count; ++i)
            v.push_back({points[first + i].x, points[first + i].y, points[first + i].z, colours[first + i]});
        Write(*m_lineBuffer, m_linePosition, v.data(), count, count - 1, pl3DLOCK_NOSYSLOCK);
    }
}

// With identity false the world matrix is left alone, so the points are in the space of whatever
// matrix is set at that moment, including one left by an earlier line or mesh.
void mgDraw3D::DrawList(const mmPnt3<float>* points, uint32_t n, const mgColor& colour, bool identity)
{
    if (!m_triangleBuffer || !points || n < 3)
        return;
    RunPass(m_lineShader);
    if (identity)
    {
        mmMatrix44 m;
        m.SetIdentity();
        SetWorld(m);
    }
    const uint32_t c = Word(colour);
    // Pieces of whole triangles that fit the ring: 170 triangles, 510 vertices.
    constexpr uint32_t kPiece = (BUFFER_VERTICES - 1) / 3 * 3;
    // One or two points left over at the end are dropped: 8 points give 6 vertices, two triangles.
    const uint32_t total = n / 3 * 3;
    std::vector<Vertex> v;
    for (uint32_t first = 0; first < total; first += kPiece)
    {
        const uint32_t count = std::min(kPiece, total - first);
        v.clear();
        for (uint32_t i = 0; i < count; ++i)
            v.push_back({points[first + i].x, points[first + i].y, points[first + i].z, c});
        Write(*m_triangleBuffer, m_trianglePosition, v.data(), count, count / 3, 0);
    }
}

uint32_t mgDraw3D::DrawLine(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& colour)
{
    return DrawLine2C(a, b, colour, colour);
}

// The returned position is the end of this line in the ring: 2 after a restart at vertex 0,
// otherwise 2 more than before.
uint32_t mgDraw3D::DrawLine2C(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& colourA,
                              const mgColor& colourB)
{
    const mmPnt3<float> points[2] = {a, b};
    const uint32_t colours[2] = {Word(colourA), Word(colourB)};
    DrawStrip(points, colours, 2);
    return m_linePosition;
}

// The early return avoids building a colour list for a strip that has no line; a null point list
// is caught in DrawStrip.
void mgDraw3D::DrawLines(const mmPnt3<float>* points, uint32_t n, const mgColor& colour)
{
    if (n < 2)
        return;
    std::vector<uint32_t> colours(n, Word(colour));
    DrawStrip(points, colours.data(), n);
}

void mgDraw3D::DrawTrianglesIdentity(const mmPnt3<float>* points, uint32_t n, const mgColor& colour)
{
    DrawList(points, n, colour, true);
}

// Draws of lines reset the world matrix to the identity, so set the matrix again after them and
// before this call.
uint32_t mgDraw3D::DrawTriangles(const mmPnt3<float>* points, uint32_t n, const mgColor& colour)
{
    DrawList(points, n, colour, false);
    return m_trianglePosition;
}

// Uses two DrawAABox calls because a single one would draw the outline before the fill. Each
// passes mgColor() for the part it leaves out, which is skipped only if that colour's alpha is 0.
void mgDraw3D::DrawCube(const mmPnt3<float>& centre, float size, const mgColor& lineColour, const mgColor& fillColour)
{
    const float h = size / 2;
    const mmPnt3<float> min(centre.x - h, centre.y - h, centre.z - h), max(centre.x + h, centre.y + h, centre.z + h);
    // Fill first, then the outline.
    if (fillColour.alpha != 0)
        DrawAABox(min, max, mgColor(), fillColour);
    if (lineColour.alpha != 0)
        DrawAABox(min, max, lineColour, mgColor());
}

// Expects a to be the smaller corner on each axis; swapping one axis turns the winding of the
// filled faces round.
void mgDraw3D::DrawAABox(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& lineColour,
                         const mgColor& fillColour)
{
    // Bottom face corners in order and back to the first, then the top face likewise.
    const mmPnt3<float> c[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                                {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
    if (lineColour.alpha != 0)
    {
        // The strip gives nine of the twelve edges: four below, one upright from c[0] to c[4], and
        // four above. The three remaining uprights cannot join it without retracing an edge, so
        // they are single lines.
        const mmPnt3<float> outline[10] = {c[0], c[1], c[2], c[3], c[0], c[4], c[5], c[6], c[7], c[4]};
        DrawLines(outline, 10, lineColour);
        DrawLine(c[1], c[5], lineColour);
        DrawLine(c[2], c[6], lineColour);
        DrawLine(c[3], c[7], lineColour);
    }
    if (fillColour.alpha != 0)
    {
        // Each row lists a face's corners in the same turning sense seen from outside, so culling
        // treats all six alike. A row is split into corners 0 1 2 and 0 2 3, which makes 6 * 2 * 3
        // = 36 vertices.
        static const uint8_t kFaces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
        mmPnt3<float> triangles[36];
        uint32_t n = 0;
        for (const auto& f : kFaces)
            for (uint8_t i : {f[0], f[1], f[2], f[0], f[2], f[3]})
                triangles[n++] = c[i];
        DrawTrianglesIdentity(triangles, n, fillColour);
    }
}

// The base is listed as a, c, b and a, d, c, against the order of the sides, so that its triangles
// face outwards too. With size 2 the base corners lie at x and y of -1 and 1 on z = -1, and the
// apex at z = 1.
void mgDraw3D::DrawPyramidIdentity(float size, const mgColor& colour)
{
    const float h = size / 2;
    const mmPnt3<float> a(-h, -h, -h), b(h, -h, -h), c(h, h, -h), d(-h, h, -h), apex(0, 0, h);
    const mmPnt3<float> t[18] = {a, c, b, a, d, c, a, b, apex, b, c, apex, c, d, apex, d, a, apex};
    DrawTrianglesIdentity(t, 18, colour);
}

// Taller than the other pyramid: with size 2 the base is at y = 1 and the apex at y = -2, a height
// of 3.
void mgDraw3D::DrawPyramid(float size, const mgColor& colour)
{
    const float h = size / 2;
    const mmPnt3<float> a(-h, h, -h), b(h, h, -h), c(h, h, h), d(-h, h, h), apex(0, -size, 0);
    const mmPnt3<float> t[18] = {a, c, b, a, d, c, a, b, apex, b, c, apex, c, d, apex, d, a, apex};
    DrawTriangles(t, 18, colour);
}

// Only a wire value of exactly 1 gives the wire frame; any other value draws the sphere solid.
void mgDraw3D::DrawSphere(const mmPnt3<float>& centre, float radius, const mgColor& colour, int32_t wire)
{
    mmMatrix44 world;
    world.SetScaling(radius, radius, radius);
    world.SetTranslation(centre);
    DrawMesh(m_sphere, world, colour, wire == 1);
}

// Goes through the virtual DrawSphere, so a derived drawer that overrides that one receives
// bounding spheres as well.
void mgDraw3D::DrawBoundingSphere(const mmSphere& sphere, const mgColor& colour)
{
    DrawSphere(sphere.centre, sphere.radius, colour, 1);
}

// Centre and radius are in the parent's space, so any scale in the parent also changes the size
// drawn.
void mgDraw3D::DrawSphereTransformed(const mmMatrix44& parent, const mmPnt3<float>& centre, float radius,
                                     const mgColor& colour)
{
    mmMatrix44 world;
    world.SetScaling(radius, radius, radius);
    world.SetTranslation(centre);
    mmMatrix44 placed;
    placed.SetProduct(parent, world);
    DrawMesh(m_sphere, placed, colour, true);
}

void mgDraw3D::DrawTorus(const mmPnt3<float>& centre, float scale, const mgColor& colour, int32_t wire)
{
    mmMatrix44 world;
    world.SetScaling(scale, scale, scale);
    world.SetTranslation(centre);
    DrawMesh(m_torus, world, colour, wire == 1);
}

// For corners (0, 0, 0) and (2, 4, 6) the unit box is scaled by 2, 4 and 6 and moved to (1, 2, 3),
// so it spans exactly those corners before the parent matrix applies.
void mgDraw3D::DrawBox(const mmMatrix44& parent, const mmPnt3<float>& min, const mmPnt3<float>& max, const mgColor& colour)
{
    mmMatrix44 world;
    world.SetScaling(max.x - min.x, max.y - min.y, max.z - min.z);
    world.SetTranslation(mmPnt3<float>((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2));
    mmMatrix44 placed;
    placed.SetProduct(parent, world);
    DrawMesh(m_box, placed, colour, true);
}

// The length goes to the z scale because the cylinder mesh lies along z; any other axis has to
// come from the parent's rotation.
void mgDraw3D::DrawCylinder(const mmMatrix44& parent, const mmPnt3<float>& position, float radius, float length,
                            const mgColor& colour)
{
    mmMatrix44 world;
    world.SetScaling(radius, radius, length);
    world.SetTranslation(position);
    mmMatrix44 placed;
    placed.SetProduct(parent, world);
    DrawMesh(m_cylinder, placed, colour, true);
}

// The virtual entry to DrawBox, which is not virtual itself; a derived drawer can intercept boxes
// here.
void mgDraw3D::DrawBoxPair(const mmMatrix44& matrix, const mmPnt3<float>& p0, const mmPnt3<float>& p1,
                           const mgColor& colour)
{
    DrawBox(matrix, p0, p1, colour);
}

// Where all mesh shapes end. The checks come before SetWorld, so a call that cannot draw leaves
// the world matrix as it was.
void mgDraw3D::DrawMesh(const pl3DXMesh& mesh, const mmMatrix44& world, const mgColor& colour, bool wire)
{
    const std::shared_ptr<shdShader>& shader = wire ? m_wireShader : m_solidShader;
    mgIDrawShaders* shaders = DrawShaders();
    if (!m_device || !shader || !shaders)
        return;
    SetWorld(world);
    // The colour is kept in a shader that all shapes of the same style share, so it has to be set
    // for each draw, and before the pass that puts it to use.
    shaders->SetEmissive(*shader, colour); // the one flat colour the shape shows
    shaders->RunPass(*shader);
    // Textures left bound by earlier draws would otherwise tint the flat colour.
    for (uint32_t stage = 0; stage < 4; ++stage)
        m_device->SetTexture(stage, nullptr);
    mesh.DrawSubset(m_device, 0);
    // Adds the mesh's triangles to the engine's primitive count, since the mesh draws on the
    // device itself.
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->AddPrimitives(mesh.GetFaceCount());
}
