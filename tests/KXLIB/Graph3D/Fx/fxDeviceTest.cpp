// Render targets, effect layers and the post-effect engine on the real device (Mesa's llvmpipe under
// SDL's offscreen driver): target pixels are read back and compared with a processor reference.
#include "KXLIB/Graph3D/Fx/fxBlurLayer.h"
#include "KXLIB/Graph3D/Fx/fxClearFloatSurface.h"
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/Fx/fxGrayscaleToNormalMap.h"
#include "KXLIB/Graph3D/Fx/fxLuminanceBlurLayer.h"
#include "KXLIB/Graph3D/Fx/fxStreaksLayer.h"
#include "KXLIB/Graph3D/Fx/fxTintLayer.h"
#include "KXLIB/Graph3D/LowLevel/mgRenderTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Shader/shdPixelShader.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DX.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
constexpr int32_t kSize = 16; // the back buffer
// Half of the back buffer, so a target asked for by scale 0.5 has the same 8 x 8 size as one made
// by Target().
constexpr int32_t kTarget = 8;

using Pixels = std::vector<uint32_t>; // 0xAARRGGBB, rows top first

// The shift picks the channel: 24 is alpha, 16 red, 8 green and 0 blue.
int Channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

// Takes alpha first and clamps each channel to 0..255, so callers may pass formulas that run out
// of range without one channel spilling into its neighbour.
uint32_t Pack(int a, int r, int g, int b)
{
    auto clampByte = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return clampByte(a) << 24 | clampByte(r) << 16 | clampByte(g) << 8 | clampByte(b);
}

// The unit-range form of Pack, also alpha first. It clamps and then rounds to the nearest byte, so
// 0.5 becomes 127.5 and then 128. The references rely on this clamp to stand for the saturation of
// the target.
uint32_t PackUnit(float a, float r, float g, float b)
{
    auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return Pack(byte(a), byte(r), byte(g), byte(b));
}

// Every channel of every pixel within `tolerance` of the reference.
void ExpectNear(const Pixels& actual, const Pixels& expected, int tolerance, int width)
{
    // A size mismatch, such as the empty result of a failed Read, ends this helper before the loop
    // indexes both vectors; the calling test itself goes on.
    ASSERT_EQ(actual.size(), expected.size());
    int reported = 0;
    // The counter is advanced only for channels beyond the tolerance, and the first eight of them
    // are reported, so a wholly wrong image does not flood the log.
    for (size_t i = 0; i < actual.size(); ++i)
        for (int shift : {0, 8, 16, 24})
            if (std::abs(Channel(actual[i], shift) - Channel(expected[i], shift)) > tolerance && reported++ < 8)
                ADD_FAILURE() << "pixel (" << i % size_t(width) << ", " << i / size_t(width) << ") channel " << shift / 8
                              << ": " << std::hex << actual[i] << " instead of " << expected[i];
}

// A pattern with every channel varied, alpha included.
Pixels Pattern(int width, int height)
{
    // On a 16 x 16 target some terms leave the byte range and are clamped by Pack: at (15, 15) red
    // is 195 + 465 = 660 and becomes 255, and blue is 200 - 255 - 45 = -100 and becomes 0. At 8 x
    // 8 alpha stays between 20 and 132, low enough to show the fourfold alpha of the blur.
    Pixels p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.push_back(Pack(20 + 9 * x + 7 * y, 13 * x + 31 * y, 200 - 17 * x - 3 * y, 5 + 29 * ((x * 3 + y * 5) % 8)));
    return p;
}

// Fixture with two effect engines: the one the device made for itself, which receives loss and
// reset, and m_effects, built afterwards at pixel shader 1.1, which does most of the drawing. The
// usual path of a test is Target() to fill a pooled target, a layer or engine procedure to draw,
// then Read() and ExpectNear() against a reference computed here.
class fxDevice : public mgSquareDevice
{
protected:
    // The registration has to come before SetUp, because the base SetUp makes the device, and with
    // it the engine that GetEffects returns.
    fxDevice() : mgSquareDevice(kSize) { fxEngine::s_RegisterWithDevice(); }
    // The device made its post-effect engine at the device's own shader version (none); the tests
    // draw with one made at pixel shader 1.1.
    void SetUp() override
    {
        mgSquareDevice::SetUp();
        // A fatal failure here makes the framework skip the test body, so no test runs with
        // m_effects still null.
        ASSERT_NE(m_engine->GetEffects(), nullptr);
        // The version must be set before the engine is constructed: the layers choose their
        // programs when they are made, and an engine built below 1.1 has no blur shader at all.
        m_engine->SetPixelShaderVersion(0xFFFF0101);
        m_effects = std::make_unique<fxEngine>();
    }
    void TearDown() override
    {
        // The engine holds textures and shaders of the device, so it is destroyed before the base
        // fixture is torn down.
        m_effects.reset();
        mgSquareDevice::TearDown();
        // The factory is static state and would outlive this test, so the registration of the
        // constructor is cleared.
        mgEngineDx::s_SetEffectsFactory(nullptr, nullptr);
    }
    fxEngine& Effects() { return *m_effects; }
    // The cast holds because the factory registered in the constructor is the one of fxEngine.
    fxEngine& DeviceEffects() { return *static_cast<fxEngine*>(m_engine->GetEffects()); }

