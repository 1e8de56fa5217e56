// The game's frame composers on the real device (Mesa's llvmpipe under SDL's offscreen driver): their
// results are read back from small targets and compared with a processor reference of their programs.
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2Composer.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2ComposerGF2.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2HeatComposer.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgRenderTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdPixelShader.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DX.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t kSize = 16; // the back buffer
// Side of the render targets and of the noise images made here. One texel is 1/8 of a texture
// coordinate, and the patterns below rely on coordinates from 0 to 7.
constexpr int32_t kTarget = 8;
constexpr uint32_t PS_1_0 = 0xFFFF0100u, PS_1_1 = 0xFFFF0101u;

using Pixels = std::vector<uint32_t>; // 0xAARRGGBB, rows top first

// Returned as a signed int so that two channels can be subtracted without wrapping round below
// zero.
int Channel(uint32_t argb, int shift)
{
    return int((argb >> shift) & 0xFF);
}
float Unit(uint32_t argb, int shift)
{
    return float(Channel(argb, shift)) / 255.0f;
}

// Values are clamped to a byte before they are shifted, so a pattern's formula may run past 255
// without spilling into the next channel: 36 * 7 + 3 * 7 = 273 becomes 255.
uint32_t Pack(int a, int r, int g, int b)
{
    auto clampByte = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return clampByte(a) << 24 | clampByte(r) << 16 | clampByte(g) << 8 | clampByte(b);
}

// Channels in the order of the shifts 24 (alpha), 16 (red), 8 (green), 0 (blue).
constexpr int kShifts[4] = {24, 16, 8, 0};

uint32_t PackUnit(const float (&c)[4])
{
    int bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = int(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f));
    return Pack(bytes[0], bytes[1], bytes[2], bytes[3]);
}

// Compares channel by channel and lists at most 8 differences, enough to fail the test without
// flooding the log. The channel printed is the byte's position: 3 for alpha, 2 red, 1 green, 0
// blue.
void ExpectNear(const Pixels& actual, const Pixels& expected, int tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    int reported = 0;
    for (size_t i = 0; i < actual.size(); ++i)
        for (int shift : kShifts)
            if (std::abs(Channel(actual[i], shift) - Channel(expected[i], shift)) > tolerance &&
                reported++ < 8)
                ADD_FAILURE() << "pixel (" << i % size_t(kTarget) << ", " << i / size_t(kTarget)
                              << ") channel " << shift / 8 << ": " << std::hex << actual[i] << " instead of "
                              << expected[i];
}

// Rows are the outer loop, so pixel (x, y) ends up at index y * kTarget + x, the order that
// uploads and comparisons use.
Pixels Make(const std::function<uint32_t(int x, int y)>& at)
{
    Pixels p;
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x)
            p.push_back(at(x, y));
    return p;
}

// Every channel varied, alpha included; distinct along both axes.
Pixels Scene()
{
    return Make(
        [](int x, int y) {
            // Red reaches 13 * 7 + 31 * 7 = 308 in the last corner and is clamped to 255; the
            // other channels stay within a byte.
            return Pack(30 + 20 * x + 5 * y, 13 * x + 31 * y, 200 - 17 * x - 3 * y,
                        5 + 29 * ((x * 3 + y * 5) % 8));
        });
}

