// The device object on the real device (OpenGL through the 3D device layer, llvmpipe headless):
// enumeration and mode choice over adapters and modes the layer is given, Begin3D and what it makes,
// frames, clears read back as pixels, images copied into the back buffer, loss and reset, the engine
// window's procedure.
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/LowLevel/mgCameraCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Graph3D/LowLevel/mgRenderTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgViewPortCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgVBSlotPool.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgStats.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Window/plWindow.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsEngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Side of the square window and back buffer in pixels, so the last valid coordinate is 31.
constexpr int32_t kSize = 32;

// Time stands still until a test moves it, which makes frame-rate figures exact. The values count
// as milliseconds in the engine's frame statistics.
class ManualClock : public kxClock
{
public:
    int64_t GetTime() override { return now; }
    int64_t now = 0;
};

// Each test starts from the layer's own adapter and modes; the window comes from the shared engine
// fixture, on the test's own engine.
class mgEngineDxDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Overrides of adapters, modes and formats are static in the layer and would carry over
        // from the test before.
        pl3DInterface::ClearOverrides();
        // The frame logic is installed anew each time because the test of the bare device leaves
        // the factory null; without this, later tests would open devices without a state cache or
        // banks.
        mgEngineFrame::s_RegisterWithDevice();
    }
    void TearDown() override
    {
        // The test's engine is a local of the test body, so it has already been destroyed when the
        // fixture closes here.
        m_fixture.Close();
        m_window = 0;
    }
    static tsDeviceOptions Options()
    {
        tsDeviceOptions options;
        options.width = options.height = kSize;
        return options;
    }
    // An interface first, then the window the device draws into.
    uint32_t Window(mgEngineDx& engine)
    {
        m_window = m_fixture.OpenWindow(engine, Options());
        // A fatal assertion cannot be used in a function that returns a value, so this one only
        // records the failure. A caller that needs the window has to check the result itself.
        EXPECT_NE(m_window, 0u) << m_fixture.GetError();
        return m_window;
    }
    bool Open(mgEngineDx& engine)
    {
        // Whether the device opened and whether a window exists are kept apart: a test may expect
        // the opening to fail while the window is still there. The window is remembered so that a
        // test can call Begin3D on it again after End3D.
        const bool opened = m_fixture.Open(engine, Options());
        m_window = m_fixture.GetWindow();
        EXPECT_NE(m_window, 0u) << m_fixture.GetError();
        return opened;
    }
    // Back buffer 0 of the engine opened by Open (the fixture's reading through its lock): 0xRRGGBB.
    uint32_t Pixel(mgEngineDx& engine, int32_t x, int32_t y) const
    {
        // The fixture reads its own device, so a reading for any other engine would be
        // meaningless. 0xDEADBEEF is returned then; it has bits above the low 24 and can never
        // equal a masked colour.
        return engine.GetDevice() == m_fixture.GetDevice() ? m_fixture.Pixel(x, y) & 0x00FFFFFF : 0xDEADBEEF;
    }
    tsEngineFixture m_fixture;
    uint32_t m_window = 0;
};

// ---- modes ----

TEST_F(mgEngineDxDevice, TheHighestRefreshRateNotAboveTheRequestIsChosenElseTheLowest)
{
    pl3DInterface::SetModesOverride({{1024, 768, 60, 0}, {1024, 768, 75, 0}, {1024, 768, 85, 0}, {640, 480, 60, 0}});
    // With 60, 75 and 85 Hz on offer at this size, 80 takes 75 because 85 is above it, and 50
    // finds nothing at or below it and falls back to the lowest, 60. A request of 0 takes the
    // fastest, as does 100.
    const struct
    {
        uint32_t request, chosen;
    } cases[] = {{80, 75}, {50, 60}, {85, 85}, {0, 85}, {100, 85}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.request);
        mgEngineDx engine;
        mgRequestedMode mode;
        mode.windowed = false;
        mode.deviceType = 1;
        mode.fullScreenWidth = 1024;
        mode.fullScreenHeight = 768;
        mode.refreshRate = c.request;
        engine.SetRequestedMode(mode);
        // DeviceInit has to come first: it fills the adapter, device and mode records that
        // FindDeviceMode searches.
        ASSERT_TRUE(engine.DeviceInit());
        ASSERT_TRUE(engine.FindDeviceMode());
        EXPECT_EQ(engine.GetSelectedMode()->refreshRate, c.chosen);
        EXPECT_EQ(engine.GetSelectedMode()->width, 1024u);
        EXPECT_FALSE(engine.GetWindowedInUse());
    }
}

TEST_F(mgEngineDxDevice, ModesAreSortedByFormatThenSizeThenFasterFirst)
{
    // A format of 0 gives the mode in every format the layer offers, so the three modes that are
    // kept become fifteen records.
    pl3DInterface::SetModesOverride({{800, 600, 60, 0}, {640, 480, 60, 0}, {640, 480, 75, 0}, {320, 200, 60, 0}});
    mgEngineDx engine;
    ASSERT_TRUE(engine.DeviceInit());
    const mgDeviceRecord& hal = engine.GetAdapter(0).devices[0];
    EXPECT_STREQ(hal.name, "HAL");
    // A2B10G10R10 is no render-target format of the layer: three modes in each of five formats.
    ASSERT_EQ(hal.modeCount, 15u) << "320 x 200 is left out";
    // Within one format the order is 640 x 480 at 75 Hz, the same size at 60 Hz, then 800 x 600.
    // That block of three repeats for each format, which puts the last format at index 14.
    EXPECT_EQ(hal.modes[0].format, uint32_t(pl3DFMT_A1R5G5B5));
    EXPECT_EQ(hal.modes[0].refreshRate, 75u);
    EXPECT_EQ(hal.modes[1].refreshRate, 60u);
    EXPECT_EQ(hal.modes[2].width, 800u);
    EXPECT_EQ(hal.modes[14].format, uint32_t(pl3DFMT_A8R8G8B8));
    // The current mode: the first 640 x 480 in a 16-bit format.
    EXPECT_EQ(hal.modes[hal.currentMode].format, uint32_t(pl3DFMT_A1R5G5B5));
    EXPECT_EQ(hal.modes[hal.currentMode].width, 640u);
    EXPECT_TRUE(hal.windowed);
    EXPECT_EQ(engine.GetAdapter(0).deviceCount, 2u) << "HAL and REF are both the GL device";
}

TEST_F(mgEngineDxDevice, AFormatNoModeHasIsNotChosen)
{
    // Here the formats are named, and both are 32-bit ones, so the 16-bit format asked for below
    // has no match although size and refresh rate would do.
    pl3DInterface::SetModesOverride({{1024, 768, 60, pl3DFMT_X8R8G8B8}, {1024, 768, 60, pl3DFMT_A8R8G8B8}});
    mgEngineDx engine;
    mgRequestedMode mode;
    mode.windowed = false;
    mode.fullScreenWidth = 1024;
    mode.fullScreenHeight = 768;
    mode.backBufferFormat = mgD3DFMT_R5G6B5;
    engine.SetRequestedMode(mode);
    ASSERT_TRUE(engine.DeviceInit());
    EXPECT_FALSE(engine.FindDeviceMode());
    mgDeviceParameters parameters;
    // Any window other than 0 will do. A window of 0 ends with mgERR_GRAPH, while this test is
    // after the refusal for the missing mode.
    parameters.window = 1;
    EXPECT_FALSE(engine.Begin3D(&parameters));
    EXPECT_EQ(engine.GetLastError(), uint32_t(mgERR_MODE));
    EXPECT_FALSE(engine.HasDevice());
    // Nor a size no mode has.
    mode.backBufferFormat = 0;
    // With the format back at 0, only the width of 1280 can be the reason for the second refusal.
    mode.fullScreenWidth = 1280;
    engine.SetRequestedMode(mode);
    EXPECT_FALSE(engine.FindDeviceMode());
}

