// The overlay drawn on the real device, pixels read back: backs and borders of widgets, the sprite
// batch (cropped frames, batches cut by texture changes with the texts between them, pages of more
// quads than one buffer holds) and the measuring of texts.
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"
#include "KXLIB/OverlayWidget/moWidgetVScrollBar.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgDrawDeviceFixture.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace
{
// Draws widgets, or quads and texts given straight to the graphics catalogue, on a real device and
// compares the pixels read back with colours worked out by hand. Tests of widgets go through
// Frame, which updates and renders the manager; tests of the catalogue bracket their calls
// themselves: BeginScene, BeginFrame, the drawing, EndFrame, Flush, EndScene, then Read.
// OpenOverlay has to succeed before either, as it opens the device and creates the vertex buffer
// the quads go into. Textures are mostly made in memory and attached to catalogue entries, so
// their texels are known exactly.
class moOverlayDraw : public mgDrawDevice
{
protected:
    // The order matters: the vertex buffer needs an open device and the manager's catalogue. Tests
    // wrap the call in ASSERT_TRUE, so a failure at either end stops them before they draw.
    bool OpenOverlay()
    {
        if (!Open())
            return false;
        manager.Init();
        return manager.GetGraphicCtrl()->CreateVertexBuffer();
    }
    // The manager goes first, while the device that its vertex buffer was created on is still
    // open; the base class closes up after it.
    void TearDown() override
    {
        manager.Shutdown();
        mgDrawDevice::TearDown();
    }
    // A texture whose texel (x, y) is the colour of the function (0xAARRGGBB).
    template <class F> std::shared_ptr<mgTextureDx> Texture(uint32_t size, F colour)
    {
        std::shared_ptr<mgTextureDx> texture = m_engine->GetTextureCtrl()->CreateDynamicUnique(size, size, 10, 1, false);
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this
        // function has one to return.
        EXPECT_TRUE(texture->LockSurface(0, bits, pitch, desc));
        for (uint32_t y = 0; y < desc.height; ++y)
            for (uint32_t x = 0; x < desc.width; ++x)
            {
                const uint32_t v = colour(x, y);
                // Rows are addressed by the pitch, which may be larger than 4 bytes times the
                // width; writing the texels in one run could shift every row after the first.
                std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * pitch + 4 * x, &v, 4);
            }
        texture->UnlockSurface();
        return texture;
    }
    // A catalogue entry drawn from the whole of a page texture.
    int32_t PackedEntry(const std::shared_ptr<mgTextureDx>& page)
    {
        // The database section gives the entry just a size. The placement and the page are added
        // by hand, which makes the entry draw from the given texture instead of an image file.
        // Names count up from ENTRY0 in each test, so a test that makes a single entry can set it
        // on a widget as "ENTRY0"; some tests assert index 0 to be sure of that.
        moGraphicCtrl* catalogue = manager.GetGraphicCtrl();
        const std::string name = "ENTRY" + std::to_string(m_entries++);
        const std::string file = name + ".ini";
        // The stream is a temporary: it closes at the end of this statement, so the file is
        // complete when Load reads it.
        std::ofstream(file) << "[" << name << "]\nSIZE = 0 0 16 16\n";
        EXPECT_TRUE(catalogue->Load(file.c_str()));
        const int32_t index = catalogue->FindTexture(name.c_str());
        moGraphicTexture* entry = catalogue->GetTexture(index);
        entry->placements.push_back(moUVRect{0.0f, 0.0f, 1.0f, 1.0f});
        entry->pages.push_back(page);
        return index;
    }
    // Every glyph is a solid block of 4 x 8 pixels, so the tests can work out widths and positions
    // of texts: "ab" is 8 wide. Only these four characters have a glyph. The call also writes
    // blocks.fnt, which the tests then ask the font table for by name, so it has to come before
    // GetFont.
    mgFontDx* BlockFont()
    {
        const std::string path = BlockFontFile("blocks.fnt", {'a', 'b', 'c', 'X'}, 4, 8);
        return m_engine->GetFontCtrl()->LoadFont(path.c_str(), 256, 0, 3);
    }
    // The widget hangs directly under the root and the manager keeps it; the pointer is for
    // setting it up. Widgets made later are drawn later.
    moWidget* Make(float x, float y, float width, float height)
    {
        moWidget* widget = manager.GetWidget(manager.CreateWidget(manager.GetRoot()));
        widget->SetVisibleEnabled(true);
        widget->SetSize(width, height);
        widget->Move(x, y, false);
        return widget;
    }
    // One complete picture: the target is cleared first, so nothing of the frame before can
    // satisfy a pixel check. Drawing has to stay between BeginScene and EndScene.
    void Frame()
    {
        Clear();
        m_engine->GetDevice()->BeginScene();
        manager.Update();
        manager.Render();
        m_engine->GetDevice()->EndScene();
    }

    moWidgetManager manager;
    int32_t m_entries = 0;
};

// Pixels read back carry no alpha, so these have 24 bits, and 0 stands for the cleared background.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Text glyphs blend at their edges: each channel within 16 of white.
bool NearWhite(uint32_t pixel)
{
    return (pixel >> 16 & 0xFF) >= 0xEF && (pixel >> 8 & 0xFF) >= 0xEF && (pixel & 0xFF) >= 0xEF;
}
} // namespace

TEST_F(moOverlayDraw, BackFillsInsideOneAndBorderOutlinesUpToTheFarEdge)
{
    // A widget at 10 of width 10 has its back on the pixels 11 to 19, while the border of one at
    // 30 covers 30 to 40, which is eleven pixels. The checks sit on both sides of each of these
    // edges.
    ASSERT_TRUE(OpenOverlay());
    moWidget* back = Make(10, 10, 10, 10);
    back->SetBackColor(255, 0, 0, 255);
    moWidget* border = Make(30, 30, 10, 10);
    border->SetBorderColor(0, 255, 0, 255);
    Frame();
    const auto pixels = Read();
    EXPECT_EQ(At(pixels, 11, 11), kRed);
    EXPECT_EQ(At(pixels, 19, 19), kRed);
    EXPECT_EQ(At(pixels, 10, 15), 0u) << "inset by one pixel";
    EXPECT_EQ(At(pixels, 20, 15), 0u);
    EXPECT_EQ(At(pixels, 30, 35), kGreen);
    EXPECT_EQ(At(pixels, 40, 35), kGreen) << "the outline reaches x + width";
    EXPECT_EQ(At(pixels, 35, 35), 0u) << "the inside stays undrawn";
}

