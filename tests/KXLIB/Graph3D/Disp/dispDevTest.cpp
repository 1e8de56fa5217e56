/*
 * Runs the device state cache against a test device and compares what the cache remembers with
 * what the device holds. A pass starts by putting changed groups of states back to their defaults
 * and then sets its own states, and only real differences reach the device. The masks from
 * GetMask() say which groups have changed. Other tests cover fog, the ambient, viewport and target
 * stacks, light slots and light lists. Several draw a small picture and read its pixels back, so
 * that the states are seen to work and not just to be stored.
 */
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgVBDeclaration.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"
#include "PLATFORM/Device3D/pl3DReport.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/PLATFORM/Device3D/pl3DTestDevice.h"

#include <cstring>
#include <memory>

namespace
{
uint32_t F(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Puts a new cache on the base fixture's device for each test. DeviceRender and DeviceSampler ask
// the device itself, so a test can tell a state that was only remembered from one that was sent.
class dispDevTest : public pl3DDeviceTest
{
protected:
    void SetUp() override
    {
        pl3DDeviceTest::SetUp();
        dev = std::make_unique<dispDev>(device);
    }
    // The cache works on the device, so it has to go before the base class takes the device down.
    void TearDown() override
    {
        dev.reset();
        pl3DDeviceTest::TearDown();
    }

    // The filler value makes a query that writes nothing fail the comparison, where a 0 could pass
    // for a real state.
    uint32_t DeviceRender(uint32_t state)
    {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(device->GetRenderState(state, &value), pl3D_OK);
        return value;
    }
    uint32_t DeviceSampler(uint32_t sampler, uint32_t state)
    {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(device->GetSamplerState(sampler, state, &value), pl3D_OK);
        return value;
    }

    // A pass: the cache's defaults come back, then the pass's states.
    void Pass(const dispStateList& list) { dev->ApplyStateList(list); }

    // The stencil is cleared to 0 along with colour and depth, which the pixel count test builds
    // on. A failed ASSERT here leaves only this helper; the calling test runs on.
    void Frame(uint32_t colour)
    {
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER | pl3DCLEAR_STENCIL, colour, 1.0f, 0),
                  pl3D_OK);
        ASSERT_EQ(device->BeginScene(), pl3D_OK);
    }

    // Screen quads are unlit and show their vertex colour.
    static dispStateList ScreenPass(std::vector<dispRenderStateValue> extra = {})
    {
        dispStateList list;
        list.render = {{pl3DRS_LIGHTING, 0}, {pl3DRS_ZENABLE, 0}, {pl3DRS_CULLMODE, pl3DCULL_NONE}};
        list.render.insert(list.render.end(), extra.begin(), extra.end());
        // Selecting the diffuse argument passes the vertex colour through unchanged, so no texture
        // is needed. The alpha argument does the same for the vertex alpha that blending uses.
        list.stage = {{0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1}, {0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE},
                      {0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE}};
        return list;
    }

    std::unique_ptr<dispDev> dev;
};
} // namespace

TEST_F(dispDevTest, TheDeviceStartsWithTheDefaultsAndEveryGroupChanged)
{
    // Samples from many groups, including float states and the high-numbered ones. Each is asked
    // of both device and cache, as the two have to agree from the start.
    const struct
    {
        uint32_t state, value;
    } render[] = {{pl3DRS_ALPHABLENDENABLE, 1}, {pl3DRS_CULLMODE, pl3DCULL_CW}, {pl3DRS_ALPHAREF, 8},
                  {pl3DRS_ALPHAFUNC, pl3DCMP_GREATEREQUAL}, {pl3DRS_FOGCOLOR, 0xFFFF0000u},
                  {pl3DRS_FOGSTART, F(100.0f)}, {pl3DRS_POINTSCALE_A, F(64.0f)}, {pl3DRS_SPECULARENABLE, 1},
                  {pl3DRS_COLORWRITEENABLE3, 15}, {pl3DRS_WRAP8, 0}};
    for (const auto& c : render)
    {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(DeviceRender(c.state), c.value);
        EXPECT_EQ(dev->GetRenderState(c.state), c.value);
    }
    uint32_t value = 0;
    device->GetTextureStageState(0, pl3DTSS_COLOROP, &value);
    EXPECT_EQ(value, uint32_t(pl3DTOP_MODULATE));
    device->GetTextureStageState(3, pl3DTSS_COLOROP, &value);
    EXPECT_EQ(value, uint32_t(pl3DTOP_DISABLE));
    device->GetTextureStageState(3, pl3DTSS_TEXCOORDINDEX, &value);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(DeviceSampler(5, pl3DSAMP_MIPFILTER), uint32_t(pl3DTEXF_POINT));
    EXPECT_EQ(DeviceSampler(5, pl3DSAMP_DMAPOFFSET), 256u);
    // With all bits set, the first pass start treats every render group as changed and goes
    // through all its defaults.
    EXPECT_EQ(dev->GetMask().render, 0xFFFFFFFFu);
    EXPECT_EQ(dev->GetMask().sampler[7], 0xFFFFFFFFu);
    ASSERT_NE(dev->GetEffectInclude(), nullptr);
    ASSERT_NE(dev->GetEffectStateManager(), nullptr);
}

