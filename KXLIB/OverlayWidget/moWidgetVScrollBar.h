#pragma once
// A vertical scroll bar: an integer position in 0 .. range - 1. This form keeps the position, the range
// and the thumb's travel; its arrow and thumb buttons are not made yet.
#include "KXLIB/OverlayWidget/moWidget.h"

class moWidgetVScrollBar : public moWidget
{
public:
    enum : uint32_t
    {
        EV_POSITION = 57, // a: position, b: range
        EV_TRAVEL = 58,   // a: pixels
    };

    moWidgetVScrollBar() { SetType(TYPE_VSCROLL); }

    // The position clamped to 0 .. range - 1 (a negative one becomes 0), with the range.
    void SetScrollPosition(int32_t position, int32_t range);
    int32_t GetScrollPosition() const { return m_position; }
    int32_t GetRange() const { return m_range; }
    int32_t GetTravel() const { return m_travel; }

    // VS_POSITION and VS_RANGE, read once the sub-widgets would exist.
    void LoadChildProperties(kxINI& ini, const char* section) override;
    // A wheel turn steps the position (a notch of 120 one up, clamped), then the widget's move.
    bool OnMouseMove(const T_MO_INPUT_STATE& state) override;
    void CopyFrom(const moWidget& other) override;
    int32_t OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d) override;

private:
    bool m_thumbDragging = false;
    int32_t m_range = 1;
    int32_t m_position = 0;
    int32_t m_travel = 0;
};
