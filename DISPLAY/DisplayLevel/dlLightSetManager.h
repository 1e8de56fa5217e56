#pragma once
// The level's light-set manager. What exists so far is what it hands the game shaders before the
// sun's shadow renders: the shadow plug-in's data and the game loader's shadow ambient colour.
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class dispShadowPlugin;

class dlLightSetManager
{
public:
    // The sun as the level describes it: its shadow value, shadow colour (red, green, blue) and
    // intensity. `sun` null: no sun record (density 0.5, grey 128 at intensity 1).
    struct SunShadow
    {
        float shadowValue = 0.5f;
        uint8_t shadowColour[3] = {128, 128, 128};
        float intensity = 1.0f;
    };

    // Fills the plug-in (holds-shadow-data set, density 1 - the shadow value clamped to 0..1, the
    // caster position, the sun camera's projection then view matrix, kept by the caller) and sets the
    // game loader's shadow ambient colour to the shadow colour / 255 times the intensity, alpha 1.
    static void s_PrepareSunShadow(dispShadowPlugin& plugin, const SunShadow* sun, const mmPnt3<float>& casterPosition,
                                   const mmMatrix44* projectionThenView);
};
