// A new or reset device answers the documented defaults; states, clears and the back buffer's lock.
#include "pl3DTestDevice.h"
#include "PLATFORM/Device3D/pl3DShaderAsm.h"

#include <bit>

namespace
{
// Float-valued states are stored as their bits, so the table below compares patterns: F(64.0f) is
// 0x42800000.
uint32_t F(float value) { return std::bit_cast<uint32_t>(value); }

// The render states whose default is not 0, with a device made with a depth buffer.
struct Expected
{
    uint32_t state, value;
};
const Expected kRenderDefaults[] = {
    {pl3DRS_ZENABLE, 1}, {pl3DRS_FILLMODE, 3}, {pl3DRS_SHADEMODE, 2}, {pl3DRS_ZWRITEENABLE, 1}, {pl3DRS_LASTPIXEL, 1},
    {pl3DRS_SRCBLEND, 2}, {pl3DRS_DESTBLEND, 1}, {pl3DRS_CULLMODE, 3}, {pl3DRS_ZFUNC, 4}, {pl3DRS_ALPHAFUNC, 8},
    {pl3DRS_FOGEND, F(1.0f)}, {pl3DRS_FOGDENSITY, F(1.0f)}, {pl3DRS_STENCILFAIL, 1}, {pl3DRS_STENCILZFAIL, 1},
    {pl3DRS_STENCILPASS, 1}, {pl3DRS_STENCILFUNC, 8}, {pl3DRS_STENCILMASK, 0xFFFFFFFF},
    {pl3DRS_STENCILWRITEMASK, 0xFFFFFFFF}, {pl3DRS_TEXTUREFACTOR, 0xFFFFFFFF}, {pl3DRS_CLIPPING, 1},
    {pl3DRS_LIGHTING, 1}, {pl3DRS_COLORVERTEX, 1}, {pl3DRS_LOCALVIEWER, 1}, {pl3DRS_DIFFUSEMATERIALSOURCE, 1},
    {pl3DRS_SPECULARMATERIALSOURCE, 2}, {pl3DRS_POINTSIZE, F(1.0f)}, {pl3DRS_POINTSIZE_MIN, F(1.0f)},
    {pl3DRS_POINTSCALE_A, F(1.0f)}, {pl3DRS_MULTISAMPLEANTIALIAS, 1}, {pl3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {pl3DRS_DEBUGMONITORTOKEN, 0xBAADCAFE}, {pl3DRS_POINTSIZE_MAX, F(64.0f)}, {pl3DRS_COLORWRITEENABLE, 0xF},
    {pl3DRS_BLENDOP, 1}, {pl3DRS_POSITIONDEGREE, 3}, {pl3DRS_NORMALDEGREE, 1}, {pl3DRS_MINTESSELLATIONLEVEL, F(1.0f)},
    {pl3DRS_MAXTESSELLATIONLEVEL, F(1.0f)}, {pl3DRS_ADAPTIVETESS_Z, F(1.0f)}, {pl3DRS_CCW_STENCILFAIL, 1},
    {pl3DRS_CCW_STENCILZFAIL, 1}, {pl3DRS_CCW_STENCILPASS, 1}, {pl3DRS_CCW_STENCILFUNC, 8},
    {pl3DRS_COLORWRITEENABLE1, 0xF}, {pl3DRS_COLORWRITEENABLE2, 0xF}, {pl3DRS_COLORWRITEENABLE3, 0xF},
    {pl3DRS_BLENDFACTOR, 0xFFFFFFFF}, {pl3DRS_SRCBLENDALPHA, 2}, {pl3DRS_DESTBLENDALPHA, 1}, {pl3DRS_BLENDOPALPHA, 1},
};

// A state missing from the table is expected to read 0. That also covers numbers below 210 that
// name no state, so a new default other than 0 has to be entered in the table or ExpectDefaults
// fails.
uint32_t ExpectedRender(uint32_t state)
{
    for (const Expected& e : kRenderDefaults)
        if (e.state == state)
            return e.value;
    return 0;
}

// Only stage 0 is active by default, and the two operations in stages 1 to 7 are DISABLE. Each
// stage also starts with the coordinate set of its own number, so stage 3 answers 3 for
// TEXCOORDINDEX.
uint32_t ExpectedStage(uint32_t stage, uint32_t state)
{
    switch (state)
    {
    case pl3DTSS_COLOROP: return stage == 0 ? 4 : 1;        // MODULATE, then DISABLE
    case pl3DTSS_ALPHAOP: return stage == 0 ? 2 : 1;        // SELECTARG1, then DISABLE
    case pl3DTSS_COLORARG1: case pl3DTSS_ALPHAARG1: return 2; // TEXTURE
    case pl3DTSS_COLORARG2: case pl3DTSS_ALPHAARG2: case pl3DTSS_COLORARG0: case pl3DTSS_ALPHAARG0:
    case pl3DTSS_RESULTARG: return 1;                       // CURRENT
    case pl3DTSS_TEXCOORDINDEX: return stage;
    default: return 0;
    }
}

uint32_t ExpectedSampler(uint32_t state)
{
    switch (state)
    {
    case pl3DSAMP_ADDRESSU: case pl3DSAMP_ADDRESSV: case pl3DSAMP_ADDRESSW: return 1; // WRAP
    case pl3DSAMP_MAGFILTER: case pl3DSAMP_MINFILTER: return 1;                      // POINT
    case pl3DSAMP_MAXANISOTROPY: return 1;
    default: return 0;
    }
}

using pl3DStates = pl3DDeviceTest;

// Reads back every index the device accepts: 210 render states, 8 stages of 33 states and 8
// samplers of 14. These are the same limits that
// IndicesOutOfRangeAnswerInvalidCallAndChangeNothing expects to be refused. A failed ASSERT leaves
// only this helper, not the test that called it.
void ExpectDefaults(pl3DDevice* device)
{
    for (uint32_t state = 0; state < 210; ++state)
    {
        // Many defaults are 0, so the variable starts with another value: a getter that answers OK
        // without writing anything is then caught.
        uint32_t value = 0x12345678;
        ASSERT_EQ(device->GetRenderState(state, &value), pl3D_OK);
        EXPECT_EQ(value, ExpectedRender(state)) << "render state " << state;
    }
    for (uint32_t stage = 0; stage < 8; ++stage)
        for (uint32_t state = 0; state < 33; ++state)
        {
            uint32_t value = 0x12345678;
            ASSERT_EQ(device->GetTextureStageState(stage, state, &value), pl3D_OK);
            EXPECT_EQ(value, ExpectedStage(stage, state)) << "stage " << stage << " state " << state;
        }
    for (uint32_t sampler = 0; sampler < 8; ++sampler)
        for (uint32_t state = 0; state < 14; ++state)
        {
            uint32_t value = 0x12345678;
            ASSERT_EQ(device->GetSamplerState(sampler, state, &value), pl3D_OK);
            EXPECT_EQ(value, ExpectedSampler(state)) << "sampler " << sampler << " state " << state;
        }
}

TEST_F(pl3DStates, ANewDeviceAnswersTheDocumentedDefaults)
{
    ExpectDefaults(device);
}

// One state of each kind is moved away from its default, with stage 3 and sampler 5 chosen so that
// a Reset which restored only the first of each would be found out.
TEST_F(pl3DStates, AResetDeviceAnswersTheDefaultsAgain)
{
    ASSERT_EQ(device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(3, pl3DTSS_COLOROP, pl3DTOP_ADD), pl3D_OK);
    ASSERT_EQ(device->SetSamplerState(5, pl3DSAMP_MAGFILTER, pl3DTEXF_LINEAR), pl3D_OK);
    ASSERT_EQ(device->Reset(&params), pl3D_OK);
    ExpectDefaults(device);
}

// Most of these indices are the first one past their range, where an off-by-one in a bounds check
// would let them in. The last line then shows that no refused call left a trace in the states.
TEST_F(pl3DStates, IndicesOutOfRangeAnswerInvalidCallAndChangeNothing)
{
    uint32_t value = 0;
    EXPECT_EQ(device->SetRenderState(210, 1), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderState(210, &value), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(8, pl3DTSS_COLOROP, 1), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(0, 33, 1), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(8, pl3DSAMP_MAGFILTER, 2), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(0, 14, 2), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTexture(8, nullptr), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSource(16, nullptr, 0, 0), pl3DERR_INVALIDCALL);
    pl3DLight light{};
    // The light gets a valid type first, so that only its index can be the reason for the refusal.
    // Afterwards the index is good and the type is bad.
    light.type = pl3DLIGHT_DIRECTIONAL;
    EXPECT_EQ(device->SetLight(4096, &light), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->LightEnable(4096, true), pl3DERR_INVALIDCALL);
    light.type = 7;
    EXPECT_EQ(device->SetLight(0, &light), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetLight(0, &light), pl3DERR_INVALIDCALL); // nothing was set
    const float constants[8] = {};
    // The first register is valid, but the run of two ends past the last one: 255 + 2 = 257
    // against 256 vertex registers, and 223 + 2 = 225 against 224 pixel registers. The check has
    // to cover start plus count.
    EXPECT_EQ(device->SetVertexShaderConstantF(255, constants, 2), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetPixelShaderConstantF(223, constants, 2), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTransform(99, nullptr), pl3DERR_INVALIDCALL);
    ExpectDefaults(device);
}

TEST_F(pl3DStates, ShadersAreKeptAsHandlesAndConstantsAsValues)
{
    const char text[] = "#version 330 core\nin vec3 POSITION;\nvoid main() { gl_Position = vec4(POSITION, 1.0); }\n";
    pl3DVertexShader* program = nullptr;
    // The length leaves out the string's closing zero.
    ASSERT_EQ(pl3DCreateVertexShader(text, sizeof(text) - 1, &program, nullptr), pl3D_OK);
    EXPECT_EQ(device->SetVertexShader(program), pl3D_OK);
    void* shader = nullptr;
    EXPECT_EQ(device->GetVertexShader(&shader), pl3D_OK);
    EXPECT_EQ(shader, program);
    // The test's reference goes while the shader is still bound. From here on the pointer must not
    // be used, since setting a null shader makes the device drop its own reference.
    program->Release(); // the device keeps its own reference
    EXPECT_EQ(device->SetVertexShader(nullptr), pl3D_OK);
    EXPECT_EQ(device->SetPixelShader(nullptr), pl3D_OK);
    const float in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float out[8] = {};
    // Registers 254 and 255 are the last two, so this run just fits. out[7] is the last component
    // of register 255.
    ASSERT_EQ(device->SetVertexShaderConstantF(254, in, 2), pl3D_OK);
    ASSERT_EQ(device->GetVertexShaderConstantF(254, out, 2), pl3D_OK);
    EXPECT_EQ(out[7], 8.0f);
}

TEST_F(pl3DStates, ClearFillsTheTargetWithTheColour)
{
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), pl3D_OK);
    pl3DSurface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, 0, &back), pl3D_OK);
    pl3DLockedRect locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, pl3DLOCK_READONLY), pl3D_OK);
    EXPECT_GE(locked.pitch, int32_t(kSize * 4));
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
        {
            // Rows are found by the pitch, which may be larger than kSize * 4. In memory the
            // little-endian ARGB value lies as blue, green, red, alpha, so 0xFF336699 reads 99 66
            // 33 FF.
            const uint8_t* p = static_cast<uint8_t*>(locked.bits) + size_t(y) * locked.pitch + x * 4;
            ASSERT_TRUE(p[0] == 0x99 && p[1] == 0x66 && p[2] == 0x33 && p[3] == 0xFF) << x << "," << y;
        }
    EXPECT_EQ(back->UnlockRect(), pl3D_OK);
    back->Release();
}

