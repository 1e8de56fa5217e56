#pragma once
// The light component of the light entity that stands for the sun (LightType 0): besides its light
// it carries the sun's colours for the light mapper, the dynamic-shadow settings the level display
// reads, and the sun's direction as longitude and latitude (degrees), which turn the entity, and so
// its directional light, at once.
#include "DISPLAY/DisplayLevel/dlCoLight.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/math/mmPnt3.h"

class dlCoSunLight : public dlCoLight
{
public:
    static constexpr uint8_t SUN_VERSION = 9;            // version of the sun block written
    static constexpr uint32_t SUN_DATA_VERSION = 8;      // data versions from which the sun block exists
    static constexpr float DEFAULT_NVIDIA_BIAS = -1.0f;  // x 1000
    static constexpr float DEFAULT_ATI_BIAS = 1001.25f;  // x 1000

    // dlCoLight::Setup, then the "LIGHTMAPPER", "SHADOWS" and "LIGHT" (Longitude, Latitude)
    // properties, the two angles observed by s_OnSunAngle.
    bool Setup(sgGraphEngine* graph, weEntity* entity, wpPropertySet* props) override;
    void Release() override; // dlCoLight's, and the sun's properties go
    // dlCoLight's block; then, from data version 8, BEGIN, version 9, light-map ambient and diffuse
    // (u32), multiplier (f32), [v1: cast shadows (byte), shadow opacity, NVIDIA bias, ATI bias (f32)],
    // [v2: longitude, latitude], [v3: frustum scale, minimum frustum length], [v4: shadow colour (u32),
    // shadow multiplier], END. Older sun blocks are brought forward (light-map multiplier doubled up to
    // v7; up to v6 the biases reset and the shadow colour twice the light-map ambient, saturated; up to
    // v8 the NVIDIA bias -1). Before data version 8 the light-map colours and multiplier come from the
    // first light. False when the stream ended before the block did.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Observer of "Longitude" and "Latitude": stores the angle, then turns the owner entity (looked up
    // by its UID) so that its z axis points along the sun's direction.
    static bool s_OnSunAngle(const kxString* group, const kxString* key, const void* value, void* component);
    // The direction the sun shines along: latitude 0 straight down, 90 in the ground plane at the
    // longitude (degrees, from the x axis toward the y axis).
    static mmPnt3<float> s_SunDirection(float longitude, float latitude);

    mgColor lightMapAmbient{128, 128, 128, 255};
    mgColor lightMapDiffuse{255, 255, 255, 255};
    float lightMapMultiplier = 1.0f;
    bool castShadows = true;
    float shadowOpacity = 0.5f;
    float nvidiaBias = -1000.0f;
    float atiBias = DEFAULT_ATI_BIAS;
    float shadowFrustumScale = 0.666f;
    float shadowMinFrustumLength = 2000.0f;
    mgColor shadowColor{128, 128, 128, 255};
    float shadowMultiplier = 1.0f;
    float longitude = 0.0f; // degrees
    float latitude = 0.0f;  // degrees

private:
    void RemoveSunProperties();
};
