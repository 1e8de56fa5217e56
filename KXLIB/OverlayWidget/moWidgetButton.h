#pragma once
// A push or toggle button. A normal button is down while the primary action holds it with the mouse
// over it and springs back to its start state when released or when the mouse leaves it; a toggle
// button changes state on each press and keeps it. Its texture has eight frames: disabled up, with
// focus, down, down with focus, then the same four enabled.
#include "KXLIB/OverlayWidget/moWidget.h"

class moWidgetButton : public moWidget
{
public:
    enum : uint32_t
    {
        EV_SUB_TYPE = 44,    // a: SUB_TYPE_*
        EV_START_STATE = 45, // a: STATE_*
        EV_STATE = 46,       // a: STATE_*
    };
    enum : int32_t
    {
        SUB_TYPE_NORMAL = 0,
        SUB_TYPE_TOGGLE = 1,
        STATE_UP = 1,
        STATE_DOWN = 2,
    };

    moWidgetButton() { SetType(TYPE_BUTTON); }

    int32_t GetSubType() const { return m_subType; }     // -1 until set
    int32_t GetState() const { return m_state; }         // -1 until set
    int32_t GetStartState() const { return m_startState; } // -1 until set
    void SetSubType(int32_t subType) { SendEvent(EV_SUB_TYPE, subType); }
    void SetStartState(int32_t state) { SendEvent(EV_START_STATE, state); }
    void SetState(int32_t state) { SendEvent(EV_STATE, state); }
    void SetStateIfChanged(int32_t state)
    {
        if (state != m_state)
            SetState(state);
    }
    void SetStateSilently(int32_t state) { m_state = state; }

    // The keys of every widget, then BTN_START_STATE ("DOWN": down, else up; the state follows) and
    // BTN_SUB_TYPE (absent or "NORMAL": a push button, else a toggle button).
    void LoadProperties(kxINI& ini, const char* section) override;
    void CopyFrom(const moWidget& other) override;
    bool SetFocus(bool on) override; // a normal button the mouse leaves returns to its start state
    // The outline of a bordered button that is down, the frame of its state, then the widget.
    void Render() override;
    bool OnButtonDown(E_MO_ACTION action, const T_MO_INPUT_STATE& state) override;
    bool OnButtonUp(E_MO_ACTION action, const T_MO_INPUT_STATE& state) override;
    int32_t OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d) override;

private:
    int32_t m_subType = -1;
    int32_t m_state = -1;
    int32_t m_startState = -1;
};
