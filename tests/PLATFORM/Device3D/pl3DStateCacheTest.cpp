// The device sends GL only what changed since the last draw: states, the uniform block, programs,
// shader constants and the index ranges it checks. Each case here changes a value between draws
// (after draws that changed nothing, after a value set back, after calls that touch GL themselves)
// and reads the pixels back: the change must show.
#include "pl3DTestDevice.h"

#include "PLATFORM/Device3D/pl3DEffect.h"
#include "PLATFORM/Device3D/pl3DShaderAsm.h"

#include <bit>
#include <string>

namespace
{
// Changes one device value at a time between small draws into the back buffer and compares the
// pixels read back with the colour that value must give. The slot tests clear once, draw up to
// eight quads side by side and read only at the end, so neither a clear nor a read-back comes
// between two of their draws. The light and effect tests clear and read around each draw instead,
// through a local lambda. Device state carries over from draw to draw within a test, so the order
// of the calls is itself what is tested.
uint32_t F(float value) { return std::bit_cast<uint32_t>(value); }

class pl3DStateCache : public pl3DDeviceTest
{
protected:
    // The back buffer cleared (colour black, depth 1, stencil 0), then a white screen quad over the
    // top-left 16 x 16 pixels; the pixel at (8, 8), colour only.
    uint32_t DrawWhite()
    {
        // EXPECT and not ASSERT, because the gtest ASSERT macros return without a value and cannot
        // stand in a function that returns one.
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER | pl3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0),
                  pl3D_OK);
        DrawScreen(Quad(0, 0, 16, 16, 0xFFFFFFFF));
        // The mask drops alpha, so expected values are plain RGB.
        return Read()[8 * kSize + 8] & 0xFFFFFF;
    }

    // A white screen quad in column `slot` (8 pixels wide, rows 0 to 15), without a clear: the draws
    // of a frame one after the other. Each slot is read at its centre afterwards.
    void DrawSlot(uint32_t slot)
    {
        // Slot 3 covers x 24 to 31, and slot 7 ends at x 63, the last column. Quads of different
        // slots never overlap, so depth or colour written by one draw cannot affect the next.
        DrawScreen(Quad(float(slot * 8), 0, float(slot * 8 + 8), 16, 0xFFFFFFFF));
    }
    uint32_t Slot(const std::vector<uint32_t>& p, uint32_t slot) { return At(p, slot * 8 + 4, 8) & 0xFFFFFF; }
};

