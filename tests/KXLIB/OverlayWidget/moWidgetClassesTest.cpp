// The widget classes a description's TYPE makes, and the keys each class reads; the progress bar's
// colours and rectangles; the group box's single choice.
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetComboBox.h"
#include "KXLIB/OverlayWidget/moWidgetGraphicCurve.h"
#include "KXLIB/OverlayWidget/moWidgetGroupBox.h"
#include "KXLIB/OverlayWidget/moWidgetHScrollBar.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"
#include "KXLIB/OverlayWidget/moWidgetRenderView.h"
#include "KXLIB/OverlayWidget/moWidgetVScrollBar.h"
#include "KXLIB/Core/kxINI.h"
#include "tests/KXLIB/OverlayWidget/moWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Makes widgets either from small descriptions written to disk or directly through the fixture,
// then checks what they report. One table pairs TYPE words with the class and type code they must
// give, and another feeds one progress bar a series of values. The group box and combo box tests
// work from the outside: they move the mouse, update the manager, send button events and read the
// resulting states. Widgets stay in the manager until they are removed, so a test that makes
// several in a loop needs distinct names or a removal between passes.
class moWidgetClassesTest : public moWidgetFixture
{
protected:
    // The given keys are appended after the SIZE line, so a caller can pass a SIZE of its own, as
    // the combo box test does; there the later one counts.
    moWidget* Load(const std::string& type, const std::string& keys)
    {
        // Widgets of earlier calls are still in the manager, so a fixed name could find an old
        // one. The name is upper case already because section names become upper case and lookups
        // are exact.
        const std::string name = "W" + std::to_string(m_count++);
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the manager reads it. Opening it also discards the previous
        // description.
        std::ofstream("Classes.ini", std::ios::binary) << "[" << name << "]\nTYPE = " << type << "\nPARENT = ROOT\n"
                                                       << "SIZE = 0 0 200 20\n" << keys;
        // An ASSERT cannot be used in a function that returns a value, so a failed load is
        // recorded here and the caller checks the pointer for null.
        EXPECT_TRUE(manager.LoadDescription("Classes.ini"));
        return manager.FindWidget(name.c_str());
    }
    // GoogleTest makes a new fixture object for each test, so numbering starts again at W0.
    int m_count = 0;
};

