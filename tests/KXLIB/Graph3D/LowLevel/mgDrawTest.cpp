// The drawers, fonts and text on the real device: ring buffers and their lock flags, pixels of
// rectangles, textures, shapes and glyphs read back, glyph pages and their eviction under an injected
// clock, the vertex pool, measuring, copying text into textures and the text cache.
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgDrawDeviceFixture.h"

#include <algorithm>
#include <functional>
#include <set>

namespace
{
// The error codes the captures below listen for: reading a font file, finding no cell for a glyph,
// and making a page. The values lie above the positive range of int32_t, hence the casts.
constexpr int32_t kFontOpen = int32_t(0x8000010Au);
constexpr int32_t kFontDraw = int32_t(0x80000107u);
constexpr int32_t kFontInit = int32_t(0x80000108u);

using mgDraw = mgDrawDevice;

// Counts the pixels that are not black. It relies on Read having removed the top byte and on the
// test having cleared to black.
uint32_t Lit(const std::vector<uint32_t>& pixels)
{
    return uint32_t(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; }));
}

// A texture whose texel (x, y) is red x * 8, green y * 8, blue 255.
std::shared_ptr<mgTextureDx> Pattern(mgEngineDx& engine, uint32_t size)
{
    // Id 10 is A8R8G8B8, so a texel is the four bytes written below.
    std::shared_ptr<mgTextureDx> texture =
        engine.GetTextureCtrl()->CreateDynamicUnique(size, size, 10, 1, false);
    void* bits = nullptr;
    uint32_t pitch = 0;
    pl3DSurfaceDesc desc{};
    EXPECT_TRUE(texture->LockSurface(0, bits, pitch, desc));
    for (uint32_t y = 0; y < desc.height; ++y)
        for (uint32_t x = 0; x < desc.width; ++x)
        {
            // The mask makes red and green wrap every 32 texels; the tests look at no column past
            // 19, where red is 152. Blue is 255 everywhere, so no texel is black and Lit counts
            // every one that is drawn.
            const uint32_t v = 0xFF0000FFu | ((x * 8 & 0xFF) << 16) | ((y * 8 & 0xFF) << 8);
            std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * pitch + 4 * x, &v, 4);
        }
    texture->UnlockSurface();
    return texture;
}

// ---- the 2D drawer ----

TEST_F(mgDraw, LinesFillTheRingAndThe256thStartsAgainAtVertexZeroWithDiscard)
{
    ASSERT_TRUE(Open());
    mgDraw2D* draw = m_engine->GetDraw2D();
    const mgColor white(255, 255, 255, 255);
    // 255 lines of two vertices end at 510. One more would reach 512, so the next line starts the
    // ring again and leaves the position at 2.
    for (int32_t i = 0; i < 255; ++i)
        draw->DrawLine({1, 1}, {5, 1}, 0, white);
    EXPECT_EQ(draw->GetLinePosition(), 510u);
    // NOOVERWRITE promises the driver that vertices of earlier draws are left alone, so it need
    // not wait for them. That holds until the ring wraps; then DISCARD asks for fresh storage.
    EXPECT_EQ(draw->GetLastLockFlags(), uint32_t(pl3DLOCK_NOOVERWRITE));
    draw->DrawLine({1, 1}, {5, 1}, 0, white);
    EXPECT_EQ(draw->GetLinePosition(), 2u);
    EXPECT_EQ(draw->GetLastLockFlags(), uint32_t(pl3DLOCK_DISCARD));
}

TEST_F(mgDraw, RectanglesLightTheirBorderOrTheirWholeInsideAndNothingElse)
{
    ASSERT_TRUE(Open());
    mgDraw2D* draw = m_engine->GetDraw2D();
    const struct
    {
        bool filled;
        // Both corners belong to the rectangle, so it is 10 x 10: the border has 4 * 10 - 4 = 36
        // pixels, the whole has 100.
        uint32_t lit;
    } cases[] = {{false, 36}, {true, 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.filled);
        Clear();
        draw->DrawRect(mmPnt2<float>(10, 10), mmPnt2<float>(19, 19), 0, mgColor(255, 255, 255, 255), c.filled);
        const std::vector<uint32_t> pixels = Read();
        // Together with the loop below this also covers the inside of the outline: if all 36
        // border pixels are white and 36 are lit, nothing else is.
        EXPECT_EQ(Lit(pixels), c.lit);
        for (int32_t y = 10; y <= 19; ++y)
            for (int32_t x = 10; x <= 19; ++x)
            {
                const bool border = x == 10 || x == 19 || y == 10 || y == 19;
                if (border || c.filled)
                {
                    EXPECT_EQ(At(pixels, x, y), 0xFFFFFFu) << x << "," << y;
                }
            }
    }
}

TEST_F(mgDraw, PixelExactTexturesShowEachTexelOnItsPixel)
{
    ASSERT_TRUE(Open());
    mgDraw2D* draw = m_engine->GetDraw2D();
    const struct
    {
        // A texture larger than the rectangle shows its first 20 x 10 texels unscaled; one of the
        // same size is shown whole.
        uint32_t textureSize;
        int32_t w, h;
    } cases[] = {{64, 20, 10}, {4, 4, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.textureSize);
        std::shared_ptr<mgTextureDx> texture = Pattern(*m_engine, c.textureSize);
        Clear();
        // This rectangle is position and size, unlike the two corner points that DrawRect takes.
        draw->DrawTexture(mgDraw2D::Rect{5, 7, float(c.w), float(c.h)}, 0, texture.get(), true, nullptr);
        const std::vector<uint32_t> pixels = Read();
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                ASSERT_EQ(At(pixels, 5 + x, 7 + y), 0x0000FFu | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8)
                    << x << "," << y;
        EXPECT_EQ(Lit(pixels), uint32_t(c.w * c.h)) << "nothing outside the rectangle";
    }
}