// ps.1.x registers: each instruction result clamped to [-1, 1] (to [0, 1] when saturated).
float Clamp1(float v)
{
    return std::clamp(v, -1.0f, 1.0f);
}
float Sat(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Time stands still until a test assigns now, which makes drawings that depend on the clock
// repeatable. The unit is the millisecond.
class ManualClock : public kxClock
{
  public:
    int64_t GetTime() override { return now; }
    int64_t now = 0;
};

// Runs a composer against small targets: Target makes an input or a destination from pixels, Draw
// renders a layer into the destination, and Read fetches the result for ExpectNear. The fixture
// keeps a share of each target it makes, so that the reset test can reach them all.
class fxVN2Composers : public mgSquareDevice
{
  protected:
    fxVN2Composers() : mgSquareDevice(kSize) {}
    void SetUp() override
    {
        mgSquareDevice::SetUp();
        // The heat noise is read from the game's working folder.
        std::error_code ignored;
        // The link is made only when the working folder has no Data yet. An error goes into the
        // ignored code instead of being thrown, so a failure here shows up later, when the noise
        // is loaded.
        if (!std::filesystem::exists("Data"))
            std::filesystem::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data", "Data",
                                                      ignored);
        m_engine->GetTextureCtrl()->SetSettingsFlag(false);
        m_engine->SetClock(&m_clock);
    }
    void TearDown() override
    {
        // The targets hold surfaces of the device, so they are let go before the base class takes
        // its part down.
        m_targets.clear();
        mgSquareDevice::TearDown();
    }

    // Gives null when the target's texture is of another class. The pointer is borrowed from the
    // target and is looked up for each use, because a device reset makes the surfaces again.
    static pl3DSurface* Surface(const fxRenderTarget& target)
    {
        auto* texture = dynamic_cast<mgRenderTextureDx*>(target.GetTexture().get());
        return texture ? texture->GetRenderSurface() : nullptr;
    }
    std::shared_ptr<fxRenderTarget> Target(const Pixels& pixels)
    {
        auto target = std::make_shared<fxRenderTarget>();
        target->Create(kTarget, kTarget, 10, 0, 0);
        pl3DSurface* surface = Surface(*target);
        EXPECT_NE(surface, nullptr);
        const pl3DRect rect{0, 0, kTarget, kTarget};
        if (surface)
        {
            // The source rows are 8 * 4 = 32 bytes apart, and without a filter each pixel is
            // copied to its own texel, so inputs are not blurred before the composer samples them.
            EXPECT_EQ(pl3DXLoadSurfaceFromMemory(surface, nullptr, pixels.data(), pl3DFMT_A8R8G8B8,
                                                 kTarget * 4, &rect, pl3DX_FILTER_NONE, 0),
                      pl3D_OK);
        }
        m_targets.push_back(target);
        return target;
    }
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
    // The layer rendered over the whole destination, which keeps its pixels where nothing is drawn
    // (Begin clears it, so they are loaded again inside).
    static void Draw(fxLayer& layer, const std::shared_ptr<fxRenderTarget>& destination, const Pixels& before)
    {
        destination->Begin(1, 1, 1);
        const pl3DRect rect{0, 0, kTarget, kTarget};
        EXPECT_EQ(pl3DXLoadSurfaceFromMemory(Surface(*destination), nullptr, before.data(), pl3DFMT_A8R8G8B8,
                                             kTarget * 4, &rect, pl3DX_FILTER_NONE, 0),
                  pl3D_OK);
        // Must run between Begin and End, while the destination is the current target, and after
        // the load, which would otherwise overwrite the drawing.
        layer.Render();
        destination->End();
    }
    // A one-colour (or patterned) noise texture of 8 x 8 texels, one level.
    mgTextureDxPtr Noise(const std::function<uint32_t(int x, int y)>& at)
    {
        mgImageClass image;
        EXPECT_TRUE(image.Create(kTarget, kTarget, 10));
        for (int y = 0; y < kTarget; ++y)
            for (int x = 0; x < kTarget; ++x)
            {
                const uint32_t argb = at(x, y);
                // Counts on rows packed without padding, four bytes a pixel: pixel (3, 2) starts
                // at byte (2 * 8 + 3) * 4 = 76.
                uint8_t* px = image.GetPixels() + (y * kTarget + x) * 4;
                std::memcpy(px, &argb, 4); // bytes blue, green, red, alpha
            }
        return m_engine->GetTextureCtrl()->CreateImage(image, 1);
    }

    ManualClock m_clock;
    // Shares ownership with the tests, so a target passed straight to a composer as a temporary
    // lives on until TearDown.
    std::vector<std::shared_ptr<fxRenderTarget>> m_targets;
};

// ---- the fallback blend ----