TEST_F(moWidgetClassesTest, EachTypeMakesItsClassWhichReadsItsKeys)
{
    struct Case
    {
        const char* type;
        uint32_t code;
        const char* keys;
        // Receives the base class and casts down without a check, which is valid because the loop
        // asserts the type code first.
        std::function<void(moWidget&)> check;
    } const cases[] = {
        {"progress", moWidget::TYPE_PROGRESS, "PB_MIN_PROGRESS = -5\nPB_MAX_PROGRESS = 15\nPB_CURRENT_PROGRESS = 2.5\nPB_VERTICAL = 3\nPB_ZERO_CENTER = 1\n",
         [](moWidget& w) {
             auto& bar = static_cast<moWidgetProgressBar&>(w);
             EXPECT_FLOAT_EQ(bar.GetMinimum(), -5.0f);
             EXPECT_FLOAT_EQ(bar.GetMaximum(), 15.0f);
             EXPECT_FLOAT_EQ(bar.GetCurrent(), 2.5f);
             // The key holds 3, so a number other than 1 also turns the flag on.
             EXPECT_TRUE(bar.IsVertical());
             EXPECT_TRUE(bar.IsZeroCentred());
         }},
        {"Group", moWidget::TYPE_GROUP, "GB_NO_EMPTY_SELECTION = 1\n",
         [](moWidget& w) { EXPECT_TRUE(static_cast<moWidgetGroupBox&>(w).GetNoEmptySelection()); }},
        {"HSCROLL", moWidget::TYPE_HSCROLL, "HS_POSITION = 9\nHS_RANGE = 4\n",
         [](moWidget& w) {
             auto& bar = static_cast<moWidgetHScrollBar&>(w);
             // Positions count from 0, so with a range of 4 the last one is 3 and the 9 asked for
             // ends there.
             EXPECT_EQ(bar.GetScrollPosition(), 3) << "clamped below the range";
             EXPECT_EQ(bar.GetRange(), 4);
         }},
        {"HSCROLL", moWidget::TYPE_HSCROLL, "HS_RANGE = 4\n",
         [](moWidget& w) {
             auto& bar = static_cast<moWidgetHScrollBar&>(w);
             EXPECT_EQ(bar.GetScrollPosition(), 0) << "only the range: nothing changes";
             // HS_RANGE asks for 4 here too, but without HS_POSITION beside it the range keeps its
             // default of 1.
             EXPECT_EQ(bar.GetRange(), 1);
         }},
        {"VScroll", moWidget::TYPE_VSCROLL, "VS_POSITION = -2\nVS_RANGE = 6\n",
         [](moWidget& w) {
             auto& bar = static_cast<moWidgetVScrollBar&>(w);
             // The lower end is clamped as well: -2 becomes 0, while the range of 6 is taken as
             // given.
             EXPECT_EQ(bar.GetScrollPosition(), 0);
             EXPECT_EQ(bar.GetRange(), 6);
         }},
        {"COMBO", moWidget::TYPE_COMBO, "CB_REDUCED_HEIGHT = 18\nCB_VSCROLL_WIDTH = 12\n",
         [](moWidget& w) {
             auto& combo = static_cast<moWidgetComboBox&>(w);
             EXPECT_EQ(combo.GetReducedHeight(), 18);
             EXPECT_EQ(combo.GetScrollBarWidth(), 12);
         }},
        {"curve", moWidget::TYPE_CURVE,
         "GC_MIN_SCALE = 10\nGC_MAX_SCALE = 90\nGC_NB_CURVES = 2\nGC_SAMPLES_PER_CURVE = 50\nGC_UPDATE_TIME = 250\n"
         "GC_CURVE1_VISIBLE = 1\nGC_CURVE1_COLOR = 1 2 3 4\nGC_CURVE0_COLOR = 9 9 9 9\n",
         [](moWidget& w) {
             const moGraphicCurve& curve = static_cast<moWidgetGraphicCurve&>(w).GetCurve();
             EXPECT_EQ(curve.GetMinimumScale(), 10);
             EXPECT_EQ(curve.GetMaximumScale(), 90);
             // Stops this lambda before the curves are dereferenced below; the loop that called it
             // goes on to the next case.
             ASSERT_EQ(curve.GetCurveCount(), 2);
             EXPECT_EQ(curve.GetCurve(0)->samples.size(), 50u);
             EXPECT_FLOAT_EQ(curve.GetUpdatePeriod(), 250.0f);
             EXPECT_FALSE(curve.GetCurve(0)->visible);
             EXPECT_EQ(curve.GetCurve(0)->colour, 0u) << "a colour without its VISIBLE key is not read";
             EXPECT_TRUE(curve.GetCurve(1)->visible);
             // The key gives red, green, blue, alpha, and the packed value has alpha in its top
             // byte: 1 2 3 4 becomes 04 01 02 03.
             EXPECT_EQ(curve.GetCurve(1)->colour, 0x04010203u);
         }},
        {"RENDER", moWidget::TYPE_RENDER, "RV_ZMAX = 0.5\nRV_SCENEGRAPH = Minimap\n",
         [](moWidget& w) {
             auto& view = static_cast<moWidgetRenderView&>(w);
             // RV_ZMIN is not among the keys, so the near depth shows its default.
             EXPECT_FLOAT_EQ(view.GetNearDepth(), 0.0f);
             EXPECT_FLOAT_EQ(view.GetFarDepth(), 0.5f);
             EXPECT_STREQ(view.GetSceneGraphName().GetText(), "Minimap");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << ": " << c.keys);
        moWidget* widget = Load(c.type, c.keys);
        ASSERT_NE(widget, nullptr);
        // Has to come before the check, whose static_cast would be undefined on a widget of
        // another class.
        ASSERT_EQ(widget->GetType(), c.code);
        EXPECT_EQ(widget->GetWidth(), 200.0f) << "the keys of every widget are read too";
        c.check(*widget);
    }
}

// The percent is the position of the value between minimum and maximum. A plain bar covers that
// share from the left, a vertical one from the bottom, and a zero-centred one runs from the middle
// towards the value.
TEST_F(moWidgetClassesTest, AProgressBarTakesTheColourOfItsPercentAndGrowsFromItsOrigin)
{
    struct Case
    {
        float current, minimum, maximum;
        bool vertical, zeroCentred;
        uint32_t colour;
        // Left, top, width and height on a bar of 200 by 20. Vertical, 5 of 0 to 10 is 50 percent:
        // 10 high, starting at 10 so that it ends at the bottom. Zero-centred, 25 of -50 to 50 is
        // 75 percent, x 150, so the bar starts at 100 and is 50 wide. Exactly in the middle it is
        // still 1 wide, whereas a plain bar at its minimum has width 0.
        float rect[4];
    } const cases[] = {
        {30, 0, 100, false, false, 0xFFFF7F00u, {0, 0, 60, 20}},
        {25, 0, 100, false, false, 0xFFFF0000u, {0, 0, 50, 20}},
        {100, 0, 100, false, false, 0xFF00FF00u, {0, 0, 200, 20}},
        {5, 0, 10, true, false, 0xFFFF7F00u, {0, 10, 200, 10}},
        // From the middle to three quarters of the width.
        {25, -50, 50, false, true, 0xFFFFFF00u, {100, 0, 50, 20}},
        {-50, -50, 50, false, true, 0xFFFF0000u, {0, 0, 100, 20}},
        {0, -50, 50, false, true, 0xFFFF7F00u, {100, 0, 1, 20}},
        // Values beyond the range are shown at its ends.
        {150, 0, 100, false, false, 0xFF00FF00u, {0, 0, 200, 20}},
        {-20, 0, 100, false, false, 0xFFFF0000u, {0, 0, 0, 20}},
        {20, 0, 10, true, false, 0xFF00FF00u, {0, 0, 200, 20}},
        {80, -50, 50, false, true, 0xFF00FF00u, {100, 0, 100, 20}},
        {-90, -50, 50, false, true, 0xFFFF0000u, {0, 0, 100, 20}},
    };
    auto* bar = Make<moWidgetProgressBar>(root, "BAR", 0, 0, 200, 20);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.current << " of " << c.minimum << " .. " << c.maximum);
        // One bar serves all rows, so values and both flags are set again on each pass; otherwise
        // a row would inherit the direction of the one before.
        bar->SetValues(c.current, c.minimum, c.maximum);
        bar->SetVertical(c.vertical);
        bar->SetZeroCentred(c.zeroCentred);
        // Left unclamped on purpose of the check: 150 of 0 to 100 hands 150 to ColourOf, which
        // must still answer with the colour of the full bar, while Percent must report 100.
        const float percent = (c.current - c.minimum) * 100.0f / (c.maximum - c.minimum);
        EXPECT_EQ(bar->ColourOf(percent), c.colour);
        // Starts outside 0 to 100, so a Percent that returned true without writing its result
        // would fail the comparison.
        float clamped = -1.0f;
        ASSERT_TRUE(bar->Percent(clamped));
        EXPECT_FLOAT_EQ(clamped, std::min(std::max(percent, 0.0f), 100.0f));
        float rect[4];
        ASSERT_TRUE(bar->BarRect(rect));
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(rect[i], c.rect[i]) << i;
    }
    // With minimum equal to maximum the percent would divide by zero. BarRect and Percent report
    // this by returning false, so callers have to test the result before using the output.
    bar->SetValues(1, 3, 3);
    float rect[4];
    EXPECT_FALSE(bar->BarRect(rect)) << "an empty range has no bar";
    float percent = 0.0f;
    EXPECT_FALSE(bar->Percent(percent));
    bar->SetZeroCentred(true);
    // The value lies on both ends of the range here, and that still does not make a bar.
    bar->SetValues(0, 0, 0);
    EXPECT_FALSE(bar->BarRect(rect));
}