TEST_F(dispDevTest, AStateSetToItsValueMakesNoDeviceCallAndLeavesItsGroup)
{
    dev->ApplyStates(dev->GetDefaults()); // masks clear
    ASSERT_EQ(dev->GetMask().render, 0u);
    pl3DResetCallCounts();
    // These four values are the defaults already held. One of them comes through the effect state
    // manager, which has to share the cache's knowledge or it would call the device here.
    dev->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
    dev->GetEffectStateManager()->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_CW);
    dev->SetSamplerState(2, pl3DSAMP_MAGFILTER, pl3DTEXF_LINEAR);
    dev->SetTextureStageState(1, pl3DTSS_COLOROP, pl3DTOP_DISABLE);
    EXPECT_EQ(pl3DGetCallCount("pl3DDevice::SetRenderState"), 0u);
    EXPECT_EQ(pl3DGetCallCount("pl3DDevice::SetSamplerState"), 0u);
    EXPECT_EQ(pl3DGetCallCount("pl3DDevice::SetTextureStageState"), 0u);
    EXPECT_EQ(dev->GetMask().render, 0u);
    EXPECT_EQ(dev->GetMask().sampler[2], 0u);

    // A change calls the device once and marks its group: states 16-31 are bit 1, 208 is bit 13,
    // stage states 2 and 3 are bit 1, sampler state 5 is bit 5.
    dev->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
    dev->GetEffectStateManager()->SetRenderState(pl3DRS_DESTBLENDALPHA, pl3DBLEND_ONE);
    dev->SetTextureStageState(1, pl3DTSS_COLORARG2, pl3DTA_TFACTOR);
    dev->SetSamplerState(2, pl3DSAMP_MAGFILTER, pl3DTEXF_POINT);
    dev->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
    // Two sets changed something, one direct and one through the effect state manager. Setting
    // ALPHABLENDENABLE to 0 a second time costs no call.
    EXPECT_EQ(pl3DGetCallCount("pl3DDevice::SetRenderState"), 2u);
    // A render group covers 16 states, so its bit is the state shifted right by 4: 208 >> 4 = 13.
    EXPECT_EQ(dev->GetMask().render, (1u << 1) | (1u << 13));
    EXPECT_EQ(dev->GetMask().stage[1], 1u << 1);
    EXPECT_EQ(dev->GetMask().sampler[2], 1u << 5);
    EXPECT_EQ(DeviceRender(pl3DRS_ALPHABLENDENABLE), 0u);
}

TEST_F(dispDevTest, APassThatSetsNothingPutsBackWhatThePassBeforeChanged)
{
    Frame(0xFF000000);
    // First pass: blending off, so the half-transparent white quad covers the black.
    Pass(ScreenPass({{pl3DRS_ALPHABLENDENABLE, 0}, {pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA},
                     {pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA}}));
    DrawScreen(Quad(0, 0, 32, 64, 0x80FFFFFF));
    // Second pass sets only the blend factors: blending is on again, as by default.
    Pass(ScreenPass({{pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA}, {pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA}}));
    EXPECT_EQ(DeviceRender(pl3DRS_ALPHABLENDENABLE), 1u);
    DrawScreen(Quad(32, 0, 64, 64, 0x80FFFFFF));
    ASSERT_EQ(device->EndScene(), pl3D_OK);
    const auto pixels = Read();
    // The target's alpha is forced to FF on the read value because blending writes it too, and
    // only the colour matters here.
    EXPECT_TRUE(Near(At(pixels, 10, 10) | 0xFF000000, 0xFFFFFFFF, 2)) << std::hex << At(pixels, 10, 10);
    // White at alpha 0x80 over black gives 255 * 128 / 255 = 128, or 0x80 in each channel. The
    // tolerance allows for rounding.
    EXPECT_TRUE(Near(At(pixels, 50, 10) | 0xFF000000, 0xFF808080, 3)) << std::hex << At(pixels, 50, 10);

    // A third, empty pass puts the blend factors back too.
    Pass({});
    EXPECT_EQ(DeviceRender(pl3DRS_SRCBLEND), uint32_t(pl3DBLEND_ONE));
    // ScreenPass had switched lighting off and changed the stage operation. Both return although
    // the empty pass names neither.
    EXPECT_EQ(DeviceRender(pl3DRS_LIGHTING), 1u);
    uint32_t op = 0;
    device->GetTextureStageState(0, pl3DTSS_COLOROP, &op);
    EXPECT_EQ(op, uint32_t(pl3DTOP_MODULATE));
}

