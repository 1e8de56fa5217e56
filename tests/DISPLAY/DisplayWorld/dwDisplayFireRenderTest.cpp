// A burning hot point drawn by the display on a real device (Mesa's llvmpipe under SDL's offscreen
// driver) at 320 x 240, with the committed effects "Fire.sg" and "Smoke.sg": the fire shows on both
// composition roads (pixel shader 1.0 and 2.0) where the frame without the fire categories shows the
// background, and two runs of one seeded frame draw the same pixels.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayFire/dfCoFire.h"
#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "GRAPHIC/GraphicElement/geFire.h"
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/support/tsEngineFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kWidth = 320, kHeight = 240;
// The high word tells vertex shaders (0xFFFE) from pixel shaders (0xFFFF), the low word is the
// major and minor version: 0xFFFF0200 is pixel shader 2.0.
constexpr uint32_t VS_2_0 = 0xFFFE0200u, PS_1_0 = 0xFFFF0100u, PS_2_0 = 0xFFFF0200u;
constexpr uint32_t kClear = 0xFF204060u;

using Pixels = std::vector<uint32_t>; // 0xRRGGBB, rows top first

// A test opens the device and display with Open, lights the fire with Burn, then compares images
// from Frame. Open and Burn use ASSERT macros, which return only from the helper itself, so a
// caller wraps them in ASSERT_NO_FATAL_FAILURE or it would go on with null pointers.
class dwDisplayFireRender : public ::testing::Test
{
protected:
    void TearDown() override { Close(); }

    // Closes whatever the last call left open, so one test can open the fixture again for each run
    // and version.
    void Open(uint32_t pixelShaderVersion)
    {
        Close();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        // Set as soon as the statics are open: if an assertion below ends Open early, Close still
        // knows that it has them to release.
        statics = true;
        pl3DInterface::ClearOverrides();
        // The effects object travels as a void pointer, so the maker and the deleter must name the
        // same type; the pair is installed before the device opens. The nothrow new gives null
        // when memory runs out instead of throwing.
        mgEngineDx::s_SetEffectsFactory([]() -> void* { return new (std::nothrow) fxEngine; },
                                        [](void* effects) { delete static_cast<fxEngine*>(effects); });
        tsDeviceOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.vertexShaderVersion = VS_2_0;
        options.pixelShaderVersion = pixelShaderVersion;
        ASSERT_TRUE(device.Open(options)) << device.GetError();
        engine = device.GetEngine();
        std::error_code ignored;
        if (!fs::exists("Data"))
            fs::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data", "Data", ignored);
        display = std::make_unique<dwDisplayManager>();
        ASSERT_TRUE(display->Build(nullptr, nullptr));
        engine->SetClearColor(kClear);
        // The camera stands 1000 units from the origin on the negative Y side and looks level
        // along +Y with Z up. The hot point at the origin is thus well inside the depth range of
        // 10 to 5000.
        camera.position = mmPnt3<float>(0, -1000, 150);
        camera.target = mmPnt3<float>(0, 0, 150);
        camera.up = mmPnt3<float>(0, 0, 1);
        camera.fov = 1.0f;
        camera.nearDist = 10.0f;
        camera.farDist = 5000.0f;
    }
    // May run more than once, or after an Open that stopped halfway: the test closes at the end of
    // each run and TearDown closes again. The pointers are null and the flag is false by then, so
    // the second pass releases nothing twice.
    void Close()
    {
        // The fire manager must let go of the entity and its components while both still exist.
        // Only then are the remaining components, such as the hot point, destroyed, and after them
        // the entity, its class set and the display.
        if (display && entity)
        {
            display->GetFireManager()->RemoveEntity(entity.get());
            display->GetFireManager()->DestroyComponents(entity.get());
            entity->DestroyComponents();
        }
        entity.reset();
        classSet.reset();
        display.reset();
        sysRenderCtrl::s_Get().Clear();
        mshBank::s_GetEngine().RemoveUnused();
        device.Close();
        engine = nullptr;
        mgEngineDx::s_SetEffectsFactory(nullptr, nullptr);
        pl3DInterface::ClearOverrides();
        if (statics)
        {
            wpPropertySet::s_ReleaseStatic();
            wpProperty::s_ReleaseStatic();
        }
        statics = false;
    }

