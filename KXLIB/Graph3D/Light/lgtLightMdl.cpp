/*
 * Converts the light model to a device light, to a shadow camera, and to or from a versioned
 * stream. Serialize makes the same Move calls for reading and writing, so their order is the file
 * format, and the version at the front decides which later fields are present. It moves only the
 * texture's name; LoadTexture must follow to get the texture itself.
 */
#include "KXLIB/Graph3D/Light/lgtLightMdl.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"

#include <cfloat>
#include <cmath>

namespace
{
constexpr float DEG_TO_RAD = 0.017453292f;

// Bytes in memory order B, G, R, A of a 32-bit colour as R, G, B, A floats in 0..1.
pl3DColorValue FromBytes(uint32_t argb)
{
    // 0x80FF0000 gives red 1, green 0, blue 0 and alpha about 0.502.
    return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
            float(argb >> 24) / 255.0f};
}
} // namespace

// The default range is about 1.8e19, whose square still fits in a float.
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
    // The fixed-function device has no projector type, so it lights one as a spot.
    case PROJECTOR: out.type = pl3DLIGHT_SPOT; break;
    case DIRECTIONAL: out.type = pl3DLIGHT_DIRECTIONAL; break;
    default:
        kxERROR(kxERR_ASSERT, "unknown light type");
        out.type = 0;
        break;
    }
    // The multiplier scales the diffuse colour alone and may take it above 1.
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
        // The light fades as 1 / (1 + 10 (d / range)²). With range 100 the factor is 0.001, which
        // leaves about 0.29 of the light at distance 50 and 0.09 at 100.
        out.attenuation2 = 10.0f / (m_range * m_range);
    }
    else
    {
        // Constant intensity at every distance; the stored range is overridden too, or the device
        // would still cut the light off there.
        out.range = std::sqrt(FLT_MAX);
        out.attenuation0 = 1.0f;
        out.attenuation1 = 0.0f;
        out.attenuation2 = 0.0f;
    }
    out.theta = m_innerAngle * DEG_TO_RAD;
    out.phi = m_outerAngle * DEG_TO_RAD;
}

namespace
{
constexpr uint32_t MAX_NAME_BYTES = 1024; // node and texture names

bool MoveColour(kxStreamIO& stream, pl3DColorValue& c)
{
    return stream.Move(c.r) && stream.Move(c.g) && stream.Move(c.b) && stream.Move(c.a);
}

// Files up to version 101 hold the device light record in place of rows 2 to 9: type, diffuse,
// specular, ambient, position, direction, range, falloff, three attenuations, theta, phi (104
// bytes). Position, direction and attenuations are dropped.
bool ReadDeviceRecord(kxStreamIO& stream, lgtLightMdl& light, int32_t& type, float& range)
{
    int32_t d3dType = 0;
    // Read only to keep the stream in step: 4 + 3 × 16 + 2 × 12 + 2 × 4 + 12 + 2 × 4 = 104 bytes.
    float position[3], direction[3], attenuation[3];
    if (!stream.Move(d3dType))
        return false;
    type = lgtLightMdl::FromD3DLightType(d3dType);
    return MoveColour(stream, light.m_diffuse) && MoveColour(stream, light.m_specular) &&
           MoveColour(stream, light.m_ambient) && stream.Move(position) && stream.Move(direction) &&
           stream.Move(range) && stream.Move(light.m_falloff) && stream.Move(attenuation) &&
           stream.Move(light.m_innerAngle) && stream.Move(light.m_outerAngle);
}
} // namespace

int32_t lgtLightMdl::FromD3DLightType(int32_t d3dType)
{
    switch (d3dType)
    {
    case pl3DLIGHT_POINT: return POINT;
    case pl3DLIGHT_SPOT: return SPOT;
    case pl3DLIGHT_DIRECTIONAL: return DIRECTIONAL;
    // Falling back to POINT keeps the model's type one that GetD3DLight accepts.
    default: kxERROR(kxERR_ASSERT, "unknown light type"); return POINT;
    }
}

bool lgtLightMdl::Serialize(kxStreamIO& stream)
{
    uint32_t version = VERSION;
    if (!stream.Move(version))
        return true;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    // Such files carry no multiplier, so a value left from an earlier load must not survive.
    if (reading && version < 101)
        m_multiplier = 1.0f;
    bool ok;
    if (reading && version <= 101)
    {
        int32_t type = m_type;
        float range = m_range;
        ok = ReadDeviceRecord(stream, *this, type, range);
        m_type = type, m_range = range;
    }
    else
        ok = stream.Move(m_type) && MoveColour(stream, m_diffuse) && MoveColour(stream, m_specular) &&
             MoveColour(stream, m_ambient) && stream.Move(m_range) && stream.Move(m_falloff) &&
             stream.Move(m_innerAngle) && stream.Move(m_outerAngle);
    // Set whatever ok holds, since a read that failed midway may already have changed some fields.
    m_dirty = 1;
    ok = ok && stream.Move(m_extraFlag) && stream.Move(m_attenuate) &&
         stream.MoveText(m_name, MAX_NAME_BYTES, "light target name");
    // Each test passes over a field newer than the file, which keeps its present value, and the
    // first failed Move stops the rest. A version 101 file has the old record and the multiplier;
    // a version 103 file ends with the shadow roll.
    ok = ok && (version < 101 || stream.Move(m_multiplier));
    ok = ok && (version < 102 || stream.MoveText(m_textureName, MAX_NAME_BYTES, "light texture name"));
    ok = ok && (version < 103 || stream.Move(m_shadowRoll));
    ok = ok && (version < 104 || (stream.Move(m_castShadow) && stream.Move(m_shadowStrength)));
    ok = ok && (version < 105 || stream.Move(m_enabled));
    ok = ok && (version < 106 || stream.Move(m_orthoShadow));
    ok = ok && (version < 107 || stream.Move(m_parameterA));
    ok = ok && (version < 108 || stream.Move(m_parameterB));
    return true;
}

void lgtLightMdl::GetShadowCamera(mgCamera& camera) const
{
    camera.position = m_position;
    camera.target = m_target;
    camera.up = mmPnt3<float>(0.0f, 0.0f, 1.0f);
    camera.roll = m_shadowRoll;
    // The light's outer cone is the field of view, and the square aspect gives it the same width
    // both ways.
    camera.fov = m_outerAngle * DEG_TO_RAD;
    camera.aspect = 1.0f;
    // Range 200 gives planes at 10 and 200; geometry nearer than 10 is outside the shadow map.
    camera.nearDist = m_range * 0.05f;
    camera.farDist = m_range;
    camera.orthographic = m_orthoShadow != 0;
    // Here the outer angle serves as the view's scale and goes in unconverted: 45 gives a scale of
    // 45.
    if (camera.orthographic)
        camera.orthoScale = m_outerAngle;
}

void lgtLightMdl::LoadTexture(const kxString& directory)
{
    if (!HasTexture())
        return;
    kxString path = directory;
    path.Append(m_textureName);
    // A path that fails the check leaves m_texture as it was, as does a missing engine or texture
    // manager.
    if (!kxCheckDataPath(path, true))
        return;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (mgTextureCtrl* textures = engine ? engine->GetTextureCtrl() : nullptr)
        m_texture = textures->Create1(path, 0, false);
}
