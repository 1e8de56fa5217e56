/*
 * Sizes a chart's curves; changing their number or sample count zeroes every curve's samples,
 * while colours and visibility stay.
 */
#include "KXLIB/OverlayWidget/moGraphicCurve.h"

#include <algorithm>

void moGraphicCurve::AddCurves(int32_t count)
{
    // With 250 curves present, a request for 10 adds 6; a negative one adds none but still zeroes
    // the samples.
    count = std::clamp(count, 0, MAX_CURVES - GetCurveCount());
    m_curves.resize(m_curves.size() + static_cast<size_t>(count));
    for (Curve& curve : m_curves)
        curve.samples.assign(static_cast<size_t>(m_samplesPerCurve), 0);
}

void moGraphicCurve::SetSamplesPerCurve(int32_t count)
{
    m_samplesPerCurve = std::clamp(count, 0, MAX_SAMPLES);
    for (Curve& curve : m_curves)
        curve.samples.assign(static_cast<size_t>(m_samplesPerCurve), 0);
}

void moGraphicCurve::SetCurve(int32_t index, bool visible, uint32_t colour)
{
    if (index < 0 || index >= GetCurveCount())
        return;
    m_curves[static_cast<size_t>(index)].visible = visible;
    m_curves[static_cast<size_t>(index)].colour = colour;
}
