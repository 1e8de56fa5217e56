// The game's light-mapper settings: their defaults, the light-map name of a mesh by the level's
// background and its entity, the ground's size, the entity tests and the level block.
#include "DISPLAY/DisplayItem/diCoItem.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayWorld/dwLightMapperSettings.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Gives each test the settings and mission objects that the light-map names depend on, plus two
// entities of the same group that differ in type: an item and a static item.
class dwLightMaps : public weWorldFixture
{
protected:
    void SetUp() override
    {
        // The base fixture's world comes first and goes last; TearDown undoes these steps in
        // reverse.
        weWorldFixture::SetUp();
        settings = wbGlobalSettings::s_Create();
        settings->Register("LightmapsLoading", "1");
        mission = sbMissionSettings::s_Create();
        item.SetType(sbENTITY_ITEM);
        item.SetGroup(2);
        ASSERT_TRUE(item.AssignUID("item"));
        staticItem.SetType(sbENTITY_STATIC_ITEM);
        staticItem.SetGroup(2);
        ASSERT_TRUE(staticItem.AssignUID("static"));
    }
    void TearDown() override
    {
        sbMissionSettings::s_Destroy();
        wbGlobalSettings::s_Destroy();
        weWorldFixture::TearDown();
    }
    std::string Name(const char* mesh, void* object)
    {
        // The directory passed here turns up in none of the expected names, which shows that the
        // folder comes from the mission's background and not from the caller.
        return lightMaps.GetLightMapFileName(kxString(mesh), object, kxString("Data/Gfx/Elsewhere/")).GetText();
    }

    // Both objects are created and destroyed through their classes' static functions; these
    // pointers only borrow them and must not be deleted.
    wbGlobalSettings* settings = nullptr;
    sbMissionSettings* mission = nullptr;
    weEntity item, staticItem;
    dwLightMapperSettings lightMaps;
};
} // namespace