TEST_F(moOverlayDraw, BatchedBacksBordersAndRectsGiveThePixelsOfThe2DDrawer)
{
    ASSERT_TRUE(OpenOverlay());
    moGraphicCtrl* catalogue = manager.GetGraphicCtrl();
    // The narrow cases follow from the back's inset of one pixel: at x = 5 with width 1 it would
    // run from 6 to 5, with width 2 from 6 to 6. The batch has to give the same pixels as the 2D
    // drawer even there.
    struct Case
    {
        const char* what;
        float rect[4];
        uint32_t colour; // ARGB
    } const cases[] = {
        {"opaque", {2, 2, 10, 8}, 0xFF20C040},
        {"translucent: the outline blends again over the fill", {3, 4, 9, 9}, 0x80FFFFFF},
        {"one pixel wide: the back runs right to left", {5, 1, 1, 10}, 0xC0FF8000},
        {"two pixels wide: the back's sides meet", {5, 1, 2, 10}, 0xC0FF8000},
        {"fractional", {2.3f, 4.7f, 10.4f, 8.6f}, 0xC04080FF},
    };
    enum Shape { BACK, BORDER, FILLED, OUTLINE };
    for (const Case& c : cases)
        for (Shape shape : {BACK, BORDER, FILLED, OUTLINE})
        {
            SCOPED_TRACE(testing::Message() << c.what << ", shape " << shape);
            moWidgetStyle style;
            style.SetBackColor(c.colour >> 16, c.colour >> 8, c.colour, c.colour >> 24);
            style.SetBorderColor(c.colour >> 16, c.colour >> 8, c.colour, c.colour >> 24);
            // Draws one shape, moved right by dx. The same calls reach the 2D drawer or the sprite
            // batch depending on whether the catalogue's frame is open, which is what the
            // comparison relies on.
            auto draw = [&](float dx) {
                const float r[4] = {c.rect[0] + dx, c.rect[1], c.rect[2], c.rect[3]};
                switch (shape)
                {
                case BACK: style.DrawBack(r, 0.5f); break;
                case BORDER: style.DrawBorder(r, 0.5f); break;
                case FILLED: moWidgetStyle::DrawRect(r, 0.5f, c.colour, true); break;
                case OUTLINE: moWidgetStyle::DrawRect(r, 0.5f, c.colour, false); break;
                }
            };
            // The background isn't black, so a translucent shape blended differently, or left out,
            // shows up as a different colour.
            Clear(0xFF102030);
            m_engine->GetDevice()->BeginScene();
            draw(0); // outside the catalogue's frame: the 2D drawer at once
            catalogue->ResetStats();
            catalogue->BeginFrame();
            draw(32); // the same shape in the sprite batch, 32 pixels to the right
            catalogue->EndFrame();
            catalogue->Flush();
            m_engine->GetDevice()->EndScene();
            EXPECT_EQ(catalogue->GetBatchCount(), 1u);
            const auto pixels = Read();
            // Every shape ends before x = 13 and y = 14, so a square of 20 holds it whole, and the
            // copy 32 pixels to the right can't overlap it. The count of drawn pixels keeps two
            // empty squares from passing as equal.
            int32_t differ = 0, drawn = 0;
            for (int32_t y = 0; y < 20; ++y)
                for (int32_t x = 0; x < 20; ++x)
                {
                    differ += At(pixels, x, y) != At(pixels, x + 32, y);
                    drawn += At(pixels, x + 32, y) != 0x102030u;
                }
            EXPECT_EQ(differ, 0);
            EXPECT_GT(drawn, 0);
        }
}

TEST_F(moOverlayDraw, BacksAndBordersShareTheBatchOfTheTextureOverThem)
{
    ASSERT_TRUE(OpenOverlay());
    const int32_t entry = PackedEntry(Texture(4, [](uint32_t, uint32_t) { return 0x80FF0000u; })); // half red
    moWidget* textured = Make(10, 10, 20, 20);
    textured->SetBackColor(0, 0, 255, 255);
    textured->SetBorderColor(0, 255, 0, 255);
    textured->SetTexture("ENTRY0");
    moWidget* plain = Make(40, 10, 20, 20);
    plain->SetBackColor(0, 0, 255, 255);
    plain->SetBorderColor(0, 255, 0, 255);
    ASSERT_EQ(entry, 0);
    // The counters run on until they are reset, so this has to come right before the frame they
    // are to describe.
    manager.GetGraphicCtrl()->ResetStats();
    Frame();
    EXPECT_EQ(manager.GetGraphicCtrl()->GetBatchCount(), 1u);
    // A filled rectangle takes one quad for its fill and four for its outline, a border four: 2 *
    // 5 + 2 * 4 + 1 = 19. Backs and borders have no texture, so they don't cut the batch.
    EXPECT_EQ(manager.GetGraphicCtrl()->GetQuadsDrawn(), 19u) << "two backs (fill and outline), two borders, a texture";
    const auto pixels = Read();
    // Alpha 0x80 is 128 of 255: red gives 255 * 128 / 255 = 128 and the blue below keeps 255 * 127
    // / 255 = 127. The tolerance of 2 leaves room for the device's rounding.
    const uint32_t mixed = At(pixels, 20, 20);
    EXPECT_NEAR(int32_t(mixed >> 16 & 0xFF), 128, 2) << std::hex << mixed << ": half red over the blue back";
    EXPECT_EQ(mixed >> 8 & 0xFF, 0u);
    EXPECT_NEAR(int32_t(mixed & 0xFF), 127, 2);
    EXPECT_EQ(At(pixels, 50, 20), kBlue);
    for (int32_t x : {10, 30, 40, 60})
        EXPECT_EQ(At(pixels, x, 20), kGreen) << "the border at x = " << x;
}