TEST_F(mgEngineDxDevice, IdenticalAdaptersAreNumberedAndTheTableKeepsTen)
{
    pl3DInterface::SetAdapterCountOverride(12);
    mgEngineDx engine;
    mgRequestedMode mode;
    mode.adapter = -1;
    engine.SetRequestedMode(mode);
    ASSERT_TRUE(engine.DeviceInit());
    // The first adapter keeps the plain description and the others get their index as a suffix.
    // The search compares whole names: the plain one gives 0 although the numbered names begin
    // with the same text.
    const std::string name = engine.GetAdapter(0).identifier.description;
    EXPECT_EQ(engine.GetAdapter(1).identifier.description, name + " #1");
    EXPECT_EQ(engine.GetAdapter(2).identifier.description, name + " #2");
    EXPECT_EQ(engine.GetAdapterCount(), 9u) << "the count is held at 9";
    EXPECT_EQ(engine.FindAdapter((name + " #2").c_str()), 2);
    EXPECT_EQ(engine.FindAdapter(name.c_str()), 0);
    EXPECT_EQ(engine.FindAdapter("Some Other Card"), -1);
    // A null name is accepted and simply finds nothing.
    EXPECT_EQ(engine.FindAdapter(nullptr), -1);
}

TEST_F(mgEngineDxDevice, AWindowedRequestTakesTheFirstDeviceThatCanRunWindowed)
{
    mgEngineDx engine;
    mgRequestedMode mode;
    mode.deviceType = 2; // REF asked; HAL comes first and runs windowed
    mode.vertexProcessing = 0x40;
    engine.SetRequestedMode(mode);
    ASSERT_TRUE(engine.DeviceInit());
    ASSERT_TRUE(engine.FindDeviceMode());
    EXPECT_EQ(engine.GetSelectedDevice()->type, 1u);
    EXPECT_TRUE(engine.GetWindowedInUse());
    EXPECT_EQ(engine.GetRequestedMode().vertexProcessing, 0x40u) << "the device has hardware transform";
}

TEST_F(mgEngineDxDevice, Set3DAndTheDepthStencilFormat)
{
    mgEngineDx engine;
    // The texts are matched without regard to case: "hal" gives the same type as "HAL" does
    // elsewhere. The last three numbers are colour bits, stencil bits and depth bits, in that
    // order.
    engine.Set3D(0, "hal", "mix", 16, 0, 16);
    EXPECT_EQ(engine.GetRequestedMode().deviceType, 1);
    EXPECT_EQ(engine.GetRequestedMode().vertexProcessing, 0x80u);
    EXPECT_EQ(engine.GetRequestedMode().backBufferFormat, uint32_t(mgD3DFMT_R5G6B5));
    engine.Set3D(0, "other", "other", 24, 8, 24);
    EXPECT_EQ(engine.GetRequestedMode().deviceType, 1) << "unknown texts leave the fields";
    EXPECT_EQ(engine.GetRequestedMode().vertexProcessing, 0x80u);
    // A depth of 24 colour bits names no back buffer format, so the field goes to 0 instead of
    // keeping the 16-bit format set before.
    EXPECT_EQ(engine.GetRequestedMode().backBufferFormat, 0u);

    // The stencil request decides between formats of equal depth: 24 bits with 8 of stencil gives
    // D24S8, and 24 bits with none gives D24X8.
    const struct
    {
        int32_t depth, stencil;
        uint32_t format;
    } cases[] = {{16, 0, pl3DFMT_D16}, {24, 8, pl3DFMT_D24S8}, {24, 0, pl3DFMT_D24X8}, {32, 0, pl3DFMT_D32}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        // A separate engine for each case keeps the choice made for one request from reaching the
        // next.
        mgEngineDx other;
        other.Set3D(0, "HAL", "HW", 32, c.stencil, c.depth);
        ASSERT_TRUE(other.DeviceInit());
        ASSERT_TRUE(other.FindDeviceMode());
        EXPECT_EQ(other.GetSelectedMode()->depthStencilFormat, c.format);
    }
}

// ---- the device ----

TEST_F(mgEngineDxDevice, ANullWindowMakesNoDevice)
{
    mgEngineDx engine;
    ASSERT_TRUE(engine.DeviceInit());
    // The parameters are left at their defaults, which hold no window. This differs from passing a
    // null pointer for the parameters, where the engine makes a window of its own.
    mgDeviceParameters parameters;
    EXPECT_FALSE(engine.Begin3D(&parameters));
    EXPECT_FALSE(engine.HasDevice());
    EXPECT_EQ(engine.GetLastError(), uint32_t(mgERR_GRAPH));
}

