/*
 * Moves one shared pointer between widgets; a widget clears it only while it holds it.
 */
#include "KXLIB/Overlay/moWidgetEditText.h"

moWidgetEditText::~moWidgetEditText()
{
    if (s_editing == this)
        s_editing = nullptr;
}

void moWidgetEditText::SetEditMode(bool on)
{
    if (on)
        s_editing = this;
    else if (s_editing == this)
        s_editing = nullptr;
}
