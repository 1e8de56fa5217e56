/*
 * Keeps a light's edited values in step with the scene node that shows it. SetFromLight copies
 * from node to fields; the setters write field, then bound node, and mark the meshes stale only
 * when the field's value changed.
 */
#include "DISPLAY/DisplayLevel/dlLight.h"

#include "DISPLAY/DisplayLevel/dlLightSetManager.h"
#include "KXLIB/SceneObject/sgLight.h"

#include <algorithm>

pl3DColorValue dlLight::s_ToFloat(const mgColor& c)
{
    return {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
}

mgColor dlLight::s_FromFloat(const pl3DColorValue& c)
{
    // Truncation makes the round trip lossy: 0.5 gives 127.5, stored as 127, which s_ToFloat
    // returns as about 0.498.
    const auto byte = [](float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
    return mgColor(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

uint32_t dlLight::s_ToWord(const mgColor& c)
{
    return uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

mgColor dlLight::s_FromWord(uint32_t w)
{
    // Alpha is the top byte but the last argument: 0x80FF4020 gives red 255, green 64, blue 32,
    // alpha 128.
    return mgColor(uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(w >> 24));
}

namespace
{
// The meshes' light sets weigh the light again at the next draw.
void MeshesFollow()
{
    if (dlLightSetManager* manager = dlLightSetManager::s_Get())
        manager->MarkMeshesStale();
}
} // namespace

void dlLight::SetFromLight(sgLight* node)
{
    light = node;
    if (!node)
        return;
    // Fields are filled directly, not through the setters, so nothing is written back to the node
    // or marked stale.
    name = node->GetName();
    ambient = s_FromFloat(node->GetAmbient());
    diffuse = s_FromFloat(node->GetDiffuse());
    multiplier = node->GetLight()->GetMultiplier();
    active = node->IsActive();
}

void dlLight::SetAmbient(const mgColor& colour)
{
    // Compared before the assignment below overwrites the old value.
    const bool changed = !(ambient == colour);
    ambient = colour;
    if (light)
        light->SetAmbient(s_ToFloat(colour));
    if (changed)
        MeshesFollow();
}

void dlLight::SetDiffuse(const mgColor& colour)
{
    const bool changed = !(diffuse == colour);
    diffuse = colour;
    if (light)
        light->SetDiffuse(s_ToFloat(colour));
    if (changed)
        MeshesFollow();
}

void dlLight::SetMultiplier(float value)
{
    // A NaN never equals itself, so it always counts as a change.
    const bool changed = !(multiplier == value);
    multiplier = value;
    if (light)
        light->GetLight()->SetMultiplier(value);
    if (changed)
        MeshesFollow();
}

void dlLight::SetActive(bool on)
{
    const bool changed = !(active == on);
    active = on;
    if (light)
        light->SetActive(on);
    if (changed)
        MeshesFollow();
}