TEST_F(mgEngineDxDevice, Begin3DTracesItsStepsAndMakesWhatGoesWithTheDevice)
{
    // The capture has to exist before the engine opens, since the traces are reported while
    // Begin3D runs.
    kxErrorCapture capture({kxERR_TRACE});
    mgEngineDx engine;
    engine.CreateManagers();
    ASSERT_TRUE(Open(engine));
    std::vector<std::string> traces;
    for (const auto& report : capture.Reports())
        if (report.code == kxERR_TRACE && report.text.rfind("Begin3D", 0) == 0)
            traces.push_back(report.text);
    // Order, repeats and exact spelling all count, including the two spaces in the last text.
    const std::vector<std::string> expected = {"Begin3D Start", "Begin3D OpenGL 3.3 interface Success", "Begin3D Start",
                                               "Begin3D CreateDevice Success", "Begin3D CreateEngineWindow Success",
                                               "Begin3D  Success"};
    EXPECT_EQ(traces, expected);
    EXPECT_TRUE(engine.HasDevice());
    EXPECT_TRUE(engine.IsDeviceUsable());
    EXPECT_TRUE(engine.IsWindowed());
    ASSERT_NE(engine.GetDispDev(), nullptr);
    EXPECT_EQ(engine.GetDispDev()->GetDevice(), engine.GetDevice());
    EXPECT_NE(engine.GetShadowMapCtrl(), nullptr);
    ASSERT_NE(engine.GetEngineBank(), nullptr);
    ASSERT_NE(engine.GetEngineBank()->GetSeqManager(), nullptr);
    EXPECT_EQ(motSeqManager::s_Get(), engine.GetEngineBank()->GetSeqManager()) << "published for motions to load";
    ASSERT_NE(engine.GetDefaultShader(), nullptr);
    EXPECT_EQ(engine.GetDefaultShader()->GetPassCount(), 0u);
    const std::string name = engine.GetDefaultShaderName().GetText();
    // rfind with position 0 can match only at the start of the string, so this is a prefix test.
    // The number in the name depends on how many such shaders the process has made, and so is not
    // compared.
    EXPECT_EQ(name.rfind("DefaultShaderObject<", 0), 0u) << name; // "<1>" for the process's first
    shdBank& shaders = engine.GetEngineBank()->GetShaderBank();
    EXPECT_EQ(shaders.Find(engine.GetDefaultShaderName())->value, engine.GetDefaultShader());
    // The font manager's shader follows, under the next name.
    mgFontCtrl* fonts = engine.GetFontCtrl();
    ASSERT_NE(fonts->GetShader(), nullptr);
    ASSERT_EQ(fonts->GetShader()->GetPassCount(), 1u);
    const dispStateList& fontStates = fonts->GetShader()->GetPass(0)->GetStates();
    const std::vector<std::pair<uint32_t, uint32_t>> expectedRender = {
        {pl3DRS_ALPHATESTENABLE, 1}, {pl3DRS_ALPHAREF, 1}, {pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA},
        {pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA}, {pl3DRS_LIGHTING, 0}, {pl3DRS_CULLMODE, pl3DCULL_NONE}};
    // The stored states are copied into pairs and compared as a whole, so a missing or extra state
    // fails, and so does a different order.
    std::vector<std::pair<uint32_t, uint32_t>> fontRender;
    for (const dispRenderStateValue& v : fontStates.render)
        fontRender.emplace_back(v.state, v.value);
    EXPECT_EQ(fontRender, expectedRender) << "ZWRITEENABLE 1 is the default and not stored";
    EXPECT_EQ(fontStates.sampler.size(), 2u);
    size_t fontShaders = 0;
    // The bank is searched by pointer, not by name, which also shows that the font shader is not
    // entered twice.
    for (auto it = shaders.begin(); it != shaders.end(); ++it)
        fontShaders += it->value == fonts->GetShader();
    EXPECT_EQ(fontShaders, 1u);
    EXPECT_EQ(fonts->GetCacheWidth(), 1024u);
    EXPECT_EQ(fonts->GetCacheHeight(), 32u);
    // Flushing drops shaders that nobody holds, so the seven left are exactly those in use: one of
    // the engine, one of the font manager, two of the 2D drawer and three of the 3D drawer.
    engine.FlushAllBank();
    EXPECT_EQ(shaders.Size(), 7u) << "the engine, its font manager, the 2D drawer (two) and the 3D drawer (three) hold theirs";
    // The drawers.
    ASSERT_NE(engine.GetDraw3D(), nullptr);
    EXPECT_EQ(engine.GetDraw3D()->GetDevice(), engine.GetDevice());
    EXPECT_TRUE(engine.GetDraw3D()->GetLineShader() && engine.GetDraw3D()->GetSolidShader() &&
                engine.GetDraw3D()->GetWireShader())
        << "made in Begin3D with the shader bank";
    EXPECT_NE(engine.GetDraw2D(), nullptr);
    // Video memory: the driver's figure (0 where it says none) and the device's texture memory.
    uint32_t local = 1, nonLocal = 1, texture = 0;
    engine.QueryVideoMemory(&local, &nonLocal, &texture, true);
    EXPECT_EQ(local, uint32_t(std::min<uint64_t>(engine.GetInterface()->GetVideoMemory(), 0xFFFFFFFFull)));
    EXPECT_EQ(nonLocal, 0u);
    EXPECT_EQ(texture, engine.GetAvailableTextureMem());
    EXPECT_GT(texture, 0u);
    uint32_t kept = 0;
    // Figures that are not wanted may be passed as null. With the last argument false, the texture
    // figure is the same as the one just read.
    engine.QueryVideoMemory(nullptr, nullptr, &kept, false);
    EXPECT_EQ(kept, texture);
    EXPECT_NE(engine.GetScreenLog(), nullptr);
    ASSERT_NE(engine.GetParticleSlots(), nullptr);
    EXPECT_EQ(engine.GetParticleSlots()->GetSlotCount(), 1u);
    EXPECT_EQ(engine.GetParticleSlots()->GetVerticesPerSlot(), 3000u);
    engine.BeginFrame();
    // The first request leaves 1000 of the 3000 vertices, so 1001 more is refused as a whole. Slot
    // 1 is refused because the pool has a single slot, number 0.
    EXPECT_TRUE(engine.GetParticleSlots()->Take(0, 2000));
    EXPECT_FALSE(engine.GetParticleSlots()->Take(0, 1001)) << "3000 a frame";
    EXPECT_FALSE(engine.GetParticleSlots()->Take(1, 1));
    engine.EndFrame();
    engine.BeginFrame();
    EXPECT_EQ(engine.GetParticleSlots()->GetUsed(0), 0u) << "a new frame empties the slots";
    engine.EndFrame();
    EXPECT_EQ(kxScreenLog::s_GetInstance(), engine.GetScreenLog());
    EXPECT_EQ(engine.GetTextureStageCount(), 8u);
    EXPECT_EQ(engine.GetBackBufferWidth(), kSize);
    EXPECT_EQ(engine.GetBackBufferDesc().format, uint32_t(pl3DFMT_X8R8G8B8)) << "windowed: the desktop's format";
    EXPECT_EQ(engine.GetPresentParameters().autoDepthStencilFormat, uint32_t(pl3DFMT_D24S8));
    EXPECT_EQ(engine.GetFullScreenViewport()->Width, uint32_t(kSize));
    // Mode 2 needs compressed textures; without them the texture manager is set to mode 1.
    EXPECT_EQ(engine.GetTextureCtrl()->GetSettings().formatMode, engine.IsDXTSupported() ? 2 : 1);
    EXPECT_EQ(engine.GetDeviceDescription().GetText(),
              std::string("HAL (sw vp): ") + engine.GetAdapter(0).identifier.description);
    EXPECT_TRUE(engine.IsTextureFormatSupported(10));
    EXPECT_FALSE(engine.IsTextureFormatSupported(12));
    // FindTextureFormat names a format the device can make for the one asked. Format 12 is not
    // supported, and 7 comes back in its place.
    EXPECT_EQ(engine.FindTextureFormat(9), 11);
    EXPECT_EQ(engine.FindTextureFormat(12), 7);
    // The image and texture code draws on the engine's device while it is open.
    EXPECT_EQ(mgTextureDevice::GetDevice(), engine.GetDevice());
    EXPECT_EQ(mgTextureDevice::GetStates(), engine.GetDispDev());

    // Everything bound to the device has to go with it, including the pointers other code reaches
    // without the engine: the texture device and the screen log instance.
    engine.End3D();
    EXPECT_FALSE(engine.HasDevice());
    EXPECT_EQ(engine.GetDispDev(), nullptr);
    EXPECT_EQ(engine.GetDraw2D(), nullptr);
    EXPECT_EQ(engine.GetDraw3D(), nullptr);
    EXPECT_EQ(mgTextureDevice::GetDevice(), nullptr);
    EXPECT_EQ(kxScreenLog::s_GetInstance(), nullptr);
    EXPECT_FALSE(engine.IsDeviceActive());
    engine.CheckDeviceLost(); // does nothing without a device
    // The check without a device leaves the ready flag as it was, so no reset is attempted on a
    // device that does not exist.
    EXPECT_TRUE(engine.IsDeviceReady());
}

TEST_F(mgEngineDxDevice, ThePostEffectEngineComesAndGoesWithTheDevice)
{
    // Static variables let the callbacks work without captures. They are set to 0 at the start
    // because statics keep their values if the test runs again in the same process.
    static int made = 0, deleted = 0;
    made = deleted = 0;
    // The engine handles the effects object as an untyped pointer, so the address of any variable
    // can take its place and be recognised when it is handed back.
    static int token = 0;
    mgEngineDx::s_SetEffectsFactory([]() -> void* { ++made; return &token; }, [](void* effects) {
        EXPECT_EQ(effects, &token);
        ++deleted;
    });
    {
        mgEngineDx engine;
        ASSERT_TRUE(Open(engine));
        EXPECT_EQ(made, 1);
        EXPECT_EQ(engine.GetEffects(), &token);
        engine.End3D();
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(engine.GetEffects(), nullptr);
    }
    // The factory is taken out only after the block has destroyed the engine, so the delete
    // callback was in place for the engine's whole life.
    mgEngineDx::s_SetEffectsFactory(nullptr, nullptr);
}

