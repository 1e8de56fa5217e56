/*
 * Lets mission scripts drive the overlay widgets, the game panels and the interface state. A
 * handler reads its arguments from the script stack, finds its target by name or through ascGame,
 * and does nothing when the target is missing. Two cases are reported instead: subtitle calls
 * outside the cinematic mode and unknown interface modes. Targets are looked up on each call and
 * never kept, so a widget may come and go between calls. The only state held by the class is the
 * builder navigation flag.
 */
#include "APPLI/AppliScript/ascWidgetScriptAPI.h"

#include "APPLI/AppliScript/ascGameAccess.h"
#include "APPLI/AppliScript/ascScriptAPIManager.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/script/mscWrapValue.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaPage.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewBase/vbaWidgetHilite.h"
#include "VIEW/ViewGame/vgGameInterface.h"

#include <cmath>

// Stays outside the unnamed namespace because the header befriends a global struct of this name; a
// struct inside the namespace would be another type, without access to the private flag.
struct ascWidgetNatives
{
    static void SetBuilderNavigation(void** top)
    {
        // Tests the whole value, unlike FlagArg: 256 switches navigation on here but counts as
        // false there.
        ascWidgetScriptAPI::s_builderNavigation = mscArg<int32_t>(top, -2) != 0;
    }
};

namespace
{
// Argument i lies in slot -2 - i, so argument 0 is in -2 and argument 3 in -5; slot -1 is left for
// the result.
int32_t S32Arg(void** top, int32_t i)
{
    return mscArg<int32_t>(top, -2 - i);
}
float F32Arg(void** top, int32_t i)
{
    return mscArg<float>(top, -2 - i);
}
// Gives a reference to the text in the script's slot, not a copy, so it is meant for use within
// the call.
const kxString& TextArg(void** top, int32_t i)
{
    return mscArg<kxString>(top, -2 - i);
}
// A flag of a script: its low byte.
bool FlagArg(void** top, int32_t i)
{
    // The mask keeps only the low byte: 257 gives 1 and is true, 512 gives 0 and is false, -1
    // gives 255 and is true.
    return (static_cast<uint32_t>(S32Arg(top, i)) & 0xFF) != 0;
}

// Null both when there is no widget manager and when no widget has the name; callers test this one
// result for both.
moWidget* Widget(const kxString& name)
{
    moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name.GetText(), nullptr) : nullptr;
}

// Shared handler of the natives without effect. It can serve any argument list because it reads no
// slot, and it leaves the result slot unwritten.
void Empty(void**) {}

void StartCutScene(void** top)
{
    vpPanelGame* game = ascGame::PanelGame();
    // An inactive game panel drops the request without a report; the movie is not kept for later.
    if (game && game->IsActive())
        game->GetCutScene()->Play(true, TextArg(top, 0).GetText());
}

void SetText(void** top)
{
    moWidget* widget = Widget(TextArg(top, 0));
    if (!widget)
        return;
    kxWString text;
    // PlayerText turns the script's text into the wide text shown to the player, which is what the
    // widget takes.
    ascGame::PlayerText(TextArg(top, 1).GetText(), text);
    widget->SetText(text.GetText());
}

void SetVisible(void** top)
{
    if (moWidget* widget = Widget(TextArg(top, 0)))
        widget->SetVisibleEnabled(FlagArg(top, 1));
}

void RemoveAllFocus(void**)
{
    if (vpMinimapRenderView* minimap = ascGame::Minimap())
        minimap->RemoveAllFocus();
}

void RemoveFocus(void** top)
{
    if (vpMinimapRenderView* minimap = ascGame::Minimap())
        minimap->RemoveFocus(S32Arg(top, 0));
}

void AddHardFocus(void** top)
{
    // Both coordinates are ignored; the 0 is still written so that the script reads a defined
    // result.
    mscArg<int32_t>(top, -1) = 0;
}

