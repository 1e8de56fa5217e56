// The fixed-function emulation against the equations it stands for: texture stage operations,
// arguments and modifiers, lighting and material, and the transforms.
#include "pl3DTestDevice.h"

#include "KXLIB/math/mmMatrix44.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using Colour = std::array<float, 4>; // r, g, b, a in 0..1

// The result is in r, g, b, a order although the packed value starts with alpha, so index 3 is
// alpha throughout this code. For example 0x99CC6633 becomes {0.8, 0.4, 0.2, 0.6}. The alpha shift
// needs no mask because c is unsigned and only eight bits remain.
Colour FromARGB(uint32_t c)
{
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f};
}

// This is where expected colours saturate: Reference and the tests may hand in values below 0 or
// above 1, and the clamp brings them to what an 8-bit target can hold. Rounding is to the nearest
// step, so 0.5 gives 127.5 and then 0x80.
uint32_t ToARGB(const Colour& c)
{
    auto b = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return b(c[3]) << 24 | b(c[0]) << 16 | b(c[1]) << 8 | b(c[2]);
}

// The inputs differ from one another in their colour channels and alphas, so a swapped channel or
// a wrong argument tends to change the pixel. Changing them moves every expected value that the
// stage tests compute.
const uint32_t kTexel = 0x99CC6633;    // a 0.6, r 0.8, g 0.4, b 0.2
const uint32_t kDiffuse = 0x664DE680;  // a 0.4, r 0.3, g 0.9, b 0.5
const uint32_t kSpecular = 0x33202060; // a 0.2
const uint32_t kFactor = 0x80408040;
const uint32_t kConstant = 0xC0102030;

// The reference of one operation on one channel (`alpha`: the alpha channel); args as colours.
float Reference(uint32_t op, const Colour& a0, const Colour& a1, const Colour& a2, int ch, const Colour& diffuse,
                const Colour& texture, const Colour& factor, const Colour& current)
{
    // Results are left unclamped. With texture as a1 and diffuse as a2, green under MODULATE4X is
    // 0.4 * 0.902 * 4 = 1.44 and under SUBTRACT is 0.4 - 0.902 = -0.50; ToARGB turns these into
    // 255 and 0.
    switch (op)
    {
    case pl3DTOP_SELECTARG1: return a1[ch];
    case pl3DTOP_SELECTARG2: return a2[ch];
    case pl3DTOP_MODULATE: return a1[ch] * a2[ch];
    case pl3DTOP_MODULATE2X: return a1[ch] * a2[ch] * 2;
    case pl3DTOP_MODULATE4X: return a1[ch] * a2[ch] * 4;
    case pl3DTOP_ADD: return a1[ch] + a2[ch];
    case pl3DTOP_ADDSIGNED: return a1[ch] + a2[ch] - 0.5f;
    case pl3DTOP_ADDSIGNED2X: return (a1[ch] + a2[ch] - 0.5f) * 2;
    case pl3DTOP_SUBTRACT: return a1[ch] - a2[ch];
    // Equal to 1 - (1 - a1) * (1 - a2), so inputs within 0..1 cannot push it past 1. Red here is
    // 0.8 + 0.302 - 0.242 = 0.86.
    case pl3DTOP_ADDSMOOTH: return a1[ch] + a2[ch] - a1[ch] * a2[ch];
    case pl3DTOP_BLENDDIFFUSEALPHA: return a1[ch] * diffuse[3] + a2[ch] * (1 - diffuse[3]);
    case pl3DTOP_BLENDTEXTUREALPHA: return a1[ch] * texture[3] + a2[ch] * (1 - texture[3]);
    case pl3DTOP_BLENDFACTORALPHA: return a1[ch] * factor[3] + a2[ch] * (1 - factor[3]);
    // Unlike the blends around it, a1 is not scaled by the texture's alpha, because this form
    // takes a1 as already multiplied by it.
    case pl3DTOP_BLENDTEXTUREALPHAPM: return a1[ch] + a2[ch] * (1 - texture[3]);
    case pl3DTOP_BLENDCURRENTALPHA: return a1[ch] * current[3] + a2[ch] * (1 - current[3]);
    // This and the next three cases mix a1's alpha into its colour channels, so they read a1[3]
    // whatever ch is. They describe colour only, which is why the operation test pairs them with a
    // different alpha operation.
    case pl3DTOP_MODULATEALPHA_ADDCOLOR: return a1[ch] + a1[3] * a2[ch];
    case pl3DTOP_MODULATECOLOR_ADDALPHA: return a1[ch] * a2[ch] + a1[3];
    case pl3DTOP_MODULATEINVALPHA_ADDCOLOR: return (1 - a1[3]) * a2[ch] + a1[ch];
    case pl3DTOP_MODULATEINVCOLOR_ADDALPHA: return (1 - a1[ch]) * a2[ch] + a1[3];
    case pl3DTOP_DOTPRODUCT3:
        // The same scalar comes back for each ch, since the sum runs over r, g and b with 0.5
        // standing for zero. Texture with diffuse gives about 4 * (-0.059 - 0.040 - 0.001) =
        // -0.40, which ToARGB stores as 0.
        return 4 * ((a1[0] - 0.5f) * (a2[0] - 0.5f) + (a1[1] - 0.5f) * (a2[1] - 0.5f) + (a1[2] - 0.5f) * (a2[2] - 0.5f));
    case pl3DTOP_MULTIPLYADD: return a0[ch] + a1[ch] * a2[ch];
    // a0 is the weight of a1. With the factor's red of 0.251 as a0, red is 0.251 * 0.8 + 0.749 *
    // 0.302 = 0.43.
    case pl3DTOP_LERP: return a0[ch] * a1[ch] + (1 - a0[ch]) * a2[ch];
    default: return 0;
    }
}

