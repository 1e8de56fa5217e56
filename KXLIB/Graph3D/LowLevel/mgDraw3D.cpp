#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/math/mmSphere.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
struct LineVertex // XYZ | DIFFUSE
{
    float x, y, z;
    uint32_t diffuse;
};
constexpr uint32_t kLineFVF = pl3DFVF_XYZ | pl3DFVF_DIFFUSE;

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

// Render states a call changes, saved on entry and put back on exit.
class StateGuard
{
public:
    StateGuard(pl3DDevice* device, std::initializer_list<uint32_t> states) : m_device(device)
    {
        for (uint32_t state : states)
        {
            uint32_t value = 0;
            m_device->GetRenderState(state, &value);
            m_saved.push_back({state, value});
        }
        for (uint32_t s : {pl3DTSS_COLOROP, pl3DTSS_COLORARG1, pl3DTSS_ALPHAOP, pl3DTSS_ALPHAARG1})
        {
            uint32_t value = 0;
            m_device->GetTextureStageState(0, s, &value);
            m_stage.push_back({s, value});
        }
        m_device->GetFVF(&m_fvf);
        m_device->GetMaterial(&m_material);
        m_device->GetTexture(0, &m_texture);
    }
    ~StateGuard()
    {
        m_device->SetTexture(0, m_texture);
        m_device->SetMaterial(&m_material);
        m_device->SetFVF(m_fvf);
        for (auto it = m_stage.rbegin(); it != m_stage.rend(); ++it)
            m_device->SetTextureStageState(0, it->first, it->second);
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            m_device->SetRenderState(it->first, it->second);
    }

private:
    pl3DDevice* m_device;
    std::vector<std::pair<uint32_t, uint32_t>> m_saved, m_stage;
    uint32_t m_fvf = 0;
    pl3DMaterial m_material{};
    pl3DBaseTexture* m_texture = nullptr;
};
} // namespace

mgDraw3D::mgDraw3D(pl3DDevice* device)
    : m_device(device)
    , m_sphere(pl3DXCreateSphere(1, 8, 8))
    , m_torus(pl3DXCreateTorus(0.05f, 0.55f, 4, 16))
    , m_box(pl3DXCreateBox(1, 1, 1))
    , m_cylinder(pl3DXCreateCylinder(1, 1, 1, 12, 1))
{
}

mgDraw3D::~mgDraw3D() = default;

void mgDraw3D::DrawLine(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& colour)
{
    DrawLine2C(a, b, colour, colour);
}

void mgDraw3D::DrawLine2C(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& colourA, const mgColor& colourB)
{
    const mmPnt3<float> points[2] = {a, b};
    const uint32_t colours[2] = {Word(colourA), Word(colourB)};
    DrawColoured(pl3DPT_LINELIST, points, colours, 2, 1, false);
}

void mgDraw3D::DrawLines(const mmPnt3<float>* points, uint32_t n, const mgColor& colour)
{
    if (n < 2)
        return;
    std::vector<uint32_t> colours(n, Word(colour));
    DrawColoured(pl3DPT_LINESTRIP, points, colours.data(), n, n - 1, false);
}

void mgDraw3D::DrawTrianglesIdentity(const mmPnt3<float>* points, uint32_t n, const mgColor& colour)
{
    if (n < 3)
        return;
    std::vector<uint32_t> colours(n, Word(colour));
    DrawColoured(pl3DPT_TRIANGLELIST, points, colours.data(), n, n / 3, false);
}

void mgDraw3D::DrawTriangles(const mmPnt3<float>* points, uint32_t n, const mgColor& colour)
{
    if (n < 3)
        return;
    std::vector<uint32_t> colours(n, Word(colour));
    DrawColoured(pl3DPT_TRIANGLELIST, points, colours.data(), n, n / 3, true);
}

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