TEST_F(dispDevTest, APassThatSetsAgainWhatThePassBeforeSetCallsTheDeviceOnlyForWhatDiffers)
{
    dispStateList list;
    // ZENABLE is listed with its default value, so it takes part in the pass without differing
    // from the defaults.
    list.render = {{pl3DRS_ALPHABLENDENABLE, 0}, {pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA}, {pl3DRS_ZENABLE, 1}};
    list.stage = {{0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1}};
    list.sampler = {{0, pl3DSAMP_MAGFILTER, pl3DTEXF_POINT}};
    Pass(list);
    // Kept to show that a repeated pass ends with the same groups marked, even though it sends
    // nothing. If the marks were lost, the next pass would not put these states back.
    const dispStateMask first = dev->GetMask();
    pl3DResetCallCounts();
    Pass(list); // the defaults of the changed groups come back, then the same values: nothing reaches the device
    EXPECT_EQ(pl3DGetCallCount("pl3DDevice::SetRenderState"), 0u);
    EXPECT_EQ(pl3DGetCallCount("pl3DDevice::SetTextureStageState"), 0u);
    EXPECT_EQ(pl3DGetCallCount("pl3DDevice::SetSamplerState"), 0u);
    // The cache and its groups are as if every default had been put back first.
    EXPECT_EQ(dev->GetMask().render, first.render);
    EXPECT_EQ(dev->GetMask().stage[0], first.stage[0]);
    EXPECT_EQ(dev->GetMask().sampler[0], first.sampler[0]);
    EXPECT_EQ(dev->GetMask().render & (1u << (pl3DRS_ZENABLE >> 4)), first.render & (1u << (pl3DRS_ZENABLE >> 4)));

    // One value changes: one call; a state the new pass leaves out goes back to its default.
    list.render = {{pl3DRS_ALPHABLENDENABLE, 0}, {pl3DRS_SRCBLEND, pl3DBLEND_ONE}};
    pl3DResetCallCounts();
    Pass(list);
    // The one call takes SRCBLEND from SRCALPHA to ONE. ALPHABLENDENABLE stays 0 throughout, and
    // sending its default 1 first would have made two more calls. The stage and sampler states
    // left out go back through their own device functions, which are not counted here.
    EXPECT_EQ(pl3DGetCallCount("pl3DDevice::SetRenderState"), 1u);
    EXPECT_EQ(DeviceRender(pl3DRS_SRCBLEND), uint32_t(pl3DBLEND_ONE));
    EXPECT_EQ(DeviceRender(pl3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(dev->GetRenderState(pl3DRS_SRCBLEND), uint32_t(pl3DBLEND_ONE));
    EXPECT_EQ(dev->GetMask().render & (1u << (pl3DRS_SRCBLEND >> 4)), 1u << (pl3DRS_SRCBLEND >> 4))
        << "ALPHABLENDENABLE is in SRCBLEND's group and differs from its default";
    Pass({});
    EXPECT_EQ(DeviceRender(pl3DRS_ALPHABLENDENABLE), 1u);
    uint32_t filter = 0;
    device->GetSamplerState(0, pl3DSAMP_MAGFILTER, &filter);
    EXPECT_EQ(filter, uint32_t(pl3DTEXF_LINEAR));
}

TEST_F(dispDevTest, AShaderPassKeepsWhatDiffersFromTheDefaultsAndStartsThroughTheCache)
{
    // The shader is built on the cache's defaults and hands them to its passes. A pass compares
    // with them to decide which states are worth storing.
    auto shader = std::make_shared<shdShader>(&dev->GetDefaults());
    auto pass = std::make_shared<shdPass>(shader->GetDefaults());
    pass->SetRenderState(pl3DRS_ZENABLE, 1); // the default: not stored
    pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
    pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_MODULATE); // the default
    pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG2);
    pass->SetSamplerState(0, pl3DSAMP_MINFILTER, pl3DTEXF_POINT);
    // Upper and lower case letters count alike. Red is 1, green 2 and blue 4, which makes 7;
    // alpha, 8, is left out.
    pass->SetColorWriteMask("rGb");
    // Only ALPHABLENDENABLE and the colour write mask are stored, in the order they were set.
    ASSERT_EQ(pass->GetStates().render.size(), 2u);
    EXPECT_EQ(pass->GetStates().render[1].state, uint32_t(pl3DRS_COLORWRITEENABLE));
    EXPECT_EQ(pass->GetStates().render[1].value, 7u);
    // With the coordinate-set entries every new pass holds for stages 1 to 7.
    EXPECT_EQ(pass->GetStates().stage.size(), 8u);
    EXPECT_EQ(pass->GetStates().sampler.size(), 1u);
    shader->AddPass(pass);
    EXPECT_EQ(shader->GetPass(0), pass);
    // An index past the last pass gives null, so callers can ask without checking the count first.
    EXPECT_EQ(shader->GetPass(1), nullptr);

    pass->GetMaterial().diffuse = {0.5f, 0.25f, 0.0f, 1.0f};
    // Sends the pass's states through the cache and its material to the device; both are read back
    // from the device below.
    shader->RenderPass(dev.get(), 0);
    EXPECT_EQ(DeviceRender(pl3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(DeviceRender(pl3DRS_COLORWRITEENABLE), 7u);
    pl3DMaterial material{};
    device->GetMaterial(&material);
    EXPECT_EQ(material.diffuse.g, 0.25f);

    auto copy = shader->CreateInstance();
    // CreateInstance gives an empty shader, and the passes arrive only with CopyFrom.
    EXPECT_EQ(copy->GetPassCount(), 0u);
    copy->CopyFrom(shader);
    ASSERT_NE(copy->GetPass(0), nullptr); // a copy gets passes of its own with the same states
    EXPECT_NE(copy->GetPass(0), pass);
    EXPECT_EQ(copy->GetPass(0)->GetStates().render.size(), 2u);

    pl3DColorValue value{};
    shdColorToValue(value, mgColor(255, 0, 51, 128));
    // Channels are divided by 255: 255 gives 1.0, 51 gives 0.2 and 128 gives about 0.502.
    EXPECT_EQ(value.r, 1.0f);
    EXPECT_EQ(value.b, 0.2f);
    EXPECT_FLOAT_EQ(value.a, 128 / 255.0f);
}

TEST_F(dispDevTest, TheLevelOfDetailBiasIsNeverPutBack)
{
    dispStateList list;
    // The filter belongs to the same sampler and is put back, which shows that the bias is skipped
    // by itself and not the whole sampler.
    list.sampler = {{0, pl3DSAMP_MIPMAPLODBIAS, F(-1.0f)}, {0, pl3DSAMP_MAGFILTER, pl3DTEXF_POINT}};
    Pass(list);
    dev->GetEffectStateManager()->SetSamplerState(1, pl3DSAMP_MIPMAPLODBIAS, F(0.5f));
    Pass({});
    EXPECT_EQ(DeviceSampler(0, pl3DSAMP_MAGFILTER), uint32_t(pl3DTEXF_LINEAR));
    // The last bias set stays through later passes, so a pass that needs a certain bias has to set
    // it itself.
    EXPECT_EQ(DeviceSampler(0, pl3DSAMP_MIPMAPLODBIAS), F(-1.0f));
    EXPECT_EQ(DeviceSampler(1, pl3DSAMP_MIPMAPLODBIAS), F(0.5f));
}

TEST_F(dispDevTest, FogFollowsTheSettingsAtEveryPassStart)
{
    dispStateList fogOn;
    fogOn.render = {{pl3DRS_FOGENABLE, 1}};
    Pass(fogOn);
    // The pass's own states come after the fog step, so a pass that asks for fog gets it even
    // while the settings are disabled.
    EXPECT_EQ(DeviceRender(pl3DRS_FOGENABLE), 1u);
    // Disabled settings force the fog off even though no group of the pass before changed it back.
    dev->ApplyStates(dev->GetDefaults());
    dev->SetRenderState(pl3DRS_FOGENABLE, 1);
    dev->ApplyStates(dev->GetLive()); // nothing to restore from this set
    // The live set already holds a 1 for the fog, so restoring from it cannot switch the fog off.
    // The 0 comes from the settings alone.
    EXPECT_EQ(DeviceRender(pl3DRS_FOGENABLE), 0u);

    dispFogSettings fog;
    fog.enabled = true;
    fog.red = 1.5f; // clamped
    fog.green = 0.5f;
    fog.blue = -1.0f;
    fog.alpha = 1.0f;
    fog.start = 250.0f;
    fog.end = 4000.0f;
    dev->SetFog(fog);
    Pass(fogOn);
    EXPECT_EQ(DeviceRender(pl3DRS_FOGENABLE), 1u);
    // Red 1.5 is clamped to FF, green 0.5 rounds up from 127.5 to 80, blue -1 is clamped to 00 and
    // alpha is FF.
    EXPECT_EQ(DeviceRender(pl3DRS_FOGCOLOR), 0xFFFF8000u);
    EXPECT_EQ(DeviceRender(pl3DRS_FOGSTART), F(250.0f));
    EXPECT_EQ(DeviceRender(pl3DRS_FOGEND), F(4000.0f));
    // Restoring the defaults leaves the fog's colour and range alone.
    Pass({});
    // Colour and range come from the settings and not from a pass. If an empty pass reset them,
    // later fogged passes would use the wrong fog.
    EXPECT_EQ(DeviceRender(pl3DRS_FOGCOLOR), 0xFFFF8000u);
    EXPECT_EQ(DeviceRender(pl3DRS_FOGENABLE), 0u); // the pass did not ask for it
}

namespace
{
// Changes only the answer to the mode question; everything else is the normal engine.
class PixelCountingEngine : public mgEngineDx
{
public:
    bool IsPixelCountMode() const override { return true; }
};
} // namespace

TEST_F(dispDevTest, PixelCountModeCountsTheQuadsDrawnOnAPixel)
{
    // The engine is not handed to the cache, which was made before it. Its existence is enough for
    // the next pass start to see the mode.
    PixelCountingEngine engine;
    Frame(0xFF000000);
    // Each draw raises the stencil by one where it lands. Starting from the cleared 0, the left 48
    // columns hold 3 after the loop and the others still hold 0.
    for (int i = 0; i < 3; ++i)
    {
        Pass(ScreenPass());
        DrawScreen(Quad(0, 0, 48, 64, 0xFF0000FF));
    }
    // Only where three quads were drawn does a quad with stencil test "equal 3" land.
    ASSERT_EQ(device->SetRenderState(pl3DRS_STENCILFUNC, pl3DCMP_EQUAL), pl3D_OK);
    // These states go straight to the device. A pass start would bring back the counting states
    // and spoil the comparison.
    ASSERT_EQ(device->SetRenderState(pl3DRS_STENCILREF, 3), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_STENCILMASK, 0xFF), pl3D_OK);
    // Keeps the counts as they are while the test quad is drawn.
    ASSERT_EQ(device->SetRenderState(pl3DRS_STENCILPASS, pl3DSTENCILOP_KEEP), pl3D_OK);
    DrawScreen(Quad(0, 0, 64, 64, 0xFFFF0000));
    ASSERT_EQ(device->EndScene(), pl3D_OK);
    const auto pixels = Read();
    // x = 10 lies under all three quads, so the red quad passes the test there. x = 60 lies beyond
    // column 48, where the count is 0, and keeps the black of the clear.
    EXPECT_EQ(At(pixels, 10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(pixels, 60, 10) & 0xFFFFFF, 0u);
    // The mode changes the defaults themselves, so the counting also works in passes that set no
    // stencil state.
    EXPECT_EQ(dev->GetDefaults().render[pl3DRS_STENCILPASS], uint32_t(pl3DSTENCILOP_INCRSAT));
}

TEST_F(dispDevTest, AmbientColourAndItsStack)
{
    // The bytes are alpha, red, green, blue, while the floats come out as red, green, blue, alpha:
    // FF gives 1, 40 gives 64 / 255 = 0.25098, 00 gives 0 and 80 gives 128 / 255 = 0.50196.
    const uint32_t ambient = 0x80FF4000;
    // Pushing saves the current ambient colour, 0 here, and sets the new one.
    dev->PushAmbient(&ambient);
    float c[4];
    dev->GetAmbientColor(c);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_NEAR(c[1], 0.25098f, 1e-5f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_NEAR(c[3], 0.50196f, 1e-5f);
    dev->PopAmbient();
    EXPECT_EQ(DeviceRender(pl3DRS_AMBIENT), 0u);
    dev->PopAmbient(); // an empty stack: nothing
    EXPECT_EQ(DeviceRender(pl3DRS_AMBIENT), 0u);
}

TEST_F(dispDevTest, ViewportAndTargetStacksPutBackWhatWasThere)
{
    mgViewport half;
    half.Set(10.9f, 0.0f, 32.0f, 32.5f, 0.0f, 1.0f);
    // Fractions are cut off, not rounded: 10.9 becomes 10 and 32.5 becomes 32.
    EXPECT_EQ(half.X, 10u);
    EXPECT_EQ(half.Height, 32u);
    // Saves the full-size viewport and sets the given one in a single step.
    dev->PushViewport(&half);
    mgViewport now;
    dev->GetViewport(now);
    EXPECT_EQ(now.X, 10u);
    EXPECT_EQ(now.Width, 32u);
    dev->PopViewport();
    dev->GetViewport(now);
    EXPECT_EQ(now.X, 0u);
    EXPECT_EQ(now.Width, kSize);

    pl3DSurface* back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &back), pl3D_OK);
    pl3DSurface* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(16, 16, pl3DFMT_A8R8G8B8, 0, 0, false, &target), pl3D_OK);
    // Unlike PushViewport, these two only save what is bound; the new surfaces are set on the
    // device directly afterwards.
    dev->PushRenderTarget(0);
    dev->PushDepthStencil();
    ASSERT_EQ(device->SetRenderTarget(0, target), pl3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(nullptr), pl3D_OK);
    // With no depth surface bound there is no format to report, and -1 stands for that.
    EXPECT_EQ(dev->GetDepthStencilFormat(), -1);
    dev->PopDepthStencil();
    dev->PopRenderTarget(0);
    EXPECT_EQ(dev->GetDepthStencilFormat(), 29); // D24S8
    pl3DSurface* restored = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &restored), pl3D_OK);
    EXPECT_EQ(restored, back);
    // One release for each reference received: two from GetRenderTarget and one from
    // CreateRenderTarget.
    restored->Release();
    back->Release();
    target->Release();
}