TEST_F(moOverlayDraw, TheInterfaceSetsItsOwnDepthAndBlendingWhateverCameBefore)
{
    ASSERT_TRUE(OpenOverlay());
    const int32_t half = PackedEntry(Texture(4, [](uint32_t, uint32_t) { return 0x80FF0000u; })); // half red
    // Drawn first but nearer: the later, farther one must stay behind it.
    moWidget* front = Make(10, 10, 20, 20);
    // The two widgets overlap from 20 to 30 on both axes. A smaller depth is nearer, so 0.2 wins
    // there although the other back is drawn after it.
    front->SetBackColor(0, 255, 0, 255);
    front->SetDepth(0.2f);
    moWidget* behind = Make(20, 20, 20, 20);
    behind->SetBackColor(0, 0, 255, 255);
    behind->SetTexture("ENTRY0");
    behind->SetDepth(0.6f);
    ASSERT_EQ(half, 0);
    // States another drawer left: no depth test, no depth writes, no blending; and a depth buffer full
    // of the nearest depth, which would hide every widget.
    m_engine->GetDevice()->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 0.0f, 0);
    dispDev* cache = m_engine->GetDispDev();
    cache->SetRenderState(pl3DRS_ZENABLE, 0);
    cache->SetRenderState(pl3DRS_ZWRITEENABLE, 0);
    cache->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_ALWAYS);
    cache->SetRenderState(pl3DRS_ALPHABLENDENABLE, 0);
    m_engine->GetDevice()->BeginScene();
    // Render is called alone, because Frame would clear the target first and could undo the depth
    // values prepared above.
    manager.Render();
    m_engine->GetDevice()->EndScene();
    const auto pixels = Read();
    EXPECT_EQ(At(pixels, 25, 25), kGreen) << "the nearer back stays in front";
    // This point lies in the farther widget alone, so it shows whether blending was switched on
    // again: without it the texture would be plain red.
    const uint32_t mixed = At(pixels, 35, 35);
    EXPECT_NEAR(int32_t(mixed >> 16 & 0xFF), 128, 2) << std::hex << mixed << ": half red blended over the blue back";
    EXPECT_NEAR(int32_t(mixed & 0xFF), 127, 2);
}

TEST_F(moOverlayDraw, APartOfMinusFiftyDrawsTheRightHalfIntoTheRightHalf)
{
    ASSERT_TRUE(OpenOverlay());
    const int32_t entry = PackedEntry(Texture(16, [](uint32_t x, uint32_t) { return x < 8 ? 0xFF00FF00u : 0xFF0000FFu; }));
    moGraphicCtrl* catalogue = manager.GetGraphicCtrl();
    Clear();
    m_engine->GetDevice()->BeginScene();
    catalogue->BeginFrame();
    const float rect[4] = {0, 0, 32, 32};
    // The sign of the first percentage picks the side: -50 keeps the right half. On a rectangle 32
    // wide that is the pixels from 16 on, filled with the texels from 8 on, which are blue.
    catalogue->DrawTexturePart(rect, -50, 100, 0.5f, entry, 0, 0xFFFFFFFF);
    catalogue->DrawTexturePart(rect, 0, 100, 0.5f, entry, 0, 0xFFFFFFFF); // nothing
    const float below[4] = {0, 40, 32, 16};
    catalogue->DrawTexture(below, 0.5f, entry, false, 0xFFFFFFFF, 0);
    catalogue->EndFrame();
    catalogue->Flush();
    m_engine->GetDevice()->EndScene();
    const auto pixels = Read();
    EXPECT_EQ(At(pixels, 8, 16), 0u) << "the left half of the destination stays empty";
    EXPECT_EQ(At(pixels, 24, 16), kBlue) << "the frame's right half";
    // Right beside the middle: had the whole frame been squeezed into the right half, this pixel
    // would be green.
    EXPECT_EQ(At(pixels, 17, 16), kBlue);
    EXPECT_EQ(At(pixels, 4, 48), kGreen) << "the whole frame for comparison";
    EXPECT_EQ(At(pixels, 28, 48), kBlue);
}

TEST_F(moOverlayDraw, ATextQueuedBetweenTwoTexturesLiesBetweenTheirQuads)
{
    ASSERT_TRUE(OpenOverlay());
    mgFontDx* font = BlockFont();
    ASSERT_NE(font, nullptr);
    const int32_t red = PackedEntry(Texture(4, [](uint32_t, uint32_t) { return 0xFFFF0000u; }));
    const int32_t blue = PackedEntry(Texture(4, [](uint32_t, uint32_t) { return 0xFF0000FFu; }));
    moGraphicCtrl* catalogue = manager.GetGraphicCtrl();
    Clear();
    m_engine->GetDevice()->BeginScene();
    catalogue->BeginFrame();
    // Each item is nearer than the one before (0.5, 0.4, 0.3), so depth and order of drawing
    // agree. The text covers x from 4 to 27, and the second quad starts at 16, which leaves part
    // of the text visible and hides the rest.
    const float first[4] = {0, 0, 32, 32};
    catalogue->DrawTexture(first, 0.5f, red, false, 0xFFFFFFFF, 0);
    catalogue->QueueText(4, 4, 0.4f, 0xFFFFFFFF, 0, u"XXXXXX", font); // 24 x 8 pixels from (4, 4)
    const float second[4] = {16, 0, 32, 32};
    catalogue->DrawTexture(second, 0.3f, blue, false, 0xFFFFFFFF, 0);
    catalogue->EndFrame();
    catalogue->Flush();
    m_engine->GetDevice()->EndScene();
    // Two textures alone would share one batch; the text waiting between them forces the cut, as
    // it has to be drawn after the first quad and before the second.
    EXPECT_EQ(catalogue->GetBatchCount(), 2u);
    const auto pixels = Read();
    EXPECT_TRUE(NearWhite(At(pixels, 8, 8))) << std::hex << At(pixels, 8, 8) << ": the text covers the first quad";
    EXPECT_EQ(At(pixels, 20, 8), kBlue) << "the second quad covers the text";
    EXPECT_EQ(At(pixels, 8, 20), kRed);
}