// The frame logic lives above the device layer and is handed over by a factory: without one the
// device opens bare (no cache, banks, shaders or shadow maps) and still runs its frames; a factory
// that makes nothing fails the device as any other part of it would.
TEST_F(mgEngineDxDevice, WithoutFrameLogicTheDeviceOpensBareAndAFrameThatCannotBeMadeFailsIt)
{
    const struct
    {
        const char* name;
        mgEngineDx::FrameFactory factory;
        bool opens;
    } cases[] = {
        {"no frame logic installed", nullptr, true},
        {"a factory that makes nothing", [](mgEngineDx&) -> mgIEngineFrame* { return nullptr; }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxErrorCapture capture({int32_t(mgERR_INIT3D)});
        // The factory is static and is consulted while the device opens, so it has to be set
        // before the engine is opened.
        mgEngineDx::s_SetFrameFactory(c.factory);
        {
            mgEngineDx engine;
            engine.CreateManagers();
            EXPECT_EQ(Open(engine), c.opens);
            EXPECT_EQ(engine.HasDevice(), c.opens);
            // Opening bare is a normal outcome and reports nothing; a factory that returns null
            // ends in one mgERR_INIT3D report.
            EXPECT_EQ(capture.Reports().size(), c.opens ? 0u : 1u);
            EXPECT_EQ(engine.GetDispDev(), nullptr);
            EXPECT_EQ(engine.GetRenderStates(), nullptr);
            EXPECT_EQ(engine.GetDrawShaders(), nullptr);
            EXPECT_EQ(engine.GetEngineBank(), nullptr);
            EXPECT_EQ(engine.GetPixelShaderBank(), nullptr);
            EXPECT_EQ(engine.GetFXBank(), nullptr);
            EXPECT_EQ(engine.GetShadowMapCtrl(), nullptr);
            EXPECT_EQ(engine.GetDefaultShader(), nullptr);
            EXPECT_EQ(engine.GetFontCtrl()->GetShader(), nullptr);
            EXPECT_EQ(mgTextureDevice::GetStates(), nullptr);
            if (c.opens)
            {
                engine.BeginFrame();
                ASSERT_NE(engine.GetDraw2D(), nullptr);
                engine.GetDraw2D()->DrawRect(mmPnt2<float>(1, 1), mmPnt2<float>(4, 4), 0.0f, mgColor(255, 0, 0, 255),
                                             true); // nothing to draw with: nothing drawn
                engine.EndFrame();
                engine.SetViewport(*engine.GetFullScreenViewport());
                EXPECT_TRUE(engine.ClearBackBuffer());
                EXPECT_EQ(Pixel(engine, 2, 2), 0x808080u);
                engine.FlushAllBank();
                // The two hooks are called directly, without a real loss, to show that they cope
                // with the cache, the banks and the shadow maps all being absent.
                engine.OnLostDevice();
                engine.OnResetDevice();
            }
            // The device draws into the window and is ended first. The window is then destroyed by
            // hand because each case opens a new one, while TearDown deals with the last only.
            engine.End3D();
        }
        if (m_window)
            plDestroyWindow(m_window);
        m_window = 0;
    }
    mgEngineDx::s_SetFrameFactory(nullptr);
}

TEST_F(mgEngineDxDevice, WithoutCompressedTexturesTheFormatModeIs32Bits)
{
    // The formats are withheld before the engine opens, so the device is set up without them from
    // the start.
    pl3DInterface::WithholdFormat(pl3DFMT_DXT3);
    pl3DInterface::WithholdFormat(pl3DFMT_A4R4G4B4);
    mgEngineDx engine;
    engine.CreateManagers();
    ASSERT_TRUE(Open(engine));
    EXPECT_FALSE(engine.IsDXTSupported());
    EXPECT_EQ(engine.GetTextureCtrl()->GetSettings().formatMode, 1);
    EXPECT_EQ(engine.FindTextureFormat(12), 10) << "A4R4G4B4 withheld: the next of the row";
}

TEST_F(mgEngineDxDevice, AFullScreenDeviceMakesItsWindowAFullScreenPopupAndAWindowedOneGivesItsStyleBack)
{
    kxErrorCapture capture({int32_t(mgERR_WINDOW)});
    pl3DInterface::SetModesOverride({{640, 480, 60, 0}});
    mgEngineDx engine;
    engine.CreateManagers();
    const uint32_t window = Window(engine);
    ASSERT_NE(window, 0u);
    // The style is noted before any device has touched the window, since this is the value a
    // windowed device must give back.
    const uint32_t own = plGetWindowStyle(window);
    mgRequestedMode mode;
    mode.deviceType = 1;
    mode.fullScreenWidth = 640;
    mode.fullScreenHeight = 480;
    mode.windowWidth = kSize;
    mode.windowHeight = kSize;
    mgDeviceParameters parameters;
    parameters.window = window;
    ASSERT_TRUE(engine.DeviceInit());
    // Begin3D is called again on the same window without End3D in between. The second full-screen
    // pass starts from a window that has been given its own style back, so both directions of the
    // change are covered.
    for (const bool windowed : {false, true, false})
    {
        SCOPED_TRACE(windowed);
        mode.windowed = windowed;
        engine.SetRequestedMode(mode);
        ASSERT_TRUE(engine.Begin3D(&parameters));
        ASSERT_EQ(engine.GetWindowedInUse(), windowed);
        EXPECT_EQ(plIsWindowFullScreen(window), !windowed);
        EXPECT_EQ(plGetWindowStyle(window), windowed ? own : 0x90080000u);
        int32_t width = 0, height = 0;
        plGetClientSize(window, &width, &height);
        // The client area follows the mode: 640 x 480 in full screen, and back to 32 x 32 when
        // windowed.
        EXPECT_EQ(width, windowed ? kSize : 640);
        EXPECT_EQ(height, windowed ? kSize : 480);
        EXPECT_EQ(engine.GetFullScreenViewport()->Width, uint32_t(windowed ? kSize : 640));
    }
    engine.End3D();
    // None of the changes of style and size was reported as a window error.
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(mgEngineDxDevice, ADeviceThatCannotBeMadeIsReportedWithTheExitNote)
{
    kxErrorCapture capture({int32_t(mgERR_INIT3D)});
    mgEngineDx engine;
    ASSERT_TRUE(engine.DeviceInit());
    mgDeviceParameters parameters;
    // A number other than 0 passes as a window, so the failure comes only when the device is made
    // on it.
    parameters.window = 999999; // no such window
    EXPECT_FALSE(engine.Begin3D(&parameters));
    EXPECT_EQ(engine.GetLastError(), uint32_t(mgERR_INIT3D));
    EXPECT_FALSE(engine.HasDevice());
    EXPECT_EQ(engine.GetInterface(), nullptr) << "released; the next Begin3D makes it again";
    ASSERT_EQ(capture.Reports().size(), 1u);
    // The same text with the exit note is what GetErrorText appends when its second argument is
    // true.
    EXPECT_EQ(capture.Reports()[0].text, "Unable to create the OpenGL 3.3 device.\n\nThis program will now exit.");
}

TEST_F(mgEngineDxDevice, ErrorTexts)
{
    EXPECT_STREQ(mgEngineDx::GetErrorText(mgERR_WINDOW, false).GetText(), "Unable to create the main window.");
    EXPECT_STREQ(mgEngineDx::GetErrorText(mgERR_WINDOW, true).GetText(),
                 "Unable to create the main window.\n\nThis program will now exit.");
    EXPECT_STREQ(mgEngineDx::GetErrorText(mgRESULT_NO_DEVICE, false).GetText(),
                 "Could not find any compatible OpenGL 3.3\ndevices.");
    // A code without a text of its own gets the generic one.
    EXPECT_STREQ(mgEngineDx::GetErrorText(7, false).GetText(), "Generic application error.\n");
}

// ---- frames ----

TEST_F(mgEngineDxDevice, TheFrameRateWaitsForMoreThanASecondOfFrames)
{
    // The engine is given the address of the clock. The clock is declared first and so is
    // destroyed after the engine.
    ManualClock clock;
    mgEngineDx engine;
    engine.SetClock(&clock);
    ASSERT_TRUE(Open(engine));
    // Ten frames of 100 ms end at exactly 1000 ms, the largest span that still gives no rate.
    for (int i = 0; i < 10; ++i)
    {
        clock.now += 100;
        engine.BeginFrame();
        EXPECT_TRUE(engine.GetDispDev()->IsInScene());
        EXPECT_TRUE(engine.GetParticleSlots()->IsInFrame());
        // One call counts as one draw however many primitives it adds. EndFrame sets both counters
        // back to 0, so they hold the figures of the current frame only.
        engine.AddPrimitives(2);
        EXPECT_EQ(engine.GetDrawCount(), 1u);
        engine.EndFrame();
        EXPECT_FALSE(engine.GetDispDev()->IsInScene());
        EXPECT_FALSE(engine.GetParticleSlots()->IsInFrame());
        EXPECT_EQ(engine.GetPrimitiveCount(), 0u);
        EXPECT_EQ(engine.GetDrawCount(), 0u);
        EXPECT_EQ(engine.GetFramesPerSecond(), 0.0f) << "1000 ms is not more than a second";
    }
    clock.now += 250;
    engine.BeginFrame();
    engine.EndFrame();
    // The eleventh frame brings the span to 1250 ms, and the rate is taken over the whole span: 11
    // frames in 1250 ms are 8.8 a second, or about 113.6 ms each.
    EXPECT_FLOAT_EQ(engine.GetFramesPerSecond(), 11 * 1000.0f / 1250.0f);
    EXPECT_FLOAT_EQ(engine.GetMillisecondsPerFrame(), 1250.0f / 11);
}

TEST_F(mgEngineDxDevice, ClearsGiveGreyPixelsAndHideWhatLiesBehindTheDepth)
{
    mgEngineDx engine;
    ASSERT_TRUE(Open(engine));
    EXPECT_EQ(engine.GetClearColor(), 0xFF808080u);
    ASSERT_TRUE(engine.ClearBackBuffer());
    EXPECT_EQ(Pixel(engine, 0, 0), 0x808080u);
    EXPECT_EQ(Pixel(engine, kSize - 1, kSize - 1), 0x808080u);

    // The layout has to agree with the vertex format set on the device below: a transformed
    // position of four floats in pixels, then the colour. The size of the structure is passed as
    // the stride.
    struct Vertex
    {
        float x, y, z, rhw;
        uint32_t colour;
    };
    // Counter-clockwise on the screen: the state cache culls clockwise faces.
    const Vertex quad[] = {{0, 0, 0.5f, 1, 0xFFFF0000},
                           {0, float(kSize), 0.5f, 1, 0xFFFF0000},
                           {float(kSize), 0, 0.5f, 1, 0xFFFF0000},
                           {float(kSize), float(kSize), 0.5f, 1, 0xFFFF0000}};
    pl3DDevice* device = engine.GetDevice();
    ASSERT_EQ(device->SetFVF(pl3DFVF_XYZRHW | pl3DFVF_DIFFUSE), pl3D_OK);
    // The quad lies at depth 0.5. A buffer cleared to 0.25 is nearer, so the quad fails the depth
    // test; cleared to 1.0, the same quad passes and the pixel turns red.
    ASSERT_TRUE(engine.ClearZBuffer(0.25f));
    engine.BeginFrame();
    ASSERT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), pl3D_OK);
    engine.EndFrame();
    EXPECT_EQ(Pixel(engine, kSize / 2, kSize / 2), 0x808080u) << "behind the cleared depth";
    ASSERT_TRUE(engine.ClearZBuffer(1.0f));
    engine.BeginFrame();
    ASSERT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), pl3D_OK);
    engine.EndFrame();
    // Pixel drops the alpha byte, so the quad's 0xFFFF0000 is read as 0xFF0000.
    EXPECT_EQ(Pixel(engine, kSize / 2, kSize / 2), 0xFF0000u);
    EXPECT_EQ(engine.Present(nullptr, nullptr, nullptr), pl3D_OK);
}