// Each table row runs as one frame: clear, set-up states, then one state change and one draw per
// step. Every row repeats a value in two steps running, so a later change also follows a draw that
// had nothing new to send.
TEST_F(pl3DStateCache, EachStateChangeReachesTheNextDrawAfterDrawsThatChangedNothing)
{
    // Without lighting, and with stage 0 passing the vertex colour through, a quad is plain white
    // unless the state under test alters or rejects it.
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    struct Step
    {
        // States are 32-bit words, so a float state such as the depth bias goes in as its bit
        // pattern, through F.
        uint32_t state, value;
        // 0x000000 means that the quad was rejected and the cleared black is still there.
        uint32_t expected; // RGB at (8, 8)
    };
    struct Case
    {
        const char* what;
        // Set once, after the clear and before the first step. They make the stepped state matter:
        // a stencil reference, for example, has no effect until the stencil test is on.
        std::vector<std::pair<uint32_t, uint32_t>> setUp;
        std::vector<Step> steps;
    };
    // `inside` is the whole back buffer. `outside` starts at row 32, below the slots, which end at
    // row 15.
    const pl3DRect inside = {0, 0, 64, 64}, outside = {0, 32, 64, 64};
    // Quads lie at depth 0.5 over depth 1 and stencil 0. LESS passes (0.5 < 1) and GREATER fails;
    // a bias of 0.6 takes 0.5 past 1 and fails, while 0.1 gives 0.6 and passes. Stencil reference
    // 0 equals the cleared 0 and 1 does not. Write mask 0x1 lets only red through, 0x6 green and
    // blue. White times the blend factor, plus nothing of the target, is the factor itself. Quad
    // lists its corners clockwise on screen, so CW culls it and CCW keeps it.
    const Case cases[] = {
        {"colour write mask", {},
         {{pl3DRS_COLORWRITEENABLE, 0x1, 0xFF0000}, {pl3DRS_COLORWRITEENABLE, 0x1, 0xFF0000},
          {pl3DRS_COLORWRITEENABLE, 0x6, 0x00FFFF}, {pl3DRS_COLORWRITEENABLE, 0xF, 0xFFFFFF}}},
        {"blend factor",
         {{pl3DRS_ALPHABLENDENABLE, 1}, {pl3DRS_SRCBLEND, pl3DBLEND_BLENDFACTOR}, {pl3DRS_DESTBLEND, pl3DBLEND_ZERO}},
         {{pl3DRS_BLENDFACTOR, 0xFF808080, 0x808080}, {pl3DRS_BLENDFACTOR, 0xFF808080, 0x808080},
          {pl3DRS_BLENDFACTOR, 0xFF204060, 0x204060}, {pl3DRS_ALPHABLENDENABLE, 0, 0xFFFFFF},
          {pl3DRS_ALPHABLENDENABLE, 1, 0x204060}}},
        {"depth comparison", {{pl3DRS_ZENABLE, pl3DZB_TRUE}},
         {{pl3DRS_ZFUNC, pl3DCMP_LESS, 0xFFFFFF}, {pl3DRS_ZFUNC, pl3DCMP_LESS, 0xFFFFFF},
          {pl3DRS_ZFUNC, pl3DCMP_GREATER, 0x000000}, {pl3DRS_ZFUNC, pl3DCMP_LESSEQUAL, 0xFFFFFF}}},
        {"stencil reference", {{pl3DRS_STENCILENABLE, 1}, {pl3DRS_STENCILFUNC, pl3DCMP_EQUAL}},
         {{pl3DRS_STENCILREF, 0, 0xFFFFFF}, {pl3DRS_STENCILREF, 0, 0xFFFFFF}, {pl3DRS_STENCILREF, 1, 0x000000},
          {pl3DRS_STENCILENABLE, 0, 0xFFFFFF}, {pl3DRS_STENCILENABLE, 1, 0x000000}, {pl3DRS_STENCILREF, 0, 0xFFFFFF}}},
        {"cull mode", {},
         {{pl3DRS_CULLMODE, pl3DCULL_NONE, 0xFFFFFF}, {pl3DRS_CULLMODE, pl3DCULL_NONE, 0xFFFFFF},
          {pl3DRS_CULLMODE, pl3DCULL_CW, 0x000000}, {pl3DRS_CULLMODE, pl3DCULL_CCW, 0xFFFFFF},
          {pl3DRS_CULLMODE, pl3DCULL_CW, 0x000000}}},
        {"depth bias", {{pl3DRS_ZENABLE, pl3DZB_TRUE}, {pl3DRS_ZFUNC, pl3DCMP_LESS}},
         {{pl3DRS_DEPTHBIAS, F(0.0f), 0xFFFFFF}, {pl3DRS_DEPTHBIAS, F(0.6f), 0x000000},
          {pl3DRS_DEPTHBIAS, F(0.6f), 0x000000}, {pl3DRS_DEPTHBIAS, F(0.1f), 0xFFFFFF},
          {pl3DRS_DEPTHBIAS, F(0.6f), 0x000000}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Eight slots of 8 pixels fill the 64 columns. A ninth would be drawn off the right edge,
        // and Slot would compute x 68, which indexes column 4 of the next row: a wrong pixel and
        // no error.
        ASSERT_LE(c.steps.size(), 8u);
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER | pl3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0),
                  pl3D_OK);
        for (const auto& [state, value] : c.setUp)
            ASSERT_EQ(device->SetRenderState(state, value), pl3D_OK);
        // Reading waits until all steps are drawn, so that the back buffer lock does not come
        // between two draws and hide a change that was not sent.
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            ASSERT_EQ(device->SetRenderState(c.steps[i].state, c.steps[i].value), pl3D_OK);
            DrawSlot(uint32_t(i));
        }
        const std::vector<uint32_t> p = Read();
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(Slot(p, uint32_t(i)), c.steps[i].expected) << "step " << i;
        // Reset returns the states to their defaults, so one row's set-up does not leak into the
        // next. It also drops the three states set at the top of the test, which is why they are
        // set again here.
        ASSERT_EQ(device->Reset(&params), pl3D_OK);
        ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    }

    // The scissor rectangle, itself no render state.
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_SCISSORTESTENABLE, 1), pl3D_OK);
    // The first two are equal, the third shuts the slot out and the fourth goes back. The scissor
    // test stays enabled throughout, so only the rectangle differs between draws.
    const pl3DRect rects[] = {inside, inside, outside, inside};
    for (uint32_t i = 0; i < 4; ++i)
    {
        ASSERT_EQ(device->SetScissorRect(&rects[i]), pl3D_OK);
        DrawSlot(i);
    }
    const std::vector<uint32_t> p = Read();
    EXPECT_EQ(Slot(p, 0), 0xFFFFFFu);
    EXPECT_EQ(Slot(p, 1), 0xFFFFFFu);
    // Slot 2 covers rows 0 to 15 and the rectangle rows 32 to 63, so nothing is drawn and the
    // cleared black remains.
    EXPECT_EQ(Slot(p, 2), 0x000000u);
    EXPECT_EQ(Slot(p, 3), 0xFFFFFFu);
}