// Texture 0 over the frame by its alpha; texels of alpha 8 or less keep the frame. It is the one
// composer at every pixel-shader version, drawn without a pixel program.
TEST_F(fxVN2Composers, TheFallbackBlendsTexture0OverTheFrameAboveAlpha8AtEveryVersion)
{
    // The values 8 and 9 sit on either side of the threshold. Indexed by (x + y) % 8, each of them
    // occurs once in every row and column.
    const int alphas[] = {0, 8, 9, 64, 128, 200, 254, 255};
    const Pixels over = Make([&](int x, int y)
                             { return Pack(alphas[(x + y) % 8], 250 - 30 * x, 40 * y, 128 + 15 * (x - y)); });
    const Pixels frame = Scene();
    Pixels expected;
    for (size_t i = 0; i < over.size(); ++i)
    {
        const float a = Unit(over[i], 24);
        if (Channel(over[i], 24) <= 8)
        {
            expected.push_back(frame[i]);
            continue;
        }
        float out[4];
        // Alpha is blended like the colours. At pixel (0, 3) the texel has alpha 64, so a is
        // 0.251: red 250 over 93 gives 132, and alpha 64 over 45 gives 50.
        for (int c = 0; c < 4; ++c)
            out[c] = Unit(over[i], kShifts[c]) * a + Unit(frame[i], kShifts[c]) * (1.0f - a);
        expected.push_back(PackUnit(out));
    }
    for (uint32_t version : {PS_1_0, PS_1_1})
    {
        SCOPED_TRACE(version);
        m_engine->SetPixelShaderVersion(version);
        fxVN2ComposerGF2 composer;
        composer.Init();
        ASSERT_NE(composer.GetShader(), nullptr);
        EXPECT_EQ(composer.GetShader()->GetPass(0)->GetPixelShader(), nullptr);
        EXPECT_EQ(composer.GetVertexSize(), 24u);
        EXPECT_EQ(composer.GetFactor0(), 1.0f);
        EXPECT_EQ(composer.GetFactor1(), 1.0f);
        composer.SetTexture0(Target(over));
        const auto destination = Target(frame);
        Draw(composer, destination, frame);
        // Two steps of 255 leave room for the device's rounding against this floating-point
        // reference.
        ExpectNear(Read(*destination), expected, 2);
    }
}

// ---- glow and overlay ----

TEST_F(fxVN2Composers, TheComposerAddsFourTimesTheGlowTimesK1AndLaysTheOverlayByItsAlphaTimesK0)
{
    m_engine->SetPixelShaderVersion(PS_1_1);
    fxVN2Composer composer;
    composer.Init();
    ASSERT_NE(composer.GetShader(), nullptr);
    ASSERT_NE(composer.GetShader()->GetPass(0)->GetPixelShader(), nullptr);
    EXPECT_EQ(composer.GetVertexSize(), 48u);

    const Pixels scene = Scene();
    // Overlay alphas from transparent to opaque; glow from dark to values whose four-fold saturates.
    const Pixels overlay =
        Make([](int x, int y) { return Pack(36 * x + 3 * y, 255 - 20 * y, 90 + 10 * x, 30 * y); });
    const Pixels glow = Make([](int x, int y) { return Pack(10 * y, 9 * x, 6 * y + 2 * x, 80 - 10 * x); });
    composer.SetTexture(0, Target(scene));
    composer.SetTexture(1, Target(overlay));
    composer.SetTexture(2, Target(glow));
    const auto destination = Target(Pixels(size_t(kTarget * kTarget), 0u));

    const struct
    {
        // k0 scales the overlay's alpha and k1 the glow. The cases include k0 = 0, which hides the
        // overlay, and k1 = 0, which removes the glow.
        float k0, k1;
    } cases[] = {{1.0f, 0.25f}, {0.5f, 1.0f}, {0.0f, 0.5f}, {1.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "k0 " << c.k0 << ", k1 " << c.k1);
        composer.SetBlendFactor(c.k0);
        composer.SetGlowFactor(c.k1);
        Draw(composer, destination, Pixels(size_t(kTarget * kTarget), 0u));
        Pixels expected;
        for (size_t i = 0; i < scene.size(); ++i)
        {
            const float w = Sat(Unit(overlay[i], 24) * c.k0);
            float out[4];
            for (int ch = 0; ch < 4; ++ch)
            {
                const float g = Unit(glow[i], kShifts[ch]);
                // The four-fold glow is clamped before k1 is applied, and the order shows: a glow
                // byte of 80 is 0.314, four times that is 1.25 and is cut to 1, so k1 = 0.25
                // leaves 0.25 and not 0.314. The inner sum needs no clamp, as no glow byte here
                // exceeds 80.
                const float glowTerm = Clamp1((g + g) * 2.0f);
                // Scene and glow are clamped together before the overlay is laid on top, so a glow
                // beyond white cannot shine through a half-transparent overlay.
                const float base = Clamp1(glowTerm * c.k1 + Unit(scene[i], kShifts[ch]));
                out[ch] = Sat(Clamp1(w * Unit(overlay[i], kShifts[ch]) + (1.0f - w) * base));
            }
            expected.push_back(PackUnit(out));
        }
        ExpectNear(Read(*destination), expected, 2);
    }
}

// ---- heat haze ----

