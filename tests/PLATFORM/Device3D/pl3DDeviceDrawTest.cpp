// What draws put on the back buffer: pre-transformed quads, textures drawn 1:1, and the states that
// reach pixels.
#include "pl3DTestDevice.h"

#include <bit>

namespace
{
using pl3DDraw = pl3DDeviceTest;

// Render states are 32-bit integers, so a float state is passed as its bit pattern: F(1.0f) is
// 0x3F800000, not 1.
uint32_t F(float value) { return std::bit_cast<uint32_t>(value); }

// Pixel centres lie on whole coordinates here, so edges at 7.5 and 23.5 run midway between two
// centres. Pixels 8 to 23 are covered, 16 each way, and no centre touches an edge, which keeps the
// top-left rule out of this test.
TEST_F(pl3DDraw, AScreenQuadFromHalfPixelsFillsTheWholePixelsInside)
{
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    // Stage 0 starts as MODULATE with the texture as first argument. Selecting DIFFUSE alone lets
    // the vertex colour reach the target unchanged with no texture bound.
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE), pl3D_OK);
    DrawScreen(Quad(7.5f, 7.5f, 23.5f, 23.5f, 0xFF00FF00));
    const std::vector<uint32_t> p = Read();
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
        {
            // The whole target is compared, not a few samples, so a quad one pixel too large or
            // shifted fails at the first wrong pixel.
            const bool inside = x >= 8 && x <= 23 && y >= 8 && y <= 23;
            ASSERT_EQ(At(p, x, y), inside ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
        }
}

// The quad is as many pixels wide as the texture has texels, with its edges on half pixels. Pixel
// 10 then samples at u = (10 - 9.5) / 4 = 0.125, the centre of texel 0, where linear filtering
// gives no weight to the neighbours. An error of half a pixel would blend two texels and miss the
// exact comparison.
TEST_F(pl3DDraw, ATextureDrawnOneToOneWithLinearFilteringGivesEachPixelItsTexel)
{
    pl3DTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &texture), pl3D_OK);
    pl3DLockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), pl3D_OK);
    // Rows are stepped in bytes by the pitch and only then indexed as 32-bit texels, since the
    // pitch may be larger than 4 * 4 bytes. Red carries the column, green the row and blue the
    // texel's index, so a swapped, mirrored or shifted read shows in the failing value.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] =
                0xFF000000u | (x * 60) << 16 | (y * 60) << 8 | (x + y * 4) * 10;
    ASSERT_EQ(texture->UnlockRect(0), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetTexture(0, texture), pl3D_OK);
    ASSERT_EQ(device->SetSamplerState(0, pl3DSAMP_MAGFILTER, pl3DTEXF_LINEAR), pl3D_OK);
    ASSERT_EQ(device->SetSamplerState(0, pl3DSAMP_MINFILTER, pl3DTEXF_LINEAR), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    DrawScreen(Quad(9.5f, 19.5f, 13.5f, 23.5f, 0xFFFFFFFF));
    const std::vector<uint32_t> p = Read();
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(At(p, 10 + x, 20 + y), 0xFF000000u | (x * 60) << 16 | (y * 60) << 8 | (x + y * 4) * 10)
                << "texel " << x << "," << y;
    // Columns 9 and 14 are the first ones outside the edges at 9.5 and 13.5 and must keep the
    // clear colour.
    EXPECT_EQ(At(p, 9, 20), 0xFF000000u);
    EXPECT_EQ(At(p, 14, 20), 0xFF000000u);
    texture->Release();
}