// Both modes go through the same three clicks: A, then B, then B again. Only the last one tells
// them apart.
TEST_F(moWidgetClassesTest, AGroupBoxLeavesOneToggleButtonDownAndKeepsItWithNoEmptySelection)
{
    for (const bool noEmpty : {false, true})
    {
        SCOPED_TRACE(noEmpty);
        auto* group = Make<moWidgetGroupBox>(root, "GROUP", 0, 0, 300, 100);
        group->SetNoEmptySelection(noEmpty);
        moWidgetButton* buttons[2];
        for (int i = 0; i < 2; ++i)
        {
            // A covers x 0 to 50 and B x 100 to 150, so clicks at 10 and 110 each hit one button.
            buttons[i] = Make<moWidgetButton>(group, i ? "B" : "A", float(i * 100), 0, 50, 50);
            buttons[i]->SetSubType(moWidgetButton::SUB_TYPE_TOGGLE);
            buttons[i]->SetStartState(moWidgetButton::STATE_UP);
            buttons[i]->SetState(moWidgetButton::STATE_UP);
        }
        // A button event carries no position, so the move before it decides which widget is
        // clicked; the update comes between the two.
        auto click = [&](int32_t x) {
            manager.OnMouseMove(x, 10);
            manager.Update();
            manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
            manager.OnButtonUp(moWidgetManager::BUTTON_LEFT);
        };
        click(10);
        EXPECT_EQ(buttons[0]->GetState(), moWidgetButton::STATE_DOWN);
        click(110);
        EXPECT_EQ(buttons[0]->GetState(), moWidgetButton::STATE_UP) << "the other one is released";
        EXPECT_EQ(buttons[1]->GetState(), moWidgetButton::STATE_DOWN);
        click(110);
        // Clicking the button that is already down releases it and leaves the group without a
        // choice, unless empty selections are forbidden; then it stays down.
        EXPECT_EQ(buttons[1]->GetState(), noEmpty ? moWidgetButton::STATE_DOWN : moWidgetButton::STATE_UP);
        // The second pass makes a group with the same name in the same place, so this one is
        // removed, and the manager updated, first.
        manager.RemoveWidget(group);
        manager.Update();
    }
}