TEST_F(pl3DStates, AOneRectangleClearTouchesOnlyItsRectangle)
{
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), pl3D_OK);
    // A rectangle is left, top, right, bottom, with the last two exclusive: columns 10 to 29 and
    // rows 20 to 24 turn red.
    const pl3DRect rect = {10, 20, 30, 25};
    ASSERT_EQ(device->Clear(1, &rect, pl3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), pl3D_OK);
    const std::vector<uint32_t> p = Read();
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
        {
            const bool inside = x >= 10 && x < 30 && y >= 20 && y < 25;
            ASSERT_EQ(At(p, x, y), inside ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
        }
}

// A Clear without rectangles fills the viewport, not the whole target. A viewport is x, y, width,
// height, so this one covers columns 40 to 63 and rows 0 to 7; the probes are its two far corners
// and the pixels just left of it and below it.
TEST_F(pl3DStates, AClearStaysInTheViewport)
{
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), pl3D_OK);
    const pl3DViewport viewport = {40, 0, 24, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), pl3D_OK);
    const std::vector<uint32_t> p = Read();
    EXPECT_EQ(At(p, 40, 0), 0xFF00FF00u);
    EXPECT_EQ(At(p, 63, 7), 0xFF00FF00u);
    EXPECT_EQ(At(p, 39, 0), 0xFF000000u);
    EXPECT_EQ(At(p, 40, 8), 0xFF000000u);
    // One column wider than the viewport accepted above: 40 + 25 = 65 reaches past the target's
    // right edge and is refused.
    const pl3DViewport outside = {40, 0, 25, 8, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&outside), pl3DERR_INVALIDCALL);
}

