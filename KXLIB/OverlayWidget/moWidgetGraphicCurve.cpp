/*
 * Loads a line chart's settings from ini keys, moves it on with the frame clock and draws it as
 * line segments over its widget. Scale, curves, samples and colours all sit in the one
 * moGraphicCurve member, which every method here works on. UpdateState advances it; Render draws
 * the widget first and then the chart, turning each sample into a screen row through GetValueY.
 * Loading keeps an order: the curves come before the sample count and the colours, since both of
 * those steps read how many curves there are.
 */
#include "KXLIB/OverlayWidget/moWidgetGraphicCurve.h"

#include "KXLIB/Core/kxINI.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/OverlayWidget/moWidgetStyle.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The memory a chart holds for its curves: each curve's record and samples.
uint64_t ChartBytes(int64_t curves, int64_t samples)
{
    // Widened before the multiplication, so the product is formed in 64 bits. The callers pass
    // counts clamped to 0 or more, as a negative one would turn into a huge size.
    return uint64_t(curves) * (sizeof(moGraphicCurve::Curve) + uint64_t(samples) * sizeof(int32_t));
}
} // namespace

void moWidgetGraphicCurve::LoadProperties(kxINI& ini, const char* section)
{
    moWidget::LoadProperties(ini, section);
    // SetScale takes both bounds, so each key passes the other bound on as it stands.
    if (ini.FindValue(section, "GC_MIN_SCALE"))
        m_curve.SetScale(ini.GetInt(section, "GC_MIN_SCALE", 0), m_curve.GetMaximumScale());
    if (ini.FindValue(section, "GC_MAX_SCALE"))
        m_curve.SetScale(m_curve.GetMinimumScale(), ini.GetInt(section, "GC_MAX_SCALE", 0));
    if (ini.FindValue(section, "GC_AUTO_SCALE"))
        m_curve.SetAutoScale((ini.GetInt(section, "GC_AUTO_SCALE", 0) & 1) != 0);
    // The curves and their samples are charged to the description's budget: what the chart would
    // hold past what it holds now.
    moWidgetManager* manager = moWidgetManager::s_Get();
    const auto fits = [&](int64_t curves, int64_t samples, const char* key) {
        // Read at each call, so the second key is priced on the result of the first. Going from 0
        // to 4 curves of 100 samples charges 4 records and 1600 bytes of samples; then going to
        // 200 samples charges 1600 bytes more. A chart that does not grow costs nothing.
        const uint64_t now = ChartBytes(m_curve.GetCurveCount(), m_curve.GetSamplesPerCurve());
        const uint64_t after = ChartBytes(curves, samples);
        return !manager || after <= now || manager->ChargeDescription(after - now, ini, section, key);
    };
    if (ini.FindValue(section, "GC_NB_CURVES"))
    {
        // The count is added to the curves already there, so a section loaded over a copied chart
        // extends it.
        const int32_t count = ini.GetInt(section, "GC_NB_CURVES", 0);
        const int64_t curves = std::clamp<int64_t>(int64_t(m_curve.GetCurveCount()) + std::max(count, 0), 0,
                                                   moGraphicCurve::MAX_CURVES);
        if (fits(curves, m_curve.GetSamplesPerCurve(), "GC_NB_CURVES"))
            m_curve.AddCurves(count);
    }
    if (ini.FindValue(section, "GC_SAMPLES_PER_CURVE"))
    {
        const int32_t count = ini.GetInt(section, "GC_SAMPLES_PER_CURVE", 0);
        if (fits(m_curve.GetCurveCount(), std::clamp(count, 0, moGraphicCurve::MAX_SAMPLES), "GC_SAMPLES_PER_CURVE"))
            m_curve.SetSamplesPerCurve(count);
    }
    if (ini.FindValue(section, "GC_UPDATE_TIME"))
        m_curve.SetUpdatePeriod(ini.GetFloat(section, "GC_UPDATE_TIME", 1000.0f));
    for (int32_t i = 0; i < m_curve.GetCurveCount(); ++i)
    {
        char visible[32], colour[32];
        std::snprintf(visible, sizeof visible, "GC_CURVE%d_VISIBLE", i);
        std::snprintf(colour, sizeof colour, "GC_CURVE%d_COLOR", i);
        if (!ini.FindValue(section, visible))
            continue;
        // The present colour is split from its packed form, alpha in the top byte, to give
        // s_ReadColor its starting values.
        const moGraphicCurve::Curve* curve = m_curve.GetCurve(i);
        const uint32_t c = curve->colour;
        uint32_t rgba[4] = {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24};
        s_ReadColor(ini, section, colour, rgba);
        m_curve.SetCurve(i, (ini.GetInt(section, visible, 0) & 1) != 0,
                         moWidgetStyle::s_Argb(rgba[0], rgba[1], rgba[2], rgba[3]));
    }
}

