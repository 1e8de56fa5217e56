#pragma once
// A widget showing a graphic curve (moGraphicCurve), such as the heap usage of the memory monitor.
#include "KXLIB/Overlay/moGraphicCurve.h"
#include "KXLIB/OverlayWidget/moWidget.h"

class moWidgetGraphicCurve : public moWidget
{
public:
    moWidgetGraphicCurve() { SetType(TYPE_CURVE); }

    moGraphicCurve& GetCurve() { return m_curve; }
    const moGraphicCurve& GetCurve() const { return m_curve; }

    // The keys of every widget, then (each when present) GC_MIN_SCALE, GC_MAX_SCALE, GC_AUTO_SCALE,
    // GC_NB_CURVES, GC_SAMPLES_PER_CURVE, GC_UPDATE_TIME and for each curve GC_CURVE<i>_VISIBLE with
    // GC_CURVE<i>_COLOR.
    void LoadProperties(kxINI& ini, const char* section) override;

private:
    moGraphicCurve m_curve;
};
