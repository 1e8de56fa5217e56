#pragma once
// An edit-text widget: one line the keyboard edits while the widget is in edit mode. One widget
// edits at a time: starting another's edit mode stops this one's. What exists so far is the mode;
// the keyboard input comes with the widget tree.
#include "KXLIB/Overlay/moWidget.h"

class moWidgetEditText : public moWidget
{
public:
    moWidgetEditText(const char* name, moWidget* parent) : moWidget(name, parent, CLASS_EDIT_TEXT) {}
    ~moWidgetEditText() override; // stops editing

    void SetEditMode(bool on);
    bool IsEditing() const { return s_editing == this; }
    static moWidgetEditText* s_GetEditing() { return s_editing; } // null when none edits

private:
    static inline moWidgetEditText* s_editing = nullptr;
};