// If a right click could press B without releasing A, two buttons would be down. The test
// therefore begins with a valid choice and expects neither state to move.
TEST_F(moWidgetClassesTest, OnlyThePrimaryActionChoosesInAGroupWithNoEmptySelection)
{
    auto* group = Make<moWidgetGroupBox>(root, "GROUP", 0, 0, 300, 100);
    group->SetNoEmptySelection(true);
    moWidgetButton* buttons[2];
    for (int i = 0; i < 2; ++i)
    {
        buttons[i] = Make<moWidgetButton>(group, i ? "B" : "A", float(i * 100), 0, 50, 50);
        buttons[i]->SetSubType(moWidgetButton::SUB_TYPE_TOGGLE);
        buttons[i]->SetStartState(moWidgetButton::STATE_UP);
        // A starts down, set directly and without a click, so the group already has its one
        // choice.
        buttons[i]->SetState(i ? moWidgetButton::STATE_UP : moWidgetButton::STATE_DOWN);
    }
    // Over B, the button that is up, since a left click there would change both.
    manager.OnMouseMove(110, 10);
    manager.Update();
    manager.OnButtonDown(moWidgetManager::BUTTON_RIGHT); // the drag action
    manager.OnButtonUp(moWidgetManager::BUTTON_RIGHT);
    EXPECT_EQ(buttons[0]->GetState(), moWidgetButton::STATE_DOWN);
    EXPECT_EQ(buttons[1]->GetState(), moWidgetButton::STATE_UP) << "one button down at most";
}

// Records the events a list box receives (the combo box hands it its line height).
struct ListEvent
{
    uint32_t code;
    // The first of the four values passed with the event; the other three are dropped.
    intptr_t a;
};
// Global because the hook is a plain function pointer and cannot carry a test object. The test
// empties it before use.
std::vector<ListEvent> g_listEvents;
int32_t RecordListEvent(moWidget* widget, uint32_t code, intptr_t a, intptr_t, intptr_t, intptr_t)
{
    // The hook is shared by the widgets, so events of the combo box, its edit line and its button
    // are filtered out.
    if (widget->GetType() == moWidget::TYPE_LIST)
        g_listEvents.push_back({code, a});
    return 0;
}

