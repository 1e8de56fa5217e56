#include "KXLIB/Overlay/moGraphicCurve.h"

#include <gtest/gtest.h>

#include <vector>

TEST(moGraphicCurve, UpdatesShiftOncePerPeriodFromAFullFirstPeriod)
{
    moGraphicCurve chart;
    chart.AddCurves(1);
    chart.SetSamplesPerCurve(3);
    chart.SetUpdatePeriod(1000.0f);
    // Updates of 400 ms: shifts at the first update, then after 1200 and 2000 ms in all.
    std::vector<int32_t> shiftsAt;
    for (int32_t step = 1; step <= 5; ++step)
    {
        chart.SetLastSample(0, step);
        const std::vector<int32_t> before = chart.GetCurve(0)->samples;
        chart.Update(400.0f);
        if (chart.GetCurve(0)->samples != before)
            shiftsAt.push_back(step * 400);
    }
    EXPECT_EQ(shiftsAt, (std::vector<int32_t>{400, 1200, 2000}));
    // Each shift moved the samples one slot towards the start, the last slot keeping its value.
    EXPECT_EQ(chart.GetCurve(0)->samples, (std::vector<int32_t>{3, 5, 5}));
}

TEST(moGraphicCurve, TheScaleFollowsTheSamplesWithAutoScale)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> first, second; // the values written before each update, per curve
        int32_t minimum, maximum;
    } const cases[] = {
        {"every sample 7: the largest is one above", {7, 7, 7}, {7, 7, 7}, 7, 8},
        {"over both curves", {4, -2, 9}, {1, 12, 3}, -2, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        moGraphicCurve chart;
        chart.AddCurves(2);
        chart.SetSamplesPerCurve(3);
        chart.SetAutoScale(true);
        for (size_t i = 0; i < c.first.size(); ++i) // three writes fill the three slots
        {
            chart.SetLastSample(0, c.first[i]);
            chart.SetLastSample(1, c.second[i]);
            chart.Update(1000.0f);
        }
        EXPECT_EQ(chart.GetMinimumScale(), c.minimum);
        EXPECT_EQ(chart.GetMaximumScale(), c.maximum);
    }
}

TEST(moGraphicCurve, CurvesOutOfRangeOrWithoutSamplesAreLeftAlone)
{
    moGraphicCurve chart;
    chart.AddCurves(1); // no samples yet
    chart.SetLastSample(0, 5);
    chart.SetLastSample(3, 5);
    chart.SetCurveVisible(-1, true);
    chart.SetCurveVisible(0, true);
    chart.SetCurveColor(0, 1, 2, 3, 4);
    EXPECT_TRUE(chart.GetCurve(0)->samples.empty());
    EXPECT_TRUE(chart.GetCurve(0)->visible);
    EXPECT_EQ(chart.GetCurve(0)->colour, 0x04010203u);
}

TEST(moGraphicCurve, CurvesAddedAfterTheSampleCountCountOnlyOnceWritten)
{
    moGraphicCurve chart;
    chart.SetSamplesPerCurve(3);
    chart.AddCurves(2); // zeroed samples, but no smallest or largest yet
    chart.SetAutoScale(true);
    for (int32_t value : {4, 6, 5})
    {
        chart.SetLastSample(0, value);
        chart.Update(1000.0f);
    }
    EXPECT_EQ(chart.GetMinimumScale(), 4);
    EXPECT_EQ(chart.GetMaximumScale(), 6);
}
