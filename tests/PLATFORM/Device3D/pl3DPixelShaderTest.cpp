// Pixel programs of the ps.1.x assembly: what the translator accepts and refuses, and each
// instruction and modifier drawn on the device against a reference computed here.
#include "pl3DTestDevice.h"

#include "PLATFORM/Device3D/pl3DShaderAsm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace
{
using Colour = std::array<float, 4>; // r, g, b, a

// Unpacks a packed A8R8G8B8 value into r, g, b, a order, so alpha moves from the top byte to index
// 3. The alpha shift needs no mask because the value is an unsigned 32-bit number. 0x99CC6633
// gives {0.8, 0.4, 0.2, 0.6}.
Colour FromARGB(uint32_t c)
{
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f};
}

// The inverse of FromARGB. Values are clamped first, so an expected colour of -0.6 or 1.4 compares
// as the 0 or 255 that an 8-bit target can hold, and then rounded to nearest: 0.5 is 127.5 steps
// and becomes 0x80.
uint32_t ToARGB(const Colour& c)
{
    auto b = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return b(c[3]) << 24 | b(c[0]) << 16 | b(c[1]) << 8 | b(c[2]);
}

TEST(pl3DShaderAsm, RefusesWhatItCannotRunWithTheLine)
{
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"vs.1.1\nmov oPos, v0\n", "vertex-shader assembly is not supported"},
        {"ps.2.0\nmov oC0, c0\n", "unsupported version"},
        {"mov r0, v0\n", "does not start with its version"},
        {"ps.1.1\nfoo r0, v0\n", "line 2: unknown instruction 'foo'"},
        {"ps.1.1\nmov r0, t9\n", "out of range"},
        {"ps.1.1\nmov v0, r0\n", "cannot be written"},
        {"ps.1.1\nmov r0.g, v0\n", "unsupported write mask"},
        {"ps.1.1\nmov_x3 r0, v0\n", "unknown instruction modifier"},
        {"ps.1.1\ntex t1\ntexbem t1, t1\n", "line 3: texbem reads a texture register below"},
        {"ps.1.1\nmad r0, v0, v1\n", "mad takes 4 operands"},
        {"", "no version line"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        pl3DShaderCode code;
        std::string error;
        EXPECT_FALSE(pl3DTranslatePixelShader(c.text, std::strlen(c.text), code, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // The assembling entry point has to pass the translator's refusal on: an error code, a pointer
    // still null and a filled error text. The length 12 is the 11 characters of the text and its
    // terminating zero.
    pl3DPixelShader* shader = nullptr;
    std::string error;
    EXPECT_EQ(pl3DXAssembleShader("ps.1.1\nbad\n", 12, &shader, &error), pl3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(pl3DShaderAsm, TheEnvironmentBumpProgramSamplesThreeStages)
{
    // The mask has one bit per sampled stage: t0, t1 and t2 give 1 | 2 | 4 = 7. The count of 4
    // takes in the two tex, the texbem and the mul; the version line and the blank lines at the
    // end add nothing.
    const char* text = "ps.1.1\ntex t0\ntex t1\ntexbem t2, t1\nmul r0, t2, t0\n \n";
    pl3DShaderCode code;
    std::string error;
    ASSERT_TRUE(pl3DTranslatePixelShader(text, std::strlen(text), code, error)) << error;
    EXPECT_EQ(code.textureMask, 7u);
    EXPECT_EQ(code.instructions, 4u);
}

const uint32_t kTexel0 = 0x99CC6633; // a 0.6, r 0.8, g 0.4, b 0.2
const uint32_t kTexel1 = 0x4D3399E6; // a 0.3, r 0.2, g 0.6, b 0.9
// Within each of these colours the four channels differ, so a swapped channel or a wrong replicate
// shows up as a wrong colour. Diffuse is about a 0.4, r 0.3, g 0.9, b 0.5; specular a 0.8, r 0.13,
// g 0.25, b 0.38.
const uint32_t kDiffuse = 0x664DE680;
const uint32_t kSpecular = 0xCC204060;
const float kC0[4] = {0.25f, 0.5f, 0.75f, 1.0f};
const float kC1[4] = {0.9f, 0.1f, 0.4f, 0.3f};

class pl3DPixelShaderTest : public pl3DDeviceTest
{
protected:
    // Builds a one-row, one-level managed texture; with a single row the pitch can be ignored. The
    // vector must hold at least width entries. The caller owns the returned reference and releases
    // it. Formats other than V8U8 must have 4 bytes per texel, as the entries are copied
    // unchanged.
    pl3DTexture* MakeTexture(uint32_t width, uint32_t format, const std::vector<uint32_t>& argb)
    {
        pl3DTexture* t = nullptr;
        EXPECT_EQ(device->CreateTexture(width, 1, 1, 0, format, pl3DPOOL_MANAGED, &t), pl3D_OK);
        pl3DLockedRect locked{};
        EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), pl3D_OK);
        if (format == pl3DFMT_V8U8)
            for (uint32_t x = 0; x < width; ++x)
            {
                auto* p = static_cast<int8_t*>(locked.bits) + x * 2;
                // For V8U8 the entry's low byte is du and the next one dv, both signed, and a
                // texel takes two bytes. The entry 32 << 8 | 64 is stored as 64, 32.
                p[0] = int8_t(argb[x] & 0xFF);
                p[1] = int8_t((argb[x] >> 8) & 0xFF);
            }
        else
            std::memcpy(locked.bits, argb.data(), width * 4);
        EXPECT_EQ(t->UnlockRect(0), pl3D_OK);
        return t;
    }

    // A quad through the program; the pixel at its centre. Coordinate sets 0 to 2 all at (u, 0.5).
    uint32_t Draw(const char* program, float u = 0.5f)
    {
        pl3DPixelShader* shader = nullptr;
        std::string error;
        EXPECT_EQ(pl3DXAssembleShader(program, std::strlen(program), &shader, &error), pl3D_OK) << error;
        // Expectations are used here because the fatal assertions cannot be used in a function
        // that returns a value; the early return keeps a failed assembly from drawing.
        if (!shader)
            return 0;
        // The member order is the one the vertex format set below prescribes: transformed
        // position, diffuse, specular, then three coordinate pairs. sizeof(V) is the stride, so a
        // new member needs a matching format flag.
        struct V
        {
            float x, y, z, rhw;
            uint32_t diffuse, specular;
            float uv[3][2];
        };
        // All four corners carry the same colours and coordinates, so interpolation yields
        // constants and the pixel read back depends on the program alone, whichever triangle
        // covers it.
        const V quad[] = {{0, 0, 0.5f, 1, kDiffuse, kSpecular, {{u, 0.5f}, {u, 0.5f}, {u, 0.5f}}},
                          {16, 0, 0.5f, 1, kDiffuse, kSpecular, {{u, 0.5f}, {u, 0.5f}, {u, 0.5f}}},
                          {0, 16, 0.5f, 1, kDiffuse, kSpecular, {{u, 0.5f}, {u, 0.5f}, {u, 0.5f}}},
                          {16, 16, 0.5f, 1, kDiffuse, kSpecular, {{u, 0.5f}, {u, 0.5f}, {u, 0.5f}}}};
        EXPECT_EQ(device->SetPixelShader(shader), pl3D_OK);
        shader->Release(); // the device holds it
        EXPECT_EQ(device->SetPixelShaderConstantF(0, kC0, 1), pl3D_OK);
        EXPECT_EQ(device->SetPixelShaderConstantF(1, kC1, 1), pl3D_OK);
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0, 1.0f, 0), pl3D_OK);
        EXPECT_EQ(device->SetFVF(pl3DFVF_XYZRHW | pl3DFVF_DIFFUSE | pl3DFVF_SPECULAR | pl3DFVF_TEX(3)), pl3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), pl3D_OK);
        EXPECT_EQ(device->SetPixelShader(nullptr), pl3D_OK);
        return Read()[8 * kSize + 8];
    }
};