TEST_F(dispDevTest, AResetDeviceGetsEveryDefaultAgain)
{
    dev->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    // Applying the live set onto itself keeps culling off, so the default seen further down has to
    // come from the reset handling.
    dev->ApplyStates(dev->GetLive());
    pl3DSimulateDeviceLoss(device);
    // The simulated loss goes through two stages: the first query reports the device as lost, the
    // next as ready for a reset. Reset is called only after the second.
    EXPECT_EQ(device->TestCooperativeLevel(), pl3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), pl3DERR_DEVICENOTRESET);
    ASSERT_EQ(device->Reset(&params), pl3D_OK);
    dev->SetRenderState(pl3DRS_ZENABLE, 0); // the cache knows nothing of the reset yet
    dev->OnResetDevice();
    EXPECT_EQ(dev->GetRenderState(pl3DRS_CULLMODE), uint32_t(pl3DCULL_CW));
    EXPECT_EQ(DeviceRender(pl3DRS_ZENABLE), 1u);
    // All groups are marked again, as in a new cache, so the next pass start covers every render
    // group.
    EXPECT_EQ(dev->GetMask().render, 0xFFFFFFFFu);
}

TEST_F(dispDevTest, LightSlotsRunOutWithoutGivingAwayAHeldSlot)
{
    dispLightSlots& slots = *dev->GetLightSlots();
    pl3DLight first{};
    first.type = pl3DLIGHT_POINT;
    // A range of its own marks the light in slot 0. If the full table gave that slot to another
    // light, the range read back would be 5.
    first.range = 123.0f;
    EXPECT_EQ(slots.Allocate(first), 0);
    pl3DLight other = first;
    other.range = 5.0f;
    // Slots are handed out in rising order from 0, so this loop fills the rest.
    for (int32_t i = 1; i < dispLightSlots::SLOT_COUNT; ++i)
        ASSERT_EQ(slots.Allocate(other), i);

    kxErrorCapture capture({kxERR_FAILED});
    EXPECT_EQ(slots.Allocate(other), -1);
    EXPECT_EQ(slots.Allocate(other), -1);
    // Two allocations failed but only one report was made, so a full table does not report on each
    // further light.
    EXPECT_EQ(capture.Reports().size(), 1u);
    pl3DLight held{};
    ASSERT_EQ(device->GetLight(0, &held), pl3D_OK);
    EXPECT_EQ(held.range, 123.0f);

    // Slot 7 is now the only free one, so the next light has to get it.
    slots.Free(7);
    EXPECT_EQ(slots.Allocate(other), 7);

    // The last argument says whether the device is told as well. Slot 4 is only put on the list.
    slots.Enable(3, true, true);
    slots.Enable(4, true, false);
    int32_t on = 0;
    device->GetLightEnable(3, &on);
    EXPECT_NE(on, 0);
    device->GetLightEnable(4, &on);
    EXPECT_EQ(on, 0);
    // The list holds both slots, whether or not the device was told.
    EXPECT_EQ(slots.GetEnabled().size(), 2u);
    slots.DisableAll(true);
    device->GetLightEnable(3, &on);
    EXPECT_EQ(on, 0);
    EXPECT_TRUE(slots.GetEnabled().empty());

    // A draw that leaves the device alone (a shader reading the lists) between two fixed-function
    // draws: the second still switches off what the first switched on.
    slots.Enable(5, true, true);
    slots.DisableAll(false);
    device->GetLightEnable(5, &on);
    EXPECT_NE(on, 0) << "without apply the device keeps its lights";
    slots.Enable(6, true, false);
    // The list was emptied at the unapplied call and now names only slot 6. Slot 5 can be switched
    // off only because the lights switched on at the device are remembered apart from the list.
    slots.DisableAll(true);
    device->GetLightEnable(5, &on);
    EXPECT_EQ(on, 0) << "a light of an earlier fixed-function draw stayed on";
}

