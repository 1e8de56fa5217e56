// The game material loaders on a real device: the game shader each mesh-data name gets, the
// compliance reports and their fallbacks, the loaders' order in the shader bank, and the water shader
// (its flat pass below pixel shader 1.1, the reflection tinted by the water colour above, the shadow
// it receives only from colour shadow maps).
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshLoadParams.h"
#include "KXLIB/Graph3D/Mesh/mshMesh.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Building.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Cursor.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Fireman.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Ground.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Item.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2ReflectionBuilding.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Vehicle.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Water.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2WaterLoader.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
// The fixture builds its device with this size, and the tests that check a colour read Pixel(16,
// 16), so a change here must keep that point well inside the target.
constexpr int32_t kSize = 32;
// These use the Direct3D version encoding: 0xFFFF in the high word marks a pixel shader, then come
// the major and the minor byte, so 0xFFFF0200 is 2.0. Version 1.1 would be 0xFFFF0101, which puts
// one constant on each side of the limit where the water changes its drawing.
constexpr uint32_t PS_1_0 = 0xFFFF0100u, PS_2_0 = 0xFFFF0200u;

// The result is a raw pointer that the caller must hand to an owner, here the reset of a slot's
// map. Names such as "@ 200 100 50 255" describe a plain colour, so these materials need no image
// on disk.
shdTexmapBitmap* MapOf(const char* file)
{
    auto* map = new shdTexmapBitmap();
    map->m_fileName = file;
    return map;
}

// Takes ownership of both maps and returns an unowned mix. As a mix is itself a shdTexmap, calls
// can be nested, which is how the ground case below puts a mix inside a mix.
shdTexmapMix* MixOf(shdTexmap* first, shdTexmap* second)
{
    auto* mix = new shdTexmapMix();
    mix->m_slots[0].m_map.reset(first);
    mix->m_slots[1].m_map.reset(second);
    return mix;
}

// A cube of six face files, written as one-colour images the first time.
shdTexmapCube* CubeOf(const uint32_t faces[6])
{
    auto* cube = new shdTexmapCube();
    for (int i = 0; i < 6; ++i)
    {
        // The name holds the colour as a decimal number: 0x00FF00 is 65280 and gives
        // face65280.tga. Equal faces therefore share one file, and a file left in the working
        // folder by an earlier call is used again without being rewritten.
        const std::string name = "face" + std::to_string(faces[i]) + ".tga";
        if (!std::filesystem::exists(name))
        {
            mgImageClass image;
            image.Create(4, 4, 10);
            for (int32_t p = 0; p < 16; ++p)
            {
                uint8_t* px = image.GetPixels() + p * 4;
                // The bytes go in lowest first, as blue, green, red and alpha, so the face colour
                // 0xFF0000 is stored as 0, 0, 255, 255.
                px[0] = uint8_t(faces[i]);
                px[1] = uint8_t(faces[i] >> 8);
                px[2] = uint8_t(faces[i] >> 16);
                px[3] = 255;
            }
            // This has to be an EXPECT, because the ASSERT macros return without a value and
            // cannot be used in a function that returns a pointer.
            EXPECT_TRUE(image.Save(kxString(name.c_str()))) << name;
        }
        // One entry is added for each face even when the names repeat, so the list has six names
        // in the order of the array.
        cube->m_faces.push_back(kxString(name.c_str()));
    }
    return cube;
}

// With six equal faces the reflected colour does not depend on the direction of the reflection, so
// a test can work out the exact pixel without knowing the view.
const uint32_t kGreenFaces[6] = {0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00};

// Each flag fills its own slot and a false one leaves that slot empty, which lets the tests build
// water that lacks just its bump map or just its reflection cube.
void WaterMaterial(shdStdmat& mat, bool bump, bool cube)
{
    if (bump)
        mat.m_slots[shdStdmat::SLOT_BUMP].m_map.reset(MapOf("@ 128 128 128 255"));
    if (cube)
        mat.m_slots[shdStdmat::SLOT_REFLECTION].m_map.reset(CubeOf(kGreenFaces));
}

// The loaders' own lines among the reports (the families report their maps apart).
std::vector<std::string> LoaderReports(const kxErrorCapture& capture)
{
    std::vector<std::string> out;
    // A search with rfind limited to position 0 can match only at the front, so each test here
    // means "starts with". The kept texts stay in the order they were captured, and the tests
    // compare that order too.
    for (const std::string& text : capture.Texts(kxERR_TRACE))
        if (text.rfind("Material", 0) == 0 || text.rfind("\t>", 0) == 0 || text.rfind("Missing", 0) == 0)
            out.push_back(text);
    return out;
}