    std::unique_ptr<fxEngine> m_effects;

    // Gives null both for a target whose texture has been dropped, since the cast of a null
    // pointer is null, and for a texture that is not a render texture.
    static pl3DSurface* Surface(const fxRenderTarget& target)
    {
        auto* texture = dynamic_cast<mgRenderTextureDx*>(target.GetTexture().get());
        return texture ? texture->GetRenderSurface() : nullptr;
    }
    // The vector must hold width x height pixels with no padding, as the source pitch is width x 4
    // bytes. With no filter and equal sizes the pixels are copied one to one.
    static void Upload(const fxRenderTarget& target, const Pixels& pixels)
    {
        pl3DSurface* surface = Surface(target);
        ASSERT_NE(surface, nullptr);
        const pl3DRect rect{0, 0, target.GetWidth(), target.GetHeight()};
        ASSERT_EQ(pl3DXLoadSurfaceFromMemory(surface, nullptr, pixels.data(), pl3DFMT_A8R8G8B8,
                                             uint32_t(target.GetWidth()) * 4, &rect, pl3DX_FILTER_NONE, 0),
                  pl3D_OK);
    }
    // Uses EXPECT rather than ASSERT because a fatal assertion cannot return from a function with
    // a result. On failure the vector comes back empty, and the failure is already recorded.
    static Pixels Read(const fxRenderTarget& target)
    {
        Pixels out;
        pl3DSurface* surface = Surface(target);
        EXPECT_NE(surface, nullptr);
        if (surface)
        {
            EXPECT_TRUE(pl3DXReadSurface(surface, nullptr, out));
        }
        return out;
    }
    // The target comes from the pool of m_effects and is not released here, so it stays in use;
    // the tests that count pool entries include it. Without pixels its contents are whatever the
    // pool left, so the caller must draw over them or clear.
    std::shared_ptr<fxRenderTarget> Target(const Pixels* pixels = nullptr, int32_t size = kTarget)
    {
        auto target = Effects().GetRenderTargetOfSize(size, size);
        if (pixels)
        {
            Upload(*target, *pixels);
        }
        return target;
    }
    // The blur layer drawn over the whole destination.
    void Blur(const std::shared_ptr<fxRenderTarget>& destination, const std::shared_ptr<fxRenderTarget>& source,
              float spread, float outputFactor)
    {
        // This is the engine's own layer, which keeps its settings between draws. They have to be
        // in place before Render, and the output factor is put back to 1 afterwards for the next
        // user of the layer.
        fxBlurLayer& blur = *Effects().GetBlurLayer();
        blur.SetSource(source);
        blur.SetSpread(spread);
        blur.SetOutputFactor(outputFactor);
        destination->Begin(1, 1, 1);
        blur.Render();
        destination->End();
        blur.SetOutputFactor(1.0f);
    }
};

// ---- render targets and the pool ----

TEST_F(fxDevice, PooledTargetsAreFramebufferTexturesOfTheirSizeAndFormat)
{
    fxEngine& effects = Effects();
    // The device made an engine earlier, so this shows that the most recently constructed one is
    // the current instance.
    EXPECT_EQ(fxEngine::s_GetInstance(), &effects);
    const auto first = effects.GetRenderTarget(0.5f);
    const auto second = effects.GetRenderTarget(0.5f);
    ASSERT_NE(first, second) << "two equal requests in a frame get two targets";
    for (const auto& target : {first, second})
    {
        ASSERT_NE(Surface(*target), nullptr);
        uint32_t width = 0, height = 0;
        target->GetSize(width, height);
        EXPECT_EQ(width, 8u);
        EXPECT_EQ(height, 8u);
        EXPECT_EQ(target->GetTexture()->GetFormat(), fxEngine::FORMAT_A8R8G8B8);
        float u = 0, v = 0;
        target->GetHalfTexel(u, v);
        EXPECT_FLOAT_EQ(u, 0.5f / 8.0f);
    }
    first->Release();
    EXPECT_EQ(effects.GetRenderTarget(0.5f), first) << "after Release the first comes back";

    // By size: format 10, scale 0, the same reuse rule.
    const auto sized = effects.GetRenderTargetOfSize(5, 3);
    // Scale 0 marks a target of fixed size, which does not follow the back buffer when the device
    // is reset.
    EXPECT_EQ(sized->GetScale(), 0.0f);
    EXPECT_EQ(sized->GetFormat(), fxEngine::FORMAT_A8R8G8B8);
    EXPECT_NE(effects.GetRenderTargetOfSize(5, 3), sized);
    sized->Release();
    EXPECT_EQ(effects.GetRenderTargetOfSize(5, 3), sized);
    // Two targets by scale and two by size. The requests after each Release added none, and the 5
    // x 3 requests did not take the free or used 8 x 8 ones.
    EXPECT_EQ(effects.GetPool().size(), 4u);
}