namespace
{
std::shared_ptr<lgtLight> MakeLight(int32_t type, bool enabled = true, bool castShadow = false)
{
    auto light = std::make_shared<lgtLight>();
    light->SetType(type);
    light->m_enabled = enabled;
    light->SetCastShadow(castShadow);
    return light;
}

// Asks the device and not the slot list. The device may report "on" as any nonzero value, so the
// result is not compared with 1.
bool SlotOn(pl3DDevice* device, int32_t slot)
{
    int32_t on = 0;
    EXPECT_EQ(device->GetLightEnable(uint32_t(slot), &on), pl3D_OK);
    return on != 0;
}
} // namespace

TEST_F(dispDevTest, AddedLightsAreSortedIntoTheirListsByKindAndSwitch)
{
    // Each row gives the expected size of the four lists after adding one light. The all and
    // shadow lists are filled independently: a disabled caster is in the second but not the first.
    const struct
    {
        int32_t type;
        bool enabled, castShadow, allowKind3;
        size_t all, hardware, kind3, shadow;
    } cases[] = {
        {lgtLightMdl::POINT, true, false, true, 1, 1, 0, 0},
        {lgtLightMdl::SPOT, true, true, true, 1, 1, 0, 1},
        {lgtLightMdl::DIRECTIONAL, true, false, true, 1, 1, 0, 0},
        {lgtLightMdl::PROJECTOR, true, false, true, 1, 0, 1, 0},
        {lgtLightMdl::PROJECTOR, true, false, false, 1, 1, 0, 0}, // counts as a spot light
        {lgtLightMdl::POINT, false, false, true, 0, 0, 0, 0},
        {lgtLightMdl::POINT, false, true, true, 0, 0, 0, 1}, // a disabled shadow caster still casts
        {7, true, false, true, 1, 0, 0, 0},                  // no kind the device lights
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " enabled " << c.enabled << " shadow " << c.castShadow
                                        << " kind 3 " << c.allowKind3);
        dev->SetAllowKind3(c.allowKind3);
        auto light = MakeLight(c.type, c.enabled, c.castShadow);
        dev->AddLight(light, true);
        EXPECT_EQ(dev->GetLightCount(), c.all);
        EXPECT_EQ(dev->GetHardwareLightCount(), c.hardware);
        EXPECT_EQ(dev->GetKind3LightCount(), c.kind3);
        EXPECT_EQ(dev->GetFlaggedLightCount(), c.shadow);
        if (c.all)
        {
            EXPECT_EQ(dev->GetLight(0), light);
        }
        // The index just past the end gives null.
        EXPECT_EQ(dev->GetLight(c.all), nullptr);
        // The serial names the cache that gave the slot, and the light gives out its index only
        // for that cache.
        const int32_t slot = light->GetDeviceLightIndex(dev->GetSerial());
        // A light has a slot exactly when it is in the hardware list; the other kinds use none up.
        EXPECT_EQ(slot >= 0, c.hardware == 1);
        if (slot >= 0)
        {
            EXPECT_TRUE(SlotOn(device, slot));
        }
        // Empties all four lists and, with true, switches the lights off on the device.
        dev->RemoveLights(true);
        EXPECT_EQ(dev->GetLightCount() + dev->GetHardwareLightCount() + dev->GetKind3LightCount() +
                      dev->GetFlaggedLightCount(),
                  0u);
        if (slot >= 0)
        {
            EXPECT_FALSE(SlotOn(device, slot));
        }
    }
}