Colour Argument(uint32_t arg, const Colour& diffuse, const Colour& texture, const Colour& factor, const Colour& specular,
                const Colour& constant, const Colour& current)
{
    // Picks the source by the masked bits, then applies the modifier bits. The switch must see the
    // masked value, otherwise an argument carrying a modifier would match no case and fall to
    // current.
    Colour c;
    switch (arg & pl3DTA_SELECTMASK)
    {
    case pl3DTA_DIFFUSE: c = diffuse; break;
    case pl3DTA_TEXTURE: c = texture; break;
    case pl3DTA_TFACTOR: c = factor; break;
    case pl3DTA_SPECULAR: c = specular; break;
    case pl3DTA_CONSTANT: c = constant; break;
    // CURRENT lands here, and so would any selector without a case of its own. For stage 0 the
    // caller passes the diffuse colour as current, as no earlier stage has written one.
    default: c = current; break;
    }
    // Replication copies alpha into all four channels and the complement then inverts each of
    // them. With both set every channel becomes 1 - alpha, whichever modifier is applied first.
    if (arg & pl3DTA_ALPHAREPLICATE)
        c = {c[3], c[3], c[3], c[3]};
    if (arg & pl3DTA_COMPLEMENT)
        for (float& v : c)
            v = 1 - v;
    return c;
}