// Quads of two textures taking turns share a batch, drawn in the order they came (at one depth the
// later one covers the earlier); a third texture starts a new batch; the batches of a frame follow one
// another in the buffer without overwriting the quads of the one before.
TEST_F(moOverlayDraw, QuadsOfTwoTexturesTakingTurnsShareOneBatchInTheirOrder)
{
    ASSERT_TRUE(OpenOverlay());
    const int32_t red = PackedEntry(Texture(4, [](uint32_t, uint32_t) { return 0xFFFF0000u; }));
    const int32_t blue = PackedEntry(Texture(4, [](uint32_t, uint32_t) { return 0xFF0000FFu; }));
    const int32_t green = PackedEntry(Texture(4, [](uint32_t, uint32_t) { return 0xFF00FF00u; }));
    moGraphicCtrl* catalogue = manager.GetGraphicCtrl();
    // Draws the entries in a row at one depth, each 16 wide and 8 further right, so the first 8
    // columns of a quad stay its own and the rest goes to its successor. The middle of quad i's
    // own part is x = 8 * i + 4. The white quad below the row has no texture and joins the batch
    // that is open at that moment.
    const auto draw = [&](const std::vector<int32_t>& entries) {
        catalogue->ResetStats();
        Clear();
        m_engine->GetDevice()->BeginScene();
        catalogue->BeginFrame();
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const float rect[4] = {float(8 * i), 0, 16, 16}; // each one's right half under the next
            catalogue->DrawTexture(rect, 0.5f, entries[i], false, 0xFFFFFFFF, 0);
        }
        const float back[4] = {0, 40, 8, 8};
        catalogue->AddColourQuad(back, 0.5f, 0xFFFFFFFF);
        catalogue->EndFrame();
        catalogue->Flush();
        m_engine->GetDevice()->EndScene();
        return Read();
    };
    auto pixels = draw({red, blue, red, blue});
    EXPECT_EQ(catalogue->GetBatchCount(), 1u);
    // Four textured quads and the white one.
    EXPECT_EQ(catalogue->GetQuadsDrawn(), 5u);
    EXPECT_EQ(At(pixels, 4, 8), kRed);
    EXPECT_EQ(At(pixels, 12, 8), kBlue);
    EXPECT_EQ(At(pixels, 20, 8), kRed);
    EXPECT_EQ(At(pixels, 28, 8), kBlue);
    EXPECT_EQ(At(pixels, 36, 8), kBlue);
    EXPECT_EQ(At(pixels, 4, 44), kWhite) << "an untextured quad in the same batch";
    pixels = draw({red, blue, green, red, blue});
    // A batch holds two textures: red and blue fill the first, green opens the second and red
    // joins it, then blue is a third texture there and opens the last, which also takes the white
    // quad.
    EXPECT_EQ(catalogue->GetBatchCount(), 3u) << "a third texture, then the first again";
    EXPECT_EQ(At(pixels, 4, 8), kRed);
    EXPECT_EQ(At(pixels, 12, 8), kBlue);
    EXPECT_EQ(At(pixels, 20, 8), kGreen);
    EXPECT_EQ(At(pixels, 28, 8), kRed);
    EXPECT_EQ(At(pixels, 36, 8), kBlue);
    EXPECT_EQ(At(pixels, 44, 8), kBlue);
    EXPECT_EQ(At(pixels, 4, 44), kWhite);
}

// A widget's own drawing (its custom callbacks) lies over the quads drawn before the last change of
// texture and under those of the texture since, whichever quads share the batch.
TEST_F(moOverlayDraw, ACustomDrawingLiesOverTheQuadsBeforeTheLastChangeOfTexture)
{
    ASSERT_TRUE(OpenOverlay());
    PackedEntry(Texture(4, [](uint32_t, uint32_t) { return 0xFFFF0000u; }));
    PackedEntry(Texture(4, [](uint32_t, uint32_t) { return 0xFF0000FFu; }));
    // The names come from the two PackedEntry calls above, in that order: ENTRY0 is red, ENTRY1
    // blue. Going from one to the other is the change of texture that the test is about.
    Make(0, 0, 16, 16)->SetTexture("ENTRY0");
    Make(16, 0, 16, 16)->SetTexture("ENTRY1");
    moWidget* custom = Make(0, 0, 32, 16);
    // The callbacks have to be created before GetCallbacks is used to set one.
    custom->CreateCallbacks();
    custom->GetCallbacks()->onDrawCustom = [](moWidget*) {
        // Half-transparent white in front of both.
        mgEngineDx::s_GetEngine()->GetDraw2D()->DrawRect(mgDraw2D::Rect{0, 0, 32, 16}, 0.0f, mgColor(255, 255, 255, 128),
                                                         true);
    };
    Frame();
    const auto pixels = Read();
    // White at alpha 128 over red leaves red at 255 and lifts green and blue to about 128. Over
    // blue it would give about (128, 128, 255), and the last check rules out exactly that mixture.
    const uint32_t left = At(pixels, 8, 8), right = At(pixels, 24, 8);
    EXPECT_EQ(left >> 16 & 0xFF, 0xFFu) << std::hex << left << ": the white over the red quad";
    EXPECT_NEAR(int32_t(left >> 8 & 0xFF), 128, 2) << std::hex << left;
    EXPECT_NEAR(int32_t(left & 0xFF), 128, 2) << std::hex << left;
    EXPECT_FALSE((right & 0xFF) > 0xF0 && (right >> 8 & 0xFF) > 100) << std::hex << right
                                                                      << ": the blue quad is drawn after the white";
}