TEST_F(dispDevTest, ALightKeepsItsSlotAndIsSentAgainOnlyWhileDirty)
{
    auto a = MakeLight(lgtLightMdl::POINT), b = MakeLight(lgtLightMdl::SPOT);
    a->SetRange(250.0f);
    a->m_attenuate = 1;
    dev->AddLight(a, true);
    dev->AddLight(b, false); // listed and enabled in the slots, not on the device
    const int32_t slotA = a->GetDeviceLightIndex(dev->GetSerial()), slotB = b->GetDeviceLightIndex(dev->GetSerial());
    EXPECT_EQ(slotA, 0);
    EXPECT_EQ(slotB, 1);
    EXPECT_FALSE(a->IsDirty());
    EXPECT_TRUE(SlotOn(device, slotA));
    EXPECT_FALSE(SlotOn(device, slotB));
    EXPECT_EQ(dev->GetLightSlots()->GetEnabled().size(), 2u);

    pl3DLight expected{}, held{};
    // The light's own conversion supplies the expected attenuation, so the test does not repeat
    // its formula.
    a->GetD3DLight(expected);
    ASSERT_EQ(device->GetLight(uint32_t(slotA), &held), pl3D_OK);
    EXPECT_EQ(held.type, uint32_t(pl3DLIGHT_POINT));
    EXPECT_EQ(held.range, 250.0f);
    EXPECT_FLOAT_EQ(held.attenuation2, expected.attenuation2);

    // A change that does not mark the light dirty is not sent; a dirty one is, on the same slot.
    dev->RemoveLights(true);
    // Writing the member directly does not mark the light dirty, so the slot keeps the old falloff
    // of 1.
    a->m_falloff = 9.0f;
    dev->AddLight(a, true);
    ASSERT_EQ(device->GetLight(uint32_t(slotA), &held), pl3D_OK);
    EXPECT_EQ(held.falloff, 1.0f);
    // The setter marks the light dirty. The whole description is then sent, and the falloff of 9
    // written earlier goes along with the new range.
    a->SetRange(400.0f);
    dev->RemoveLights(true);
    dev->AddLight(a, true);
    // Removing the lights from the lists did not free the slot, so the light comes back to the
    // same one.
    EXPECT_EQ(a->GetDeviceLightIndex(dev->GetSerial()), slotA);
    ASSERT_EQ(device->GetLight(uint32_t(slotA), &held), pl3D_OK);
    EXPECT_EQ(held.range, 400.0f);
    EXPECT_EQ(held.falloff, 9.0f);
    EXPECT_FALSE(a->IsDirty());
}