// Clears, copies and the present set GL's masks and scissor test themselves: the draw after one
// still draws with the device's states.
TEST_F(pl3DStateCache, ADrawAfterAClearOrAPresentDrawsWithTheStatesAsSet)
{
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_COLORWRITEENABLE, 0x1), pl3D_OK);
    // Clearing to black and then writing only red of a white quad gives 0xFF0000. If the clear's
    // open mask stayed in force for the draw, the pixel would be 0xFFFFFF.
    EXPECT_EQ(DrawWhite(), 0xFF0000u);
    EXPECT_EQ(DrawWhite(), 0xFF0000u); // its Clear wrote every channel
    // DrawWhite clears first, so the next check does not depend on what the back buffer holds
    // after a present.
    ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), pl3D_OK);
    EXPECT_EQ(DrawWhite(), 0xFF0000u);

    // A clear of a rectangle away from the quad leaves GL's scissor rectangle there.
    ASSERT_EQ(device->SetRenderState(pl3DRS_COLORWRITEENABLE, 0xF), pl3D_OK);
    EXPECT_EQ(DrawWhite(), 0xFFFFFFu);
    const pl3DRect corner = {40, 40, 48, 48};
    // DrawWhite is not used for this part: its own full clear would come between the rectangle
    // clear and the draw. Here the quad follows the rectangle clear directly, and if the scissor
    // still stood at 40 to 48, the pixel at (8, 8) would stay black.
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->Clear(1, &corner, pl3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), pl3D_OK);
    DrawScreen(Quad(0, 0, 16, 16, 0xFFFFFFFF));
    const std::vector<uint32_t> p = Read();
    EXPECT_EQ(At(p, 8, 8) & 0xFFFFFF, 0xFFFFFFu);
    // (44, 44) is the middle of the cleared rectangle; blue there proves that the clear really ran
    // with it.
    EXPECT_EQ(At(p, 44, 44) & 0xFFFFFF, 0x0000FFu);
}

// Values of the uniform block: a value set back to one sent before is sent again.
TEST_F(pl3DStateCache, ATextureFactorSetBackBetweenDrawsShows)
{
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
    // The stage takes its colour from the texture factor, so the white of the quad's vertices does
    // not show and each slot holds its factor's RGB.
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TFACTOR), pl3D_OK);
    // The second equals the first, so nothing changes. The fourth equals the first again but
    // follows another value, so it must be compared with the last value sent and not with any
    // earlier one.
    const uint32_t factors[] = {0xFF336699, 0xFF336699, 0xFFCC8800, 0xFF336699, 0xFF102030};
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    for (uint32_t i = 0; i < 5; ++i)
    {
        ASSERT_EQ(device->SetRenderState(pl3DRS_TEXTUREFACTOR, factors[i]), pl3D_OK);
        DrawSlot(i);
    }
    const std::vector<uint32_t> p = Read();
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Slot(p, i), factors[i] & 0xFFFFFF) << "draw " << i;
}

