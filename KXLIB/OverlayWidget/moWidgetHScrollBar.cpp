/*
 * Runs a horizontal scroll bar built from three child buttons: two arrows and a thumb. Clicks, key
 * repeat, the wheel and thumb drags all end in SetScrollPosition, which clamps and sends
 * EV_POSITION. OnEvent stores the position and range and calls Changed, which lays the buttons out
 * and reports the thumb's free way back through EV_TRAVEL. Dragging then uses that travel to turn
 * pixels into positions. The buttons are held by id and may be missing, so each use looks them up
 * again.
 */
#include "KXLIB/OverlayWidget/moWidgetHScrollBar.h"

#include "KXLIB/Core/kxINI.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <algorithm>

void moWidgetHScrollBar::SetScrollPosition(int32_t position, int32_t range)
{
    // Valid positions run from 0 to range - 1: with a range of 10, a request for 12 becomes 9. A
    // range of 0 or less gives position 0.
    SendEvent(EV_POSITION, std::clamp<int64_t>(position, 0, std::max<int64_t>(int64_t(range) - 1, 0)), range);
}

void moWidgetHScrollBar::Step(int64_t delta)
{
    // The sum is taken in 64 bits so that it cannot overflow. The bound here lets one position too
    // many through, which SetScrollPosition trims to m_range - 1.
    const int64_t position = std::clamp<int64_t>(int64_t(m_position) + delta, 0, std::max(m_range, 1));
    SetScrollPosition(static_cast<int32_t>(position), m_range);
}

moWidget* moWidgetHScrollBar::SubWidget(int32_t id) const
{
    const moWidgetManager* manager = moWidgetManager::s_Get();
    moWidget* widget = manager && id >= 0 ? manager->GetWidget(id) : nullptr;
    return widget && widget->GetParent() == this ? widget : nullptr; // removed parts are gone
}

void moWidgetHScrollBar::CreateChildren()
{
    moWidgetManager* manager = moWidgetManager::s_Get();
    if (!manager)
        return;
    m_firstArrowId = manager->CreateButton(this);
    m_secondArrowId = manager->CreateButton(this);
    m_thumbId = manager->CreateButton(this);
    const struct
    {
        int32_t id;
        const char* name;
    } parts[] = {{m_firstArrowId, "HsBtnLeft"}, {m_secondArrowId, "HsBtnRight"}, {m_thumbId, "HsBtnThmb"}};
    for (const auto& part : parts)
        if (moWidget* widget = SubWidget(part.id))
        {
            widget->SetName(part.name);
            widget->SetVisibleEnabled(true);
        }
    // The buttons get their places before their own children are made.
    Changed();
    for (const auto& part : parts)
        if (moWidget* widget = SubWidget(part.id))
            widget->CreateChildren();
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
    // The scroll state is copied but not the button ids, since this bar's buttons are its own.
    m_thumbDragging = bar.m_thumbDragging;
    m_range = bar.m_range;
    m_position = bar.m_position;
    m_travel = bar.m_travel;
}

void moWidgetHScrollBar::Resize(float width, float height)
{
    moWidget::Resize(width, height);
    Changed();
}

void moWidgetHScrollBar::Changed()
{
    moWidget* thumb = GetThumb();
    moWidget* first = GetFirstArrow();
    moWidget* second = GetSecondArrow();
    if (thumb && first && second)
    {
        const float w = GetWidth();
        const float h = GetHeight();
        first->SetSize(h, h);
        first->SetPosition(0.0f, 0.0f);
        second->SetSize(h, h);
        second->SetPosition(w - second->GetWidth(), 0.0f);
        const float arrows = first->GetWidth() + second->GetWidth();
        // With nothing to scroll, the thumb fills the room between the arrows. The zero travel
        // also turns dragging off, and this branch keeps the division by m_range - 1 below from
        // meeting 0.
        if (m_range <= 1)
        {
            thumb->SetSize(w - arrows, h);
            thumb->SetPosition(first->GetWidth(), 0.0f);
            SendEvent(EV_TRAVEL, 0);
        }
        else
        {
            // In 64 bits: a huge range only makes the thumb its least size.
            const double shrunk = double(w) - (double(arrows) + MIN_THUMB) - double(TRACK_STEP) * m_range;
            const float t = static_cast<float>(std::max(shrunk, double(MIN_THUMB)));
            const int32_t travel = static_cast<int32_t>(w - (arrows + t));
            SendEvent(EV_TRAVEL, travel);
            thumb->SetSize(t, h);
            // If w is 200, the arrows take 20 each and the thumb 60, the travel is 100. Position 5
            // of range 11 then gives 100 * 5 / 10 = 50, and the thumb sits at 70.
            const int64_t offset = int64_t(travel) * m_position / (m_range - 1);
            thumb->SetPosition(static_cast<float>(offset) + first->GetWidth(), 0.0f);
        }
    }
    moWidget::Changed();
}