TEST_F(dispDevTest, ALightThatFindsNoFreeSlotIsNotLit)
{
    pl3DLight filler{};
    filler.type = pl3DLIGHT_POINT;
    for (int32_t i = 0; i < dispLightSlots::SLOT_COUNT; ++i)
        ASSERT_EQ(dev->GetLightSlots()->Allocate(filler), i);
    kxErrorCapture capture({kxERR_FAILED});
    auto light = MakeLight(lgtLightMdl::POINT);
    // A range no other light has, to show whether this light overwrote a slot.
    light->SetRange(77.0f);
    dev->AddLight(light, true);
    EXPECT_EQ(light->GetDeviceLightIndex(dev->GetSerial()), -1);
    // The light still counts among all lights, but it is not in the hardware list, so the draw
    // goes on without it.
    EXPECT_EQ(dev->GetLightCount(), 1u);
    EXPECT_EQ(dev->GetHardwareLightCount(), 0u);
    // The failed index -1 must not reach the device as a slot, and slot 0 still holds its filler.
    EXPECT_FALSE(SlotOn(device, 0));
    pl3DLight held{};
    ASSERT_EQ(device->GetLight(0, &held), pl3D_OK);
    EXPECT_NE(held.range, 77.0f);
    EXPECT_EQ(capture.Reports().size(), 1u);
}

TEST_F(dispDevTest, ALightLosesItsSlotWithTheCacheThatGaveIt)
{
    auto light = MakeLight(lgtLightMdl::POINT);
    auto other = MakeLight(lgtLightMdl::POINT);
    dev->AddLight(light, true);
    EXPECT_EQ(light->GetDeviceLightIndex(dev->GetSerial()), 0);
    dev->RemoveLights(true);
    // The new cache is built before the old one is destroyed, so both exist for a moment. Their
    // serials have to differ for the light to tell them apart.
    dev = std::make_unique<dispDev>(device); // the device object made its cache again
    EXPECT_EQ(light->GetDeviceLightIndex(dev->GetSerial()), -1);
    dev->AddLight(other, true);
    light->SetDirty(false);
    dev->AddLight(light, true); // a slot of its own, sent although not dirty
    // The other light now holds slot 0, the number the first light had in the old cache. Had it
    // kept that number, both would write to one slot.
    EXPECT_EQ(other->GetDeviceLightIndex(dev->GetSerial()), 0);
    EXPECT_EQ(light->GetDeviceLightIndex(dev->GetSerial()), 1);
    EXPECT_EQ(dev->GetHardwareLightCount(), 2u);
}


TEST_F(dispDevTest, AnAddedLightLightsTheDrawAndRemovedLightsLeaveItDark)
{
    auto light = MakeLight(lgtLightMdl::DIRECTIONAL);
    light->m_diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    light->SetTarget(mmPnt3<float>(0.0f, 0.0f, -1.0f)); // shines along -z, onto the quad's +z face
    pl3DMaterial material{};
    material.diffuse = {1, 1, 1, 1};
    // The fields follow the order the vertex format flags ask for: position, then normal.
    struct Vertex
    {
        float x, y, z, nx, ny, nz;
    };
    // No transforms are set in this test, so the corners are taken as clip coordinates and the
    // quad covers the middle of the target, including pixel 32, 32.
    const Vertex quad[] = {{-0.5f, -0.5f, 0.5f, 0, 0, 1}, {0.5f, -0.5f, 0.5f, 0, 0, 1},
                           {-0.5f, 0.5f, 0.5f, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0, 0, 1}};
    // Lighting is left at its default, on. The checks are EXPECT and not ASSERT because a fatal
    // ASSERT returns without a value, which a lambda returning a pixel cannot do.
    auto draw = [&] {
        Frame(0xFF000000);
        dispStateList list;
        list.render = {{pl3DRS_CULLMODE, pl3DCULL_NONE}};
        list.stage = {{0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1}, {0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE}};
        Pass(list);
        EXPECT_EQ(device->SetMaterial(&material), pl3D_OK);
        EXPECT_EQ(device->SetFVF(pl3DFVF_XYZ | pl3DFVF_NORMAL), pl3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), pl3D_OK);
        EXPECT_EQ(device->EndScene(), pl3D_OK);
        return At(Read(), 32, 32) & 0xFFFFFF;
    };
    dev->AddLight(light, true);
    const uint32_t lit = draw();
    // The light meets the face head on, so its colour arrives in full: 1.0, 0.5 and 0.25 give 255,
    // 128 and 64.
    EXPECT_NEAR(int((lit >> 16) & 0xFF), 255, 2);
    EXPECT_NEAR(int((lit >> 8) & 0xFF), 128, 2);
    EXPECT_NEAR(int(lit & 0xFF), 64, 2);
    dev->RemoveLights(true);
    // The same draw without a light is black, as the material gives off no light of its own.
    EXPECT_EQ(draw(), 0u);
}

