// List boxes (lines of typed cells, scrolling through the scroll bar, selection by the mouse,
// columns, cells of descriptions) and edit texts (insert and overwrite, the caret's blink), without
// a device.
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetRenderView.h"
#include "KXLIB/OverlayWidget/moWidgetVScrollBar.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/OverlayWidget/moWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
// Feeds list boxes and edit texts with mouse, wheel, key and character events through the manager,
// or with events sent straight to a widget, and reads back lines, cells, scroll position and text.
// Placement and the freeing of removed widgets are checked after manager.Update(), so a test calls
// it between an action and such a check. The lists come from one helper with fixed measures, from
// which the expected coordinates follow. Captured error reports show which requests were refused.
// The caret's blink needs no widget and is tested apart through static functions.
class moWidgetListBoxTest : public moWidgetFixture
{
protected:
    // A list at (10, 20) of 200 x 100 with its scroll bar (16 wide) and lines 20 high.
    moWidgetListBox* MakeList(int32_t columns = 1)
    {
        auto* list = manager.New<moWidgetListBox>();
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_GE(manager.AddWidget(root, list), 0);
        list->SetName("LIST");
        list->SetVisibleEnabled(true);
        list->SetScrollBarWidth(16);
        list->CreateChildren();
        list->SetSize(200, 100);
        list->Move(10, 20, false);
        list->SetLineHeight(20);
        list->SetColumnCount(columns);
        return list;
    }
    static std::u16string Text(const moWidget* w) { return w ? std::u16string(w->GetText().GetText()) : u"<none>"; }
};

TEST_F(moWidgetListBoxTest, TheScrollBarRangeCountsTheLinesThatDoNotFitAndItsPositionScrolls)
{
    struct Case
    {
        int lines;
        int32_t range;
        int32_t scrollTo;
        // The range is the number of scroll positions: the lines that do not fit plus one, and
        // never below 1. Ten lines with 5 fitting give 6 positions, 0 to 5; 6 lines give 2; 5 or 3
        // lines give 1, so only position 0 is left.
        int32_t first, visible;
    } const cases[] = {
        {10, 6, 5, 5, 5}, // fit 5: lines 5 to 9 show
        {10, 6, 0, 0, 5},
        {3, 1, 0, 0, 3},
        {5, 1, 0, 0, 5},
        {6, 2, 1, 1, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, scrolled to " << c.scrollTo);
        moWidgetListBox* list = MakeList();
        for (int i = 0; i < c.lines; ++i)
            ASSERT_NE(list->AddLine(moWidgetListBox::CELL_PLAIN), nullptr);
        manager.Update();
        moWidgetVScrollBar* bar = list->GetScrollBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(list->GetFittingLineCount(), 5);
        EXPECT_EQ(bar->GetRange(), c.range);
        EXPECT_EQ(bar->GetScrollPosition(), 0);
        // Scrolling goes through the bar's own event, as the list takes its first visible line
        // from the bar. The list follows at the update after it.
        bar->SendEvent(moWidgetVScrollBar::EV_POSITION, c.scrollTo, c.range);
        manager.Update();
        EXPECT_EQ(list->GetFirstVisibleLine(), c.first);
        EXPECT_EQ(list->GetVisibleLineCount(), c.visible);
        // The lines are placed from the first visible one down, their cells at the column's width.
        for (int n = 0; n < c.lines; ++n)
        {
            moWidget* container = list->GetLine(n)->GetContainer();
            ASSERT_NE(container, nullptr);
            EXPECT_FLOAT_EQ(container->GetY(), 20.0f + float(n - c.first) * 20.0f) << n;
            EXPECT_FLOAT_EQ(container->GetX(), 10.0f);
        }
        moWidget* cell = list->GetLine(c.first)->GetCell(0);
        EXPECT_FLOAT_EQ(cell->GetY(), 20.0f);
        EXPECT_FLOAT_EQ(cell->GetWidth(), 184.0f) << "one column takes the width beside the scroll bar";
        EXPECT_FLOAT_EQ(cell->GetHeight(), 20.0f);
        // Each case makes a list with the same name at the same place, so the old one has to be
        // removed and, by the update, destroyed before the next is built.
        manager.RemoveWidget(list);
        manager.Update();
    }
}

TEST_F(moWidgetListBoxTest, TheWheelOverTheListStepsItsScrollBarOnceAndWithinTheRange)
{
    moWidgetListBox* list = MakeList();
    for (int i = 0; i < 10; ++i)
        list->AddLine(moWidgetListBox::CELL_PLAIN);
    // The mouse is placed and an update run before the first wheel event, since the wheel acts on
    // what lies under the mouse.
    manager.OnMouseMove(50, 50);
    manager.Update();
    struct Step
    {
        int32_t wheel, position;
    } const steps[] = {{-240, 2}, {120, 1}, {-120 * 9, 5}, {480, 1}, {120 * 3, 0}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.wheel);
        manager.OnMouseWheel(s.wheel);
        // The bar moves within the wheel call itself, while the first visible line is read only
        // after the update. A wheel step handled by both the list and its bar would show here as a
        // doubled position.
        EXPECT_EQ(list->GetScrollBar()->GetScrollPosition(), s.position);
        manager.Update();
        EXPECT_EQ(list->GetFirstVisibleLine(), s.position);
    }
    // x = 200 lies in the bar's strip, 194 to 210. One notch there must also count once, from 0 to
    // 1.
    manager.OnMouseMove(200, 50); // over the scroll bar itself
    manager.Update();
    manager.OnMouseWheel(-120);
    EXPECT_EQ(list->GetScrollBar()->GetScrollPosition(), 1);
}