// Gives each stage test a one-texel texture bound to stage 0 plus a known texture factor and stage
// constant, so the only colours that reach the stages are the constants above. A test sets the
// stage states it needs and then calls Draw, which reads back one pixel.
struct StageFixture : pl3DDeviceTest
{
    void SetUp() override
    {
        // The base class has to go first, since it provides the device used by all the calls
        // below.
        pl3DDeviceTest::SetUp();
        ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &texture), pl3D_OK);
        pl3DLockedRect locked{};
        // The texture is a single 32-bit texel, so one write through locked.bits fills it and the
        // pitch does not matter.
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), pl3D_OK);
        *static_cast<uint32_t*>(locked.bits) = kTexel;
        ASSERT_EQ(texture->UnlockRect(0), pl3D_OK);
        ASSERT_EQ(device->SetTexture(0, texture), pl3D_OK);
        // With lighting off the vertices' own diffuse and specular colours go to the stages, not
        // values worked out from a material.
        ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
        ASSERT_EQ(device->SetRenderState(pl3DRS_TEXTUREFACTOR, kFactor), pl3D_OK);
        // The constant belongs to one stage, here stage 0, whereas the texture factor set above is
        // a render state shared by all stages.
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_CONSTANT, kConstant), pl3D_OK);
    }
    void TearDown() override
    {
        // googletest calls TearDown even when SetUp stopped at a failed ASSERT, so the texture may
        // still be null. It is released while the device still exists, before the base class tears
        // down.
        if (texture)
            texture->Release();
        pl3DDeviceTest::TearDown();
    }

    // One quad with diffuse and specular colours through the stages as set; the pixel it leaves.
    uint32_t Draw()
    {
        // The members must follow the order that the vertex format prescribes: position with rhw,
        // diffuse, specular, then texture coordinates. The stride passed to the draw is the size
        // of this struct.
        struct V
        {
            float x, y, z, rhw;
            uint32_t diffuse, specular;
            float u, v;
        };
        // XYZRHW positions are already in pixels, so no matrix is involved and the quad covers the
        // top left 16 x 16 pixels. The corners share their colours and coordinates, so the result
        // is flat across it.
        const V quad[] = {{0, 0, 0.5f, 1, kDiffuse, kSpecular, 0.5f, 0.5f},
                          {16, 0, 0.5f, 1, kDiffuse, kSpecular, 0.5f, 0.5f},
                          {0, 16, 0.5f, 1, kDiffuse, kSpecular, 0.5f, 0.5f},
                          {16, 16, 0.5f, 1, kDiffuse, kSpecular, 0.5f, 0.5f}};
        // Clearing to 0 keeps an earlier draw in the same test from passing for this one. The
        // checks here are EXPECT because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0, 1.0f, 0), pl3D_OK);
        EXPECT_EQ(device->SetFVF(pl3DFVF_XYZRHW | pl3DFVF_DIFFUSE | pl3DFVF_SPECULAR | pl3DFVF_TEX(1)), pl3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), pl3D_OK);
        // Pixel (8, 8) in a row-major image kSize wide, well inside the quad and away from its
        // edges.
        return Read()[8 * kSize + 8];
    }

    pl3DTexture* texture = nullptr;
};

using pl3DStages = StageFixture;

// Runs each operation in stage 0, for colour and alpha with different arguments, and compares the
// pixel with Reference. The texture, factor and constant stay as SetUp left them, while the
// operations and arguments are set again for each pass.
TEST_F(pl3DStages, EveryOperationMatchesItsEquationOnColourAndAlpha)
{
    // An operation added here needs a case in Reference too; without one the expected value would
    // be 0 from its default.
    const uint32_t ops[] = {pl3DTOP_SELECTARG1, pl3DTOP_SELECTARG2, pl3DTOP_MODULATE, pl3DTOP_MODULATE2X,
                            pl3DTOP_MODULATE4X, pl3DTOP_ADD, pl3DTOP_ADDSIGNED, pl3DTOP_ADDSIGNED2X, pl3DTOP_SUBTRACT,
                            pl3DTOP_ADDSMOOTH, pl3DTOP_BLENDDIFFUSEALPHA, pl3DTOP_BLENDTEXTUREALPHA,
                            pl3DTOP_BLENDFACTORALPHA, pl3DTOP_BLENDTEXTUREALPHAPM, pl3DTOP_BLENDCURRENTALPHA,
                            pl3DTOP_MODULATEALPHA_ADDCOLOR, pl3DTOP_MODULATECOLOR_ADDALPHA,
                            pl3DTOP_MODULATEINVALPHA_ADDCOLOR, pl3DTOP_MODULATEINVCOLOR_ADDALPHA,
                            pl3DTOP_DOTPRODUCT3, pl3DTOP_MULTIPLYADD, pl3DTOP_LERP};
    const Colour d = FromARGB(kDiffuse), t = FromARGB(kTexel), f = FromARGB(kFactor), s = FromARGB(kSpecular),
                 k = FromARGB(kConstant);
    for (uint32_t op : ops)
    {
        SCOPED_TRACE("operation " + std::to_string(op));
        // Colour: arguments texture, diffuse and the factor; alpha: the same op on diffuse, texture, factor.
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, op), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG2, pl3DTA_DIFFUSE), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG0, pl3DTA_TFACTOR), pl3D_OK);
        // The range test counts on the four operations having consecutive values, in the order in
        // which Reference lists them.
        const bool colourOnly = op >= pl3DTOP_MODULATEALPHA_ADDCOLOR && op <= pl3DTOP_MODULATEINVCOLOR_ADDALPHA;
        // Operations that have no alpha form of their own get SELECTARG1, so alpha is then the
        // diffuse 0.4. For the others the alpha arguments are the reverse of the colour ones:
        // SUBTRACT gives 0.4 - 0.6 in alpha, which clamps to 0.
        const uint32_t alphaOp = colourOnly || op == pl3DTOP_DOTPRODUCT3 ? pl3DTOP_SELECTARG1 : op;
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAOP, alphaOp), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAARG2, pl3DTA_TEXTURE), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAARG0, pl3DTA_TFACTOR), pl3D_OK);
        Colour expected;
        for (int ch = 0; ch < 3; ++ch)
            expected[ch] = Reference(op, f, t, d, ch, d, t, f, d);
        // The dot product writes its scalar to alpha as well and overrides the alpha operation, so
        // the expected alpha comes from the colour operation and its arguments. In the other cases
        // alpha uses alphaOp with diffuse first and texture second.
        expected[3] = op == pl3DTOP_DOTPRODUCT3 ? Reference(op, f, t, d, 3, d, t, f, d)
                                                : Reference(alphaOp, f, d, t, 3, d, t, f, d);
        (void)s;
        (void)k;
        // The expected value is worked out in floating point and the pixel is stored in eight
        // bits, so the comparison leaves one step for rounding.
        const uint32_t got = Draw();
        EXPECT_TRUE(Near(got, ToARGB(expected), 1)) << std::hex << got << " expected " << ToARGB(expected);
    }
}

