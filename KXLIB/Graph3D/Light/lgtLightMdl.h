#pragma once
// One light: its type, colours, position and aim, range, cone angles, intensity multiplier and
// shadow switch. The display device turns an enabled light into a fixed-function device light
// (GetD3DLight) and sends it again while its dirty flag is set.
#include "KXLIB/math/mmPnt3.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>

class lgtLightMdl
{
public:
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

    // The device light: type 3 goes as a spot light, an unknown type is reported and written as 0;
    // diffuse times the multiplier; direction = normalised target - position; angles in radians.
    // Without attenuation (or without range) the light reaches any distance.
    void GetD3DLight(pl3DLight& out) const;

    int32_t GetType() const { return m_type; }
    void SetType(int32_t type) { m_type = type, m_dirty = true; }
    float GetRange() const { return m_range; }              // world units (cm)
    void SetRange(float range) { m_range = range, m_dirty = true; }
    void SetTarget(const mmPnt3<float>& target) { m_target = target, m_dirty = true; } // world point
    bool IsEnabled() const { return m_enabled != 0; }
    bool GetEnabled() const { return m_enabled != 0; }
    bool GetCastShadow() const { return m_castShadow != 0; }
    void SetCastShadow(bool on) { m_castShadow = on; }
    float GetMultiplier() const { return m_multiplier; }
    void SetMultiplier(float multiplier) { m_multiplier = multiplier; }
    bool IsDirty() const { return m_dirty != 0; }
    void SetDirty(bool dirty) { m_dirty = dirty; }

    // Set directly by the light node and its controllers.
    pl3DColorValue m_diffuse, m_specular, m_ambient; // R, G, B, A in 0..1
    mmPnt3<float> m_position;                         // world position
    float m_falloff = 1.0f;                           // spot falloff
    float m_innerAngle = 0.0f;                        // degrees
    float m_outerAngle = 0.0f;                        // degrees
    uint8_t m_enabled = 1;
    uint8_t m_attenuate = 0; // 1: the light fades over its range

private:
    int32_t m_type = POINT;
    float m_range;
    float m_multiplier = 1.0f;
    uint8_t m_castShadow = 0;
    uint8_t m_dirty = 1;
    mmPnt3<float> m_target{0.0f, -1.0f, 0.0f};
};