void moWidgetHScrollBar::UpdateState(bool focused, bool active)
{
    moWidget::UpdateState(focused, active);
    moWidgetManager* manager = moWidgetManager::s_Get();
    if (!manager || !IsFocused())
        return;
    int64_t& accumulator = manager->KeyRepeatAccumulator();
    const int64_t period = manager->GetKeyRepeatPeriod();
    accumulator += static_cast<int64_t>(manager->GetFrameTime());
    if (accumulator <= period || period <= 0)
        return;
    // The remainder is carried over: with a period of 100, a total of 250 gives one step and
    // leaves 50. A long frame therefore still makes a single step.
    accumulator %= period;
    const moWidget* held = GetFocusedChild();
    if (!manager->GetInputState().down[moWidgetManager::BUTTON_LEFT] || !held)
        return;
    if (held == GetFirstArrow())
        Step(-1);
    else if (held == GetSecondArrow())
        Step(1);
}

bool moWidgetHScrollBar::OnMouseMove(const T_MO_INPUT_STATE& state)
{
    // A bar too short for its thumb has no travel: the thumb stays where it is.
    const moWidget* first = GetFirstArrow();
    if (m_thumbDragging && m_range > 1 && m_travel > 0 && first)
    {
        // Pixels from the right edge of the first arrow to the pointer: 50 of them with a travel
        // of 100 and a range of 11 give position 5. The clamp below comes before the narrowing to
        // 32 bits.
        const int64_t along = int64_t(state.x) - static_cast<int64_t>(first->GetX() + first->GetWidth());
        const int64_t position = along * m_range / m_travel;
        SetScrollPosition(static_cast<int32_t>(std::clamp<int64_t>(position, -1, m_range)), m_range);
    }
    if (state.wheel != 0)
        Step(-(state.wheel / WHEEL_NOTCH));
    return moWidget::OnMouseMove(state);
}

bool moWidgetHScrollBar::OnButtonDown(E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    if (action == MO_ACTION_PRIMARY)
    {
        const moWidget* part = GetFocusedChild();
        const moWidget* thumb = GetThumb();
        if (part && part == GetFirstArrow())
            Step(-1);
        else if (part && part == GetSecondArrow())
            Step(1);
        else if (part && part == thumb)
            m_thumbDragging = true;
        else if (thumb)
            Step(thumb->GetX() > static_cast<float>(state.x) ? -TRACK_STEP : TRACK_STEP);
    }
    return moWidget::OnButtonDown(action, state);
}

// Unlike the vertical bar, the release leaves the manager's shared key-repeat accumulator alone.
bool moWidgetHScrollBar::OnButtonUp(E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    m_thumbDragging = false;
    return moWidget::OnButtonUp(action, state);
}

int32_t moWidgetHScrollBar::OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    if (code == EV_POSITION)
    {
        // Both values must be stored before Changed, which places the thumb from them. Changed
        // sends EV_TRAVEL from inside this event, so that branch must not call Changed in turn, or
        // the two would recurse without end.
        m_position = static_cast<int32_t>(a);
        m_range = static_cast<int32_t>(b);
        Changed();
    }
    else if (code == EV_TRAVEL)
        m_travel = static_cast<int32_t>(a);
    return moWidget::OnEvent(code, a, b, c, d);
}
