#pragma once
// A group box: a container whose toggle buttons behave as one choice. A press on one of its buttons
// releases the others; with no-empty-selection the chosen button cannot be released by clicking it
// again.
#include "KXLIB/OverlayWidget/moWidget.h"

class moWidgetGroupBox : public moWidget
{
public:
    moWidgetGroupBox() { SetType(TYPE_GROUP); }

    bool GetNoEmptySelection() const { return m_noEmptySelection; }
    void SetNoEmptySelection(bool on) { m_noEmptySelection = on; }

    // The keys of every widget, then GB_NO_EMPTY_SELECTION (when present).
    void LoadProperties(kxINI& ini, const char* section) override;
    bool OnButtonDown(E_MO_ACTION action, const T_MO_INPUT_STATE& state) override;

private:
    bool m_noEmptySelection = false;
};
