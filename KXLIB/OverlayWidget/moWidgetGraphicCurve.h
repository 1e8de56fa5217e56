#pragma once
// A widget showing a scrolling line chart (moGraphicCurve), such as the heap usage of the memory
// monitor: the chart advances by the manager's frame time every frame and is drawn over the widget,
// the maximum scale at the top edge, the minimum at the bottom, a red line at 0 when 0 is on the
// scale.
#include "KXLIB/Overlay/moGraphicCurve.h"
#include "KXLIB/OverlayWidget/moWidget.h"

class moWidgetGraphicCurve : public moWidget
{
public:
    moWidgetGraphicCurve() { SetType(TYPE_CURVE); }

    moGraphicCurve& GetCurve() { return m_curve; }
    const moGraphicCurve& GetCurve() const { return m_curve; }

    // The widget part, then the chart's settings and as many curves with the other's visibility and
    // colours (the samples are zeroed, not copied) when the other is a curve widget.
    void CopyFrom(const moWidget& other) override;
    // The keys of every widget, then (each when present) GC_MIN_SCALE, GC_MAX_SCALE, GC_AUTO_SCALE,
    // GC_NB_CURVES, GC_SAMPLES_PER_CURVE, GC_UPDATE_TIME and for each curve GC_CURVE<i>_VISIBLE with
    // GC_CURVE<i>_COLOR. GC_NB_CURVES and GC_SAMPLES_PER_CURVE are left unapplied when the memory they
    // add does not fit in what is left of the description's budget (moWidgetManager::ChargeDescription).
    void LoadProperties(kxINI& ini, const char* section) override;
    // The widget's update, then the chart advanced by the manager's frame time.
    void UpdateState(bool focused, bool active) override;
    // The widget, then the chart.
    void Render() override;

    // The screen y of a value on the current scale (the widget's top edge for the maximum, its
    // bottom row for the minimum); the top edge when the scale has no extent.
    float GetValueY(int32_t value) const;

private:
    void DrawChart() const;

    moGraphicCurve m_curve;
};