// A light turned off and on again between two draws leaves the program as it was; turned off, the
// draw goes dark.
TEST_F(pl3DStateCache, ALightTurnedOffAndOnBetweenDrawsStillLights)
{
    pl3DLight light{};
    light.type = pl3DLIGHT_DIRECTIONAL;
    light.diffuse = {1, 1, 1, 1};
    // The light shines along +z and the quad's normals point along -z, straight at it, so the
    // diffuse term is at its full 1 and the white quad comes out white.
    light.direction = {0, 0, 1};
    ASSERT_EQ(device->SetLight(0, &light), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 1), pl3D_OK);
    // Whichever way the strip winds, it is drawn, so a black result can only come from the
    // lighting.
    ASSERT_EQ(device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    const pl3DSceneVertex quad[] = {{-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF},
                                    {-1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF},
                                    {1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF},
                                    {1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF}};
    // Clears before and reads after each draw, so that the colour returned comes from this draw
    // alone and not from an earlier lit one.
    auto draw = [&] {
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
        EXPECT_EQ(device->SetFVF(kSceneFVF), pl3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), pl3D_OK);
        return Read()[32 * kSize + 32] & 0xFFFFFF;
    };
    ASSERT_EQ(device->LightEnable(0, true), pl3D_OK);
    EXPECT_EQ(draw(), 0xFFFFFFu);
    // Off and on with no draw between: the net change is nothing, yet the light's values must
    // still reach the draw.
    ASSERT_EQ(device->LightEnable(0, false), pl3D_OK);
    ASSERT_EQ(device->LightEnable(0, true), pl3D_OK);
    EXPECT_EQ(draw(), 0xFFFFFFu);
    ASSERT_EQ(device->LightEnable(0, false), pl3D_OK);
    EXPECT_EQ(draw(), 0x000000u);
    // Turning off a light that is already off must leave the draw dark, and the light must still
    // come back when enabled afterwards.
    ASSERT_EQ(device->LightEnable(0, false), pl3D_OK);
    EXPECT_EQ(draw(), 0x000000u);
    ASSERT_EQ(device->LightEnable(0, true), pl3D_OK);
    EXPECT_EQ(draw(), 0xFFFFFFu);
}

// A pixel program's constants changed between draws, and after another program drew in between.
TEST_F(pl3DStateCache, PixelProgramConstantsChangedBetweenDrawsShow)
{
    auto assemble = [](const char* text) {
        pl3DPixelShader* shader = nullptr;
        std::string error;
        EXPECT_EQ(pl3DXAssembleShader(text, std::strlen(text), &shader, &error), pl3D_OK) << error;
        return shader;
    };
    // The two programs read different registers, c0 and c1, so switching between them shows
    // whether each gets the current value of its own.
    pl3DPixelShader* constant = assemble("ps.1.1\nmov r0, c0\n");
    pl3DPixelShader* other = assemble("ps.1.1\nmov r0, c1\n");
    ASSERT_TRUE(constant && other);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetPixelShader(constant), pl3D_OK);
    ASSERT_EQ(device->SetPixelShaderConstantF(0, red, 1), pl3D_OK);
    DrawSlot(0);
    DrawSlot(1);
    ASSERT_EQ(device->SetPixelShaderConstantF(0, green, 1), pl3D_OK);
    DrawSlot(2);
    ASSERT_EQ(device->SetPixelShader(other), pl3D_OK);
    // Constants belong to the device and not to the bound program: writing c1 here leaves c0
    // green.
    ASSERT_EQ(device->SetPixelShaderConstantF(1, blue, 1), pl3D_OK);
    DrawSlot(3);
    // No constant is set after this switch. Slot 4 must be green, the c0 written before the other
    // program drew.
    ASSERT_EQ(device->SetPixelShader(constant), pl3D_OK);
    DrawSlot(4);
    ASSERT_EQ(device->SetPixelShaderConstantF(0, red, 1), pl3D_OK);
    DrawSlot(5);
    const std::vector<uint32_t> p = Read();
    const uint32_t expected[] = {0xFF0000, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FF00, 0xFF0000};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(Slot(p, i), expected[i]) << "draw " << i;
    // Unbound first, so that the test's own releases below do not leave either shader set on the
    // device.
    ASSERT_EQ(device->SetPixelShader(nullptr), pl3D_OK);
    constant->Release();
    other->Release();
}