TEST_F(fxDevice, ADroppedTargetDoesNothingUntilTheResetWhichSizesItForTheNewBackBuffer)
{
    fxEngine& effects = DeviceEffects(); // the one the device forwards loss and reset to
    const auto quarter = effects.GetRenderTarget(0.25f);
    const auto fixed = effects.GetRenderTargetOfSize(6, 6);
    ASSERT_EQ(quarter->GetWidth(), 4);

    // Loss through the device: the pool drops its surfaces (else the device could not reset).
    // The back buffer of the reset is larger, as after a mode change.
    const_cast<pl3DPresentParameters&>(m_engine->GetPresentParameters()).backBufferWidth = 32;
    const_cast<pl3DPresentParameters&>(m_engine->GetPresentParameters()).backBufferHeight = 24;
    pl3DSimulateDeviceLoss(device);
    m_engine->CheckDeviceLost();
    effects.OnLostDevice(); // as the engine does first, so that the target is seen dropped
    EXPECT_EQ(quarter->GetTexture(), nullptr);
    // Begin and End on a dropped target must be harmless and leave no target bound, since a frame
    // may still run between loss and reset.
    quarter->Begin(1, 1, 1);
    EXPECT_FALSE(mgTextureDevice::IsRendering()) << "a dropped target is not drawn into";
    quarter->End();

    m_engine->CheckDeviceLost(); // not reset: lost, reset, restored
    ASSERT_EQ(m_engine->GetBackBufferWidth(), 32);
    ASSERT_NE(quarter->GetTexture(), nullptr);
    uint32_t width = 0, height = 0;
    quarter->GetSize(width, height);
    // The scale is applied to the new back buffer: 32 x 0.25 = 8 and 24 x 0.25 = 6, where the
    // width was 4 before.
    EXPECT_EQ(width, 8u);
    EXPECT_EQ(height, 6u);
    fixed->GetSize(width, height);
    EXPECT_EQ(width, 6u) << "a target made by size keeps it";
    EXPECT_NE(Surface(*quarter), nullptr);
}

// ---- layers ----

TEST_F(fxDevice, ThePlainLayerCopiesItsInputTexelForTexel)
{
    const Pixels pattern = Pattern(kTarget, kTarget);
    const auto source = Target(&pattern);
    const auto copy = Target();
    // Proves first that upload and read-back are exact, so that a difference found below can only
    // come from the layer.
    ExpectNear(Read(*source), pattern, 0, kTarget);
    Effects().GetPlainLayer()->Apply(copy, source);
    ExpectNear(Read(*copy), pattern, 0, kTarget);
    // Starts as a non-null pointer so that the null expected below must have been written by
    // GetPixelShader.
    void* program = this;
    ASSERT_EQ(device->GetPixelShader(&program), pl3D_OK);
    EXPECT_EQ(program, nullptr) << "the next drawer starts without the layer's program";
}

TEST_F(fxDevice, BlurWithSpreadZeroIsTheColourTimesTheOutputFactor)
{
    const Pixels pattern = Pattern(kTarget, kTarget);
    const auto source = Target(&pattern);
    const auto result = Target();
    const struct
    {
        float factor;
        // Factor 1 must be exact; the others may differ by one step through rounding.
        int tolerance;
    } cases[] = {{1.0f, 0}, {0.5f, 1}, {1.5f, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.factor);
        Blur(result, source, 0.0f, c.factor);
        Pixels expected;
        for (uint32_t p : pattern)
        {
            // The blur's alpha is four times the source alpha, saturated, and is not scaled by the
            // output factor: alpha 20 becomes 80, and 64 or more becomes 255. Colour is scaled and
            // clamped, so 200 at factor 1.5 gives 300 and ends as 255.
            const float a = float(Channel(p, 24)) / 255.0f;
            auto scaled = [&](int shift) { return float(Channel(p, shift)) / 255.0f * c.factor; };
            expected.push_back(PackUnit(std::min(1.0f, 4.0f * a), scaled(16), scaled(8), scaled(0)));
        }
        ExpectNear(Read(*result), expected, c.tolerance, kTarget);
    }
}

