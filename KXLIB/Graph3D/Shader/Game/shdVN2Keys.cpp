/*
 * Folds shader feature keys onto fewer equivalent keys and lists the distinct results for each
 * table. The fireman, vehicle and item rules edit the key bytes in place from top to bottom, and
 * later rules see what earlier ones cleared, so their order is part of the result. Enumeration
 * runs the same folding over the full range of the bytes, so a key folded at lookup lands on a
 * listed one if its bytes were in range.
 */
#include "KXLIB/Graph3D/Shader/Game/shdVN2Keys.h"

#include <algorithm>
#include <set>

using namespace shdVN2Key;

namespace
{
// Rows are indexed by the shdVN2Table value, so their order must match the enum. Limits are
// inclusive: a limit of 4 gives five values.
const shdVN2TableDesc kTables[shdVN2_TABLE_COUNT] = {
    {"GroundVS", GV_SIZE, {1, 1}},
    {"GroundPS", GP_SIZE, {1, 1, 1}},
    {"FiremanVS", FV_SIZE, {4, 4, 1, 1, 1, 1, 2, 1}},
    {"FiremanPS", FP_SIZE, {1, 1, 1, 1, 1, 1, 2, 1, 1, 1}},
    {"VehicleVS", VV_SIZE, {4, 1, 1, 2, 1}},
    {"VehiclePS", VP_SIZE, {1, 1, 2, 1, 1, 1}},
    {"ItemVS", IV_SIZE, {4, 1, 1, 2, 1, 1}},
    {"ItemPS", IP_SIZE, {1, 1, 2, 1, 1, 1}},
};

// Every byte of the key but `keep` cleared.
void ClearAllBut(uint8_t* key, uint32_t size, uint32_t keep)
{
    for (uint32_t i = 0; i < size; ++i)
        if (i != keep)
            key[i] = 0;
}

void FiremanVertex(uint8_t* k)
{
    // Only the weights and the skinning flag survive in a ghost key.
    if (k[FV_GHOST])
        k[FV_LIGHTS] = k[FV_REFLECTION] = k[FV_CASTER] = k[FV_RECEIVE] = k[FV_MAPMODE] = 0;
    if (k[FV_WEIGHTS] > 4)
        k[FV_WEIGHTS] = 4;
    if (k[FV_WEIGHTS] == 0)
        k[FV_SKINNING] = 0;
    // Skinned vertices get at most two lights, others four: weights 3 with lights 4 folds to
    // lights 2.
    const uint8_t most = k[FV_WEIGHTS] ? 2 : 4;
    if (k[FV_LIGHTS] > most)
        k[FV_LIGHTS] = most;
    // Must come before the receive rule below: with reflection, receive, caster and a map mode all
    // set, receive goes first, so caster survives and then clears reflection.
    if (k[FV_REFLECTION])
        k[FV_RECEIVE] = 0;
    if (k[FV_MAPMODE] == 0)
        k[FV_CASTER] = k[FV_RECEIVE] = 0;
    if (k[FV_RECEIVE])
        k[FV_CASTER] = 0;
    if (k[FV_CASTER])
        k[FV_SKINNING] = k[FV_LIGHTS] = k[FV_REFLECTION] = k[FV_RECEIVE] = 0;
}

void FiremanPixel(uint8_t* k)
{
    if (k[FP_GHOST])
        ClearAllBut(k, FP_SIZE, FP_GHOST);
    if (k[FP_REFLTEX])
        k[FP_RECEIVE] = 0;
    if (k[FP_MAPMODE] == 0)
        k[FP_CASTER] = k[FP_RECEIVE] = 0;
    // Caster wins over receive here, while in the vertex rules receive wins over caster.
    if (k[FP_CASTER])
        k[FP_SELFTEX] = k[FP_SELFCOLOR] = k[FP_SPECTEX] = k[FP_REFLTEX] = k[FP_RECEIVE] = 0;
    if (k[FP_SELFCOLOR])
        k[FP_SELFTEX] = 0;
    if (k[FP_SELFCOLOR] || k[FP_SELFTEX])
        k[FP_SPECTEX] = 0;
    // With both set, selection clears the highlight byte before it is tested, so selection wins.
    // Ghost, tested first, has already cleared both.
    if (k[FP_SELECTED])
        ClearAllBut(k, FP_SIZE, FP_SELECTED);
    if (k[FP_HIGHLIGHT])
        ClearAllBut(k, FP_SIZE, FP_HIGHLIGHT);
}

void VehicleVertex(uint8_t* k)
{
    if (k[VV_GHOST])
        ClearAllBut(k, VV_SIZE, VV_GHOST);
    if (k[VV_LIGHTS] > 4)
        k[VV_LIGHTS] = 4;
    if (k[VV_MAPMODE] == 0)
        k[VV_CASTER] = k[VV_RECEIVE] = 0;
    if (k[VV_RECEIVE])
        k[VV_CASTER] = 0;
    if (k[VV_CASTER])
        k[VV_LIGHTS] = k[VV_RECEIVE] = 0;
}

void VehiclePixel(uint8_t* k)
{
    if (k[VP_GHOST])
        ClearAllBut(k, VP_SIZE, VP_GHOST);
    if (k[VP_MAPMODE] == 0)
        k[VP_CASTER] = k[VP_RECEIVE] = 0;
    if (k[VP_CASTER])
        k[VP_RECEIVE] = 0;
    if (k[VP_SELECTED])
        ClearAllBut(k, VP_SIZE, VP_SELECTED);
    if (k[VP_HIGHLIGHT])
        ClearAllBut(k, VP_SIZE, VP_HIGHLIGHT);
}

void ItemVertex(uint8_t* k)
{
    if (k[IV_LIGHTS] > 4)
        k[IV_LIGHTS] = 4;
    if (k[IV_MAPMODE] == 0)
        k[IV_CASTER] = k[IV_RECEIVE] = 0;
    if (k[IV_RECEIVE])
        k[IV_CASTER] = 0;
    if (k[IV_CASTER])
        k[IV_LIGHTS] = k[IV_RECEIVE] = 0;
    if (k[IV_REFLECTION])
        k[IV_SELFTEX] = 0;
}

void ItemPixel(uint8_t* k)
{
    if (k[IP_MAPMODE] == 0)
        k[IP_CASTER] = k[IP_RECEIVE] = 0;
    if (k[IP_CASTER])
        k[IP_RECEIVE] = 0;
    if (k[IP_REFLECTION])
        k[IP_SELFTEX] = 0;
    if (k[IP_SELECTED])
        ClearAllBut(k, IP_SIZE, IP_SELECTED);
}
} // namespace

