/*
 * Extends the light component with the sun's light-map colours, shadow settings and two angles,
 * held in public members that the property set is bound to. A change of an angle reaches
 * s_OnSunAngle, which stores it, turns both angles into a direction and moves the owner entity to
 * the matching rotation. Serialize puts a sun block behind the base class's block and converts the
 * values of older blocks after reading. Setup and Release must agree on the properties: what Setup
 * declares has to stand in SUN_KEYS to be removed again.
 */
#include "DISPLAY/DisplayLevel/dlCoSunLight.h"

#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

namespace
{
constexpr uint8_t KEPT = wpFLAG_KEPT;
constexpr float DEG_TO_RAD = 0.017453292f;

struct Key
{
    const char* group;
    const char* name;
};
// One entry for each property Setup declares, with the same group and name. A property missing
// here would outlive the component and leave the set bound to a dead member.
const Key SUN_KEYS[] = {{"LIGHTMAPPER", "LM_Ambient"},
                        {"LIGHTMAPPER", "LM_Diffuse"},
                        {"LIGHTMAPPER", "LM_Multiplier"},
                        {"SHADOWS", "Cast_shadows"},
                        {"SHADOWS", "Shadow_Opacity"},
                        {"SHADOWS", "NVIDIA_Bias"},
                        {"SHADOWS", "ATI_Bias"},
                        {"SHADOWS", "Shadow_Frustum_Scale"},
                        {"SHADOWS", "Shadow_Min_Frustum_Length"},
                        {"SHADOWS", "Shadow_Color"},
                        {"SHADOWS", "Shadow_Multiplier"},
                        {"LIGHT", "Longitude"},
                        {"LIGHT", "Latitude"}};

// Twice the channel, 255 once that passes it.
uint8_t Doubled(uint8_t c) { return c <= 128 ? static_cast<uint8_t>(c * 2 > 255 ? 255 : c * 2) : 255; }
} // namespace

// Without a property set the sun's values keep their defaults and no angle is observed; the result
// is the base class's either way.
bool dlCoSunLight::Setup(sgGraphEngine* graph, weEntity* entity, wpPropertySet* props)
{
    const bool ok = dlCoLight::Setup(graph, entity, props);
    if (!props)
        return ok;
    props->DeclareRGBA("LIGHTMAPPER", "LM_Ambient", &lightMapAmbient, KEPT, "Ambient color    (for lightmapper)");
    props->DeclareRGBA("LIGHTMAPPER", "LM_Diffuse", &lightMapDiffuse, KEPT, "Diffuse color    (for lightmapper)");
    props->DeclareF32("LIGHTMAPPER", "LM_Multiplier", &lightMapMultiplier, KEPT, "Color Multiplier (for lightmapper)");
    props->DeclareBool("SHADOWS", "Cast_shadows", &castShadows, KEPT, "Cast shadows");
    props->DeclareF32("SHADOWS", "Shadow_Opacity", &shadowOpacity, KEPT, "Shadow opacity (0=transparent, 1=opaque)");
    props->DeclareF32("SHADOWS", "NVIDIA_Bias", &nvidiaBias, KEPT, "NVIDIA shadow bias (x1000)");
    props->DeclareF32("SHADOWS", "ATI_Bias", &atiBias, KEPT, "ATI shadow bias (x1000)");
    props->DeclareF32("SHADOWS", "Shadow_Frustum_Scale", &shadowFrustumScale, KEPT,
                      "Scale for adjusting shadow in frustrum");
    props->DeclareF32("SHADOWS", "Shadow_Min_Frustum_Length", &shadowMinFrustumLength, KEPT,
                      "Shadow Frustrum min length (equ virtual light height)");
    props->DeclareRGBA("SHADOWS", "Shadow_Color", &shadowColor, KEPT, "shadow color");
    props->DeclareF32("SHADOWS", "Shadow_Multiplier", &shadowMultiplier, KEPT, "Multiplier for shadow color");
    props->DeclareF32("LIGHT", "Longitude", &longitude, KEPT,
                      "Longitude in degrees, from the X axis (origin) to the Y axis");
    props->DeclareF32("LIGHT", "Latitude", &latitude, KEPT, "Latitude in degrees, from the negative Z axis to the XY plane");
    props->AddObserver("LIGHT", "Longitude", &s_OnSunAngle, this);
    props->AddObserver("LIGHT", "Latitude", &s_OnSunAngle, this);
    return ok;
}

void dlCoSunLight::RemoveSunProperties()
{
    if (m_props)
        for (const Key& k : SUN_KEYS)
            m_props->RemoveProperty(k.group, k.name);
}

// The sun's properties go first, while m_props is still the set they were declared in.
void dlCoSunLight::Release()
{
    RemoveSunProperties();
    dlCoLight::Release();
}