TEST_F(mgEngineDxDevice, AnImageIsCopiedClippedIntoTheBackBufferOutsideFrames)
{
    mgEngineDx engine;
    ASSERT_TRUE(Open(engine));
    engine.SetClearColor(0xFF010203);
    ASSERT_TRUE(engine.ClearBackBuffer());
    mgImageClass image;
    ASSERT_TRUE(image.Create(4, 4, 11));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            // Each pixel tells where it came from: red holds the column plus one and blue the row
            // plus one, both times 16. Column 1 of row 0 is 0x200010, so a shift by one pixel
            // shows at once.
            const uint32_t value = 0x00100000u * uint32_t(x + 1) + 0x10u * uint32_t(y + 1);
            // Rows are reached through the pitch, which need not equal the width times 4 bytes.
            std::memcpy(image.GetPixels() + y * image.GetPitch() + x * 4, &value, 4);
        }
    // The image is brought to the back buffer's format once, before any copy; the copies below
    // take it as it is.
    ASSERT_TRUE(engine.ConvertImageToBackBufferFormat(image));
    engine.BeginFrame();
    engine.BlitImageToBackBuffer(image, 0, 0); // nothing during a frame
    engine.EndFrame();
    EXPECT_EQ(Pixel(engine, 0, 0), 0x010203u);

    engine.BlitImageToBackBuffer(image, -1, kSize - 2); // one column left, two rows below cut off
    // With the image one pixel to the left, screen column 0 shows image column 1, hence 0x200010.
    // Screen column 2 on the last row shows column 3 of row 1, 0x400020, and column 3 is already
    // past the image and keeps the clear colour.
    EXPECT_EQ(Pixel(engine, 0, kSize - 2), 0x200010u);
    EXPECT_EQ(Pixel(engine, 2, kSize - 1), 0x400020u);
    EXPECT_EQ(Pixel(engine, 3, kSize - 1), 0x010203u);
    engine.BlitImageToBackBuffer(image, kSize, 0); // wholly right: nothing
    EXPECT_EQ(Pixel(engine, kSize - 1, 0), 0x010203u);
}

TEST_F(mgEngineDxDevice, ARenderTextureBeingDrawnIntoHoldsTheFrameFlag)
{
    mgEngineDx engine;
    engine.CreateManagers();
    ASSERT_TRUE(Open(engine));
    engine.SetClearColor(0xFF010203);
    ASSERT_TRUE(engine.ClearBackBuffer());
    mgImageClass image;
    ASSERT_TRUE(image.Create(1, 1, 11));
    const uint32_t value = 0x00A0B0C0;
    std::memcpy(image.GetPixels(), &value, 4);
    ASSERT_TRUE(engine.ConvertImageToBackBufferFormat(image));

    mgRenderTextureDx target;
    target.Create(8, 8, 10, 0);
    // No BeginFrame is called on the engine here. Drawing into the texture alone raises the
    // in-frame flag, and with it the bar on copying into the back buffer.
    target.BeginRender(nullptr, true, false, false);
    EXPECT_TRUE(mgTextureDevice::IsRendering());
    EXPECT_TRUE(engine.IsInFrame());
    engine.BlitImageToBackBuffer(image, 0, 0); // nothing while the texture is drawn into
    target.EndRender();
    EXPECT_FALSE(engine.IsInFrame());
    EXPECT_EQ(Pixel(engine, 0, 0), 0x010203u);
    // The same call that did nothing before EndRender now copies, so only the flag had held it
    // back.
    engine.BlitImageToBackBuffer(image, 0, 0);
    EXPECT_EQ(Pixel(engine, 0, 0), 0xA0B0C0u);
}

