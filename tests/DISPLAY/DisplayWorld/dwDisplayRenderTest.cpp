// The display's frame on a real device (Mesa's llvmpipe under SDL's offscreen driver), opened at pixel
// shader 1.0 and 2.0 as the game opens it: a small level scene of opaque, alpha, glow, fire and
// additive nodes drawn through dwDisplayManager::Render, each frame captured by the frame capture.
// The pass list, the composition of glow and fire and the fade are read from the pixels.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/SceneObject/sgSpeedTree.h"
#include "KXLIB/SpeedTree/stCtrl.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "tests/support/tsEngineFixture.h"
#include "PLATFORM/Window/plWindow.h"
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlLightSetManager.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2WaterLoader.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "DISPLAY/DisplayEditor/dedDisplayEditor.h"
#include "tests/DISPLAY/DisplayEditor/dedDrawRecorder.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kWidth = 160, kHeight = 120;
constexpr uint32_t VS_2_0 = 0xFFFE0200u, PS_1_0 = 0xFFFF0100u, PS_2_0 = 0xFFFF0200u;
constexpr uint32_t kClear = 0xFF204060u;

// A frame's pixels, 0xRRGGBB, rows top first.
struct Picture
{
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

int Channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }

int Distance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
    return most;
}

int Brightness(uint32_t rgb) { return Channel(rgb, 16) + Channel(rgb, 8) + Channel(rgb, 0); }

std::string Hex(uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%06X", rgb & 0xFFFFFF);
    return text;
}

// A node of the level scene that draws a flat rectangle (screen pixels) in the passes of its mask, and
// counts the passes it drew in. The fire node writes its colour with its alpha, as the fire's own
// shaders do (the 2D drawer keeps the target's alpha).
class PassQuad : public sgGraphic
{
public:
    PassQuad(uint32_t mask, mgDraw2D::Rect rect, mgColor colour) : m_mask(mask), m_rect(rect), m_colour(colour) {}
    bool IsRenderable() const override { return true; }
    void Draw(dispPluginList& context) override
    {
        sgGraphic::Draw(context);
        if ((context.m_passId & m_mask) == 0)
            return;
        ++draws[context.m_passId];
        mgEngineDx* engine = mgEngineDx::s_GetEngine();
        if (m_mask == 32)
        {
            const pl3DRect rect{int32_t(m_rect.x), int32_t(m_rect.y), int32_t(m_rect.x + m_rect.w),
                                int32_t(m_rect.y + m_rect.h)};
            const uint32_t argb = uint32_t(m_colour.alpha) << 24 | uint32_t(m_colour.red) << 16 |
                                  uint32_t(m_colour.green) << 8 | m_colour.blue;
            engine->GetDevice()->Clear(1, &rect, pl3DCLEAR_TARGET, argb, 1.0f, 0);
            return;
        }
        engine->GetDraw2D()->DrawRect(m_rect, 0.0f, m_colour, true);
    }
    std::map<uint32_t, int> draws; // by pass id

private:
    uint32_t m_mask;
    mgDraw2D::Rect m_rect;
    mgColor m_colour;
};

struct Region
{
    const char* name;
    uint32_t mask;
    mgDraw2D::Rect rect;
    mgColor colour;
    int32_t x, y; // a pixel well inside
};
const Region kOpaque{"opaque", 1, {10, 10, 30, 30}, mgColor(200, 0, 0, 255), 25, 25};
const Region kAlpha{"alpha", 2, {60, 10, 30, 30}, mgColor(0, 255, 0, 128), 75, 25};
const Region kAdditive{"additive", 4, {110, 10, 30, 30}, mgColor(0, 0, 255, 255), 125, 25};
const Region kGlow{"glow", 64, {30, 70, 20, 20}, mgColor(255, 255, 255, 255), 40, 80};
const Region kFire{"fire", 32, {100, 70, 30, 30}, mgColor(255, 128, 0, 200), 115, 85};

class dwDisplayRender : public ::testing::Test
{
protected:
    void TearDown() override { Close(); }

    // The device at that pixel-shader version with its post-effect engine, the display built on it.
    void Open(uint32_t pixelShaderVersion)
    {
        Close();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        statics = true;
        pl3DInterface::ClearOverrides();
        mgEngineDx::s_SetEffectsFactory([]() -> void* { return new (std::nothrow) fxEngine; },
                                        [](void* effects) { delete static_cast<fxEngine*>(effects); });
        tsDeviceOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.vertexShaderVersion = VS_2_0;
        options.pixelShaderVersion = pixelShaderVersion;
        ASSERT_TRUE(device.Open(options)) << device.GetError();
        engine = device.GetEngine();
        ASSERT_EQ(engine->GetPixelShaderVersion(), pixelShaderVersion);
        std::error_code ignored;
        if (!fs::exists("Data"))
            fs::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data", "Data", ignored);
        display = std::make_unique<dwDisplayManager>();
        ASSERT_TRUE(display->Build(nullptr, nullptr));
        ASSERT_NE(display->GetLevelManager()->GetGraphEngine(), nullptr);
        engine->SetClearColor(kClear);
        camera.position = mmPnt3<float>(0, -1000, 0);
        camera.target = mmPnt3<float>(0, 0, 0);
        camera.up = mmPnt3<float>(0, 0, 1);
        camera.fov = 1.0f;
        camera.nearDist = 10.0f;
        camera.farDist = 5000.0f;
    }
    void Close()
    {
        quads.clear();
        display.reset();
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

    PassQuad* Add(const Region& region)
    {
        auto* quad = new PassQuad(region.mask, region.rect, region.colour);
        quad->SetName(kxString(region.name));
        quad->SetParent(display->GetLevelManager()->GetGraphEngine()->GetRoot()); // the graph owns it
        quads[region.name] = quad;
        return quad;
    }
    void AddAll(bool withGlowAndFire)
    {
        for (const Region* r : {&kOpaque, &kAlpha, &kAdditive})
            Add(*r);
        if (withGlowAndFire)
            for (const Region* r : {&kGlow, &kFire})
                Add(*r);
    }
    void Set(const char* group, const char* name, const char* value)
    {
        wpProperty* p = display->GetPropertySet()->GetProperty(group, name);
        ASSERT_NE(p, nullptr) << group << "." << name;
        kxString text(value);
        ASSERT_TRUE(p->FromString(&text)) << name;
    }

    // One frame through Render, captured to the frame list (and to a file when one is named).
    Picture Frame(const std::string& file = "")
    {
        engine->GetCapturedFrames().clear();
        engine->SetCaptureRect(pl3DRect{0, 0, kWidth, kHeight});
        if (!file.empty())
        {
            engine->SetCaptureMode(mgEngineDx::CAPTURE_FILE);
            engine->SetCaptureFileName(kxString(file.c_str()));
            display->Render(&camera, nullptr, nullptr, nullptr);
            std::printf("display frame captured to %s\n", file.c_str());
        }
        engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
        display->Render(&camera, nullptr, nullptr, nullptr);
        Picture picture;
        if (engine->GetCapturedFrames().size() != 1)
            return picture;
        const mgImageClass& image = engine->GetCapturedFrames()[0];
        picture.width = image.GetWidth();
        picture.height = image.GetHeight();
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x)
            {
                const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
                picture.pixels.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
            }
        engine->GetCapturedFrames().clear();
        return picture;
    }

