#include "KXLIB/Graph3D/Light/lgtLightMdl.h"

#include "KXLIB/Core/kxError.h"

#include <cfloat>
#include <cmath>

namespace
{
constexpr float DEG_TO_RAD = 0.017453292f;

// Bytes in memory order B, G, R, A of a 32-bit colour as R, G, B, A floats in 0..1.
pl3DColorValue FromBytes(uint32_t argb)
{
    return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
            float(argb >> 24) / 255.0f};
}
} // namespace

lgtLightMdl::lgtLightMdl()
    : m_diffuse(FromBytes(0xFFFFFFFF)), m_specular(FromBytes(0)), m_ambient(FromBytes(0)),
      m_range(std::sqrt(FLT_MAX))
{
}

void lgtLightMdl::GetD3DLight(pl3DLight& out) const
{
    switch (m_type)
    {
    case POINT: out.type = pl3DLIGHT_POINT; break;
    case SPOT:
    case PROJECTOR: out.type = pl3DLIGHT_SPOT; break;
    case DIRECTIONAL: out.type = pl3DLIGHT_DIRECTIONAL; break;
    default:
        kxERROR(kxERR_ASSERT, "unknown light type");
        out.type = 0;
        break;
    }
    out.diffuse = {m_diffuse.r * m_multiplier, m_diffuse.g * m_multiplier, m_diffuse.b * m_multiplier,
                   m_diffuse.a * m_multiplier};
    out.specular = m_specular;
    out.ambient = m_ambient;
    out.position = {m_position.x, m_position.y, m_position.z};
    const mmPnt3<float> direction = mmNormalize(m_target - m_position);
    out.direction = {direction.x, direction.y, direction.z};
    out.range = m_range;
    out.falloff = m_falloff;
    if (m_attenuate && m_range > 0.0f)
    {
        out.attenuation0 = 1.0f;
        out.attenuation1 = 0.0f;
        out.attenuation2 = 10.0f / (m_range * m_range);
    }
    else
    {
        out.range = std::sqrt(FLT_MAX);
        out.attenuation0 = 1.0f;
        out.attenuation1 = 0.0f;
        out.attenuation2 = 0.0f;
    }
    out.theta = m_innerAngle * DEG_TO_RAD;
    out.phi = m_outerAngle * DEG_TO_RAD;
}