TEST_F(mgEngineDxDevice, ALightGivesItsSlotBackWhenItGoesButNotToANewerDevice)
{
    mgEngineDx engine;
    engine.CreateManagers();
    ASSERT_TRUE(Open(engine));
    auto light = std::make_shared<lgtLight>();
    engine.GetDispDev()->AddLight(light, true);
    // The slot is asked for with the serial of the state cache, because a slot number means
    // something only within the cache that gave it.
    const int32_t slot = light->GetDeviceLightIndex(engine.GetDispDev()->GetSerial());
    ASSERT_EQ(slot, 0);
    // The cache lets go of its lights first, so that the reset below ends the light itself and its
    // slot is given back.
    engine.GetDispDev()->RemoveLights(true);
    light.reset();
    EXPECT_FALSE(engine.GetDispDev()->GetLightSlots()->IsUsed(slot));

    // A light that outlives its device's cache leaves the next cache's slots alone.
    light = std::make_shared<lgtLight>();
    engine.GetDispDev()->AddLight(light, true);
    engine.GetDispDev()->RemoveLights(true);
    engine.End3D();
    mgDeviceParameters parameters;
    parameters.window = m_window;
    // The new device has a new state cache, and its first light gets slot 0, the same number the
    // older light still remembers.
    ASSERT_TRUE(engine.Begin3D(&parameters));
    auto other = std::make_shared<lgtLight>();
    engine.GetDispDev()->AddLight(other, true);
    ASSERT_EQ(other->GetDeviceLightIndex(engine.GetDispDev()->GetSerial()), 0);
    // Destroying the older light must not free slot 0 by number alone: the slot now belongs to the
    // other light, and would be handed out twice.
    light.reset();
    EXPECT_TRUE(engine.GetDispDev()->GetLightSlots()->IsUsed(0));
}

// The font shader's pass decides what to store against the defaults of the device's render-state
// cache; End3D destroys that cache, so the shader goes with it and the next device makes its own.
// A shader kept across End3D would read the freed cache here (ASan).
TEST_F(mgEngineDxDevice, TheFontShaderGoesWithTheRenderStateCacheAndComesBackWithTheNextDevice)
{
    mgEngineDx engine;
    engine.CreateManagers();
    ASSERT_TRUE(Open(engine));
    mgFontCtrl* fonts = engine.GetFontCtrl();
    ASSERT_NE(fonts->GetShader(), nullptr);
    // The number of states stored under the first device is the measure for the second. Had the
    // default not been recognised against the new cache, the count would go up by one.
    const size_t before = fonts->GetShader()->GetPass(0)->GetStates().render.size();
    engine.End3D();
    if (const std::shared_ptr<shdShader>& kept = fonts->GetShader())
        kept->GetPass(0)->SetRenderState(pl3DRS_ZWRITEENABLE, 1);
    EXPECT_EQ(fonts->GetShader(), nullptr);

    mgDeviceParameters parameters;
    parameters.window = m_window;
    ASSERT_TRUE(engine.Begin3D(&parameters));
    ASSERT_NE(fonts->GetShader(), nullptr);
    const std::shared_ptr<shdPass> pass = fonts->GetShader()->GetPass(0);
    pass->SetRenderState(pl3DRS_ZWRITEENABLE, 1);
    EXPECT_EQ(pass->GetStates().render.size(), before) << "a default value of the new cache stores nothing";
}

// The heap table of the statistics (flag 0x20) shows graphics memory: a texture's CPU copy is counted
// in the "Graph images" row while the texture lives.
TEST_F(mgEngineDxDevice, ATexturesBytesShowInTheGraphImagesRowOfTheHeapTable)
{
    mgEngineDx engine;
    engine.CreateManagers();
    ASSERT_TRUE(Open(engine));
    mgStats stats;
    stats.SetFlag(0xFFFFFFFFu, false);
    stats.SetFlag(0x20, true);
    // The "Bytes" column of the row (dot-separated thousands); -1 without the row.
    auto rowBytes = [&stats]() -> int64_t {
        // The text is built anew at each call, so the row reflects the memory held at that moment.
        stats.BuildText();
        std::string table = stats.GetTableText().GetText();
        const size_t at = table.find("| Graph images");
        if (at == std::string::npos)
            return -1;
        // The figure stands in the cell after the label, between the second and third bars from
        // the start of the row. Only its digits are kept, so 65.536 is read as 65536.
        const size_t first = table.find('|', at + 1);
        const size_t second = table.find('|', first + 1);
        std::string bytes;
        for (char c : table.substr(first + 1, second - first - 1))
            if (c >= '0' && c <= '9')
                bytes += c;
        return bytes.empty() ? -1 : std::stoll(bytes);
    };
    // A missing row counts as 0 bytes; taking the -1 as it is would shift the difference by one.
    const int64_t before = std::max<int64_t>(rowBytes(), 0);
    // The texture has 128 x 128 pixels of 4 bytes, 65536 in all, which is the least the row has to
    // grow by.
    mgTextureDxPtr texture = engine.GetTextureCtrl()->CreateDynamicUnique(128, 128, 10, 1, false);
    ASSERT_NE(texture, nullptr);
    const int64_t with = rowBytes();
    EXPECT_GE(with - before, 128 * 128 * 4) << stats.GetTableText().GetText();
    // Both holders have to let go before the bytes are returned: the texture manager through
    // Remove and the test through its own pointer.
    engine.GetTextureCtrl()->Remove(texture.get());
    texture.reset();
    // The added 1 turns "less than" into "at most": the row must fall by at least the full 65536
    // bytes.
    EXPECT_LT(std::max<int64_t>(rowBytes(), 0), with - 128 * 128 * 4 + 1) << "given back with the texture";
}

// ---- cameras and viewports ----

TEST_F(mgEngineDxDevice, CamerasAndViewportsApplyThroughTheEngine)
{
    mgEngineDx engine;
    engine.CreateManagers();
    ASSERT_TRUE(Open(engine));
    mgCameraCtrl* cameras = engine.GetCameraCtrl();
    ASSERT_NE(cameras, nullptr);
    // Get makes a camera the first time a name is used and returns the same one afterwards, while
    // Find makes nothing and gives null for an unknown name.
    mgCamera* camera = cameras->Get("Cam_StartPos");
    EXPECT_EQ(cameras->Get("Cam_StartPos"), camera);
    EXPECT_NE(cameras->Get("cam_startpos"), camera) << "names keep their case";
    EXPECT_STREQ(camera->GetName().GetText(), "Cam_StartPos");
    EXPECT_EQ(cameras->Find("Other"), nullptr);
    camera->position = {0, -500, 200};
    camera->target = {0, 0, 0};
    camera->up = {0, 0, 1};
    camera->SetProjection(1.0f, 1.0f, 10.0f, 5000.0f);
    camera->Apply();
    pl3DMatrix view{}, projection{};
    engine.GetDevice()->GetTransform(pl3DTS_VIEW, &view);
    engine.GetDevice()->GetTransform(pl3DTS_PROJECTION, &projection);
    // The bytes are compared, with no tolerance, because Apply passes the camera's matrices on
    // unchanged.
    EXPECT_EQ(std::memcmp(view.m, camera->view.m, sizeof(view.m)), 0);
    EXPECT_EQ(std::memcmp(projection.m, camera->projection.m, sizeof(projection.m)), 0);
    EXPECT_FALSE(engine.GetViewMatrix() != camera->view);

    mmMatrix44 world;
    world.SetTranslationMatrix({1, 2, 3});
    engine.SetWorldMatrix(world, true);
    // The product is world times view times projection. It is built from the right: starting with
    // the projection, the view is put in front and then the world.
    mmMatrix44 expected = camera->projection;
    expected.PreMultiply(camera->view);
    expected.PreMultiply(world);
    EXPECT_FALSE(engine.GetWorldViewProjMatrix() != expected);
    pl3DMatrix deviceWorld{};
    engine.GetDevice()->GetTransform(pl3DTS_WORLD, &deviceWorld);
    // Vectors are rows here, so the translation stands in the last row and m[3][2] is its z
    // component, 3.
    EXPECT_EQ(deviceWorld.m[3][2], 3.0f);

    mgViewport* viewport = engine.GetViewPortCtrl()->Get("Half");
    // Fractions are cut off, not rounded: 8.9 becomes 8 on the device and in the engine's own
    // record.
    viewport->Set(8.9f, 0, 16, 16, 0, 1);
    viewport->Apply();
    pl3DViewport v{};
    engine.GetDevice()->GetViewport(&v);
    EXPECT_EQ(v.x, 8u);
    EXPECT_EQ(v.width, 16u);
    EXPECT_EQ(engine.GetViewport().X, 8u);
    ASSERT_TRUE(engine.ClearBackBuffer()) << "clears apply the full-screen viewport";
    engine.GetDevice()->GetViewport(&v);
    EXPECT_EQ(v.width, uint32_t(kSize));
}