// A list whose description keeps no strip for its scroll bar (its lines take its whole width) still
// scrolls by the wheel over it.
TEST_F(moWidgetListBoxTest, AListWithoutAScrollBarStripScrollsByTheWheel)
{
    moWidgetListBox* list = MakeList();
    list->SetScrollBarWidth(0);
    // Applies the new strip width to the children that MakeList has already made; the container of
    // the lines then takes all 200 instead of 184.
    list->Changed();
    ASSERT_FLOAT_EQ(list->GetContainer()->GetWidth(), 200.0f);
    for (int i = 0; i < 10; ++i)
        list->AddLine(moWidgetListBox::CELL_PLAIN);
    manager.OnMouseMove(50, 50);
    manager.Update();
    manager.OnMouseWheel(-240);
    manager.Update();
    EXPECT_EQ(list->GetFirstVisibleLine(), 2);
}

TEST_F(moWidgetListBoxTest, LinesHoldCellsOfTheirTypesNamedByLineAndColumn)
{
    moWidgetListBox* list = MakeList(3);
    moWidget* lines = list->GetContainer();
    ASSERT_NE(lines, nullptr);
    EXPECT_STREQ(lines->GetName().GetText(), "LbCtnr");
    // The containers of the lines report themselves as not visible, while the cells inside them do
    // report visible. A container's flag therefore says nothing about whether its cells show.
    EXPECT_FALSE(lines->IsVisible());
    EXPECT_STREQ(list->GetScrollBar()->GetName().GetText(), "LbVs");

    struct Case
    {
        int32_t cellType;
        uint32_t widgetType;
    } const cases[] = {
        {moWidgetListBox::CELL_PLAIN, moWidget::TYPE_WIDGET},     {moWidgetListBox::CELL_BUTTON, moWidget::TYPE_BUTTON},
        {moWidgetListBox::CELL_EDIT, moWidget::TYPE_EDIT},        {moWidgetListBox::CELL_PROGRESS, moWidget::TYPE_PROGRESS},
        {moWidgetListBox::CELL_CURVE, moWidget::TYPE_CURVE},      {moWidgetListBox::CELL_RENDER, moWidget::TYPE_RENDER},
        {moWidget::TYPE_LIST, moWidget::TYPE_WIDGET},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].cellType);
        moWidgetListBoxLine* line = list->AddLine(cases[i].cellType);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->GetCellCount(), 3u);
        moWidget* container = line->GetContainer();
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->GetParent(), lines);
        EXPECT_EQ(std::string(container->GetName().GetText()), "Cntr" + std::to_string(i));
        EXPECT_FALSE(container->IsVisible());
        for (int32_t c = 0; c < 3; ++c)
        {
            moWidget* cell = line->GetCell(c);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->GetType(), cases[i].widgetType);
            EXPECT_EQ(cell->GetParent(), container);
            EXPECT_EQ(std::string(cell->GetName().GetText()), "L" + std::to_string(i) + "i" + std::to_string(c));
            EXPECT_TRUE(cell->IsVisible() && cell->IsEnabled() && cell->HasFlag(moWidget::FLAG_KEEP_INSIDE_PARENT));
            // A smaller depth is nearer the front. In a line of a single type the cells lie 0.001
            // in front of the container of all lines; in a typed line, below, they lie 0.001 in
            // front of their own line's container.
            EXPECT_FLOAT_EQ(cell->GetDepth(), lines->GetDepth() - 0.001f) << "cells share their container's depth";
        }
        if (cases[i].cellType == moWidgetListBox::CELL_BUTTON)
        {
            auto* button = static_cast<moWidgetButton*>(line->GetCell(0));
            EXPECT_EQ(button->GetSubType(), moWidgetButton::SUB_TYPE_NORMAL);
            EXPECT_EQ(button->GetState(), moWidgetButton::STATE_UP);
        }
        if (cases[i].cellType == moWidgetListBox::CELL_RENDER)
        {
            auto* view = static_cast<moWidgetRenderView*>(line->GetCell(0));
            EXPECT_FLOAT_EQ(view->GetNearDepth(), 0.0f);
            EXPECT_FLOAT_EQ(view->GetFarDepth(), container->GetDepth() - 0.001f);
        }
    }

    // Typed lines: one type per column, the cells in front of their container.
    moWidgetListBoxLine* typed = list->AddLineTyped({moWidgetListBox::CELL_BUTTON, moWidgetListBox::CELL_EDIT});
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetCell(0)->GetType(), moWidget::TYPE_BUTTON);
    EXPECT_EQ(typed->GetCell(1)->GetType(), moWidget::TYPE_EDIT);
    EXPECT_EQ(typed->GetCell(2)->GetType(), moWidget::TYPE_WIDGET) << "a missing type is plain";
    EXPECT_FLOAT_EQ(typed->GetCell(0)->GetDepth(), typed->GetContainer()->GetDepth() - 0.001f);

    // A cell changing its type keeps its id, name and place in the line.
    typed->SetCellText(1, u"old");
    moWidget* before = typed->GetCell(1);
    // The id is read before the change because SetCellType puts a different widget in the cell's
    // place; the old pointer must not be used once the update below has freed it.
    const int32_t id = before->GetId();
    moWidget* after = typed->SetCellType(1, moWidgetListBox::CELL_PROGRESS);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetId(), id);
    EXPECT_EQ(typed->GetCell(1), after);
    EXPECT_EQ(after->GetType(), moWidget::TYPE_PROGRESS);
    EXPECT_STREQ(after->GetName().GetText(), "L7i1");
    EXPECT_EQ(after->GetParent(), typed->GetContainer());
    manager.Update(); // the old cell goes here (ASan watches)

    // Removing lines: the selection goes with its line; Clear empties the list.
    list->Select(7);
    list->RemoveLine(list->GetLine(2));
    EXPECT_EQ(list->GetLineCount(), 7u);
    EXPECT_EQ(list->GetSelectedLine(), 7) << "another line's removal keeps the index";
    list->Select(3);
    list->RemoveLine(list->GetLine(3));
    EXPECT_EQ(list->GetSelectedLine(), -1);
    // Gives Clear a selection to drop; otherwise the -1 left by the removal above would hide a
    // Clear that forgets it.
    list->Select(1);
    list->Clear();
    EXPECT_EQ(list->GetLineCount(), 0u);
    EXPECT_EQ(list->GetSelectedLine(), -1);
    manager.Update();
    // A spare line's widgets live on, but must not be found under their old names, or a lookup
    // would return a cell that no line shows.
    EXPECT_EQ(manager.FindWidget("L0i0"), nullptr) << "the cells went with their lines";
    EXPECT_EQ(manager.FindWidget("Cntr0"), nullptr);
    // The lines' widgets wait for the next lines, out of the way.
    EXPECT_EQ(lines->GetChildren().size(), list->GetSpareLineCount());
    lines->ForEachChild([](moWidget* spare) { EXPECT_FALSE(spare->IsVisible() || spare->IsEnabled()); });
}