TEST_F(pl3DDraw, AQuadOnPixelCentresWithHalfTexelCoordinatesCopiesItsTexelsIntoItsOwnRows)
{
    // D3D's other full-screen form: the edges on pixel centres, the coordinates shifted half a texel.
    // The top row and the left column are the quad's (top-left rule), the bottom row and the right
    // column are not; each pixel reads its texel exactly, filtering linearly.
    pl3DTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &texture), pl3D_OK);
    pl3DLockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), pl3D_OK);
    // Each channel stays within a byte: red ends at 245, green at 252, and blue falls from 255 to
    // 30. Blue runs against the other two, so no texel equals the black the target is cleared to.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] =
                0xFF000000u | (x * 80 + 5) << 16 | (y * 83 + 3) << 8 | (255 - (x + y * 4) * 15);
    ASSERT_EQ(texture->UnlockRect(0), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetTexture(0, texture), pl3D_OK);
    ASSERT_EQ(device->SetSamplerState(0, pl3DSAMP_MAGFILTER, pl3DTEXF_LINEAR), pl3D_OK);
    ASSERT_EQ(device->SetSamplerState(0, pl3DSAMP_MINFILTER, pl3DTEXF_LINEAR), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    // Half a texel of a 4-texel side is 0.125. Pixel 10 lies on the left edge and reads u = 0.125,
    // the centre of texel 0; pixel 13 is three quarters of the way across and reads 0.125 + 0.75 =
    // 0.875, the centre of texel 3.
    const float half = 0.5f / 4.0f;
    DrawScreen(Quad(10, 20, 14, 24, 0xFFFFFFFF, 0.5f, half, half, 1 + half, 1 + half));
    const std::vector<uint32_t> p = Read();
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(At(p, 10 + x, 20 + y), 0xFF000000u | (x * 80 + 5) << 16 | (y * 83 + 3) << 8 | (255 - (x + y * 4) * 15))
                << "texel " << x << "," << y;
    // Row 24 and column 14 have their centres exactly on the bottom and right edges, so the fill
    // rule alone keeps them out. Row 19 and column 9 lie a whole pixel outside and would show a
    // quad moved up or to the left.
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(At(p, 10 + i, 19), 0xFF000000u) << "above";
        EXPECT_EQ(At(p, 10 + i, 24), 0xFF000000u) << "below";
        EXPECT_EQ(At(p, 9, 20 + i), 0xFF000000u) << "left";
        EXPECT_EQ(At(p, 14, 20 + i), 0xFF000000u) << "right";
    }
    texture->Release();
}

// Two triangles side by side, the left one wound clockwise on screen, the right one counter-clockwise.
std::vector<pl3DScreenVertex> Windings(uint32_t colour)
{
    // With y growing downwards, (4,4), (28,4), (4,28) goes right and then down to the left, which
    // is clockwise. The second triangle goes down first and then up to the right.
    return {{4, 4, 0.5f, 1, colour, 0, 0},  {28, 4, 0.5f, 1, colour, 0, 0},  {4, 28, 0.5f, 1, colour, 0, 0},
            {36, 4, 0.5f, 1, colour, 0, 0}, {36, 28, 0.5f, 1, colour, 0, 0}, {60, 4, 0.5f, 1, colour, 0, 0}};
}

// A cull mode names the winding it removes: CULL_CW drops the left triangle and CULL_CCW, the
// device's default, drops the right one. The probes (8,8) and (40,8) each lie well inside one
// triangle, away from its edges.
TEST_F(pl3DDraw, CullModesRemoveTheRightWinding)
{
    struct Case
    {
        uint32_t mode;
        bool clockwiseKept, counterKept;
    };
    const Case cases[] = {{pl3DCULL_CW, false, true}, {pl3DCULL_CCW, true, false}, {pl3DCULL_NONE, true, true}};
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Without a clear for each mode, a triangle drawn under the previous mode would still be
        // on the target and hide that this one was culled.
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
        ASSERT_EQ(device->SetRenderState(pl3DRS_CULLMODE, c.mode), pl3D_OK);
        DrawScreen(Windings(0xFFFFFFFF));
        const std::vector<uint32_t> p = Read();
        EXPECT_EQ(At(p, 8, 8), c.clockwiseKept ? 0xFFFFFFFFu : 0xFF000000u);
        EXPECT_EQ(At(p, 40, 8), c.counterKept ? 0xFFFFFFFFu : 0xFF000000u);
    }
}