TEST_F(fxVN2Composers, TheHeatComposerLoadsItsNoiseAndStartsAtStrengthOneHundredth)
{
    m_engine->SetPixelShaderVersion(PS_1_1);
    fxVN2HeatComposer heat;
    heat.Init();
    ASSERT_NE(heat.GetShader(), nullptr);
    ASSERT_NE(heat.GetNoiseTexture(), nullptr);
    uint32_t width = 0, height = 0;
    heat.GetNoiseTexture()->GetSize(width, height);
    EXPECT_EQ(width, 128u);
    EXPECT_EQ(height, 128u);
    EXPECT_EQ(heat.GetHeatStrength(), 0.01f);

    // The bump matrix of stage 1 is (s, 0, s, 0): the states the pass sets.
    auto matrix = [&]()
    {
        float m[4] = {0, 0, 0, 0};
        // Looks the matrix up among the states recorded in the pass, where floats are kept as raw
        // 32-bit values; hence the memcpy rather than a conversion. The four matrix states are
        // numbered in sequence, so the difference from the first is the index.
        for (const auto& state : heat.GetShader()->GetPass(0)->GetStates().stage)
            if (state.stage == 1 && state.state >= pl3DTSS_BUMPENVMAT00 &&
                state.state <= pl3DTSS_BUMPENVMAT11)
                std::memcpy(&m[state.state - pl3DTSS_BUMPENVMAT00], &state.value, 4);
        return std::vector<float>(m, m + 4);
    };
    EXPECT_EQ(matrix(), (std::vector<float>{0.01f, 0.0f, 0.01f, 0.0f}));
    // The setter has to reach the recorded states at once: nothing is rendered between this call
    // and the check.
    heat.SetHeatStrength(-0.3f);
    EXPECT_EQ(matrix(), (std::vector<float>{-0.3f, 0.0f, -0.3f, 0.0f}));
    heat.SetHeatStrength(0.0f);
    EXPECT_EQ(matrix(), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
}

// Strength 0: no distortion; the mask's alpha picks texture 1 (opaque), texture 0 (clear) or mixes.
TEST_F(fxVN2Composers, WithoutStrengthTheMaskMixesTheUndistortedImages)
{
    m_engine->SetPixelShaderVersion(PS_1_1);
    fxVN2HeatComposer heat;
    heat.Init();
    // A zero matrix turns any noise texel into a zero offset, so the noise loaded by Init has no
    // influence on the result.
    heat.SetHeatStrength(0.0f);
    const Pixels plain = Scene();
    const Pixels distorted =
        Make([](int x, int y) { return Pack(255 - 9 * x, 20 * y, 240 - 25 * x, 11 * (x + y)); });
    heat.SetTexture(0, Target(plain));
    heat.SetTexture(1, Target(distorted));
    const auto destination = Target(Pixels(size_t(kTarget * kTarget), 0u));
    for (int maskAlpha : {255, 0, 128})
    {
        SCOPED_TRACE(maskAlpha);
        // Only the mask's alpha should count; its colour is a constant 7. For alpha 128, the alpha
        // of pixel (0, 0) mixes 255 and 30 into 143.
        heat.SetTexture(2, Target(Pixels(size_t(kTarget * kTarget), Pack(maskAlpha, 7, 7, 7))));
        Draw(heat, destination, Pixels(size_t(kTarget * kTarget), 0u));
        const float a = float(maskAlpha) / 255.0f;
        Pixels expected;
        for (size_t i = 0; i < plain.size(); ++i)
        {
            float out[4];
            for (int c = 0; c < 4; ++c)
                out[c] = a * Unit(distorted[i], kShifts[c]) + (1.0f - a) * Unit(plain[i], kShifts[c]);
            expected.push_back(PackUnit(out));
        }
        ExpectNear(Read(*destination), expected, 2);
    }
}

// The noise's red and green both move the lookup of texture 1 along u by s x (red + green), never
// along v: each case shifts by two texels (wrapping), left for a negative strength.
TEST_F(fxVN2Composers, TheNoiseShiftsTheDistortedImageHorizontallyByTheStrength)
{
    m_engine->SetPixelShaderVersion(PS_1_1);
    fxVN2HeatComposer heat;
    heat.Init();
    const Pixels distorted = Scene();
    // Black in texture 0 and an opaque mask leave texture 1 as the whole expected picture; a wrong
    // mix would darken it.
    heat.SetTexture(0, Target(Pixels(size_t(kTarget * kTarget), 0xFF000000u)));
    heat.SetTexture(1, Target(distorted));
    heat.SetTexture(2, Target(Pixels(size_t(kTarget * kTarget), 0xFFFFFFFFu)));
    const auto destination = Target(Pixels(size_t(kTarget * kTarget), 0u));
    const float twoTexels = 2.0f / kTarget;
    const struct
    {
        int red, green;
        float sign;
    } cases[] = {{102, 0, 1.0f}, {0, 102, 1.0f}, {51, 51, 1.0f}, {51, 51, -1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "red " << c.red << ", green " << c.green << ", sign " << c.sign);
        heat.SetNoiseTexture(Noise([&](int, int) { return Pack(255, c.red, c.green, 128); }));
        // Solves strength x (red + green) = two texels. Red and green add up to 102 in each case,
        // which is 0.4, so the strength is 0.25 / 0.4 = 0.625, with the sign of the case.
        heat.SetHeatStrength(c.sign * twoTexels / (float(c.red + c.green) / 255.0f));
        Draw(heat, destination, Pixels(size_t(kTarget * kTarget), 0u));
        const int shift = c.sign > 0 ? 2 : -2;
        // A positive offset reads further right, so the image appears moved left: pixel 0 shows
        // texel 2. Adding kTarget keeps the remainder from going negative; for a shift of -2,
        // pixel 0 takes (0 - 2 + 8) % 8 = 6.
        ExpectNear(Read(*destination),
                   Make([&](int x, int y)
                        { return distorted[size_t(y * kTarget + (x + shift + kTarget) % kTarget)]; }),
                   2);
    }
}

// The noise scrolls along v by 0.1 a second of the engine clock: a noise whose lower half shifts
// the image shows its shifted rows moving up by a quarter of the screen every 2.5 s.
TEST_F(fxVN2Composers, TheNoiseScrollsATenthASecond)
{
    m_engine->SetPixelShaderVersion(PS_1_1);
    fxVN2HeatComposer heat;
    heat.Init();
    const Pixels distorted = Scene();
    heat.SetTexture(0, Target(Pixels(size_t(kTarget * kTarget), 0xFF000000u)));
    heat.SetTexture(1, Target(distorted));
    heat.SetTexture(2, Target(Pixels(size_t(kTarget * kTarget), 0xFFFFFFFFu)));
    heat.SetNoiseTexture(
        Noise([](int, int y) { return y < kTarget / 2 ? Pack(255, 0, 0, 0) : Pack(255, 102, 0, 0); }));
    // Again 0.25 / 0.4 = 0.625: rows that meet the red half of the noise shift by two texels, and
    // rows that meet the black half stay in place.
    heat.SetHeatStrength(2.0f / kTarget / (102.0f / 255.0f));
    const auto destination = Target(Pixels(size_t(kTarget * kTarget), 0u));
    // The scroll is the time times 0.0001, whole turns dropped. At 2500 ms it is 0.25, or two
    // rows, so the shifted half starts at row 4 - 2 = 2; 12500 ms gives 1.25 and the same picture.
    // At 3607500 ms the fraction is 0.75, six rows, and 4 - 6 wraps to row 6.
    const struct
    {
        int64_t ms;
        int firstShiftedRow; // four rows from there (wrapping) are shifted
    } cases[] = {{0, 4}, {5000, 0}, {2500, 2}, {12500, 2}, {3600000 + 7500, 6}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ms);
        m_clock.now = c.ms;
        Draw(heat, destination, Pixels(size_t(kTarget * kTarget), 0u));
        ExpectNear(Read(*destination),
                   Make(
                       [&](int x, int y)
                       {
                           // Measures the distance down from the first shifted row, wrapping at
                           // the bottom. With a first row of 6, rows 6, 7, 0 and 1 give 0 to 3 and
                           // are shifted, while row 2 gives 4 and is not.
                           const bool shifted = (y - c.firstShiftedRow + kTarget) % kTarget < kTarget / 2;
                           return distorted[size_t(y * kTarget + (x + (shifted ? 2 : 0)) % kTarget)];
                       }),
                   2);
    }
    EXPECT_FLOAT_EQ(fxVN2HeatComposer::s_NoiseScroll(2500), 0.25f);
    // After 2^40 ms the product is about 109951162.78. A float of that size moves in steps of 8
    // and would lose the fraction, so the whole turns must be removed in double precision before
    // narrowing.
    EXPECT_FLOAT_EQ(fxVN2HeatComposer::s_NoiseScroll(int64_t(1) << 40),
                    float(std::fmod(double(int64_t(1) << 40) * 0.0001, 1.0)));
}

