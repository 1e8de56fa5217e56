// Curve charts and render views drawn on the real device, pixels read back: a view's callbacks draw
// inside its rectangle with its depth range and the viewport before comes back; a chart draws its
// zero line and its curves' lines but not the slot being written; a list box wraps a text to its
// column with the list's font, and cuts each cell at its column's edges.
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moWidgetGraphicCurve.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/OverlayWidget/moWidgetRenderView.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgDrawDeviceFixture.h"

#include <algorithm>
#include <string>

namespace
{
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

class moWidgetViewDraw : public mgDrawDevice
{
protected:
    bool OpenOverlay()
    {
        if (!Open())
            return false;
        manager.Init();
        return manager.GetGraphicCtrl()->CreateVertexBuffer();
    }
    void TearDown() override
    {
        manager.Shutdown();
        mgDrawDevice::TearDown();
    }
    template <class W> W* Make(float x, float y, float width, float height)
    {
        W* widget = manager.New<W>();
        EXPECT_GE(manager.AddWidget(manager.GetRoot(), widget), 0);
        widget->SetVisibleEnabled(true);
        widget->SetSize(width, height);
        widget->Move(x, y, false);
        return widget;
    }
    void Frame()
    {
        Clear();
        m_engine->GetDevice()->BeginScene();
        manager.Update();
        manager.Render();
        m_engine->GetDevice()->EndScene();
    }
    // Pixels of the colour inside and outside a rectangle.
    std::pair<int, int> Count(const std::vector<uint32_t>& pixels, uint32_t colour, int x0, int y0, int x1, int y1) const
    {
        int inside = 0, outside = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (At(pixels, x, y) == colour)
                    ++((x >= x0 && x < x1 && y >= y0 && y < y1) ? inside : outside);
        return {inside, outside};
    }

    moWidgetManager manager;
};

// What a view's callback saw, and what it draws: the target cleared in the colour of the user value
// (only the viewport is cleared), then a red line across the whole window at y = 20.
struct ViewSeen
{
    mgViewport viewport;
    int calls = 0;
} g_view;

void DrawIntoView(moWidget*, intptr_t colour)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    g_view.viewport = engine->GetViewport();
    ++g_view.calls;
    engine->GetDevice()->Clear(0, nullptr, pl3DCLEAR_TARGET, static_cast<uint32_t>(colour) | 0xFF000000u, 1.0f, 0);
    engine->GetDraw2D()->DrawLine(mmPnt2<float>{0.0f, 20.0f}, mmPnt2<float>{63.0f, 20.0f}, 0.5f, mgColor(255, 0, 0, 255));
}
} // namespace

TEST_F(moWidgetViewDraw, AViewsCallbackDrawsOnlyInsideItsRectangleAndTheViewportComesBack)
{
    ASSERT_TRUE(OpenOverlay());
    auto* view = Make<moWidgetRenderView>(16, 8, 24, 32);
    view->SetDepthRange(0.25f, 0.75f);
    view->CreateCallbacks();
    view->GetCallbacks()->onDrawCustomUser = &DrawIntoView;
    view->GetCallbacks()->drawCustomUser = kGreen;
    const mgViewport before = m_engine->GetViewport();
    g_view = ViewSeen{};
    Frame();
    ASSERT_EQ(g_view.calls, 1);
    EXPECT_EQ(g_view.viewport.X, 16u);
    EXPECT_EQ(g_view.viewport.Y, 8u);
    EXPECT_EQ(g_view.viewport.Width, 24u);
    EXPECT_EQ(g_view.viewport.Height, 32u);
    EXPECT_FLOAT_EQ(g_view.viewport.MinZ, 0.25f) << "RV_ZMIN and RV_ZMAX are the viewport's depth range";
    EXPECT_FLOAT_EQ(g_view.viewport.MaxZ, 0.75f);
    const mgViewport after = m_engine->GetViewport();
    EXPECT_EQ(after.X, before.X);
    EXPECT_EQ(after.Y, before.Y);
    EXPECT_EQ(after.Width, before.Width);
    EXPECT_EQ(after.Height, before.Height);
    EXPECT_FLOAT_EQ(after.MinZ, before.MinZ);
    EXPECT_FLOAT_EQ(after.MaxZ, before.MaxZ);
    const auto pixels = Read();
    const auto [green, strayGreen] = Count(pixels, kGreen, 16, 8, 40, 40);
    EXPECT_EQ(green, 24 * 32 - 24) << "the whole rectangle but the red row";
    EXPECT_EQ(strayGreen, 0);
    const auto [red, strayRed] = Count(pixels, kRed, 16, 8, 40, 40);
    EXPECT_EQ(red, 24) << "the line across the window, cut to the view";
    EXPECT_EQ(strayRed, 0);

    // A view reaching past the window draws in the part inside it, and the 2D drawing after it
    // covers the whole window again.
    view->Move(48, 40, false);
    view->SetSize(40, 40);
    view->GetCallbacks()->drawCustomUser = kBlue;
    auto* after2D = Make<moWidget>(0, 0, 8, 8);
    after2D->SetBackColor(0, 255, 0, 255);
    Frame();
    EXPECT_EQ(g_view.viewport.Width, 16u);
    EXPECT_EQ(g_view.viewport.Height, 24u);
    const auto clipped = Read();
    EXPECT_EQ(Count(clipped, kBlue, 48, 40, 64, 64), std::make_pair(16 * 24, 0));
    EXPECT_EQ(At(clipped, 4, 4), kGreen) << "drawn after the view, with the whole viewport";
}