TEST_F(moOverlayDraw, APageOfAThousandQuadsDrawsEveryQuad)
{
    ASSERT_TRUE(OpenOverlay());
    const int32_t white = PackedEntry(Texture(4, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }));
    moGraphicCtrl* catalogue = manager.GetGraphicCtrl();
    catalogue->ResetStats();
    Clear();
    m_engine->GetDevice()->BeginScene();
    catalogue->BeginFrame();
    for (int32_t i = 0; i < 1000; ++i)
    {
        // Forty quads of one pixel in each of 25 rows, no two on the same pixel. The count of
        // white pixels at the end therefore equals the count of quads, and one lost or overwritten
        // quad shows.
        const float rect[4] = {float(i % 40), float(i / 40), 1, 1};
        catalogue->DrawTexture(rect, 0.5f, white, false, 0xFFFFFFFF, 0);
    }
    catalogue->EndFrame();
    catalogue->Flush();
    m_engine->GetDevice()->EndScene();
    EXPECT_EQ(catalogue->GetQuadsDrawn(), 1000u);
    // The first batch takes 682 quads and the second the other 318.
    EXPECT_EQ(catalogue->GetBatchCount(), 2u) << "682 quads fill the buffer";
    const auto pixels = Read();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kWhite), 1000);
}

TEST_F(moOverlayDraw, TextsMeasureTheirLinesAndSitByTheJustification)
{
    ASSERT_TRUE(OpenOverlay());
    ASSERT_NE(BlockFont(), nullptr);
    moWidgetStyle style;
    // The file written by BlockFont has to exist by now. The index returned here is what SetFont
    // takes.
    const int32_t index = manager.GetFontTable().GetFont("blocks.fnt", 256);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(manager.GetFontTable().GetFont("BLOCKS.FNT", 256), 0) << "names are kept upper-cased";
    style.SetFont(index);
    style.SetTextHeight(0);
    const float rect[4] = {10, 20, 100, 50};
    // Bits 1 and 2 mean left and right, 4 and 8 top and bottom, and both bits of a pair mean
    // centred. For 3 | 8 the text of 8 x 8 sits at x = 10 + (100 - 8) / 2 = 56 and y = 20 + 50 - 8
    // = 62. An empty text measures 0 x 0 but is placed like one line of 8: y = 20 + (50 - 8) / 2 =
    // 41.
    struct Case
    {
        uint32_t justify;
        const char16_t* text;
        float x, y;
        int32_t width, height;
    } cases[] = {
        {1 | 4, u"ab", 10, 20, 8, 8},
        {3 | 8, u"ab", 56, 62, 8, 8},
        {2, u"ab\r\nc", 102, 20, 8, 24}, // \r and \n each break the line: three lines
        {0x7F, u"", 60, 41, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.justify);
        style.SetJustify(c.justify);
        float x = 0, y = 0;
        // Starting from -1, a size that LayoutText doesn't write fails the checks, even for the
        // empty text, whose size is 0.
        int32_t size[2] = {-1, -1};
        style.LayoutText(c.text, rect, x, y, size);
        EXPECT_EQ(size[0], c.width);
        EXPECT_EQ(size[1], c.height);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
    }
    // A text margin keeps left and right texts that far from the edges; a centred text stays centred.
    style.SetTextMargin(6);
    // With the margin of 6 a left text starts at 10 + 6 = 16 and a right one at 110 - 8 - 6 = 96.
    // The last case has no horizontal bit and is laid out like a left text.
    const struct
    {
        uint32_t justify;
        float x;
    } margins[] = {{1 | 4, 16}, {2 | 4, 96}, {3 | 4, 56}, {4, 16}};
    for (const auto& c : margins)
    {
        SCOPED_TRACE(c.justify);
        style.SetJustify(c.justify);
        float x = 0, y = 0;
        style.LayoutText(u"ab", rect, x, y);
        EXPECT_FLOAT_EQ(x, c.x);
    }
    // A text wider than the room ends with an ellipsis within it ("..." here: the font has no "\u2026").
    BlockFontFile("dots.fnt", {'a', 'b', '.', ' '}, 4, 8);
    style.SetFont(manager.GetFontTable().GetFont("dots.fnt", 256));
    ASSERT_NE(style.GetFontObject(), nullptr);
    std::u16string fitted;
    // Four characters of 4 pixels need exactly 16: a text as wide as the room still fits, and
    // false means that nothing has to be shortened.
    EXPECT_FALSE(style.FitText(u"abab", 16.0f, fitted)) << "it fits";
    ASSERT_TRUE(style.FitText(u"abababab", 24.0f, fitted));
    // The three dots take 12 of the 24 pixels, which leaves room for three letters.
    EXPECT_EQ(fitted, u"aba...");
    EXPECT_TRUE(style.FitText(u"ab  abab", 28.0f, fitted));
    // Here 28 - 12 = 16 pixels would hold "ab" and two spaces; the spaces are dropped before the
    // dots are added.
    EXPECT_EQ(fitted, u"ab...") << "no space before the ellipsis";
    EXPECT_FALSE(style.FitText(u"abababab\nab", 8.0f, fitted)) << "a text of several lines is left to its writer";
}