TEST_F(fxDevice, ALayerDrawsOnlyInsideAViewportSmallerThanItsTarget)
{
    // White stays white through the blur even with its fourfold alpha, so inside pixels can be
    // compared exactly, while outside ones must keep the 0 that Begin cleared to.
    const Pixels white(size_t(kTarget * kTarget), 0xFFFFFFFFu);
    const auto source = Target(&white);
    const auto result = Target();
    fxBlurLayer& blur = *Effects().GetBlurLayer();
    blur.SetSource(source);
    blur.SetSpread(0.0f);
    result->Begin(1, 1, 1);
    mgViewport inner;
    inner.Set(2, 1, 4, 5, 0, 1);
    // Set between Begin and Render so that it is the viewport in force when the layer draws. It
    // covers x 2 to 5 and y 1 to 5.
    m_engine->GetDispDev()->SetViewport(inner);
    blur.Render();
    result->End();
    const Pixels pixels = Read(*result);
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x)
        {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 6;
            EXPECT_EQ(pixels[size_t(y * kTarget + x)], inside ? 0xFFFFFFFFu : 0u) << x << ", " << y;
        }
}

TEST_F(fxDevice, TheTintScalesTheLuminanceOrItsInverse)
{
    // Dark colours keep 4 x luminance x tint below 1 on the plain tint.
    Pixels pattern;
    for (int i = 0; i < kTarget * kTarget; ++i)
        pattern.push_back(Pack(255, (i * 7) % 90, (i * 13) % 80, (i * 5) % 100));
    const auto source = Target(&pattern);
    const auto result = Target();
    fxTintLayer& tint = *Effects().GetTintLayer();
    // The weights add up to 2, not 1, which is why the luminance below needs its own limit of 1.
    const float weights[3] = {float(0xA6) / 255.0f, float(0xBF) / 255.0f, float(0x99) / 255.0f};
    const struct
    {
        uint32_t colour;
        bool inverse;
    } cases[] = {{0xFF404040, false}, {0xFF406080, false}, {0xFF404040, true}, {0x80204060, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << (c.inverse ? " inverse" : ""));
        tint.SetColor(c.colour);
        tint.SetInverse(c.inverse);
        tint.Apply(result, source);
        // Ordered red, green, blue, alpha, as is out below; PackUnit wants alpha first, so out[3]
        // leads there.
        const float k[4] = {float(Channel(c.colour, 16)) / 255.0f, float(Channel(c.colour, 8)) / 255.0f,
                            float(Channel(c.colour, 0)) / 255.0f, float(Channel(c.colour, 24)) / 255.0f};
        Pixels expected;
        for (uint32_t p : pattern)
        {
            const float luminance = std::min(1.0f, float(Channel(p, 16)) / 255.0f * weights[0] +
                                                       float(Channel(p, 8)) / 255.0f * weights[1] +
                                                       float(Channel(p, 0)) / 255.0f * weights[2]);
            float out[4];
            for (int i = 0; i < 4; ++i)
            {
                // For the pixel (7, 13, 5) the luminance is about 0.068. With tint 0x40 that gives
                // 4 x 0.068 x 0.251, again about 0.068, so byte 17, or 238 when inverted. No
                // factor is negative, so the lower bound does not change the result in either
                // mode.
                const float v = std::clamp(4.0f * luminance * k[i], c.inverse ? 0.0f : -1.0f, 1.0f);
                out[i] = c.inverse ? 1.0f - v : v;
            }
            expected.push_back(PackUnit(out[3], out[0], out[1], out[2]));
        }
        ExpectNear(Read(*result), expected, 2, kTarget);
    }
}

