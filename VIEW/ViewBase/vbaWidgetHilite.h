#pragma once
// Blinking highlights drawn around widgets (and around cells of list boxes) to guide the player, in
// ten slots. Each slot owns a frame widget of the tree (hidden under the root until used) and a blink
// effect on it. A highlight takes the first free slot: its frame gets the texture "WID_HILITE_CIRCLE"
// or "WID_HILITE_SQUARE", moves under the target widget, takes the target's rectangle and tooltip and
// blinks; with every slot taken nothing happens. Stopping detaches the frame back under the root.
// Without frames (no interface data loaded) the slots are still kept, and nothing is drawn.
// Main thread only.
#include <cstdint>

class moWidget;
class moWidgetEffectBlink;
class moWidgetManager;

class vbaWidgetHilite
{
public:
    static constexpr uint32_t SLOT_COUNT = 10;
    static constexpr float BLINK_PERIOD = 0.8f; // seconds of real time; shown during the first half

    struct Slot
    {
        const moWidget* widget = nullptr;  // the target, null: free
        int32_t line = -1;                 // list-box line and cell, else -1
        int32_t cell = -1;
        const moWidget* list = nullptr;    // the list box of a cell highlight
        const char* frame = nullptr;       // the frame's texture, "WID_HILITE_CIRCLE" or "WID_HILITE_SQUARE"
        moWidget* frameWidget = nullptr;   // the blinking frame (null without interface data)
        moWidgetEffectBlink* blink = nullptr; // owned
    };

    // The frame widgets "WID_HILITE_0" to "WID_HILITE_9" of the manager's tree (each one missing is
    // made under the root), hidden, and their blink effects. Slots in use are stopped first.
    static void s_CreateFrames(moWidgetManager* widgets);
    // Stops every slot and deletes the blink effects; the frames stay the tree's.
    static void s_ReleaseFrames();

    // The slot index taken; -1 for a null widget or when every slot is taken.
    static int32_t s_Highlight(moWidget* widget, bool circle);
    // The first slot whose target is the widget; a widget not highlighted does nothing.
    static void s_StopHighlight(const moWidget* widget);
    // As s_Highlight on the widget of the cell of the line of the list box; -1 when there is no such cell.
    static int32_t s_HighlightListItem(moWidget* list, int32_t line, int32_t cell, bool circle);
    static void s_StopHighlightListItem(const moWidget* list, int32_t line, int32_t cell);
    static void s_StopAll();
    static const Slot& s_GetSlot(uint32_t index); // index below SLOT_COUNT (wrapped)

private:
    static int32_t Take(moWidget* target, const moWidget* list, int32_t line, int32_t cell, bool circle);
    static void Attach(Slot& slot);
    static void Detach(Slot& slot);
};