// A label's text over its back, its height set to 0 (the font's own) or set nowhere up its parent
// chain, which draws and measures it at the font's own height too.
TEST_F(moOverlayDraw, AWidgetsTextIsDrawnInFrontOfItsBackAtTheFontsOwnHeight)
{
    ASSERT_TRUE(OpenOverlay());
    ASSERT_NE(BlockFont(), nullptr);
    ASSERT_EQ(manager.GetFontTable().GetFont("blocks.fnt", 256), 0);
    for (const bool heightSet : {true, false})
    {
        SCOPED_TRACE(heightSet ? "TEXT_HEIGHT 0" : "no TEXT_HEIGHT");
        moWidget* label = Make(8, 8, 40, 20);
        label->SetBackColor(0, 0, 255, 255);
        label->SetFont(0);
        if (heightSet)
            label->SetTextHeight(0);
        label->SetTextJustify(1 | 4);
        label->SetTextColor(255, 255, 255, 255);
        label->SetText(u"XX");
        EXPECT_EQ(label->GetStyle().HasTextHeight(), heightSet);
        const float rect[4] = {8, 8, 40, 20};
        float x = 0, y = 0;
        int32_t size[2] = {-1, -1};
        label->GetStyle().LayoutText(u"XX", rect, x, y, size);
        EXPECT_EQ(size[0], 8);
        EXPECT_EQ(size[1], 8);
        Frame();
        const auto pixels = Read();
        // The glyphs cover x from 8 to 15 and y from 8 to 15. The three points lie in the first
        // glyph, right of the text and below it, so a text drawn larger than the font would cover
        // one of the blue ones.
        EXPECT_TRUE(NearWhite(At(pixels, 10, 12))) << std::hex << At(pixels, 10, 12);
        EXPECT_EQ(At(pixels, 30, 12), kBlue) << "two glyphs of 4 pixels";
        EXPECT_EQ(At(pixels, 10, 20), kBlue) << "one line of 8 pixels";
        // The label of the next round takes the same place; this one has to vanish, or its text
        // could pass for the other's.
        label->SetVisibleEnabled(false);
    }
}

namespace
{
// A 16 x 16 TGA of four 8 x 8 quadrants: red, green on the top row; blue, white below.
void WriteQuadrants(const char* path)
{
    std::ofstream out(path, std::ios::binary);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 32, 0x28};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
        {
            const uint32_t argb = y < 8 ? (x < 8 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 8 ? 0xFF0000FFu : 0xFFFFFFFFu);
            const char bgra[4] = {char(argb), char(argb >> 8), char(argb >> 16), char(argb >> 24)};
            out.write(bgra, 4);
        }
}
} // namespace

TEST_F(moOverlayDraw, AnUnpackedEntryDrawsItsFramesFromItsImageFile)
{
    ASSERT_TRUE(OpenOverlay());
    WriteQuadrants("quadrants.tga");
    std::ofstream("frames.ini") << "[All]\nSIZE = 0 0 8 8\nFILENAME = quadrants.tga\nNB_OBJECTS = 4\n"
                                << "[Skipping]\nSIZE = 0 0 8 8\nFILENAME = quadrants.tga\nNB_OBJECTS = 4\nSKIP_LIST = 1\n";
    moGraphicCtrl* catalogue = manager.GetGraphicCtrl();
    ASSERT_TRUE(catalogue->Load("frames.ini"));
    // Frames of 8 x 8 in an image of 16 give two per row: 0 red, 1 green, 2 blue, 3 white. With
    // frame 1 skipped the later ones move up a place, so frame 2 shows green and frame 3 blue.
    struct Case
    {
        const char* entry;
        int32_t frame;
        uint32_t colour; // at the middle of the drawn frame
    } const cases[] = {
        {"ALL", 0, kRed},
        {"ALL", 1, kGreen}, // ends exactly at the right edge: stays in the first row
        {"ALL", 2, kBlue},  // the next row, from x = 0
        {"ALL", 3, kWhite},
        {"SKIPPING", 2, kGreen}, // a skipped frame takes no place
        {"SKIPPING", 3, kBlue},
    };
    // The device holds the 16 x 16 image at its smallest texture size: frames are texels of the image.
    Clear();
    m_engine->GetDevice()->BeginScene();
    catalogue->BeginFrame();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // Quads 8 wide at steps of 10 leave a gap between neighbours, and the check reads each at
        // its middle, away from filtered edges.
        const float rect[4] = {float(i * 10), 0, 8, 8};
        catalogue->DrawTexture(rect, 0.5f, catalogue->FindTexture(cases[i].entry), false, 0xFFFFFFFF, cases[i].frame);
    }
    catalogue->EndFrame();
    catalogue->Flush();
    m_engine->GetDevice()->EndScene();
    const auto pixels = Read();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(testing::Message() << cases[i].entry << " frame " << cases[i].frame);
        EXPECT_EQ(At(pixels, int32_t(i * 10) + 4, 4), cases[i].colour);
    }
    EXPECT_EQ(At(pixels, 4, 20), 0u) << "nothing below the quads";
}

namespace
{
// A font of 4 x 8 blocks for the letters and the space: a text is 4 pixels per character wide.
std::vector<uint16_t> LetterCodes()
{
    std::vector<uint16_t> codes = {' '};
    for (uint16_t c = 'a'; c <= 'z'; ++c)
        codes.push_back(c);
    return codes;
}

// Takes the spaces out. Wrapping may drop or keep a space where a line ends, so texts are compared
// without them; a line equal to its own result holds a single word.
std::u16string Words(const std::u16string& text)
{
    std::u16string out;
    for (char16_t c : text)
        if (c != u' ')
            out += c;
    return out;
}
} // namespace

