/*
 * Keeps the samples and scale of a scrolling chart. SetLastSample refreshes the extremes cached in
 * its curve, and Update combines those of all curves, hidden ones included, without scanning the
 * samples again.
 */
#include "KXLIB/Overlay/moGraphicCurve.h"

#include <algorithm>

void moGraphicCurve::AddCurves(int32_t count)
{
    // Limits the request to the room left: with 250 curves, asking for 10 adds 6.
    count = std::clamp(count, 0, MAX_CURVES - GetCurveCount());
    m_curves.resize(m_curves.size() + static_cast<size_t>(count));
    for (Curve& curve : m_curves)
        curve.samples.assign(static_cast<size_t>(m_samplesPerCurve), 0);
}

void moGraphicCurve::SetSamplesPerCurve(int32_t count)
{
    m_samplesPerCurve = std::clamp(count, 0, MAX_SAMPLES);
    for (Curve& curve : m_curves)
    {
        curve.samples.assign(static_cast<size_t>(m_samplesPerCurve), 0);
        curve.smallest = curve.largest = 0;
    }
}

void moGraphicCurve::CopySettings(const moGraphicCurve& other)
{
    m_autoScale = other.m_autoScale;
    m_minimum = other.m_minimum;
    m_maximum = other.m_maximum;
    m_period = other.m_period;
    m_samplesPerCurve = other.m_samplesPerCurve;
    m_curves.clear();
    for (const Curve& from : other.m_curves)
    {
        Curve curve;
        curve.visible = from.visible;
        curve.colour = from.colour;
        curve.samples.assign(from.samples.size(), 0);
        // A curve without samples keeps its initial extremes, which do not affect a minimum or
        // maximum taken over several curves.
        if (!curve.samples.empty())
            curve.smallest = curve.largest = 0;
        m_curves.push_back(std::move(curve));
    }
}

void moGraphicCurve::SetCurve(int32_t index, bool visible, uint32_t colour)
{
    if (index < 0 || index >= GetCurveCount())
        return;
    m_curves[static_cast<size_t>(index)].visible = visible;
    m_curves[static_cast<size_t>(index)].colour = colour;
}

void moGraphicCurve::SetCurveVisible(int32_t index, bool visible)
{
    if (index >= 0 && index < GetCurveCount())
        m_curves[static_cast<size_t>(index)].visible = visible;
}

void moGraphicCurve::SetCurveColor(int32_t index, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    if (index >= 0 && index < GetCurveCount())
        m_curves[static_cast<size_t>(index)].colour =
            (alpha & 0xFFu) << 24 | (red & 0xFFu) << 16 | (green & 0xFFu) << 8 | (blue & 0xFFu);
}

void moGraphicCurve::SetLastSample(int32_t index, int32_t value)
{
    if (index < 0 || index >= GetCurveCount())
        return;
    Curve& curve = m_curves[static_cast<size_t>(index)];
    if (curve.samples.empty())
        return;
    curve.samples.back() = value;
    // The overwritten value may have been an extreme, so the whole curve is scanned again.
    const auto [smallest, largest] = std::minmax_element(curve.samples.begin(), curve.samples.end());
    curve.smallest = *smallest;
    curve.largest = *largest;
}

void moGraphicCurve::Update(float milliseconds)
{
    m_elapsed += milliseconds;
    if (m_elapsed < m_period)
        return;
    // The excess is carried over: with period 1000 and 3500 gathered, 2500 remains, and later
    // calls shift once each until it is used up.
    m_elapsed -= m_period;
    // The last slot keeps its value until the next SetLastSample: 1, 2, 3 becomes 2, 3, 3.
    for (Curve& curve : m_curves)
        if (!curve.samples.empty())
            std::copy(curve.samples.begin() + 1, curve.samples.end(), curve.samples.begin());
    if (!m_curves.empty())
    {
        m_smallest = m_curves.front().smallest;
        m_largest = m_curves.front().largest;
        for (const Curve& curve : m_curves)
        {
            m_smallest = std::min(m_smallest, curve.smallest);
            m_largest = std::max(m_largest, curve.largest);
        }
    }
    // Keeps the range from being zero when all samples are equal.
    if (m_smallest == m_largest)
        m_largest = m_smallest + 1;
    if (m_autoScale)
    {
        m_minimum = m_smallest;
        m_maximum = m_largest;
    }
}
