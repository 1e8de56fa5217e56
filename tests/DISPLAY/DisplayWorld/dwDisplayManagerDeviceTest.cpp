// The display manager on a real device (Mesa's llvmpipe under SDL's offscreen driver): its build
// registers the game's material loaders with the shader bank, the water loader before the game
// loader, and its frame updates the water's waves with the engine clock.
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "GRAPHIC/GraphicElement/geCustomShaderLoader.h"
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgRenderTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Ground.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2WaterLoader.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "PLATFORM/Device3D/pl3DX.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The two versions stand just below and exactly on the threshold for the programmable loaders.
constexpr uint32_t PS_1_0 = 0xFFFF0100u, PS_1_1 = 0xFFFF0101u;

// Time stands still until a test sets it, so a frame can be drawn at an exact millisecond and
// repeated.
class FixedClock : public kxClock
{
public:
    int64_t GetTime() override { return now; }
    int64_t now = 0;
};

class dwDisplayDevice : public mgSquareDevice
{
protected:
    // As large as the wave targets, whose drawing keeps the device's depth buffer.
    dwDisplayDevice() : mgSquareDevice(256) {}
    void SetUp() override
    {
        mgSquareDevice::SetUp();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        std::error_code ignored;
        if (!std::filesystem::exists("Data"))
            std::filesystem::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data", "Data", ignored);
        m_engine->GetTextureCtrl()->SetFormatMode(1);
        m_engine->GetTextureCtrl()->SetSettingsFlag(false);
        // The engine is given the address of a fixture member. The base class ends the device in
        // TearDown, before the members are destroyed, so the clock outlives its user.
        m_engine->SetClock(&clock);
    }
    // The order runs from user to used: the shader, the display, the post-effect engine, the
    // device, and last the property statics. Everything is left null, so a test may call TearDown
    // and SetUp itself to go on with a new device.
    void TearDown() override
    {
        shader.reset();
        display.reset();
        effects.reset(); // the loaders in the shader bank keep their targets until the device ends
        mgSquareDevice::TearDown();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }
    // The display built on a device of that pixel-shader version, with a post-effect engine.
    void Build(uint32_t pixelShaderVersion)
    {
        // The version is set before the build, because the build gives the loaders their
        // programmable flags from it.
        m_engine->SetPixelShaderVersion(pixelShaderVersion);
        effects = std::make_unique<fxEngine>();
        display = std::make_unique<dwDisplayManager>();
        display->Build(nullptr, nullptr);
    }
    // A water shader from a material whose bump map is a height pattern (a file).
    void LoadWater()
    {
        // The picture is written once into the working directory and reused by later cases.
        if (!std::filesystem::exists("display_waves.tga"))
        {
            mgImageClass image;
            image.Create(64, 64, 10);
            for (int i = 0; i < 64 * 64; ++i)
            {
                uint8_t* px = image.GetPixels() + i * 4;
                // A grey slope that wraps at 128: column 1 of row 1 gives 7 + 3 = 10, column 63 of
                // row 0 gives 441, of which the mask keeps 57. Neighbouring texels differ, so the
                // bump map is not flat.
                px[0] = px[1] = px[2] = uint8_t(((i % 64) * 7 + (i / 64) * 3) & 0x7F);
                px[3] = 255;
            }
            ASSERT_TRUE(image.Save(kxString("display_waves.tga")));
        }
        shdStdmat mat;
        auto* bump = new shdTexmapBitmap();
        bump->m_fileName = "display_waves.tga";
        mat.m_slots[shdStdmat::SLOT_BUMP].m_map.reset(bump);
        // A cube map takes six faces; the same picture serves for all of them, as the tests look
        // at the waves and not at the reflection.
        auto* cube = new shdTexmapCube();
        for (int i = 0; i < 6; ++i)
            cube->m_faces.push_back(kxString("display_waves.tga"));
        mat.m_slots[shdStdmat::SLOT_REFLECTION].m_map.reset(cube);
        data.name = "VN2Water";
        // The four corners share one point: the mesh is never drawn and only has to describe two
        // triangles. The end index 6 is one past the last, while the last vertex 3 is included.
        data.positions.assign(4, mmPnt3<float>(0, 0, 0));
        data.normals.assign(4, mmPnt3<float>(0, 0, 1));
        data.texCoords[0].assign(4, mmPnt2<float>{0, 0});
        indices.clear();
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(i);
        // The description keeps plain pointers, so the mesh data and the indices are fixture
        // members rather than locals of this method.
        desc.meshData = &data;
        desc.indices = &indices;
        desc.endIndex = 6;
        desc.lastVertex = 3;
        ASSERT_NE(shdVN2WaterLoader::s_GetInstance(), nullptr);
        shdVN2WaterLoader::s_GetInstance()->Load(shader, mat, kxString(""), &desc);
        ASSERT_NE(shader, nullptr);
    }
    void Frame(int64_t timeMs)
    {
        clock.now = timeMs;
        display->Render(nullptr, nullptr, nullptr, nullptr);
    }
    // Reads the height target back from the device. Without a target the list is empty, and since
    // two empty lists would compare equal, the expectation on the texture makes that case fail.
    static std::vector<uint32_t> Heights()
    {
        std::vector<uint32_t> out;
        const auto& target = shdVN2WaterLoader::s_GetInstance()->GetHeightTarget();
        auto* texture = target ? dynamic_cast<mgRenderTextureDx*>(target->GetTexture().get()) : nullptr;
        EXPECT_NE(texture, nullptr);
        if (texture)
        {
            EXPECT_TRUE(pl3DXReadSurface(texture->GetRenderSurface(), nullptr, out));
        }
        return out;
    }