TEST_F(fxDevice, BelowPixelShader11TheTintMultipliesTheFrameByTheBiasedLuminance)
{
    // A layer picks its form in Init, so the version is lowered just for that call. The engine's
    // own tint layer was made at 1.1 and cannot serve here.
    m_engine->SetPixelShaderVersion(0xFFFF0100);
    fxTintLayer tint;
    tint.Init();
    m_engine->SetPixelShaderVersion(0xFFFF0101);
    Pixels pattern;
    // Source alpha falls from 255 to 66 across the pattern, yet the reference does not use it:
    // this form must ignore it.
    for (int i = 0; i < kTarget * kTarget; ++i)
        pattern.push_back(Pack(255 - 3 * i, (i * 37) % 256, (i * 11) % 256, (i * 23) % 256));
    const auto source = Target(&pattern);
    const auto frame = Target();
    const uint32_t frameColour = 0xF0C08040;
    frame->GetTexture()->SetClearColor(frameColour); // what Begin clears to: the frame being tinted
    tint.Apply(frame, source);
    // Stage 0: half grey + texture x half grey; stage 1: 4 x dot(that - 0.5, weights - 0.5),
    // saturated, in every channel (a dot product stage fills the alpha too); blended as source x
    // destination.
    const float grey = 128.0f / 255.0f;
    const float weights[3] = {float(0xA6) / 255.0f, float(0xBF) / 255.0f, float(0x99) / 255.0f};
    Pixels expected;
    for (uint32_t p : pattern)
    {
        float dot = 0;
        const int shifts[3] = {16, 8, 0};
        // The weights less 0.5 add up to 0.5. A white pixel gives 4 x 0.504 x 0.5, just over 1,
        // and keeps the frame colour; a black one gives 4 x 0.002 x 0.5 = 1/255 and leaves the
        // frame almost black.
        for (int c = 0; c < 3; ++c)
            dot += (grey + float(Channel(p, shifts[c])) / 255.0f * grey - 0.5f) * (weights[c] - 0.5f);
        const float luminance = std::clamp(4.0f * dot, 0.0f, 1.0f);
        auto frameChannel = [&](int shift) { return float(Channel(frameColour, shift)) / 255.0f; };
        expected.push_back(PackUnit(luminance * frameChannel(24), luminance * frameChannel(16),
                                    luminance * frameChannel(8), luminance * frameChannel(0)));
    }
    ExpectNear(Read(*frame), expected, 2, kTarget);
}

TEST_F(fxDevice, AHorizontalGreyRampBecomesANormalMap)
{
    Pixels ramp;
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x)
        {
            const int grey = 40 + 20 * x;
            ramp.push_back(Pack(255, grey, grey, grey));
        }
    const auto source = Target(&ramp);
    const auto destination = Target();
    Effects().GrayscaleToNormalMap(destination, source);
    EXPECT_EQ(Effects().GetNormalMapLayer()->GetInput(), nullptr) << "both references dropped";
    EXPECT_EQ(Effects().GetNormalMapLayer()->GetSource(), nullptr);

    // Neighbours wrap at the edges (the sampler's default addressing).
    auto grey = [&](int x) { return float(40 + 20 * ((x + kTarget) % kTarget)) / 255.0f; };
    Pixels expected;
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x)
        {
            // Left minus right. In column 3 that is (80 - 120) / 255 = -0.157, so red is 0.343 and
            // z is (0.951 + 1) / 2 = 0.975. In column 0 the wrap turns the sign: (180 - 60) / 255
            // = 0.471. All rows are equal, so dy is 0 and green stays at one half.
            const float dx = std::clamp(grey(x - 1) - grey(x + 1), -1.0f, 1.0f), dy = 0.0f;
            const float z = std::clamp((std::clamp(1.0f - std::min(1.0f, 2 * dx * dx), -1.0f, 1.0f) +
                                        std::clamp(1.0f - std::min(1.0f, 2 * dy * dy), -1.0f, 1.0f)) / 2.0f,
                                       -1.0f, 1.0f);
            // The z term goes into both blue and alpha.
            expected.push_back(PackUnit(z, dx + 0.5f, dy + 0.5f, z));
        }
    ExpectNear(Read(*destination), expected, 2, kTarget);
}

// ---- the engine's procedures ----

TEST_F(fxDevice, GlowWithoutIterationsIsTheFirstBlurAndComposingGivesItBack)
{
    fxEngine& effects = Effects();
    const Pixels pattern = Pattern(kSize, kSize);
    const auto source = Target(&pattern, kSize);
    effects.Glow(source, 0.5f, 0, 0.5f);
    const auto result = effects.GetGlowResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetWidth(), 8);
    const auto reference = Target();
    // With no iterations the glow should be just its first pass, a blur of spread 1 and factor 1
    // into a half-size target. Both images come from the same layer, so they are compared without
    // tolerance.
    Blur(reference, source, 1.0f, 1.0f);
    EXPECT_EQ(Read(*result), Read(*reference));
    EXPECT_TRUE(result->IsInUse());
    size_t inUse = 0;
    for (const auto& target : effects.GetPool())
        inUse += target->IsInUse() ? 1 : 0;
    EXPECT_EQ(inUse, 3u) << "source, reference and the held result; the other work target is back";

    // The result stays reserved after Glow so that it can still be composed; composing is what
    // returns it to the pool.
    effects.ComposeGlow(1.0f);
    EXPECT_FALSE(result->IsInUse());
    EXPECT_EQ(effects.GetGlowResult(), nullptr);
}