TEST_F(moWidgetViewDraw, AChartDrawsItsZeroLineAndItsCurvesButNotTheSlotBeingWritten)
{
    ASSERT_TRUE(OpenOverlay());
    // 33 rows: the values -16 .. 16 fall on rows 32 .. 0.
    auto* chart = Make<moWidgetGraphicCurve>(0, 0, 64, 33);
    moGraphicCurve& curve = chart->GetCurve();
    curve.AddCurves(2);
    curve.SetScale(-16, 16);
    curve.SetCurveVisible(0, true);
    curve.SetCurveColor(0, 0, 255, 0, 0); // alpha 0: drawn opaque
    curve.SetCurveColor(1, 0, 0, 255, 255); // not visible
    struct Case
    {
        const char* what;
        int32_t samples;
        bool curveDrawn;
    } const cases[] = {{"five samples", 5, true}, {"two samples: no curve", 2, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        curve.SetSamplesPerCurve(c.samples);
        curve.SetUpdatePeriod(1.0f);
        for (int32_t i = 0; i < c.samples; ++i)
        {
            curve.SetLastSample(0, 8);
            curve.SetLastSample(1, 8);
            curve.Update(1.0f);
        }
        curve.SetLastSample(0, -8); // the slot being written
        curve.SetUpdatePeriod(1.0e9f); // no shift during the frame
        Frame();
        const auto pixels = Read();
        EXPECT_EQ(At(pixels, 30, 16), kRed) << "the zero line";
        EXPECT_EQ(At(pixels, 0, 16), kRed);
        EXPECT_EQ(At(pixels, 62, 16), kRed) << "up to the last column (lines leave out their end pixel)";
        const auto [greenRow8, greenElsewhere] = Count(pixels, kGreen, 0, 8, 64, 9);
        EXPECT_EQ(greenRow8 >= 60, c.curveDrawn) << greenRow8;
        EXPECT_EQ(greenElsewhere, 0) << "the value -8 of the last slot is not drawn";
        EXPECT_EQ(Count(pixels, kBlue, 0, 0, 64, 64).first, 0) << "a hidden curve";
    }

    // A scale without extent draws nothing.
    curve.SetScale(0, 0);
    Frame();
    const auto flat = Read();
    EXPECT_EQ(Count(flat, kRed, 0, 0, 64, 64).first, 0);
    EXPECT_EQ(Count(flat, kGreen, 0, 0, 64, 64).first, 0);
}

TEST_F(moWidgetViewDraw, AListBoxWrapsATextToItsColumnWithItsFont)
{
    ASSERT_TRUE(OpenOverlay());
    const std::string file = BlockFontFile("wrap.fnt", {'a', 'b', ' '}, 4, 8); // 4 pixels a character
    ASSERT_NE(m_engine->GetFontCtrl()->LoadFont(file.c_str(), 256, 0, 3), nullptr);
    ASSERT_EQ(manager.GetFontTable().GetFont(file.c_str(), 256), 0);
    auto* list = Make<moWidgetListBox>(0, 0, 116, 64);
    list->SetScrollBarWidth(16);
    list->SetColumnWidth(0, 100); // the column the text wraps to
    list->SetFont(0);
    list->SetTextHeight(0);
    const kxWString text(u"aaaaa bbbbb aaaaa bbbbb aaaaa bbbbb aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bb\nab");
    list->AddText(text.GetText(), 0);
    const mgFontDx* font = manager.GetFontTable().GetFontAt(0);
    ASSERT_GE(list->GetLineCount(), 4u);
    std::u16string joined;
    for (uint32_t i = 0; i < list->GetLineCount(); ++i)
    {
        const kxWString& line = list->GetLine(static_cast<int32_t>(i))->GetCell(0)->GetText();
        SCOPED_TRACE(testing::Message() << "line " << i);
        int32_t extent[2] = {0, 0};
        font->GetTextExtent(line.GetText(), extent, 0, ~0u);
        const std::u16string s = line.GetText();
        const bool oneWord = s.find(u' ') == std::u16string::npos;
        EXPECT_TRUE(extent[0] <= 100 || oneWord) << extent[0];
        joined += s + u"|";
    }
    EXPECT_EQ(joined, u"aaaaa bbbbb aaaaa bbbbb |aaaaa bbbbb |aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|bb|ab|");
}

// Every cell keeps to its column: a text longer than its column is cut at the column's edge (the
// next column's pixels stay clear), its neighbour's text still shows, and the last column stops at the
// scroll bar.
TEST_F(moWidgetViewDraw, ListCellsAreCutAtTheirColumnsEdges)
{
    ASSERT_TRUE(Open(128, 32));
    manager.Init();
    ASSERT_TRUE(manager.GetGraphicCtrl()->CreateVertexBuffer());
    const std::string file = BlockFontFile("cells.fnt", {'a', 'b'}, 4, 8); // solid white, 4 pixels a character
    ASSERT_NE(m_engine->GetFontCtrl()->LoadFont(file.c_str(), 256, 0, 3), nullptr);
    ASSERT_EQ(manager.GetFontTable().GetFont(file.c_str(), 256), 0);
    const std::u16string longText(32, u'a'); // 128 pixels
    struct Case
    {
        const char* what;
        int32_t widths[2];
        int32_t scrollBar;
        const char16_t* second; // the second column's text
        int32_t firstEnd;       // the first column's text ends here (x, excluded)
        int32_t secondFrom, secondEnd;
    } cases[] = {
        {"a long first cell ends at its column", {40, 60}, 0, u"", 40, 40, 40},
        {"and its neighbour shows its own text", {40, 60}, 0, u"bb", 40, 40, 48},
        {"a long last cell ends at the scroll bar", {40, 80}, 24, longText.c_str(), 40, 40, 104},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* list = Make<moWidgetListBox>(0, 0, 128, 32);
        list->SetScrollBarWidth(c.scrollBar);
        list->SetColumnCount(2);
        list->SetColumnWidth(0, c.widths[0]);
        list->SetColumnWidth(1, c.widths[1]);
        list->SetLineHeight(8);
        moWidgetListBoxLine* line = list->AddLine(moWidgetListBox::CELL_PLAIN);
        ASSERT_NE(line, nullptr);
        for (int32_t cell = 0; cell < 2; ++cell)
        {
            line->GetCell(cell)->SetFont(0);
            line->GetCell(cell)->SetTextHeight(0);
            line->GetCell(cell)->SetTextColor(255, 255, 255, 255);
            line->GetCell(cell)->SetTextJustify(moWidgetStyle::JUSTIFY_LEFT | moWidgetStyle::JUSTIFY_UP);
        }
        line->SetCellText(0, longText.c_str());
        line->SetCellText(1, c.second);
        list->UpdateLinePositions();
        Frame();
        const auto pixels = Read();
        ASSERT_NE(pixels[0], 0xDEADBEEFu);
        // The text's pixels (near white) inside and outside a rectangle.
        const auto lit = [&](int x0, int y0, int x1, int y1) {
            int inside = 0, outside = 0;
            for (int y = 0; y < m_height; ++y)
                for (int x = 0; x < m_width; ++x)
                {
                    const uint32_t p = At(pixels, x, y);
                    if ((p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0)
                        ++((x >= x0 && x < x1 && y >= y0 && y < y1) ? inside : outside);
                }
            return std::pair<int, int>{inside, outside};
        };
        const auto [first, pastFirst] = lit(0, 0, c.firstEnd, 8);
        EXPECT_EQ(first, c.firstEnd * 8) << "the first column is filled with its text";
        const auto [second, elsewhere] = lit(c.secondFrom, 0, c.secondEnd, 8);
        EXPECT_EQ(second, (c.secondEnd - c.secondFrom) * 8) << "the second column's own text";
        EXPECT_EQ(pastFirst - second, 0) << "nothing of the first column's text past its edge";
        EXPECT_EQ(elsewhere - first, 0) << "nothing of the second column's text past its edge";
        manager.RemoveWidget(list);
    }
}