// The latitude is shifted by 90 degrees to become the elevation above the ground plane. Longitude
// 90 and latitude 45 give an elevation of -45 and the direction (0, 0.707, -0.707): along y and
// downward. The result has length 1.
mmPnt3<float> dlCoSunLight::s_SunDirection(float lon, float lat)
{
    const float a = (lat - 90.0f) * DEG_TO_RAD;
    const float o = lon * DEG_TO_RAD;
    return mmPnt3<float>(std::cos(o) * std::cos(a), std::sin(o) * std::cos(a), std::sin(a));
}

// False only when the component, key or value is null; a key that is neither angle, or an owner
// without a position, still gives true. The angle is stored before the owner is looked up, so it
// is kept even when there is no entity to turn.
bool dlCoSunLight::s_OnSunAngle(const kxString* /*group*/, const kxString* key, const void* value, void* user)
{
    auto* sun = static_cast<dlCoSunLight*>(user);
    if (!sun || !key || !value)
        return false;
    if (kxStrICmp(key->GetText(), "Longitude") == 0)
        sun->longitude = *static_cast<const float*>(value);
    else if (kxStrICmp(key->GetText(), "Latitude") == 0)
        sun->latitude = *static_cast<const float*>(value);
    else
        return true;
    // Both stored angles are used, the new one and the unchanged other, since the observer is told
    // of one at a time.
    const mmPnt3<float> angles = geVectorToAngles(s_SunDirection(sun->longitude, sun->latitude));
    wbUIDController* uids = wbUIDController::s_Get();
    auto* entity = uids ? dynamic_cast<weEntity*>(uids->FindObject(wbUID_GROUP_LEVEL, sun->GetOwnerUID())) : nullptr;
    if (!entity)
        return true;
    weComponent* component = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!component)
        component = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    auto* position = dynamic_cast<sbCoSimplePosition*>(component);
    if (!position)
        return true;
    // The present pose is fetched first so that only the rotation changes and the entity stays
    // where it is; the third angle is set to 0.
    sbSPosition pose;
    position->GetPosition(pose);
    pose.rotation = mmPnt3<float>(angles.x, angles.y, 0.0f);
    position->Move(pose, false);
    return true;
}

bool dlCoSunLight::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (!dlCoLight::Serialize(stream, version))
        return false;
    // This tests the version of the level data, not that of the sun block. Such data has no sun
    // block, so not even its tags are touched. Without a first light the values stay as they are.
    if (version < SUN_DATA_VERSION)
    {
        if (const dlLight* first = GetLight(0))
        {
            lightMapAmbient = first->ambient;
            lightMapDiffuse = first->diffuse;
            lightMapMultiplier = first->multiplier;
        }
        return true;
    }
    // When reading, v becomes the stored block's version and the tests below skip the fields it
    // did not have yet; skipped members keep their values.
    uint8_t v = SUN_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, SUN_VERSION, &v))
        return false;
    // Colours travel as words in locals and reach the members only after the whole block body was
    // moved. The other values go straight into the members, so a stream that ends early leaves
    // some of them already changed.
    uint32_t ambient = dlLight::s_ToWord(lightMapAmbient), diffuse = dlLight::s_ToWord(lightMapDiffuse);
    bool ok = stream.Move(ambient) && stream.Move(diffuse) && stream.Move(lightMapMultiplier);
    ok = ok && (v < 1 || (stream.MoveBool(castShadows) && stream.Move(shadowOpacity) && stream.Move(nvidiaBias) &&
                          stream.Move(atiBias)));
    ok = ok && (v < 2 || (stream.Move(longitude) && stream.Move(latitude)));
    ok = ok && (v < 3 || (stream.Move(shadowFrustumScale) && stream.Move(shadowMinFrustumLength)));
    uint32_t shadow = dlLight::s_ToWord(shadowColor);
    ok = ok && (v < 4 || (stream.Move(shadow) && stream.Move(shadowMultiplier)));
    if (!ok)
        return false;
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        lightMapAmbient = dlLight::s_FromWord(ambient);
        lightMapDiffuse = dlLight::s_FromWord(diffuse);
        if (v >= 4)
            shadowColor = dlLight::s_FromWord(shadow);
        // The conversions build on one another and need the decoded colours above. A block of
        // version 7 with multiplier 0.5 ends with 1.0 and the default NVIDIA bias, but keeps its
        // own ATI bias and shadow colour.
        if (v <= 7)
            lightMapMultiplier *= 2.0f;
        if (v <= 6)
        {
            nvidiaBias = -1000.0f;
            // Replaces even a shadow colour just read from a version 4 to 6 block. Light-map
            // ambient (100, 60, 200) gives (200, 120, 255); alpha is copied, not doubled.
            shadowColor = mgColor(Doubled(lightMapAmbient.red), Doubled(lightMapAmbient.green),
                                  Doubled(lightMapAmbient.blue), lightMapAmbient.alpha);
            atiBias = DEFAULT_ATI_BIAS;
        }
        if (v <= 8)
            nvidiaBias = DEFAULT_NVIDIA_BIAS;
    }
    return wbSerializeTag(stream, wbTAG_END);
}