TEST_F(mgDraw, TheQuadRingRestartsAtQuadZeroAfter128Quads)
{
    ASSERT_TRUE(Open());
    mgDraw2D* draw = m_engine->GetDraw2D();
    const mmPnt2<float> corners[4] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    const mmPnt2<float> uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int32_t i = 0; i < 128; ++i)
        draw->DrawTexturedQuad(corners, 0, uv, nullptr, nullptr);
    // The 128th quad still fits behind the others. The count runs from the last restart, so the
    // 129th quad leaves it at 1.
    EXPECT_EQ(draw->GetQuadCount(), 128u);
    EXPECT_EQ(draw->GetLastLockFlags(), uint32_t(pl3DLOCK_NOOVERWRITE));
    draw->DrawTexturedQuad(corners, 0, uv, nullptr, nullptr);
    EXPECT_EQ(draw->GetQuadCount(), 1u);
    EXPECT_EQ(draw->GetLastLockFlags(), uint32_t(pl3DLOCK_DISCARD));
}

TEST_F(mgDraw, LongPolylinesAreDrawnInPiecesThatFitTheRing)
{
    ASSERT_TRUE(Open());
    mgDraw2D* draw = m_engine->GetDraw2D();
    std::vector<mmPnt2<float>> points;
    // Rows of 60 points, 20 rows in all, so the whole line stays on the 64 x 64 window.
    for (int32_t i = 0; i < 1200; ++i)
        points.push_back({float(i % 60), float(i / 60)});
    const uint32_t before = m_engine->GetDrawCount();
    EXPECT_EQ(draw->DrawPolyline(points.data(), uint32_t(points.size()), 0, mgColor(255, 0, 0, 255)), 1200u);
    // Each later piece repeats the last point of the one before, so two pieces cover 511 + 510 =
    // 1021 points. The third takes the remaining 179 and the shared one.
    EXPECT_EQ(m_engine->GetDrawCount() - before, 3u) << "511 + 511 + the rest, each going on from the last point";
    draw->DrawPolygon(points.data(), uint32_t(points.size()), 0, mgColor(255, 0, 0, 255));
    // For the polygon, the check is that its writes ended inside the ring, not how many pieces it
    // took.
    EXPECT_LT(draw->GetPolygonPosition(), mgDraw2D::BUFFER_VERTICES);
}

// ---- the 3D drawer ----

