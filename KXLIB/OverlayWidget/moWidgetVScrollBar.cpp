/*
 * Keeps a scroll bar's position and range. The wheel and the loaded keys both go through
 * SetScrollPosition, which clamps and sends an event; OnEvent then stores the pair as it arrives,
 * without clamping.
 */
#include "KXLIB/OverlayWidget/moWidgetVScrollBar.h"

#include "KXLIB/Core/kxINI.h"

#include <algorithm>

void moWidgetVScrollBar::SetScrollPosition(int32_t position, int32_t range)
{
    // With range 10 a position of 12 becomes 9; a range of 0 or less gives position 0.
    SendEvent(EV_POSITION, std::clamp(position, 0, std::max(range - 1, 0)), range);
}

void moWidgetVScrollBar::LoadChildProperties(kxINI& ini, const char* section)
{
    // Both keys, or the start of the bar.
    if (ini.FindValue(section, "VS_POSITION") && ini.FindValue(section, "VS_RANGE"))
        SetScrollPosition(ini.GetInt(section, "VS_POSITION", 0), ini.GetInt(section, "VS_RANGE", 1));
    else
        SetScrollPosition(0, 1);
}

bool moWidgetVScrollBar::OnMouseMove(const T_MO_INPUT_STATE& state)
{
    // A wheel delta of 240 is two notches, so position 5 becomes 3.
    if (state.wheel != 0)
        SetScrollPosition(m_position - state.wheel / 120, m_range);
    return moWidget::OnMouseMove(state);
}

void moWidgetVScrollBar::CopyFrom(const moWidget& other)
{
    moWidget::CopyFrom(other);
    if (other.GetType() != GetType())
        return;
    // The sub-widget ids are not copied, so this bar keeps its own arrows and thumb.
    const auto& bar = static_cast<const moWidgetVScrollBar&>(other);
    m_thumbDragging = bar.m_thumbDragging;
    m_range = bar.m_range;
    m_position = bar.m_position;
    m_travel = bar.m_travel;
}

int32_t moWidgetVScrollBar::OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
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
