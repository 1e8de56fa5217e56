#include "KXLIB/OverlayWidget/moWidgetHScrollBar.h"

#include "KXLIB/Core/kxINI.h"

#include <algorithm>

void moWidgetHScrollBar::SetScrollPosition(int32_t position, int32_t range)
{
    SendEvent(EV_POSITION, std::clamp(position, 0, std::max(range - 1, 0)), range);
}

void moWidgetHScrollBar::LoadChildProperties(kxINI& ini, const char* section)
{
    // Both keys, or nothing changes.
    if (ini.FindValue(section, "HS_POSITION") && ini.FindValue(section, "HS_RANGE"))
        SetScrollPosition(ini.GetInt(section, "HS_POSITION", 0), ini.GetInt(section, "HS_RANGE", 1));
}

void moWidgetHScrollBar::CopyFrom(const moWidget& other)
{
    moWidget::CopyFrom(other);
    if (other.GetType() != GetType())
        return;
    const auto& bar = static_cast<const moWidgetHScrollBar&>(other);
    m_thumbDragging = bar.m_thumbDragging;
    m_range = bar.m_range;
    m_position = bar.m_position;
    m_travel = bar.m_travel;
}

int32_t moWidgetHScrollBar::OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    if (code == EV_POSITION)
    {
        m_position = static_cast<int32_t>(a);
        m_range = static_cast<int32_t>(b);
    }
    else if (code == EV_TRAVEL)
        m_travel = static_cast<int32_t>(a);
    return moWidget::OnEvent(code, a, b, c, d);
}