    // A fireman's scene node at the origin, under the level's root, found through his position
    // component as the cursors find a unit's node; the caller detaches it.
    sgNode* AddFiremanNode(weEntity& fireman)
    {
        fireman.SetType(sbENTITY_FIREMAN);
        auto* unit = new sgNode;
        unit->SetParent(display->GetLevelManager()->GetGraphEngine()->GetRoot());
        auto* position = new sbCoSimplePosition;
        position->Init(&fireman, fireman.GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
        fireman.AddComponent(position);
        position->AttachNode(unit);
        return unit;
    }

    void Advance(float seconds)
    {
        cglSFrameInfo frame{};
        frame.dt = seconds;
        display->Update(&frame);
    }

    static std::string PassText(const sgRenderPass& p)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "%s %d %d %s %d%d%d", p.name, p.passId, p.applyMode,
                      p.renderTarget ? "target" : "back", p.clearColour, p.clearDepth, p.clearStencil);
        return text;
    }
    std::vector<std::string> Passes() const
    {
        std::vector<std::string> out;
        for (const sgRenderPass& p : display->GetRenderPasses())
            out.push_back(PassText(p));
        return out;
    }

    tsEngineFixture device;
    mgEngineDx* engine = nullptr; // the fixture's
    std::unique_ptr<dwDisplayManager> display;
    mgCamera camera;
    std::map<std::string, PassQuad*> quads;
    bool statics = false;
};

TEST_F(dwDisplayRender, ThePassListFollowsTheShaderVersionAndItsSwitches)
{
    const struct
    {
        uint32_t version;
        std::vector<std::string> passes;
        bool targets;
    } cases[] = {
        {PS_2_0,
         {"OPACITY pass 1 0 target 111", "ALPHA pass 2 1 target 000", "GLOW pass 64 0 target 100",
          "FIRE BLEND pass 32 1 target 100", "ADDITIVE pass 4 1 target 000"},
         true},
        {PS_1_0,
         {"OPACITY pass 1 0 back 000", "ALPHA pass 2 1 back 000", "FIRE BLEND pass 32 1 back 000",
          "ADDITIVE pass 4 1 back 000"},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Hex(c.version));
        ASSERT_NO_FATAL_FAILURE(Open(c.version));
        AddAll(true);
        Frame();
        EXPECT_EQ(Passes(), c.passes);
        for (const sgRenderPass& p : display->GetRenderPasses())
            EXPECT_EQ(p.callback, display->GetRenderPassCallback()) << p.name;
        // Each node draws in its own pass once a frame; the glow node only where a glow pass exists.
        EXPECT_EQ(quads["opaque"]->draws, (std::map<uint32_t, int>{{1, 1}}));
        EXPECT_EQ(quads["alpha"]->draws, (std::map<uint32_t, int>{{2, 1}}));
        EXPECT_EQ(quads["additive"]->draws, (std::map<uint32_t, int>{{4, 1}}));
        EXPECT_EQ(quads["fire"]->draws, (std::map<uint32_t, int>{{32, 1}}));
        EXPECT_EQ(quads["glow"]->draws.size(), c.targets ? 1u : 0u);
        // Targets come from the pool and go back to it each frame; none below pixel shader 1.1.
        const auto& pool = fxEngine::s_GetInstance()->GetPool();
        size_t taken = 0;
        for (const auto& target : pool)
        {
            if (target->GetScale() == 0.0f)
                continue; // made by size: the water's own
            EXPECT_FALSE(target->IsInUse());
            taken += target->GetFormat() == fxEngine::FORMAT_A8R8G8B8 ? 1 : 0;
        }
        if (!c.targets)
        {
            EXPECT_EQ(pool.size(), 0u);
        }
        else
        {
            EXPECT_GE(taken, 7u);
        }

        // FxAlphaEnable rebuilds the list on the next frame; FxGhostEnable leaves it.
        const uint32_t builds = display->GetPassBuildCount();
        Set("FX", "FxGhostEnable", "0");
        Frame();
        EXPECT_EQ(display->GetPassBuildCount(), builds);
        Set("FX", "FxAlphaEnable", "0");
        EXPECT_EQ(display->GetPassBuildCount(), builds) << "not before the next frame";
        Frame();
        EXPECT_EQ(display->GetPassBuildCount(), builds + 1);
        for (const sgRenderPass& p : display->GetRenderPasses())
            EXPECT_STRNE(p.name, "ALPHA pass");
        Set("FX", "FxFireEnable", "0");
        Frame();
        for (const sgRenderPass& p : display->GetRenderPasses())
            EXPECT_STRNE(p.name, "FIRE BLEND pass");
    }
}

TEST_F(dwDisplayRender, ASceneWithoutGlowOrFireLooksTheSameOnEveryCompositionRoad)
{
    const struct
    {
        const char* road;
        uint32_t version;
        const char* glow;
        const char* fire;
    } roads[] = {
        {"ps 1.0, straight into the back buffer", PS_1_0, "1", "1"},
        {"ps 2.0, through the glow composer", PS_2_0, "1", "1"},
        {"ps 2.0, fire off: the scene target copied", PS_2_0, "1", "0"},
        {"ps 2.0, glow off: the low-end composer", PS_2_0, "0", "1"},
    };
    Picture reference;
    for (const auto& road : roads)
    {
        SCOPED_TRACE(road.road);
        ASSERT_NO_FATAL_FAILURE(Open(road.version));
        AddAll(false);
        Set("FX", "FxGlowEnable", road.glow);
        Set("FX", "FxFireEnable", road.fire);
        const Picture picture = Frame();
        ASSERT_EQ(picture.pixels.size(), size_t(kWidth) * kHeight);
        if (reference.pixels.empty())
        {
            reference = picture;
            // The nodes show in their colours over the clear colour.
            EXPECT_LE(Distance(picture.At(kOpaque.x, kOpaque.y), 0xC80000), 2) << Hex(picture.At(kOpaque.x, kOpaque.y));
            EXPECT_LE(Distance(picture.At(kAdditive.x, kAdditive.y), 0x0000FF), 2);
            EXPECT_LE(Distance(picture.At(kAlpha.x, kAlpha.y), 0x10A030), 3) << Hex(picture.At(kAlpha.x, kAlpha.y));
            EXPECT_LE(Distance(picture.At(5, 110), kClear), 2) << Hex(picture.At(5, 110));
            continue;
        }
        int worst = 0;
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            worst = std::max(worst, Distance(picture.pixels[i], reference.pixels[i]));
        EXPECT_LE(worst, 2);
    }
}