// ---- device reset ----

// After a device loss and reset (targets dropped and made again, their images loaded again) every
// composer draws what it drew before: its quad, program and noise come back with the device.
TEST_F(fxVN2Composers, TheComposersDrawTheSameAfterADeviceReset)
{
    m_engine->SetPixelShaderVersion(PS_1_1);
    fxVN2ComposerGF2 fallback;
    fxVN2Composer composer;
    fxVN2HeatComposer heat;
    fallback.Init();
    composer.Init();
    heat.Init();
    heat.SetHeatStrength(0.05f);
    const Pixels scene = Scene();
    const Pixels other =
        Make([](int x, int y) { return Pack(25 * x + 9 * y, 255 - 20 * y, 90 + 10 * x, 30 * y); });
    const Pixels cleared(size_t(kTarget * kTarget), 0u);
    // Each target is paired with the pixels it was filled from, because its contents have to be
    // loaded again after the reset. The pointers refer to the local images above, which must
    // outlive this list.
    const std::vector<std::pair<std::shared_ptr<fxRenderTarget>, const Pixels*>> inputs = {
        {Target(scene), &scene}, {Target(other), &other}, {Target(scene), &scene}};
    fallback.SetTexture0(inputs[1].first);
    for (uint32_t i = 0; i < 3; ++i)
    {
        composer.SetTexture(i, inputs[i].first);
        heat.SetTexture(i, inputs[i].first);
    }
    const auto destination = Target(cleared);
    fxLayer* const layers[] = {&fallback, &composer, &heat};
    std::vector<Pixels> before;
    for (fxLayer* layer : layers)
    {
        Draw(*layer, destination, cleared);
        before.push_back(Read(*destination));
        // Guards the later comparison, which two empty drawings would also pass.
        EXPECT_NE(before.back(), cleared);
    }

    pl3DSimulateDeviceLoss(device);
    m_engine->CheckDeviceLost(); // lost
    // The targets must let go of their surfaces between the two checks: a Direct3D 9 device cannot
    // be reset while render targets are still held.
    for (const auto& target : m_targets)
        target->OnLostDevice();
    m_engine->CheckDeviceLost(); // reset and restored
    m_engine->CheckDeviceLost(); // the next turn finds it usable
    ASSERT_TRUE(m_engine->IsDeviceUsable());
    // New surfaces can be made only once the device is usable again, and their contents are
    // undefined until they are loaded below.
    for (const auto& target : m_targets)
        target->OnResetDevice();
    const pl3DRect rect{0, 0, kTarget, kTarget};
    // The destination is not in this list, since Draw loads it each time.
    for (const auto& [target, pixels] : inputs)
        ASSERT_EQ(pl3DXLoadSurfaceFromMemory(Surface(*target), nullptr, pixels->data(), pl3DFMT_A8R8G8B8,
                                             kTarget * 4, &rect, pl3DX_FILTER_NONE, 0),
                  pl3D_OK);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        Draw(*layers[i], destination, cleared);
        // No tolerance here: the device is compared with its own earlier output, not with the
        // processor reference.
        ExpectNear(Read(*destination), before[i], 0);
    }
}