TEST_F(dwLightMaps, TheGameDefaultsTheParametersAndAGroundOf256)
{
    EXPECT_EQ(lightMaps.m_texelSize, 8.0f);
    EXPECT_EQ(lightMaps.m_maxDistance, 400.0f);
    EXPECT_EQ(lightMaps.m_int1, 1);
    EXPECT_EQ((std::vector<float>{float(lightMaps.m_int2), float(lightMaps.m_int3), float(lightMaps.m_int4),
                                  lightMaps.m_float1}),
              (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ((std::vector<float>{lightMaps.m_float2, lightMaps.m_float3, lightMaps.m_float4, lightMaps.m_float5}),
              (std::vector<float>{0.2f, 0.5f, 0.7f, 1.0f}));
    EXPECT_EQ(lightMaps.m_int5, 100);
    EXPECT_EQ(lightMaps.m_float6, 0.5f);
    EXPECT_EQ(lightMaps.m_int6, 8);
    EXPECT_EQ(lightMaps.m_int7, 2);
    EXPECT_EQ(lightMaps.m_sun, nullptr);
    // Starting at -1 shows that both sizes are really written. The second call starts from 256 and
    // has to overwrite that with 0 for a mesh that is not ground.
    int32_t width = -1, height = -1;
    lightMaps.GetLightMapSize(kxString("VGD_Level_tile_0_1"), width, height);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 256);
    lightMaps.GetLightMapSize(kxString("Wall"), width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST_F(dwLightMaps, ALightMapIsNamedByTheBackgroundTheMeshAndItsEntity)
{
    const std::string uid = std::to_string(item.GetUID());
    // A UID of 0 would make the item's name equal to the shared name ending in _0, and the cases
    // below could not tell them apart.
    ASSERT_NE(item.GetUID(), 0u);
    const struct
    {
        // The background splits at its slash or backslash into folder and scene: D/S gives
        // Data/Gfx/D and S.
        const char* background;
        const char* mesh;
        // Only the item puts its UID in the name; a static item or no object gives 0. The pointer
        // value 1 is no real object and must also give 0 without being read. Ground meshes ignore
        // the object, so all tiles of a scene share one GROUND map.
        void* object;
        std::string name;
    } cases[] = {
        {"D/S", "M", &item, "Data/Gfx/D/lightmaps/VLM_S_M_" + uid + ".dds"},
        {"D/S", "M", &staticItem, "Data/Gfx/D/lightmaps/VLM_S_M_0.dds"},
        {"D/S", "M", nullptr, "Data/Gfx/D/lightmaps/VLM_S_M_0.dds"},
        {"D/S", "M", reinterpret_cast<void*>(uintptr_t(1)), "Data/Gfx/D/lightmaps/VLM_S_M_0.dds"},
        {"D/S", "VGD_S_tile_2_3", &item, "Data/Gfx/D/lightmaps/VLM_S_GROUND.dds"},
        {"D\\S", "M", nullptr, "Data/Gfx/D/lightmaps/VLM_S_M_0.dds"},
        // Without a folder the scene's directory is "Data/Gfx", never "." (out of the data).
        {"S", "M", &item, "Data/Gfx/lightmaps/VLM_S_M_" + uid + ".dds"},
        {"S", "VGD_S", nullptr, "Data/Gfx/lightmaps/VLM_S_GROUND.dds"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.background) + " " + c.mesh);
        mission->background = c.background;
        EXPECT_EQ(Name(c.mesh, c.object), c.name);
    }

    // With loading switched off, every mesh, ground or not, gets the same placeholder name that a
    // refused path gets.
    settings->Set("LightmapsLoading", "0");
    EXPECT_EQ(Name("M", &item), "__.___");
    EXPECT_EQ(Name("VGD_S", nullptr), "__.___");
}

TEST_F(dwLightMaps, ANameThatWouldLeaveTheDataFolderIsRefused)
{
    kxErrorCapture capture({kxERR_FAILED});
    // The climb out of the folder is tried once through the background and once through the mesh
    // name; each refusal must leave exactly one report.
    mission->background = "../../etc/S";
    EXPECT_EQ(Name("M", nullptr), "__.___");
    mission->background = "D/S";
    EXPECT_EQ(Name("../../M", nullptr), "__.___");
    EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), 2u);
}

TEST_F(dwLightMaps, OnlyStaticItemsAndEntitiesWithoutTheirGraphicsTakePartInLightMapping)
{
    EXPECT_TRUE(lightMaps.IsLit(nullptr));
    EXPECT_TRUE(lightMaps.IsLit(&staticItem));
    EXPECT_FALSE(lightMaps.IsLit(&item)) << "neither an item nor a unit display";

    diCoItem display;
    display.weComponent::Init(nullptr, nullptr, weCOMP_DI_ITEM); // the type alone, no graphics built
    // The component is a local of this test while the entity belongs to the fixture, so it has to
    // be removed again before the test returns.
    item.AddComponent(&display);
    EXPECT_TRUE(lightMaps.IsLit(&item)) << "an item display without its node";
    sgGraphic node;
    // With a node the display counts as having its graphics, and the item then drops out of both
    // lighting and shadowing.
    display.SetNode(&node);
    EXPECT_FALSE(lightMaps.IsLit(&item));
    EXPECT_FALSE(lightMaps.IsShadowed(&item));
    // The node was declared after the display and is destroyed before it, so it is detached while
    // both still exist.
    display.SetNode(nullptr);
    item.RemoveComponent(&display);

    weEntity unit;
    unit.SetType(sbENTITY_FIREMAN);
    duCoUnit unitDisplay;
    unitDisplay.weComponent::Init(nullptr, nullptr, weCOMP_DU_UNIT);
    unit.AddComponent(&unitDisplay);
    EXPECT_TRUE(lightMaps.IsLit(&unit)) << "a unit display without its actor";
    EXPECT_TRUE(lightMaps.IsShadowed(&unit));
    // The display is destroyed before the unit, which would otherwise keep a pointer to it.
    unit.RemoveComponent(&unitDisplay);

    sgGraphic ground, wall;
    ground.SetName(kxString("VGD_Level_tile_0_0"));
    wall.SetName(kxString("GROUND_Wall"));
    EXPECT_TRUE(lightMaps.IsGround(ground));
    EXPECT_FALSE(lightMaps.IsGround(wall)) << "the game's ground is named VGD_";
    EXPECT_FALSE(lightMaps.IsSun(wall)) << "no stored sun";
}

