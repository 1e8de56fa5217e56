#pragma once
// The level natives of the mission scripts ("LEV_"): the mission's objectives, its reinforcements,
// its end and scoring, the statistics a score is made of, and a few level-wide switches (building
// masks and roofs, one muted path link, the campaign's LP flags). The family keeps no state: the
// mission, the interface and the level display hold what the natives change. Reports go to channel
// -1 with the native's name unless noted; natives that only act never write their result.
//
// Objectives (numbers count from 0 in the order added; a mission holds at most 7):
//   s32 LEV_AddObjective(kxString)                       obsolete: reported, adds nothing, 0
//   s32 LEV_AddObjectiveBoolean(kxString text, s32)      kind 0; its number
//   s32 LEV_AddObjectiveIterate(kxString text, f32 first, f32 second, s32 increasing, s32)
//                                                        kind 1 (increasing) or 2; its number
//   s32 LEV_AddObjectiveProgress(kxString text, f32 first, f32 second, s32 increasing, s32)
//                                                        kind 3 or 4; its number
//       Every add is announced ("VOCAL_NEW_OBJECTIVE", "&NewObjective"), even when the mission
//       refuses an eighth objective: the add then answers -1, which every objective native refuses
//       as an invalid number (0 would name the first objective).
//   s32 LEV_SetObjectivePos(s32 n, f32 x, f32 y)        minimap marker at world (x, y) cm: made the
//                                                        first time, moved afterwards; its id
//   s32 LEV_UpdateObjective(s32 n, f32 value)            the current value
//   s32 LEV_ValidateObjective(s32 n, s32 success)        completed or failed, announced; the marker
//                                                        goes unless x or y is 0
//   s32 LEV_ClearAllObjectives()                         every marker and objective
//   s32 LEV_GetObjectiveStatus(s32 n)                    1 running, 2 completed, 3 failed; 0 for an
//                                                        invalid number, without a report
//   s32 LEV_ActivateObjectivesPanel(s32 show)
// Reinforcements (numbers 1 to 4, not above the mission's reinforcement stations):
//   LEV_GrantReinforcement(), LEV_GrantAirSupport(), LEV_GrantSpecificReinforcement(s32 n),
//   LEV_GrantReinforcementSet(s32, s32, s32, s32) (flags 0 or 1), LEV_CallInitialDispatch(),
//   LEV_CallReinforcement(s32 n); s32 LEV_GetNumFiremen(), LEV_IsHealVehicleRemaining(),
//   LEV_IsFiremanSupplierRemaining() (the three report a missing mission on channel 0; a unit UID
//   that names no entity is skipped).
// End and statistics: LEV_TriggerVictory(), LEV_TriggerDefeat() (in a network game also the end of
//   the simulation to every peer), LEV_SetDebriefText(kxString), LEV_AddScoringLine(kxString, s32
//   value, s32 medals 0..5; a ninth line dropped silently); s32 LEV_GetNumVictims(),
//   LEV_GetNumKilledFiremen(), LEV_GetNumKilledVehicles(); f32 LEV_GetFiremenWounds(),
//   LEV_GetVehicleDamages(), LEV_GetFireSizePercent() (0 to 1; 0 without hot points);
//   s32 LEV_GetDifficultyLevel() (2 normal by default).
// Level: LEV_MaskVisibility(kxString, s32), s32 LEV_IsMaskVisible(kxString), LEV_RoofVisibility(
//   kxString, s32) ("all" or a roof), LEV_UnlockLP(s32 n) (campaign mission n from 1; writes the
//   status file), LEV_MutePathNode(s32 a, s32 b), LEV_UnMutePathNode().
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascLevelScriptAPI : public ascScriptAPIBase
{
public:
    static constexpr float MESSAGE_TIME = 5.2f; // seconds an announcement is shown

    void RegisterNatives() override;
};