void moWidgetGraphicCurve::CopyFrom(const moWidget& other)
{
    moWidget::CopyFrom(other);
    if (const auto* curve = dynamic_cast<const moWidgetGraphicCurve*>(&other))
        m_curve.CopySettings(curve->m_curve);
}

void moWidgetGraphicCurve::UpdateState(bool focused, bool active)
{
    moWidget::UpdateState(focused, active);
    if (const moWidgetManager* manager = moWidgetManager::s_Get())
        m_curve.Update(manager->GetFrameTime());
}

void moWidgetGraphicCurve::Render()
{
    moWidget::Render();
    DrawChart();
}

// With the top edge at 50, a height of 101 and a scale of 0 to 100, the value 100 gives 50, 25
// gives 125 and 0 gives 150. Values off the scale are not clamped and land outside the widget.
float moWidgetGraphicCurve::GetValueY(int32_t value) const
{
    // In double: the scale may span the whole int range (auto scale over curves without samples).
    const double range = double(m_curve.GetMaximumScale()) - double(m_curve.GetMinimumScale());
    if (range == 0.0)
        return GetY();
    return static_cast<float>(double(GetY()) +
                              (double(m_curve.GetMaximumScale()) - double(value)) * (double(GetHeight()) - 1.0) / range);
}

void moWidgetGraphicCurve::DrawChart() const
{
    // A scale without extent places every value on the same row: nothing to show.
    if (m_curve.GetMaximumScale() == m_curve.GetMinimumScale())
        return;
    const float z = GetDepth() - 0.0002f;
    const float x = GetX(), width = GetWidth();
    if (m_curve.GetMinimumScale() <= 0 && 0 <= m_curve.GetMaximumScale())
    {
        const float y = GetValueY(0);
        moWidgetStyle::DrawLine(x, y, x + width - 1.0f, y, z, 0xFFFF0000u);
    }
    // The last slot is the value being written: not drawn.
    const int32_t samples = m_curve.GetSamplesPerCurve();
    if (samples < 3)
        return;
    const int32_t n = samples - 1;
    // The n points span n - 1 steps: 6 samples leave n = 5, so a width of 101 gives steps of 25.
    // The test for 3 samples above keeps n - 1 from being 0.
    const float step = (width - 1.0f) / static_cast<float>(n - 1);
    for (int32_t c = 0; c < m_curve.GetCurveCount(); ++c)
    {
        const moGraphicCurve::Curve* curve = m_curve.GetCurve(c);
        // A curve holding fewer samples than the chart asks for is skipped, which keeps the
        // indices below in range.
        if (!curve->visible || curve->samples.size() < static_cast<size_t>(samples))
            continue;
        const uint32_t colour = curve->colour | 0xFF000000u;
        for (int32_t j = 1; j <= n - 1; ++j)
            moWidgetStyle::DrawLine(x + static_cast<float>(j - 1) * step, GetValueY(curve->samples[size_t(j - 1)]),
                                    x + static_cast<float>(j) * step, GetValueY(curve->samples[size_t(j)]), z, colour);
    }
}
