#pragma once
// The game's light-mapper settings: the game material loader asks them for the light maps of the
// meshes it loads, and they store the light-mapper parameters with the level. What exists so far is
// the engine's default answers and the level block. Main thread only.
#include "KXLIB/SceneObject/lmSettings.h"

#include <cstdint>

class kxStreamIO;

class dwLightMapperSettings : public lmSettings
{
public:
    // The level block: BEGIN, version 0, the parameters (f32, f32, u8, i32, f32, i32, i32) and the
    // ground light-map size (i32 width, i32 height), END. A newer version is reported and read with
    // this layout. False when the stream ended.
    [[nodiscard]] bool LevelSerialize(kxStreamIO& stream);

    float m_param1 = 0.0f, m_param2 = 0.0f;
    uint8_t m_switch = 0;
    int32_t m_param3 = 0;
    float m_param4 = 0.0f;
    int32_t m_param5 = 0, m_param6 = 0;
    int32_t m_groundWidth = 0, m_groundHeight = 0; // pixels
};