TEST_F(moOverlayDraw, AddedTextWrapsIntoLinesNoWiderThanTheColumnButForLongerWords)
{
    ASSERT_TRUE(OpenOverlay());
    BlockFontFile("letters.fnt", LetterCodes(), 4, 8);
    ASSERT_EQ(manager.GetFontTable().GetFont("letters.fnt", 256), 0);
    auto* list = manager.New<moWidgetListBox>();
    ASSERT_GE(manager.AddWidget(manager.GetRoot(), list), 0);
    list->SetScrollBarWidth(16);
    list->CreateChildren();
    list->SetSize(200, 100);
    list->SetLineHeight(10);
    list->SetColumnCount(2);
    list->SetColumnWidth(0, 60);
    list->SetColumnWidth(1, 100);
    list->SetFont(0);
    list->SetTextHeight(0);
    list->SetTextColor(1, 2, 3, 255);
    // The second column is 100 pixels wide, which is 25 characters. The long word has 34, or 136
    // pixels, so it can't fit and has to stand on a line of its own instead of being cut.
    const std::u16string text =
        u"the fire spreads from the kitchen to the stairs while a ladderunitthatiswiderthanthecolumn waits outside\n"
        u"then the crew";
    // Columns count from 0, so 2 is refused in a list of two, and the refused call adds no lines.
    EXPECT_FALSE(list->AddText(text.c_str(), 2)) << "no third column";
    EXPECT_EQ(list->GetLineCount(), 0u);
    ASSERT_TRUE(list->AddText(text.c_str(), 1));
    EXPECT_TRUE(list->IsReadOnly());
    ASSERT_GT(list->GetLineCount(), 3u);
    std::u16string joined;
    bool longWord = false;
    for (uint32_t i = 0; i < list->GetLineCount(); ++i)
    {
        moWidget* cell = list->GetLine(int32_t(i))->GetCell(1);
        ASSERT_NE(cell, nullptr);
        const std::u16string line(cell->GetText().GetText());
        SCOPED_TRACE(std::string(line.begin(), line.end()));
        const float width = 4.0f * float(line.size());
        if (line.find(u"ladderunit") != std::u16string::npos)
        {
            longWord = true;
            EXPECT_EQ(Words(line), line) << "the long word is alone on its line";
        }
        else
            EXPECT_LE(width, 100.0f);
        // 13 is 1 + 4 + 8: the left bit and both vertical ones.
        EXPECT_EQ(cell->GetStyle().GetJustify(), 13u) << "left, centred vertically";
        EXPECT_EQ(cell->GetStyle().GetTextColor(), 0xFF010203u);
        EXPECT_EQ(cell->GetStyle().GetFont(), 0u);
        joined += line;
    }
    EXPECT_TRUE(longWord);
    // The line feed is removed from the expected text, as it became a break between two cells and
    // is in neither.
    EXPECT_EQ(Words(joined), Words(std::u16string(text).replace(text.find(u'\n'), 1, u"")))
        << "every word kept, in order";
    EXPECT_EQ(std::u16string(list->GetLine(int32_t(list->GetLineCount()) - 1)->GetCell(1)->GetText().GetText()),
              u"then the crew")
        << "a line feed starts a line";
}

TEST_F(moOverlayDraw, AListDrawsItsVisibleLinesWithTheSelectionAndSeparators)
{
    // OpenOverlay opens the device at its default size. This test needs room for a list of 120 x
    // 100 and for points outside it, so it takes the same steps with a size of its own.
    ASSERT_TRUE(Open(200, 150));
    manager.Init();
    ASSERT_TRUE(manager.GetGraphicCtrl()->CreateVertexBuffer());
    ASSERT_NE(BlockFont(), nullptr);
    ASSERT_EQ(manager.GetFontTable().GetFont("blocks.fnt", 256), 0);
    auto* list = manager.New<moWidgetListBox>();
    ASSERT_GE(manager.AddWidget(manager.GetRoot(), list), 0);
    list->SetVisibleEnabled(true);
    list->SetScrollBarWidth(16);
    list->SetFont(0);
    list->SetTextHeight(0);
    list->SetTextJustify(1 | 4);
    list->SetTextColor(255, 255, 255, 255);
    list->CreateChildren();
    // The width is used up exactly: columns of 50 and 54 and the scroll bar of 16 make 120. The
    // height of 100 holds five lines of 20.
    list->SetSize(120, 100);
    list->Move(0, 0, false);
    list->SetLineHeight(20);
    list->SetColumnCount(2);
    list->SetColumnWidth(0, 50);
    list->SetColumnWidth(1, 54);
    list->SetSeparatorColor(0, 255, 0, 255);
    list->SetSelectedLineColor(0, 0, 255, 255);
    for (int i = 0; i < 10; ++i)
        list->AddLine(moWidgetListBox::CELL_PLAIN)->SetCellText(1, i == 0 || i == 5 ? u"XX" : u"");
    Frame();
    list->GetScrollBar()->SendEvent(moWidgetVScrollBar::EV_POSITION, 5, 6); // scrolled to line 5
    list->Select(6);
    Frame();
    ASSERT_EQ(list->GetFirstVisibleLine(), 5);
    const auto pixels = Read();
    EXPECT_TRUE(NearWhite(At(pixels, 52, 3))) << std::hex << At(pixels, 52, 3) << ": line 5's text on the first row";
    int32_t white = 0;
    for (int32_t y = 0; y < 150; ++y)
        for (int32_t x = 0; x < 200; ++x)
            white += NearWhite(At(pixels, x, y));
    // Two glyphs of 4 x 8 are 64 pixels, with 8 to spare. A second text would bring the count to
    // 128.
    EXPECT_LE(white, 2 * 4 * 8 + 8) << "line 0 is scrolled out and not drawn";
    EXPECT_EQ(At(pixels, 20, 30), kBlue) << "line 6, selected, is the second row";
    EXPECT_EQ(At(pixels, 20, 10), 0u);
    EXPECT_EQ(At(pixels, 20, 50), 0u);
    // (The selected line's fill reaches the separator under it.)
    for (int32_t y : {20, 60, 80})
        EXPECT_EQ(At(pixels, 20, y), kGreen) << "separator under the row ending at " << y;
    EXPECT_EQ(At(pixels, 50, 10), kGreen) << "between the columns";
    EXPECT_EQ(At(pixels, 110, 10), 0u) << "nothing over the scroll bar";
    EXPECT_EQ(At(pixels, 20, 120), 0u) << "nothing below the list";

    // The mouse over the fourth row, second column: the line, and in front of it the cell, highlighted.
    list->SetHighlightLineColor(255, 0, 0, 255);
    list->SetHighlightCellColor(255, 255, 255, 255);
    manager.OnMouseMove(70, 70);
    Frame();
    const auto hovered = Read();
    EXPECT_EQ(At(hovered, 20, 70), kRed) << "the line under the mouse";
    EXPECT_EQ(At(hovered, 80, 70), kWhite) << "the cell under the mouse";
    EXPECT_EQ(At(hovered, 20, 30), kBlue) << "the selection stays";
    // Right of the list, but still inside the target of 200 pixels.
    manager.OnMouseMove(180, 70);
    Frame();
    EXPECT_EQ(At(Read(), 20, 70), 0u) << "no highlight once the mouse left the list";
}