// SELECTARG1 passes an argument through unchanged, which makes the pixel show the argument itself.
// Colour and alpha take the same argument, so one pixel covers the modifiers on all four channels.
TEST_F(pl3DStages, ArgumentsAndModifiersPickTheRightValues)
{
    const Colour d = FromARGB(kDiffuse), t = FromARGB(kTexel), f = FromARGB(kFactor), s = FromARGB(kSpecular),
                 k = FromARGB(kConstant);
    // The texture's complement should give 0x663399CC. The last entry takes the diffuse alpha
    // 0x66, spreads it and inverts it, which gives 0x99999999.
    const uint32_t args[] = {pl3DTA_DIFFUSE, pl3DTA_TEXTURE, pl3DTA_TFACTOR, pl3DTA_SPECULAR, pl3DTA_CONSTANT,
                             pl3DTA_CURRENT, pl3DTA_TEXTURE | pl3DTA_COMPLEMENT, pl3DTA_TEXTURE | pl3DTA_ALPHAREPLICATE,
                             pl3DTA_DIFFUSE | pl3DTA_COMPLEMENT | pl3DTA_ALPHAREPLICATE};
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1), pl3D_OK);
    for (uint32_t arg : args)
    {
        SCOPED_TRACE("argument " + std::to_string(arg));
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, arg), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, arg), pl3D_OK);
        // The final d is CURRENT: in stage 0 it equals the diffuse colour.
        const Colour expected = Argument(arg, d, t, f, s, k, d);
        const uint32_t got = Draw();
        EXPECT_TRUE(Near(got, ToARGB(expected), 1)) << std::hex << got << " expected " << ToARGB(expected);
    }
}