// Indices written again after a draw are checked again: the range found for the old ones does not
// let a draw reach beyond the vertices.
TEST_F(pl3DStateCache, IndicesRewrittenAfterADrawAreCheckedAgain)
{
    pl3DVertexBuffer* vertices = nullptr;
    pl3DIndexBuffer* indices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(pl3DScreenVertex), 0, kScreenFVF, pl3DPOOL_MANAGED, &vertices),
              pl3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, pl3DFMT_INDEX16, pl3DPOOL_MANAGED, &indices), pl3D_OK);
    void* at = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &at, 0), pl3D_OK);
    // Corners run top left, top right, bottom left, bottom right, so indices 0, 1, 2 and 1, 3, 2
    // make the two triangles of a square.
    const pl3DScreenVertex corners[] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                        {16, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                        {0, 16, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                        {16, 16, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    std::memcpy(at, corners, sizeof(corners));
    ASSERT_EQ(vertices->Unlock(), pl3D_OK);
    // Locks the whole buffer, which holds six 16-bit indices; a longer list would write past its
    // end. A failed ASSERT leaves only this lambda, and the test goes on.
    auto write = [&](std::vector<uint16_t> values) {
        void* to = nullptr;
        ASSERT_EQ(indices->Lock(0, 0, &to, 0), pl3D_OK);
        std::memcpy(to, values.data(), values.size() * 2);
        ASSERT_EQ(indices->Unlock(), pl3D_OK);
    };
    write({0, 1, 2, 1, 3, 2});
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetFVF(kScreenFVF), pl3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vertices, 0, sizeof(pl3DScreenVertex)), pl3D_OK);
    ASSERT_EQ(device->SetIndices(indices), pl3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), pl3D_OK);
    // A second range of the same buffer: from index 3 on, one triangle uses 1, 3, 2. Both this
    // range and the full one have now been checked once before the rewrite.
    EXPECT_EQ(device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, 0, 0, 4, 3, 1), pl3D_OK);
    write({0, 1, 2, 1, 9, 2});
    // Only the indices a draw uses count. The first triangle is still 0, 1, 2, so it passes
    // although a 9 follows it in the buffer.
    EXPECT_EQ(device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), pl3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, 0, 0, 4, 3, 1), pl3DERR_INVALIDCALL);
    // The refusal must not stick either: with the 9 gone, the range just refused draws again.
    write({0, 1, 2, 1, 3, 2});
    EXPECT_EQ(device->DrawIndexedPrimitive(pl3DPT_TRIANGLELIST, 0, 0, 4, 3, 1), pl3D_OK);
    ASSERT_EQ(device->SetIndices(nullptr), pl3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, nullptr, 0, 0), pl3D_OK);
    indices->Release();
    vertices->Release();
}

