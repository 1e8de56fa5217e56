#pragma once
// A combo box: an edit line, a deploy button and a drop-down list. This form keeps its closed height,
// the width of its button and scroll bar and whether it is deployed; its sub-widgets are not made yet.
#include "KXLIB/OverlayWidget/moWidget.h"

class moWidgetComboBox : public moWidget
{
public:
    enum : uint32_t
    {
        EV_DEPLOYED = 83, // a: bool (lowest bit)
    };

    moWidgetComboBox() { SetType(TYPE_COMBO); }

    void SetDeployed(bool on) { SendEvent(EV_DEPLOYED, on); }
    bool IsDeployed() const { return m_deployed; }
    int32_t GetReducedHeight() const { return m_reducedHeight; }     // pixels
    int32_t GetScrollBarWidth() const { return m_scrollBarWidth; }   // pixels

    // The keys of every widget, then CB_REDUCED_HEIGHT and CB_VSCROLL_WIDTH (each when present).
    void LoadProperties(kxINI& ini, const char* section) override;
    void CopyFrom(const moWidget& other) override;
    int32_t OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d) override;

private:
    bool m_deployed = true; // closed once its sub-widgets exist
    int32_t m_reducedHeight = 0;
    int32_t m_scrollBarWidth = 0;
};
