#pragma once
// One light: its type, colours, position and aim, range, cone angles, intensity multiplier and
// shadow settings. The display device turns an enabled light into a fixed-function device light
// (GetD3DLight) and sends it again while its dirty flag is set; the shadow pass renders through the
// camera GetShadowCamera fills. Light files (".lgt") hold everything but the position and the aim,
// which the light node sets.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmPnt3.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>
#include <memory>

class kxStreamIO;
class mgCamera;
class mgTextureDx;

class lgtLightMdl
{
public:
    static constexpr uint32_t VERSION = 108; // light files written

    enum Type : int32_t
    {
        POINT = 0,
        SPOT = 1,
        DIRECTIONAL = 2,
        PROJECTOR = 3, // a spot light the display device may keep out of the hardware lights
    };

    lgtLightMdl(); // a white point light aiming straight down, enabled, dirty
    virtual ~lgtLightMdl() = default;

    // Types 0, 1 and 2 are fixed-function device lights.
    static bool IsHardwareType(int32_t type) { return type >= POINT && type <= DIRECTIONAL; }
    // A device light type (1 point, 2 spot, 3 directional) as ours; any other is reported and gives 0.
    static int32_t FromD3DLightType(int32_t d3dType);

    // The light file's fields in the stream's direction (version 108 written). Fields an older file
    // lacks keep their values, except the multiplier, which files before 101 set to 1. Files up to
    // 101 hold the device light record in place of the type, colours, range, falloff and angles.
    // A short file leaves the fields it lacks as they were. Always true.
    bool Serialize(kxStreamIO& stream);

    // The device light: type 3 goes as a spot light, an unknown type is reported and written as 0;
    // diffuse times the multiplier; direction = normalised target - position; angles in radians.
    // Without attenuation (or without range) the light reaches any distance.
    void GetD3DLight(pl3DLight& out) const;
    // The camera of the shadow pass: from the position to the target, z up, the outer angle as field
    // of view, square, near at 5 % of the range and far at the range; orthographic when asked, with
    // the outer angle as scale.
    void GetShadowCamera(mgCamera& camera) const;
    // The texture named by the light (none without a name) from directory + texture name, through
    // the texture manager; a name climbing out of the data folder is refused with a report.
    void LoadTexture(const kxString& directory);

    int32_t GetType() const { return m_type; }
    void SetType(int32_t type) { m_type = type, m_dirty = true; }
    float GetRange() const { return m_range; } // world units (cm)
    void SetRange(float range) { m_range = range, m_dirty = true; }
    const mmPnt3<float>& GetTarget() const { return m_target; }
    void SetTarget(const mmPnt3<float>& target) { m_target = target, m_dirty = true; } // world point
    void SetDirection(const mmPnt3<float>& direction) { m_target = m_position + direction, m_dirty = true; }
    mmPnt3<float> GetDirection() const { return mmNormalize(m_target - m_position); }
    const pl3DColorValue& GetAmbient() const { return m_ambient; }
    float GetInnerAngle() const { return m_innerAngle; }
    float GetOuterAngle() const { return m_outerAngle; }
    bool IsEnabled() const { return m_enabled != 0; }
    bool GetEnabled() const { return m_enabled != 0; }
    bool GetCastShadow() const { return m_castShadow != 0; }
    void SetCastShadow(bool on) { m_castShadow = on; }
    float GetMultiplier() const { return m_multiplier; }
    void SetMultiplier(float multiplier) { m_multiplier = multiplier; }
    float GetShadowRoll() const { return m_shadowRoll; }
    void SetShadowRoll(float roll) { m_shadowRoll = roll; }
    float GetShadowStrength() const { return m_shadowStrength; }
    void SetShadowStrength(float strength) { m_shadowStrength = strength; }
    bool GetOrthoShadow() const { return m_orthoShadow != 0; }
    void SetOrthoShadow(bool on) { m_orthoShadow = on; }
    const kxString& GetName() const { return m_name; } // the node the light aims at
    const kxString& GetTextureName() const { return m_textureName; }
    bool HasTexture() const { return m_textureName.GetLength() > 0; }
    const std::shared_ptr<mgTextureDx>& GetTexture() const { return m_texture; }
    bool IsDirty() const { return m_dirty != 0; }
    void SetDirty(bool dirty) { m_dirty = dirty; }

    // Set directly by the light node and its controllers.
    pl3DColorValue m_diffuse, m_specular, m_ambient; // R, G, B, A in 0..1
    mmPnt3<float> m_position;                         // world position
    float m_parameterA = 0.1f;                        // stored only
    float m_falloff = 1.0f;                           // spot falloff
    float m_innerAngle = 0.0f;                        // degrees
    float m_outerAngle = 0.0f;                        // degrees
    uint8_t m_enabled = 1;
    uint8_t m_extraFlag = 0; // stored only
    uint8_t m_attenuate = 0; // 1: the light fades over its range
    uint32_t m_parameterB = 512; // stored only
    kxString m_name;        // the node the light aims at
    kxString m_textureName; // relative to the "Textures" folder beside the light file

private:
    int32_t m_type = POINT;
    float m_range;
    float m_shadowRoll = 0.0f;
    float m_multiplier = 1.0f;
    uint8_t m_castShadow = 0;
    uint8_t m_orthoShadow = 0;
    float m_shadowStrength = 1.0f;
    uint8_t m_dirty = 1;
    mmPnt3<float> m_target{0.0f, -1.0f, 0.0f};
    std::shared_ptr<mgTextureDx> m_texture;
};