// Variant picks one of four pixel bodies. Bodies 0 and 1 give fixed colours, body 2 reads the
// device's pixel constant 0 and body 3 the effect's own Tint. Depth test and culling are off, and
// positions pass through unchanged, so only the chosen body decides the colour.
const char* const kChoosing = R"(
int Variant = 0;
float4 Tint;
vertexshader VS = glsl { in vec3 POSITION; void main() { gl_Position = vec4(POSITION, 1.0); } };
pixelshader PS[4] = {
    glsl { out vec4 oColor; void main() { oColor = vec4(1.0, 0.0, 0.0, 1.0); } },
    glsl { out vec4 oColor; void main() { oColor = vec4(0.0, 1.0, 0.0, 1.0); } },
    glsl { out vec4 oColor; void main() { oColor = cPS[0]; } },
    glsl { out vec4 oColor; void main() { oColor = Tint; } }
};
technique T { pass P { VertexShader = VS; PixelShader = PS[Variant]; ZEnable = false; CullMode = None; } }
)";

// An effect pass follows its body choice from draw to draw, and its program the device's constants.
TEST_F(pl3DStateCache, AnEffectPassFollowsItsBodyChoiceAndTheDeviceConstants)
{
    std::string errors;
    pl3DEffect* fx = nullptr;
    ASSERT_EQ(pl3DXCreateEffect(device, kChoosing, uint32_t(std::strlen(kChoosing)), nullptr, nullptr, 0, nullptr,
                                &fx, &errors),
              pl3D_OK)
        << errors;
    const pl3DHandle variant = fx->GetParameterByName(nullptr, "Variant");
    ASSERT_NE(variant, nullptr);
    const float quad[] = {-1, -1, 0.5f, -1, 1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f};
    // Variant is set before BeginPass, so the pass is applied with the new choice. Only colour is
    // cleared, since the pass turns the depth test off.
    auto draw = [&](int32_t body) {
        EXPECT_EQ(fx->SetInt(variant, body), pl3D_OK);
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), pl3D_OK);
        EXPECT_EQ(device->SetFVF(pl3DFVF_XYZ), pl3D_OK);
        uint32_t passes = 0;
        EXPECT_EQ(fx->Begin(&passes, 0), pl3D_OK);
        EXPECT_EQ(fx->BeginPass(0), pl3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(float) * 3), pl3D_OK);
        fx->EndPass();
        fx->End();
        return Read()[32 * kSize + 32] & 0xFFFFFF;
    };
    EXPECT_EQ(draw(0), 0xFF0000u);
    EXPECT_EQ(draw(1), 0x00FF00u);
    EXPECT_EQ(draw(0), 0xFF0000u);
    const float blue[4] = {0, 0, 1, 1}, white[4] = {1, 1, 1, 1};
    // Set on the device and not through the effect: body 2 must pick up a value that the effect
    // knows nothing about.
    ASSERT_EQ(device->SetPixelShaderConstantF(0, blue, 1), pl3D_OK);
    EXPECT_EQ(draw(2), 0x0000FFu);
    EXPECT_EQ(draw(2), 0x0000FFu);
    ASSERT_EQ(device->SetPixelShaderConstantF(0, white, 1), pl3D_OK);
    EXPECT_EQ(draw(2), 0xFFFFFFu);
    // Body 1 draws, then constant 0 changes while body 2 is not in use. The next draw with body 2
    // must show the new blue and not the white it last drew with.
    EXPECT_EQ(draw(1), 0x00FF00u);
    ASSERT_EQ(device->SetPixelShaderConstantF(0, blue, 1), pl3D_OK);
    EXPECT_EQ(draw(2), 0x0000FFu);

    // A parameter set again to its value, then changed, then set back.
    const pl3DHandle tint = fx->GetParameterByName(nullptr, "Tint");
    ASSERT_NE(tint, nullptr);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    // Red and green each come twice running, then red returns, so both an unchanged value and a
    // return to an older one are covered.
    const float* tints[] = {red, red, green, green, red};
    const uint32_t expected[] = {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0xFF0000};
    for (uint32_t i = 0; i < 5; ++i)
    {
        ASSERT_EQ(fx->SetVector(tint, tints[i]), pl3D_OK);
        EXPECT_EQ(draw(3), expected[i]) << "draw " << i;
    }
    // A count of 0 shows that the test held the last reference, so nothing else keeps the effect
    // alive.
    EXPECT_EQ(fx->Release(), 0u);
}
} // namespace
