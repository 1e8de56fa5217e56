#pragma once
// Blinking highlights drawn around widgets (and around cells of list boxes) to guide the player,
// in ten slots: a highlight takes the first free slot, with the frame "WID_HILITE_CIRCLE" or
// "WID_HILITE_SQUARE"; with every slot taken nothing is highlighted. What exists so far are the
// slots; the frames' drawing comes with the interface. Main thread only.
#include <cstdint>

class moWidget;

class vbaWidgetHilite
{
public:
    static constexpr uint32_t SLOT_COUNT = 10;

    struct Slot
    {
        const moWidget* widget = nullptr; // null: free
        int32_t line = -1;                // list-box cell, else -1
        int32_t cell = -1;
        const char* frame = nullptr;      // "WID_HILITE_CIRCLE" or "WID_HILITE_SQUARE"
    };

    // The slot index taken; -1 when every slot is taken.
    static int32_t s_Highlight(const moWidget* widget, bool circle);
    static void s_StopHighlight(const moWidget* widget); // the widget's highlights (not its cells')
    static int32_t s_HighlightListItem(const moWidget* list, int32_t line, int32_t cell, bool circle);
    static void s_StopHighlightListItem(const moWidget* list, int32_t line, int32_t cell);
    static void s_StopAll();
    static const Slot& s_GetSlot(uint32_t index); // index below SLOT_COUNT (wrapped)

private:
    static int32_t Take(const moWidget* widget, int32_t line, int32_t cell, bool circle);
};