void AddInstantFocus(void** top)
{
    vpMinimapRenderView* minimap = ascGame::Minimap();
    // Without a minimap the id is 0, so the script never reads an unwritten slot.
    mscArg<int32_t>(top, -1) = minimap ? minimap->AddInstantFocus(F32Arg(top, 0), F32Arg(top, 1), F32Arg(top, 2)) : 0;
}

void UpdateFocusPos(void** top)
{
    if (vpMinimapRenderView* minimap = ascGame::Minimap())
        minimap->UpdateFocusPos(S32Arg(top, 0), F32Arg(top, 1), F32Arg(top, 2));
}

void AddMessage(void** top)
{
    // The last value is fixed here; scripts choose only the two texts and the position.
    if (vpMessagesManager* messages = ascGame::Messages())
        messages->AddMessage(TextArg(top, 0).GetText(), TextArg(top, 1).GetText(), F32Arg(top, 2), F32Arg(top, 3),
                             5.2f);
}

void ClearAllMessages(void**)
{
    if (vpMessagesManager* messages = ascGame::Messages())
        messages->ClearAllMessages();
}

// The cinematics panel when it is active; null after "Cannot call <native> outside of cinematic mode".
vpPanelCinematics* Cinematics(const char* native)
{
    vpPanelGame* game = ascGame::PanelGame();
    vpPanelCinematics* cinematics = game ? game->GetCinematics() : nullptr;
    // A missing game panel, a missing cinematics panel and an inactive one all fall through to the
    // same report.
    if (cinematics && cinematics->IsActive())
        return cinematics;
    ascReportNative("Cannot call %s outside of cinematic mode", native);
    return nullptr;
}

void PrintSubtitle(void** top)
{
    if (vpPanelCinematics* cinematics = Cinematics("PNL_PrintSubtitle"))
    {
        kxWString text;
        ascGame::PlayerText(TextArg(top, 0).GetText(), text);
        cinematics->PrintSubtitle(text);
    }
}

void ClearSubtitle(void**)
{
    if (vpPanelCinematics* cinematics = Cinematics("PNL_ClearSubtitle"))
        cinematics->ClearSubtitle();
}

// Text and both flags are set before Activate, so the prompt starts with its new content.
// Activate(true) runs even when the visible flag is 0.
void TutorialPrompt(void** top)
{
    vgGameInterface* game = ascGame::GameInterface();
    if (!game)
        return;
    vpPanelTutorialPrompt* prompt = game->GetMainPanel()->GetTutorialPrompt();
    kxWString text;
    ascGame::PlayerText(TextArg(top, 0).GetText(), text);
    prompt->SetText(text);
    prompt->SetVisible(FlagArg(top, 1));
    prompt->SetBlocking(FlagArg(top, 2));
    prompt->Activate(true);
}

void SetEnable(void** top)
{
    if (moWidget* widget = Widget(TextArg(top, 0)))
        widget->SetEnabled(FlagArg(top, 1));
}

// Screen (x, y) plus the reference's screen position (null: none), made relative to the parent;
// screen positions count in whole pixels.
void Place(moWidget* widget, int32_t x, int32_t y, const moWidget* reference)
{
    if (const moWidget* parent = widget->GetParent())
    {
        // Each position is cut to whole pixels before the sum. With x = 250, a parent at 100.7 and
        // a reference at 300.9, the result is 250 - 100 + 300 = 450.
        x -= static_cast<int32_t>(parent->GetScreenX());
        y -= static_cast<int32_t>(parent->GetScreenY());
    }
    // The reference is added after the parent is taken off; its screen position already includes
    // its own parents, so no further step is needed.
    if (reference)
    {
        x += static_cast<int32_t>(reference->GetScreenX());
        y += static_cast<int32_t>(reference->GetScreenY());
    }
    widget->SetPosition(static_cast<float>(x), static_cast<float>(y), false);
}