TEST_F(pl3DDraw, TheNearerOfTwoDepthsIsKeptUnderLessEqual)
{
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    DrawScreen(Quad(0, 0, 32, 32, 0xFFFF0000, 0.5f));
    DrawScreen(Quad(0, 0, 32, 32, 0xFF0000FF, 0.7f));
    DrawScreen(Quad(16, 16, 48, 48, 0xFF00FF00, 0.5f)); // equal depth passes LESSEQUAL
    const std::vector<uint32_t> p = Read();
    EXPECT_EQ(At(p, 4, 4), 0xFFFF0000u);
    EXPECT_EQ(At(p, 20, 20), 0xFF00FF00u);
}

// The source alpha 0x80 is 128/255, about 0.502. Red becomes 255 * 0.502 = 128 and the blue
// already there 255 * 0.498 = 127; the tolerance of 1 allows for rounding in the blend.
TEST_F(pl3DDraw, AlphaBlendingMixesSourceOverDestination)
{
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    // Alpha's first argument is the texture by default. The blend factors need the vertex alpha,
    // so it is selected here.
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA), pl3D_OK);
    DrawScreen(Quad(0, 0, 16, 16, 0x80FF0000));
    // Row 4, column 4 of an image whose rows are kSize pixels long.
    const uint32_t pixel = Read()[4 * kSize + 4];
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(int(pixel & 0xFF), 127, 1);
    EXPECT_EQ((pixel >> 8) & 0xFF, 0u);
}

// Alpha 0 and alpha 1 are the two values either side of the reference under GREATEREQUAL, so an
// off-by-one in the comparison fails one of the checks. Blending is off, so the kept quad's colour
// is stored as it is, with its alpha of 1.
TEST_F(pl3DDraw, AlphaTestDropsWhatFailsTheReference)
{
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_ALPHATESTENABLE, 1), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_ALPHAREF, 1), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATEREQUAL), pl3D_OK);
    DrawScreen(Quad(0, 0, 16, 16, 0x00FF0000));  // alpha 0: dropped
    DrawScreen(Quad(16, 0, 32, 16, 0x0100FF00)); // alpha 1: kept
    const std::vector<uint32_t> p = Read();
    EXPECT_EQ(At(p, 4, 4), 0xFF000000u);
    EXPECT_EQ(At(p, 20, 4), 0x0100FF00u);
}

// In the mask, 1, 2 and 4 stand for red, green and blue and 8 for alpha, so 7 leaves alpha alone.
// The clear comes before the mask is set and gives the target alpha 0x40; the quad brings 0xFF,
// and 0x40 must still be there afterwards.
TEST_F(pl3DDraw, AColourWriteMaskOfSevenKeepsTheClearedAlpha)
{
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0x40000000, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE), pl3D_OK);
    // The default MODULATE multiplies the diffuse colour by the current one, which in stage 0 is
    // also the diffuse colour. Channels of 0 or 0xFF survive that, but 0x12 would come out near 1,
    // so this test needs SELECTARG1.
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_COLORWRITEENABLE, 7), pl3D_OK);
    DrawScreen(Quad(0, 0, 16, 16, 0xFF123456));
    EXPECT_EQ(Read()[4 * kSize + 4], 0x40123456u);
}

