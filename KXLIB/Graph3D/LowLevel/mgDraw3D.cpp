#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"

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
constexpr int32_t kCircleSegments = 32;
} // namespace

mgDraw3D::mgDraw3D(pl3DDevice* device) : m_device(device) {}

mgDraw3D::~mgDraw3D() = default;

void mgDraw3D::DrawLine(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& colour)
{
    const mmPnt3<float> points[2] = {a, b};
    DrawLines(points, 2, colour);
}

void mgDraw3D::DrawSphere(const mmPnt3<float>& centre, float radius, const mgColor& colour)
{
    std::vector<mmPnt3<float>> points;
    points.reserve(3 * kCircleSegments * 2);
    for (int32_t plane = 0; plane < 3; ++plane)
        for (int32_t i = 0; i < kCircleSegments; ++i)
            for (int32_t end = 0; end < 2; ++end)
            {
                const float angle = 6.2831855f * float(i + end) / float(kCircleSegments);
                const float c = radius * std::cos(angle), s = radius * std::sin(angle);
                const mmPnt3<float> offset = plane == 0 ? mmPnt3<float>(c, s, 0)
                                           : plane == 1 ? mmPnt3<float>(c, 0, s)
                                                        : mmPnt3<float>(0, c, s);
                points.push_back(centre + offset);
            }
    DrawLines(points.data(), uint32_t(points.size()), colour);
}

void mgDraw3D::DrawBoundingSphere(const mmSphere& sphere, const mgColor& colour)
{
    DrawSphere(sphere.centre, sphere.radius, colour);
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
    DrawLines(points, n, colour);
}

void mgDraw3D::DrawLines(const mmPnt3<float>* points, uint32_t count, const mgColor& colour)
{
    if (!m_device || count < 2)
        return;
    uint32_t diffuse = 0; // the colour record's bytes are the device's vertex colour in memory order
    std::memcpy(&diffuse, &colour, sizeof(diffuse));
    std::vector<LineVertex> vertices(count);
    for (uint32_t i = 0; i < count; ++i)
        vertices[i] = {points[i].x, points[i].y, points[i].z, diffuse};

    uint32_t lighting = 0, colourOp = 0, colourArg = 0, fvf = 0;
    pl3DMatrix world{};
    m_device->GetRenderState(pl3DRS_LIGHTING, &lighting);
    m_device->GetTextureStageState(0, pl3DTSS_COLOROP, &colourOp);
    m_device->GetTextureStageState(0, pl3DTSS_COLORARG1, &colourArg);
    m_device->GetFVF(&fvf);
    m_device->GetTransform(pl3DTS_WORLD, &world);

    pl3DMatrix identity{};
    for (int32_t i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0f;
    m_device->SetTransform(pl3DTS_WORLD, &identity);
    m_device->SetRenderState(pl3DRS_LIGHTING, 0);
    m_device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE);
    m_device->SetFVF(kLineFVF);
    m_device->DrawPrimitiveUP(pl3DPT_LINELIST, count / 2, vertices.data(), sizeof(LineVertex));

    m_device->SetFVF(fvf);
    m_device->SetTextureStageState(0, pl3DTSS_COLORARG1, colourArg);
    m_device->SetTextureStageState(0, pl3DTSS_COLOROP, colourOp);
    m_device->SetRenderState(pl3DRS_LIGHTING, lighting);
    m_device->SetTransform(pl3DTS_WORLD, &world);
}
