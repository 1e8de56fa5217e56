#pragma once
// The game's light-mapper settings: the game material loader asks them for the light map of every
// mesh it loads (found by the level's background, the mesh's name and its entity), they tell the
// ground and the entities that take part in light mapping, and they store the light-mapper
// parameters with the level. The parameters are the base's fields; the game's defaults are set by
// the constructor. Main thread only.
#include "KXLIB/SceneObject/lmSettings.h"

#include <cstdint>

class kxStreamIO;

class dwLightMapperSettings : public lmSettings
{
public:
    static constexpr uint8_t BLOCK_VERSION = 0;
    static constexpr const char* NO_LIGHT_MAP = "__.___"; // the name of no file, light maps switched off

    // The base's parameters at the game's values (the second parameter 400), no sun, ground light
    // maps of 256 x 256.
    dwLightMapperSettings();

    // The light map of a mesh of the level: "__.___" while the global "LightmapsLoading" is off;
    // else, with <dir> and <title> the directory ("." without one) and title of
    // "Data/Gfx/<DISPLAY.Background>.sg" (so "Data/Gfx" for a background without a folder),
    // "Data/Gfx/<dir>/lightmaps/VLM_<title>_GROUND.dds" for a
    // ground mesh (its name holds "VGD_"), otherwise "Data/Gfx/<dir>/lightmaps/VLM_<title>_<mesh>_<n>.dds"
    // with n the UID of the mesh's entity (0 without one and for a static item). `object` is the
    // mesh's user word: an entity's address, or below sgUSER_DATA_ENTITY_MIN no entity. The folder
    // is not used: the path is the level's. A name holding ".." or ':' (it would leave the data
    // folder) is reported and gives "__.___".
    kxString GetLightMapFileName(const kxString& meshName, void* object, const kxString& folder) override;
    // The ground's size (pixels) for a name holding "VGD_", else 0 x 0.
    void GetLightMapSize(const kxString& meshName, int32_t& width, int32_t& height) override;
    // True without an entity and for a static item; an entity with an item display: when that display
    // has no node; else one with a unit display: when it has no actor; otherwise false.
    bool IsLit(void* object) override;
    bool IsShadowed(void* object) override { return IsLit(object); }
    // The stored sun only (nothing here sets it: true for no light at all).
    bool IsSun(sgINode& light) override { return &light == m_sun; }
    bool IsGround(sgINode& node) override; // the node's name holds "VGD_"

    // The level block: BEGIN, version 0, the parameters (texel size f32, maximum distance f32, the
    // switch as a byte, m_int5 i32, m_float6 f32, m_int6 i32, m_int7 i32) and the ground light-map
    // size (i32 width, i32 height), END. Another version is reported ("Incompatible file version.
    // Unable to load file") and read with this layout. False when the stream ended.
    [[nodiscard]] bool LevelSerialize(kxStreamIO& stream);

    int32_t m_groundWidth = 256, m_groundHeight = 256; // pixels
};
