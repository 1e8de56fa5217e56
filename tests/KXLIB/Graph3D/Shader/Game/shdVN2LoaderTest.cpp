// The game shader registry without a device: the key domains fold onto tables of the sizes the
// effect files are built for, the generated key lists are those tables in order, lookups hash and
// answer, a missing key is reported once per table, and shared buffers are keyed per piece.
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Common.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Keys.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "PLATFORM/Device3D/pl3DEffect.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace shdVN2Key;

namespace
{
// For each table this pins three views to one another: the keys shdVN2EnumerateKeys yields, the
// expected count, and the loader's own lookup table. The index Find returns for a key must be its
// position in the enumeration, so neither list can be reordered without the other.
TEST(shdVN2Keys, EveryKeyDomainFoldsOntoTheTableSizesOfTheEffectFiles)
{
    const struct
    {
        shdVN2Table table;
        size_t size;
    } cases[] = {
        {shdVN2_GROUND_VS, 4},    {shdVN2_GROUND_PS, 8},   {shdVN2_FIREMAN_VS, 251}, {shdVN2_FIREMAN_PS, 37},
        {shdVN2_VEHICLE_VS, 28},  {shdVN2_VEHICLE_PS, 10}, {shdVN2_ITEM_VS, 81},     {shdVN2_ITEM_PS, 22},
    };
    // The null device is enough here, because counting, folding and finding keys need no graphics
    // calls.
    shdVN2Loader loader(nullptr, kxString(""));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(shdVN2GetTableDesc(c.table).name);
        const auto keys = shdVN2EnumerateKeys(c.table);
        EXPECT_EQ(keys.size(), c.size);
        const shdVN2TechniqueTable& table = loader.GetTable(c.table);
        // This stops the test on a mismatch, since comparing positions key by key means little
        // once the two lists differ in length.
        ASSERT_EQ(table.GetCount(), c.size); // the committed lists are the enumeration
        for (size_t i = 0; i < keys.size(); ++i)
        {
            // Folding writes into the buffer it is given, so it works on a copy and the listed key
            // stays available for the comparison. If a listed key folded to a different one, a
            // lookup that folds first could never reach its entry.
            std::vector<uint8_t> folded = keys[i];
            shdVN2Normalize(c.table, folded.data());
            EXPECT_EQ(folded, keys[i]) << "a listed key is already folded";
            EXPECT_EQ(table.Find(keys[i].data()), int32_t(i));
        }
    }
}

// The position of a key is the index a lookup returns, so the order matters as much as the
// content. For the vertex table the index is 2 * key[0] + key[1], so {1, 0} is entry 2.
TEST(shdVN2Keys, GroundTablesKeepTheirListedOrder)
{
    const std::vector<std::vector<uint8_t>> vs = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    // The last byte varies slowest and the middle one fastest: the index is 4 * key[2] + 2 *
    // key[0] + key[1]. For example {1, 0, 1} gives 4 + 2 + 0 = 6, the seventh entry. A plain
    // left-to-right count would put it at 5.
    const std::vector<std::vector<uint8_t>> ps = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0},
                                                  {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
    EXPECT_EQ(shdVN2EnumerateKeys(shdVN2_GROUND_VS), vs);
    EXPECT_EQ(shdVN2EnumerateKeys(shdVN2_GROUND_PS), ps);
}