TEST_F(pl3DPixelShaderTest, EveryInstructionAndModifierMatchesItsEquation)
{
    pl3DTexture* t0 = MakeTexture(1, pl3DFMT_A8R8G8B8, {kTexel0});
    pl3DTexture* t1 = MakeTexture(1, pl3DFMT_A8R8G8B8, {kTexel1});
    ASSERT_EQ(device->SetTexture(0, t0), pl3D_OK);
    ASSERT_EQ(device->SetTexture(1, t1), pl3D_OK);
    const Colour a = FromARGB(kTexel0), b = FromARGB(kTexel1), d = FromARGB(kDiffuse), s = FromARGB(kSpecular);
    const Colour c0 = {kC0[0], kC0[1], kC0[2], kC0[3]}, c1 = {kC1[0], kC1[1], kC1[2], kC1[3]};
    // Limits a reference to -1..1, the range a ps.1.1 register is sure to hold; ToARGB later cuts
    // the negative part off, as the render target does.
    auto each = [](std::function<float(int)> f) {
        Colour out;
        for (int i = 0; i < 4; ++i)
            out[i] = std::clamp(f(i), -1.0f, 1.0f);
        return out;
    };
    struct Case
    {
        std::string body;
        Colour expected;
    };
    const std::string head = "ps.1.1\ntex t0\ntex t1\n";
    // The textures are chosen so that the scaled products stay below 1: green under mul_x4 is 0.4
    // * 0.6 * 4 = 0.96. The sub followed by a negating mov needs r0 to keep negative values: red
    // is 0.2 - 0.8 = -0.6 and comes out as 0.6, where a register cut at 0 would give 0.
    const Case cases[] = {
        {"mov r0, v0", d},
        {"mov r0, v1", s},
        {"mov r0, c1", c1},
        {"add r0, t0, t1", each([&](int i) { return a[i] + b[i]; })},
        {"sub r0, t0, t1", each([&](int i) { return a[i] - b[i]; })},
        {"sub r0, t1, t0\nmov r0, -r0", each([&](int i) { return a[i] - b[i]; })},
        {"mul r0, t0, v0", each([&](int i) { return a[i] * d[i]; })},
        {"mad r0, t0, t1, c0", each([&](int i) { return a[i] * b[i] + c0[i]; })},
        {"lrp r0, c0, t0, t1", each([&](int i) { return c0[i] * a[i] + (1 - c0[i]) * b[i]; })},
        {"dp3 r0, t0_bx2, t1_bx2", each([&](int) {
             // _bx2 spreads 0..1 over -1..1 before the product. The sum takes red, green and blue
             // but goes to all four channels: 0.6 * -0.6 + -0.2 * 0.2 + -0.6 * 0.8 is about -0.88,
             // which is drawn as 0.
             float sum = 0;
             for (int j = 0; j < 3; ++j)
                 sum += (a[j] * 2 - 1) * (b[j] * 2 - 1);
             return std::clamp(sum, -1.0f, 1.0f);
         })},
        {"mul_x2 r0, t0, t1", each([&](int i) { return a[i] * b[i] * 2; })},
        {"mul_x4 r0, t0, t1", each([&](int i) { return a[i] * b[i] * 4; })},
        {"add_d2 r0, t0, t1", each([&](int i) { return (a[i] + b[i]) * 0.5f; })},
        {"add_sat r0, t0, t1", each([&](int i) { return std::min(a[i] + b[i], 1.0f); })},
        {"mov r0, 1-t0", each([&](int i) { return 1 - a[i]; })},
        {"mov r0, t1.a", each([&](int) { return b[3]; })},
        {"mov r0, t1.aaaa", each([&](int) { return b[3]; })},
        {"add r0, t0_bias, c0", each([&](int i) { return a[i] - 0.5f + c0[i]; })},
        {"mov r0, t0\nmov r0.a, t1", {a[0], a[1], a[2], b[3]}},
        {"mov r0, t0\n+mov r0.a, c0 ; co-issued", {a[0], a[1], a[2], c0[3]}},
        {"mov r1, c1\nmov r0.rgb, r1\nmov r0.a, v0 // comment", {c1[0], c1[1], c1[2], d[3]}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        const std::string program = head + c.body + "\n";
        const uint32_t got = Draw(program.c_str());
        EXPECT_TRUE(Near(got, ToARGB(c.expected), 2)) << std::hex << got << " expected " << ToARGB(c.expected);
    }
    ASSERT_EQ(device->SetTexture(0, nullptr), pl3D_OK);
    ASSERT_EQ(device->SetTexture(1, nullptr), pl3D_OK);
    t0->Release();
    t1->Release();
}

TEST_F(pl3DPixelShaderTest, TexbemOffsetsTheLookupByTheBumpMatrixOfItsStage)
{
    // Stage 1: one V8U8 texel (du 64, dv 32: about 0.5 and 0.25); stage 2: four texels, point sampled.
    pl3DTexture* bump = MakeTexture(1, pl3DFMT_V8U8, {uint32_t(32) << 8 | 64});
    // Texel centres lie at u 0.125, 0.375, 0.625 and 0.875, and every texel has its own colour, so
    // the colour drawn tells which texel the shifted lookup hit.
    pl3DTexture* strip = MakeTexture(4, pl3DFMT_A8R8G8B8, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    // The program ends by multiplying with t0; white there leaves the colour fetched by texbem
    // unchanged.
    pl3DTexture* white = MakeTexture(1, pl3DFMT_A8R8G8B8, {0xFFFFFFFF});
    ASSERT_EQ(device->SetTexture(0, white), pl3D_OK);
    ASSERT_EQ(device->SetTexture(1, bump), pl3D_OK);
    ASSERT_EQ(device->SetTexture(2, strip), pl3D_OK);
    for (uint32_t s = 0; s < 3; ++s)
    {
        ASSERT_EQ(device->SetSamplerState(s, pl3DSAMP_MINFILTER, pl3DTEXF_POINT), pl3D_OK);
        ASSERT_EQ(device->SetSamplerState(s, pl3DSAMP_MAGFILTER, pl3DTEXF_POINT), pl3D_OK);
    }
    // Texture stage states are 32-bit integers, so a matrix element travels as the bit pattern of
    // its float, not as a converted number.
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    // The lookup is u + m00 * du + m10 * dv and v + m01 * du + m11 * dv. With du 64 / 127 and dv
    // 32 / 127, starting from u 0.125, the second case reaches 0.63 and the third 0.38. Swapping
    // m01 and m10 would exchange the results of the last two cases.
    struct Case
    {
        float m00, m01, m10, m11;
        uint32_t expected;
    } cases[] = {
        {0, 0, 0, 0, 0xFFFF0000},    // no offset: texel 0 (u 0.125)
        {1, 0, 0, 0, 0xFF0000FF},    // u + du: 0.63, texel 2
        {0, 0, 1, 0, 0xFF00FF00},    // u + dv: 0.38, texel 1
        {0, 1, 0, 0, 0xFFFF0000},    // v moves, u stays
    };
    const char* program = "ps.1.1\ntex t0\ntex t1\ntexbem t2, t1\nmul r0, t2, t0\n";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m00) + " " + std::to_string(c.m01) + " " + std::to_string(c.m10));
        // The matrix is set on stage 2, the destination of the texbem, and not on stage 1, which
        // holds the bump texture.
        ASSERT_EQ(device->SetTextureStageState(2, pl3DTSS_BUMPENVMAT00, bits(c.m00)), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(2, pl3DTSS_BUMPENVMAT01, bits(c.m01)), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(2, pl3DTSS_BUMPENVMAT10, bits(c.m10)), pl3D_OK);
        ASSERT_EQ(device->SetTextureStageState(2, pl3DTSS_BUMPENVMAT11, bits(c.m11)), pl3D_OK);
        const uint32_t got = Draw(program, 0.125f);
        EXPECT_TRUE(Near(got, c.expected, 2)) << std::hex << got;
    }
    for (uint32_t s = 0; s < 3; ++s)
        ASSERT_EQ(device->SetTexture(s, nullptr), pl3D_OK);
    bump->Release();
    strip->Release();
    white->Release();
}
} // namespace