TEST_F(dwDisplayRender, GlowSpreadsAndFireIsComposedOverTheScene)
{
    std::map<uint32_t, Picture> shots;
    for (const uint32_t version : {PS_1_0, PS_2_0})
    {
        SCOPED_TRACE(Hex(version));
        ASSERT_NO_FATAL_FAILURE(Open(version));
        AddAll(true);
        // Kept in the test's folder, for a person to see.
        const fs::path file = fs::current_path().parent_path() /
                              (version == PS_2_0 ? "DisplayScene_ps20.png" : "DisplayScene_ps10.png");
        fs::remove(file);
        shots[version] = Frame(file.string());
        ASSERT_TRUE(fs::exists(file));
        ASSERT_EQ(shots[version].pixels.size(), size_t(kWidth) * kHeight);
    }
    const Picture& low = shots[PS_1_0];
    const Picture& high = shots[PS_2_0];
    // Below 1.1 there is no glow pass: the glow node leaves the background as it is.
    EXPECT_LE(Distance(low.At(kGlow.x, kGlow.y), kClear), 2) << Hex(low.At(kGlow.x, kGlow.y));
    // With glow the glow node brightens its place and, blurred, the pixels just beside it.
    EXPECT_GT(Brightness(high.At(kGlow.x, kGlow.y)), Brightness(kClear) + 30) << Hex(high.At(kGlow.x, kGlow.y));
    const int32_t beside = int32_t(kGlow.rect.x + kGlow.rect.w) + 2;
    EXPECT_GT(Brightness(high.At(beside, kGlow.y)), Brightness(kClear) + 6) << Hex(high.At(beside, kGlow.y));
    EXPECT_LE(Distance(high.At(5, 110), kClear), 2) << "far from the glow the scene is untouched";
    // The fire is laid over the scene on both roads: orange, not the background.
    for (const Picture* shot : {&low, &high})
    {
        const uint32_t fire = shot->At(kFire.x, kFire.y);
        EXPECT_GT(Channel(fire, 16), 150) << Hex(fire);
        EXPECT_GT(Channel(fire, 16), Channel(fire, 0) + 80) << Hex(fire);
    }
    // The opaque node keeps its colour on both roads.
    EXPECT_LE(Distance(high.At(kOpaque.x, kOpaque.y), low.At(kOpaque.x, kOpaque.y)), 2);
}

TEST_F(dwDisplayRender, TheFadeDarkensTheCurrentViewport)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_1_0));
    engine->SetClearColor(0xFFFFFFFFu);
    const auto grey = [](const Picture& p) { return Channel(p.At(kWidth / 2, kHeight / 2), 16); };
    EXPECT_EQ(grey(Frame()), 255) << "no fade: white";

    display->FadeOut(2.0f, true);
    const struct
    {
        float advance;
        int expected;
    } out[] = {{1.0f, 127}, {1.0f, 0}, {1.0f, 0}};
    for (const auto& step : out)
    {
        Advance(step.advance);
        EXPECT_EQ(grey(Frame()), step.expected) << "fade-out at " << 2.0f - display->GetFadeRemaining() << " s";
    }
    display->FadeIn(2.0f);
    Advance(1.0f);
    EXPECT_EQ(grey(Frame()), 128) << "a fade-in of 2 s has alpha 127 after 1 s";
    Advance(1.0f);
    EXPECT_EQ(grey(Frame()), 255) << "a finished fade-in draws nothing";

    // Only the current viewport is covered.
    display->FadeOut(1.0f, true);
    Advance(1.0f);
    engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
    engine->SetCaptureRect(pl3DRect{0, 0, kWidth, kHeight});
    engine->GetCapturedFrames().clear();
    engine->BeginFrame();
    engine->ClearBackBuffer();
    mgViewport viewport;
    viewport.Set(40, 30, 50, 40, 0.0f, 1.0f);
    engine->SetViewport(viewport);
    display->DrawFade();
    engine->EndFrame();
    ASSERT_EQ(engine->GetCapturedFrames().size(), 1u);
    const mgImageClass& image = engine->GetCapturedFrames()[0];
    const auto red = [&](int32_t x, int32_t y) { return image.GetPixels()[size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3 + 2]; };
    EXPECT_EQ(red(45, 35), 0);
    EXPECT_EQ(red(89, 69), 0);
    EXPECT_EQ(red(39, 35), 255);
    EXPECT_EQ(red(90, 69), 255);
    EXPECT_EQ(red(45, 70), 255);
}

TEST_F(dwDisplayRender, MipMapBiasIsClampedAndReachesEveryStageOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_2_0));
    dispDev* dev = engine->GetDispDev();
    const struct
    {
        const char* set;
        float stored;
    } cases[] = {{"3.0", 1.0f}, {"-2.0", -1.0f}, {"0.25", 0.25f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.set);
        Set("VIEW", "MipMapBias", c.set);
        EXPECT_EQ(display->GetMipMapBias(), c.stored);
        for (uint32_t stage = 0; stage < engine->GetTextureStageCount() && stage < dispMAX_STAGES; ++stage)
        {
            float bias;
            const uint32_t bits = dev->GetSamplerState(stage, pl3DSAMP_MIPMAPLODBIAS);
            std::memcpy(&bias, &bits, sizeof(bias));
            EXPECT_EQ(bias, c.stored) << "stage " << stage;
        }
    }
}
} // namespace

namespace
{
// While the frustum is fixed the dynamic shadows keep the fit of the last free frame: the shadow
// camera does not follow a camera moved aside; freed, the next frame fits it to the new view.
TEST_F(dwDisplayRender, AFixedFrustumFreezesTheDynamicShadowsFit)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_2_0));
    Set("FX", "FxDynShadowEnable", "1");
    const dlLevelManager* level = display->GetLevelManager();
    Frame();
    const mmPnt3<float> first = level->GetShadowAim();
    const mmPnt3<float> firstLight = level->GetShadowCamera().position;
    EXPECT_NEAR(first.x, 0.0f, 1.0f) << "the view's target on the ground";
    const struct
    {
        const char* fixed;
        bool refitted;
    } cases[] = {{"1", false}, {"0", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fixed);
        Set("VIEW", "Fix_frustum", c.fixed);
        const mgCamera kept = camera;
        camera.position = mmPnt3<float>(3000, -1000, 0);
        camera.target = mmPnt3<float>(3000, 0, 0);
        Frame();
        camera = kept;
        EXPECT_EQ(level->GetShadowAim().x != first.x, c.refitted) << level->GetShadowAim().x;
        EXPECT_EQ(level->GetShadowCamera().position.x != firstLight.x, c.refitted);
    }
}

TEST_F(dwDisplayRender, AFixedFrustumIsDrawnInYellowSeenFromElsewhere)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_1_0));
    const auto yellowPixels = [](const Picture& p) {
        int count = 0;
        for (uint32_t rgb : p.pixels)
            count += Channel(rgb, 16) > 200 && Channel(rgb, 8) > 200 && Channel(rgb, 0) < 90 ? 1 : 0;
        return count;
    };
    Frame(); // the frustum of the first camera is kept
    const struct
    {
        const char* fixed;
        bool yellow;
    } cases[] = {{"1", true}, {"0", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fixed);
        Set("VIEW", "Fix_frustum", c.fixed);
        mgCamera aside = camera;
        aside.position = mmPnt3<float>(4000, 1500, 3000);
        aside.target = mmPnt3<float>(0, 1500, 0);
        aside.farDist = 20000.0f;
        std::swap(aside, camera);
        const Picture picture = Frame();
        std::swap(aside, camera);
        EXPECT_EQ(yellowPixels(picture) > 20, c.yellow) << yellowPixels(picture);
    }
}
} // namespace