// ---- loss ----

class RecordingEngine : public mgEngineDx
{
public:
    // The call is noted and then passed on to the base class, since the real release and restore
    // are needed for the reset to succeed.
    void OnLostDevice() override
    {
        calls.push_back("lost");
        mgEngineDx::OnLostDevice();
    }
    void OnResetDevice() override
    {
        calls.push_back("reset");
        mgEngineDx::OnResetDevice();
    }
    std::vector<std::string> calls;
};

TEST_F(mgEngineDxDevice, ALostDeviceIsResetWithItsKeptParameters)
{
    RecordingEngine engine;
    ASSERT_TRUE(Open(engine));
    engine.CheckDeviceLost();
    EXPECT_TRUE(engine.IsDeviceUsable());
    // A state is changed through the cache before the loss, so that the comparison after the reset
    // involves a value that had been set by hand.
    engine.GetDispDev()->SetRenderState(pl3DRS_ZENABLE, 0);

    pl3DSimulateDeviceLoss(engine.GetDevice());
    engine.CheckDeviceLost(); // DEVICELOST: only not ready
    EXPECT_FALSE(engine.IsDeviceReady());
    EXPECT_TRUE(engine.calls.empty());
    engine.CheckDeviceLost(); // DEVICENOTRESET: lost, reset, restored
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"lost", "reset"}));
    EXPECT_EQ(engine.GetBackBufferWidth(), kSize) << "windowed: the size is kept";
    // Starts at a value the cache does not hold, so a read that wrote nothing would fail the
    // comparison below.
    uint32_t value = 7;
    engine.GetDevice()->GetRenderState(pl3DRS_ZENABLE, &value);
    EXPECT_EQ(value, engine.GetDispDev()->GetRenderState(pl3DRS_ZENABLE)) << "the cache is in step after the reset";
    engine.CheckDeviceLost();
    EXPECT_TRUE(engine.IsDeviceUsable());
    // A healthy device is left alone: the third check adds no further loss or reset.
    EXPECT_EQ(engine.calls.size(), 2u);
}

// A reset leaves the device's lights at their defaults: every light of the light bank is sent again
// at its next use, so that a static point or spot light lights the scene as itself and not as the
// device's default light (a white directional light).
TEST_F(mgEngineDxDevice, AResetSendsEveryLightOfTheBankAgain)
{
    mgEngineDx engine;
    ASSERT_TRUE(Open(engine));
    lgtBank& bank = engine.GetEngineBank()->GetLightBank();
    // Both kinds differ from a directional light and have ranges of their own, so a record left at
    // the device's defaults, or swapped between the two slots, cannot pass.
    const struct
    {
        int32_t type;
        uint32_t deviceType;
        float range;
    } cases[] = {{lgtLightMdl::POINT, pl3DLIGHT_POINT, 321.0f}, {lgtLightMdl::SPOT, pl3DLIGHT_SPOT, 654.0f}};
    std::vector<std::shared_ptr<lgtLight>> lights;
    for (const auto& c : cases)
    {
        std::shared_ptr<lgtLight> light = bank.CreateDefault();
        light->SetType(c.type);
        light->SetRange(c.range);
        light->m_attenuate = 1; // the range reaches the device
        // The position is derived from the range, 642 for the point light and 1308 for the spot,
        // so it too differs between the lights.
        light->m_position = mmPnt3<float>(c.range * 2.0f, 0.0f, 0.0f);
        lights.push_back(light);
    }
    dispDev* dev = engine.GetDispDev();
    ASSERT_NE(dev, nullptr);
    // All lights are added before any is checked, so they hold their slots at the same time. The
    // lights and the table of cases run in the same order, which lets one index serve both.
    auto sendAndRead = [&](const char* when)
    {
        for (const std::shared_ptr<lgtLight>& light : lights)
            dev->AddLight(light, true);
        for (size_t i = 0; i < lights.size(); ++i)
        {
            SCOPED_TRACE(std::string(when) + ", light " + std::to_string(i));
            const int32_t slot = lights[i]->GetDeviceLightIndex(dev->GetSerial());
            // A fatal assertion here leaves only the lambda, not the test. It keeps a negative
            // slot from being turned into a huge unsigned index.
            ASSERT_GE(slot, 0);
            pl3DLight record{};
            ASSERT_EQ(engine.GetDevice()->GetLight(uint32_t(slot), &record), pl3D_OK);
            EXPECT_EQ(record.type, cases[i].deviceType);
            EXPECT_EQ(record.range, cases[i].range);
            EXPECT_EQ(record.position.x, cases[i].range * 2.0f);
            int32_t on = 0;
            engine.GetDevice()->GetLightEnable(uint32_t(slot), &on);
            EXPECT_NE(on, 0);
        }
        // The lights are taken off again so that the second call has to add them anew, which is
        // the use that must send them after a reset.
        dev->RemoveLights(true);
    };
    sendAndRead("before the loss");
    pl3DSimulateDeviceLoss(engine.GetDevice());
    engine.CheckDeviceLost(); // lost
    engine.CheckDeviceLost(); // reset
    sendAndRead("after the reset");
    // The test's own references go first, otherwise the bank would still count the lights as used
    // and keep them.
    lights.clear();
    bank.RemoveUnused();
}

// ---- the engine window ----

