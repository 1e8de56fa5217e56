// The widget classes a description's TYPE makes, and the keys each class reads; the progress bar's
// colours and rectangles; the group box's single choice.
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetComboBox.h"
#include "KXLIB/OverlayWidget/moWidgetGraphicCurve.h"
#include "KXLIB/OverlayWidget/moWidgetGroupBox.h"
#include "KXLIB/OverlayWidget/moWidgetHScrollBar.h"
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"
#include "KXLIB/OverlayWidget/moWidgetRenderView.h"
#include "KXLIB/OverlayWidget/moWidgetVScrollBar.h"
#include "tests/KXLIB/OverlayWidget/moWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace
{
class moWidgetClassesTest : public moWidgetFixture
{
protected:
    moWidget* Load(const std::string& type, const std::string& keys)
    {
        const std::string name = "W" + std::to_string(m_count++);
        std::ofstream("Classes.ini", std::ios::binary) << "[" << name << "]\nTYPE = " << type << "\nPARENT = ROOT\n"
                                                       << "SIZE = 0 0 200 20\n" << keys;
        EXPECT_TRUE(manager.LoadDescription("Classes.ini"));
        return manager.FindWidget(name.c_str());
    }
    int m_count = 0;
};

TEST_F(moWidgetClassesTest, EachTypeMakesItsClassWhichReadsItsKeys)
{
    struct Case
    {
        const char* type;
        uint32_t code;
        const char* keys;
        std::function<void(moWidget&)> check;
    } const cases[] = {
        {"progress", moWidget::TYPE_PROGRESS, "PB_MIN_PROGRESS = -5\nPB_MAX_PROGRESS = 15\nPB_CURRENT_PROGRESS = 2.5\nPB_VERTICAL = 3\nPB_ZERO_CENTER = 1\n",
         [](moWidget& w) {
             auto& bar = static_cast<moWidgetProgressBar&>(w);
             EXPECT_FLOAT_EQ(bar.GetMinimum(), -5.0f);
             EXPECT_FLOAT_EQ(bar.GetMaximum(), 15.0f);
             EXPECT_FLOAT_EQ(bar.GetCurrent(), 2.5f);
             EXPECT_TRUE(bar.IsVertical());
             EXPECT_TRUE(bar.IsZeroCentred());
         }},
        {"Group", moWidget::TYPE_GROUP, "GB_NO_EMPTY_SELECTION = 1\n",
         [](moWidget& w) { EXPECT_TRUE(static_cast<moWidgetGroupBox&>(w).GetNoEmptySelection()); }},
        {"HSCROLL", moWidget::TYPE_HSCROLL, "HS_POSITION = 9\nHS_RANGE = 4\n",
         [](moWidget& w) {
             auto& bar = static_cast<moWidgetHScrollBar&>(w);
             EXPECT_EQ(bar.GetScrollPosition(), 3) << "clamped below the range";
             EXPECT_EQ(bar.GetRange(), 4);
         }},
        {"HSCROLL", moWidget::TYPE_HSCROLL, "HS_RANGE = 4\n",
         [](moWidget& w) {
             auto& bar = static_cast<moWidgetHScrollBar&>(w);
             EXPECT_EQ(bar.GetScrollPosition(), 0) << "only the range: nothing changes";
             EXPECT_EQ(bar.GetRange(), 1);
         }},
        {"VScroll", moWidget::TYPE_VSCROLL, "VS_POSITION = -2\nVS_RANGE = 6\n",
         [](moWidget& w) {
             auto& bar = static_cast<moWidgetVScrollBar&>(w);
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
             ASSERT_EQ(curve.GetCurveCount(), 2);
             EXPECT_EQ(curve.GetCurve(0)->samples.size(), 50u);
             EXPECT_FLOAT_EQ(curve.GetUpdatePeriod(), 250.0f);
             EXPECT_FALSE(curve.GetCurve(0)->visible);
             EXPECT_EQ(curve.GetCurve(0)->colour, 0u) << "a colour without its VISIBLE key is not read";
             EXPECT_TRUE(curve.GetCurve(1)->visible);
             EXPECT_EQ(curve.GetCurve(1)->colour, 0x04010203u);
         }},
        {"RENDER", moWidget::TYPE_RENDER, "RV_ZMAX = 0.5\nRV_SCENEGRAPH = Minimap\n",
         [](moWidget& w) {
             auto& view = static_cast<moWidgetRenderView&>(w);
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
        ASSERT_EQ(widget->GetType(), c.code);
        EXPECT_EQ(widget->GetWidth(), 200.0f) << "the keys of every widget are read too";
        c.check(*widget);
    }
}

TEST_F(moWidgetClassesTest, AProgressBarTakesTheColourOfItsPercentAndGrowsFromItsOrigin)
{
    struct Case
    {
        float current, minimum, maximum;
        bool vertical, zeroCentred;
        uint32_t colour;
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
    };
    auto* bar = Make<moWidgetProgressBar>(root, "BAR", 0, 0, 200, 20);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.current << " of " << c.minimum << " .. " << c.maximum);
        bar->SetValues(c.current, c.minimum, c.maximum);
        bar->SetVertical(c.vertical);
        bar->SetZeroCentred(c.zeroCentred);
        const float percent = (c.current - c.minimum) * 100.0f / (c.maximum - c.minimum);
        EXPECT_EQ(bar->ColourOf(percent), c.colour);
        float rect[4];
        ASSERT_TRUE(bar->BarRect(rect));
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(rect[i], c.rect[i]) << i;
    }
    bar->SetValues(1, 3, 3);
    float rect[4];
    EXPECT_FALSE(bar->BarRect(rect)) << "an empty range has no bar";
}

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
            buttons[i] = Make<moWidgetButton>(group, i ? "B" : "A", float(i * 100), 0, 50, 50);
            buttons[i]->SetSubType(moWidgetButton::SUB_TYPE_TOGGLE);
            buttons[i]->SetStartState(moWidgetButton::STATE_UP);
            buttons[i]->SetState(moWidgetButton::STATE_UP);
        }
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
        EXPECT_EQ(buttons[1]->GetState(), noEmpty ? moWidgetButton::STATE_DOWN : moWidgetButton::STATE_UP);
        manager.RemoveWidget(group);
        manager.Update();
    }
}
} // namespace