    FixedClock clock;
    std::unique_ptr<fxEngine> effects;
    std::unique_ptr<dwDisplayManager> display;
    std::shared_ptr<shdShader> shader;
    mgTriMeshdata data;
    shdLoadDesc desc;
    kxVector<uint16_t> indices;
};
} // namespace

TEST_F(dwDisplayDevice, TheBuildRegistersTheWaterLoaderThenTheGameLoaderWithTheirPixelShaderFlags)
{
    for (const uint32_t version : {PS_1_1, PS_1_0})
    {
        SCOPED_TRACE(std::to_string(version));
        // Only the second pass finds a display. It needs a new device because the first pass left
        // its loaders in the shader bank, and they would be counted again.
        if (display)
        {
            TearDown(); // a new device for the next version
            SetUp();
        }
        Build(version);
        display->Build(nullptr, nullptr); // a second build registers nothing more
        const bool programmable = version >= PS_1_1;
        // The positions check the order and the counters catch a loader registered twice. A
        // position of -1 means not found, which the counts of 1 rule out before the order is
        // compared.
        int customAt = -1, waterAt = -1, gameAt = -1, customs = 0, waters = 0, games = 0;
        const auto& loaders = m_engine->GetEngineBank()->GetShaderBank().GetLoaders();
        for (size_t i = 0; i < loaders.size(); ++i)
        {
            if (auto* custom = dynamic_cast<geCustomShaderLoader*>(loaders[i].get()))
            {
                customAt = int(i);
                ++customs;
                EXPECT_EQ(custom, display->GetCustomShaderLoader());
            }
            if (auto* water = dynamic_cast<shdVN2WaterLoader*>(loaders[i].get()))
            {
                waterAt = int(i);
                ++waters;
                EXPECT_EQ(water, shdVN2WaterLoader::s_GetInstance());
                EXPECT_EQ(water->IsProgrammable(), programmable);
                EXPECT_EQ(water->GetHeightSum() != nullptr, programmable);
            }
            if (auto* game = dynamic_cast<shdVN2Loader*>(loaders[i].get()))
            {
                gameAt = int(i);
                ++games;
                EXPECT_EQ(game->IsBuildingProgrammable(), programmable);
                EXPECT_EQ(game->IsGroundProgrammable(), programmable);
                EXPECT_EQ(game->IsItemProgrammable(), programmable);
                EXPECT_EQ(game->IsVehicleProgrammable(), programmable);
            }
        }
        EXPECT_EQ(customs, 1);
        EXPECT_EQ(waters, 1);
        EXPECT_EQ(games, 1);
        // The bank asks its loaders in list order, so the narrower ones must stand before the
        // general game loader.
        EXPECT_LT(customAt, waterAt) << "the custom loader is asked before every other game loader";
        EXPECT_LT(waterAt, gameAt) << "the bank asks the water loader first";
    }
}

