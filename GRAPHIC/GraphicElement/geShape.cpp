/*
 * Draws debug shapes at a node's place and keeps the node's bounds in step with the size. The
 * type, given at construction, steers two switches: SetSize picks the bounds and DrawShape the
 * primitives, so a change to one type may need a matching change in the other. Draw reaches
 * DrawShape in pass 1 alone, and only when the engine has a debug drawer.
 */
#include "GRAPHIC/GraphicElement/geShape.h"

#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

#include <algorithm>

namespace
{
mgColor Argb(uint32_t c)
{
    return mgColor(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24));
}
} // namespace

geShape::geShape(uint32_t type) : m_type(type)
{
    // SetSize reads m_type, so the type has to be in place before this call.
    SetSize(37.5f);
}

void geShape::SetSize(float size)
{
    m_size = size;
    mmPnt3<float> centre(0.0f, 0.0f, 0.0f);
    float radius = size * 0.5f;
    switch (m_type)
    {
    case 0:
    case 6:
    case 7:
        break;
    case 1:
        radius = size;
        break;
    case 5:
        radius = 100.0f;
        break;
    default:
        // Types 2 to 4 stand on the node's origin, so the centre rises by half the size: 37.5
        // gives z 18.75 and radius 18.75.
        centre.z = size * 0.5f;
        break;
    }
    SetBoundingSphere(mmSphere(centre, radius));
    SetBoundingBox(mmAABB(centre.x - radius, centre.y - radius, centre.z - radius, centre.x + radius,
                          centre.y + radius, centre.z + radius));
}

void geShape::Draw(dispPluginList& context)
{
    sgGraphic::Draw(context);
    if (context.m_passId != 1)
        return;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (mgDraw3D* draw = engine ? engine->GetDraw3D() : nullptr)
        DrawShape(*draw);
}

void geShape::DrawShape(mgDraw3D& draw)
{
    mmPnt3<float> p = GetWorldPosition();
    const mgColor colour = Argb(m_colour);
    const mgColor none;
    const mmMatrix44& world = GetWorldMatrix();
    switch (m_type)
    {
    case 1:
        draw.DrawCube(p, m_size, colour, none);
        break;
    case 2:
        p.z += m_size * 0.5f;
        draw.DrawCube(p, m_size, colour, colour);
        break;
    case 3:
    case 4:
    {
        p.z += m_size * 0.5f;
        mmMatrix44 at;
        if (m_type == 3)
            at.SetTranslationMatrix(p);
        else
            at = world;
        // DrawPyramid takes no position, so the world matrix has to be set first; type 3 gets a
        // translation alone and ignores the node's rotation.
        if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
            engine->SetWorldMatrix(at, true);
        draw.DrawPyramid(m_size, colour);
        break;
    }
    case 5:
    {
        // The 150 holds up to a size of about 1667: size 1000 gives 90 and so 150, size 2000 gives
        // 180.
        const float length = std::max(m_size * 0.09f, 150.0f);
        draw.DrawSphere(p, m_size * 0.5f, Argb(0xFF800000u), 1);
        draw.DrawBoxPair(world, mmPnt3<float>(0, -10, -10), mmPnt3<float>(length, 10, 10), Argb(0xFFFF0000u));
        draw.DrawBoxPair(world, mmPnt3<float>(-10, 0, -10), mmPnt3<float>(10, 4.0f * length, 10), Argb(0xFF00FF00u));
        draw.DrawBoxPair(world, mmPnt3<float>(-10, -10, 0), mmPnt3<float>(10, 10, length), Argb(0xFF0000FFu));
        draw.DrawCube(p, 100.0f, colour, none);
        break;
    }
    case 6:
        draw.DrawSphere(p, m_size * 0.5f, colour, 0);
        break;
    case 7:
        draw.DrawSphere(p, m_size * 0.5f, colour, 1);
        draw.DrawBoxPair(world, mmPnt3<float>(-5, -5, 0), mmPnt3<float>(5, 5, 4.0f * m_size), colour);
        break;
    default: // 0 and any type above 7
        draw.DrawSphere(p, m_size * 0.5f, colour, 1);
        break;
    }
    if (m_showSphere)
        draw.DrawBoundingSphere(GetWorldBoundingSphere(), Argb(0xFFFFFFFFu));
}