// ---- below pixel shader 1.1 ----

// The glow composer and the heat haze need pixel shaders: nothing is made and nothing is drawn.
TEST_F(fxVN2Composers, BelowPixelShader11OnlyTheFallbackIsMade)
{
    m_engine->SetPixelShaderVersion(PS_1_0);
    fxVN2Composer composer;
    fxVN2HeatComposer heat;
    // The casts give both pointers one type, which the braced list needs.
    for (fxLayer* layer : {static_cast<fxLayer*>(&composer), static_cast<fxLayer*>(&heat)})
    {
        // Init is still called at this version and has to return with neither shader nor quad
        // made.
        layer->Init();
        EXPECT_EQ(layer->GetShader(), nullptr);
        EXPECT_EQ(layer->GetQuad(), nullptr);
    }
    EXPECT_EQ(heat.GetNoiseTexture(), nullptr);
    const Pixels white(size_t(kTarget * kTarget), 0xFFFFFFFFu);
    composer.SetTexture(0, Target(white));
    heat.SetTexture(0, Target(white));
    const Pixels frame = Scene();
    const auto destination = Target(frame);
    Draw(composer, destination, frame);
    Draw(heat, destination, frame);
    // The frame was loaded without a filter, so it must come back bit for bit when Render adds
    // nothing.
    ExpectNear(Read(*destination), frame, 0);
}
} // namespace