void SetPosition(void** top)
{
    if (moWidget* widget = Widget(TextArg(top, 0)))
        Place(widget, S32Arg(top, 1), S32Arg(top, 2), nullptr);
}

void SetPositionRelative(void** top)
{
    // A reference name that finds no widget gives null, and x and y then count as plain screen
    // pixels, as in SetPosition.
    if (moWidget* widget = Widget(TextArg(top, 0)))
        Place(widget, S32Arg(top, 1), S32Arg(top, 2), Widget(TextArg(top, 3)));
}

void Highlight(void** top)
{
    if (moWidget* widget = Widget(TextArg(top, 0)))
        vbaWidgetHilite::s_Highlight(widget, FlagArg(top, 1));
}

void StopHighlight(void** top)
{
    if (moWidget* widget = Widget(TextArg(top, 0)))
        vbaWidgetHilite::s_StopHighlight(widget);
}

void HighlightLB(void** top)
{
    moWidget* widget = Widget(TextArg(top, 0));
    // IsListBox is asked first, so a widget of another kind, like a missing one, gives null and
    // ends the call quietly.
    auto* list = widget && widget->IsListBox() ? dynamic_cast<moWidgetListBox*>(widget) : nullptr;
    if (!list)
        return;
    const int32_t line = S32Arg(top, 1);
    const int32_t cell = S32Arg(top, 2);
    const moWidgetListBoxLine* row = list->GetLine(line);
    // The row must exist and the cell lie within it: with 3 cells, 0 to 2 pass, while 3 and -1 do
    // nothing. The sign is tested before the cast to unsigned.
    if (row && cell >= 0 && static_cast<uint32_t>(cell) < row->GetCellCount())
        vbaWidgetHilite::s_HighlightListItem(list, line, cell, FlagArg(top, 3));
}

void StopHighlightLB(void** top)
{
    moWidget* widget = Widget(TextArg(top, 0));
    // Line and cell go on as given, without the range test of HighlightLB, so the request still
    // gets through when the row has since gone.
    if (widget && widget->IsListBox())
        vbaWidgetHilite::s_StopHighlightListItem(widget, S32Arg(top, 1), S32Arg(top, 2));
}

void SetKeyboardFocus(void** top)
{
    moWidget* widget = Widget(TextArg(top, 0));
    // Only edit boxes take the keyboard here; a widget of another kind is ignored without a
    // report.
    auto* edit = widget && widget->IsEditText() ? dynamic_cast<moWidgetEditText*>(widget) : nullptr;
    if (edit)
        edit->SetEditMode(FlagArg(top, 1));
}

void SetInterfaceMode(void** top)
{
    // Maps the mode names scripts use to view states. A new mode needs a row here, or it is
    // reported as unknown.
    static const struct
    {
        const char* name;
        int32_t state;
    } modes[] = {{"PLAY", vbaSTATE_PLAY},
                 {"BRIEFING", vbaSTATE_BRIEFING},
                 {"SCORING", vbaSTATE_SCORING},
                 {"BUY", vbaSTATE_BUY},
                 {"CINEMATICS", vbaSTATE_CINEMATICS}};
    const kxString& mode = TextArg(top, 0);
    for (const auto& known : modes)
        if (kxStrICmp(mode.GetText(), known.name) == 0)
        {
            vbaServices* services = vbaServices::s_GetInstance();
            // The change is pushed as an event rather than made on the spot. Without services or
            // an event stack it is dropped.
            if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
                events->PushChangeState(known.state, nullptr, 0);
            // Returning on a match, even when no event could be pushed, keeps the report below for
            // unknown names only.
            return;
        }
    ascReportNative("Unknown interface state '%s'", mode.GetText());
}

void SetSpecialBackground(void** top)
{
    vbaPage::s_SetSpecialBackground(TextArg(top, 0).GetText());
}

void ClearSpecialBackground(void**)
{
    vbaPage::s_ClearSpecialBackground();
}
} // namespace

