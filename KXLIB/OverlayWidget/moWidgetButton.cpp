/*
 * Runs a push or toggle button on top of moWidget. The setters send events, OnEvent stores their
 * values in the members, and the press, release and focus handlers decide from those members which
 * state to send next. Render turns the state into an inner outline and a texture frame before the
 * base draws. Each override also passes its call on to moWidget.
 */
#include "KXLIB/OverlayWidget/moWidgetButton.h"

#include "KXLIB/Core/kxINI.h"

void moWidgetButton::LoadProperties(kxINI& ini, const char* section)
{
    moWidget::LoadProperties(ini, section);
    ini.GetValue(section, "BTN_START_STATE", "UP");
    // The text is compared here, before the BTN_SUB_TYPE read below replaces the last value.
    const int32_t start = kxStrICmp(ini.GetLastValue().GetText(), "DOWN") == 0 ? STATE_DOWN : STATE_UP;
    SetStartState(start);
    SetState(start);
    ini.GetValue(section, "BTN_SUB_TYPE", "NORMAL");
    SetSubType(kxStrICmp(ini.GetLastValue().GetText(), "NORMAL") == 0 ? SUB_TYPE_NORMAL : SUB_TYPE_TOGGLE);
}

void moWidgetButton::CopyFrom(const moWidget& other)
{
    moWidget::CopyFrom(other);
    if (other.GetType() != TYPE_BUTTON)
        return;
    const auto& button = static_cast<const moWidgetButton&>(other);
    m_subType = button.m_subType;
    m_state = button.m_state;
    m_startState = button.m_startState;
}

bool moWidgetButton::SetFocus(bool on)
{
    // This has to run before the base call: IsFocused still gives the old focus here, so only a
    // real loss of focus springs the button back.
    if (!on && IsFocused() && m_subType == SUB_TYPE_NORMAL && m_state != m_startState)
        SetState(m_startState);
    return moWidget::SetFocus(on);
}

void moWidgetButton::Render()
{
    const float rect[4] = {GetX(), GetY(), GetWidth(), GetHeight()};
    if (HasFlag(FLAG_BORDER) && m_state == STATE_DOWN)
    {
        const float inside[4] = {rect[0] + 1.0f, rect[1] + 1.0f, rect[2] - 2.0f, rect[3] - 2.0f};
        moWidgetStyle::DrawRect(inside, GetDepth(), GetStyle().GetBorderColor(), false);
    }
    moWidgetStyle& style = GetStyle();
    if (style.HasTexture())
    {
        // An enabled, pressed and focused button gives 4 + 2 + 1 = 7. If the texture has nothing
        // drawn in that focus frame, frame 6 stays.
        int32_t frame = (IsEnabled() ? 4 : 0) + (m_state == STATE_DOWN ? 2 : 0);
        if (IsFocused() && moWidgetStyle::IsFrameDrawn(style.GetTexture(), frame + 1))
            ++frame;
        style.SetFrame(static_cast<uint32_t>(frame));
    }
    moWidget::Render();
}

bool moWidgetButton::OnButtonDown(E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    if (action == MO_ACTION_PRIMARY)
    {
        // A state of -1 (not set yet) matches neither branch and stays. A normal button that
        // starts down goes up while pressed, and OnButtonUp brings it down again.
        if (m_state == STATE_DOWN)
            SetState(STATE_UP);
        else if (m_state == STATE_UP)
            SetState(STATE_DOWN);
    }
    return moWidget::OnButtonDown(action, state);
}

bool moWidgetButton::OnButtonUp(E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    if (action == MO_ACTION_PRIMARY && m_subType == SUB_TYPE_NORMAL)
        SetState(m_startState);
    return moWidget::OnButtonUp(action, state);
}

int32_t moWidgetButton::OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    switch (code)
    {
    case EV_SUB_TYPE: m_subType = static_cast<int32_t>(a); break;
    case EV_START_STATE: m_startState = static_cast<int32_t>(a); break;
    case EV_STATE: m_state = static_cast<int32_t>(a); break;
    default: break;
    }
    return moWidget::OnEvent(code, a, b, c, d);
}