TEST_F(mgEngineDxDevice, TheEngineWindowsProcedureFollowsActivationAndTheMouse)
{
    static int activations = 0, deactivations = 0;
    activations = deactivations = 0;
    kxErrorCapture capture({kxERR_FAILED});
    mgEngineDx engine;
    engine.SetActivateCallbacks([] { ++activations; }, [] { ++deactivations; });
    // The shared fixture is not used, because the window under test is the one the engine makes
    // for itself. The interface, the requested mode and the device records are all in place before
    // Begin3D.
    ASSERT_TRUE(engine.CreateInterface());
    mgRequestedMode mode;
    mode.windowWidth = kSize;
    mode.windowHeight = kSize;
    engine.SetRequestedMode(mode);
    ASSERT_TRUE(engine.DeviceInit());
    // Null parameters ask for the engine's own window; parameters that hold a window of 0 are
    // refused instead.
    ASSERT_TRUE(engine.Begin3D(nullptr)) << "the engine makes its own window";
    const uint32_t window = engine.GetEngineWindow();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(engine.GetDeviceWindow(), window);
    EXPECT_EQ(plGetWindowProc(window), &mgEngineDx::s_WindowProc);

    // Minimizing makes both the device and the application inactive and runs the deactivation
    // callback once; maximizing undoes it.
    plSendMessage(window, plWM_SIZE, plSIZE_MINIMIZED, 0);
    EXPECT_FALSE(engine.IsDeviceActive());
    EXPECT_FALSE(engine.IsApplicationActive());
    EXPECT_EQ(deactivations, 1);
    plSendMessage(window, plWM_SIZE, plSIZE_MAXIMIZED, 0);
    EXPECT_TRUE(engine.IsDeviceActive());
    EXPECT_EQ(activations, 1);
    // A size kind the procedure does not know is reported as an error. The activation counts
    // checked next show that it triggers no callback.
    plSendMessage(window, plWM_SIZE, 7, 0);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text, "Mais c koi donc ce message WM_SIZE a la con");
    // A first parameter of 0 says that the window is being made inactive, so this counts as the
    // second deactivation; the focus message then brings the second activation.
    plSendMessage(window, plWM_NCACTIVATE, 0, 0);
    EXPECT_EQ(deactivations, 2);
    plSendMessage(window, plWM_SETFOCUS, 0, 0);
    EXPECT_EQ(activations, 2);
    // The position is packed into one value, y in the high 16 bits and x in the low 16.
    plSendMessage(window, plWM_MOUSEMOVE, 0, (200 << 16) | 300);
    EXPECT_EQ(engine.GetMouseX(), 300);
    EXPECT_EQ(engine.GetMouseY(), 200);
    plSendMessage(window, plWM_KILLFOCUS, 0, 0);
    // Losing the focus sets the mouse position to -1, so the last coordinates are not taken for a
    // mouse still over the window.
    EXPECT_EQ(engine.GetMouseX(), -1);
    // The wheel's movement is a signed number in the high 16 bits. Shifting -240 as an unsigned
    // value gives 0xFF100000, and the procedure has to read the upper half with its sign to get
    // -240 again.
    plSendMessage(window, plWM_MOUSEWHEEL, plWPARAM(uint32_t(-240) << 16), 0);
    EXPECT_EQ(engine.GetWheelDelta(), -240);
    EXPECT_EQ(plSendMessage(window, plWM_SYSCOMMAND, plSC_MOVE, 0), 0) << "windowed: not swallowed";
}

TEST_F(mgEngineDxDevice, TheFontManagerOwnsItsFontsAndForgetsTheGlobalDebugFont)
{
    mgFontDx* kept = nullptr;
    {
        // The inner block ends the engine, and with it the font manager and its fonts, while the
        // global pointer can still be looked at afterwards.
        mgEngineDx engine;
        mgFontCtrl* fonts = engine.GetFontCtrl();
        ASSERT_EQ(fonts, engine.GetFontCtrl()) << "made once";
        EXPECT_EQ(fonts->LoadFont("", 256, 1, 3), nullptr);
        // The path is relative, so the test has to be run from a folder that contains Data.
        mgFontDx* font = fonts->LoadFont("Data/Fonte/debug.fnt", 256, 1, 3);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetPageSize(), 256u);
        EXPECT_TRUE(fonts->Owns(font));
        engine.SetDebugFont(font);
        // The global is set by hand beside the engine's own debug font. It is the one that
        // outlives the engine and therefore must be cleared by the manager.
        mgGlobalDebugFont = font;
        kept = font;
    }
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(mgGlobalDebugFont, nullptr) << "no pointer to a deleted font stays behind";
}
} // namespace

namespace
{
// Searches the tree below the node depth first: each child is compared, then its own children,
// before the next sibling. The name of the starting node itself is not compared.
bool ListsScope(const proBase* node, const char* name)
{
    for (const proBase* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        if (std::strcmp(child->GetName(), name) == 0 || ListsScope(child, name))
            return true;
    return false;
}
} // namespace

// The device places its profiler scopes, which the profiler's statistics list after a frame: a texture
// generated from a colour and dropped, vertex and index buffers made and dropped, mesh data written,
// the banks flushed.
TEST_F(mgEngineDxDevice, TheDeviceOperationsListTheirProfilerScopesAfterAFrame)
{
    // Scopes gathered by earlier tests are dropped first, so that every name found at the end was
    // placed by the operations below.
    proBase::s_Shutdown();
    proBase::s_Enable();
    {
        mgEngineDx engine;
        engine.CreateManagers();
        ASSERT_TRUE(Open(engine));
        ASSERT_NE(engine.GetTextureCtrl(), nullptr);
        ASSERT_NE(engine.GetVBCtrl(), nullptr);
        engine.GetTextureCtrl()->GetSettings().cacheFolder = ""; // generated, not cached
        engine.BeginFrame();
        {
            mgTextureDxPtr texture = engine.GetTextureCtrl()->Create2(kxString("@255 0 0 255"), kxString(""), 1, false);
            ASSERT_TRUE(texture);
            // Destroy is called while the test still holds the texture, so its scope is opened
            // here. The block then drops the pointer, which leaves RemoveUnused something to clear
            // from the manager.
            texture->Destroy();
        }
        engine.GetTextureCtrl()->RemoveUnused();
        {
            mgVBCtrl::Buffer vb = engine.GetVBCtrl()->CreateVB(6, 0, 0x20, pl3DPT_TRIANGLELIST);
            ASSERT_TRUE(vb);
            engine.GetVBCtrl()->Destroy(vb.get());
        }
        {
            // The index buffer is made directly on the device, not through a manager, and goes at
            // the end of its block.
            mgIBDx ib(engine.GetDevice());
            ib.Create(6, 8, 101);
        }
        {
            mgTriMeshdata data;
            kxStreamBin stream;
            // The direction decides what Serialize does with the stream; here the empty mesh data
            // is written out.
            stream.SetDirection(kxSTREAM_WRITE);
            EXPECT_TRUE(data.Serialize(stream));
        }
        engine.FlushAllBank();
        engine.EndFrame();
        // Closing the profiler's frame is what makes the scopes of the frame just ended available
        // to the search below.
        proBase::s_NewFrame();
    }
    const proBase* root = proBase::s_GetRoot();
    // The engine has been destroyed by now, so its closing work is included. A scope left open
    // anywhere would leave the current node below the root.
    EXPECT_EQ(proBase::s_GetCurrent(), root) << "every scope opened was closed";
    // Some of these are nested inside others, such as the header part of the mesh data, which is
    // why the search goes through all levels.
    for (const char* name :
         {"mgTextureCtrl::Create2", "CreateTex", "mgTextureCtrl::TryToLoadDDSFile", "Generate_DDS",
          "mgTextureDx::Destroy", "mgTextureDx::UnlockSurface", "Release", "mgTextureCtrl::RemoveUnused",
          "mgVBDx::Create", "CreateVertexBuffer", "mgVBCtrl::Destroy", "mgVBDx::Destroy", "mgIBDx::Create",
          "mgTriMeshdata::Serialize", "Header", "mgMeshPacker::Serialize", "mgTriMeshdata::SerializeInternal",
          "mgEngineDx::FlushAllBank", "mgEngineBank::RemoveUnused", "mgVBCtrl::RemoveUnused"})
        EXPECT_TRUE(ListsScope(root, name)) << name;
    // The profiler is static, so it is switched off and emptied for the tests that run afterwards.
    proBase::s_Disable();
    proBase::s_Shutdown();
}