TEST_F(moWidgetClassesTest, AComboBoxBuildsItsPartsClosedAndLaidOutUnderItsEditLine)
{
    g_listEvents.clear();
    // Set before loading, because the combo box makes its list and passes on the line height while
    // the description is being read.
    moWidget::s_GetHooks().onEvent = &RecordListEvent;
    auto* combo = static_cast<moWidgetComboBox*>(
        Load("COMBO", "SIZE = 10 10 200 120\nVISIBLE = 1\nENABLE = 1\nCB_REDUCED_HEIGHT = 20\nCB_VSCROLL_WIDTH = 16\n"
                      "CB_LB_LINE_HEIGHT = 25\n"));
    // The hook is static and would outlive this test, so it is taken out as soon as loading is
    // done.
    moWidget::s_GetHooks().onEvent = nullptr;
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetType(), moWidget::TYPE_COMBO);
    moWidgetListBox* list = combo->GetListBox();
    moWidget* edit = combo->GetEdit();
    auto* button = static_cast<moWidgetButton*>(combo->GetDeployButton());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(button, nullptr);
    // The second argument limits the search to the combo box; the parts have fixed names that
    // another combo box would use as well.
    EXPECT_EQ(manager.FindWidget("CbLb", combo), list);
    EXPECT_EQ(manager.FindWidget("CbEdit", combo), edit);
    EXPECT_EQ(manager.FindWidget("CbBtnDeploy", combo), button);
    EXPECT_EQ(list->GetScrollBarWidth(), 16);
    EXPECT_TRUE(std::any_of(g_listEvents.begin(), g_listEvents.end(),
                            [](const ListEvent& e) { return e.code == 63 && e.a == 25; }))
        << "the line height reaches the list";

    // The positions follow from SIZE 10 10 200 120, a reduced height of 20 and a scroll bar width
    // of 16. The button starts at 10 + 200 - 16 = 194, the edit line gets the remaining 184, and
    // the list begins at 10 + 20 = 30 with 120 - 20 = 100 of height.
    struct Part
    {
        const char* name;
        const moWidget* widget;
        float rect[4];
        bool visible, enabled;
    } const parts[] = {
        {"button", button, {194, 10, 16, 20}, true, true},
        {"edit", edit, {10, 10, 184, 20}, true, false},
        {"list", list, {10, 30, 200, 100}, false, false},
    };
    for (const Part& p : parts)
    {
        SCOPED_TRACE(p.name);
        EXPECT_FLOAT_EQ(p.widget->GetX(), p.rect[0]);
        EXPECT_FLOAT_EQ(p.widget->GetY(), p.rect[1]);
        EXPECT_FLOAT_EQ(p.widget->GetWidth(), p.rect[2]);
        EXPECT_FLOAT_EQ(p.widget->GetHeight(), p.rect[3]);
        EXPECT_EQ(p.widget->IsVisible(), p.visible);
        // The edit line is visible but disabled: it shows the choice. The list is both hidden and
        // disabled while closed.
        EXPECT_EQ(p.widget->IsEnabled(), p.enabled);
    }
    EXPECT_FALSE(combo->IsDeployed());
    EXPECT_FLOAT_EQ(combo->GetHeight(), 20.0f) << "closed: as high as the edit line";
    EXPECT_EQ(button->GetSubType(), moWidgetButton::SUB_TYPE_NORMAL);
    EXPECT_EQ(button->GetState(), moWidgetButton::STATE_UP);
    EXPECT_EQ(button->GetStartState(), moWidgetButton::STATE_UP);

    combo->SetDeployed(true);
    // Opening brings back the full height from SIZE, so the reduced height must not overwrite it.
    EXPECT_FLOAT_EQ(combo->GetHeight(), 120.0f);
    EXPECT_TRUE(list->IsVisible());
    EXPECT_TRUE(list->IsEnabled());
    combo->SetDeployed(false);
    EXPECT_FLOAT_EQ(combo->GetHeight(), 20.0f);
}