namespace
{
// The names below a profiler node, depth first, each as its path from the node ("a/b/c").
void ScopePaths(const proBase* node, const std::string& prefix, std::vector<std::string>& out)
{
    for (const proBase* child = node->GetFirstChild(); child; child = child->GetNextSibling())
    {
        const std::string path = prefix + (child->GetName() ? child->GetName() : "");
        out.push_back(path);
        ScopePaths(child, path + "/", out);
    }
}

bool Has(const std::vector<std::string>& paths, const std::string& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

TEST_F(dwDisplayRender, TheFrameIsProfiledInItsRenderSectionAndAStraySectionIsReportedOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_2_0));
    AddAll(true);
    proBase::s_Shutdown();
    proBase::s_Enable();
    kxErrorCapture capture({kxERR_TRACE});
    {
        proScope render("Render"); // as the application's render task opens it
        Frame();
    }
    std::vector<std::string> paths;
    ScopePaths(proBase::s_GetRoot(), "", paths);
    for (const char* pass : {"OPACITY pass", "ALPHA pass", "GLOW pass", "FIRE BLEND pass", "ADDITIVE pass"})
    {
        SCOPED_TRACE(pass);
        const std::string base = std::string("Render/sgGraphEngine:Render/") + pass;
        EXPECT_TRUE(Has(paths, base));
        for (const char* step : {"RenderPass:Begin", "ActionRender", "RenderPass:End"})
            EXPECT_TRUE(Has(paths, base + "/" + step)) << step;
    }
    // The stages of the frame, as the console's statistics split it: visibility and light sets,
    // the render list, the composers, the overlay and the present.
    for (const char* stage : {"Render/FrustrumCull", "Render/UpdateLights", "Render/sgGraphEngine:Render/RenderList",
                              "Render/Composers", "Render/Overlay", "Render/Present"})
        EXPECT_TRUE(Has(paths, stage)) << stage;
    EXPECT_EQ(proBase::s_GetCurrent(), proBase::s_GetRoot()) << "every section the frame opened was closed";
    EXPECT_TRUE(capture.Texts(kxERR_TRACE).empty());

    // A section left open around the frame is reported, once a run, with its parent's name.
    {
        proScope outer("Game");
        proScope stray("Stray");
        Frame();
        Frame();
    }
    EXPECT_EQ(capture.Texts(kxERR_TRACE),
              (std::vector<std::string>{"Profiler error: check the PROFILE_APP_START/PROFILE_APP_STOP pairs (in Game)"}));
    proBase::s_Disable();
    proBase::s_Shutdown();
}
} // namespace

namespace
{
// A mesh of the level scene that keeps the value records its shaders are handed, by plug-in id.
class RecordingMesh : public sgMesh
{
public:
    void SetShaderParameter(const shdModifyPlugin& record) override
    {
        sgMesh::SetShaderParameter(record);
        const auto& value = static_cast<const shdValuePlugin&>(record);
        got.push_back({record.GetId(), value.m_value, value.m_second});
    }
    std::vector<std::vector<uint32_t>> got; // {id, value, second value}
};

TEST_F(dwDisplayRender, ThePerformanceViewSwitchesReachTheLevelMeshesAndEachObjectShowsItsDrawCount)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_2_0));
    sgINode* root = display->GetLevelManager()->GetGraphEngine()->GetRoot();
    const auto mesh = [](sgINode* parent, const char* file) {
        auto* m = new RecordingMesh;
        m->Load(kxString(file));
        m->SetParent(parent);
        return m;
    };
    // A shown actor of two meshes, a hidden one of one mesh, and a mesh of the level outside any object.
    auto* shown = new sgActor;
    shown->SetParent(root);
    RecordingMesh* body = mesh(shown, "Data\\Gfx\\Unit\\FireVehicle\\Body.mesh");
    RecordingMesh* cab = mesh(shown, "Data\\Gfx\\Unit\\FireVehicle\\Cab.mesh");
    auto* hidden = new sgActor;
    hidden->SetParent(root);
    hidden->Hide();
    RecordingMesh* hiddenTyre = mesh(hidden, "Data\\Gfx\\Unit\\FireVehicle\\Tyre.mesh");
    RecordingMesh* ground = mesh(root, "Data\\Gfx\\Unit\\FireVehicle\\Beacon.mesh");
    const uint32_t draws = body->GetMaterialCount() + cab->GetMaterialCount();
    ASSERT_GT(body->GetMaterialCount(), 0u);
    ASSERT_GT(cab->GetMaterialCount(), 0u);

    Set("PERFVIEW", "DrawPrimCount", "1");
    const std::vector<std::vector<uint32_t>> counted = {{8, 1, draws}};
    EXPECT_EQ(body->got, counted) << "each mesh of the object gets the object's total";
    EXPECT_EQ(cab->got, counted);
    EXPECT_TRUE(hiddenTyre->got.empty()) << "a hidden object is left alone";
    EXPECT_TRUE(ground->got.empty()) << "only the meshes of objects";
    Set("PERFVIEW", "DrawPrimCount", "0");
    EXPECT_EQ(body->got.back(), (std::vector<uint32_t>{8, 0, draws})) << "switched off the same way";

    const struct
    {
        const char* key;
        const char* value;
        std::vector<uint32_t> record;
    } switches[] = {
        {"! Enable", "1", {6, 1, 0}},
        {"OptimalTexture", "1", {9, 1, 0}},
        {"DeltaTexture", "1", {10, 1, 0}},
        {"LimitBatchSize", "500", {7, 500, 0}},
    };
    for (const auto& sw : switches)
    {
        SCOPED_TRACE(sw.key);
        Set("PERFVIEW", sw.key, sw.value);
        for (RecordingMesh* m : {body, cab, hiddenTyre, ground})
            EXPECT_EQ(m->got.back(), sw.record) << "every mesh of the level";
        kxString text;
        display->GetPropertySet()->GetProperty("PERFVIEW", sw.key)->ToString(&text);
        EXPECT_STREQ(text.GetText(), sw.value) << "the observer keeps the value";
    }
}
} // namespace

namespace
{
TEST_F(dwDisplayRender, TheLevelsTreesAreDrawnAfterTheOpaquePassOnBothShaderRoads)
{
    for (const uint32_t version : {PS_1_0, PS_2_0})
    {
        SCOPED_TRACE(Hex(version));
        ASSERT_NO_FATAL_FAILURE(Open(version));
        EXPECT_EQ(display->GetTrees(), nullptr) << "no level, no trees";
        ASSERT_TRUE(display->LevelCreate(sbLEVEL_LEVEL, nullptr));
        stCtrl* trees = display->GetTrees();
        ASSERT_NE(trees, nullptr);
        EXPECT_EQ(display->GetRenderPassCallback()->GetTrees(), trees);
        // A tree of 8 m standing in the middle of the view, below the camera's height.
        auto* tree = new sgSpeedTree(trees, kxString("Data\\Gfx\\SpeedTree\\DemoTree.spt"), 800.0f, 1);
        tree->SetLocalPosition(mmPnt3<float>(0, 0, -400));
        tree->SetParent(display->GetLevelManager()->GetGraphEngine()->GetRoot());
        const auto drawn = [](const Picture& p) {
            int count = 0;
            for (uint32_t rgb : p.pixels)
                count += Distance(rgb, kClear) > 8 ? 1 : 0;
            return count;
        };
        const Picture with = Frame();
        ASSERT_EQ(with.pixels.size(), size_t(kWidth) * kHeight);
        EXPECT_GT(drawn(with), 200) << "the tree covers part of the view";
        EXPECT_LE(Distance(with.At(2, 2), kClear), 2) << "and leaves the corner alone";
        EXPECT_EQ(trees->GetSlot(0).size(), 1u) << "collected once a frame";
        // Drawn only in the backdrop view, each frame collects it anew as well.
        display->SetBackdropOnly(true);
        for (int frame = 0; frame < 2; ++frame)
            display->Render(
                &camera, [](void* d) { static_cast<dwDisplayManager*>(d)->RenderBackdrop(); }, display.get(),
                nullptr);
        EXPECT_EQ(trees->GetSlot(0).size(), 1u) << "collected once a backdrop frame";
        display->SetBackdropOnly(false);
        engine->SetClearColor(kClear); // the backdrop frame cleared in black
        tree->Hide();
        EXPECT_EQ(drawn(Frame()), 0) << "a hidden tree is not collected";
        delete tree; // the level's nodes go before its trees
        display->LevelRelease(sbLEVEL_LEVEL);
        EXPECT_EQ(display->GetTrees(), nullptr);
        EXPECT_EQ(display->GetRenderPassCallback()->GetTrees(), nullptr);
    }
}
} // namespace

