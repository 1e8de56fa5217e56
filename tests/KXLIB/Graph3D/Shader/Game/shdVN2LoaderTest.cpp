// The game shader registry without a device: the key domains fold onto tables of the sizes the
// effect files are built for, the generated key lists are those tables in order, lookups hash and
// answer, a missing key is reported once per table, and shared buffers are keyed per piece.
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Keys.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "PLATFORM/Device3D/pl3DEffect.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace shdVN2Key;

namespace
{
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
    shdVN2Loader loader(nullptr, kxString(""));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(shdVN2GetTableDesc(c.table).name);
        const auto keys = shdVN2EnumerateKeys(c.table);
        EXPECT_EQ(keys.size(), c.size);
        const shdVN2TechniqueTable& table = loader.GetTable(c.table);
        ASSERT_EQ(table.GetCount(), c.size); // the committed lists are the enumeration
        for (size_t i = 0; i < keys.size(); ++i)
        {
            std::vector<uint8_t> folded = keys[i];
            shdVN2Normalize(c.table, folded.data());
            EXPECT_EQ(folded, keys[i]) << "a listed key is already folded";
            EXPECT_EQ(table.Find(keys[i].data()), int32_t(i));
        }
    }
}

TEST(shdVN2Keys, GroundTablesKeepTheirListedOrder)
{
    const std::vector<std::vector<uint8_t>> vs = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    const std::vector<std::vector<uint8_t>> ps = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0},
                                                  {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
    EXPECT_EQ(shdVN2EnumerateKeys(shdVN2_GROUND_VS), vs);
    EXPECT_EQ(shdVN2EnumerateKeys(shdVN2_GROUND_PS), ps);
}

TEST(shdVN2Keys, FoldingRules)
{
    const struct
    {
        shdVN2Table table;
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
        std::vector<uint8_t> key = c.in;
        shdVN2Normalize(c.table, key.data());
        EXPECT_EQ(key, c.out) << shdVN2GetTableDesc(c.table).name;
    }
}

TEST(shdVN2Loader, ABucketIsTheDoublingXorHashModuloAHundred)
{
    const uint8_t a[3] = {1, 1, 0};             // 1, 3, 6
    const uint8_t b[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}; // 1023
    const uint8_t c[2] = {200, 7};             // 400 ^ 7 = 407
    EXPECT_EQ(shdVN2TechniqueTable::Bucket(a, 3), 6u);
    EXPECT_EQ(shdVN2TechniqueTable::Bucket(b, 10), 23u);
    EXPECT_EQ(shdVN2TechniqueTable::Bucket(c, 2), 7u);
}

TEST(shdVN2Loader, EveryKeyOfEveryDomainAnswersAValidIndexUnreported)
{
    shdVN2Loader loader(nullptr, kxString(""));
    kxErrorCapture capture({kxERR_ASSERT});
    for (uint32_t t = shdVN2_FIREMAN_VS; t < shdVN2_TABLE_COUNT; ++t)
    {
        const shdVN2TableDesc& desc = shdVN2GetTableDesc(shdVN2Table(t));
        std::vector<uint8_t> key(desc.size, 0);
        for (;;)
        {
            std::vector<uint8_t> copy = key;
            const int32_t index = loader.Lookup(shdVN2Table(t), copy.data());
            ASSERT_GE(index, 0);
            ASSERT_LT(uint32_t(index), loader.GetTable(shdVN2Table(t)).GetCount());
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

TEST(shdVN2Loader, AMissingKeyAnswersZeroReportedOncePerTable)
{
    shdVN2Loader loader(nullptr, kxString(""));
    kxErrorCapture capture({kxERR_ASSERT});
    uint8_t ground[2] = {2, 1};
    EXPECT_EQ(loader.GetGroundVertexShader(ground), 0);
    EXPECT_EQ(loader.GetGroundVertexShader(ground), 0);
    uint8_t pixel[3] = {0, 0, 7};
    EXPECT_EQ(loader.GetGroundPixelShader(pixel), 0);
    ASSERT_EQ(capture.Reports().size(), 2u);
    EXPECT_NE(capture.Reports()[0].text.find("GroundVS"), std::string::npos);
    EXPECT_NE(capture.Reports()[1].text.find("GroundPS"), std::string::npos);
    // The fireman's key bytes beyond their domain are folded, not missing.
    uint8_t fireman[8] = {200, 200, 0, 1, 0, 0, 0, 0};
    const int32_t index = loader.GetFiremanVertexShader(fireman);
    EXPECT_EQ(fireman[0], 2);
    EXPECT_EQ(fireman[1], 4);
    EXPECT_EQ(index, loader.GetTable(shdVN2_FIREMAN_VS).Find(fireman));
    EXPECT_EQ(capture.Reports().size(), 2u);
}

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
    b.firstIndex = 30, b.endIndex = 60; // the same first vertex, other triangles
    const kxString nameA = shdVN2Loader::SharedBufferName(a);
    EXPECT_STRNE(nameA.GetText(), shdVN2Loader::SharedBufferName(b).GetText());
    EXPECT_STRNE(nameA.GetText(), shdVN2Loader::SharedBufferName(c).GetText()); // another mesh data of the same name
    EXPECT_STREQ(nameA.GetText(), shdVN2Loader::SharedBufferName(a).GetText());

    EXPECT_EQ(loader.FindSharedBuffers(nameA), nullptr);
    auto* record = new shdVN2SharedBuffers;
    loader.AddSharedBuffers(record, nameA);
    loader.AddSharedBuffers(new shdVN2SharedBuffers, shdVN2Loader::SharedBufferName(b));
    EXPECT_EQ(loader.FindSharedBuffers(nameA), record);
    EXPECT_EQ(loader.GetSharedBufferCount(), 2u);
    loader.ReleaseSharedBuffers();
    EXPECT_EQ(loader.GetSharedBufferCount(), 0u);
    EXPECT_EQ(loader.FindSharedBuffers(nameA), nullptr);
}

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

TEST(shdVN2Loader, TheSingletonLivesWithTheLoader)
{
    {
        shdVN2Loader loader(nullptr, kxString(""));
        EXPECT_EQ(shdVN2Loader::s_GetInstance(), &loader);
    }
    EXPECT_EQ(shdVN2Loader::s_GetInstance(), nullptr);
}

TEST(shdVN2Effects, TheCommittedEffectsHoldTheirTechniquesArraysAndVersions)
{
    const struct
    {
        const char* file;
        uint32_t t0, t1;
        const char* vertexArray;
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
            EXPECT_NE(text.find(declaration), std::string::npos) << declaration;
        }
    }
}
} // namespace