// Argument types and their order must agree with the slots each handler reads: for
// WIDGET_HighlightLB the circle flag is argument 3, in slot -5.
void ascWidgetScriptAPI::RegisterNatives()
{
    DeclareNative("PNL_StartCutScene", "s32", {"kxString"}, &StartCutScene);
    DeclareNative("WDG_SetText", "s32", {"kxString", "kxString"}, &SetText);
    DeclareNative("WDG_SetVisible", "s32", {"kxString", "s32"}, &SetVisible);
    DeclareNative("PNL_RemoveAllFocus", "s32", {}, &RemoveAllFocus);
    DeclareNative("PNL_RemoveFocus", "s32", {"s32"}, &RemoveFocus);
    DeclareNative("PNL_AddHardFocus", "s32", {"f32", "f32"}, &AddHardFocus);
    DeclareNative("PNL_AddInstantFocus", "s32", {"f32", "f32", "f32"}, &AddInstantFocus);
    DeclareNative("PNL_UpdateFocusPos", "s32", {"s32", "f32", "f32"}, &UpdateFocusPos);
    DeclareNative("PNL_AddMessage", "s32", {"kxString", "kxString", "f32", "f32"}, &AddMessage);
    DeclareNative("PNL_ClearAllMessages", "s32", {}, &ClearAllMessages);
    DeclareNative("PNL_PrintSubtitle", "s32", {"kxString"}, &PrintSubtitle);
    DeclareNative("PNL_ClearSubtitle", "s32", {}, &ClearSubtitle);
    DeclareNative("WIDGET_TutorialPrompt", "s32", {"kxString", "s32", "s32"}, &TutorialPrompt);
    DeclareNative("WIDGET_SetEnable", "s32", {"kxString", "s32"}, &SetEnable);
    DeclareNative("WIDGET_SetPosition", "s32", {"kxString", "s32", "s32"}, &SetPosition);
    DeclareNative("WIDGET_SetPositionRelative", "s32", {"kxString", "s32", "s32", "kxString"}, &SetPositionRelative);
    DeclareNative("WIDGET_Highlight", "s32", {"kxString", "s32"}, &Highlight);
    DeclareNative("WIDGET_StopHighlight", "s32", {"kxString"}, &StopHighlight);
    DeclareNative("WIDGET_HighlightLB", "s32", {"kxString", "s32", "s32", "s32"}, &HighlightLB);
    DeclareNative("WIDGET_StopHighlightLB", "s32", {"kxString", "s32", "s32"}, &StopHighlightLB);
    DeclareNative("WIDGET_SetKeyboardFocus", "s32", {"kxString", "s32"}, &SetKeyboardFocus);
    // Natives bound to Empty stay declared, so scripts that name them still find them.
    DeclareNative("BUILDER_EnableSellItem", "s32", {"s32"}, &Empty);
    DeclareNative("BUILDER_SetAtmosphereEnable", "s32", {"s32"}, &Empty);
    DeclareNative("BUILDER_SetBuilderNavigationEnable", "s32", {"s32"}, &ascWidgetNatives::SetBuilderNavigation);
    DeclareNative("PANEL_SetInterfaceMode", "s32", {"kxString"}, &SetInterfaceMode);
    DeclareNative("PANEL_ShowContactPanel", "s32", {"s32"}, &Empty);
    DeclareNative("PANEL_ShowTrainingPanel", "s32", {"s32", "s32"}, &Empty);
    DeclareNative("PANEL_ShowWinTrainingPanel", "s32", {"kxString"}, &Empty);
    DeclareNative("PANEL_OpenDressingRoom", "s32", {}, &Empty);
    DeclareNative("PANEL_SetSpecialBackground", "s32", {"kxString"}, &SetSpecialBackground);
    DeclareNative("PANEL_ClearSpecialBackground", "s32", {}, &ClearSpecialBackground);
}