TEST_F(fxDevice, ComposingAGlowAddsItOntoTheCurrentTarget)
{
    fxEngine& effects = Effects();
    // A flat colour is unchanged by blurring and scaling, so each probed pixel must show a plain
    // sum: red 16 + 40 = 56, green 32 + 80 = 112, blue 48 + 20 = 68. None reaches 255, so
    // saturation cannot hide an error.
    const Pixels flat(size_t(kSize * kSize), Pack(255, 40, 80, 20));
    const auto source = Target(&flat, kSize);
    effects.Glow(source, 0.25f, 4, 0.5f);
    m_engine->SetClearColor(0xFF102030);
    // The clear comes after Glow and before ComposeGlow, because composing adds onto what the back
    // buffer holds at that moment.
    ASSERT_TRUE(m_engine->ClearBackBuffer());
    effects.ComposeGlow(1.0f);
    for (int y : {0, 7, 15})
        for (int x : {0, 9, 15})
            EXPECT_EQ(Pixel(x, y), (0x10 + 40u) << 16 | (0x20 + 80u) << 8 | (0x30 + 20u)) << x << ", " << y;
}

TEST_F(fxDevice, FramesOfGlowReuseTheirTargetsAndAnUncomposedGlowIsGivenBack)
{
    fxEngine& effects = Effects();
    const Pixels pattern = Pattern(kSize, kSize);
    const auto source = Target(&pattern, kSize);
    for (int frame = 0; frame < 3; ++frame)
    {
        effects.Glow(source, 0.25f, 4, 0.5f);
        effects.ComposeGlow(1.0f);
    }
    const size_t pool = effects.GetPool().size();
    EXPECT_EQ(pool, 3u) << "the source and two work targets";

    kxErrorCapture capture({kxERR_WARNING});
    for (int frame = 0; frame < 3; ++frame)
        effects.Glow(source, 0.25f, 4, 0.5f); // never composed
    EXPECT_EQ(effects.GetPool().size(), pool) << "the held result is given back before the next glow";
    // Three glows in a row give two warnings: the first finds no held result, and each later one
    // has to give back its predecessor's.
    EXPECT_EQ(capture.Reports().size(), 2u);
    effects.ComposeGlow(1.0f);

    fxStreakParameters streaks;
    streaks.source = source;
    streaks.scale = 0.25f;
    streaks.iterations = 2;
    streaks.directions = 2;
    effects.Streaks(streaks);
    effects.Streaks(streaks);
    // The second Streaks call finds the results of the first still held and adds one warning to
    // the two above, one for the call and not one for each direction.
    EXPECT_EQ(capture.Reports().size(), 3u);
    EXPECT_EQ(effects.GetStreakResults().size(), 2u);
    effects.ComposeStreaks(1.0f);
    EXPECT_TRUE(effects.GetStreakResults().empty());
    // After composing, only the source is still taken; a work target left in use would make the
    // pool grow frame by frame.
    for (const auto& target : effects.GetPool())
        EXPECT_EQ(target->IsInUse(), target == source);
}

TEST_F(fxDevice, StreaksWithoutIterationsAreABlurredCopyPerDirection)
{
    fxEngine& effects = Effects();
    const Pixels pattern = Pattern(kSize, kSize);
    const auto source = Target(&pattern, kSize);
    const auto reference = Target();
    Blur(reference, source, 1.0f, 1.0f);
    fxStreakParameters parameters;
    parameters.source = source;
    parameters.scale = 0.5f;
    parameters.directions = 3;
    // With no passes to run, the direction has no effect, so all three results must equal the same
    // blurred reference.
    parameters.iterations = 0;
    const float weights[4] = {1, 2, 3, 4};
    std::copy(weights, weights + 4, parameters.weights);
    effects.Streaks(parameters);
    ASSERT_EQ(effects.GetStreakResults().size(), 3u);
    for (const auto& result : effects.GetStreakResults())
        EXPECT_EQ(Read(*result), Read(*reference));
    // The weights are stored in the layer although they do not change the image here.
    EXPECT_FLOAT_EQ(effects.GetStreaksLayer()->GetWeights()[3], 4.0f) << "kept for the layer";
    effects.ComposeStreaks(1.0f);
}