void mgDraw3D::DrawAABox(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& lineColour,
                         const mgColor& fillColour)
{
    // Bottom face corners in order and back to the first, then the top face likewise.
    const mmPnt3<float> c[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                                {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
    if (lineColour.alpha != 0)
    {
        const mmPnt3<float> outline[10] = {c[0], c[1], c[2], c[3], c[0], c[4], c[5], c[6], c[7], c[4]};
        DrawLines(outline, 10, lineColour);
        DrawLine(c[1], c[5], lineColour);
        DrawLine(c[2], c[6], lineColour);
        DrawLine(c[3], c[7], lineColour);
    }
    if (fillColour.alpha != 0)
    {
        static const uint8_t kFaces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
        mmPnt3<float> triangles[36];
        uint32_t n = 0;
        for (const auto& f : kFaces)
            for (uint8_t i : {f[0], f[1], f[2], f[0], f[2], f[3]})
                triangles[n++] = c[i];
        DrawTrianglesIdentity(triangles, n, fillColour);
    }
}

void mgDraw3D::DrawPyramidIdentity(float size, const mgColor& colour)
{
    const float h = size / 2;
    const mmPnt3<float> a(-h, -h, -h), b(h, -h, -h), c(h, h, -h), d(-h, h, -h), apex(0, 0, h);
    const mmPnt3<float> t[18] = {a, c, b, a, d, c, a, b, apex, b, c, apex, c, d, apex, d, a, apex};
    DrawTrianglesIdentity(t, 18, colour);
}

void mgDraw3D::DrawPyramid(float size, const mgColor& colour)
{
    const float h = size / 2;
    const mmPnt3<float> a(-h, h, -h), b(h, h, -h), c(h, h, h), d(-h, h, h), apex(0, -size, 0);
    const mmPnt3<float> t[18] = {a, c, b, a, d, c, a, b, apex, b, c, apex, c, d, apex, d, a, apex};
    DrawTriangles(t, 18, colour);
}

void mgDraw3D::DrawSphere(const mmPnt3<float>& centre, float radius, const mgColor& colour, int32_t wire)
{
    mmMatrix44 world;
    world.SetScaling(radius, radius, radius);
    world.SetTranslation(centre);
    DrawMesh(m_sphere, world, colour, wire == 1);
}

void mgDraw3D::DrawBoundingSphere(const mmSphere& sphere, const mgColor& colour)
{
    DrawSphere(sphere.centre, sphere.radius, colour, 1);
}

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

void mgDraw3D::DrawBox(const mmMatrix44& parent, const mmPnt3<float>& min, const mmPnt3<float>& max, const mgColor& colour)
{
    mmMatrix44 world;
    world.SetScaling(max.x - min.x, max.y - min.y, max.z - min.z);
    world.SetTranslation(mmPnt3<float>((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2));
    mmMatrix44 placed;
    placed.SetProduct(parent, world);
    DrawMesh(m_box, placed, colour, true);
}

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

void mgDraw3D::DrawBoxPair(const mmMatrix44& matrix, const mmPnt3<float>& p0, const mmPnt3<float>& p1,
                           const mgColor& colour)
{
    mmPnt3<float> corners[8];
    for (int32_t i = 0; i < 8; ++i)
    {
        const mmPnt3<float> local((i & 4) ? p1.x : p0.x, (i & 2) ? p1.y : p0.y, (i & 1) ? p1.z : p0.z);
        mmTransformPoint(corners[i], matrix, local);
    }
    // Corners differing in one bit share an edge.
    mmPnt3<float> points[24];
    uint32_t n = 0;
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit))
            {
                points[n++] = corners[i];
                points[n++] = corners[i | bit];
            }
    std::vector<uint32_t> colours(n, Word(colour));
    DrawColoured(pl3DPT_LINELIST, points, colours.data(), n, n / 2, false);
}

void mgDraw3D::DrawColoured(uint32_t type, const mmPnt3<float>* points, const uint32_t* colours, uint32_t count,
                            uint32_t primitives, bool keepWorld)
{
    if (!m_device || !points || count == 0 || primitives == 0)
        return;
    std::vector<LineVertex> vertices(count);
    for (uint32_t i = 0; i < count; ++i)
        vertices[i] = {points[i].x, points[i].y, points[i].z, colours[i]};

    StateGuard guard(m_device, {pl3DRS_LIGHTING, pl3DRS_ALPHABLENDENABLE, pl3DRS_SRCBLEND, pl3DRS_DESTBLEND});
    pl3DMatrix world{};
    m_device->GetTransform(pl3DTS_WORLD, &world);
    if (!keepWorld)
    {
        pl3DMatrix identity{};
        for (int32_t i = 0; i < 4; ++i)
            identity.m[i][i] = 1.0f;
        m_device->SetTransform(pl3DTS_WORLD, &identity);
    }
    m_device->SetRenderState(pl3DRS_LIGHTING, 0);
    m_device->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA);
    m_device->SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA);
    m_device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE);
    m_device->SetFVF(kLineFVF);
    m_device->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(LineVertex));
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->AddPrimitives(primitives);
    m_device->SetTransform(pl3DTS_WORLD, &world);
}

void mgDraw3D::DrawMesh(const pl3DXMesh& mesh, const mmMatrix44& world, const mgColor& colour, bool wire)
{
    if (!m_device)
        return;
    StateGuard guard(m_device, {pl3DRS_LIGHTING, pl3DRS_FILLMODE, pl3DRS_CULLMODE, pl3DRS_COLORVERTEX,
                                pl3DRS_DIFFUSEMATERIALSOURCE, pl3DRS_SPECULARMATERIALSOURCE,
                                pl3DRS_AMBIENTMATERIALSOURCE, pl3DRS_EMISSIVEMATERIALSOURCE,
                                pl3DRS_ALPHABLENDENABLE, pl3DRS_SRCBLEND, pl3DRS_DESTBLEND});
    // The world matrix stays set, as the engine knows it.
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine(); engine && engine->GetDevice() == m_device)
        engine->SetWorldMatrix(world, true);
    else
    {
        const pl3DMatrix w = ToDevice(world);
        m_device->SetTransform(pl3DTS_WORLD, &w);
    }
    m_device->SetRenderState(pl3DRS_LIGHTING, 1);
    m_device->SetRenderState(pl3DRS_FILLMODE, wire ? pl3DFILL_WIREFRAME : pl3DFILL_SOLID);
    if (wire)
        m_device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    m_device->SetRenderState(pl3DRS_COLORVERTEX, 0);
    for (uint32_t s : {pl3DRS_DIFFUSEMATERIALSOURCE, pl3DRS_SPECULARMATERIALSOURCE, pl3DRS_AMBIENTMATERIALSOURCE,
                       pl3DRS_EMISSIVEMATERIALSOURCE})
        m_device->SetRenderState(s, pl3DMCS_MATERIAL);
    m_device->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
    m_device->SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_ONE);
    m_device->SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_ZERO);
    m_device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE);
    for (uint32_t stage = 0; stage < 4; ++stage)
        m_device->SetTexture(stage, nullptr);
    // One flat colour: black diffuse, ambient and specular, the colour as emissive.
    pl3DMaterial material{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0};
    material.emissive = {colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f, colour.alpha / 255.0f};
    m_device->SetMaterial(&material);
    mesh.DrawSubset(m_device, 0);
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->AddPrimitives(mesh.GetFaceCount());
}