TEST_F(pl3DStages, AStageReadsTheCurrentColourAndTempHoldsAResult)
{
    // Stage 0 puts the texture into TEMP, stage 1 takes diffuse into CURRENT, stage 2 adds TEMP.
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
    // Stage 0's alpha goes to TEMP together with its colour, because the result argument set next
    // covers both.
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_RESULTARG, pl3DTA_TEMP), pl3D_OK);
    // CURRENT is still the diffuse colour here, since stage 0 wrote elsewhere. Red becomes 0.302 *
    // 0.251 = 0.076.
    ASSERT_EQ(device->SetTextureStageState(1, pl3DTSS_COLOROP, pl3DTOP_MODULATE), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, pl3DTSS_COLORARG1, pl3DTA_CURRENT), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, pl3DTSS_COLORARG2, pl3DTA_TFACTOR), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, pl3DTSS_ALPHAARG1, pl3DTA_CURRENT), pl3D_OK);
    // Adds the saved texture, so red ends at 0.076 + 0.8 = 0.876. No alpha operation is set for
    // this stage, and the expected alpha relies on CURRENT's alpha passing through it.
    ASSERT_EQ(device->SetTextureStageState(2, pl3DTSS_COLOROP, pl3DTOP_ADD), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(2, pl3DTSS_COLORARG1, pl3DTA_CURRENT), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(2, pl3DTSS_COLORARG2, pl3DTA_TEMP), pl3D_OK);
    const Colour d = FromARGB(kDiffuse), t = FromARGB(kTexel), f = FromARGB(kFactor);
    Colour expected;
    for (int ch = 0; ch < 3; ++ch)
        expected[ch] = d[ch] * f[ch] + t[ch];
    expected[3] = d[3]; // stage 0 wrote TEMP: CURRENT's alpha is still the diffuse one
    const uint32_t got = Draw();
    EXPECT_TRUE(Near(got, ToARGB(expected), 1)) << std::hex << got << " expected " << ToARGB(expected);
}

// The specular colour is added after the stages and leaves alpha alone. In bytes red is 77 + 32 =
// 109, green is 230 + 32 and saturates at 255, and blue is 128 + 96 = 224. Alpha remains the
// texture's, as the alpha states are left at their defaults.
TEST_F(pl3DStages, SpecularIsAddedWhenEnabled)
{
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_SPECULARENABLE, 1), pl3D_OK);
    const Colour d = FromARGB(kDiffuse), s = FromARGB(kSpecular), t = FromARGB(kTexel);
    const Colour expected = {d[0] + s[0], d[1] + s[1], d[2] + s[2], t[3]};
    const uint32_t got = Draw();
    EXPECT_TRUE(Near(got, ToARGB(expected), 1)) << std::hex << got << " expected " << ToARGB(expected);
}

// Lighting: a quad facing +z at z = 0.5 under identity matrices covers the middle of the target.
struct LightFixture : pl3DDeviceTest
{
    // Draws the quad with or without a vertex colour and returns the pixel at its middle. It
    // clears first and sets the stage states itself, so a test can call it repeatedly and change
    // only lights, material and render states between calls.
    uint32_t DrawLit(bool withDiffuse = false, uint32_t colour = 0xFFFFFFFF)
    {
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0, 1.0f, 0), pl3D_OK);
        // The stage passes the lit diffuse colour straight through, so no texture has to be bound
        // and the pixel is the lighting result.
        EXPECT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
        EXPECT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
        EXPECT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE), pl3D_OK);
        // Without culling the winding of the strip does not matter.
        EXPECT_EQ(device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE), pl3D_OK);
        if (withDiffuse)
        {
            const pl3DSceneVertex quad[] = {{-0.5f, -0.5f, 0.5f, 0, 0, 1, colour}, {0.5f, -0.5f, 0.5f, 0, 0, 1, colour},
                                            {-0.5f, 0.5f, 0.5f, 0, 0, 1, colour}, {0.5f, 0.5f, 0.5f, 0, 0, 1, colour}};
            EXPECT_EQ(device->SetFVF(kSceneFVF), pl3D_OK);
            EXPECT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), pl3D_OK);
        }
        else
        {
            // These vertices carry only position and normal, so no vertex colour can enter the
            // result, and the colour parameter goes unused.
            struct V
            {
                float x, y, z, nx, ny, nz;
            };
            const V quad[] = {{-0.5f, -0.5f, 0.5f, 0, 0, 1}, {0.5f, -0.5f, 0.5f, 0, 0, 1},
                              {-0.5f, 0.5f, 0.5f, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0, 0, 1}};
            EXPECT_EQ(device->SetFVF(pl3DFVF_XYZ | pl3DFVF_NORMAL), pl3D_OK);
            EXPECT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), pl3D_OK);
        }
        // Positions from -0.5 to 0.5 cover the middle half of the target in each direction, so
        // pixel (32, 32) is far from the quad's edges.
        return Read()[32 * kSize + 32];
    }

    // A material of ones leaves the light's own colours unscaled, so tests can expect them
    // directly. Emissive stays zero from the initialiser and adds nothing.
    void SetWhiteMaterial()
    {
        pl3DMaterial material{};
        material.diffuse = {1, 1, 1, 1};
        material.ambient = {1, 1, 1, 1};
        material.specular = {1, 1, 1, 1};
        material.power = 8;
        ASSERT_EQ(device->SetMaterial(&material), pl3D_OK);
    }
};

