#pragma once
// A vertical scroll bar: an integer position in 0 .. range - 1 picked with two arrow buttons ("VsBtnUp"
// and "VsBtnDown", one position each, repeated while the primary button holds them), a thumb
// ("VsBtnThmb") dragged along the track, a click on the track (three positions towards the mouse) and
// the mouse wheel (one position a notch, up for a positive turn). The sub-widgets are buttons without
// sub type or state, so they never change state by themselves; descriptions restyle them through
// EQUIVALENT.
#include "KXLIB/OverlayWidget/moWidget.h"

class moWidgetVScrollBar : public moWidget
{
public:
    enum : uint32_t
    {
        EV_POSITION = 57, // a: position, b: range; the sub-widgets are laid out again
        EV_TRAVEL = 58,   // a: pixels
    };
    static constexpr int32_t TRACK_STEP = 3;   // positions a click on the track moves
    static constexpr int32_t MIN_THUMB = 5;    // pixels
    static constexpr int32_t WHEEL_NOTCH = 120; // wheel delta of one position

    moWidgetVScrollBar() { SetType(TYPE_VSCROLL); }

    // The position clamped to 0 .. range - 1 (a negative one becomes 0), with the range.
    void SetScrollPosition(int32_t position, int32_t range);
    int32_t GetScrollPosition() const { return m_position; }
    int32_t GetRange() const { return m_range; }
    int32_t GetTravel() const { return m_travel; } // pixels the thumb can move; 0 when it fills the track
    bool IsThumbDragging() const { return m_thumbDragging; }
    // The sub-widgets; null before CreateChildren (or once removed).
    moWidget* GetFirstArrow() const { return SubWidget(m_firstArrowId); }
    moWidget* GetSecondArrow() const { return SubWidget(m_secondArrowId); }
    moWidget* GetThumb() const { return SubWidget(m_thumbId); }

    // The two arrows and the thumb, visible and enabled, laid out.
    void CreateChildren() override;
    // VS_POSITION and VS_RANGE when both are present, else position 0 and range 1.
    void LoadChildProperties(kxINI& ini, const char* section) override;
    void CopyFrom(const moWidget& other) override;
    void Resize(float width, float height) override; // then Changed
    // Arrows square at both ends, the thumb between them: the whole track for a range of 1, else
    // shorter by 3 pixels a position (at least 5) at travel x position / (range - 1) below the first
    // arrow.
    void Changed() override;
    // While the bar has the mouse focus, frames add up; every time more than the manager's repeat
    // period has gone by, an arrow held by the left button steps once more.
    void UpdateState(bool focused, bool active) override;
    // The dragged thumb follows the mouse (not while the travel is 0); the wheel steps.
    bool OnMouseMove(const T_MO_INPUT_STATE& state) override;
    // The primary action steps by the part under the mouse: arrows 1, track 3, the thumb starts
    // dragging.
    bool OnButtonDown(E_MO_ACTION action, const T_MO_INPUT_STATE& state) override;
    // Ends dragging and restarts the repeat count.
    bool OnButtonUp(E_MO_ACTION action, const T_MO_INPUT_STATE& state) override;
    int32_t OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d) override;

private:
    moWidget* SubWidget(int32_t id) const;
    void Step(int64_t delta); // positions from the current one, clamped

    bool m_thumbDragging = false;
    int32_t m_thumbId = -1;
    int32_t m_firstArrowId = -1;
    int32_t m_secondArrowId = -1;
    int32_t m_range = 1;
    int32_t m_position = 0;
    int32_t m_travel = 0;
};