TEST_F(moWidgetListBoxTest, AListRefilledEveryFrameUsesItsLinesWidgetsAgainAndTheyLookNew)
{
    moWidgetListBox* list = MakeList(4);
    moWidget* lines = list->GetContainer();
    // The lines take their look from the container of the lines (made with the list's).
    lines->SetTextColor(10, 20, 30, 255);
    lines->SetFont(3);
    // A page's rows, written every frame: coloured, one cell disabled, with a hint and a handler.
    const auto fill = [&](int32_t rows) {
        list->Clear();
        for (int32_t r = 0; r < rows; ++r)
        {
            moWidgetListBoxLine* line = list->AddLineTyped(std::vector<int32_t>(4, moWidgetListBox::CELL_PLAIN));
            ASSERT_NE(line, nullptr);
            line->SetCellText(1, u"Captain");
            line->GetCell(2)->SetEnabled(false);
            line->GetCell(3)->SetHint(u"ping");
            line->GetCell(3)->SetUserData(7);
            line->GetCell(0)->CreateCallbacks();
            line->GetCell(0)->GetCallbacks()->onButtonDown = &moWidget::s_OnButtonDownAction;
            line->SetTextColor(0, 255, 0, 255);
        }
        manager.Update();
    };
    // The largest page comes first, so all the widgets that the later pages of 1 to 4 rows need
    // exist before the running number is noted.
    fill(4);
    const int32_t made = manager.GetRunningNumber();
    for (int32_t frame = 0; frame < 20000; ++frame)
        fill(1 + frame % 4);
    // The running number grows with each widget made, so an unchanged value after 20000 refills
    // shows that Clear and AddLine only pass the same widgets round. Without that, a page
    // rewritten every frame would create and free widgets endlessly.
    EXPECT_EQ(manager.GetRunningNumber(), made) << "no widget made after the first fill";
    // Lines in use and spare lines always add up to the 4 that were made: a page of 1 row leaves 3
    // spare.
    EXPECT_EQ(list->GetLineCount() + list->GetSpareLineCount(), 4u);
    EXPECT_EQ(lines->GetChildren().size(), 4u);

    // Lines added after a Clear are those of a new list: named by their place, no text, the list's
    // colour and font, shown, enabled, no hint, user data or handler.
    list->Clear();
    for (int32_t r = 0; r < 3; ++r)
        list->AddLine(moWidgetListBox::CELL_PLAIN);
    manager.Update();
    for (int32_t r = 0; r < 3; ++r)
    {
        const moWidgetListBoxLine* line = list->GetLine(r);
        EXPECT_EQ(std::string(line->GetContainer()->GetName().GetText()), "Cntr" + std::to_string(r));
        EXPECT_TRUE(line->GetContainer()->IsEnabled());
        EXPECT_FALSE(line->GetContainer()->IsVisible());
        for (int32_t c = 0; c < 4; ++c)
        {
            SCOPED_TRACE(testing::Message() << "line " << r << " cell " << c);
            const moWidget* cell = line->GetCell(c);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(std::string(cell->GetName().GetText()), "L" + std::to_string(r) + "i" + std::to_string(c));
            EXPECT_FALSE(cell->HasText());
            EXPECT_FALSE(cell->HasHint());
            EXPECT_EQ(cell->GetUserData(), -1);
            // The callback table may stay with the cell, but it must not hold the handler of its
            // former use, or a click on the new line would run the old action.
            EXPECT_TRUE(!cell->GetCallbacks() || !cell->GetCallbacks()->onButtonDown);
            // Red 10, green 20, blue 30 and alpha 255 pack into FF 0A 14 1E, alpha in the top
            // byte. The green of the earlier rows would read FF00FF00.
            EXPECT_EQ(cell->GetStyle().GetTextColor(), 0xFF0A141Eu);
            EXPECT_EQ(cell->GetStyle().GetFont(), 3);
            EXPECT_TRUE(cell->IsVisible() && cell->IsEnabled() && cell->HasFlag(moWidget::FLAG_KEEP_INSIDE_PARENT));
            EXPECT_FLOAT_EQ(cell->GetDepth(), lines->GetDepth() - 0.001f);
        }
    }
    // A line of other types gets cells of those types; a removed line lends its widgets too.
    moWidgetListBoxLine* typed = list->AddLineTyped({moWidgetListBox::CELL_BUTTON, moWidgetListBox::CELL_EDIT});
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetCell(0)->GetType(), moWidget::TYPE_BUTTON);
    EXPECT_EQ(static_cast<moWidgetButton*>(typed->GetCell(0))->GetState(), moWidgetButton::STATE_UP);
    EXPECT_EQ(typed->GetCell(1)->GetType(), moWidget::TYPE_EDIT);
    EXPECT_EQ(typed->GetCell(2)->GetType(), moWidget::TYPE_WIDGET);
    auto* edit = static_cast<moWidgetEditText*>(typed->GetCell(1));
    // The edit cell takes the keyboard before its line goes, because a spare line lives on and
    // would otherwise keep receiving the characters typed.
    edit->SetEditMode(true);
    ASSERT_TRUE(manager.IsEditMode());
    list->RemoveLine(typed);
    EXPECT_FALSE(manager.IsEditMode()) << "a line kept aside does not keep the keyboard";
    manager.Update();
    // The removed line is now the spare with a button and an edit cell. Asking for the same types
    // must take it back as it is, so the running number may not move.
    const int32_t before = manager.GetRunningNumber();
    ASSERT_NE(list->AddLineTyped({moWidgetListBox::CELL_BUTTON, moWidgetListBox::CELL_EDIT}), nullptr);
    EXPECT_EQ(manager.GetRunningNumber(), before);
    // Fewer columns: the line's extra cells go.
    list->Clear();
    // The spare lines still hold 4 cells each from before. A line taken back after the change has
    // to shed the two extra ones, both from its own cells and from its container's children.
    list->SetColumnCount(2);
    moWidgetListBoxLine* narrow = list->AddLine(moWidgetListBox::CELL_PLAIN);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->GetCellCount(), 2u);
    EXPECT_EQ(narrow->GetContainer()->GetChildren().size(), 2u);
    manager.Update(); // the cells that went are freed here (ASan watches)
}