TEST_F(dispDevTest, WhatACameraShowsLandsWhereItProjects)
{
    mgCamera camera;
    camera.position = mmPnt3<float>(0, -500, 100);
    camera.target = mmPnt3<float>(0, 0, 0);
    camera.up = mmPnt3<float>(0, 0, 1);
    camera.SetProjection(1.2f, 1.0f, 10.0f, 5000.0f);
    // The roll turns the picture, so view and projection matrices that disagree with Project about
    // it would miss the triangle.
    camera.roll = 0.3f;
    camera.UpdateMatrices();
    pl3DMatrix m;
    // Both types hold a 4x4 matrix with the same layout, so the bytes are copied as they are.
    std::memcpy(&m, &camera.view, sizeof(m));
    ASSERT_EQ(device->SetTransform(pl3DTS_VIEW, &m), pl3D_OK);
    std::memcpy(&m, &camera.projection, sizeof(m));
    ASSERT_EQ(device->SetTransform(pl3DTS_PROJECTION, &m), pl3D_OK);
    mmMatrix44 world;
    world.SetIdentity();
    std::memcpy(&m, &world, sizeof(m));
    ASSERT_EQ(device->SetTransform(pl3DTS_WORLD, &m), pl3D_OK);

    struct Vertex
    {
        float x, y, z;
        uint32_t colour;
    };
    // Lies away from the camera's target, so a mirrored picture would not pass. It is also the
    // triangle's centroid: the offsets -40, 40, 0 in x and -40, -40, 80 in z each sum to 0.
    const mmPnt3<float> centre(60, 0, 40);
    // About six pixels across at this distance.
    const Vertex triangle[3] = {{centre.x - 40, 0, centre.z - 40, 0xFF00FF00},
                                {centre.x + 40, 0, centre.z - 40, 0xFF00FF00},
                                {centre.x, 0, centre.z + 80, 0xFF00FF00}};
    Frame(0xFF0000FF);
    dispStateList list;
    list.render = {{pl3DRS_LIGHTING, 0}, {pl3DRS_CULLMODE, pl3DCULL_NONE}};
    list.stage = {{0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1}, {0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE}};
    Pass(list);
    ASSERT_EQ(device->SetFVF(pl3DFVF_XYZ | pl3DFVF_DIFFUSE), pl3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), pl3D_OK);
    ASSERT_EQ(device->EndScene(), pl3D_OK);

    mmPnt3<float> screen;
    camera.Project(centre, screen);
    const auto pixels = Read();
    // Project gives fractions of the screen, which kSize turns into pixels. The bounds are checked
    // before the pixel is read.
    const uint32_t x = uint32_t(screen.x * kSize), y = uint32_t(screen.y * kSize);
    ASSERT_LT(x, kSize);
    ASSERT_LT(y, kSize);
    EXPECT_EQ(At(pixels, x, y) & 0xFFFFFF, 0x00FF00u) << x << "," << y;
    EXPECT_EQ(At(pixels, kSize - 1 - x, kSize - 1 - y) & 0xFFFFFF, 0xFFu); // the opposite side keeps the clear
}

TEST_F(dispDevTest, ADeclarationIsMadeOnceOnTheDeviceAndDrawsItsLayout)
{
    mgVBDeclaration layout;
    layout.AddElementSimple(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITIONT);
    layout.AddElementSimple(pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR);
    pl3DVertexDeclaration* made = layout.GetD3DDeclaration(device);
    ASSERT_NE(made, nullptr);
    // The second request returns the stored object and does not create another one on the device.
    EXPECT_EQ(layout.GetD3DDeclaration(device), made);
    mgVBDeclaration copy;
    copy = layout; // the copy makes its own
    EXPECT_NE(copy.GetD3DDeclaration(device), made);

    // POSITIONT coordinates are already in pixels, so no transforms apply and the corners 0 and 64
    // span the target.
    struct Vertex
    {
        float x, y, z, rhw;
        uint32_t colour;
    };
    // The stride is the sum of the elements: 16 bytes for the four floats and 4 for the colour. A
    // mismatch with the struct would make the draw read the vertices shifted.
    ASSERT_EQ(layout.GetStride(0), sizeof(Vertex));
    const Vertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFF8000}, {64, 0, 0.5f, 1, 0xFFFF8000},
                            {0, 64, 0.5f, 1, 0xFFFF8000}, {64, 64, 0.5f, 1, 0xFFFF8000}};
    Frame(0xFF000000);
    Pass(ScreenPass());
    ASSERT_EQ(device->SetVertexDeclaration(made), pl3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), pl3D_OK);
    ASSERT_EQ(device->EndScene(), pl3D_OK);
    EXPECT_EQ(At(Read(), 32, 32) & 0xFFFFFF, 0xFF8000u);
}