TEST_F(pl3DStates, ABackBufferWriteLockUploadsItsRectangle)
{
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), pl3D_OK);
    pl3DSurface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, 0, &back), pl3D_OK);
    // Four columns by two rows, starting at (2, 3). The locked pointer addresses the rectangle's
    // own first pixel, so the loops below count from 0.
    const pl3DRect rect = {2, 3, 6, 5};
    pl3DLockedRect locked{};
    ASSERT_EQ(back->LockRect(&locked, &rect, 0), pl3D_OK);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] = 0xFF0000FFu + uint32_t(x << 8);
    // The written pixels reach the back buffer with the unlock, so it has to come before Read.
    ASSERT_EQ(back->UnlockRect(), pl3D_OK);
    // The right edge at 65 is beyond the back buffer. The lock is refused rather than cut to fit,
    // and there is nothing to unlock afterwards.
    const pl3DRect beyond = {60, 60, 65, 64};
    EXPECT_EQ(back->LockRect(&locked, &beyond, 0), pl3DERR_INVALIDCALL);
    back->Release();
    const std::vector<uint32_t> p = Read();
    EXPECT_EQ(At(p, 2, 3), 0xFF0000FFu);
    // Each column adds its number to green, so column 3 of the rectangle, pixel 5 of the target,
    // holds 0xFF0003FF. Finding it on row 4 shows that the second row was placed by the pitch.
    EXPECT_EQ(At(p, 5, 4), 0xFF0003FFu);
    EXPECT_EQ(At(p, 1, 3), 0xFF000000u);
    EXPECT_EQ(At(p, 6, 4), 0xFF000000u);
    EXPECT_EQ(At(p, 2, 5), 0xFF000000u);
}

// Setting a null surface takes the depth buffer away. A depth clear then has nothing to act on and
// is refused, and asking for the surface answers NOTFOUND instead of OK with a null pointer. A
// Clear with no flags at all is refused too.
TEST_F(pl3DStates, ClearingDepthOrStencilWithoutThemIsRefused)
{
    pl3DSurface* none = nullptr;
    ASSERT_EQ(device->SetDepthStencilSurface(none), pl3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_ZBUFFER, 0, 1.0f, 0), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetDepthStencilSurface(&none), pl3DERR_NOTFOUND);
    EXPECT_EQ(device->Clear(0, nullptr, 0, 0, 1.0f, 0), pl3DERR_INVALIDCALL);
}
} // namespace
