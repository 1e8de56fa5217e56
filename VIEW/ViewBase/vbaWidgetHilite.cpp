/*
 * Marks widgets with blinking frames taken from a fixed set of slots. Attach hangs a slot's frame
 * under the target as a child, and Detach brings it back to the root, hidden. A slot is free while
 * its widget is null, so each stop path detaches the frame and then clears that pointer. A frame
 * under a target is deleted together with it, which is why the code reaches frames through
 * LiveFrame. s_CreateFrames has to run before a highlight can be seen.
 */
#include "VIEW/ViewBase/vbaWidgetHilite.h"

#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <cstdio>

namespace
{
vbaWidgetHilite::Slot s_slots[vbaWidgetHilite::SLOT_COUNT];
moWidgetManager* s_widgets = nullptr; // the manager whose tree holds the frames

constexpr float kForever = 1.0e9f; // seconds: a highlight blinks until it is stopped

// Moves the widget under a new parent (a null parent leaves it unlinked).
void Reparent(moWidget* widget, moWidget* parent)
{
    if (moWidget* old = widget->GetParent())
        old->UnlinkChild(widget);
    widget->SetParent(parent);
    if (parent)
        parent->LinkChild(widget);
}

// The slot's frame, or null once the tree deleted it (with a target that was removed).
moWidget* LiveFrame(vbaWidgetHilite::Slot& slot)
{
    // The frame pointer cannot show that its widget was deleted, so the blink effect, which has
    // the frame as its target, is asked. A lost frame is replaced only by the next s_CreateFrames.
    if (slot.frameWidget && slot.blink && !slot.blink->IsTargetAlive())
        slot.frameWidget = nullptr;
    return slot.frameWidget;
}
} // namespace

const vbaWidgetHilite::Slot& vbaWidgetHilite::s_GetSlot(uint32_t index)
{
    // An index past the end wraps round: SLOT_COUNT gives slot 0.
    return s_slots[index % SLOT_COUNT];
}

void vbaWidgetHilite::s_CreateFrames(moWidgetManager* widgets)
{
    // Ends running highlights and deletes the old blink effects, which the loop below would
    // otherwise overwrite.
    s_ReleaseFrames();
    s_widgets = widgets;
    moWidget* root = widgets ? widgets->GetRoot() : nullptr;
    if (!root)
        return;
    for (uint32_t i = 0; i < SLOT_COUNT; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "WID_HILITE_%u", i);
        // s_ReleaseFrames forgets the frames but leaves them in the tree, so a later call finds
        // them by name and uses them again.
        moWidget* frame = widgets->FindWidget(name);
        if (!frame)
        {
            frame = widgets->New<moWidget>();
            // A slot that fails here stays without frame and blink; the others are still set up.
            if (!frame || widgets->AddWidget(root, frame) < 0)
                continue;
            frame->SetName(name);
        }
        frame->SetVisible(false);
        s_slots[i].frameWidget = frame;
        s_slots[i].blink = new moWidgetEffectBlink(frame, kForever, moWidgetEffect::TIME_REAL, BLINK_PERIOD);
    }
}

void vbaWidgetHilite::s_ReleaseFrames()
{
    // Must come before the rest: Detach needs the blink effects to stop them and s_widgets to find
    // the root.
    s_StopAll();
    for (Slot& slot : s_slots)
    {
        delete slot.blink; // a running effect leaves the manager's list
        slot.blink = nullptr;
        slot.frameWidget = nullptr;
    }
    s_widgets = nullptr;
}