// SetUp makes the device but not the loaders. Each test calls MakeLoaders itself, because the
// pixel shader version has to be chosen before they exist.
class shdVN2Loaders : public mgSquareDevice
{
protected:
    shdVN2Loaders() : mgSquareDevice(kSize) {}
    void SetUp() override
    {
        mgSquareDevice::SetUp();
        // The loaders name their effects from the game's working folder.
        std::error_code ignored;
        // The link stays in the working folder, so later tests find it and skip this step. A
        // failure to create it is swallowed here and shows up only in the tests that open files
        // below Data.
        if (!std::filesystem::exists("Data"))
            std::filesystem::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data", "Data", ignored);
    }
    void TearDown() override
    {
        // The loaders were built on the engine's dispDev and hold textures made with it, so the
        // fixture gives up its references before the base class takes the device down.
        game.reset();
        water.reset();
        mgSquareDevice::TearDown();
    }
    void MakeLoaders(uint32_t pixelShaderVersion)
    {
        // The engine settings come before the two constructors, so anything a loader reads while
        // it is being built already has the value the test asked for.
        m_engine->SetPixelShaderVersion(pixelShaderVersion);
        m_engine->GetTextureCtrl()->SetFormatMode(1);
        m_engine->GetTextureCtrl()->SetSettingsFlag(false);
        dispDev* dev = m_engine->GetDispDev();
        // This object becomes the one that s_GetInstance returns, so a test should call
        // MakeLoaders once and not keep two water loaders side by side.
        water = std::make_shared<shdVN2WaterLoader>(dev, kxString(""));
        game = std::make_shared<shdVN2Loader>(dev, kxString(""));
    }
    // A full-screen quad at depth z, vertices 100 to 103 of a mesh of 104, facing the eye.
    void Quad(mgTriMeshdata& data, shdLoadDesc& desc, float z)
    {
        // Only the last four of the 104 vertices are filled. The piece thus starts at vertex 100,
        // and code that took firstVertex for 0 would read the unused ones and draw nothing useful.
        data.positions.resize(104);
        data.normals.resize(104);
        data.texCoords[0].resize(104);
        const float xy[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (int i = 0; i < 4; ++i)
        {
            data.positions[100 + i] = mmPnt3<float>(xy[i][0], xy[i][1], z);
            data.normals[100 + i] = mmPnt3<float>(0, 0, -1);
            // The four corners share one texture coordinate, so a map is sampled at a single point
            // and its colour is the same all over the quad.
            data.texCoords[0][100 + i] = mmPnt2<float>{0.5f, 0.5f};
        }
        indices.clear();
        // The two triangles are 100, 101, 102 and 100, 102, 103. The numbers count from the start
        // of the mesh, not from firstVertex.
        for (uint16_t i : {100, 101, 102, 100, 102, 103})
            indices.push_back(i);
        // The descriptor stores addresses, so the caller's mesh data and the fixture's index list
        // must live as long as the descriptor is used. A name given to the data after this call is
        // still seen through it.
        desc.meshData = &data;
        desc.indices = &indices;
        desc.firstIndex = 0;
        // The index range ends one past its last entry (0 to 5 are used), while lastVertex below
        // names the last vertex itself.
        desc.endIndex = 6;
        desc.firstVertex = 100;
        desc.lastVertex = 103;
    }
    void Clear(uint32_t colour)
    {
        // Depth is cleared to 1.0 so that a quad at 0.5 can pass the depth test on each new draw.
        // A failing ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, colour, 1.0f, 0), pl3D_OK);
    }
    static void Draw(shdShader& shader, dispPluginList* context = nullptr)
    {
        // Culling is switched off in every pass of the shader, so the winding of the quad cannot
        // hide it.
        for (uint32_t i = 0; i < shader.GetPassCount(); ++i)
            shader.GetPass(i)->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
        // Begin decides how many passes run this time, which may be fewer than GetPassCount: the
        // programmable water has two but begins one when it gets no shadow. If Begin gives 0, End
        // is not called.
        const int32_t n = shader.Begin(context);
        for (int32_t i = 0; i < n; ++i)
            shader.RenderPass(i);
        if (n > 0)
            shader.End();
    }
    static bool Near(uint32_t pixel, uint32_t expected, int tolerance = 2)
    {
        // The three low bytes are compared one by one and the alpha byte is left out. With a
        // tolerance of 2, 0x02CA01 counts as near 0x00CC00, but 0x00C900 does not, as its green is
        // 3 away. The casts to int keep the difference from wrapping below zero.
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((pixel >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
                return false;
        return true;
    }

    std::shared_ptr<shdVN2WaterLoader> water;
    std::shared_ptr<shdVN2Loader> game;
    // Kept in the fixture because descriptors point to it. Each call of Quad fills it with the
    // same six values, so several descriptors can share it.
    kxVector<uint16_t> indices;
};
} // namespace

// ------------------------------------------------------------------------------------ game loader
TEST_F(shdVN2Loaders, EachMeshDataNameGetsItsFamilyAndAFailedTestFallsBackWithItsReports)
{
    MakeLoaders(PS_2_0);
    using Fill = std::function<void(shdStdmat&)>;
    // The mix and the light map sit together in a multi map in slot 0. This layout gives the plain
    // building shader, also for the room names.
    const Fill building = [](shdStdmat& m) {
        auto* multi = new shdTexmapMulti();
        multi->m_slots[0].m_map.reset(MixOf(MapOf("@ 200 100 50 255"), MapOf("@ 0 0 0 255")));
        multi->m_slots[1].m_map.reset(MapOf("@ 255 255 255 255"));
        m.m_slots[0].m_map.reset(multi);
        m.m_slots[6].m_map.reset(MapOf("@ 128 128 128 255"));
    };
    // Here the mix is directly in slot 0, the light map has its own slot 5, and slot 3 holds a
    // cube. The same room name with this layout gives the reflecting building shader, so the
    // material decides between the two.
    const Fill reflecting = [](shdStdmat& m) {
        m.m_slots[0].m_map.reset(MixOf(MapOf("@ 200 100 50 255"), MapOf("@ 0 0 0 255")));
        m.m_slots[5].m_map.reset(MapOf("@ 255 255 255 255"));
        m.m_slots[3].m_map.reset(CubeOf(kGreenFaces));
        m.m_slots[6].m_map.reset(MapOf("@ 128 128 128 255"));
    };
    // A mix in slot 0 and a cube in slot 3 are the two things a vehicle is tested for; the plain
    // material below lacks both and earns a report line for each.
    const Fill vehicle = [](shdStdmat& m) {
        m.m_slots[0].m_map.reset(MixOf(MapOf("@ 200 0 0 255"), MapOf("@ 0 0 0 255")));
        m.m_slots[3].m_map.reset(CubeOf(kGreenFaces));
    };
    const Fill plain = [](shdStdmat& m) { m.m_slots[0].m_map.reset(MapOf("@ 200 100 50 255")); };
    const Fill groundWithoutLightMap = [](shdStdmat& m) {
        m.m_slots[0].m_map.reset(MixOf(MixOf(MapOf("@ 1 2 3 255"), MapOf("@ 4 5 6 255")), MapOf("@ 0 0 0 255")));
    };
    const std::string notVehicle = "Material [Paint] in Node [VN2BurnItem] is not vehicle compliant";
    // Each row gives a name, a material, the exact shader class and the report lines in order. A
    // failed building or burning item turns into a plain item, while ground without a light map is
    // reported but stays ground. "VN2Water" means nothing to this loader and gives an item without
    // a report. The type_info references are sound because those objects live as long as the
    // program.
    const struct
    {
        const char* name;
        Fill fill;
        const std::type_info& family;
        std::vector<std::string> reports;
    } cases[] = {
        {"VN2Building", building, typeid(shdVN2Building), {}},
        {"vn2room", building, typeid(shdVN2Building), {}},
        {"VN2ROOM", reflecting, typeid(shdVN2ReflectionBuilding), {}},
        {"VN2Building", plain, typeid(shdVN2Item), {"Material [Paint] in Node [VN2Building] is not building compliant"}},
        {"VN2Ground", groundWithoutLightMap, typeid(shdVN2Ground),
         {"Material [Paint] in Node [VN2Ground] is not ground compliant", "\t> Missing lightmap texture"}},
        {"VN2Vehicle", vehicle, typeid(shdVN2Vehicle), {}},
        {"VN2BurnItem", plain, typeid(shdVN2Item), {notVehicle, "Missing mix material in diffuse slot", "Missing reflection texture"}},
        {"VN2Fireman", plain, typeid(shdVN2Fireman), {}},
        {"VN2Cursor", plain, typeid(shdVN2Cursor), {}},
        {"VN2Water", plain, typeid(shdVN2Item), {}},
        {"Crate", plain, typeid(shdVN2Item), {}},
        {"", plain, typeid(shdVN2Item), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " as " + c.family.name());
        mgTriMeshdata data;
        shdLoadDesc desc;
        Quad(data, desc, 0.5f);
        data.name = c.name;
        shdStdmat mat;
        mat.m_name = "Paint";
        c.fill(mat);
        // Made inside the loop and before Load, so the reports compared below belong to this case
        // alone.
        kxErrorCapture capture({kxERR_TRACE});
        std::shared_ptr<shdShader> shader;
        game->Load(shader, mat, kxString("SHADERS/PAINT.STDMAT"), kxString(""), &desc);
        // The pointer must be checked first, since typeid on a null object throws instead of
        // failing the test.
        ASSERT_NE(shader, nullptr);
        // Comparing typeid demands the exact class; a dynamic_cast would also accept a class
        // derived from the expected one.
        EXPECT_EQ(typeid(*shader), c.family);
        EXPECT_EQ(LoaderReports(capture), c.reports);
        EXPECT_STREQ(data.name.GetText(), c.name) << "the shared mesh data keeps its name";
        // The mesh data of this case ends with the iteration, so the buffers the loader shares are
        // released before the next case brings its own data.
        game->ReleaseSharedBuffers();
    }

    // Without a descriptor there is nothing to build.
    shdStdmat mat;
    // The pointer starts out filled, so finding it null afterwards shows that Load clears it and
    // does not just leave it alone.
    std::shared_ptr<shdShader> shader = std::make_shared<shdShader>();
    game->Load(shader, mat, kxString("X.STDMAT"), kxString(""), nullptr);
    EXPECT_EQ(shader, nullptr);
    game->Load(shader, kxString("X.STDMAT"), 0, nullptr);
    EXPECT_EQ(shader, nullptr);
}

TEST_F(shdVN2Loaders, OnlyBuildingsRoomsVehiclesAndBurningItemsAreUniqueInAnyCase)
{
    MakeLoaders(PS_2_0);
    for (const char* name : {"VN2Building", "vn2building", "VN2Room", "vN2rOOM", "VN2Vehicle", "VN2VEHICLE", "VN2BurnItem",
                             "vn2burnitem"})
        EXPECT_TRUE(game->IsUnique(kxString(name))) << name;
    // "VN2Buildings" is in this list because the whole name has to match; one that merely begins
    // with a unique name is not unique.
    for (const char* name : {"VN2Ground", "VN2Fireman", "VN2Cursor", "VN2Water", "Crate", "", "VN2Buildings"})
        EXPECT_FALSE(game->IsUnique(kxString(name))) << name;
    // The water loader says no even to a name that the game loader treats as unique.
    EXPECT_FALSE(water->IsUnique(kxString("VN2Vehicle")));
}

// A vehicle material that fails its test makes that piece an item; the mesh data, shared by every
// mesh made from it, keeps its name, so the next mesh with a good material is still a vehicle.
TEST_F(shdVN2Loaders, AFailedVehicleForgetsItsNameOnlyForItsOwnPiece)
{
    MakeLoaders(PS_2_0);
    mgTriMeshdata data;
    shdLoadDesc first, second;
    // Both descriptors now point to the same mesh data and the same indices, as two meshes made
    // from one shared piece would.
    Quad(data, first, 0.5f);
    Quad(data, second, 0.5f);
    data.name = "VN2Vehicle";
    shdStdmat bad, good;
    // A plain map without a mix, and no cube in slot 3, so this material fails the vehicle test.
    bad.m_slots[0].m_map.reset(MapOf("@ 200 0 0 255"));
    good.m_slots[0].m_map.reset(MixOf(MapOf("@ 200 0 0 255"), MapOf("@ 0 0 0 255")));
    good.m_slots[3].m_map.reset(CubeOf(kGreenFaces));

    std::shared_ptr<shdShader> shader;
    {
        kxErrorCapture capture({kxERR_TRACE});
        game->Load(shader, bad, kxString("BAD.STDMAT"), kxString(""), &first);
    }
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(typeid(*shader), typeid(shdVN2Item));
    // The name is dropped in the descriptor and not in the shared data. Callers that ask for the
    // name through the failed descriptor get an empty text, which IsUnique then answers with
    // false.
    EXPECT_STREQ(first.GetMeshDataName().GetText(), "") << "the failed piece reads no name any more";
    EXPECT_FALSE(game->IsUnique(first.GetMeshDataName()));
    EXPECT_STREQ(data.name.GetText(), "VN2Vehicle");
    EXPECT_STREQ(second.GetMeshDataName().GetText(), "VN2Vehicle");
    // The pointer still holds the item from the first load, and this call has to replace it with
    // the vehicle.
    game->Load(shader, good, kxString("GOOD.STDMAT"), kxString(""), &second);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(typeid(*shader), typeid(shdVN2Vehicle));
    game->ReleaseSharedBuffers();
}

// Through the engine's shader bank, water loader first: a water material lacking its bump map is
// reported by the water loader and drawn as an item by the game loader; a complete one is water.
TEST_F(shdVN2Loaders, TheBankAsksTheWaterLoaderFirstThenTheGameLoader)
{
    MakeLoaders(PS_2_0);
    shdBank& bank = m_engine->GetEngineBank()->GetShaderBank();
    // Loaders are asked in the order they are added. With the game loader first, "VN2Water" would
    // come back as an item, as in the table of names above, and the water loader would not get its
    // turn.
    bank.AddLoader(water);
    bank.AddLoader(game);
    // The bank looks for textures in "../Textures/" beside the material.
    std::filesystem::create_directories("SHADERS");
    std::filesystem::create_directories("Textures");
    // Called for the file it writes and for that file's name. No material takes this cube, so the
    // test deletes it itself once the copies are made.
    shdTexmapCube* faces = CubeOf(kGreenFaces);
    std::filesystem::copy_file(faces->m_faces[0].GetText(), std::string("Textures/") + faces->m_faces[0].GetText(),
                               std::filesystem::copy_options::overwrite_existing);
    // The green face also serves as the bump map, since this test needs the file to be found and
    // does not look at its content.
    std::filesystem::copy_file(faces->m_faces[0].GetText(), "Textures/bump.tga", std::filesystem::copy_options::overwrite_existing);
    delete faces;
    const struct
    {
        const char* file;
        bool bump;
        const std::type_info& family;
        std::vector<std::string> reports;
    } cases[] = {
        {"SHADERS/POND.STDMAT", true, typeid(shdVN2Water), {}},
        {"SHADERS/DRY.STDMAT", false, typeid(shdVN2Item), {"Material from mesh <POND.MESHDATA> is not WATER compliant"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        {
            shdStdmat mat;
            WaterMaterial(mat, c.bump, true);
            // The cast is valid because WaterMaterial has just put a shdTexmapBitmap in this slot.
            // A real file name replaces the colour text so that the bank has to search its texture
            // folder for it.
            if (c.bump)
                static_cast<shdTexmapBitmap*>(mat.m_slots[shdStdmat::SLOT_BUMP].m_map.get())->m_fileName = "bump.tga";
            // The file object belongs to this inner block, so it is gone, and the material written
            // out, before the bank opens the same path.
            kxFile out(kxString(c.file), kxString("wb"));
            ASSERT_TRUE(out.IsOpen());
            ASSERT_TRUE(mat.Serialize(out));
        }
        mgTriMeshdata data;
        shdLoadDesc desc;
        Quad(data, desc, 0.5f);
        data.name = "VN2Water";
        const kxString suffix("POND.MESHDATA");
        // The descriptor keeps the address of the suffix, which is why it is a named local. When a
        // suffix is present the water loader's report names it, here POND.MESHDATA; the test that
        // sets none gets the mesh data's own name.
        desc.objectSuffix = &suffix;
        kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
        std::shared_ptr<shdShader> shader;
        bank.Load(shader, kxString(c.file), 0, 0, false, &desc);
        EXPECT_EQ(capture.Texts(kxERR_FAILED), std::vector<std::string>{}) << "every map found";
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(typeid(*shader), c.family);
        std::vector<std::string> reports;
        for (const std::string& text : capture.Texts(kxERR_TRACE))
            if (text.rfind("Material", 0) == 0)
                reports.push_back(text);
        EXPECT_EQ(reports, c.reports);
    }
    // The incomplete material was loaded last, so these also show that a refused material does not
    // clear the maps the water loader already shares.
    EXPECT_NE(water->GetReflectionCube(), nullptr);
    EXPECT_NE(water->GetBumpTexture(), nullptr);
}

// ------------------------------------------------------------------------------------ water loader
TEST_F(shdVN2Loaders, TheWaterLoaderAnswersOnlyCompleteWaterAndSharesItsMaps)
{
    MakeLoaders(PS_2_0);
    EXPECT_TRUE(shdVN2WaterLoader::s_Exists());
    EXPECT_EQ(shdVN2WaterLoader::s_GetInstance(), water.get());
    EXPECT_TRUE(water->IsProgrammable());
    EXPECT_FLOAT_EQ(water->GetDensity(), 0.8f);
    EXPECT_EQ(water->GetWaterColor(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(water->GetWave1Speed()[0], 1.1f);
    EXPECT_FLOAT_EQ(water->GetWave1Speed()[1], 0.2f);
    EXPECT_FLOAT_EQ(water->GetWave2Speed()[0], 1.0f);
    EXPECT_FLOAT_EQ(water->GetWave2Speed()[1], 0.0f);
    // "VN2Ground" is turned away without a report even with both maps, as a report is due only
    // when the name is right and a map is missing. "vn2water" is refused as well: this loader
    // compares case, unlike the game loader's unique names.
    const struct
    {
        const char* name;
        bool bump, cube, made;
        std::vector<std::string> reports;
    } cases[] = {
        {"VN2Water", true, true, true, {}},
        {"VN2Water", false, true, false, {"Material from mesh <VN2Water> is not WATER compliant"}},
        {"VN2Water", true, false, false, {"Material from mesh <VN2Water> is not WATER compliant"}},
        {"VN2Ground", true, true, false, {}},
        {"vn2water", true, true, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.bump ? " bump" : "") + (c.cube ? " cube" : ""));
        mgTriMeshdata data;
        shdLoadDesc desc;
        Quad(data, desc, 0.5f);
        data.name = c.name;
        shdStdmat mat;
        WaterMaterial(mat, c.bump, c.cube);
        kxErrorCapture capture({kxERR_TRACE});
        std::shared_ptr<shdShader> shader = std::make_shared<shdShader>();
        water->Load(shader, mat, kxString(""), &desc);
        EXPECT_EQ(shader != nullptr, c.made);
        if (shader)
        {
            EXPECT_EQ(typeid(*shader), typeid(shdVN2Water));
            EXPECT_EQ(shader->GetFlags(), uint32_t(shdShader::PASS_ALPHA));
        }
        // The texts are compared unfiltered here, so a trace line from any other source would fail
        // the case too.
        EXPECT_EQ(capture.Texts(kxERR_TRACE), c.reports);
    }
    std::shared_ptr<shdShader> shader = std::make_shared<shdShader>();
    water->Load(shader, shdStdmat(), kxString(""), nullptr);
    EXPECT_EQ(shader, nullptr);

    // A second water material replaces the shared bump map.
    const std::shared_ptr<mgTextureDx> first = water->GetBumpTexture();
    ASSERT_NE(first, nullptr);
    mgTriMeshdata data;
    shdLoadDesc desc;
    Quad(data, desc, 0.5f);
    data.name = "VN2Water";
    shdStdmat other;
    WaterMaterial(other, true, true);
    static_cast<shdTexmapBitmap*>(other.m_slots[shdStdmat::SLOT_BUMP].m_map.get())->m_fileName = "@ 10 10 10 255";
    water->Load(shader, other, kxString(""), &desc);
    EXPECT_NE(water->GetBumpTexture(), first);
}

// ----------------------------------------------------------------------------------- water shader
// Below pixel shader 1.1 the water is one flat colour, (64, 64, 180) at alpha 150, blended over what
// lies below in the alpha pass.
TEST_F(shdVN2Loaders, BelowPixelShader11WaterIsAFlatBlueAtAlpha150)
{
    MakeLoaders(PS_1_0);
    EXPECT_FALSE(water->IsProgrammable());
    mgTriMeshdata data;
    shdLoadDesc desc;
    Quad(data, desc, 0.5f);
    data.name = "VN2Water";
    shdStdmat mat;
    WaterMaterial(mat, true, true);
    std::shared_ptr<shdShader> shader;
    water->Load(shader, mat, kxString(""), &desc);
    ASSERT_NE(shader, nullptr);
    auto& flat = static_cast<shdVN2Water&>(*shader);
    EXPECT_FALSE(flat.IsProgrammable());
    EXPECT_EQ(flat.GetFlags(), uint32_t(shdShader::PASS_ALPHA));
    ASSERT_EQ(flat.GetPassCount(), 1u);
    // An effect may be absent at this shader level. If there is one, the technique must be its
    // "t1"; if not, the technique must be null.
    EXPECT_EQ(flat.GetTechnique(), flat.GetEffect() ? flat.GetEffect()->GetTechniqueByName("t1") : nullptr);
    // Three backgrounds are needed to see the blending: over a single colour, an opaque fill with
    // the right result would pass as well.
    for (const uint32_t below : {0x000000u, 0xC86432u, 0xFFFFFFu})
    {
        Clear(0xFF000000u | below);
        Draw(flat);
        // The weights 150 and 105 add up to 255, and the 127 rounds to the nearest value. Over
        // 0xC86432 the red is (64 * 150 + 200 * 105 + 127) / 255 = 120, the green 79 and the blue
        // 126. The parameter named water hides the fixture's loader inside this lambda.
        const auto blend = [&](int shift, uint32_t water) {
            const uint32_t b = (below >> shift) & 0xFF;
            return uint32_t((water * 150 + b * 105 + 127) / 255) << shift;
        };
        const uint32_t expected = blend(16, 64) | blend(8, 64) | blend(0, 180);
        EXPECT_TRUE(Near(Pixel(16, 16), expected)) << std::hex << Pixel(16, 16) << " for " << expected;
    }
}

// From pixel shader 1.1 on: the cube's reflection times the water colour (pixel constant c0), at the
// density's opacity seen from straight above; a normal map, once there, bends the reflection.
TEST_F(shdVN2Loaders, ProgrammableWaterTintsTheReflectionByTheWaterColourAtTheDensity)
{
    MakeLoaders(PS_2_0);
    mgTriMeshdata data;
    shdLoadDesc desc;
    Quad(data, desc, 0.5f);
    data.name = "VN2Water";
    shdStdmat mat;
    WaterMaterial(mat, true, true);
    std::shared_ptr<shdShader> shader;
    water->Load(shader, mat, kxString(""), &desc);
    ASSERT_NE(shader, nullptr);
    auto& pond = static_cast<shdVN2Water&>(*shader);
    ASSERT_TRUE(pond.IsProgrammable());
    ASSERT_TRUE(pond.IsValid());
    EXPECT_EQ(pond.GetTechnique(), pond.GetEffect()->GetTechniqueByName("t0"));
    // Both passes belong to the technique, but the second one runs only when a shadow is received.
    EXPECT_EQ(pond.GetPassCount(), 2u);
    EXPECT_NE(pond.GetWorldViewProjHandle(), nullptr);
    EXPECT_NE(pond.GetWorldHandle(), nullptr);

    // The colour is set after the shader was loaded and still has to reach it, so the shader must
    // take it from the loader when drawing. The value is in alpha, red, green, blue order, while
    // c0 receives red first: 0x80 becomes 128 / 255 in c0[0].
    water->SetWaterColor(0xFF80FF40u);
    Clear(0xFF000000u);
    Draw(pond);
    float c0[4] = {};
    // The count is in registers of four floats, so asking for one register fills the whole array.
    ASSERT_EQ(device->GetPixelShaderConstantF(0, c0, 1), pl3D_OK);
    EXPECT_FLOAT_EQ(c0[0], 128 / 255.0f);
    EXPECT_FLOAT_EQ(c0[1], 1.0f);
    EXPECT_FLOAT_EQ(c0[2], 64 / 255.0f);
    EXPECT_FLOAT_EQ(c0[3], 1.0f);
    float density = 0;
    ASSERT_EQ(pond.GetEffect()->GetFloatArray(pond.GetEffect()->GetParameterByName(nullptr, "Density"), &density, 1), pl3D_OK);
    EXPECT_FLOAT_EQ(density, 0.8f);
    float bumpScale = 0;
    ASSERT_EQ(pond.GetEffect()->GetFloatArray(pond.GetEffect()->GetParameterByName(nullptr, "BumpScale"), &bumpScale, 1), pl3D_OK);
    EXPECT_FLOAT_EQ(bumpScale, 1.0f);
    // Green faces x (0.5, 1, 0.25): green 255 at 0.8 over black.
    EXPECT_TRUE(Near(Pixel(16, 16), 0x00CC00u)) << std::hex << Pixel(16, 16);
    // A copy on the same piece draws the same.
    auto copy = std::make_shared<shdVN2Water>();
    copy->CopyFrom(shader);
    copy->CreateBuffer(desc);
    EXPECT_TRUE(copy->IsProgrammable());
    // Without a fresh clear, the pixel left by the first draw would satisfy the check even if the
    // copy drew nothing.
    Clear(0xFF000000u);
    Draw(*copy);
    EXPECT_TRUE(Near(Pixel(16, 16), 0x00CC00u)) << std::hex << Pixel(16, 16);

    // A normal map tilted towards +u sends the reflection to another face of a cube of six colours.
    const uint32_t faces[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    shdStdmat coloured;
    WaterMaterial(coloured, true, false);
    coloured.m_slots[shdStdmat::SLOT_REFLECTION].m_map.reset(CubeOf(faces));
    // White leaves the colours of the faces as they are, so the pixels can be matched to a face
    // further down.
    water->SetWaterColor(0xFFFFFFFFu);
    // This puts a new shader into the pointer, so the earlier reference pond must not be used from
    // here on; mirror is taken from the new object.
    water->Load(shader, coloured, kxString(""), &desc);
    auto& mirror = static_cast<shdVN2Water&>(*shader);
    Clear(0xFF000000u);
    Draw(mirror);
    const uint32_t flat = Pixel(16, 16);
    // The map goes to the loader and the shader is not loaded again, so the next draw of the same
    // shader has to pick it up.
    water->SetNormalMap(m_engine->GetTextureCtrl()->Create2(kxString("@ 255 128 128 255"), kxString("@ 255 255 255 255"), 0, false));
    Clear(0xFF000000u);
    Draw(mirror);
    const uint32_t bent = Pixel(16, 16);
    EXPECT_NE(flat, bent) << std::hex << flat;
    // Each is one face's colour at an opacity from the density (0.8) to 1 at grazing views.
    for (uint32_t pixel : {flat, bent})
    {
        bool isAFace = false;
        for (uint32_t face : faces)
        {
            bool matches = true;
            for (int shift = 0; shift < 24; shift += 8)
            {
                const uint32_t value = (pixel >> shift) & 0xFF;
                // Over black, a full channel gives at least 255 * 0.8 = 204, so 202 allows for an
                // error of 2, and an empty channel may reach 2. The six colours differ in which
                // channels are full, so a pixel can match one face at most: 0xCCCC00 fits 0xFFFF00
                // but not 0xFF0000.
                matches = matches && (((face >> shift) & 0xFF) ? value >= 202 : value <= 2);
            }
            isAFace = isAFace || matches;
        }
        EXPECT_TRUE(isAFace) << std::hex << pixel;
    }
}

// The water takes a received shadow only from colour shadow maps; depth maps give it none.
TEST_F(shdVN2Loaders, WaterReceivesShadowsOnlyFromColourShadowMaps)
{
    MakeLoaders(PS_2_0);
    mgTriMeshdata data;
    shdLoadDesc desc;
    Quad(data, desc, 0.5f);
    data.name = "VN2Water";
    shdStdmat mat;
    WaterMaterial(mat, true, true);
    std::shared_ptr<shdShader> shader;
    water->Load(shader, mat, kxString(""), &desc);
    ASSERT_NE(shader, nullptr);
    auto& pond = static_cast<shdVN2Water&>(*shader);

    dispPluginList context;
    // The list gets its size before the plugin is put in, and the result of SetPlugin is asserted
    // because without the plugin the cases below would test nothing.
    context.Resize(7);
    auto shadow = std::make_shared<dispShadowPlugin>();
    shadow->m_shadowTexture = m_engine->GetTextureCtrl()->Create2(kxString("@ 255 255 255 255"), kxString("@ 255 255 255 255"), 0, false);
    ASSERT_TRUE(context.SetPlugin(shadow));
    // The second pass needs three things together: colour shadow maps, a plugin that is set to
    // receive, and a shadow texture. Each later row takes at least one of them away and falls back
    // to a single pass.
    const struct
    {
        bool colourMaps, depthMaps, receive, texture;
        int32_t passes;
    } cases[] = {
        {true, false, true, true, 2},
        {true, false, true, false, 1},
        {true, false, false, true, 1},
        {false, true, true, true, 1},
        {false, false, true, true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.colourMaps) + std::to_string(c.depthMaps) + std::to_string(c.receive) +
                     std::to_string(c.texture));
        // The modes are set on the game loader although a water shader is drawn, so the water
        // depends on the state of the other loader.
        game->SetShadowMapModes(c.colourMaps, c.depthMaps);
        shadow->SetReceiveShadow(c.receive);
        // A second reference keeps the texture alive while a case empties the plugin, and the end
        // of the loop puts it back for the next one.
        const auto held = shadow->m_shadowTexture;
        if (!c.texture)
            shadow->m_shadowTexture.reset();
        const int32_t passes = pond.Begin(&context);
        EXPECT_EQ(passes, c.passes);
        // The texture plays no part in this answer. In the second row the water counts as
        // receiving a shadow and yet begins only one pass.
        EXPECT_EQ(pond.ReceivesShadow(), c.colourMaps && c.receive);
        for (int32_t i = 0; i < passes; ++i)
            pond.RenderPass(i);
        pond.End();
        shadow->m_shadowTexture = held;
    }
    // A null context is allowed and counts as having no shadow.
    EXPECT_EQ(pond.Begin(nullptr), 1);
    pond.End();
}

// With no programmable device, the loader exists but does nothing each frame.
TEST_F(shdVN2Loaders, TheWaterLoaderLivesAsTheOneInstance)
{
    MakeLoaders(PS_1_0);
    // At this shader level the update returns without making a normal map, however much time is
    // passed in.
    water->UpdateWaves(1000.0f);
    EXPECT_EQ(water->GetNormalMap(), nullptr);
    // The fixture holds the only reference here, since no bank was given the loader. Resetting it
    // destroys the loader, and both static functions must then report that none exists.
    water.reset();
    EXPECT_FALSE(shdVN2WaterLoader::s_Exists());
    EXPECT_EQ(shdVN2WaterLoader::s_GetInstance(), nullptr);
}

// The demo pond's material finds its height map and its six sky faces beside it, and the heat haze's
// noise texture is there for the composer.
TEST_F(shdVN2Loaders, TheDemoPondLoadsAsWaterWithEveryMapFound)
{
    MakeLoaders(PS_2_0);
    shdStdmat mat;
    {
        kxFile in(kxString("Data/Gfx/Demo/Shaders/water.stdmat"), kxString("rb"));
        ASSERT_TRUE(in.IsOpen());
        ASSERT_TRUE(mat.Serialize(in));
    }
    mgTriMeshdata data;
    shdLoadDesc desc;
    Quad(data, desc, 0.5f);
    data.name = "VN2Water";
    // Started after the material was read, so the captured errors come from finding and loading
    // its maps.
    kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED, kxERR_STREAM});
    std::shared_ptr<shdShader> shader;
    // The folder is given with its closing slash, as the place where the material's own file names
    // are looked up.
    water->Load(shader, mat, kxString("Data/Gfx/Demo/Textures/"), &desc);
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->IsValid());
    EXPECT_NE(water->GetReflectionCube(), nullptr);
    ASSERT_NE(water->GetBumpTexture(), nullptr);
    EXPECT_EQ(capture.Texts(kxERR_FAILED), std::vector<std::string>{});
    EXPECT_EQ(capture.Texts(kxERR_STREAM), std::vector<std::string>{});
    EXPECT_EQ(capture.Texts(kxERR_TRACE), std::vector<std::string>{});

    mgImageClass noise;
    ASSERT_TRUE(noise.Load(kxString("Data/Gfx/Effect/Textures/heatnoise.tga")));
    EXPECT_EQ(noise.GetWidth(), 128);
    EXPECT_EQ(noise.GetHeight(), 128);
}

// The committed demo meshes, loaded as the game loads them (mesh bank, shader bank with the water
// loader first): each piece gets the game shader its mesh data names with every map found, without a
// compliance report (the building's walls and roof both draw with the building shader).
TEST_F(shdVN2Loaders, TheDemoMeshesGetTheirGameShadersThroughTheBanks)
{
    MakeLoaders(PS_2_0);
    shdBank& bank = m_engine->GetEngineBank()->GetShaderBank();
    bank.AddLoader(water);
    bank.AddLoader(game);
    mshBank meshes;
    // A vector cannot hold references, so the expected classes are stored as pointers to
    // type_info, one for each piece in the order of the mesh's shaders.
    const struct
    {
        const char* path;
        std::vector<const std::type_info*> families;
        std::vector<std::string> reports;
    } cases[] = {
        {"Data/Gfx/Demo/Demo_Water.mesh", {&typeid(shdVN2Water)}, {}},
        {"Data/Gfx/Demo/GROUND.mesh", {&typeid(shdVN2Ground)}, {}},
        {"Data/Gfx/Demo/Building01_Far.mesh", {&typeid(shdVN2Building), &typeid(shdVN2Building)}, {}},
        {"Data/Gfx/Demo/Building01_Near.mesh", {&typeid(shdVN2Building), &typeid(shdVN2Building)}, {}},
        {"Data/Gfx/Unit/FireVehicle/Cab.mesh", {&typeid(shdVN2Vehicle), &typeid(shdVN2Vehicle)}, {}},
        {"Data/Gfx/Unit/FireVehicle/Beacon.mesh", {&typeid(shdVN2Item)}, {}},
        {"Data/Gfx/Unit/Fireman/Fireman_Body.mesh", {&typeid(shdVN2Fireman)}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
        mshLoadParams params;
        mshMesh mesh(kxString(c.path), &bank, &meshes, params);
        // The sizes have to agree before the loop below uses one index for both lists.
        ASSERT_EQ(mesh.GetShaders().size(), c.families.size());
        for (size_t i = 0; i < c.families.size(); ++i)
            EXPECT_EQ(typeid(*mesh.GetShaders()[i]), *c.families[i]) << "piece " << i;
        // The cast skips pieces that are not buildings, so the map checks apply to the two
        // building meshes and pass over the others.
        for (const std::shared_ptr<shdShader>& shader : mesh.GetShaders())
            if (const auto* building = dynamic_cast<const shdVN2Building*>(shader.get()))
            {
                // Burn and dirt (grime) layers, and the light map from its file (no grey default reported).
                EXPECT_NE(building->GetLightTexture(), nullptr);
                EXPECT_NE(building->GetDirtTexture(), nullptr);
                EXPECT_NE(building->GetBurnTexture(), nullptr);
            }
        // These traces come from the building shader itself and do not begin with the words
        // LoaderReports looks for, so they are searched for separately and at any position in the
        // text.
        for (const std::string& text : capture.Texts(kxERR_TRACE))
            EXPECT_EQ(text.find("Building Shader)"), std::string::npos) << text;
        EXPECT_EQ(LoaderReports(capture), c.reports);
        EXPECT_EQ(capture.Texts(kxERR_FAILED), std::vector<std::string>{});
        game->ReleaseSharedBuffers();
    }
    EXPECT_NE(water->GetReflectionCube(), nullptr);
    EXPECT_NE(water->GetBumpTexture(), nullptr);
}

// The selection the display writes into a mesh's display record reaches the game shader that the mesh
// draws with: selected people and vehicles send their selection colour, others send black.
TEST_F(shdVN2Loaders, AMeshsDisplayRecordGivesItsShadersTheSelectionColour)
{
    MakeLoaders(PS_2_0);
    shdBank& bank = m_engine->GetEngineBank()->GetShaderBank();
    bank.AddLoader(water);
    bank.AddLoader(game);
    game->SetCharacterPassMode(2); // people and vehicles drawn plainly in the alpha pass
    mshBank meshes;
    mmMatrix44 world;
    world.SetIdentity();
    for (const char* path : {"Data/Gfx/Unit/Fireman/Fireman_Body.mesh", "Data/Gfx/Unit/FireVehicle/Cab.mesh"})
    {
        SCOPED_TRACE(path);
        mshLoadParams params;
        mshMesh mesh(kxString(path), &bank, &meshes, params);
        ASSERT_FALSE(mesh.GetShaders().empty());
        auto* shader = dynamic_cast<shdFXShader*>(mesh.GetShaders()[0].get());
        ASSERT_NE(shader, nullptr);
        ASSERT_NE(shader->GetEffect(), nullptr);
        // Each call draws the mesh again and then reads the value that the draw left in the
        // effect, so a change to the display record shows only through a new call.
        auto sent = [&]() {
            dispPluginList context;
            context.m_passId = 2;
            mesh.Draw(context, world);
            // The array starts at -1, which is no valid colour part, so a read that fails cannot
            // pass for the black of an unselected mesh.
            float colour[4] = {-1, -1, -1, -1};
            pl3DEffect* fx = shader->GetEffect().get();
            EXPECT_EQ(fx->GetFloatArray(fx->GetParameterByName(nullptr, "SelectionColor"), colour, 4), pl3D_OK);
            return std::vector<float>(colour, colour + 4);
        };
        EXPECT_EQ(sent(), (std::vector<float>{0, 0, 0, 1})) << "not selected";
        // The record belongs to the mesh and is changed between two draws of the same object; the
        // shader is not loaded again. The colour 0xFF00FF00 is in alpha, red, green, blue order
        // and arrives as 0, 1, 0, 1. Parts of 0 and 255 convert exactly, so the floats can be
        // compared without a tolerance.
        mesh.GetDisplayRecord().selected = 1;
        mesh.GetDisplayRecord().selectionColour = 0xFF00FF00u;
        EXPECT_EQ(sent(), (std::vector<float>{0, 1, 0, 1})) << "selected in green";
        game->ReleaseSharedBuffers();
    }
}