TEST_F(moOverlayDraw, TheCaretStandsAfterTheCursorsCharactersAndBlinks)
{
    ASSERT_TRUE(OpenOverlay());
    ASSERT_NE(BlockFont(), nullptr);
    ASSERT_EQ(manager.GetFontTable().GetFont("blocks.fnt", 256), 0);
    auto* edit = manager.New<moWidgetEditText>();
    ASSERT_GE(manager.AddWidget(manager.GetRoot(), edit), 0);
    edit->SetVisibleEnabled(true);
    edit->SetSize(40, 20);
    edit->Move(10, 10, false);
    edit->SetFont(0);
    edit->SetTextHeight(0);
    edit->SetTextJustify(1 | 4);
    edit->SetTextColor(255, 0, 0, 255);
    edit->SetText(u"ab");
    // The blinking is shared by all edit texts, hence the static call: it is reset here to start
    // from a known phase, and again at the end so that no later test inherits this one's.
    moWidgetEditText::s_ResetCaretBlink();
    // The test moves the clock by hand, so the phase of the caret depends on these steps and not
    // on how long drawing takes.
    m_clock.now = 5000;
    edit->SetEditMode(true);
    ASSERT_EQ(edit->GetCursor(), 2);
    float caret[4];
    ASSERT_TRUE(edit->GetCaretRect(caret));
    // The widget starts at x = 10 and the cursor stands after both characters: 10 + 2 * 4 = 18.
    EXPECT_FLOAT_EQ(caret[0], 18.0f) << "after two characters of 4 pixels";
    EXPECT_FLOAT_EQ(caret[1], 10.0f);
    EXPECT_FLOAT_EQ(caret[3], 8.0f) << "the font's height";
    Frame();
    auto pixels = Read();
    EXPECT_GE(At(pixels, 12, 14) >> 16, 0xE0u) << std::hex << At(pixels, 12, 14) << ": the text in red";
    EXPECT_EQ(At(pixels, 12, 14) & 0xFFFF, 0u);
    EXPECT_EQ(At(pixels, 18, 14), kWhite) << "the caret's left side";
    EXPECT_EQ(At(pixels, 20, 14), kWhite) << "its right side";
    EXPECT_EQ(At(pixels, 19, 14), 0u) << "an outline";
    m_clock.now += 400;
    Frame();
    EXPECT_EQ(At(Read(), 18, 14), kWhite) << "still on within half a second";
    // 400 + 101 = 501 milliseconds since editing began, just over the half second.
    m_clock.now += 101;
    Frame();
    EXPECT_EQ(At(Read(), 18, 14), 0u) << "off after more than half a second";
    edit->SetEditMode(false);
    // By its phase the caret would be due to show again after another 600 milliseconds; it stays
    // away because editing has ended.
    m_clock.now += 600;
    Frame();
    EXPECT_EQ(At(Read(), 18, 14), 0u) << "no caret without editing";
    moWidgetEditText::s_ResetCaretBlink();
}

TEST_F(moOverlayDraw, ProgressBarsFillTheirPartInTheColourOfTheirPercent)
{
    ASSERT_TRUE(OpenOverlay());
    // The bars start at x = 10 and are 40 wide: 30 % is 12 columns, 10 to 21. Zero-centred, the
    // value 25 between -50 and 50 lies at three quarters, so the bar runs from the middle at 30 up
    // to 39. A value above the maximum counts as the maximum. For the empty range, from > to makes
    // every column count as outside.
    struct Case
    {
        const char* what;
        float current, minimum, maximum;
        bool zeroCentred;
        int32_t from, to; // drawn columns, inclusive; from > to: nothing
        uint32_t colour;
    } const cases[] = {
        {"30 %: orange", 30, 0, 100, false, 10, 21, 0xFF7F00},
        {"25 %: red", 25, 0, 100, false, 10, 19, kRed},
        {"100 %: green", 100, 0, 100, false, 10, 49, kGreen},
        {"zero-centred: from the middle to three quarters", 25, -50, 50, true, 30, 39, 0xFFFF00},
        {"above the maximum: full and green", 250, 0, 100, false, 10, 49, kGreen},
        {"an empty range: nothing", 5, 7, 7, false, 1, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        auto* bar = static_cast<moWidgetProgressBar*>(
            manager.GetWidget(manager.CreateOfType(moWidget::TYPE_PROGRESS, manager.GetRoot())));
        bar->SetVisibleEnabled(true);
        bar->SetSize(40, 6);
        // The rows are 10 apart and the bars 6 high, so they don't touch; the check reads each bar
        // 2 pixels below its top.
        bar->Move(10, float(2 + 10 * i), false);
        bar->SetZeroCentred(cases[i].zeroCentred);
        bar->SetValues(cases[i].current, cases[i].minimum, cases[i].maximum);
        // If the back were drawn, its blue would show in the unfilled columns, which have to be
        // black.
        bar->SetBackColor(0, 0, 255, 255); // only the bar is drawn
    }
    Frame();
    const auto pixels = Read();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const int32_t y = int32_t(4 + 10 * i);
        // The row is read from 6 pixels left of the bar to 5 past its end, so drawing beyond
        // either side is noticed too.
        for (int32_t x = 4; x < 56; ++x)
        {
            // The outline of a filled rectangle reaches one pixel past its width.
            if (x == c.to + 1)
                continue;
            const bool inside = x >= c.from && x <= c.to;
            EXPECT_EQ(At(pixels, x, y), inside ? c.colour : 0u) << "x = " << x;
        }
    }
}