const shdVN2TableDesc& shdVN2GetTableDesc(shdVN2Table table)
{
    // An out-of-range table answers the ground vertex row instead of reading past the array.
    return kTables[table < shdVN2_TABLE_COUNT ? uint32_t(table) : 0u];
}

void shdVN2Normalize(shdVN2Table table, uint8_t* key)
{
    switch (table)
    {
    case shdVN2_FIREMAN_VS: FiremanVertex(key); break;
    case shdVN2_FIREMAN_PS: FiremanPixel(key); break;
    case shdVN2_VEHICLE_VS: VehicleVertex(key); break;
    case shdVN2_VEHICLE_PS: VehiclePixel(key); break;
    case shdVN2_ITEM_VS: ItemVertex(key); break;
    case shdVN2_ITEM_PS: ItemPixel(key); break;
    default: break;
    }
}

std::vector<std::vector<uint8_t>> shdVN2EnumerateKeys(shdVN2Table table)
{
    std::vector<std::vector<uint8_t>> out;
    if (table == shdVN2_GROUND_VS)
    {
        for (uint8_t a : {0, 1})
            for (uint8_t b : {0, 1})
                out.push_back({a, b});
        return out;
    }
    if (table == shdVN2_GROUND_PS)
    {
        // The light-map byte varies slowest, then the unused byte, then dirt.
        for (uint8_t c : {0, 1})
            for (uint8_t a : {0, 1})
                for (uint8_t b : {0, 1})
                    out.push_back({a, b, c});
        return out;
    }
    const shdVN2TableDesc& desc = shdVN2GetTableDesc(table);
    std::vector<uint8_t> key(desc.size, 0);
    std::set<std::vector<uint8_t>> seen;
    for (;;)
    {
        std::vector<uint8_t> folded = key;
        shdVN2Normalize(table, folded.data());
        // The set only filters repeats. The output keeps first-seen order, because a key's
        // position becomes its shader index.
        if (seen.insert(folded).second)
            out.push_back(folded);
        // Next key: the last byte varies fastest.
        int32_t i = int32_t(desc.size) - 1;
        // Bytes at their limit wrap to 0 and the next one to the left steps up: with limits
        // 4,1,1,2,1 the key 0,0,0,2,1 is followed by 0,0,1,0,0.
        while (i >= 0 && key[size_t(i)] == desc.limits[i])
            key[size_t(i--)] = 0;
        // Every byte has wrapped, so the whole domain has been visited.
        if (i < 0)
            break;
        ++key[size_t(i)];
    }
    return out;
}
