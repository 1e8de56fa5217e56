#include "KXLIB/OverlayWidget/moWidgetGraphicCurve.h"

#include "KXLIB/Core/kxINI.h"
#include "KXLIB/OverlayWidget/moWidgetStyle.h"

#include <cstdio>

void moWidgetGraphicCurve::LoadProperties(kxINI& ini, const char* section)
{
    moWidget::LoadProperties(ini, section);
    if (ini.FindValue(section, "GC_MIN_SCALE"))
        m_curve.SetScale(ini.GetInt(section, "GC_MIN_SCALE", 0), m_curve.GetMaximumScale());
    if (ini.FindValue(section, "GC_MAX_SCALE"))
        m_curve.SetScale(m_curve.GetMinimumScale(), ini.GetInt(section, "GC_MAX_SCALE", 0));
    if (ini.FindValue(section, "GC_AUTO_SCALE"))
        m_curve.SetAutoScale((ini.GetInt(section, "GC_AUTO_SCALE", 0) & 1) != 0);
    if (ini.FindValue(section, "GC_NB_CURVES"))
        m_curve.AddCurves(ini.GetInt(section, "GC_NB_CURVES", 0));
    if (ini.FindValue(section, "GC_SAMPLES_PER_CURVE"))
        m_curve.SetSamplesPerCurve(ini.GetInt(section, "GC_SAMPLES_PER_CURVE", 0));
    if (ini.FindValue(section, "GC_UPDATE_TIME"))
        m_curve.SetUpdatePeriod(ini.GetFloat(section, "GC_UPDATE_TIME", 1000.0f));
    for (int32_t i = 0; i < m_curve.GetCurveCount(); ++i)
    {
        char visible[32], colour[32];
        std::snprintf(visible, sizeof visible, "GC_CURVE%d_VISIBLE", i);
        std::snprintf(colour, sizeof colour, "GC_CURVE%d_COLOR", i);
        if (!ini.FindValue(section, visible))
            continue;
        const moGraphicCurve::Curve* curve = m_curve.GetCurve(i);
        const uint32_t c = curve->colour;
        uint32_t rgba[4] = {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24};
        s_ReadColor(ini, section, colour, rgba);
        m_curve.SetCurve(i, (ini.GetInt(section, visible, 0) & 1) != 0,
                         moWidgetStyle::s_Argb(rgba[0], rgba[1], rgba[2], rgba[3]));
    }
}