namespace
{
// An opaque node drawn only where the stencil holds 0.
class StencilZeroQuad : public sgGraphic
{
public:
    bool IsRenderable() const override { return true; }
    void Draw(dispPluginList& context) override
    {
        sgGraphic::Draw(context);
        if (context.m_passId != 1)
            return;
        mgEngineDx* engine = mgEngineDx::s_GetEngine();
        pl3DDevice* device = engine->GetDevice();
        device->SetRenderState(pl3DRS_STENCILENABLE, 1);
        device->SetRenderState(pl3DRS_STENCILFUNC, pl3DCMP_EQUAL);
        device->SetRenderState(pl3DRS_STENCILREF, 0);
        device->SetRenderState(pl3DRS_STENCILMASK, 0xFFFFFFFFu);
        engine->GetDraw2D()->DrawRect(mgDraw2D::Rect{0, 0, float(kWidth), float(kHeight)}, 0.0f,
                                      mgColor(255, 0, 255, 255), true);
        device->SetRenderState(pl3DRS_STENCILENABLE, 0);
        device->SetRenderState(pl3DRS_STENCILFUNC, pl3DCMP_ALWAYS);
    }
};

TEST_F(dwDisplayRender, BelowPixelShader11TheFrameClearsTheStencilOnlyForTheOpeningsGhost)
{
    const struct
    {
        const char* openingsGhost;
        bool cleared;
    } cases[] = {{"1", true}, {"0", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.openingsGhost);
        ASSERT_NO_FATAL_FAILURE(Open(PS_1_0));
        (new StencilZeroQuad)->SetParent(display->GetLevelManager()->GetGraphEngine()->GetRoot());
        Set("FX", "FxOpeningsGhostEnable", c.openingsGhost);
        ASSERT_EQ(engine->GetDevice()->Clear(0, nullptr, pl3DCLEAR_STENCIL, 0, 1.0f, 1), pl3D_OK);
        const Picture picture = Frame();
        ASSERT_EQ(picture.pixels.size(), size_t(kWidth) * kHeight);
        // A cleared stencil lets the node through; the stencil left at 1 keeps the clear colour.
        EXPECT_EQ(Distance(picture.At(kWidth / 2, kHeight / 2), 0xFF00FF) <= 2, c.cleared)
            << Hex(picture.At(kWidth / 2, kHeight / 2));
        EXPECT_EQ(Distance(picture.At(kWidth / 2, kHeight / 2), kClear) <= 2, !c.cleared);
    }
}
} // namespace

TEST_F(dwDisplayRender, ASelectedFiremansMarkerAndTheMoveOrderMarkerAreDrawnInTheFrame)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_2_0));
    // A fireman's node at the origin seen from above and in front.
    camera.position = mmPnt3<float>(0, -500, 500);
    camera.target = mmPnt3<float>(0, 0, 0);
    weEntity fireman;
    sgNode* unit = AddFiremanNode(fireman);

    // The centre's column, from the top to the bottom of the frame, in rows that differ.
    const auto changedRows = [](const Picture& a, const Picture& b) {
        int rows = 0;
        for (int32_t y = 0; y < a.height; ++y)
        {
            bool changed = false;
            for (int32_t x = 0; x < a.width; ++x)
                changed |= Distance(a.At(x, y), b.At(x, y)) > 8;
            rows += changed;
        }
        return rows;
    };
    const Picture before = Frame();
    dwCursorSelection* selection = display->GetCursorManager()->GetSelectionCursor();
    selection->AddToSelection(&fireman, 0);
    Advance(0.0f);
    const Picture selected = Frame();
    ASSERT_EQ(selected.pixels.size(), before.pixels.size());
    EXPECT_GT(changedRows(before, selected), 3) << "the ring under the fireman shows";
    // Its pixels lie around the unit's projection, none in the frame's corners.
    EXPECT_EQ(selected.At(2, 2), before.At(2, 2));
    EXPECT_EQ(selected.At(kWidth - 3, kHeight - 3), before.At(kWidth - 3, kHeight - 3));
    selection->RemoveFromSelection(&fireman, 0);
    Advance(0.0f);
    EXPECT_EQ(changedRows(before, Frame()), 0) << "the marker went back to its pool";

    sbHookShowMoveTarget(true, mmPnt3<float>(0, 0, 0));
    Advance(0.0f);
    EXPECT_GT(changedRows(before, Frame()), 3) << "the move-order marker shows at the point";
    unit->SetParent(nullptr);
    delete unit;
    fireman.DestroyComponents();
}

// Each marker shows in its own colour in the frame: the player's selection ring green, another
// player's grey, the hover ring yellow, the refused move target red and the valid one yellow, with
// pixel shaders and without. The pixels of the marker's colour are counted in a frame of that marker
// alone.
TEST_F(dwDisplayRender, EachWorldMarkerShowsInItsOwnColour)
{
    enum Marker
    {
        OWNED,
        NOT_OWNED,
        HOVER,
        REFUSED,
        VALID
    };
    const struct
    {
        const char* name;
        Marker marker;
        uint32_t colour;
        uint32_t pixelShaderVersion;
    } cases[] = {
        {"our selection ring", OWNED, 0x00FF00, PS_2_0},
        {"another player's selection ring", NOT_OWNED, 0xC0C0C0, PS_2_0},
        {"hover ring", HOVER, 0xFFFF00, PS_2_0},
        {"refused move target", REFUSED, 0xFF0000, PS_2_0},
        {"valid move target", VALID, 0xFFFF00, PS_2_0},
        {"our selection ring without pixel shaders", OWNED, 0x00FF00, PS_1_0},
        {"another player's selection ring without pixel shaders", NOT_OWNED, 0xC0C0C0, PS_1_0},
        {"refused move target without pixel shaders", REFUSED, 0xFF0000, PS_1_0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Open(c.pixelShaderVersion));
        camera.position = mmPnt3<float>(0, -500, 500);
        camera.target = mmPnt3<float>(0, 0, 0);
        weEntity fireman;
        sgNode* unit = AddFiremanNode(fireman);

        dwCursorSelection* selection = display->GetCursorManager()->GetSelectionCursor();
        switch (c.marker)
        {
        case OWNED: selection->AddToSelection(&fireman, 0); break;
        case NOT_OWNED: selection->AddToSelection(&fireman, 2); break;
        case HOVER: selection->SetHoveredEntity(&fireman); break;
        case REFUSED: sbHookShowMoveTarget(false, mmPnt3<float>(0, 0, 0)); break;
        case VALID: sbHookShowMoveTarget(true, mmPnt3<float>(0, 0, 0)); break;
        }
        Advance(0.0f);
        const Picture picture = Frame();
        int coloured = 0;
        std::map<uint32_t, int> seen; // the frame's colours off the cleared one, for the message
        for (const uint32_t rgb : picture.pixels)
        {
            coloured += Distance(rgb, c.colour) <= 8;
            if (Distance(rgb, kClear) > 8)
                ++seen[rgb];
        }
        std::string colours;
        for (const auto& [rgb, count] : seen)
            colours += Hex(rgb) + " x" + std::to_string(count) + " ";
        EXPECT_GT(coloured, 20) << "pixels of " << Hex(c.colour) << "; the frame shows " << colours;

        selection->ClearHighlights();
        selection->ResetAll();
        unit->SetParent(nullptr); // with the markers attached to it
        delete unit;
        fireman.DestroyComponents();
        Close();
    }
}