using pl3DLighting = LightFixture;

TEST_F(pl3DLighting, WithoutLightsTheEmissiveMaterialAloneShows)
{
    // Diffuse, ambient and specular are left zero, so the magenta has to come from emissive. The
    // vertex colour is green and would show up if diffuse counted without a light.
    pl3DMaterial material{};
    material.emissive = {1, 0, 1, 1};
    ASSERT_EQ(device->SetMaterial(&material), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 1), pl3D_OK);
    EXPECT_EQ(DrawLit(true, 0xFF00FF00), 0xFFFF00FFu); // diffuse from the vertex's colour: no light, no share
}

TEST_F(pl3DLighting, MaterialSourcesTakeTheVertexColour)
{
    // No light is enabled in this test, so the global ambient is the only source of colour. At
    // full white it shows the chosen material colour unchanged.
    ASSERT_EQ(device->SetRenderState(pl3DRS_AMBIENT, 0xFFFFFFFF), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_AMBIENTMATERIALSOURCE, pl3DMCS_COLOR1), pl3D_OK);
    SetWhiteMaterial();
    EXPECT_EQ(DrawLit(true, 0xFF336699), 0xFF336699u); // ambient 1 times the vertex colour
    // With vertex colours switched off, the ambient source falls back to the material even though
    // it still names COLOR1, and the white material gives white.
    ASSERT_EQ(device->SetRenderState(pl3DRS_COLORVERTEX, 0), pl3D_OK);
    EXPECT_EQ(DrawLit(true, 0xFF336699), 0xFFFFFFFFu); // the material's ambient
}