void vbaWidgetHilite::Attach(Slot& slot)
{
    moWidget* frame = LiveFrame(slot);
    auto* target = const_cast<moWidget*>(slot.widget);
    if (!frame || !target)
        return;
    // From here on the frame shares the target's fate, until Detach moves it away.
    Reparent(frame, target);
    // Frames are reused, so without the clearing branch a frame would keep the hint of an earlier
    // target.
    if (target->HasHint() && !target->GetHint().IsEmpty())
        frame->SetHint(target->GetHint().GetText());
    else
        frame->ClearHint();
    frame->SetTexture(slot.frame);
    frame->SetTextureColor(255, 255, 255, 255);
    // Keeps the colour and forces full alpha: 0x80FF4010 gives 255, 64, 16 and 255.
    const uint32_t text = frame->GetStyle().GetTextColor();
    frame->SetTextColor((text >> 16) & 0xFF, (text >> 8) & 0xFF, text & 0xFF, 255);
    frame->SetDepth(target->GetDepth() - 0.001f); // over the target
    frame->SetPosition(0.0f, 0.0f, false);
    // The size is read once, when the highlight starts.
    frame->SetSize(target->GetWidth(), target->GetHeight());
    frame->SetVisible(true);
    if (slot.blink && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Start(slot.blink);
}

void vbaWidgetHilite::Detach(Slot& slot)
{
    moWidget* frame = LiveFrame(slot);
    if (!frame)
        return;
    if (slot.blink && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Stop(slot.blink);
    // Back under the root, the frame outlives the target and can serve the next highlight.
    Reparent(frame, s_widgets ? s_widgets->GetRoot() : nullptr);
    frame->SetVisible(false);
    frame->SetPosition(-1.0f, -1.0f, false);
    frame->SetSize(0.0f, 0.0f);
}

// Fills the first free slot and returns its index, or -1 without a target or a free slot. A widget
// already highlighted is not looked for, so a second request takes a second slot.
int32_t vbaWidgetHilite::Take(moWidget* target, const moWidget* list, int32_t line, int32_t cell, bool circle)
{
    if (!target)
        return -1;
    for (uint32_t i = 0; i < SLOT_COUNT; ++i)
    {
        Slot& slot = s_slots[i];
        if (slot.widget)
            continue;
        slot.widget = target;
        slot.list = list;
        slot.line = line;
        slot.cell = cell;
        slot.frame = circle ? "WID_HILITE_CIRCLE" : "WID_HILITE_SQUARE";
        // Attach reads the widget and the frame texture from the slot, so both are set before it.
        Attach(slot);
        return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t vbaWidgetHilite::s_Highlight(moWidget* widget, bool circle)
{
    return Take(widget, nullptr, -1, -1, circle);
}

void vbaWidgetHilite::s_StopHighlight(const moWidget* widget)
{
    if (!widget)
        return;
    for (Slot& slot : s_slots)
        if (slot.widget == widget)
        {
            Detach(slot);
            slot.widget = nullptr;
            slot.list = nullptr;
            slot.line = slot.cell = -1;
            return;
        }
}

int32_t vbaWidgetHilite::s_HighlightListItem(moWidget* list, int32_t line, int32_t cell, bool circle)
{
    // A widget that is no list box, a missing line or a missing cell each end in a null target and
    // -1.
    auto* box = list && list->IsListBox() ? dynamic_cast<moWidgetListBox*>(list) : nullptr;
    const moWidgetListBoxLine* row = box ? box->GetLine(line) : nullptr;
    moWidget* target = row ? row->GetCell(cell) : nullptr;
    return target ? Take(target, list, line, cell, circle) : -1;
}

void vbaWidgetHilite::s_StopHighlightListItem(const moWidget* list, int32_t line, int32_t cell)
{
    if (!list)
        return;
    for (Slot& slot : s_slots)
        if (slot.widget && slot.list == list && slot.line == line && slot.cell == cell)
        {
            Detach(slot);
            slot.widget = nullptr;
            slot.list = nullptr;
            slot.line = slot.cell = -1;
            return;
        }
}

void vbaWidgetHilite::s_StopAll()
{
    // Slots without a widget are skipped, so this may run before any frame exists.
    for (Slot& slot : s_slots)
        if (slot.widget)
        {
            Detach(slot);
            slot.widget = nullptr;
            slot.list = nullptr;
            slot.line = slot.cell = -1;
        }
}
