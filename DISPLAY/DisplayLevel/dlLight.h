#pragma once
// One light of an entity as the designer edits it: its name, colours, multiplier and activation,
// bound to the scene's light node that shows it. Colours are 32-bit ARGB (mgColor); the light node
// takes them as four floats of 0 to 1.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>

class sgLight;

class dlLight
{
public:
    // Byte / 255 per channel.
    static pl3DColorValue s_ToFloat(const mgColor& colour);
    // Each channel clamped to [0, 1], times 255, truncated.
    static mgColor s_FromFloat(const pl3DColorValue& colour);
    // The 32-bit word of a colour: alpha in the top byte, blue in the low one.
    static uint32_t s_ToWord(const mgColor& colour);
    static mgColor s_FromWord(uint32_t word);

    // Takes the node's name, colours, multiplier and activation and keeps the node (not owned; null
    // unbinds and keeps the values).
    void SetFromLight(sgLight* light);
    // Each stores the value and gives it to the light node at once (when bound).
    void SetAmbient(const mgColor& colour);
    void SetDiffuse(const mgColor& colour);
    void SetMultiplier(float multiplier);
    void SetActive(bool active);

    mgColor ambient{0, 0, 0, 255};
    kxString name;
    mgColor diffuse{255, 255, 255, 255};
    float multiplier = 1.0f;
    bool active = true;
    sgLight* light = nullptr; // not owned
};
