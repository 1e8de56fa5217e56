// The curve and render-view widgets without a device: the chart advances with the widget's update,
// copies keep the settings but not the samples, and a view's callbacks still run.
#include "KXLIB/OverlayWidget/moWidgetGraphicCurve.h"
#include "KXLIB/OverlayWidget/moWidgetRenderView.h"
#include "tests/KXLIB/OverlayWidget/moWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using moWidgetCurveViewTest = moWidgetFixture;
int g_drawn = 0;
int g_changed = 0;
void CountDraw(moWidget*) { ++g_drawn; }
int32_t CountChanged(moWidget*, int32_t code, int32_t)
{
    g_changed += code == moWidget::NOTIFY_CHANGED;
    return 0;
}
} // namespace

TEST_F(moWidgetCurveViewTest, TheChartAdvancesWithTheWidgetAndCopiesKeepSettingsButNotSamples)
{
    auto* chart = Make<moWidgetGraphicCurve>(root, "CHART", 0, 0, 100, 50);
    moGraphicCurve& curve = chart->GetCurve();
    curve.AddCurves(2);
    curve.SetSamplesPerCurve(3);
    curve.SetScale(-5, 20);
    curve.SetAutoScale(true);
    curve.SetCurve(1, true, 0xFF123456u);
    curve.SetLastSample(0, 5);
    manager.Update(); // the first update shifts: the period is full from the start
    EXPECT_EQ(curve.GetCurve(0)->samples, (std::vector<int32_t>{0, 5, 5}));
    EXPECT_EQ(curve.GetMaximumScale(), 5) << "auto scale";

    auto* copy = Make<moWidgetGraphicCurve>(root, "COPY", 0, 0, 10, 10);
    copy->CopyFrom(*chart);
    const moGraphicCurve& copied = copy->GetCurve();
    EXPECT_EQ(copy->GetWidth(), 100.0f);
    ASSERT_EQ(copied.GetCurveCount(), 2);
    EXPECT_EQ(copied.GetSamplesPerCurve(), 3);
    EXPECT_TRUE(copied.IsAutoScale());
    EXPECT_EQ(copied.GetMinimumScale(), curve.GetMinimumScale());
    EXPECT_TRUE(copied.GetCurve(1)->visible);
    EXPECT_EQ(copied.GetCurve(1)->colour, 0xFF123456u);
    EXPECT_EQ(copied.GetCurve(0)->samples, (std::vector<int32_t>{0, 0, 0})) << "samples are not copied";

    // A plain widget copied into a chart leaves the chart's own settings.
    moWidget* plain = Make(root, "PLAIN", 0, 0, 30, 30);
    copy->CopyFrom(*plain);
    EXPECT_EQ(copy->GetCurve().GetCurveCount(), 2);
}

TEST_F(moWidgetCurveViewTest, AViewCopiesItsDepthsAndRunsItsCallbacksWithoutADevice)
{
    auto* view = Make<moWidgetRenderView>(root, "VIEW", 10, 10, 50, 40);
    view->SetDepthRange(0.2f, 0.6f);
    auto* copy = Make<moWidgetRenderView>(root, "COPY", 0, 0, 5, 5);
    copy->CopyFrom(*view);
    EXPECT_FLOAT_EQ(copy->GetNearDepth(), 0.2f);
    EXPECT_FLOAT_EQ(copy->GetFarDepth(), 0.6f);

    view->CreateCallbacks();
    view->GetCallbacks()->onDrawCustom = &CountDraw;
    view->GetCallbacks()->onNotify = &CountChanged;
    g_drawn = g_changed = 0;
    view->SetSize(60, 40);
    EXPECT_EQ(g_changed, 1) << "a resize is followed by Changed";
    manager.Render();
    EXPECT_EQ(g_drawn, 1);
}