TEST_F(dwDisplayDevice, AMaterialTheCustomLoaderHasNoNameForStillReachesTheGameLoader)
{
    Build(PS_1_1);
    ASSERT_NE(display->GetCustomShaderLoader(), nullptr);
    // With nothing pending, the custom loader has no claim on the material and the bank must go on
    // to the loaders after it.
    ASSERT_TRUE(display->GetCustomShaderLoader()->GetPending().empty());
    data.name = "VN2Ground";
    data.positions.assign(3, mmPnt3<float>(0, 0, 0));
    data.normals.assign(3, mmPnt3<float>(0, 0, 1));
    data.texCoords[0].assign(3, mmPnt2<float>{0, 0});
    indices.clear();
    for (uint16_t i : {0, 1, 2})
        indices.push_back(i);
    desc.meshData = &data;
    desc.indices = &indices;
    desc.endIndex = 3;
    desc.lastVertex = 2;
    kxErrorCapture capture; // the material file does not exist: its defaults, reported
    m_engine->GetEngineBank()->GetShaderBank().Load(shader, kxString("Data/Gfx/NoSuchGround.stdmat"), 0, 0, false, &desc);
    EXPECT_NE(dynamic_cast<shdVN2Ground*>(shader.get()), nullptr) << "the game loader made the ground shader";
}

TEST_F(dwDisplayDevice, EachFrameUpdatesTheWavesWithTheEngineClockOnceTheLevelHasWater)
{
    Build(PS_1_1);
    shdVN2WaterLoader* water = shdVN2WaterLoader::s_GetInstance();
    ASSERT_NE(water, nullptr);
    Frame(390);
    EXPECT_EQ(water->GetNormalMap(), nullptr) << "no water shader made: no waves";

    LoadWater();
    Frame(390);
    ASSERT_NE(water->GetNormalMap(), nullptr);
    const std::vector<uint32_t> at390 = Heights();
    // Calling the update by hand with the same time must reproduce the frame's picture, which
    // shows that the frame passed on the engine clock's milliseconds unchanged.
    water->UpdateWaves(390.0f);
    EXPECT_EQ(Heights(), at390) << "the frame's waves are those of the clock's time";
    // A different time must change the heights. Without this step the comparison below would also
    // pass if the target were never drawn again.
    Frame(0);
    EXPECT_NE(Heights(), at390);
    // 1280390 is 390 plus a period of 1280000 ms. It is below 2^24, so it is still exact as a
    // float.
    Frame(1280390);
    EXPECT_EQ(Heights(), at390) << "one period of the waves later";
}

TEST_F(dwDisplayDevice, WithoutPixelShader11TheFrameLeavesTheWavesAlone)
{
    Build(PS_1_0);
    // The shader is still made on this device, so the missing targets below come from the
    // pixel-shader version and not from a level without water.
    LoadWater();
    Frame(390);
    EXPECT_EQ(shdVN2WaterLoader::s_GetInstance()->GetNormalMap(), nullptr);
    EXPECT_EQ(shdVN2WaterLoader::s_GetInstance()->GetHeightTarget(), nullptr);
}
