#pragma once
// The feature keys of the game shaders: for each of the eight technique tables, its key bytes, the
// values each byte may take and the rules that fold a key onto the one compiled shader that draws it.
// This description is what the shader generator (tools/shadergen) enumerates to write both the shader
// arrays of the effect files and the key lists the loader indexes them by, so the two cannot drift.
#include <cstdint>
#include <vector>

enum shdVN2Table : uint32_t
{
    shdVN2_GROUND_VS,
    shdVN2_GROUND_PS,
    shdVN2_FIREMAN_VS,
    shdVN2_FIREMAN_PS,
    shdVN2_VEHICLE_VS,
    shdVN2_VEHICLE_PS,
    shdVN2_ITEM_VS,
    shdVN2_ITEM_PS,
    shdVN2_TABLE_COUNT
};

// Byte positions of each key.
namespace shdVN2Key
{
// Fireman vertex: light count, skin weights, reflection, skinning, caster pass, receive, map mode, ghost.
enum : uint32_t { FV_LIGHTS, FV_WEIGHTS, FV_REFLECTION, FV_SKINNING, FV_CASTER, FV_RECEIVE, FV_MAPMODE, FV_GHOST, FV_SIZE };
// Fireman pixel.
enum : uint32_t { FP_SELFTEX, FP_SELFCOLOR, FP_SPECTEX, FP_REFLTEX, FP_CASTER, FP_RECEIVE, FP_MAPMODE, FP_GHOST, FP_SELECTED, FP_HIGHLIGHT, FP_SIZE };
// Vehicle vertex and pixel.
enum : uint32_t { VV_LIGHTS, VV_CASTER, VV_RECEIVE, VV_MAPMODE, VV_GHOST, VV_SIZE };
enum : uint32_t { VP_CASTER, VP_RECEIVE, VP_MAPMODE, VP_GHOST, VP_SELECTED, VP_HIGHLIGHT, VP_SIZE };
// Item vertex and pixel.
enum : uint32_t { IV_LIGHTS, IV_CASTER, IV_RECEIVE, IV_MAPMODE, IV_SELFTEX, IV_REFLECTION, IV_SIZE };
enum : uint32_t { IP_CASTER, IP_RECEIVE, IP_MAPMODE, IP_SELFTEX, IP_REFLECTION, IP_SELECTED, IP_SIZE };
// Ground vertex (unused, light map) and pixel (unused, dirt, light map).
enum : uint32_t { GV_UNUSED, GV_LIGHTMAP, GV_SIZE };
enum : uint32_t { GP_UNUSED, GP_DIRT, GP_LIGHTMAP, GP_SIZE };
} // namespace shdVN2Key

struct shdVN2TableDesc
{
    const char* name;
    uint32_t size;          // key bytes
    uint8_t limits[10];     // each byte takes 0 .. limit
};

const shdVN2TableDesc& shdVN2GetTableDesc(shdVN2Table table);

// Folds a key in place onto its compiled shader (the ground keys stay as they are).
void shdVN2Normalize(shdVN2Table table, uint8_t* key);

// Every key of the table's domain, normalised, first occurrences in enumeration order (the last byte
// varying fastest). The ground tables keep their own fixed order. What the generator writes.
std::vector<std::vector<uint8_t>> shdVN2EnumerateKeys(shdVN2Table table);