    // A hot point at the origin burning at full intensity, its fire under the level scene's root, the
    // display's generator seeded; then frames of 1/30 s.
    void Burn(int frames)
    {
        // Seeded before any component or particle is made, so both runs draw the same sequence of
        // random numbers from the start.
        sysSystemMdl::s_Random().Seed(7);
        // The class set gives the entity its two model names through the template. It is needed
        // only while the fire components are created and is unhooked right after, and it stays a
        // member so that it outlives that call.
        classSet = std::make_unique<wpPropertySet>();
        for (const auto& [group, model] : {std::pair{"DISPLAY_FIRE1", "Fire"}, std::pair{"DISPLAY_SMOKE", "Smoke"}})
            static_cast<wbSStringProperty*>(classSet->DeclareString(group, "Model", nullptr, wpFLAG_KEPT))
                ->SetString(model);
        entity = std::make_unique<weEntity>();
        entity->SetType(sbENTITY_HOTPOINT);
        auto* hot = new sfiCoHotPoint;
        hot->Init(entity.get(), nullptr, weCOMP_SFI_HOT_POINT);
        hot->SetLifeDamageRange(100.0f);
        hot->SetHeatRangeMax(400.0f);
        hot->SetIntensity(100.0f);
        entity->AddComponent(hot);
        entity->GetPropertySet()->SetTemplate(classSet.get());
        dfDisplayFireManager* fires = display->GetFireManager();
        fires->CreateComponents(entity.get(), entity->GetPropertySet());
        entity->GetPropertySet()->SetTemplate(nullptr);
        fire = static_cast<dfCoFire*>(entity->GetComponent(weCOMP_DF_FIRE));
        ASSERT_NE(fire, nullptr);
        // No level is loaded here, so the fire's node is hung by hand under the level scene's
        // root; without a parent in that scene it would not be drawn.
        fire->GetNode()->SetParent(display->GetLevelManager()->GetGraphEngine()->GetRoot());
        hot->SetActivated(true);
        dfDisplayFireManager::s_OnPointActivity(hot, fires);
        cglSFrameInfo frame{};
        frame.dt = 1.0f / 30.0f;
        frame.clockScale = 1.0f;
        // Each update is followed by a drawn frame whose image is dropped. Twenty steps of 1/30 s
        // bring the simulated time to about 0.67 s.
        for (int i = 0; i < frames; ++i)
        {
            frame.simulatedTime += frame.dt;
            display->Update(&frame);
            (void)Frame();
        }
    }

    Pixels Frame()
    {
        // Images left from earlier frames are dropped first, so the count after the render speaks
        // for this render alone. Any count but one returns an empty list, which the test notices
        // by its size.
        engine->GetCapturedFrames().clear();
        engine->SetCaptureRect(pl3DRect{0, 0, kWidth, kHeight});
        engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
        display->Render(&camera, nullptr, nullptr, nullptr);
        Pixels pixels;
        if (engine->GetCapturedFrames().size() != 1)
            return pixels;
        const mgImageClass& image = engine->GetCapturedFrames()[0];
        for (int32_t y = 0; y < image.GetHeight(); ++y)
            for (int32_t x = 0; x < image.GetWidth(); ++x)
            {
                // Rows are a pitch apart, which may be more than three bytes per pixel times the
                // width. The bytes lie blue, green, red: 60 40 20 in hexadecimal becomes 0x204060.
                const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
                pixels.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
            }
        engine->GetCapturedFrames().clear();
        return pixels;
    }
    // The frame again with every fire category off.
    Pixels WithoutFire()
    {
        dfDisplayFireManager* fires = display->GetFireManager();
        for (int i = 0; i < dfDisplayFireManager::CATEGORY_COUNT; ++i)
            *fires->GetCategorySwitch(i) = false;
        // With the clock paused and a step of 0 the update runs under the new switches without
        // moving the particles on, so the image differs from the last one by the fire alone.
        cglSFrameInfo paused{};
        paused.clockPaused = 1;
        display->Update(&paused);
        Pixels pixels = Frame();
        for (int i = 0; i < dfDisplayFireManager::CATEGORY_COUNT; ++i)
            *fires->GetCategorySwitch(i) = true;
        return pixels;
    }

    tsEngineFixture device;
    mgEngineDx* engine = nullptr;
    std::unique_ptr<dwDisplayManager> display;
    mgCamera camera;
    std::unique_ptr<wpPropertySet> classSet;
    std::unique_ptr<weEntity> entity;
    dfCoFire* fire = nullptr;
    bool statics = false;
};

// Compares only up to the shorter list, so an empty image differs nowhere. Callers must know the
// sizes: the test asserts them for both runs before it expects 0 here.
int Differing(const Pixels& a, const Pixels& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF) ? 1 : 0;
    return n;
}
} // namespace

TEST_F(dwDisplayFireRender, TheFireShowsOnBothRoadsAndASeededFrameDrawsTheSamePixelsTwice)
{
    for (const uint32_t version : {PS_1_0, PS_2_0})
    {
        SCOPED_TRACE(version == PS_2_0 ? "pixel shader 2.0" : "pixel shader 1.0");
        std::vector<Pixels> runs;
        for (int run = 0; run < 2; ++run)
        {
            ASSERT_NO_FATAL_FAILURE(Open(version));
            ASSERT_NO_FATAL_FAILURE(Burn(20));
            ASSERT_GT(display->GetFireManager()->GetRenderedParticles(), 0u) << "the fire has live particles";
            runs.push_back(Frame());
            ASSERT_EQ(runs.back().size(), size_t(kWidth) * kHeight);
            // Taken after the run's image is stored, so the extra update and frame cannot touch
            // what is compared at the end. Once per version is enough.
            if (run == 0)
            {
                const Pixels without = WithoutFire();
                const int changed = Differing(runs.back(), without);
                std::printf("fire at %s: %d pixels differ from the frame without fire\n",
                            version == PS_2_0 ? "ps 2.0" : "ps 1.0", changed);
                EXPECT_GT(changed, 50) << "the fire shows";
            }
            Close();
        }
        EXPECT_EQ(Differing(runs[0], runs[1]), 0) << "two runs of one seeded frame";
    }
}