// The stencil starts at 0 and each of the three quads passes and adds one, so the 16 by 16 corner
// holds 3 and the rest 0. The stencil cannot be read from the back buffer, so the count is proved
// by which later quads get drawn.
TEST_F(pl3DDraw, IncrementSaturatedWithFuncAlwaysCountsTheQuads)
{
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER | pl3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0),
              pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_STENCILENABLE, 1), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_STENCILFUNC, pl3DCMP_ALWAYS), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_STENCILPASS, pl3DSTENCILOP_INCRSAT), pl3D_OK);
    for (int i = 0; i < 3; ++i)
        DrawScreen(Quad(0, 0, 16, 16, 0xFF202020));
    // The count shows through a test: only pixels whose stencil equals 3 take the next quad.
    ASSERT_EQ(device->SetRenderState(pl3DRS_STENCILFUNC, pl3DCMP_EQUAL), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_STENCILREF, 3), pl3D_OK);
    // KEEP stops the probing quads from changing the count. With INCRSAT still on, the white quad
    // would raise the corner to 4.
    ASSERT_EQ(device->SetRenderState(pl3DRS_STENCILPASS, pl3DSTENCILOP_KEEP), pl3D_OK);
    DrawScreen(Quad(0, 0, 32, 32, 0xFFFFFFFF));
    const std::vector<uint32_t> p = Read();
    EXPECT_EQ(At(p, 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(At(p, 20, 20), 0xFF000000u);
    // The same corner must refuse a reference of 2: the red quad leaves the pixel white. Together
    // the two probes show that EQUAL is really compared and that the count is exactly 3.
    ASSERT_EQ(device->SetRenderState(pl3DRS_STENCILREF, 2), pl3D_OK);
    DrawScreen(Quad(0, 0, 32, 32, 0xFFFF0000));
    EXPECT_EQ(Read()[4 * kSize + 4], 0xFFFFFFFFu);
}

// The quad is two triangles, so their shared diagonal is drawn too. The inner probes avoid it
// whichever way the quad is split: on row 14, pixel 30 is 16 columns from the diagonal x = y and 4
// columns from x + y = 48.
TEST_F(pl3DDraw, WireframeDrawsTheEdgesOnly)
{
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_FILLMODE, pl3DFILL_WIREFRAME), pl3D_OK);
    DrawScreen(Quad(8, 8, 40, 40, 0xFFFFFFFF));
    const std::vector<uint32_t> p = Read();
    EXPECT_EQ(At(p, 20, 8), 0xFFFFFFFFu);  // top edge
    EXPECT_EQ(At(p, 8, 20), 0xFFFFFFFFu);  // left edge
    EXPECT_EQ(At(p, 30, 14), 0xFF000000u); // inside, off the diagonal
    EXPECT_EQ(At(p, 14, 30), 0xFF000000u);
}

// The linear fog factor is (end - distance) / (end - start) = (1000 - 550) / (1000 - 100) = 0.5. A
// black quad under white fog then gives 127.5 in each colour channel, which is why the check
// allows 1 either way around 0x80.
TEST_F(pl3DDraw, LinearTableFogHalfwayIsHalfTheFogColour)
{
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE), pl3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_FOGENABLE, 1), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_FOGCOLOR, 0xFFFFFFFF), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_FOGTABLEMODE, pl3DFOG_LINEAR), pl3D_OK);
    // The fog distances are float states and go in as bit patterns. A plain 100 would be read as a
    // tiny float close to zero.
    ASSERT_EQ(device->SetRenderState(pl3DRS_FOGSTART, F(100.0f)), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_FOGEND, F(1000.0f)), pl3D_OK);
    // A black quad facing the camera 550 units away, under a perspective projection.
    pl3DMatrix projection{};
    // The matrix is right-handed for row vectors: the -1 in m[2][3] makes w = -z, so a vertex at z
    // = -550 gets w = 550. Its depth after the division is about 0.9987. Only a fog that works on
    // the eye distance gives one half; the depth value taken against 100 and 1000 would give no
    // fog.
    const float n = 1.0f, f = 2000.0f;
    projection.m[0][0] = 1.0f;
    projection.m[1][1] = 1.0f;
    projection.m[2][2] = f / (n - f);
    projection.m[2][3] = -1.0f;
    projection.m[3][2] = n * f / (n - f);
    ASSERT_EQ(device->SetTransform(pl3DTS_PROJECTION, &projection), pl3D_OK);
    // At w = 550 the corners fall at 1000 / 550 = 1.82, beyond the view on every side, so the quad
    // covers the whole target and the probed pixel is far from an edge.
    const pl3DSceneVertex quad[] = {{-1000, -1000, -550, 0, 0, 1, 0xFF000000}, {1000, -1000, -550, 0, 0, 1, 0xFF000000},
                                    {-1000, 1000, -550, 0, 0, 1, 0xFF000000}, {1000, 1000, -550, 0, 0, 1, 0xFF000000}};
    ASSERT_EQ(device->SetFVF(kSceneFVF), pl3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(pl3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), pl3D_OK);
    const uint32_t pixel = Read()[32 * kSize + 32];
    EXPECT_TRUE(Near(pixel, 0xFF808080u, 1)) << std::hex << pixel;
}
} // namespace
