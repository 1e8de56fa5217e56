#pragma once
// The widget and panel natives of the mission scripts: named widgets of the overlay (text,
// visibility, enabling, position, highlight, keyboard focus), the in-game panels (cut-scene movie,
// minimap focus points, message queue, cinematic subtitles, tutorial prompt), the interface's view
// state and the special page background. A widget is named exactly; a name that finds no widget
// does nothing, without a report. Flags given as s32 are tested on their low byte (256 is false).
// Only PNL_AddHardFocus and PNL_AddInstantFocus write their result.
//
//   PNL_StartCutScene(kxString movie)            while the game panels are active
//   WDG_SetText(kxString widget, kxString text)  "&key": localised, tags replaced; else as is
//   WDG_SetVisible(kxString widget, s32 on)      shows and enables, or hides and disables
//   PNL_RemoveAllFocus(), PNL_RemoveFocus(s32 id), s32 PNL_AddHardFocus(f32, f32) (0, adds nothing),
//   s32 PNL_AddInstantFocus(f32 x, f32 y, f32 seconds) (its id), PNL_UpdateFocusPos(s32, f32, f32)
//   PNL_AddMessage(kxString voice, kxString text, f32 x, f32 y), PNL_ClearAllMessages()
//   PNL_PrintSubtitle(kxString), PNL_ClearSubtitle()   in the cinematic state only, else reported
//   WIDGET_TutorialPrompt(kxString text, s32 visible, s32 blocking)
//   WIDGET_SetEnable(kxString, s32), WIDGET_SetPosition(kxString, s32 x, s32 y) (screen pixels),
//   WIDGET_SetPositionRelative(kxString, s32 x, s32 y, kxString reference)
//   WIDGET_Highlight(kxString, s32 circle), WIDGET_StopHighlight(kxString),
//   WIDGET_HighlightLB(kxString list, s32 line, s32 cell, s32 circle), WIDGET_StopHighlightLB(...)
//   WIDGET_SetKeyboardFocus(kxString edit, s32 on)
//   BUILDER_SetBuilderNavigationEnable(s32 on)   the builder navigation flag (all 32 bits tested)
//   PANEL_SetInterfaceMode(kxString mode)        "PLAY", "BRIEFING", "SCORING", "BUY", "CINEMATICS"
//                                                 (any case): the view state, at the next update
//   PANEL_SetSpecialBackground(kxString), PANEL_ClearSpecialBackground()
//   BUILDER_EnableSellItem, BUILDER_SetAtmosphereEnable, PANEL_ShowContactPanel,
//   PANEL_ShowTrainingPanel, PANEL_ShowWinTrainingPanel, PANEL_OpenDressingRoom: no effect.
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascWidgetScriptAPI : public ascScriptAPIBase
{
public:
    void RegisterNatives() override;

    static bool s_IsBuilderNavigationEnabled() { return s_builderNavigation; }
    static void s_ResetBuilderNavigation() { s_builderNavigation = false; }

private:
    static inline bool s_builderNavigation = false;
    friend struct ascWidgetNatives;
};
