#pragma once
// A combo box: an edit line that shows the choice ("CbEdit", disabled: only the list changes it), a
// deploy button at its right ("CbBtnDeploy") and a drop-down list box below them ("CbLb"). A release
// of the primary action on the button opens or closes the list; a release on the list (not on its
// scroll bar) closes it and copies cell 0 of the selected line into the edit line. Closed, the combo
// box is only as high as its edit line; deployed, it reaches down over its list.
#include "KXLIB/OverlayWidget/moWidget.h"

class moWidgetListBox;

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
    // The sub-widgets; null before CreateChildren (or once removed or replaced by another class).
    moWidgetListBox* GetListBox() const;
    moWidget* GetEdit() const;
    moWidget* GetDeployButton() const;

    // The list box (with its scroll bar of the combo's width), the edit line and the deploy button,
    // laid out, then closed.
    void CreateChildren() override;
    // The keys of every widget, then CB_REDUCED_HEIGHT and CB_VSCROLL_WIDTH (each when present).
    void LoadProperties(kxINI& ini, const char* section) override;
    // CB_LB_LINE_HEIGHT (when present) to the list box.
    void LoadChildProperties(kxINI& ini, const char* section) override;
    void CopyFrom(const moWidget& other) override;
    void Resize(float width, float height) override; // then Changed
    // The button (scroll bar width x reduced height) at the top right, the edit line left of it, the
    // list box under both over the rest of the height.
    void Changed() override;
    bool OnButtonUp(E_MO_ACTION action, const T_MO_INPUT_STATE& state) override; // deploy and pick
    int32_t OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d) override;

private:
    moWidget* SubWidget(int32_t id, uint32_t type) const;

    bool m_deployed = true; // closed once its sub-widgets exist
    int32_t m_listId = -1;
    int32_t m_buttonId = -1;
    int32_t m_editId = -1;
    int32_t m_reducedHeight = 0;
    int32_t m_scrollBarWidth = 0;
};
