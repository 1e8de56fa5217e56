#include "VIEW/ViewBase/vbaWidgetHilite.h"

namespace
{
vbaWidgetHilite::Slot s_slots[vbaWidgetHilite::SLOT_COUNT];
}

const vbaWidgetHilite::Slot& vbaWidgetHilite::s_GetSlot(uint32_t index)
{
    return s_slots[index % SLOT_COUNT];
}

int32_t vbaWidgetHilite::Take(const moWidget* widget, int32_t line, int32_t cell, bool circle)
{
    if (!widget)
        return -1;
    for (uint32_t i = 0; i < SLOT_COUNT; ++i)
        if (!s_slots[i].widget)
        {
            s_slots[i] = {widget, line, cell, circle ? "WID_HILITE_CIRCLE" : "WID_HILITE_SQUARE"};
            return static_cast<int32_t>(i);
        }
    return -1;
}

int32_t vbaWidgetHilite::s_Highlight(const moWidget* widget, bool circle)
{
    return Take(widget, -1, -1, circle);
}

void vbaWidgetHilite::s_StopHighlight(const moWidget* widget)
{
    for (Slot& slot : s_slots)
        if (slot.widget == widget && slot.line < 0)
            slot = Slot();
}

int32_t vbaWidgetHilite::s_HighlightListItem(const moWidget* list, int32_t line, int32_t cell, bool circle)
{
    return Take(list, line, cell, circle);
}

void vbaWidgetHilite::s_StopHighlightListItem(const moWidget* list, int32_t line, int32_t cell)
{
    for (Slot& slot : s_slots)
        if (slot.widget == list && slot.line == line && slot.cell == cell && line >= 0)
            slot = Slot();
}

void vbaWidgetHilite::s_StopAll()
{
    for (Slot& slot : s_slots)
        slot = Slot();
}