// Columns laid out over the list's whole width reach under its scroll bar: the last column's cells
// stay at the column's left edge (where its drawing is cut) and end at the lines' edge, however they
// came to be placed: a new line, a line of a refilled list (its cells already sized), the list moved
// (its lines carried along), the lines placed again.
TEST_F(moWidgetListBoxTest, ACellOfAColumnReachingUnderTheScrollBarKeepsToItsColumn)
{
    moWidgetListBox* list = MakeList(2);
    list->SetColumnWidth(0, 120);
    // Column 1 runs from 120 to 200, but the lines end at 184, so its cells may be 64 wide.
    // Keeping an 80 wide cell inside its parent would instead push it left to 104, over column 0.
    list->SetColumnWidth(1, 80); // 200 in all: 16 more than the lines' 184
    // Two lines: refilled, each takes the widgets the other had (its cells move to the other row).
    const auto fill = [&] {
        list->Clear();
        for (int32_t n = 0; n < 2; ++n)
            ASSERT_NE(list->AddLine(moWidgetListBox::CELL_PLAIN), nullptr);
        list->UpdateLinePositions();
    };
    struct Case
    {
        const char* how;
        bool refill;
        void (*act)(moWidgetListBox&);
    } const cases[] = {
        {"a new line", true, [](moWidgetListBox&) {}},
        {"the list refilled", true, [](moWidgetListBox&) {}},
        {"the list moved", false, [](moWidgetListBox& l) { l.Move(l.GetX() + 37.0f, l.GetY() + 11.0f, false); }},
        {"the lines placed again", false, [](moWidgetListBox& l) { l.UpdateLinePositions(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        if (c.refill)
            fill();
        c.act(*list);
        manager.Update();
        for (int32_t n = 0; n < 2; ++n)
        {
            SCOPED_TRACE(testing::Message() << "line " << n);
            const moWidget* first = list->GetLine(n)->GetCell(0);
            const moWidget* last = list->GetLine(n)->GetCell(1);
            ASSERT_TRUE(first && last);
            // Measured from the list's present position, so the same expectations hold after the
            // move by (37, 11) and in the case that follows it.
            EXPECT_FLOAT_EQ(first->GetX(), list->GetX());
            EXPECT_FLOAT_EQ(first->GetWidth(), 120.0f);
            EXPECT_FLOAT_EQ(last->GetX(), list->GetX() + 120.0f) << "at its column, not pushed back into the line";
            EXPECT_FLOAT_EQ(last->GetWidth(), 64.0f) << "ending at the scroll bar";
            EXPECT_FLOAT_EQ(last->GetY(), list->GetY() + 20.0f * float(n));
        }
    }
}

TEST_F(moWidgetListBoxTest, MoreThanSixteenColumnsAreRefusedWithAReport)
{
    // Installed before the list is made, so that a report for exactly 16 columns, the largest
    // count allowed, would be caught too.
    kxErrorCapture capture({kxERR_FAILED});
    moWidgetListBox* list = MakeList(16);
    EXPECT_EQ(list->GetColumnCount(), 16);
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
    // A refused count leaves the old one in place and is not cut down to the limit. Together with
    // the widths for columns 16 and -1 below, it makes the three reports; column 15 is the last
    // valid one.
    list->SetColumnCount(17);
    EXPECT_EQ(list->GetColumnCount(), 16);
    list->SetColumnWidth(15, 7);
    list->SetColumnWidth(16, 9);
    list->SetColumnWidth(-1, 9);
    EXPECT_EQ(list->GetColumnWidth(15), 7);
    EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), 3u);

    // The stream is a temporary and is closed at the end of the statement, so the file is complete
    // before LoadDescription reads it. Binary mode keeps the line ends as written.
    std::ofstream("List.ini", std::ios::binary)
        << "[Wide]\nTYPE = LIST\nPARENT = ROOT\nSIZE = 0 0 200 100\nLB_NB_COLUMNS = 20\nLB_COLUMN0_WIDTH = 50\n"
        << "[Three]\nTYPE = LIST\nPARENT = ROOT\nSIZE = 0 0 200 100\nLB_NB_COLUMNS = 3\nLB_COLUMN0_WIDTH = 70\n"
        << "LB_LINE_HEIGHT = 18\nLB_VSCROLL_WIDTH = 12\nLB_SELECTED_LINE_COLOR = 1 2 3 4\nLB_HIGHLIGHT_CELL_COLOR = 5 6 7 8\n"
        << "LB_SELECTED_SEPARATOR_COLOR = 9 10 11 12\nLB_FIRST_LINE_SEPARATOR = 1\n";
    // Drops the three reports from above, so that the one expected below can only come from
    // loading.
    capture.Clear();
    ASSERT_TRUE(manager.LoadDescription("List.ini"));
    // The section is written "[Wide]" but the widget is looked up, and named in the report, in
    // capitals.
    auto* wide = static_cast<moWidgetListBox*>(manager.FindWidget("WIDE"));
    ASSERT_TRUE(wide && wide->IsListBox());
    EXPECT_EQ(wide->GetColumnCount(), 1) << "20 columns refused";
    // With the count refused the list falls back to one column, and the 50 from the description is
    // not used. The section sets no strip width, so 184 also shows a strip of 16 when none is
    // given.
    EXPECT_EQ(wide->GetColumnWidth(0), 184) << "a single column is as wide as the list beside its scroll bar";
    ASSERT_EQ(capture.Texts(kxERR_FAILED).size(), 1u);
    EXPECT_NE(capture.Texts(kxERR_FAILED)[0].find("WIDE"), std::string::npos);

    auto* three = static_cast<moWidgetListBox*>(manager.FindWidget("THREE"));
    ASSERT_TRUE(three && three->IsListBox());
    EXPECT_EQ(three->GetColumnCount(), 3);
    EXPECT_EQ(three->GetColumnWidth(0), 70);
    // A column without a width in the description stays at 0; the space left beside the 70 of
    // column 0 is not shared out.
    EXPECT_EQ(three->GetColumnWidth(1), 0);
    EXPECT_EQ(three->GetColumnWidth(2), 0);
    EXPECT_EQ(three->GetLineHeight(), 18);
    EXPECT_EQ(three->GetScrollBarWidth(), 12);
    // The fourth number of a description colour is the alpha and goes into the top byte: 1 2 3 4
    // becomes 04 01 02 03.
    EXPECT_EQ(three->GetSelectedLineColor(), 0x04010203u);
    EXPECT_EQ(three->GetHighlightCellColor(), 0x08050607u);
    EXPECT_EQ(three->GetSeparatorColor(), 0x0C090A0Bu);
    EXPECT_EQ(three->GetOptions(), moWidgetListBox::OPTION_HIGHLIGHT_CELL | moWidgetListBox::OPTION_FIRST_LINE_SEPARATOR)
        << "the first-line separator replaces the every-line ones the separator colour turned on";
    ASSERT_NE(three->GetScrollBar(), nullptr);
    EXPECT_FLOAT_EQ(three->GetScrollBar()->GetWidth(), 12.0f);
    // The strip is taken from the right edge of the list: 200 - 12 = 188.
    EXPECT_FLOAT_EQ(three->GetScrollBar()->GetX(), 188.0f);
}

TEST_F(moWidgetListBoxTest, DescriptionCellsMakeTheirLinesAndTakeTheSectionsClassWithinTheColumns)
{
    // Four columns make 3 the last valid cell index and five lines make 4 the last existing line.
    // L12i3 is thus beyond the lines, which is filled up, and L2i4 beyond the columns, which is
    // refused.
    moWidgetListBox* list = MakeList(4);
    for (int i = 0; i < 5; ++i)
        list->AddLine(moWidgetListBox::CELL_PLAIN);
    kxErrorCapture capture({kxERR_FAILED});
    std::ofstream("Cells.ini", std::ios::binary)
        << "[Cell]\nTYPE = BUTTON\nPARENT = LIST\nEQUIVALENT = L12i3\nVISIBLE = 1\nTEXT_HEIGHT = 9\n"
        << "[Beyond]\nTYPE = WIDGET\nPARENT = LIST\nEQUIVALENT = L2i4\n"
        << "[Page]\nTYPE = WIDGET\nPARENT = ROOT\n"
        << "[Plain]\nTYPE = WIDGET\nPARENT = PAGE\nEQUIVALENT = L2i4\n";
    ASSERT_TRUE(manager.LoadDescription("Cells.ini"));
    ASSERT_EQ(list->GetLineCount(), 13u) << "lines made up to line 12";
    moWidget* cell = list->GetLine(12)->GetCell(3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetType(), moWidget::TYPE_BUTTON);
    EXPECT_STREQ(cell->GetName().GetText(), "CELL") << "the restyled cell takes the section's name";
    EXPECT_EQ(cell->GetStyle().GetTextHeight(), 9);
    // Only the addressed cell changes its type; its neighbours on the line made for it stay plain.
    EXPECT_EQ(list->GetLine(12)->GetCell(2)->GetType(), moWidget::TYPE_WIDGET);
    ASSERT_EQ(capture.Texts(kxERR_FAILED).size(), 1u) << "cell 4 of 4 columns";
    EXPECT_NE(capture.Texts(kxERR_FAILED)[0].find("L2i4"), std::string::npos);
    // The refused section must not leave a widget behind under its own name either.
    EXPECT_EQ(manager.FindWidget("BEYOND"), nullptr);
    moWidget* plain = manager.FindWidget("PLAIN");
    ASSERT_NE(plain, nullptr) << "outside a list the name is a plain widget name";
    EXPECT_EQ(plain->GetParent(), manager.FindWidget("PAGE"));
    manager.Update();
}

TEST_F(moWidgetListBoxTest, TheMouseSelectsTheLineUnderItAndTheRightButtonClearsTheSelection)
{
    moWidgetListBox* list = MakeList(2);
    // On the screen column 0 covers x from 10 to 60 and column 1 from 60 to 160. The three lines
    // cover y from 20 to 80, in steps of 20.
    list->SetColumnWidth(0, 50);
    list->SetColumnWidth(1, 100);
    for (int i = 0; i < 3; ++i)
        list->AddLine(moWidgetListBox::CELL_PLAIN);
    // Static because the callback is a lambda without captures, stored as a plain handler: it can
    // reach a static local but not an ordinary one. The value -2 stands for no column reported.
    static int32_t s_column;
    s_column = -2;
    list->CreateCallbacks();
    list->GetCallbacks()->onEvent = [](moWidget*, uint32_t code, intptr_t a, intptr_t, intptr_t, intptr_t) {
        if (code == moWidgetListBox::EV_CLICKED_COLUMN)
            s_column = static_cast<int32_t>(a);
        return 0;
    };
    manager.Update();
    // The mouse is moved and an update run before the button goes down, so the press meets the
    // widget under the new position.
    auto click = [&](int32_t x, int32_t y, int32_t button) {
        manager.OnMouseMove(x, y);
        manager.Update();
        manager.OnButtonDown(button);
        manager.OnButtonUp(button);
    };
    struct Step
    {
        int32_t x, y, button;
        bool readOnly;
        int32_t selected, column;
    } const steps[] = {
        {20, 65, moWidgetManager::BUTTON_LEFT, false, 2, 0},  // line 2, column 0
        {70, 25, moWidgetManager::BUTTON_LEFT, false, 0, 1},  // line 0, column 1
        {70, 95, moWidgetManager::BUTTON_LEFT, false, 0, -2}, // below the last line: nothing
        {70, 45, moWidgetManager::BUTTON_LEFT, true, 0, -2},  // read-only
        {70, 45, moWidgetManager::BUTTON_RIGHT, false, -1, -2},
        {200, 45, moWidgetManager::BUTTON_LEFT, false, -1, -2}, // on the scroll bar
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(testing::Message() << s.x << ", " << s.y << " button " << s.button);
        // Sent at every step, also with false, so that the read-only step does not reach into the
        // next one.
        list->SendEvent(moWidgetListBox::EV_READ_ONLY, s.readOnly);
        s_column = -2;
        click(s.x, s.y, s.button);
        EXPECT_EQ(list->GetSelectedLine(), s.selected);
        EXPECT_EQ(s_column, s.column);
    }
}

TEST_F(moWidgetListBoxTest, EditingInsertsOrOverwritesAtTheCursorAndAppendsAtTheEnd)
{
    struct Case
    {
        bool insert;
        bool home;
        const char16_t* text;
        int32_t cursor;
    } const cases[] = {
        {true, true, u"xab", 1},
        {false, true, u"xb", 1},
        {true, false, u"abx", 3},
        {false, false, u"abx", 3},
    };
    auto* edit = Make<moWidgetEditText>(root, "ED", 0, 0, 100, 20);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "insert " << c.insert << ", home " << c.home);
        // One edit text serves all the cases, so the text of the previous case has to go first,
        // while the mode is set anew by the event below.
        edit->ClearText();
        edit->SendEvent(moWidgetEditText::EV_INSERT_MODE, c.insert);
        // The manager passes characters and keys on to the widget in edit mode, so this has to
        // come before the typing.
        edit->SetEditMode(true);
        manager.OnChar('a');
        manager.OnChar('b');
        if (c.home)
            manager.OnKeyDown(moWidgetEditText::VK_HOME);
        manager.OnChar('x');
        EXPECT_EQ(std::u16string(edit->GetText().GetText()), c.text);
        EXPECT_EQ(edit->GetCursor(), c.cursor);
        edit->SetEditMode(false);
    }
    // A cursor set beyond the text stays inside it, and the keys edit inside the text.
    edit->SetText(u"ab");
    edit->SetEditMode(true);
    // The cursor is held between 0 and the text's length: 40 becomes 2 and -3 becomes 0. An index
    // outside the text would make the next key edit beyond its end.
    edit->SendEvent(moWidgetEditText::EV_CURSOR, 40);
    EXPECT_EQ(edit->GetCursor(), 2);
    edit->SendEvent(moWidgetEditText::EV_CURSOR, -3);
    EXPECT_EQ(edit->GetCursor(), 0);
    edit->SendEvent(moWidgetEditText::EV_CURSOR, 2);
    // Backspace arrives as a character, whereas Home above comes as a key. It deletes the
    // character before the cursor, here the "b" at cursor 2.
    manager.OnChar(moWidgetEditText::VK_BACK);
    EXPECT_EQ(std::u16string(edit->GetText().GetText()), u"a");
}

TEST(moWidgetEditTextCaret, TheCaretTogglesWhenMoreThanHalfASecondHasPassed)
{
    // The blink state is static and shared by all edit texts, so it is reset here and again at the
    // end to keep the tests independent of their order.
    moWidgetEditText::s_ResetCaretBlink();
    struct Step
    {
        int64_t now;
        bool on;
    } const steps[] = {{1000, true}, {1200, true}, {1500, true}, {1501, false}, {1900, false}, {2002, true}, {1LL << 40, false}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.now);
        EXPECT_EQ(moWidgetEditText::s_UpdateCaretBlink(s.now), s.on);
    }
    moWidgetEditText::s_ResetCaretBlink();
}
} // namespace