TEST_F(dwLightMaps, TheLevelBlockRoundTripsAndReportsItsErrors)
{
    // Each stored field gets a value other than its default, so a field that is skipped on reading
    // shows up as the default.
    dwLightMapperSettings written;
    written.m_texelSize = 4.0f;
    written.m_maxDistance = 900.0f;
    written.m_int1 = 0;
    written.m_int5 = 7;
    written.m_float6 = 0.25f;
    written.m_int6 = 3;
    written.m_int7 = 5;
    written.m_groundWidth = 512;
    written.m_groundHeight = 1024;
    written.m_float2 = 0.9f; // colours are not stored
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(written.LevelSerialize(out));
    // The block is 42 bytes: a 4-byte BEGIN tag, a version byte, nine fields (eight of four bytes
    // and one of a single byte) and a 4-byte END tag. A new field changes this sum and the offsets
    // patched below.
    ASSERT_EQ(out.GetSize(), 4u + 1u + 4u + 4u + 1u + 4u * 6u + 4u);
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());

    // Takes its bytes by value, so a case can be read without touching the original block. The
    // capture lives only around this one read, and the reports of the previous read are replaced.
    const auto read = [](std::vector<uint8_t> data, dwLightMapperSettings& into, std::vector<std::string>& reports) {
        kxStreamBin in;
        in.CopyFrom(data.data(), uint32_t(data.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        kxErrorCapture capture({kxERR_FAILED});
        const bool ok = into.LevelSerialize(in);
        reports = capture.Texts(kxERR_FAILED);
        return ok;
    };
    std::vector<std::string> reports;
    dwLightMapperSettings back;
    ASSERT_TRUE(read(bytes, back, reports));
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(back.m_texelSize, 4.0f);
    EXPECT_EQ(back.m_maxDistance, 900.0f);
    EXPECT_EQ(back.m_int1, 0);
    EXPECT_EQ(back.m_int5, 7);
    EXPECT_EQ(back.m_float6, 0.25f);
    EXPECT_EQ(back.m_int6, 3);
    EXPECT_EQ(back.m_int7, 5);
    EXPECT_EQ(back.m_groundWidth, 512);
    EXPECT_EQ(back.m_groundHeight, 1024);
    // The writer held 0.9; the reader keeps its own default because colours are left out of the
    // block.
    EXPECT_EQ(back.m_float2, 0.2f);

    const struct
    {
        // A wrong version or tag is reported, yet the read goes on, returns true and fills in the
        // ground width of 512. A block that ends too early returns false without a report.
        const char* name;
        std::vector<uint8_t> data;
        bool result;
        std::vector<std::string> reports;
        int32_t groundWidth;
    } cases[] = {
        {"a newer version, read with this layout",
         [&] {
             auto b = bytes;
             // Byte 4 is the version, straight after the 4-byte BEGIN tag.
             b[4] = 1;
             return b;
         }(),
         true, {"Incompatible file version. Unable to load file"}, 512},
        {"a wrong BEGIN tag", [&] {
             auto b = bytes;
             b[0] = 0;
             return b;
         }(),
         true, {"File Error : Invalid BEGIN Tag"}, 512},
        {"a wrong END tag", [&] {
             auto b = bytes;
             b.back() = 0;
             return b;
         }(),
         true, {"File Error : Invalid END Tag"}, 512},
        {"cut before the ground size", std::vector<uint8_t>(bytes.begin(), bytes.end() - 12), false, {}, 256},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, so no value from an earlier read can pass for one that was
        // loaded.
        dwLightMapperSettings into;
        EXPECT_EQ(read(c.data, into, reports), c.result);
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(into.m_groundWidth, c.groundWidth);
    }
}