// A light's share on the quad's facing normal; each case with its expected colour.
TEST_F(pl3DLighting, DirectionalPointAndSpotLightsFollowTheirEquations)
{
    SetWhiteMaterial();
    struct Case
    {
        const char* name;
        pl3DLight light;
        float expected[3];
    };
    // Only diffuse is set, so ambient and specular add nothing. Its three channels differ, which
    // exposes a swapped channel.
    auto light = [](uint32_t type) {
        pl3DLight l{};
        l.type = type;
        l.diffuse = {0.5f, 1.0f, 0.25f, 1.0f};
        return l;
    };
    std::vector<Case> cases;
    {
        pl3DLight l = light(pl3DLIGHT_DIRECTIONAL);
        // The direction has unit length and points away from the light, so the cosine with the
        // normal (0, 0, 1) is 0.8. The expected colour is {0.4, 0.8, 0.2}.
        l.direction = {0.0f, -0.6f, -0.8f};
        cases.push_back({"directional", l, {0.5f * 0.8f, 0.8f, 0.25f * 0.8f}});
    }
    // Point light 2 units above the quad's centre: every corner sees it at the same distance and angle.
    const float h = 2.0f, dist = std::sqrt(0.5f + h * h), cosine = h / dist;
    {
        // The corners lie sqrt(0.5) from the centre, so the distance is sqrt(4.5) = 2.12 and the
        // cosine 0.943. As all four corners get the same light, the middle pixel has that value
        // too, even when lighting is worked out per vertex.
        pl3DLight l = light(pl3DLIGHT_POINT);
        l.position = {0, 0, 0.5f + h};
        l.range = 10;
        l.attenuation0 = 0.5f;
        l.attenuation1 = 0.25f;
        l.attenuation2 = 0.125f;
        // With these factors the attenuation is 1 / (0.5 + 0.530 + 0.5625) = 0.628, so green
        // should be about 0.59.
        const float att = 1.0f / (0.5f + 0.25f * dist + 0.125f * dist * dist);
        cases.push_back({"point", l, {0.5f * att * cosine, att * cosine, 0.25f * att * cosine}});
        // The earlier case holds its own copy of l, so it can be changed for the next one. The
        // range is now 1.91, short of the 2.12 to the corners.
        l.range = dist * 0.9f; // out of range: dark
        cases.push_back({"point out of range", l, {0, 0, 0}});
    }
    {
        pl3DLight l = light(pl3DLIGHT_SPOT);
        l.position = {0, 0, 0.5f + h};
        // The spot points straight at the quad, so the angle from its axis to a corner equals the
        // angle at the normal. That is why rho can reuse the cosine.
        l.direction = {0, 0, -1};
        l.range = 10;
        l.attenuation0 = 1;
        l.falloff = 2;
        // rho = cosine: between the cones' cosines, falloff 2.
        const float rho = cosine;
        // theta and phi are full cone angles, hence the doubling here and the halving below. The
        // cosines are 0.953 inside and 0.893 outside, so the factor is (0.05 / 0.06) squared =
        // 0.69. The 0.01 offset also keeps the argument of acos below 1.
        l.theta = 2 * std::acos(rho + 0.01f);
        l.phi = 2 * std::acos(rho - 0.05f);
        const float spot = std::pow((rho - std::cos(l.phi / 2)) / (std::cos(l.theta / 2) - std::cos(l.phi / 2)), 2.0f);
        cases.push_back({"spot in the penumbra", l, {0.5f * spot * cosine, spot * cosine, 0.25f * spot * cosine}});
        // Both cones are now wider than the corner's angle, so falloff has no effect and the
        // factor is 1.
        l.theta = 2 * std::acos(rho - 0.05f);
        l.phi = 2 * std::acos(rho - 0.1f);
        cases.push_back({"spot inside the cone", l, {0.5f * cosine, cosine, 0.25f * cosine}});
        // The outer half angle is 0.1 radians with a cosine of 0.995, above rho, so the corners
        // fall outside both cones.
        l.theta = 0.1f;
        l.phi = 0.2f;
        cases.push_back({"spot outside the cone", l, {0, 0, 0}});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case replaces light 0, so no earlier case adds to the next.
        ASSERT_EQ(device->SetLight(0, &c.light), pl3D_OK);
        ASSERT_EQ(device->LightEnable(0, true), pl3D_OK);
        const uint32_t got = DrawLit();
        const Colour expected = {c.expected[0], c.expected[1], c.expected[2], 1.0f};
        EXPECT_TRUE(Near(got, ToARGB(expected), 2)) << std::hex << got << " expected " << ToARGB(expected);
    }
}

// The light shines along -z and the non-local viewer lies along +z, so the half vector equals the
// normal and the power of 8 leaves 1. The result is the light's specular colour: 0.5, 0.25 and 1
// become 0x80, 0x40 and 0xFF. The light has no diffuse, so nothing else adds to it.
TEST_F(pl3DLighting, SpecularHighlightFacingTheViewer)
{
    SetWhiteMaterial();
    pl3DLight l{};
    l.type = pl3DLIGHT_DIRECTIONAL;
    l.specular = {0.5f, 0.25f, 1.0f, 1.0f};
    l.direction = {0, 0, -1};
    ASSERT_EQ(device->SetLight(0, &l), pl3D_OK);
    ASSERT_EQ(device->LightEnable(0, true), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_SPECULARENABLE, 1), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LOCALVIEWER, 0), pl3D_OK);
    EXPECT_TRUE(Near(DrawLit(), 0xFF8040FFu, 2)) << std::hex << DrawLit();
}

TEST_F(pl3DLighting, ALightOfADisabledIndexGivesNothing)
{
    SetWhiteMaterial();
    pl3DLight l{};
    l.type = pl3DLIGHT_DIRECTIONAL;
    l.diffuse = {1, 1, 1, 1};
    l.direction = {0, 0, -1};
    // Setting a light stores it without turning it on. The first draw therefore expects black,
    // with alpha masked out, and only LightEnable on the same index brings the full white.
    ASSERT_EQ(device->SetLight(3, &l), pl3D_OK);
    EXPECT_EQ(DrawLit() & 0xFFFFFF, 0u);
    ASSERT_EQ(device->LightEnable(3, true), pl3D_OK);
    EXPECT_EQ(DrawLit(), 0xFFFFFFFFu);
}