// Folding maps a requested key onto one the tables list, by capping values and clearing bytes that
// have no effect in combination with others. Each case gives a raw key and the exact result, so a
// change to a rule shows up as a differing byte and not just as a different table size.
TEST(shdVN2Keys, FoldingRules)
{
    const struct
    {
        shdVN2Table table;
        // Both vectors must have the table's key length, for example 8 bytes for FIREMAN_VS and 10
        // for FIREMAN_PS, because shdVN2Normalize receives only a pointer and cannot check it. In
        // the vehicle vertex, item vertex and item pixel tables a set last byte also clears
        // others: {3, 1, 0, 1, 1} becomes {0, 0, 0, 0, 1}.
        std::vector<uint8_t> in, out;
    } cases[] = {
        // Ghost keeps only weights and skinning.
        {shdVN2_FIREMAN_VS, {3, 4, 1, 1, 0, 1, 2, 1}, {0, 4, 0, 1, 0, 0, 0, 1}},
        // Weights above 4 become 4; with weights at most two lights.
        {shdVN2_FIREMAN_VS, {4, 9, 0, 1, 0, 0, 0, 0}, {2, 4, 0, 1, 0, 0, 0, 0}},
        // No weights: no skinning, four lights.
        {shdVN2_FIREMAN_VS, {7, 0, 0, 1, 0, 0, 0, 0}, {4, 0, 0, 0, 0, 0, 0, 0}},
        // Reflection drops receiving; no map mode drops casting and receiving.
        {shdVN2_FIREMAN_VS, {1, 0, 1, 0, 0, 1, 1, 0}, {1, 0, 1, 0, 0, 0, 1, 0}},
        {shdVN2_FIREMAN_VS, {1, 0, 0, 0, 1, 1, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}},
        // Caster pass: no lights, skinning or reflection.
        {shdVN2_FIREMAN_VS, {2, 4, 1, 1, 1, 0, 1, 0}, {0, 4, 0, 0, 1, 0, 1, 0}},
        // Selection and highlight wipe the rest of a pixel key.
        {shdVN2_FIREMAN_PS, {1, 0, 1, 1, 0, 1, 2, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {shdVN2_FIREMAN_PS, {0, 1, 1, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {shdVN2_FIREMAN_PS, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {shdVN2_VEHICLE_VS, {9, 1, 1, 2, 0}, {4, 0, 1, 2, 0}},
        {shdVN2_VEHICLE_VS, {3, 1, 0, 1, 1}, {0, 0, 0, 0, 1}},
        {shdVN2_VEHICLE_PS, {1, 1, 1, 0, 0, 0}, {1, 0, 1, 0, 0, 0}},
        {shdVN2_ITEM_VS, {6, 0, 0, 0, 1, 1}, {4, 0, 0, 0, 0, 1}},
        {shdVN2_ITEM_PS, {1, 0, 2, 1, 0, 1}, {0, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases)
    {
        // The cases are const and folding happens in place, hence the copy.
        std::vector<uint8_t> key = c.in;
        shdVN2Normalize(c.table, key.data());
        EXPECT_EQ(key, c.out) << shdVN2GetTableDesc(c.table).name;
    }
}

// The running value starts at 0, and for each byte it is doubled and XORed with that byte.
// Different keys can share a bucket: {3, 0} would give 3, then 6, the same as the first key here.
// With 251 keys in the largest table and a hundred buckets, sharing is unavoidable, so a bucket
// narrows a search but cannot settle it.
TEST(shdVN2Loader, ABucketIsTheDoublingXorHashModuloAHundred)
{
    const uint8_t a[3] = {1, 1, 0};             // 1, 3, 6
    const uint8_t b[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}; // 1023
    const uint8_t c[2] = {200, 7};             // 400 ^ 7 = 407
    EXPECT_EQ(shdVN2TechniqueTable::Bucket(a, 3), 6u);
    EXPECT_EQ(shdVN2TechniqueTable::Bucket(b, 10), 23u);
    EXPECT_EQ(shdVN2TechniqueTable::Bucket(c, 2), 7u);
}

// Walks the whole raw domain of each table from FIREMAN_VS on, not just the folded keys, to show
// that folding leaves no combination without an entry.
TEST(shdVN2Loader, EveryKeyOfEveryDomainAnswersAValidIndexUnreported)
{
    shdVN2Loader loader(nullptr, kxString(""));
    // A missing key also answers 0, which is a valid index, so the range checks below cannot tell
    // a miss from a hit on the first entry. The assert reports captured here are what reveals a
    // miss.
    kxErrorCapture capture({kxERR_ASSERT});
    for (uint32_t t = shdVN2_FIREMAN_VS; t < shdVN2_TABLE_COUNT; ++t)
    {
        const shdVN2TableDesc& desc = shdVN2GetTableDesc(shdVN2Table(t));
        std::vector<uint8_t> key(desc.size, 0);
        for (;;)
        {
            // Lookup folds the key in place. Without the copy the counter itself would be changed
            // and the walk could skip combinations or never end.
            std::vector<uint8_t> copy = key;
            const int32_t index = loader.Lookup(shdVN2Table(t), copy.data());
            ASSERT_GE(index, 0);
            ASSERT_LT(uint32_t(index), loader.GetTable(shdVN2Table(t)).GetCount());
            // Counts up like an odometer with the last byte fastest. The limits are inclusive: a
            // byte at its limit goes back to 0 and carries to the left. With limits {1, 2} the
            // keys run 00, 01, 02, 10, 11, 12; then both bytes reset, i reaches -1 and the walk
            // ends.
            int32_t i = int32_t(desc.size) - 1;
            while (i >= 0 && key[size_t(i)] == desc.limits[i])
                key[size_t(i--)] = 0;
            if (i < 0)
                break;
            ++key[size_t(i)];
        }
    }
    EXPECT_TRUE(capture.Reports().empty());
}

// Three failed lookups must yield two reports: the repeated vertex key is silent the second time,
// while the pixel table still reports its own first miss. The ground keys are looked up as given,
// so {2, 1} misses and is not capped to a listed key.
TEST(shdVN2Loader, AMissingKeyAnswersZeroReportedOncePerTable)
{
    shdVN2Loader loader(nullptr, kxString(""));
    kxErrorCapture capture({kxERR_ASSERT});
    uint8_t ground[2] = {2, 1};
    EXPECT_EQ(loader.GetGroundVertexShader(ground), 0);
    EXPECT_EQ(loader.GetGroundVertexShader(ground), 0);
    uint8_t pixel[3] = {0, 0, 7};
    EXPECT_EQ(loader.GetGroundPixelShader(pixel), 0);
    // The size must be asserted before the two reports are indexed, as a missing one would
    // otherwise be read out of bounds.
    ASSERT_EQ(capture.Reports().size(), 2u);
    EXPECT_NE(capture.Reports()[0].text.find("GroundVS"), std::string::npos);
    EXPECT_NE(capture.Reports()[1].text.find("GroundPS"), std::string::npos);
    // The fireman's key bytes beyond their domain are folded, not missing.
    uint8_t fireman[8] = {200, 200, 0, 1, 0, 0, 0, 0};
    // The caller's buffer holds the folded key afterwards. The weight byte drops from 200 to 4,
    // and because weights are present the light byte is capped at 2, not 4. Find does no
    // reporting, so it can confirm the index from the folded bytes.
    const int32_t index = loader.GetFiremanVertexShader(fireman);
    EXPECT_EQ(fireman[0], 2);
    EXPECT_EQ(fireman[1], 4);
    EXPECT_EQ(index, loader.GetTable(shdVN2_FIREMAN_VS).Find(fireman));
    EXPECT_EQ(capture.Reports().size(), 2u);
}

// The name must tell apart everything that would need different buffers: a and b differ only in
// their index range, a and c only in which mesh data object they point to. Two pieces with equal
// names would end up drawing from one another's buffers.
TEST(shdVN2Loader, SharedBuffersAreKeyedPerPieceAndReleasedTogether)
{
    shdVN2Loader loader(nullptr, kxString(""));
    EXPECT_EQ(shdVN2Loader::s_GetInstance(), &loader);
    mgTriMeshdata data, other;
    data.name = "Truck";
    other.name = "Truck";
    shdLoadDesc a, b, c;
    a.meshData = b.meshData = &data;
    c.meshData = &other;
    a.firstVertex = b.firstVertex = c.firstVertex = 10;
    a.lastVertex = b.lastVertex = c.lastVertex = 20;
    a.firstIndex = c.firstIndex = 0, a.endIndex = c.endIndex = 30;
    // This range starts where a's ends, as for two pieces of one mesh that use the same vertices.
    b.firstIndex = 30, b.endIndex = 60; // the same first vertex, other triangles
    const kxString nameA = shdVN2Loader::SharedBufferName(a);
    EXPECT_STRNE(nameA.GetText(), shdVN2Loader::SharedBufferName(b).GetText());
    EXPECT_STRNE(nameA.GetText(), shdVN2Loader::SharedBufferName(c).GetText()); // another mesh data of the same name
    // Asking again for the same piece has to give the same name, or a later piece could never find
    // the buffers already registered.
    EXPECT_STREQ(nameA.GetText(), shdVN2Loader::SharedBufferName(a).GetText());

    EXPECT_EQ(loader.FindSharedBuffers(nameA), nullptr);
    // The test hands this record to the loader and does not delete it. The pointer is kept only to
    // compare it with what FindSharedBuffers returns, and it is not used after the release.
    auto* record = new shdVN2SharedBuffers;
    loader.AddSharedBuffers(record, nameA);
    loader.AddSharedBuffers(new shdVN2SharedBuffers, shdVN2Loader::SharedBufferName(b));
    EXPECT_EQ(loader.FindSharedBuffers(nameA), record);
    EXPECT_EQ(loader.GetSharedBufferCount(), 2u);
    loader.ReleaseSharedBuffers();
    EXPECT_EQ(loader.GetSharedBufferCount(), 0u);
    EXPECT_EQ(loader.FindSharedBuffers(nameA), nullptr);
}

// The setters express a wish that the device has to support. With no device, asking for item and
// ground changes nothing, and building and vehicle, which are not asked for, are off as well.
TEST(shdVN2Loader, WithoutAProgrammableDeviceNoFamilyIsProgrammable)
{
    shdVN2Loader loader(nullptr, kxString(""));
    loader.SetItemProgrammable(true);
    loader.SetGroundProgrammable(true);
    EXPECT_FALSE(loader.IsItemProgrammable());
    EXPECT_FALSE(loader.IsGroundProgrammable());
    EXPECT_FALSE(loader.IsBuildingProgrammable());
    EXPECT_FALSE(loader.IsVehicleProgrammable());
    EXPECT_EQ(loader.GetShadowMapMode(), 0);
}

// The instance pointer follows the loader's lifetime: set while it exists and null once it is
// destroyed. Code that fetches the instance must therefore expect null outside that span.
TEST(shdVN2Loader, TheSingletonLivesWithTheLoader)
{
    {
        shdVN2Loader loader(nullptr, kxString(""));
        EXPECT_EQ(shdVN2Loader::s_GetInstance(), &loader);
    }
    EXPECT_EQ(shdVN2Loader::s_GetInstance(), nullptr);
}

// Parses the effect files from the source tree and checks what the loader's tables rely on: the
// pass counts of t0 and t1, the version where one is expected, and a vertex shader array as long
// as the key table. Adding or removing a key without updating the effect file fails here.
TEST(shdVN2Effects, TheCommittedEffectsHoldTheirTechniquesArraysAndVersions)
{
    const struct
    {
        const char* file;
        uint32_t t0, t1;
        const char* vertexArray;
        // Used only when vertexArray is set. The building rows have no such array and hold
        // shdVN2_TABLE_COUNT, which must not be passed to shdVN2EnumerateKeys.
        shdVN2Table vertexTable;
        int32_t version; // 0: none asked
    } cases[] = {
        {"VN2Ground.fx.bin", 4, 2, "GroundVS", shdVN2_GROUND_VS, 0},
        {"VN2Fireman.fx.bin", 2, 2, "FiremanVS", shdVN2_FIREMAN_VS, 102},
        {"VN2Vehicle.fx.bin", 6, 1, "VehicleVS", shdVN2_VEHICLE_VS, 0},
        {"VN2Item.fx.bin", 1, 1, "ItemVS", shdVN2_ITEM_VS, 102},
        {"VN2Building.fx", 3, 1, nullptr, shdVN2_TABLE_COUNT, 0},
        {"VN2ReflectionBuilding.fx", 3, 1, nullptr, shdVN2_TABLE_COUNT, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::ifstream in(std::string(BRIGADE_SOURCE_DIR) + "/Data/Shader/" + c.file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that cannot be opened reads as empty text, so this also catches a wrong path. A
        // failed assertion leaves the whole test, and the files after it in the list are then not
        // checked.
        ASSERT_FALSE(text.empty());
        std::string errors;
        std::unique_ptr<pl3DEffect> fx;
        ASSERT_TRUE(pl3DEffect::Parse(text.data(), uint32_t(text.size()), nullptr, nullptr, errors, fx)) << errors;
        EXPECT_EQ(fx->GetPassCount(fx->GetTechniqueByName("t0")), c.t0);
        EXPECT_EQ(fx->GetPassCount(fx->GetTechniqueByName("t1")), c.t1);
        if (c.version)
        {
            int32_t version = 0;
            ASSERT_EQ(fx->GetInt(fx->GetParameterByName(nullptr, "Version"), &version), pl3D_OK);
            EXPECT_EQ(version, c.version);
        }
        if (c.vertexArray)
        {
            // One body per key of the table, in the table's order.
            const std::string declaration = std::string("vertexshader ") + c.vertexArray + "[" +
                                            std::to_string(shdVN2EnumerateKeys(c.vertexTable).size()) + "]";
            // This is a plain text search, so spacing and case in the effect file count. For the
            // ground row it looks for "vertexshader GroundVS[4]".
            EXPECT_NE(text.find(declaration), std::string::npos) << declaration;
        }
    }
}
} // namespace

namespace
{
// Material pieces for the compliance checks. Sub-slot n of a mix is its slot n - 1.
shdTexmapBitmap* MapOf(const char* file)
{
    auto* map = new shdTexmapBitmap();
    map->m_fileName = file;
    return map;
}

// Takes ownership of both maps. Either may be null, which is how the cases build a mix with a
// missing piece.
shdTexmapMix* MixOf(shdTexmap* first, shdTexmap* second)
{
    auto* mix = new shdTexmapMix();
    mix->m_slots[0].m_map.reset(first);
    mix->m_slots[1].m_map.reset(second);
    return mix;
}

// Same ownership as MixOf, but the result is a multi map, a different type that the building test
// tells apart from a mix.
shdTexmapMulti* TwoSlotOf(shdTexmap* first, shdTexmap* second)
{
    auto* multi = new shdTexmapMulti();
    multi->m_slots[0].m_map.reset(first);
    multi->m_slots[1].m_map.reset(second);
    return multi;
}

// Reads a committed material of the demo.
bool ReadMaterial(const std::string& path, shdStdmat& mat)
{
    std::ifstream in(std::string(BRIGADE_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Covers both a missing and an empty file, so a wrong path shows up as a failed read and not
    // as a default material.
    if (bytes.empty())
        return false;
    kxStreamBin stream;
    // The stream is given the vector's own storage. Since bytes is declared before stream it is
    // destroyed after it, and the memory stays valid for the whole read.
    stream.Attach(bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size()));
    stream.SetDirection(kxSTREAM_READ);
    return mat.Serialize(stream);
}

// These are compared with the captured traces as whole strings, so the leading tab and "> " are
// part of the expected text.
const char* const kNoMix = "\t> Missing Diffuse slot mix material";
const char* const kNoBurn = "\t> Missing Burn texture in slot 2 of diffuse mix";
const char* const kNoInnerMix = "\t> Missing mix material in slot 1 of diffuse mix";
const char* const kNoDiffuse = "\t> Missing diffuse texture in slot 1 of mix in slot 1 of diffuse slot";
const char* const kNoLightMap = "\t> Missing lightmap texture";
const char* const kNoReflection = "\t> Missing reflection texture while having a specular texture";
} // namespace

// A missing piece does not end the test of the whole material. An empty one reports the absent mix
// and then the absent light map, but not the pieces inside the mix, which cannot be examined. A
// flat mix without burn reports both the burn and the inner mix.
TEST(shdVN2Compliance, GroundReportsEachMissingPieceInTestOrder)
{
    using Fill = std::function<void(shdStdmat&)>;
    // Fills the smallest complete ground material: a mix whose first sub-slot is another mix of
    // two maps and whose second is the burn map, plus a light map in slot 6. Specular and
    // reflection are optional, but a specular map in slot 5 requires a reflection map in slot 3.
    const Fill full = [](shdStdmat& m) {
        m.m_slots[0].m_map.reset(MixOf(MixOf(MapOf("grass.tga"), MapOf("dirt.tga")), MapOf("burn.tga")));
        m.m_slots[6].m_map.reset(MapOf("lm.tga"));
    };
    const struct
    {
        const char* what;
        Fill fill;
        std::vector<std::string> reports;
    } cases[] = {
        {"complete", full, {}},
        {"complete with specular and reflection", [&](shdStdmat& m) {
             full(m);
             m.m_slots[5].m_map.reset(MapOf("spec.tga"));
             m.m_slots[3].m_map.reset(new shdTexmapCube());
         }, {}},
        {"empty", [](shdStdmat&) {}, {kNoMix, kNoLightMap}},
        {"a plain diffuse", [](shdStdmat& m) {
             m.m_slots[0].m_map.reset(MapOf("grass.tga"));
             m.m_slots[6].m_map.reset(MapOf("lm.tga"));
         }, {kNoMix}},
        {"a flat mix without burn", [](shdStdmat& m) {
             m.m_slots[0].m_map.reset(MixOf(MapOf("grass.tga"), nullptr));
             m.m_slots[6].m_map.reset(MapOf("lm.tga"));
         }, {kNoBurn, kNoInnerMix}},
        {"an inner mix without dirt", [](shdStdmat& m) {
             m.m_slots[0].m_map.reset(MixOf(MixOf(MapOf("grass.tga"), nullptr), MapOf("burn.tga")));
             m.m_slots[6].m_map.reset(MapOf("lm.tga"));
         }, {kNoDiffuse}},
        {"an inner mix without diffuse", [](shdStdmat& m) {
             m.m_slots[0].m_map.reset(MixOf(MixOf(nullptr, MapOf("dirt.tga")), MapOf("burn.tga")));
         }, {kNoDiffuse, kNoLightMap}},
        {"specular without reflection", [&](shdStdmat& m) {
             full(m);
             m.m_slots[5].m_map.reset(MapOf("spec.tga"));
         }, {kNoReflection}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        shdStdmat mat;
        c.fill(mat);
        kxErrorCapture capture({kxERR_TRACE});
        // The silent call has to come first. Reports accumulate in the capture, so after the
        // reporting call it could no longer be shown that this one left nothing behind.
        EXPECT_EQ(shdVN2Loader::IsGroundCompliant(mat, false), c.reports.empty());
        EXPECT_TRUE(capture.Reports().empty()) << "the silent test reports nothing";
        EXPECT_EQ(shdVN2Loader::IsGroundCompliant(mat, true), c.reports.empty());
        // Compares the full list, which checks the order of the reports and that there are no
        // extra ones.
        EXPECT_EQ(capture.Texts(kxERR_TRACE), c.reports);
    }
}

// A shader's parameter handles are found in the effect it draws with: again when that effect is
// another one, null for a name the effect lacks.
TEST(shdVN2Handles, AreFoundAgainInAnotherEffectAndNullForAMissingName)
{
    const char* const text = "float4 Ambient;\nstruct L { float4 Color; };\nL LightArray[2];\ntechnique T { pass { } }\n";
    // Ambient is declared second here and LightArray is absent, so handles kept from the first
    // effect would not do for this one.
    const char* const other = "float Unused;\nfloat4 Ambient;\ntechnique T { pass { } }\n";
    std::string errors;
    std::unique_ptr<pl3DEffect> a, b;
    ASSERT_TRUE(pl3DEffect::Parse(text, uint32_t(std::strlen(text)), nullptr, nullptr, errors, a)) << errors;
    ASSERT_TRUE(pl3DEffect::Parse(other, uint32_t(std::strlen(other)), nullptr, nullptr, errors, b)) << errors;
    static const char* const kNames[3] = {"Ambient", "LightArray[1].Color", "Missing"};
    // The template argument has to match the length of kNames, as handle i belongs to name i.
    shdVN2Handles<3> handles;
    handles.Keep(a.get(), kNames);
    EXPECT_EQ(handles[0], a->GetParameterByName(nullptr, "Ambient"));
    EXPECT_EQ(handles[1], a->GetParameterByName(nullptr, "LightArray[1].Color"));
    EXPECT_EQ(handles[2], nullptr);
    // The same object is reused with the second effect on purpose: a handle that was valid before
    // must turn null when its name does not exist in the new effect.
    handles.Keep(b.get(), kNames);
    EXPECT_EQ(handles[0], b->GetParameterByName(nullptr, "Ambient"));
    EXPECT_EQ(handles[1], nullptr);
    const float value[4] = {1, 2, 3, 4};
    shdVN2Common::SetVector(b.get(), handles[0], value); // reaches the effect drawn with
    shdVN2Common::SetVector(b.get(), handles[1], value); // a missing parameter: nothing
    float back[4] = {};
    ASSERT_EQ(b->GetFloatArray(handles[0], back, 4), pl3D_OK);
    // Reading the value back from b shows that the write went to the second effect and that the
    // call with the null handle did not disturb it.
    EXPECT_EQ(back[3], 4.0f);
    // Without an effect there is nothing to look up, so earlier handles must be dropped and not
    // kept pointing into an effect that may be gone.
    handles.Keep(nullptr, kNames);
    EXPECT_EQ(handles[0], nullptr);
}

// Here a single mix of paint and burn and a reflection map are enough: no inner mix and no light
// map are asked for, unlike the ground. The missing burn and the missing cube are reported
// together, so one fault does not hide the other.
TEST(shdVN2Compliance, VehicleReportsEachMissingPiece)
{
    const struct
    {
        const char* what;
        // Allocated when the table is built and handed to the material in the loop. Each case can
        // therefore be run only once, and the pointer must not be used after its iteration.
        shdTexmap* diffuse;
        bool cube;
        std::vector<std::string> reports;
    } cases[] = {
        {"complete", MixOf(MapOf("paint.tga"), MapOf("burn.tga")), true, {}},
        {"a plain diffuse", MapOf("paint.tga"), true, {"Missing mix material in diffuse slot"}},
        {"a mix without its diffuse", MixOf(nullptr, MapOf("burn.tga")), true,
         {"Missing diffuse texture in slot 1 of mix in diffuse slot"}},
        {"a mix without burn and no cube", MixOf(MapOf("paint.tga"), nullptr), false,
         {"Missing burn texture in slot 2 of mix in diffuse slot", "Missing reflection texture"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        shdStdmat mat;
        mat.m_slots[0].m_map.reset(c.diffuse);
        if (c.cube)
            mat.m_slots[3].m_map.reset(new shdTexmapCube());
        kxErrorCapture capture({kxERR_TRACE});
        EXPECT_EQ(shdVN2Loader::IsVehicleCompliant(mat, true), c.reports.empty());
        EXPECT_EQ(capture.Texts(kxERR_TRACE), c.reports);
    }
}

// Both tests run on every material, so each row also shows that the other family refuses it. The
// plain building needs a two-slot map holding one complete mix and one plain map, in either order.
// The reflecting one needs the mix directly in slot 0, along with specular, cube and light map.
TEST(shdVN2Compliance, BuildingsNeedTheirLayersAndALightMap)
{
    const struct
    {
        const char* what;
        std::function<void(shdStdmat&)> fill;
        bool building, reflection;
    } cases[] = {
        {"two-slot map of mix and plain map, light map", [](shdStdmat& m) {
             m.m_slots[0].m_map.reset(TwoSlotOf(MixOf(MapOf("brick.tga"), MapOf("burn.tga")), MapOf("dirt.tga")));
             m.m_slots[6].m_map.reset(MapOf("lm.tga"));
         }, true, false},
        {"the same in the other order", [](shdStdmat& m) {
             m.m_slots[0].m_map.reset(TwoSlotOf(MapOf("dirt.tga"), MixOf(MapOf("brick.tga"), MapOf("burn.tga"))));
             m.m_slots[6].m_map.reset(MapOf("lm.tga"));
         }, true, false},
        {"no light map", [](shdStdmat& m) {
             m.m_slots[0].m_map.reset(TwoSlotOf(MixOf(MapOf("brick.tga"), MapOf("burn.tga")), MapOf("dirt.tga")));
         }, false, false},
        {"a mix without burn", [](shdStdmat& m) {
             m.m_slots[0].m_map.reset(TwoSlotOf(MixOf(MapOf("brick.tga"), nullptr), MapOf("dirt.tga")));
             m.m_slots[6].m_map.reset(MapOf("lm.tga"));
         }, false, false},
        {"two mixes, no plain map", [](shdStdmat& m) {
             m.m_slots[0].m_map.reset(TwoSlotOf(MixOf(MapOf("brick.tga"), MapOf("burn.tga")),
                                            MixOf(MapOf("brick.tga"), MapOf("burn.tga"))));
             m.m_slots[6].m_map.reset(MapOf("lm.tga"));
         }, false, false},
        {"reflecting: mix, specular, cube, light map", [](shdStdmat& m) {
             m.m_slots[0].m_map.reset(MixOf(MapOf("glass.tga"), MapOf("burn.tga")));
             m.m_slots[5].m_map.reset(MapOf("spec.tga"));
             m.m_slots[3].m_map.reset(new shdTexmapCube());
             m.m_slots[6].m_map.reset(MapOf("lm.tga"));
         }, false, true},
        {"reflecting without specular", [](shdStdmat& m) {
             m.m_slots[0].m_map.reset(MixOf(MapOf("glass.tga"), MapOf("burn.tga")));
             m.m_slots[3].m_map.reset(new shdTexmapCube());
             m.m_slots[6].m_map.reset(MapOf("lm.tga"));
         }, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        shdStdmat mat;
        c.fill(mat);
        EXPECT_EQ(shdVN2Loader::IsBuildingCompliant(mat), c.building);
        EXPECT_EQ(shdVN2Loader::IsReflectionBuildingCompliant(mat), c.reflection);
    }
}

// The committed demo materials hold what their meshes' game shaders draw with: no compliance report.
TEST(shdVN2Compliance, TheDemoMaterialsPassTheirFamiliesTests)
{
    const std::string demo = "Data/Gfx/Demo/Shaders/", truck = "Data/Gfx/Unit/FireVehicle/Shaders/";
    const struct
    {
        std::string path;
        // The lambdas give the tests one signature, since the building test takes no report flag.
        // Ground and vehicle ask for reports, so a failure also names the missing piece in the
        // capture.
        std::function<bool(const shdStdmat&)> compliant;
    } cases[] = {
        {demo + "ground.stdmat", [](const shdStdmat& m) { return shdVN2Loader::IsGroundCompliant(m, true); }},
        {demo + "wall.stdmat", [](const shdStdmat& m) { return shdVN2Loader::IsBuildingCompliant(m); }},
        {demo + "roof.stdmat", [](const shdStdmat& m) { return shdVN2Loader::IsBuildingCompliant(m); }},
        {truck + "truck_body.stdmat", [](const shdStdmat& m) { return shdVN2Loader::IsVehicleCompliant(m, true); }},
        {truck + "truck_glass.stdmat", [](const shdStdmat& m) { return shdVN2Loader::IsVehicleCompliant(m, true); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        shdStdmat mat;
        // An unreadable file must stop the test here, or the compliance check would judge a
        // material that was never filled.
        ASSERT_TRUE(ReadMaterial(c.path, mat));
        kxErrorCapture capture({kxERR_TRACE});
        EXPECT_TRUE(c.compliant(mat));
        EXPECT_TRUE(capture.Reports().empty());
    }
    // The fireman's shader takes its uniform from a plain diffuse map.
    shdStdmat uniform;
    ASSERT_TRUE(ReadMaterial("Data/Gfx/Unit/Fireman/Shaders/uniform.stdmat", uniform));
    // GetBitmap is asked for the diffuse slot directly, so a non-null answer is all this needs; no
    // compliance test is run for this material.
    EXPECT_NE(uniform.GetBitmap(shdStdmat::SLOT_DIFFUSE), nullptr);
}