// The combo box covers 200 by 120 from the origin: the button takes x 184 to 200 in the top 20,
// and the open list everything from y 20 down. The click points below are chosen from these areas.
TEST_F(moWidgetClassesTest, AComboBoxOpensByItsButtonAndAPickOnItsListClosesItAndShowsTheChoice)
{
    auto* combo = Make<moWidgetComboBox>(root, "COMBO", 0, 0, 200, 120);
    std::ofstream("Combo.ini", std::ios::binary) << "[C]\nCB_REDUCED_HEIGHT = 20\nCB_VSCROLL_WIDTH = 16\n";
    kxINI ini;
    ini.Load(kxString("Combo.ini"), true, true);
    combo->LoadProperties(ini, "C"); // the height and width only: size and state stay
    combo->SetVisibleEnabled(true);
    combo->SetSize(200, 120);
    // Comes after the keys and the size, from which the places of the parts are worked out.
    combo->CreateChildren();
    moWidgetListBox* list = combo->GetListBox();
    ASSERT_NE(list, nullptr);
    // Set before lines are added, since the loop fills cells 0 and 1 of each new line.
    list->SetColumnCount(2);
    for (const char16_t* name : {u"Pumper", u"Ladder", u"Tanker"})
    {
        list->AddLine(moWidgetListBox::CELL_PLAIN);
        // Lines count from 0, so the newest is at the count less one. The count is cast before
        // subtracting to keep the arithmetic signed.
        moWidgetListBoxLine* line = list->GetLine(int32_t(list->GetLineCount()) - 1);
        ASSERT_NE(line->GetCell(0), nullptr);
        line->GetCell(0)->SetText(name);
        line->GetCell(1)->SetText(u"second column");
    }
    // The list's scroll bar along its right edge (made here when the list has none of its own).
    moWidget* scrollBar = list->FindChild("LbVs");
    // Covers x 184 to 200 and y 20 to 120, so the click at 190, 60 lands on it and not on a line.
    if (!scrollBar)
        scrollBar = Make<moWidgetVScrollBar>(list, "LbVs", 184, 20, 16, 100);
    auto click = [&](int32_t x, int32_t y) {
        manager.OnMouseMove(x, y);
        manager.Update();
        manager.OnButtonDown(moWidgetManager::BUTTON_LEFT);
        manager.OnButtonUp(moWidgetManager::BUTTON_LEFT);
        manager.Update();
    };
    click(190, 10);
    ASSERT_TRUE(combo->IsDeployed()) << "the deploy button opens it";
    click(190, 10);
    EXPECT_FALSE(combo->IsDeployed()) << "and closes it";
    // The same point as the pick further down, to show that the area under a closed combo box does
    // not react.
    click(50, 60);
    EXPECT_FALSE(combo->IsDeployed()) << "closed, the list takes no click";

    click(190, 10);
    ASSERT_TRUE(combo->IsDeployed());
    click(50, 60);
    EXPECT_FALSE(combo->IsDeployed()) << "a release on the list closes it";
    EXPECT_TRUE(combo->GetEdit()->GetText().IsEmpty()) << "without a selected line the edit line stays";

    // The two clicks that follow share one selection: on the scroll bar it must not be taken over,
    // on the lines it must.
    click(190, 10);
    list->Select(1); // the line under the mouse
    click(190, 60);
    EXPECT_TRUE(combo->IsDeployed()) << "a release on the list's scroll bar keeps it open";
    EXPECT_TRUE(combo->GetEdit()->GetText().IsEmpty());
    click(50, 50);
    EXPECT_FALSE(combo->IsDeployed());
    EXPECT_EQ(std::u16string(combo->GetEdit()->GetText().GetText()), u"Ladder") << "cell 0 of the selected line";
    EXPECT_FALSE(list->IsVisible());
    EXPECT_FLOAT_EQ(combo->GetHeight(), 20.0f);

    // The right button deploys nothing.
    manager.OnMouseMove(190, 10);
    // The mouse is over the deploy button of a closed combo box, where a left click would open it.
    manager.Update();
    manager.OnButtonDown(moWidgetManager::BUTTON_RIGHT);
    manager.OnButtonUp(moWidgetManager::BUTTON_RIGHT);
    EXPECT_FALSE(combo->IsDeployed());
}
} // namespace