TEST_F(fxDevice, StreakPassesTapAlongTheRotatedOffset)
{
    // A single bright column streaked to the right (angle 0) spreads to the left of it: each pixel
    // reads taps at and right of itself. Turned by a half turn, it spreads to the right.
    Pixels column(size_t(kTarget * kTarget), Pack(255, 0, 0, 0));
    for (int y = 0; y < kTarget; ++y)
        column[size_t(y * kTarget + 4)] = Pack(255, 200, 200, 200);
    const auto source = Target(&column);
    fxStreaksLayer& streaks = *Effects().GetStreaksLayer();
    const auto result = Target();
    const struct
    {
        float x;
        int lit, dark;
    } cases[] = {{6.0f, 3, 5}, {-6.0f, 5, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        streaks.SetSource(source);
        streaks.SetOffset(c.x, 0.0f);
        result->Begin(1, 1, 1);
        streaks.Render();
        result->End();
        const Pixels pixels = Read(*result);
        // Row 2 stands for all rows, as the column is the same in each. Only the side of the
        // spread is checked, not its strength.
        EXPECT_GT(Channel(pixels[size_t(2 * kTarget + c.lit)], 16), 0);
        EXPECT_EQ(Channel(pixels[size_t(2 * kTarget + c.dark)], 16), 0);
    }
}

TEST_F(fxDevice, TheWeightedStreakAndLuminanceProgramsAssembleThoughNoPathDrawsWithThem)
{
    kxErrorCapture capture({kxERR_ASSERT});
    fxStreaksLayer streaks;
    fxLuminanceBlurLayer luminance;
    // The casts give the list one element type. The calls then go through the base class, so the
    // different sources expected after the loop also show that SetupPixelShader is overridden by
    // each layer.
    for (fxBlurLayer* layer : {static_cast<fxBlurLayer*>(&streaks), static_cast<fxBlurLayer*>(&luminance)})
    {
        layer->Init();
        ASSERT_NE(layer->GetShader(), nullptr);
        EXPECT_EQ(layer->GetShader()->GetPass(0)->GetPixelShader()->GetSource(), fxBlurLayer::PIXEL_SHADER_SOURCE)
            << "drawn with the blur's program";
        layer->SetupPixelShader();
        layer->SetShaderConstants();
        // The shader is fetched again because SetupPixelShader replaces the program that Init had
        // put into the pass.
        ASSERT_NE(layer->GetShader()->GetPass(0)->GetPixelShader(), nullptr);
        EXPECT_TRUE(layer->GetShader()->GetPass(0)->GetPixelShader()->IsValid());
    }
    EXPECT_EQ(streaks.GetShader()->GetPass(0)->GetPixelShader()->GetSource(), fxStreaksLayer::PIXEL_SHADER_SOURCE);
    EXPECT_EQ(luminance.GetShader()->GetPass(0)->GetPixelShader()->GetSource(), fxLuminanceBlurLayer::PIXEL_SHADER_SOURCE);
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(fxDevice, BelowPixelShader11TheEffectsDoNothingAndSaySoOnce)
{
    m_engine->SetPixelShaderVersion(0xFFFF0100);
    kxErrorCapture capture({kxERR_WARNING});
    {
        // A local engine is needed, since the fixture's own was built at 1.1 and has its programs.
        fxEngine effects;
        EXPECT_EQ(effects.GetBlurLayer()->GetQuad(), nullptr);
        EXPECT_EQ(effects.GetBlurLayer()->GetShader(), nullptr);
        EXPECT_EQ(effects.GetNormalMapLayer()->GetQuad(), nullptr);
        EXPECT_EQ(effects.GetNormalMapLayer()->GetShader(), nullptr);
        ASSERT_NE(effects.GetTintLayer()->GetShader(), nullptr) << "the tint has a fixed-function form";
        EXPECT_EQ(effects.GetTintLayer()->GetShader()->GetPass(0)->GetPixelShader(), nullptr);
        const auto target = effects.GetRenderTargetOfSize(4, 4);
        const uint32_t draws = m_engine->GetDrawCount();
        effects.Glow(target, 0.5f, 2, 1.0f);
        effects.ComposeGlow(1.0f);
        fxStreakParameters streaks;
        streaks.source = target;
        streaks.directions = 4;
        effects.Streaks(streaks);
        effects.ComposeStreaks(1.0f);
        effects.GrayscaleToNormalMap(target, target);
        EXPECT_EQ(m_engine->GetDrawCount(), draws);
        // Only the 4 x 4 target asked for above: the procedures must return before they take work
        // targets. The five calls together give a single warning.
        EXPECT_EQ(effects.GetPool().size(), 1u);
        EXPECT_EQ(capture.Reports().size(), 1u);
    }
    m_engine->SetPixelShaderVersion(0xFFFF0101);
}

TEST_F(fxDevice, TheFloatClearDrawsOnlyWithItsEffectFile)
{
    const Pixels pattern = Pattern(kTarget, kTarget);
    const auto target = Target(&pattern);
    const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    {
        // The fixture's engine was built without the file, so its float clear must be unbuilt and
        // must draw nothing. This needs a working folder that has no such file yet.
        ASSERT_FALSE(std::filesystem::exists(fxClearFloatSurface::EFFECT_FILE));
        Effects().SetClearColor(colour);
        EXPECT_FALSE(Effects().GetClearFloat()->IsBuilt());
        const uint32_t draws = m_engine->GetDrawCount();
        Effects().ClearFloatSurface();
        EXPECT_EQ(m_engine->GetDrawCount(), draws);
    }
    // The game's own effect file, where the layer looks for it (the working folder's Data).
    std::filesystem::create_directories("Data/Shader");
    // Throws if the destination already exists, so each test that copies the file also has to
    // remove it.
    std::filesystem::copy_file(std::string(BRIGADE_SOURCE_DIR) + "/" + fxClearFloatSurface::EFFECT_FILE,
                               fxClearFloatSurface::EFFECT_FILE);
    fxClearFloatSurface clear;
    // The file is read in the constructor and not needed later. It is removed before the
    // assertion, so that a failure cannot leave it behind for tests that expect it to be absent.
    std::filesystem::remove_all("Data");
    ASSERT_TRUE(clear.IsBuilt());
    EXPECT_EQ(clear.GetColor()[0], fxClearFloatSurface::DEFAULT_COLOUR);
    clear.SetColor(colour);
    target->Begin(0, 0, 0);
    clear.Render(nullptr);
    target->End();
    // The layer takes red, green, blue, alpha, while PackUnit takes alpha first.
    ExpectNear(Read(*target), Pixels(pattern.size(), PackUnit(0.8f, 0.2f, 0.4f, 0.6f)), 1, kTarget);
}

// The engine's clear with the game's effect file writes its colour unclamped into a float target
// (its default, beyond any byte, as well as negative and fractional values), whatever blending the
// frame left on, and only inside the viewport.
TEST_F(fxDevice, TheEnginesFloatClearWritesItsColourIntoAFloatTarget)
{
    constexpr int32_t kFloatFormat = 36; // A32B32G32R32F
    std::filesystem::create_directories("Data/Shader");
    std::filesystem::copy_file(std::string(BRIGADE_SOURCE_DIR) + "/" + fxClearFloatSurface::EFFECT_FILE,
                               fxClearFloatSurface::EFFECT_FILE);
    // Destroys the old engine before the new one is constructed; assignment alone would construct
    // the new one first.
    m_effects.reset();
    m_effects = std::make_unique<fxEngine>(); // its float clear made with the file present
    std::filesystem::remove_all("Data");
    ASSERT_TRUE(Effects().GetClearFloat()->IsBuilt());

    const auto target = Effects().GetRenderTarget(0.5f, kFloatFormat);
    ASSERT_EQ(target->GetTexture()->GetFormat(), kFloatFormat);
    auto* surface = Surface(*target);
    ASSERT_NE(surface, nullptr);
    const float d = fxClearFloatSurface::DEFAULT_COLOUR;
    struct Case
    {
        const char* name;
        std::array<float, 4> colour; // r, g, b, a
        bool inner;                  // a viewport of (2, 1) 4 x 5 inside the 8 x 8 target
    };
    const Case cases[] = {
        {"the default colour", {d, d, d, d}, false},
        {"beyond one, negative, fractional", {2.5f, -0.75f, 0.125f, 1000.0f}, false},
        {"inside a smaller viewport", {3.0f, 0.5f, -2.0f, 0.25f}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first case sets no colour, so it checks the default the engine starts with. It has
        // to stay first, because a colour once set is kept for the following cases.
        if (c.colour[0] != d)
            Effects().SetClearColor(c.colour.data());
        target->Begin(1, 1, 1); // cleared to 0 first
        if (c.inner)
        {
            mgViewport inner;
            inner.Set(2, 1, 4, 5, 0, 1);
            m_engine->GetDispDev()->SetViewport(inner);
        }
        device->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1); // a blend left on must not mix the colour in
        // Zero and one would keep the destination unchanged, so if this blending were still active
        // during the clear, the target would stay at 0 and the comparison would fail.
        device->SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_ZERO);
        device->SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_ONE);
        Effects().ClearFloatSurface();
        device->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
        target->End();

        pl3DLockedRect locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, pl3DLOCK_READONLY), pl3D_OK);
        int wrong = 0;
        for (int y = 0; y < kTarget; ++y)
            for (int x = 0; x < kTarget; ++x)
            {
                const bool inside = !c.inner || (x >= 2 && x < 6 && y >= 1 && y < 6);
                // The pitch is in bytes and may exceed the width of a row, so the row is found on
                // a byte pointer before stepping four floats per texel.
                const auto* texel = reinterpret_cast<const float*>(static_cast<const uint8_t*>(locked.bits) +
                                                                   size_t(y) * locked.pitch) + 4 * x;
                // Compared exactly, since the colour should reach the float target without
                // clamping or rounding to bytes.
                for (int k = 0; k < 4; ++k)
                    if (texel[k] != (inside ? c.colour[size_t(k)] : 0.0f) && wrong++ < 8)
                        ADD_FAILURE() << "texel (" << x << ", " << y << ") channel " << k << ": " << texel[k];
            }
        // The surface must be unlocked before the next case draws into it.
        surface->UnlockRect();
    }
}
} // namespace