// The move-order marker goes by itself: nothing is drawn before the first order, also while time runs;
// an order shows its marker at once (the valid or the refused one), the marker stays at full size for a
// second, is gone by 1.75 s and stays gone a minute later; the next order shows it again.
TEST_F(dwDisplayRender, TheMoveOrderMarkerIsGoneWithinTwoSecondsOfItsOrderAndStaysGone)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_2_0));
    camera.position = mmPnt3<float>(0, -500, 500);
    camera.target = mmPnt3<float>(0, 0, 0);
    // The pixels of a frame off the cleared one: the marker's.
    const auto marked = [&] {
        const Picture p = Frame();
        EXPECT_EQ(p.pixels.size(), size_t(kWidth) * size_t(kHeight));
        int pixels = 0;
        for (const uint32_t rgb : p.pixels)
            pixels += Distance(rgb, kClear) > 8;
        return pixels;
    };
    Advance(0.0f);
    EXPECT_EQ(marked(), 0) << "a marker before any order";
    for (int i = 0; i < 40; ++i)
        Advance(0.05f);
    EXPECT_EQ(marked(), 0) << "a marker before any order, 2 s on";

    const struct
    {
        const char* name;
        bool valid;
        mmPnt3<float> at;
    } orders[] = {{"valid", true, {0, 0, 0}}, {"refused", false, {40, 0, 0}}, {"valid again", true, {-40, 0, 0}}};
    for (const auto& order : orders)
    {
        SCOPED_TRACE(order.name);
        sbHookShowMoveTarget(order.valid, order.at);
        Advance(0.0f);
        const int shown = marked();
        EXPECT_GT(shown, 40) << "the marker shows as the order is given";
        // Frame by frame as the game steps it: still there at a second, gone by 1.75 s.
        float elapsed = 0.0f;
        while (elapsed < 1.0f - 1e-4f)
            Advance(0.05f), elapsed += 0.05f;
        EXPECT_GT(marked(), shown / 2) << "the marker at full size a second on";
        while (elapsed < 1.75f - 1e-4f)
            Advance(0.05f), elapsed += 0.05f;
        EXPECT_EQ(marked(), 0) << "the marker 1.75 s after its order";
        while (elapsed < 60.0f)
            Advance(0.5f), elapsed += 0.5f;
        EXPECT_EQ(marked(), 0) << "the marker a minute after its order";
    }
}

// A page's background, drawn centred over black: kept converted between frames, it still follows a
// change of its pixels and another picture of the same size.
TEST_F(dwDisplayRender, APagesBackgroundFollowsItsPixelsFromFrameToFrame)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_1_0));
    display->SetBackdropOnly(true);
    const auto solid = [](mgImageClass& image, uint8_t r, uint8_t g, uint8_t b) {
        for (int32_t i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
        {
            image.GetPixels()[i * 3] = b;
            image.GetPixels()[i * 3 + 1] = g;
            image.GetPixels()[i * 3 + 2] = r;
        }
    };
    const auto centre = [&](const mgImageClass& background) {
        engine->GetCapturedFrames().clear();
        engine->SetCaptureRect(pl3DRect{0, 0, kWidth, kHeight});
        engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
        display->Render(&camera, nullptr, nullptr, &background);
        if (engine->GetCapturedFrames().size() != 1)
            return std::pair<uint32_t, uint32_t>{0xDEADBEEFu, 0xDEADBEEFu};
        const mgImageClass& shot = engine->GetCapturedFrames()[0];
        const auto at = [&](int32_t x, int32_t y) {
            const uint8_t* p = shot.GetPixels() + size_t(y) * size_t(shot.GetPitch()) + size_t(x) * 3;
            return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
        return std::pair<uint32_t, uint32_t>{at(kWidth / 2, kHeight / 2), at(2, 2)};
    };
    mgImageClass picture, other;
    ASSERT_TRUE(picture.Create(40, 30, mgImageClass::FORMAT_R8G8B8));
    ASSERT_TRUE(other.Create(40, 30, mgImageClass::FORMAT_R8G8B8));
    solid(picture, 255, 0, 0);
    solid(other, 0, 255, 0);
    EXPECT_EQ(centre(picture), (std::pair<uint32_t, uint32_t>{0xFF0000u, 0u})) << "centred, black around";
    EXPECT_EQ(centre(picture).first, 0xFF0000u) << "the same again";
    solid(picture, 0, 0, 255);
    EXPECT_EQ(centre(picture).first, 0x0000FFu) << "its pixels changed in place";
    EXPECT_EQ(centre(other).first, 0x00FF00u) << "another picture of the same size";
    display->SetBackdropOnly(false);
}

namespace
{
// A door of the actors (a truck body drawn by the vehicle shader, made small) stands behind a porch of
// the building display (a brick box drawn by the building shader) as the camera sees it: with the
// openings' ghost on, the door shows through the porch in the openings' ghost colour; with it off, or
// when the door can neither be used nor broken, the porch hides it.
TEST_F(dwDisplayRender, ADoorHiddenBehindAWallShowsThroughItInTheOpeningsGhostColour)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_2_0));
    // The simulation whose actors list the level's doors, and the display built on it.
    wbGlobalSettings::s_Create();
    auto simu = std::make_unique<swSimuManager>();
    ASSERT_TRUE(simu->Init(nullptr, nullptr));
    display = std::make_unique<dwDisplayManager>();
    ASSERT_TRUE(display->Build(simu.get(), nullptr));
    engine->SetClearColor(kClear);
    Set("FX", "FxGlowEnable", "0"); // the scene straight into the back buffer and its stencil
    Set("FX", "FxOpeningsGhostColor", "255,0,255,255");
    camera.position = mmPnt3<float>(0, -1000, 130);
    camera.target = mmPnt3<float>(0, 0, 130);
    sgINode* root = display->GetLevelManager()->GetGraphEngine()->GetRoot();

    auto* porch = new sgMesh;
    porch->Load(kxString("Data\\Gfx\\Demo\\Porch_FADE.mesh"));
    porch->SetParent(root);
    display->GetLevelManager()->GetBuildingManager()->AddMesh(porch);

    weEntity door;
    door.SetType(sbENTITY_ITEM);
    sacCoItem item;
    item.Init(&door, door.GetPropertySet(), weCOMP_SAC_ITEM);
    item.SetItemType(sacCoItem::TYPE_DOOR);
    door.AddComponent(&item);
    sacCoCapacity capacity;
    capacity.Init(&door, door.GetPropertySet(), weCOMP_SAC_CAPACITY);
    door.AddComponent(&capacity);
    ASSERT_NE(capacity.GetItemSet(), nullptr);
    capacity.GetItemSet()->couldBeUse = true;
    sbCoSimplePosition position;
    position.Init(&door, door.GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
    door.AddComponent(&position);
    auto* doorNode = new sgNode;
    mmMatrix44 place;
    place.SetScaling(0.3f, 0.3f, 0.3f);
    place.m[3][1] = 300.0f;
    place.m[3][2] = 130.0f;
    doorNode->SetLocalMatrix(place);
    doorNode->SetParent(root);
    position.AttachNode(doorNode);
    auto* doorMesh = new sgMesh;
    doorMesh->Load(kxString("Data\\Gfx\\Unit\\FireVehicle\\Body.mesh"));
    doorMesh->SetParent(doorNode);
    simu->GetActorManager()->OnEntityEnterLevel(0, &door);
    ASSERT_EQ(simu->GetActorManager()->GetDoors().size(), 1u);

    // Where the door would be seen without the porch: its centre projected into the frame.
    const auto magenta = [](uint32_t rgb) { return Distance(rgb, 0xFF00FF) <= 24; };
    const auto count = [&](const Picture& p) {
        int n = 0;
        for (uint32_t rgb : p.pixels)
            n += magenta(rgb);
        return n;
    };
    const struct
    {
        const char* openingsGhost;
        bool usable;
        bool ghost;
    } cases[] = {{"1", true, true}, {"0", true, false}, {"1", false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ghost " << c.openingsGhost << ", usable " << c.usable);
        Set("FX", "FxOpeningsGhostEnable", c.openingsGhost);
        capacity.GetItemSet()->couldBeUse = c.usable;
        Advance(0.0f);
        const Picture picture = Frame();
        ASSERT_EQ(picture.pixels.size(), size_t(kWidth) * kHeight);
        EXPECT_EQ(display->GetRenderPassCallback()->GetBuildings().GetCount(), 1);
        EXPECT_EQ(display->GetRenderPassCallback()->GetOpenings().GetCount(), 1);
        const uint32_t centre = picture.At(kWidth / 2, kHeight / 2);
        EXPECT_EQ(magenta(centre), c.ghost) << Hex(centre);
        std::printf("ghost %s, usable %d: %d pixels of the ghost colour, %s at the door\n", c.openingsGhost,
                    int(c.usable), count(picture), Hex(centre).c_str());
        if (c.ghost)
        {
            EXPECT_GT(count(picture), 20);
            EXPECT_FALSE(magenta(picture.At(2, 2))) << "only where the door is";
        }
        else
        {
            EXPECT_EQ(count(picture), 0);
        }
    }
    // Hidden, the door is neither drawn nor ghosted.
    doorNode->SetParent(nullptr);
    simu->GetActorManager()->OnEntityLeaveLevel(0, &door);
    position.AttachNode(nullptr);
    delete doorNode;
    door.RemoveComponent(&position);
    door.RemoveComponent(&capacity);
    door.RemoveComponent(&item);
    display.reset();
    simu->Release();
    simu.reset();
    wbGlobalSettings::s_Destroy();
}
} // namespace