using pl3DTransforms = pl3DDeviceTest;

// A small triangle around a world point under the engine's right-handed camera lands on the pixel
// the engine's own projection names.
TEST_F(pl3DTransforms, ATransformedPointLandsWhereTheEngineProjectsIt)
{
    mmMatrix44 view, projection, world;
    // The eye is at (300, -400, 250) and looks at (20, 30, 0) with z up. The first test point is
    // that target, so it should land in the middle of the screen.
    view.SetLookAtRH(mmPnt3<float>(300, -400, 250), mmPnt3<float>(20, 30, 0), mmPnt3<float>(0, 0, 1));
    projection.SetPerspective(1.2f, 1.0f, 10.0f, 5000.0f);
    world.SetIdentity();
    pl3DMatrix v, p, w;
    // The matrices are copied element for element with no transposition, so both types must keep
    // the same 4 x 4 float layout.
    std::memcpy(v.m, view.m, sizeof(v.m));
    std::memcpy(p.m, projection.m, sizeof(p.m));
    std::memcpy(w.m, world.m, sizeof(w.m));
    ASSERT_EQ(device->SetTransform(pl3DTS_VIEW, &v), pl3D_OK);
    ASSERT_EQ(device->SetTransform(pl3DTS_PROJECTION, &p), pl3D_OK);
    ASSERT_EQ(device->SetTransform(pl3DTS_WORLD, &w), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    const mmPnt3<float> points[] = {mmPnt3<float>(20, 30, 0), mmPnt3<float>(-60, 80, 40), mmPnt3<float>(90, -20, -30)};
    for (const mmPnt3<float>& point : points)
    {
        // Opaque black is the background value that the pixel scan below compares with, so the two
        // must stay the same.
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
        const float r = 40.0f;
        // The mean of the four corners is the point itself: the offsets in x, y and z cancel out.
        // That keeps the projected shape roughly centred on the point's own projection.
        const pl3DSceneVertex tri[] = {{point.x - r, point.y - r, point.z, 0, 0, 1, 0xFFFFFFFF},
                                       {point.x + r, point.y - r, point.z, 0, 0, 1, 0xFFFFFFFF},
                                       {point.x, point.y + r, point.z + r, 0, 0, 1, 0xFFFFFFFF},
                                       {point.x, point.y + r, point.z - r, 0, 0, 1, 0xFFFFFFFF}};
        ASSERT_EQ(device->SetFVF(kSceneFVF), pl3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, tri, sizeof(tri[0])), pl3D_OK);
        // The lit pixels' bounding box, in pixel centres (D3D: integers).
        const std::vector<uint32_t> pixels = Read();
        // The box starts inverted, so the first drawn pixel sets all four sides. If nothing was
        // drawn x1 stays -1, which the assertion after the loop catches before the box is used.
        int x0 = 64, y0 = 64, x1 = -1, y1 = -1;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (pixels[y * 64 + x] != 0xFF000000u)
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        ASSERT_GE(x1, 0) << "nothing drawn";
        mmPnt3<float> screen;
        mmProjectToScreen(view, projection, point, screen);
        // The tip pixels of a small shape around the point straddle its screen position.
        EXPECT_LE(x0, screen.x * 64 + 1);
        // The screen position is used as a fraction of the target, so multiplying by 64 gives
        // pixels. These four checks only ask that the box encloses the point, give or take a
        // pixel.
        EXPECT_GE(x1, screen.x * 64 - 1);
        EXPECT_LE(y0, screen.y * 64 + 1);
        EXPECT_GE(y1, screen.y * 64 - 1);
        // The half pixel converts a position measured from the target's edge into pixel indices:
        // the middle, 0.5 * 64 = 32, lies between pixels 31 and 32, so the centre should be 31.5.
        // Two pixels of slack allow for perspective and for the shape's uneven outline.
        EXPECT_NEAR((x0 + x1) / 2.0f, screen.x * 64 - 0.5f, 2.0f);
        EXPECT_NEAR((y0 + y1) / 2.0f, screen.y * 64 - 0.5f, 2.0f);
    }
}
} // namespace