TEST_F(mgDraw, ACubeWithBothAlphasZeroDrawsNothingAndASolidSphereShowsItsColour)
{
    ASSERT_TRUE(Open());
    mgDraw3D* draw = m_engine->GetDraw3D();
    // With view and projection at the identity, world positions are clip positions: x and y run
    // from -1 to 1 over the window, and z = 0.5 lies midway in the depth range.
    pl3DMatrix m{};
    for (int32_t i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    m_engine->GetDevice()->SetTransform(pl3DTS_VIEW, &m);
    m_engine->GetDevice()->SetTransform(pl3DTS_PROJECTION, &m);
    Clear();
    const uint32_t before = m_engine->GetPrimitiveCount();
    draw->DrawCube(mmPnt3<float>(0, 0, 0.5f), 0.5f, mgColor(255, 255, 255, 0), mgColor(255, 0, 0, 0));
    // The primitive count is compared as well as the pixels, since a fully transparent cube would
    // leave the screen black even if it were sent.
    EXPECT_EQ(m_engine->GetPrimitiveCount(), before);
    EXPECT_EQ(Lit(Read()), 0u);
    draw->DrawSphere(mmPnt3<float>(0, 0, 0.5f), 0.5f, mgColor(255, 0, 0, 255), 0);
    const std::vector<uint32_t> pixels = Read();
    EXPECT_EQ(At(pixels, kWidth / 2, kHeight / 2), 0xFF0000u);
    EXPECT_EQ(At(pixels, 1, 1), 0u) << "the corner is outside the sphere";
    draw->DrawCube(mmPnt3<float>(0, 0, 0.5f), 0.5f, mgColor(0, 255, 0, 255), mgColor(0, 0, 255, 128));
    // Counted from before the empty cube, so the first cube's zero is part of the sum: 112 for the
    // sphere and 24 for the second cube.
    EXPECT_EQ(m_engine->GetPrimitiveCount() - before, 112u + 12 + 9 + 3) << "sphere, faces, strip, edges";
}

// Lines and triangles each go on a 512-vertex ring: every call returns where the next write starts,
// and the call that would reach vertex 512 starts again at vertex 0 with DISCARD (the lines without
// a system lock either way). One draw call a call.
TEST_F(mgDraw, ThreeDimensionalLinesAndTrianglesFillTheirRingsAndSayWhereTheNextWriteStarts)
{
    ASSERT_TRUE(Open());
    mgDraw3D* draw = m_engine->GetDraw3D();
    const mgColor white(255, 255, 255, 255);
    const mmPnt3<float> t[3] = {{0, 0, 0.5f}, {0.1f, 0, 0.5f}, {0, 0.1f, 0.5f}};
    const struct
    {
        const char* name;
        // Wrapped as functions so that both kinds of primitive go through the same checks.
        std::function<uint32_t()> call;
        // The flags expected on top of NOOVERWRITE or DISCARD.
        uint32_t vertices, flags;
    } cases[] = {
        {"lines", [&] { return draw->DrawLine(t[0], t[1], white); }, 2, uint32_t(pl3DLOCK_NOSYSLOCK)},
        {"triangles", [&] { return draw->DrawTriangles(t, 3, white); }, 3, 0u},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 511 / 2 = 255 lines and 511 / 3 = 170 triangles; both end at vertex 510. The next line
        // would reach 512 and the next triangle 513, so both start again.
        const uint32_t calls = (mgDraw3D::BUFFER_VERTICES - 1) / c.vertices; // the last that fits
        uint32_t position = 0;
        const uint32_t draws = m_engine->GetDrawCount();
        for (uint32_t i = 0; i < calls; ++i)
            position = c.call();
        EXPECT_EQ(position, calls * c.vertices);
        EXPECT_EQ(m_engine->GetDrawCount() - draws, calls);
        EXPECT_EQ(draw->GetLastLockFlags(), uint32_t(pl3DLOCK_NOOVERWRITE) | c.flags);
        // The returned position is the end of what was just written, so after a restart it equals
        // the vertices of one call.
        EXPECT_EQ(c.call(), c.vertices) << "started again at vertex 0";
        EXPECT_EQ(draw->GetLastLockFlags(), uint32_t(pl3DLOCK_DISCARD) | c.flags);
    }
}

// The three shaders write colour but never alpha; lines blend by their alpha, and a wire shape drawn
// right after a line is still lit by its emissive colour alone: the shape's own colour, not the
// vertices' white. Lines leave the world at the identity, shapes at their placement.
TEST_F(mgDraw, ThreeDimensionalShapesShowTheirColourAndLinesBlendWithoutWritingAlpha)
{
    ASSERT_TRUE(Open());
    mgDraw3D* draw = m_engine->GetDraw3D();
    for (const auto& shader : {draw->GetLineShader(), draw->GetSolidShader(), draw->GetWireShader()})
    {
        ASSERT_TRUE(shader);
        // Starts with all four channels on, so a shader that does not set the state at all fails
        // the check too.
        uint32_t mask = 0xF;
        for (const auto& e : shader->GetPass(0)->GetStates().render)
            if (e.state == pl3DRS_COLORWRITEENABLE)
                mask = e.value;
        // The write mask has one bit a channel, red 1, green 2, blue 4 and alpha 8; 1 + 2 + 4 = 7
        // leaves alpha out.
        EXPECT_EQ(mask, 7u) << "red, green and blue";
    }
    pl3DMatrix m{};
    for (int32_t i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    m_engine->GetDevice()->SetTransform(pl3DTS_VIEW, &m);
    m_engine->GetDevice()->SetTransform(pl3DTS_PROJECTION, &m);
    Clear();
    // A half-transparent red line down the screen over black.
    draw->DrawLine(mmPnt3<float>(-0.5f, -1, 0.5f), mmPnt3<float>(-0.5f, 1, 0.5f), mgColor(255, 0, 0, 128));
    // Read between the two draws, because the sphere then replaces the world matrix. Its 0.5 below
    // is the sphere's size used as a scale.
    EXPECT_EQ(m_engine->GetWorldMatrix().m[0][0], 1.0f);
    draw->DrawSphere(mmPnt3<float>(0.3f, 0, 0.5f), 0.5f, mgColor(0, 255, 0, 255), 1);
    EXPECT_EQ(m_engine->GetWorldMatrix().m[0][0], 0.5f) << "the sphere's placement stays set";
    const std::vector<uint32_t> pixels = Read();
    uint32_t halfRed = 0, green = 0, other = 0;
    for (uint32_t p : pixels)
    {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        if (p == 0)
            continue;
        // Alpha 128 of 255 over black gives a red of about 128; two steps either way allow for
        // rounding.
        if (std::abs(r - 128) <= 2 && g == 0 && b == 0)
            ++halfRed;
        else if (r == 0 && g == 255 && b == 0)
            ++green;
        else
            ++other;
    }
    // The line runs down all 64 rows, so half of them is a cautious lower bound.
    EXPECT_GT(halfRed, 32u) << "the line, blended half over black";
    EXPECT_GT(green, 32u) << "the sphere's wire frame in its colour";
    // Holds because the shapes don't touch: the sphere spans x from -0.2 to 0.8 and the line
    // stands at -0.5. A white pixel, from the vertices' own colour, would be counted here.
    EXPECT_EQ(other, 0u);
}

// ---- fonts ----

TEST_F(mgDraw, UnreadableFontFilesAreReportedAndLeaveTheFontWithoutGlyphs)
{
    ASSERT_TRUE(Open());
    std::string good = DebugFontFile();
    std::vector<uint8_t> bytes;
    {
        fgFontFile font;
        std::string error;
        ASSERT_TRUE(fgMakeDebugFont(font, error));
        bytes = fgEncode(font);
    }
    // Writes a copy of the intact font with one change and returns its path. The capture is by
    // reference, but each call works on its own copy, so the changes don't add up.
    auto variant = [&](const char* name, auto change) {
        std::vector<uint8_t> b = bytes;
        change(b);
        fgWriteFile(name, b);
        return std::string(name);
    };
    const struct
    {
        std::string path;
        // Empty where the test asks for some report without fixing its text. The last change goes
        // to byte 32 + 2 * 191 = 414, counted with the debug font's 191 glyphs at two bytes each.
        std::string message;
    } cases[] = {
        {"missing.fnt", "can't open file missing.fnt"},
        {variant("v2.fnt", [](std::vector<uint8_t>& b) { b[0] = 2; }), "Incorrect font version, (v2.fnt)"},
        {variant("huge.fnt", [](std::vector<uint8_t>& b) { b[30] = 0xFF; }), ""},
        {variant("cut.fnt", [](std::vector<uint8_t>& b) { b.resize(200); }), ""},
        {variant("m.fnt", [&](std::vector<uint8_t>& b) { b[32 + 2 * 191] = 7; }), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        kxErrorCapture capture({kFontOpen});
        mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(c.path.c_str(), 256, 1, 3);
        // A file that can't be read still yields a font object, one without glyphs, so a caller
        // can't take a non-null pointer as a sign of success.
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetGlyphCount(), 0u);
        EXPECT_EQ(font->FindGlyph('A'), nullptr);
        // Has to stop the test when nothing was reported, since the first text is read next.
        ASSERT_FALSE(capture.Texts(kFontOpen).empty());
        if (!c.message.empty())
        {
            EXPECT_EQ(capture.Texts(kFontOpen)[0], c.message);
        }
        delete font;
    }
    mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(good.c_str(), 256, 1, 3);
    // The unchanged file still loads in full after the failures.
    EXPECT_EQ(font->GetGlyphCount(), 191u);
}

TEST_F(mgDraw, GlyphRectanglesOutsideTheBitmapOrLargerThanACellAreLeftOut)
{
    ASSERT_TRUE(Open());
    fgFontFile font;
    std::string error;
    ASSERT_TRUE(fgMakeDebugFont(font, error));
    font.rects[0] = {0, 0, uint16_t(font.width + 1), 4};   // past the row
    font.rects[1] = {5, 5, 5, 9};                          // empty
    font.rects[2] = {0, 60000, 4, 60004};                  // below the rows
    font.rects[3] = {0, 0, uint16_t(font.cellWidth + 1), 4}; // wider than a cell
    fgWriteFile("rects.fnt", fgEncode(font));
    kxErrorCapture capture({kFontOpen});
    mgFontDx* loaded = m_engine->GetFontCtrl()->LoadFont("rects.fnt", 256, 1, 3);
    // Each bad rectangle costs its own glyph and no more. The first four rectangles belong to the
    // codes 32 to 35.
    EXPECT_EQ(loaded->GetGlyphCount(), 191u - 4);
    for (uint16_t code : {32, 33, 34, 35})
        EXPECT_EQ(loaded->FindGlyph(code), nullptr) << code;
    // One report for the file, not one for each of the four glyphs.
    EXPECT_EQ(capture.Texts(kFontOpen).size(), 1u);
    EXPECT_TRUE(loaded->LoadChar('A'));
}

TEST_F(mgDraw, GlyphPagesFillThenEvictGlyphsUnusedForFiveSeconds)
{
    ASSERT_TRUE(Open());
    std::vector<uint16_t> codes;
    for (uint16_t c = 0; c < 800; ++c)
        codes.push_back(uint16_t(0x4000 + c));
    const std::string path = BlockFontFile("blocks.fnt", codes, 16, 16);
    mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(path.c_str(), 256, 1, 3);
    // A page is 256 pixels wide and a cell 16, so 16 x 16 = 256 cells. The last argument of
    // LoadFont allows three pages, which makes 768 cells for the 800 codes.
    ASSERT_EQ(font->GetCellsPerPage(), 256u);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_TRUE(font->LoadChar(codes[i]));
    EXPECT_EQ(font->GetPageCount(), 1u);
    ASSERT_TRUE(font->LoadChar(codes[256]));
    // The second page appears when the 257th glyph needs it, not ahead of time.
    EXPECT_EQ(font->GetPageCount(), 2u);
    for (uint32_t i = 257; i < 768; ++i)
        ASSERT_TRUE(font->LoadChar(codes[i]));
    EXPECT_EQ(font->GetPageCount(), 3u);
    // Every cell taken at t = 1000.
    const struct
    {
        int64_t now;
        // At 5000 the glyphs are 4000 ms old and none may go, so the load fails; at 7000 they are
        // 6000 ms old and one gives way.
        bool loads;
    } cases[] = {{5000, false}, {7000, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.now);
        m_clock.now = c.now;
        kxErrorCapture capture({kFontDraw});
        EXPECT_EQ(font->LoadChar(codes[768]), c.loads);
        EXPECT_EQ(capture.Has(kFontDraw, "mgFontDx::LoadChar -> unable to find a free position in any texture"),
                  !c.loads);
    }
    // The new glyph went into a cell that was taken before; no fourth page was made.
    EXPECT_EQ(font->GetPageCount(), 3u);
    // The evicted glyph gave its cell; no two resident glyphs share one.
    std::set<std::tuple<const void*, int, int>> cells;
    uint32_t resident = 0;
    for (uint16_t code : codes)
        if (const mgGlyph* g = font->FindGlyph(code); g && g->page)
        {
            ++resident;
            cells.insert({g->page, g->pageX, g->pageY});
        }
    EXPECT_EQ(resident, 768u);
    // The set drops equal positions, so reaching the resident count proves that each glyph has a
    // cell to itself.
    EXPECT_EQ(cells.size(), 768u);
}

TEST_F(mgDraw, APageWiderThanTheDeviceAllowsIsReportedAndShrunkWithCellsInside)
{
    // Set before Open so that the limit is there when the device is made; TearDown removes it.
    pl3DInterface::SetMaxTextureSizeOverride(128);
    ASSERT_TRUE(Open());
    std::vector<uint16_t> codes;
    for (uint16_t c = 0; c < 80; ++c)
        codes.push_back(uint16_t(0x100 + c));
    const std::string path = BlockFontFile("shrink.fnt", codes, 16, 16);
    mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(path.c_str(), 256, 1, 1);
    // Opened after LoadFont and still sees the report: the page is made when the first glyph is
    // loaded, not with the font.
    kxErrorCapture capture({kFontInit});
    ASSERT_TRUE(font->LoadChar(codes[0]));
    EXPECT_TRUE(capture.Has(kFontInit, "mgFontDx::CreateTexture() ERROR, Texture size too big"));
    ASSERT_EQ(font->GetPageCount(), 1u);
    EXPECT_EQ(font->GetPage(0)->width, 128u);
    // 128 pixels instead of the 256 asked for. The cells keep their 16 pixels, so the page has 8 x
    // 8 = 64 of them, not 256.
    EXPECT_FLOAT_EQ(font->GetPage(0)->scale, 0.5f);
    EXPECT_EQ(font->GetCellsPerPage(), 64u);
    for (uint32_t i = 1; i < 64; ++i)
        ASSERT_TRUE(font->LoadChar(codes[i]));
    for (uint32_t i = 0; i < 64; ++i)
    {
        const mgGlyph* g = font->FindGlyph(codes[i]);
        EXPECT_LE(g->pageX + 16, 128);
        EXPECT_LE(g->pageY + 16, 128);
    }
    // The clock has not moved, so no glyph is old enough to evict, and the font may have one page
    // only.
    EXPECT_FALSE(font->LoadChar(codes[64])) << "one page, every glyph fresh";
}

TEST_F(mgDraw, TheVertexPoolHandsOutWholeRequestsBlockByBlock)
{
    ASSERT_TRUE(Open());
    mgFontVBPool pool;
    // A value that no expected answer has, so an offset of 0 is known to have been written by
    // Alloc.
    uint32_t offset = 99;
    for (uint32_t i = 0; i < 5; ++i)
    {
        ASSERT_NE(pool.Alloc(600, offset), nullptr);
        EXPECT_EQ(offset, 600 * i);
        // Alloc says where a request would go and Advance takes the space. The offsets 0, 600,
        // 1200 and so on come out right because each Alloc is followed by one Advance of the same
        // count.
        pool.Advance(600);
    }
    // A block holds 3072 vertices and 3000 are taken, so the sixth request opens a second block at
    // offset 0. The 72 vertices left over stay unused.
    mgVBDx* sixth = pool.Alloc(600, offset);
    ASSERT_NE(sixth, nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(pool.Alloc(3073, offset), nullptr) << "a request never spans two blocks";
    // Reset goes back to the start of the first block and keeps the blocks already made, so the
    // count below is still 2.
    pool.Reset();
    EXPECT_NE(pool.Alloc(3072, offset), nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
}

TEST_F(mgDraw, ARequestEndingAtABlocksEndStaysInThatBlock)
{
    ASSERT_TRUE(Open());
    const struct
    {
        uint32_t before; // vertices handed out earlier in the frame
        uint32_t count;
        uint32_t offset;
        // 3000 + 72 ends exactly at 3072 and stays; 3000 + 73 is one vertex too many and moves to
        // a new block at offset 0.
        uint32_t blocks;
    } cases[] = {{0, 3072, 0, 1}, {3000, 72, 3000, 1}, {3000, 73, 0, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.count));
        mgFontVBPool pool;
        uint32_t offset = 99;
        mgVBDx* first = nullptr;
        if (c.before)
        {
            first = pool.Alloc(c.before, offset);
            pool.Advance(c.before);
        }
        mgVBDx* block = pool.Alloc(c.count, offset);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(pool.GetBlockCount(), c.blocks);
        if (first)
        {
            // The same block comes back exactly when the pool has one. Without an earlier request
            // there is nothing to compare with.
            EXPECT_EQ(block == first, c.blocks == 1);
        }
    }
}

// ---- text ----

TEST_F(mgDraw, ALineFeedStartsTheNextLineAtTheStartingX)
{
    ASSERT_TRUE(Open());
    const std::string path = BlockFontFile("abc.fnt", {'A', 'B', 'C'}, 8, 16);
    mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(path.c_str(), 256, 1, 3);
    Clear();
    const mgColor white(255, 255, 255, 255);
    // With 8 x 16 blocks A covers x 10 to 17 and B 18 to 25 on rows 20 to 35. The line feed adds
    // 16 to y and returns to x = 10, so C covers rows 36 to 51.
    font->DrawTextA(10, 20, 0, &white, "AB\nC", 0);
    const std::vector<uint32_t> pixels = Read();
    EXPECT_EQ(At(pixels, 10, 36), 0xFFFFFFu) << "C's top-left";
    EXPECT_EQ(At(pixels, 17, 51), 0xFFFFFFu) << "C's bottom-right";
    EXPECT_EQ(At(pixels, 18, 36), 0u) << "nothing right of C";
    EXPECT_EQ(At(pixels, 25, 20), 0xFFFFFFu) << "B on the first line";
    // Three blocks of 128 pixels; the line feed itself draws nothing.
    EXPECT_EQ(Lit(pixels), 3u * 8 * 16);
}

TEST_F(mgDraw, GlyphsAlternatingBetweenTwoPagesCostOneDrawCallEach)
{
    ASSERT_TRUE(Open());
    const std::string path = BlockFontFile("two.fnt", {'A', 'B'}, 16, 16);
    mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(path.c_str(), 16, 1, 2); // one cell a page
    const mgColor white(255, 255, 255, 255);
    uint32_t before = m_engine->GetDrawCount();
    font->DrawTextA(0, 0, 0, &white, "ABAB", 0);
    EXPECT_EQ(font->GetPageCount(), 2u);
    // A draw call uses one page, and here every glyph sits on another page than the one before it,
    // so runs can't be joined. Four glyphs from the same page, below, go out in one call.
    EXPECT_EQ(m_engine->GetDrawCount() - before, 4u);
    before = m_engine->GetDrawCount();
    font->DrawTextA(0, 0, 0, &white, "AAAA", 0);
    EXPECT_EQ(m_engine->GetDrawCount() - before, 1u);
}

TEST_F(mgDraw, TextsLongerThanABlockAreDrawnWhole)
{
    ASSERT_TRUE(Open(64, 64));
    // Glyphs of a single pixel, so the lit pixels count the characters drawn, and a piece lost or
    // drawn over another shows up.
    const std::string path = BlockFontFile("x.fnt", {'x'}, 1, 1);
    mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(path.c_str(), 16, 1, 1);
    std::string text;
    for (int32_t row = 0; row < 20; ++row)
        text += std::string(60, 'x') + "\n";
    Clear();
    const mgColor white(255, 255, 255, 255);
    font->DrawTextA(1, 1, 0, &white, text.c_str(), 0); // 1220 characters, three pieces
    // The 20 line feeds are among the characters but light nothing, so 1200 pixels remain.
    EXPECT_EQ(Lit(Read()), 20u * 60);
}

TEST_F(mgDraw, MeasuringCountsLinesAndAnswersEFailForANullText)
{
    ASSERT_TRUE(Open());
    mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(DebugFontFile().c_str(), 256, 1, 3);
    int32_t extent[2] = {0, 0};
    // The answer is E_FAIL for a missing text and equally for a missing place to put the result.
    EXPECT_EQ(font->GetTextExtent(nullptr, extent, 0, ~0u), int32_t(0x80004005));
    EXPECT_EQ(font->GetTextExtent(u"ab", nullptr, 0, ~0u), int32_t(0x80004005));
    const struct
    {
        const char16_t* text;
        uint32_t maxChars;
        // Glyphs are 8 wide and the widest line counts: "defgh" gives 40. CR and LF each start a
        // line, so "ab\r\ncd" has three. With maxChars 2 the measuring stops before the line feed.
        // The control codes 0x01 and 0x7F add no width, which leaves 16 for a and b.
        int32_t width, lines;
    } cases[] = {{u"ab\r\ncd", ~0u, 16, 3}, {u"abc", ~0u, 24, 1}, {u"abc\ndefgh", ~0u, 40, 2}, {u"abc\ndefgh", 2, 16, 1},
                 {u"a\x01" u"b\x7F", ~0u, 16, 1}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(font->GetTextExtent(c.text, extent, 0, c.maxChars), 0);
        EXPECT_EQ(extent[0], c.width);
        // A line of this font is 18 high, and the height grows with the lines, not with the
        // glyphs.
        EXPECT_EQ(extent[1], 18 * c.lines);
    }
    // A size of 28 is twice the font's nominal 14, so three glyphs of 8 become 3 * 8 * 2 = 48.
    EXPECT_EQ(font->GetTextExtent(u"abc", extent, 28, ~0u), 0);
    EXPECT_EQ(extent[0], 48) << "twice the nominal size, twice as wide";
}

TEST_F(mgDraw, HiInWhiteLightsOnlyItsGlyphRectanglesWithTheCoverageAsAlpha)
{
    ASSERT_TRUE(Open());
    mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(DebugFontFile().c_str(), 256, 1, 3);
    Clear();
    const mgColor white(255, 255, 255, 255);
    font->DrawTextA(10, 10, 0, &white, "Hi", 0);
    const std::vector<uint32_t> pixels = Read();
    uint32_t lit = 0, partial = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
        {
            const uint32_t p = At(pixels, x, y);
            if (!p)
                continue;
            ++lit;
            // Two glyphs, each 8 wide and 18 high, starting at (10, 10); the right and bottom
            // bounds are exclusive.
            EXPECT_TRUE(x >= 10 && x < 26 && y >= 10 && y < 28) << x << "," << y;
            const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
            EXPECT_TRUE(r == g && g == b) << "grey: white blended by coverage";
            partial += r < 0xF0 ? 1 : 0;
        }
    EXPECT_GT(lit, 20u);
    EXPECT_GT(partial, 0u) << "edges are blended by their coverage";
}

// The 2D and text passes blend by their colour's alpha whatever pass ran before them: blending is on
// in the state defaults, which every pass start brings back for the states it does not set.
TEST_F(mgDraw, TwoDimensionalAndTextPassesBlendAfterAPassThatDidNot)
{
    ASSERT_TRUE(Open());
    mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(DebugFontFile().c_str(), 256, 1, 3);
    ASSERT_NE(font, nullptr);
    const mgColor halfWhite(255, 255, 255, 128);
    const struct
    {
        const char* what;
        std::function<void()> draw;
    } cases[] = {
        {"a filled rectangle",
         [&] { m_engine->GetDraw2D()->DrawRect(mmPnt2<float>(10, 10), mmPnt2<float>(29, 29), 0, halfWhite, true); }},
        {"a text", [&] { font->DrawTextA(10, 10, 0, &halfWhite, "HH", 0); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A pass that turns blending off runs first.
        shdShader opaque;
        auto pass = std::make_shared<shdPass>();
        // Leaves blending off on the device, which is the state the drawing below has to recover
        // from.
        pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
        opaque.AddPass(pass);
        opaque.Begin(nullptr);
        opaque.RenderPass(0);
        opaque.End();
        Clear();
        c.draw();
        uint32_t brightest = 0;
        for (uint32_t p : Read())
            brightest = std::max(brightest, p & 0xFF);
        // Half of white over black is near 0x80. Without blending the value would be 0xFF, and
        // with nothing drawn 0. The brightest pixel is used because the edges of glyphs are dimmer
        // through their coverage.
        EXPECT_GT(brightest, 0x60u) << "drawn";
        EXPECT_LT(brightest, 0xA0u) << "half of white over black";
    }
}

TEST_F(mgDraw, DrawTxtCopiesGlyphPixelsClippedToTheTargetAndReportsUnknownCodes)
{
    ASSERT_TRUE(Open());
    mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(DebugFontFile().c_str(), 256, 1, 3);
    // The two texel layouts the test reads back: four bytes with eight bits of alpha, and two
    // bytes with alpha in the top four bits. The font is shared by both rounds, which matters for
    // the report below.
    for (int32_t format : {10, 7})
    {
        SCOPED_TRACE(format);
        std::shared_ptr<mgTextureDx> target = m_engine->GetTextureCtrl()->CreateDynamicUnique(32, 16, format, 1, false);
        ASSERT_EQ(target->GetFormat(), format);
        const mgColor red(255, 0, 0, 255);
        kxErrorCapture capture({kxERR_ASSERT});
        // Starting at x = -4 cuts the first W at the left edge, and the text runs on past the 32
        // pixels of the target. Between the first two W stands 0x4E2D, which is 20013 and not in
        // the font.
        font->DrawTxt(-4, 2, &red, u"W\x4E2DW W W", target.get(), 0, 0);
        // Said the first time the font meets the code, not again.
        EXPECT_EQ(capture.Has(kxERR_ASSERT, "Error in mgFontDx::DrawTxt -> Unknown character, Unicode value = 20013"),
                  format == 10);
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        ASSERT_TRUE(target->LockSurface(0, bits, pitch, desc));
        uint32_t body = 0;
        for (uint32_t y = 0; y < desc.height; ++y)
            for (uint32_t x = 0; x < desc.width; ++x)
            {
                const uint8_t* p = static_cast<const uint8_t*>(bits) + size_t(y) * pitch;
                if (format == 10)
                {
                    uint32_t v;
                    std::memcpy(&v, p + 4 * x, 4);
                    if (v >> 24)
                    {
                        // Every covered texel has the full text colour; coverage changes the alpha
                        // and does not darken the red.
                        EXPECT_EQ(v & 0x00FFFFFF, 0xFF0000u);
                        EXPECT_EQ((v >> 24) & 0x0F, 0u) << "coverage in the high four bits";
                        ++body;
                    }
                }
                else
                {
                    uint16_t v;
                    std::memcpy(&v, p + 2 * x, 2);
                    // Looks at the colour bits and leaves out the top four, so the alpha of the
                    // 16-bit layout is not checked here.
                    if (v & 0x0FFF)
                    {
                        EXPECT_EQ(v & 0x0FFF, 0x0F00);
                        ++body;
                    }
                }
            }
        target->UnlockSurface();
        EXPECT_GT(body, 10u);
    }
}

namespace
{
// The limiter takes its clock as a plain function, which can't carry a test's state, so the time
// is kept beside it.
uint64_t g_fontReportMs = 0;
uint64_t FontReportClock()
{
    return g_fontReportMs;
}
} // namespace

// A chat line of a script the font lacks, from a player who sends new ones without end: a few codes
// are said in a window, the rest counted in one line once it is over; a code met again says nothing.
TEST_F(mgDraw, UnknownCodesOfManyTextsAreSaidWithinTheFontsLimit)
{
    ASSERT_TRUE(Open());
    mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(DebugFontFile().c_str(), 256, 1, 3);
    std::shared_ptr<mgTextureDx> target = m_engine->GetTextureCtrl()->CreateDynamicUnique(32, 16, 10, 1, false);
    g_fontReportMs = 1000;
    // This clock is separate from the fixture's m_clock, so windows of reports pass without ageing
    // glyphs.
    font->GetReportLimiter().SetClock(&FontReportClock);
    kxErrorCapture capture({kxERR_ASSERT});
    std::u16string hebrew;
    for (char16_t c = 0x5D0; c < 0x5D0 + 20; ++c)
        hebrew.push_back(c);
    // The first draw meets all 20 codes; the other four meet them again and add nothing to the
    // reports or to the count.
    for (int i = 0; i < 5; ++i)
        font->DrawTxt(0, 0, nullptr, hebrew.c_str(), target.get(), 0, 0);
    std::vector<std::string> expected;
    // The codes said are the first ones in the order of the text.
    for (int32_t code = 0x5D0; code < 0x5D0 + int32_t(kxReportLimiter::SAID_PER_WINDOW); ++code)
        expected.push_back("Error in mgFontDx::DrawTxt -> Unknown character, Unicode value = " + std::to_string(code));
    EXPECT_EQ(capture.Texts(kxERR_ASSERT), expected);
    g_fontReportMs += kxReportLimiter::FIRST_WINDOW_MS;
    // Moving the clock says nothing by itself; the summary comes out with the next text drawn. It
    // counts the codes held back, 20 less those said, not the number of times they were drawn.
    font->DrawTxt(0, 0, nullptr, hebrew.c_str(), target.get(), 0, 0);
    expected.push_back("Error in mgFontDx::DrawTxt -> " + std::to_string(20 - kxReportLimiter::SAID_PER_WINDOW) +
                       " more unknown characters not said");
    EXPECT_EQ(capture.Texts(kxERR_ASSERT), expected);
    font->GetReportLimiter().SetClock(nullptr);
}

TEST_F(mgDraw, TheTextCacheKeepsDrawnTextsFreesUnusedOnesAndFallsBackWhenFullOrTooWide)
{
    ASSERT_TRUE(Open());
    mgFontCtrl* fonts = m_engine->GetFontCtrl();
    mgFontDx* font = fonts->LoadFont(DebugFontFile().c_str(), 256, 1, 3);
    // The same file loaded a second time gives a separate font, needed for the check on the key
    // below.
    mgFontDx* other = fonts->LoadFont(DebugFontFile().c_str(), 256, 1, 3);
    const mgColor white(255, 255, 255, 255);
    mgFontCtrl::CacheEntry* first = fonts->FindOrFillCacheEntry(*font, &white, u"Fire", 0);
    ASSERT_NE(first, nullptr);
    // Four glyphs, each 8 wide.
    EXPECT_EQ(first->width, 32u);
    // The same pointer means that the text was found, not filled again.
    EXPECT_EQ(fonts->FindOrFillCacheEntry(*font, &white, u"Fire", 0), first);
    EXPECT_NE(fonts->FindOrFillCacheEntry(*font, &white, u"fire", 0), first) << "case matters";
    EXPECT_NE(fonts->FindOrFillCacheEntry(*other, &white, u"Fire", 0), first) << "the key holds the font";
    // Drawn through the cache: one quad, the text's pixels.
    Clear();
    font->DrawCachedTextW(4, 4, 0, &white, u"Fire", 0);
    EXPECT_GT(Lit(Read()), 20u);
    // Unused for over 500 ms: free at the next expiry, with its texture.
    const std::shared_ptr<mgTextureDx> texture = first->texture;
    // The draw at 1501 renews the entry's time. The expiry at 1901 finds it 400 ms old and keeps
    // it; the one at 2402 finds it 901 ms old and frees it.
    m_clock.now += 501;
    font->DrawCachedTextW(4, 4, 0, &white, u"Fire", 0); // drawn again: kept
    m_clock.now += 400;
    fonts->ExpireCachedTexts();
    EXPECT_EQ(first->text, u"Fire");
    m_clock.now += 501;
    fonts->ExpireCachedTexts();
    EXPECT_TRUE(first->text.empty());
    EXPECT_EQ(first->time, mgFontDx::STALE);
    // A freed entry loses its text and its time but holds on to the texture object, ready for the
    // next text.
    EXPECT_EQ(first->texture, texture);
    // Sixteen held: a seventeenth falls back; so does a text wider than the cache.
    for (int32_t i = 0; i < 16; ++i)
    {
        std::u16string text = u"text ";
        text += char16_t('a' + i);
        // All sixteen fit because the expiry above also freed the entries for "fire" and for the
        // other font, last used at 1000.
        ASSERT_NE(fonts->FindOrFillCacheEntry(*font, &white, text.c_str(), 0), nullptr) << i;
    }
    // Null, not an old entry thrown out: all sixteen are in use, and a caller has to be ready to
    // draw without the cache.
    EXPECT_EQ(fonts->FindOrFillCacheEntry(*font, &white, u"seventeenth", 0), nullptr);
    fonts->SetCacheSize(1024, 32);
    m_clock.now += 1000;
    // Frees the sixteen first, so that the null below can come from the width alone: 129 * 8 =
    // 1032 is more than 1024.
    fonts->ExpireCachedTexts();
    const std::u16string wide(129, u'W'); // 129 x 8 pixels
    EXPECT_EQ(fonts->FindOrFillCacheEntry(*font, &white, wide.c_str(), 0), nullptr);
    const uint32_t before = m_engine->GetDrawCount();
    font->DrawCachedTextW(0, 0, 0, &white, wide.c_str(), 0);
    EXPECT_GE(m_engine->GetDrawCount() - before, 1u) << "drawn as quads instead";
}
// A text drawn through the cache fades with its colour's alpha, as the same text drawn glyph by glyph.
TEST_F(mgDraw, ACachedTextFadesWithItsColoursAlpha)
{
    ASSERT_TRUE(Open());
    mgFontDx* font = m_engine->GetFontCtrl()->LoadFont(DebugFontFile().c_str(), 256, 1, 3);
    const auto brightest = [this, font](const mgColor& colour) {
        // Each measurement starts from black, so the fainter text is not laid over the brighter
        // one.
        Clear();
        font->DrawCachedTextW(4, 4, 0, &colour, u"Fire", 0);
        uint32_t most = 0;
        for (uint32_t p : Read())
            most = std::max(most, (p >> 16) & 0xFFu);
        return most;
    };
    const uint32_t opaque = brightest(mgColor(255, 255, 255, 255));
    // Alpha 64 is about a quarter of 255, so the result should lie well below half of the opaque
    // one.
    const uint32_t faded = brightest(mgColor(255, 255, 255, 64));
    EXPECT_GT(opaque, 200u);
    EXPECT_LT(faded, opaque / 2) << "a fading text is drawn at full strength";
    EXPECT_GT(faded, 0u);
}
// The cached texture holds the glyphs' coverage and the text's red, green and blue: a text fading in
// or out keeps its entry; another colour is filled into an entry of its own, with its colour; a free
// entry filled with a shorter text keeps none of the longer text's pixels.
TEST_F(mgDraw, TheTextCacheKeysTextsByTheirColourWithoutItsAlpha)
{
    ASSERT_TRUE(Open());
    mgFontCtrl* fonts = m_engine->GetFontCtrl();
    mgFontDx* font = fonts->LoadFont(DebugFontFile().c_str(), 256, 1, 3);
    // The colours of the entry's texels that carry a glyph's body, and where the last one is.
    const auto bodies = [](const mgFontCtrl::CacheEntry& entry, uint32_t& right) {
        std::set<uint32_t> colours;
        // One past the last coloured column, so it can be compared with a width; it stays 0 when
        // no texel has colour.
        right = 0;
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        EXPECT_TRUE(entry.texture->LockSurface(0, bits, pitch, desc));
        for (uint32_t y = 0; y < desc.height; ++y)
            for (uint32_t x = 0; x < desc.width; ++x)
            {
                uint32_t v = 0;
                std::memcpy(&v, static_cast<uint8_t*>(bits) + size_t(y) * pitch + 4 * x, 4);
                // Tells body from background by colour alone, which works as long as the text
                // colour is not black.
                if (v & 0x00FFFFFFu)
                {
                    colours.insert(v & 0x00FFFFFFu);
                    right = std::max(right, x + 1);
                }
            }
        entry.texture->UnlockSurface();
        return colours;
    };
    // The first two differ in alpha alone, and the colour stored for both is 0xFF8000.
    const mgColor orange(255, 128, 0, 255), fading(255, 128, 0, 96), blue(0, 0, 255, 255);
    mgFontCtrl::CacheEntry* opaque = fonts->FindOrFillCacheEntry(*font, &orange, u"Water", 0);
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(fonts->FindOrFillCacheEntry(*font, &fading, u"Water", 0), opaque) << "the alpha is not in the texture";
    uint32_t right = 0;
    // Comparing the whole set shows that the text colour is there and that no second shade is.
    EXPECT_EQ(bodies(*opaque, right), std::set<uint32_t>{0xFF8000u});
    mgFontCtrl::CacheEntry* other = fonts->FindOrFillCacheEntry(*font, &blue, u"Water", 0);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, opaque);
    EXPECT_EQ(bodies(*other, right), std::set<uint32_t>{0x0000FFu});
    // Read again after the blue text was filled, so two entries sharing one texture would be
    // noticed.
    EXPECT_EQ(bodies(*opaque, right), std::set<uint32_t>{0xFF8000u}) << "the first entry unchanged";
    // Both freed; the next text takes the first free entry, a texture that held "Water".
    m_clock.now += 1000;
    fonts->ExpireCachedTexts();
    mgFontCtrl::CacheEntry* shorter = fonts->FindOrFillCacheEntry(*font, &blue, u"W", 0);
    // Getting the first entry back is what makes the next check mean something: its texture held
    // five glyphs, 40 pixels wide, and now has to end within the width of one.
    ASSERT_EQ(shorter, opaque);
    EXPECT_EQ(bodies(*shorter, right), std::set<uint32_t>{0x0000FFu});
    EXPECT_LE(right, shorter->width) << "nothing left of the longer text";
}
} // namespace

// Writes the seed corpus of the font fuzz target with the font generator:
//   BRIGADE_SEED_DIR=<tests/fuzz/corpus> test_mgDraw --gtest_also_run_disabled_tests
//     --gtest_filter='*WriteFontFuzzSeeds*'   (one command line)
#include <cstdlib>
#include <filesystem>

namespace
{
// Disabled because it writes files and needs a folder from the environment; without
// BRIGADE_SEED_DIR it stops before touching the disk.
TEST(mgDrawSeeds, DISABLED_WriteFontFuzzSeeds)
{
    const char* root = std::getenv("BRIGADE_SEED_DIR");
    ASSERT_NE(root, nullptr);
    const std::filesystem::path folder = std::filesystem::path(root) / "font";
    // Makes the missing parents too and accepts a folder that is already there, so the seeds can
    // be written again over the old ones.
    std::filesystem::create_directories(folder);
    fgFontFile font;
    std::string error;
    // The small seed has five codes, among them a blank, a line feed and one above 127; the full
    // debug font follows as the large one.
    ASSERT_TRUE(fgRender(fgDefaultFace(), 8, 10, {'A', 'b', ' ', '\n', 0xE9}, font, error)) << error;
    ASSERT_TRUE(fgWriteFile((folder / "small.fnt").string(), fgEncode(font)));
    ASSERT_TRUE(fgMakeDebugFont(font, error)) << error;
    ASSERT_TRUE(fgWriteFile((folder / "debug.fnt").string(), fgEncode(font)));
}
} // namespace