namespace
{
// Each update gives the level's trees the sun as it stands: for a directional sun the way towards it,
// and in any case its ambient, diffuse and specular colours and its intensity.
TEST_F(dwDisplayRender, TheTreesAreLitByTheLevelsSun)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_1_0));
    ASSERT_TRUE(display->LevelCreate(sbLEVEL_LEVEL, nullptr));
    stCtrl* trees = display->GetTrees();
    ASSERT_NE(trees, nullptr);
    sgLight* sun = display->GetLevelManager()->GetLightSetManager()->GetSunLight();
    ASSERT_NE(sun, nullptr);
    lgtLight* light = sun->GetLight().get();
    light->m_ambient = {0.1f, 0.2f, 0.3f, 1.0f};
    light->m_diffuse = {0.9f, 0.8f, 0.7f, 1.0f};
    light->m_specular = {0.5f, 0.4f, 0.6f, 1.0f};
    light->SetMultiplier(1.25f);
    light->m_position = mmPnt3<float>(0, 0, 0);
    light->SetTarget(mmPnt3<float>(300, 0, -400)); // shining down and along +x
    ASSERT_GT(light->GetDirection().x, 0.1f);
    const float before[3] = {trees->GetLightDirection()[0], trees->GetLightDirection()[1], trees->GetLightDirection()[2]};
    const struct
    {
        int32_t type;
        bool turned;
    } cases[] = {{lgtLightMdl::POINT, false}, {lgtLightMdl::DIRECTIONAL, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        light->SetType(c.type);
        Advance(0.0f);
        // Towards the sun: against the light's direction as the level placed it.
        const mmPnt3<float> shining = light->GetDirection();
        const float towards[3] = {-shining.x, -shining.y, -shining.z};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(trees->GetLightDirection()[i], c.turned ? towards[i] : before[i], 1e-5f) << i;
        const float ambient[4] = {0.1f, 0.2f, 0.3f, 1.0f}, diffuse[4] = {0.9f, 0.8f, 0.7f, 1.0f},
                    specular[4] = {0.5f, 0.4f, 0.6f, 1.0f};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(trees->GetLightAmbient()[i], ambient[i]) << i;
            EXPECT_FLOAT_EQ(trees->GetLightDiffuse()[i], diffuse[i]) << i;
            EXPECT_FLOAT_EQ(trees->GetLightSpecular()[i], specular[i]) << i;
        }
        EXPECT_FLOAT_EQ(trees->GetLightIntensity(), 1.25f);
    }
    display->LevelRelease(sbLEVEL_LEVEL);
}

namespace
{
// A face no light reaches: lit by the fixed function with every light slot off and a material that
// answers ambient light only (white ambient, black diffuse, specular and emissive), it shows the
// device ambient of the frame. It lies across the middle of the frame, under identity matrices.
class AmbientFace : public sgGraphic
{
public:
    bool IsRenderable() const override { return true; }
    void Draw(dispPluginList& context) override
    {
        sgGraphic::Draw(context);
        if ((context.m_passId & 1) == 0)
            return;
        mgEngineDx* engine = mgEngineDx::s_GetEngine();
        dispDev* dev = engine->GetDispDev();
        pl3DDevice* device = engine->GetDevice();
        dev->RemoveLights(true);
        device->SetEffectProgram(0);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        const pl3DMatrix identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        for (uint32_t t : {uint32_t(pl3DTS_WORLD), uint32_t(pl3DTS_VIEW), uint32_t(pl3DTS_PROJECTION)})
            device->SetTransform(t, &identity);
        pl3DMaterial material{};
        material.ambient = {1, 1, 1, 1};
        material.diffuse = {0, 0, 0, 1};
        device->SetMaterial(&material);
        const dispRenderStateValue render[] = {{pl3DRS_LIGHTING, 1},       {pl3DRS_COLORVERTEX, 0},
                                               {pl3DRS_AMBIENTMATERIALSOURCE, pl3DMCS_MATERIAL},
                                               {pl3DRS_CULLMODE, pl3DCULL_NONE}, {pl3DRS_ALPHABLENDENABLE, 0}};
        for (const auto& r : render)
            dev->SetRenderState(r.state, r.value);
        dev->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE);
        dev->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE);
        struct V
        {
            float x, y, z, nx, ny, nz;
        };
        const V quad[] = {{-0.5f, -0.5f, 0.5f, 0, 0, 1}, {0.5f, -0.5f, 0.5f, 0, 0, 1},
                          {-0.5f, 0.5f, 0.5f, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0, 0, 1}};
        device->SetFVF(pl3DFVF_XYZ | pl3DFVF_NORMAL);
        device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0]));
        ++draws;
        // Back to the defaults for whatever draws next.
        for (const auto& r : render)
            dev->SetRenderState(r.state, dev->GetDefaults().render[r.state]);
        for (uint32_t state : {uint32_t(pl3DTSS_COLOROP), uint32_t(pl3DTSS_COLORARG1), uint32_t(pl3DTSS_ALPHAOP),
                               uint32_t(pl3DTSS_ALPHAARG1)})
            dev->SetTextureStageState(0, state, dev->GetDefaults().stage[0][state]);
    }
    int draws = 0;
};
} // namespace

// The frame's ambient is the level's sun ambient: the default sun's grey once a level is loaded, a sun
// entity's own ambient while it is in the level, a new ambient given to that sun from the next frame,
// and the default sun's again once it leaves. A face that no light reaches shows it, on both shader
// roads.
TEST_F(dwDisplayRender, AFaceNoLightReachesShowsTheSunsAmbient)
{
    for (const uint32_t version : {PS_1_0, PS_2_0})
    {
        SCOPED_TRACE(Hex(version));
        ASSERT_NO_FATAL_FAILURE(Open(version));
        auto* face = new AmbientFace;
        face->SetParent(display->GetLevelManager()->GetGraphEngine()->GetRoot()); // the graph owns it
        const auto shown = [&](const char* what, uint32_t expected) {
            SCOPED_TRACE(what);
            Advance(0.0f);
            const int before = face->draws;
            const Picture picture = Frame();
            ASSERT_EQ(picture.pixels.size(), size_t(kWidth) * kHeight);
            EXPECT_GT(face->draws, before);
            const uint32_t centre = picture.At(kWidth / 2, kHeight / 2);
            EXPECT_LE(Distance(centre, expected), 1) << Hex(centre) << " expected " << Hex(expected);
            EXPECT_LE(Distance(picture.At(5, 5), 0x000000u), 2)
                << "around the face, the level's clear colour: black, as the level names no background colour";
        };
        ASSERT_TRUE(display->LevelCreate(sbLEVEL_LEVEL, nullptr));
        shown("the default sun: 128 a channel", 0x808080);

        // A sun whose class gives its light an ambient of its own.
        dlLevelManager* level = display->GetLevelManager();
        wpPropertySet sunClass;
        sunClass.DeclareSString("0", "LightType", "LIGHT", "", wpFLAG_KEPT);
        mgColor classAmbient(40, 80, 120, 255);
        sunClass.DeclareRGBA("LIGHT", "Light00_Ambient", &classAmbient, wpFLAG_KEPT, "");
        weEntity sun;
        sun.SetType(sbENTITY_LIGHT);
        sun.GetPropertySet()->SetTemplate(&sunClass);
        level->CreateComponents(&sun, sun.GetPropertySet());
        sun.GetPropertySet()->SetTemplate(nullptr);
        ASSERT_NE(sun.GetComponent(weCOMP_DL_LIGHT), nullptr);
        level->OnEntityEnterLevel(0, &sun);
        ASSERT_NE(level->GetLightSetManager()->GetSunComponent(), nullptr);
        shown("a sun entity's ambient", 0x285078);

        wpProperty* ambient = sun.GetPropertySet()->GetProperty("LIGHT", "Light00_Ambient");
        ASSERT_NE(ambient, nullptr);
        kxString text("200,10,0,255");
        ASSERT_TRUE(ambient->FromString(&text));
        shown("the sun's ambient edited", 0xC80A00);

        level->RemoveEntity(&sun);
        level->DestroyComponents(&sun);
        shown("the sun gone: the default sun again", 0x808080);
        display->LevelRelease(sbLEVEL_LEVEL);
    }
}

// The level's water settings reach the water loader at the next update once the level gives the water
// a density: the two scroll speeds, the colour and the density.
TEST_F(dwDisplayRender, TheLevelsWaterSettingsReachTheWaterLoader)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_2_0));
    shdVN2WaterLoader* water = shdVN2WaterLoader::s_GetInstance();
    ASSERT_NE(water, nullptr);
    Set("WATER", "ScrollSpeed X0", "0.5");
    Set("WATER", "ScrollSpeed Y0", "-0.25");
    Set("WATER", "ScrollSpeed X1", "2");
    Set("WATER", "ScrollSpeed Y1", "0.75");
    Set("WATER", "WaterColor", "10,20,30,255");
    Set("WATER", "WaterDensity", "0.4");
    Advance(0.0f);
    EXPECT_FLOAT_EQ(water->GetWave1Speed()[0], 0.5f);
    EXPECT_FLOAT_EQ(water->GetWave1Speed()[1], -0.25f);
    EXPECT_FLOAT_EQ(water->GetWave2Speed()[0], 2.0f);
    EXPECT_FLOAT_EQ(water->GetWave2Speed()[1], 0.75f);
    EXPECT_EQ(water->GetWaterColor(), 0xFF0A141Eu);
    EXPECT_FLOAT_EQ(water->GetDensity(), 0.4f);
}
} // namespace

namespace
{
// Notes, for each line the debug overlay draws, whether the first render pass's target was being drawn
// into at that moment.
class TargetRecorder : public dedDrawRecorder
{
public:
    explicit TargetRecorder(const dwDisplayManager& display) : m_display(display) {}
    void Line(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& ca, const mgColor& cb) override
    {
        const auto& passes = m_display.GetRenderPasses();
        inFirstTarget.push_back(!passes.empty() && passes[0].renderTarget && passes[0].renderTarget->IsRendering());
        dedDrawRecorder::Line(a, b, ca, cb);
    }
    std::vector<bool> inFirstTarget;

private:
    const dwDisplayManager& m_display;
};

// The editor's debug view (here its cursor cell, four white lines) is drawn into the first pass's
// target, the scene target the post effects compose, not over the composed frame afterwards.
TEST_F(dwDisplayRender, TheEditorsDebugViewIsDrawnIntoTheScenesTarget)
{
    ASSERT_NO_FATAL_FAILURE(Open(PS_2_0));
    wbGlobalSettings::s_Create();
    auto simu = std::make_unique<swSimuManager>();
    ASSERT_TRUE(simu->Init(nullptr, nullptr));
    display = std::make_unique<dwDisplayManager>();
    ASSERT_TRUE(display->Build(simu.get(), nullptr));
    engine->SetClearColor(kClear);
    uint32_t size = 10;
    wpPropertySet level;
    level.DeclareU32("SIMU", "GridSizeX", &size, 0x10);
    level.DeclareU32("SIMU", "GridSizeY", &size, 0x10);
    simu->LevelCreate(sbLEVEL_LEVEL, &level);
    ASSERT_NE(simu->GetCellManager(), nullptr);
    display->GetEditor()->SetCursorCell(1, 1);
    {
        TargetRecorder recorder(*display);
        Frame();
        ASSERT_FALSE(display->GetRenderPasses().empty());
        ASSERT_NE(display->GetRenderPasses()[0].renderTarget, nullptr) << "the scene drawn into a target";
        ASSERT_EQ(recorder.inFirstTarget.size(), 4u);
        for (const bool inTarget : recorder.inFirstTarget)
            EXPECT_TRUE(inTarget);
    }
    display.reset();
    simu->LevelRelease(sbLEVEL_LEVEL);
    simu->Release();
    simu.reset();
    wbGlobalSettings::s_Destroy();
}
} // namespace
