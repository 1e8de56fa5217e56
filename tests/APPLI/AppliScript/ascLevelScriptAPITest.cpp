// The level natives run from scripts in a created game: objectives, reinforcements, the mission's
// end and scoring, the statistics, masks, roofs and unlocks.
#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMissionInfo.h"
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swMissionObjective.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "tests/APPLI/AppliScript/ascNativeFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

// Calls the level natives from short scripts and checks what they leave behind in the mission, its
// fire stations, the message queue, the minimap, the building manager and the save folder. SetUp
// loads a mission with an initial dispatch and three reinforcements, which the small accessors
// then reach afresh on every call. Run is used for effects, Probe and ProbeF for answers. Reports
// pile up during a test, so where silence is expected the tests compare the count before and
// after. Scripts number objectives from 0 but reinforcements and campaign missions from 1, while
// the C++ accessors count from 0.
class ascLevelScriptAPITest : public ascNativeFixture
{
protected:
    void SetUp() override
    {
        ascNativeFixture::SetUp();
        // Two ground reinforcements and an air support behind the initial dispatch.
        WriteFile("Data/Design/Mission/Rescue.mis",
                  "[MISSION]\nName=rescue\n[SIMU]\nGridSizeX=20\nGridSizeY=10\n"
                  "[FIRESTATION]\nInitialDispatch=Alpha\nInitialDispatchSpawnPoint=1\nReinforcement1=Bravo\n"
                  "Reinforcement1ETA=30\nReinforcement2=Charlie\nReinforcement2ETA=30\nReinforcement3=Air\n"
                  "Reinforcement3ETA=10\n");
        // The station files are written before LoadMission, whose mission file names them as its
        // reinforcements.
        WriteFile("Data/Design/FireStation/Bravo.cfg", "[FIRESTATION]\nName=Bravo\nUnit01=Fireman\n");
        WriteFile("Data/Design/FireStation/Charlie.cfg", "[FIRESTATION]\nName=Charlie\nUnit01=Truck\n");
        WriteFile("Data/Design/FireStation/Air.cfg", "[FIRESTATION]\nName=Air\nAirSupport=1\n");
        ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\Rescue.mis", nullptr, nullptr, 18, false));
        ASSERT_NE(Mission(), nullptr);
        // Exactly three stations: the tests rely on number 4 being free and on index 2 being the
        // air support.
        ASSERT_EQ(Stations()->GetReinforcements().size(), 3u);
        // The play view shows: its messages panel takes the announcements (a hidden one drops them).
        Game()->GetMainPanel()->GetPanelGame()->Activate(true);
    }

    swMission* Mission() const { return world->GetSimuManager()->GetCampaignManager()->GetMission(); }
    swFireStationManager* Stations() const { return Mission()->GetFireStationManager(); }
    // The index counts from 0, so the reinforcement a script calls 1 is index 0 here.
    int32_t StationState(int32_t index) const { return Stations()->GetReinforcement(index)->GetState(); }
    vgGameInterface* Game() const { return Interface()->GetGameInterface(); }
    vpMessagesManager* Messages() const { return Game()->GetMainPanel()->GetPanelGame()->GetMessagesManager(); }
    vpMinimapRenderView* Minimap() const { return Game()->GetMainPanel()->GetPanelGame()->GetMinimapView(); }
    // The voice of the newest announcement, or an empty string when nothing is queued, so a test
    // can compare it without checking the queue first.
    std::string LastVoice() const
    {
        return Messages()->GetQueue().empty() ? "" : Messages()->GetQueue().back().voice.GetText();
    }
};

TEST_F(ascLevelScriptAPITest, SevenObjectivesAreTakenAndARefusedEighthAnswersMinusOne)
{
    // The answer is the new objective's number, 0 to 6 for the seven that fit.
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(Probe("return LEV_AddObjectiveBoolean(\"&Goal\", 0);"), i);
    // Checked before the eighth call, so that the report found afterwards can only come from the
    // refusal.
    EXPECT_FALSE(Reported(kxERR_TRACE, "Too many objectives : 7 maximum"));
    EXPECT_EQ(Probe("return LEV_AddObjectiveBoolean(\"&Goal\", 0);"), -1);
    EXPECT_TRUE(Reported(kxERR_TRACE, "Too many objectives : 7 maximum"));
    EXPECT_EQ(Mission()->GetObjectiveCount(), 7u);
    // Every add is announced, the refused one too; the message queue keeps one of a run of the same
    // announcement.
    ASSERT_EQ(Messages()->GetQueue().size(), 1u);
    const vpMessageEntry& message = Messages()->GetQueue().front();
    EXPECT_STREQ(message.voice.GetText(), "VOCAL_NEW_OBJECTIVE");
    EXPECT_FLOAT_EQ(message.time, 5.2f);
    // The refused number names no objective: objective 0 is left alone.
    Run("LEV_UpdateObjective(LEV_AddObjectiveBoolean(\"&Goal\", 0), 42.0);");
    // The inner add is refused as well, and its -1 goes straight into LEV_UpdateObjective, which
    // reports it.
    EXPECT_TRUE(Reported(kxERR_FAILED, "LEV_UpdateObjective : invalid objective number -1"));
    EXPECT_FLOAT_EQ(Mission()->GetObjective(0)->GetValue(), 0.0f);
    // The obsolete call answers 0, which is also the number of a real objective; only the report
    // tells the two apart.
    EXPECT_EQ(Probe("return LEV_AddObjective(\"old\");"), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "LEV_AddObjective : obsolete function, use LEV_AddObjectiveXXX instead"));
}

TEST_F(ascLevelScriptAPITest, EachAddGivesItsKindAndStartingValue)
{
    // The direction argument, 1 or 0, chooses both kind and start: an iteration from 0 to 5 starts
    // at 0 as kind 1 or at 5 as kind 2, and a progress from 10 to 20 starts at 10 as kind 3 or at
    // 20 as kind 4. A boolean runs from 0 to 100. The upper value stays the same in both
    // directions.
    const struct
    {
        const char* call;
        uint32_t kind;
        float current;
        float second;
    } cases[] = {
        {"LEV_AddObjectiveBoolean(\"&B\", 9)", 0, 0.0f, 100.0f},
        {"LEV_AddObjectiveIterate(\"&I\", 0.0, 5.0, 1, 7)", 1, 0.0f, 5.0f},
        {"LEV_AddObjectiveIterate(\"&I\", 0.0, 5.0, 0, 7)", 2, 5.0f, 5.0f},
        {"LEV_AddObjectiveProgress(\"&P\", 10.0, 20.0, 1, 0)", 3, 10.0f, 20.0f},
        {"LEV_AddObjectiveProgress(\"&P\", 10.0, 20.0, 0, 0)", 4, 20.0f, 20.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // Emptying the list first gives every case the number 0, which is the objective read back
        // below.
        Run("LEV_ClearAllObjectives();");
        EXPECT_EQ(Probe(std::string("return ") + c.call + ";"), 0) << "numbering starts again";
        const swMissionObjective* objective = Mission()->GetObjective(0);
        ASSERT_NE(objective, nullptr);
        EXPECT_EQ(objective->GetType(), c.kind);
        EXPECT_FLOAT_EQ(objective->GetValue(), c.current);
        EXPECT_FLOAT_EQ(objective->GetUpper(), c.second);
        EXPECT_EQ(objective->GetState(), swOBJECTIVE_RUNNING);
        EXPECT_EQ(objective->GetFlag(), 1);
    }
}

TEST_F(ascLevelScriptAPITest, MarkersFollowTheirObjectiveUntilValidated)
{
    Run("LEV_AddObjectiveBoolean(\"&A\", 0);\nLEV_AddObjectiveBoolean(\"&B\", 0);\nLEV_AddObjectiveBoolean(\"&C\", 0);");
    // The answer is the marker's id on the minimap and not the objective's number; a marker that
    // was placed has an id other than 0.
    const int32_t first = Probe("return LEV_SetObjectivePos(0, 100.0, 200.0);");
    EXPECT_NE(first, 0);
    EXPECT_EQ(Probe("return LEV_SetObjectivePos(0, 300.0, 400.0);"), first) << "the same marker, moved";
    ASSERT_NE(Minimap()->FindFocus(first), nullptr);
    EXPECT_FLOAT_EQ(Minimap()->FindFocus(first)->x, 300.0f);
    EXPECT_EQ(Minimap()->GetFocusCount(), 1u);
    // Objective 2 placed on the line x = 0 keeps its marker; objective 1 was never placed.
    const int32_t onAxis = Probe("return LEV_SetObjectivePos(2, 0.0, 50.0);");
    Run("LEV_ValidateObjective(1, 0);");
    // Failing objective 1 removes nothing, since it had no marker: those of objectives 0 and 2 are
    // still there.
    EXPECT_EQ(Minimap()->GetFocusCount(), 2u);
    EXPECT_EQ(LastVoice(), "VOCAL_OBJECTIVE_FAILED");
    Run("LEV_ValidateObjective(0, 1);\nLEV_ValidateObjective(2, 1);");
    // Both objectives are completed, but only the marker of objective 0 goes; the one placed at x
    // = 0 stays until the list is cleared.
    EXPECT_EQ(Minimap()->FindFocus(first), nullptr);
    EXPECT_NE(Minimap()->FindFocus(onAxis), nullptr);
    EXPECT_EQ(LastVoice(), "VOCAL_OBJECTIVE_COMPLETED");
    EXPECT_EQ(Probe("return LEV_GetObjectiveStatus(0);"), swOBJECTIVE_COMPLETED);
    EXPECT_EQ(Probe("return LEV_GetObjectiveStatus(1);"), swOBJECTIVE_FAILED);
    // The count is kept because an unknown number is answered with 0 and no report, unlike in the
    // natives that change an objective.
    const size_t failures = ReportCount(kxERR_FAILED);
    EXPECT_EQ(Probe("return LEV_GetObjectiveStatus(7);"), 0);
    EXPECT_EQ(ReportCount(kxERR_FAILED), failures) << "no report";
    // The revision must survive a changed value as well as the two calls with invalid numbers.
    const uint32_t revision = Mission()->GetRevision();
    Run("LEV_UpdateObjective(2, 3.5);\nLEV_SetObjectivePos(3, 1.0, 1.0);\nLEV_ValidateObjective(9, 1);");
    EXPECT_FLOAT_EQ(Mission()->GetObjective(2)->GetValue(), 3.5f);
    EXPECT_EQ(Mission()->GetRevision(), revision) << "values and positions do not count";
    EXPECT_TRUE(Reported(kxERR_FAILED, "LEV_SetObjectivePos : invalid objective number 3"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "LEV_ValidateObjective : invalid objective number 9"));
    Run("LEV_ClearAllObjectives();");
    // Clearing the objectives also takes away the marker that validation had left on the map.
    EXPECT_EQ(Minimap()->GetFocusCount(), 0u);
    EXPECT_EQ(Mission()->GetObjectiveCount(), 0u);
    Run("LEV_ActivateObjectivesPanel(1);");
    EXPECT_TRUE(Game()->GetPanelObjectives()->IsActive());
}

TEST_F(ascLevelScriptAPITest, WithoutAMissionTheNativesReportAndChangeNothing)
{
    // Releasing the campaign manager drops the mission that SetUp loaded. From here on Mission()
    // answers null and must not be dereferenced.
    world->GetSimuManager()->GetCampaignManager()->Release();
    ASSERT_EQ(Mission(), nullptr);
    // The expected reports are not uniform: LEV_ValidateObjective names itself without its prefix,
    // and LEV_GetNumFiremen gives a warning where the others report a failure.
    const struct
    {
        const char* call;
        int32_t code;
        const char* report;
    } cases[] = {
        {"LEV_AddObjectiveBoolean(\"&A\", 0)", kxERR_FAILED, "No valid mission : unable to call LEV_AddObjectiveBoolean"},
        {"LEV_AddObjectiveProgress(\"&A\", 0.0, 1.0, 1, 0)", kxERR_FAILED,
         "No valid mission : unable to call LEV_AddObjectiveProgress"},
        {"LEV_UpdateObjective(0, 1.0)", kxERR_FAILED, "No valid mission : unable to call LEV_UpdateObjective"},
        {"LEV_ValidateObjective(0, 1)", kxERR_FAILED, "No valid mission : unable to call ValidateObjective"},
        {"LEV_GetObjectiveStatus(0)", kxERR_FAILED, "No valid mission : unable to call LEV_GetObjectiveStatus"},
        {"LEV_ClearAllObjectives()", kxERR_FAILED, "No valid mission : unable to call LEV_ClearAllObjectives"},
        {"LEV_GrantReinforcement()", kxERR_FAILED, "No valid mission : unable to call LEV_GrantReinforcement"},
        {"LEV_CallReinforcement(1)", kxERR_FAILED, "No valid mission : unable to call LEV_CallReinforcement"},
        {"LEV_GetNumFiremen()", kxERR_WARNING, "LEV_GetNumFiremen : no mission"},
        {"LEV_TriggerVictory()", kxERR_FAILED, "No valid mission : unable to call LEV_TriggerVictory"},
        {"LEV_AddScoringLine(\"&L\", 1, 1)", kxERR_FAILED, "No valid mission : unable to call LEV_AddScoringLine"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // The answer is not looked at; each native is judged by its report alone.
        Probe(std::string("return ") + c.call + ";");
        EXPECT_TRUE(Reported(c.code, c.report));
    }
    // With a mission even a refused objective is announced, so an empty queue shows that the
    // natives stop before the announcement.
    EXPECT_TRUE(Messages()->GetQueue().empty()) << "nothing announced";
}

TEST_F(ascLevelScriptAPITest, GrantsUnlockGroundReinforcementsAndCallsDispatch)
{
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(StationState(i), swSTATION_NOT_GRANTED);
    // One call grants both ground reinforcements together, without the second having to wait for
    // the first.
    Run("LEV_GrantReinforcement();");
    EXPECT_EQ(StationState(0), swSTATION_GRANTED);
    EXPECT_EQ(StationState(1), swSTATION_GRANTED);
    EXPECT_EQ(StationState(2), swSTATION_NOT_GRANTED) << "air support is granted apart";
    EXPECT_EQ(LastVoice(), "VOCAL_REINFORCEMENT_GRANTED");
    Run("LEV_GrantAirSupport();");
    EXPECT_EQ(StationState(2), swSTATION_GRANTED);
    EXPECT_EQ(LastVoice(), "VOCAL_AIR_SUPPORT_GRANTED");

    // The number of grants so far, to show that none of the invalid calls below adds one.
    const uint32_t grants = Stations()->GetGrantCount();
    // 0 and 5 are outside the numbers a script may use; 4 is refused because the mission has only
    // three reinforcements.
    Run("LEV_GrantSpecificReinforcement(5);\nLEV_GrantSpecificReinforcement(0);\nLEV_GrantSpecificReinforcement(4);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "LEV_GrantSpecificReinforcement : invalid reinforcement number : 5"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "LEV_GrantSpecificReinforcement : invalid reinforcement number : 0"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "LEV_GrantSpecificReinforcement : invalid reinforcement number : 4"))
        << "only three stations";
    // One bad flag refuses the whole set: the third is 2, so the valid 1 for the first
    // reinforcement is not applied either.
    Run("LEV_GrantReinforcementSet(1, 0, 2, 0);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "LEV_GrantReinforcementSet : invalid reinforcement flags : must be 0 or 1"));
    EXPECT_EQ(Stations()->GetGrantCount(), grants) << "nothing granted";

    // The script's number 2 is index 1, a station granted above; the initial dispatch needs no
    // grant.
    Run("LEV_CallReinforcement(2);\nLEV_CallInitialDispatch();");
    EXPECT_EQ(StationState(1), swSTATION_TRAVELLING);
    EXPECT_EQ(Stations()->GetInitialDispatch()->GetState(), swSTATION_TRAVELLING);
    Run("LEV_CallReinforcement(5);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "LEV_CallReinforcement : invalid reinforcement number : 5"));
}

TEST_F(ascLevelScriptAPITest, ALockedReinforcementIsCalledAtOnceAndItsFiremenCount)
{
    // No grant comes first: a call from a script sends even a locked reinforcement on its way.
    Run("LEV_CallReinforcement(1);");
    EXPECT_EQ(StationState(0), swSTATION_TRAVELLING);
    aenEntity* a = NewEntity("fm_a", "Data\\Design\\Unit\\Fireman.class");
    aenEntity* b = NewEntity("fm_b", "Data\\Design\\Unit\\Fireman.class");
    aenEntity* truck = NewEntity("tr_c", "Data\\Design\\Unit\\Truck.class");
    Stations()->GetInitialDispatch()->AddUnit(a);
    Stations()->GetReinforcement(1)->AddUnit(b); // never called
    Stations()->GetReinforcement(1)->AddUnit(truck);
    // One fireman in the initial dispatch and one in a station that was never called make 2; the
    // truck beside the second is not counted.
    EXPECT_EQ(Probe("return LEV_GetNumFiremen();"), 2);
    // Trucks without a heal capacity or resupply reserve are not what the queries look for; a unit
    // removed from the level is skipped.
    Entities()->DeleteEntity(truck);
    EXPECT_EQ(Probe("return LEV_IsHealVehicleRemaining();"), 0);
    EXPECT_EQ(Probe("return LEV_IsFiremanSupplierRemaining();"), 0);
}

TEST_F(ascLevelScriptAPITest, TheLastTriggerDecidesAndANetworkGameSendsEachEnd)
{
    // Outcome 0 is defeat and 1 is victory. Each trigger overwrites the one before, so the order
    // of the calls decides.
    Run("LEV_TriggerVictory();\nLEV_TriggerDefeat();");
    EXPECT_EQ(Mission()->GetScoring().outcome, 0);
    Run("LEV_TriggerVictory();");
    EXPECT_EQ(Mission()->GetScoring().outcome, 1);

    // The session is only constructed and not handed to anything: the natives find it by
    // themselves while networkGame is set.
    netgSessionManager session;
    sbSimuSettings::s_Get()->networkGame = true;
    Run("LEV_TriggerDefeat();\nLEV_TriggerVictory();");
    // Switched back before the checks, so that the last trigger below runs as a single-player one
    // and leaves the session's count at 2.
    sbSimuSettings::s_Get()->networkGame = false;
    // Both ends are sent, not only the final one, and the session remembers the later, a victory.
    EXPECT_EQ(session.GetEndSimCount(), 2u);
    EXPECT_TRUE(session.IsEndSent());
    EXPECT_TRUE(session.GetLastEndSuccess());
    Run("LEV_TriggerDefeat();");
    EXPECT_EQ(session.GetEndSimCount(), 2u) << "no network game";
}

TEST_F(ascLevelScriptAPITest, ScoringLinesAreCheckedCappedAndScored)
{
    // 6 and -1 medals are out of range and add no line, while 5 is accepted further down.
    Run("LEV_AddScoringLine(\"&Bad\", 3, 6);\nLEV_AddScoringLine(\"&Neg\", 3, -1);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "Invalid number of medals in call to LEV_AddScoringLine (&Bad) : 6"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Invalid number of medals in call to LEV_AddScoringLine (&Neg) : -1"));
    EXPECT_TRUE(Mission()->GetScoring().lines.empty());
    Run("LEV_AddScoringLine(\"&One\", 10, 1);\nLEV_AddScoringLine(\"&Two\", 20, 2);\n"
        "LEV_AddScoringLine(\"&Three\", 30, 2);\nLEV_SetDebriefText(\"&Debrief\");");
    // Lines of 1, 2 and 2 medals give a score of 2, not their sum of 5.
    EXPECT_EQ(Mission()->ComputeScore(), 2);
    EXPECT_STREQ(Mission()->GetScoring().debriefingKey.GetText(), "&Debrief");
    const size_t failures = ReportCount(kxERR_FAILED);
    // Three lines are there already, so these six would make nine; the list stops at eight.
    for (int i = 0; i < 6; ++i)
        Run("LEV_AddScoringLine(\"&More\", 1, 5);");
    EXPECT_EQ(Mission()->GetScoring().lines.size(), 8u);
    EXPECT_EQ(ReportCount(kxERR_FAILED), failures) << "the ninth is dropped silently";
}

TEST_F(ascLevelScriptAPITest, StatisticsReadTheLevel)
{
    EXPECT_EQ(Probe("return LEV_GetDifficultyLevel();"), 2);
    // Without hot points the share would be 0 out of 0; the native answers 0.
    EXPECT_FLOAT_EQ(ProbeF("return LEV_GetFireSizePercent();"), 0.0f) << "no hot point";
    ASSERT_NE(controller->GetDamageTotals(), nullptr);
    *controller->GetDamageTotals() = sacDamageTotals{4.5f, 12.0f};
    // The first of the two totals written above is the firemen's wounds and the second the
    // vehicles' damage; different values would reveal a swap.
    EXPECT_FLOAT_EQ(ProbeF("return LEV_GetFiremenWounds();"), 4.5f);
    EXPECT_FLOAT_EQ(ProbeF("return LEV_GetVehicleDamages();"), 12.0f);
    EXPECT_EQ(Probe("return LEV_GetNumVictims();"), 0);
    EXPECT_EQ(Probe("return LEV_GetNumKilledFiremen();"), 0);
    EXPECT_EQ(Probe("return LEV_GetNumKilledVehicles();"), 0);
}

TEST_F(ascLevelScriptAPITest, MasksAndRoofsShowAndHideByName)
{
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    ASSERT_TRUE(display && display->GetLevelManager());
    dlBuildingManager* buildings = display->GetLevelManager()->GetBuildingManager();
    // The masks and roofs are local objects and the building manager is given their addresses, so
    // they have to stay alive until its lists are emptied at the end.
    sgGraphic mask;
    mask.SetName(kxString("House_MASK"));
    // A plain node and not a graphic one: it can be registered as a mask but cannot be shown or
    // hidden.
    sgNode plain;
    plain.SetName(kxString("Shed_MASK"));
    sgGraphic roofA;
    roofA.SetName(kxString("House_ROOF"));
    sgGraphic roofB;
    roofB.SetName(kxString("Shed_ROOF"));
    buildings->AddMask(&mask);
    buildings->AddMask(&plain);
    buildings->AddRoof(&roofA);
    buildings->AddRoof(&roofB);

    // Names are compared without regard to case, both when asking and when setting.
    EXPECT_EQ(Probe("return LEV_IsMaskVisible(\"house_mask\");"), 1);
    Run("LEV_MaskVisibility(\"HOUSE_MASK\", 0);");
    EXPECT_EQ(Probe("return LEV_IsMaskVisible(\"house_mask\");"), 0);
    // An unknown mask answers 0 just like a hidden one; the report makes the difference.
    EXPECT_EQ(Probe("return LEV_IsMaskVisible(\"Barn_MASK\");"), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "LEV_IsMaskVisible : no such mask Barn_MASK"));
    // Setting an unknown mask, unlike asking for it, is passed over without a report.
    const size_t failures = ReportCount(kxERR_FAILED);
    Run("LEV_MaskVisibility(\"Barn_MASK\", 0);");
    EXPECT_EQ(ReportCount(kxERR_FAILED), failures);
    Run("LEV_MaskVisibility(\"Shed_MASK\", 0);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "Mask [Shed_MASK] is not a graphic one"));

    // ALL in place of a name reaches every registered roof.
    Run("LEV_RoofVisibility(\"ALL\", 0);");
    EXPECT_TRUE(roofA.IsHidden() && roofB.IsHidden());
    // Only the named roof comes back, and the unknown name changes neither of the two.
    Run("LEV_RoofVisibility(\"shed_roof\", 1);\nLEV_RoofVisibility(\"Barn_ROOF\", 1);");
    EXPECT_TRUE(roofA.IsHidden());
    EXPECT_FALSE(roofB.IsHidden());
    // Must come before the local masks and roofs go out of scope, or the manager would keep
    // addresses of destroyed objects.
    buildings->ClearMasksAndRoofs();
}

TEST_F(ascLevelScriptAPITest, UnlockingAnLPFlagWritesTheStatusOnlyForACampaignMission)
{
    adtGameData* data = adtGameData::s_Get();
    ASSERT_TRUE(data && data->GetCampaignStatus());
    // The number of missions is read and not assumed. Scripts count them from 1, so 0, one past
    // the last and -3 are all out of range whatever that number is.
    const size_t missions = data->GetCampaignStatus()->GetCampaignMissions().size();
    Run("LEV_UnlockLP(0);\nLEV_UnlockLP(" + std::to_string(missions + 1) + ");\nLEV_UnlockLP(-3);");
    // Both spellings are tried because a file system may tell the folder names apart by case.
    EXPECT_FALSE(std::filesystem::exists("save/status.dat"));
    EXPECT_FALSE(std::filesystem::exists("Save/status.dat"));
    Run("LEV_MutePathNode(0, 1);\nLEV_MutePathNode(-1, 70000);\nLEV_UnMutePathNode();"); // never fails

    // A campaign of two missions: the second's flag is set and the status written.
    WriteFile("Data/Design/Mission/campaign.ini",
              "[GENERAL]\nMaxCampaigns = 1\nMaxCoopMissions = 0\n[CAMPAIGN1]\nName = &C\n"
              "[CAMPAIGN1_MISSION1]\nName = &M1\nMissionSettings = Data\\Design\\Mission\\One.mis\n"
              "[CAMPAIGN1_MISSION2]\nName = &M2\nMissionSettings = Data\\Design\\Mission\\Two.mis\n");
    // With the folder in place, a missing status file below means that nothing was written, not
    // that there was nowhere to write it.
    std::filesystem::create_directories("Save");
    // Init reads the campaign file just written, so the mission list is fetched again afterwards.
    data->Init(18, 2);
    const auto& campaign = data->GetCampaignStatus()->GetCampaignMissions();
    ASSERT_EQ(campaign.size(), 2u);
    // 3 is one past the two missions and writes nothing; 2 is the second mission, index 1, and
    // leaves the first one locked.
    Run("LEV_UnlockLP(3);");
    EXPECT_FALSE(std::filesystem::exists("Save/status.dat"));
    Run("LEV_UnlockLP(2);");
    EXPECT_FALSE(campaign[0]->IsExtraUnlocked());
    EXPECT_TRUE(campaign[1]->IsExtraUnlocked());
    EXPECT_TRUE(std::filesystem::exists("Save/status.dat") || std::filesystem::exists("save/status.dat"));
}

TEST_F(ascLevelScriptAPITest, ASecondMutedLinkReplacesTheFirstAndAPairWithoutAPortalKeepsIt)
{
    // People sectors 1 | 2 | 3 along row 1, a portal between each two neighbours.
    sbGridManager* grid = world->GetGridManager();
    ASSERT_NE(grid, nullptr);
    sbSectorGroupInfo* people = grid->GetSectorManager().GetGroupInfo(0);
    ASSERT_NE(people, nullptr);
    // Sector numbers are used as indexes, so sectors 1 to 3 need four entries; entry 0 belongs to
    // none of them.
    people->GetSectors().resize(4);
    for (int32_t x = 1; x <= 3; ++x)
        grid->GetCell(x, 1)->humanSector = static_cast<uint16_t>(x);
    for (int32_t x = 1; x <= 2; ++x)
    {
        auto* portal = new sbPortal();
        // The first portal joins cells (1, 1) and (2, 1), the second (2, 1) and (3, 1), so sector
        // 2 touches both.
        portal->ax = x;
        portal->ay = 1;
        portal->bx = x + 1;
        portal->by = 1;
        portal->cellA = grid->GetCell(x, 1);
        portal->cellB = grid->GetCell(x + 1, 1);
        people->GetPortals().push_back(portal);
    }
    spSectorRouteCalculator& routes = world->GetSimuManager()->GetPathManager()->GetSectorRouteCalculator();
    routes.RebuildGraphs(); // as reading the level data does
    // Sectors 1 and 3 have one neighbour and so one node each, which makes the front node of each
    // list the portal in question. Sector 2 would have two.
    ASSERT_EQ(routes.GetSectorNodes(0, 1)->size(), 1u);
    ASSERT_EQ(routes.GetSectorNodes(0, 3)->size(), 1u);
    const spPathNode* oneTwo = routes.GetSectorNodes(0, 1)->front();
    const spPathNode* twoThree = routes.GetSectorNodes(0, 3)->front();
    ASSERT_NE(oneTwo, twoThree);

    Run("LEV_MutePathNode(1, 2);");
    EXPECT_EQ(spSectorRouteCalculator::s_GetMutedNode(), oneTwo);
    // The pair is given from the far side here: the portal is found in either order, but the
    // calculator keeps the numbers as they were passed, 3 and then 2.
    Run("LEV_MutePathNode(3, 2);");
    EXPECT_EQ(spSectorRouteCalculator::s_GetMutedNode(), twoThree) << "the second link replaces the first";
    EXPECT_EQ(routes.GetMutedA(), 3u);
    EXPECT_EQ(routes.GetMutedB(), 2u);
    // Sectors 1 and 3 both border on sector 2 but share no portal, so the mute set before stays in
    // force.
    Run("LEV_MutePathNode(1, 3);");
    EXPECT_EQ(spSectorRouteCalculator::s_GetMutedNode(), twoThree) << "no common portal: nothing changes";
    EXPECT_EQ(routes.GetMutedA(), 3u);
    Run("LEV_UnMutePathNode();");
    EXPECT_EQ(spSectorRouteCalculator::s_GetMutedNode(), nullptr);
}

TEST_F(ascLevelScriptAPITest, TheDeadAndTheSpreadOfTheFireAreCounted)
{
    WriteClass("Data/Design/Civilian.class", "CIVIL");
    WriteClass("Data/Design/HotPoint.class", "HOTPOINT");
    aenEntity* dead = NewEntity("civ_dead", "Data\\Design\\Civilian.class");
    aenEntity* alive = NewEntity("civ_alive", "Data\\Design\\Civilian.class");
    aenEntity* fireman = NewEntity("fm_dead", "Data\\Design\\Unit\\Fireman.class");
    ASSERT_TRUE(dead && alive && fireman);
    // Life points of 0 make an entity count as dead. A civilian and a fireman are both killed to
    // show that each native counts its own kind.
    for (aenEntity* entity : {dead, fireman})
    {
        auto* damage = dynamic_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
        ASSERT_NE(damage, nullptr);
        damage->SetLifePoints(0.0f);
    }
    auto* living = dynamic_cast<sacCoDamageState*>(alive->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    ASSERT_NE(living, nullptr);
    // The maximum is set first so that the 10 life points lie within it: hurt, but alive.
    living->SetMaxLifePoints(100.0f);
    living->SetLifePoints(10.0f);
    EXPECT_EQ(Probe("return LEV_GetNumVictims();"), 1) << "the dead civilian only";
    EXPECT_EQ(Probe("return LEV_GetNumKilledFiremen();"), 1);
    EXPECT_EQ(Probe("return LEV_GetNumKilledVehicles();"), 0);

    sfiCoHotPoint* burning = nullptr;
    for (int i = 0; i < 4; ++i)
    {
        aenEntity* point = NewEntity(("hp_" + std::to_string(i)).c_str(), "Data\\Design\\HotPoint.class");
        ASSERT_NE(point, nullptr);
        burning = dynamic_cast<sfiCoHotPoint*>(point->GetComponent(weCOMP_SFI_HOT_POINT));
        ASSERT_NE(burning, nullptr);
        // A life time of 0 keeps the point out of the burning share while it still counts in the
        // total.
        burning->SetLifeTime(0.0f);
    }
    // After the loop the pointer is left on the last of the four points, the only one given a life
    // time: 1 of 4 is 0.25.
    burning->SetLifeTime(3.0f);
    EXPECT_FLOAT_EQ(ProbeF("return LEV_GetFireSizePercent();"), 0.25f) << "a share, not a percentage";
}

TEST_F(ascLevelScriptAPITest, RemainingVehiclesAreFoundByTheirCapacities)
{
    // Every class gets life points, because a vehicle without any would count as a wreck and hide
    // what its capacities do.
    const char* alive = "[DAMAGE]\nMaxLifePoints = 100\nLifePoints = 100\n";
    WriteClass("Data/Design/Unit/Medic.class", "FIREVEHICLE",
               (std::string(alive) + "[CAPACITIES_ACTIONS]\nCanHeal = 1\n").c_str());
    WriteClass("Data/Design/Unit/Supplier.class", "FIREVEHICLE",
               (std::string(alive) + "[CAPACITIES_RESERVE]\nResupplyPower = 5\nResupplyRadius = 0\n").c_str());
    // It differs from the supplier only in its radius: with 300 in place of 0 it is not taken for
    // a fireman supplier, despite the same resupply power.
    WriteClass("Data/Design/Unit/Tanker.class", "FIREVEHICLE",
               (std::string(alive) + "[CAPACITIES_RESERVE]\nResupplyPower = 5\nResupplyRadius = 300\n").c_str());
    const struct
    {
        const char* cls;
        int32_t heal;
        int32_t supplier;
    } cases[] = {{"Data\\Design\\Unit\\Medic.class", 1, 0},
                 {"Data\\Design\\Unit\\Supplier.class", 0, 1},
                 {"Data\\Design\\Unit\\Tanker.class", 0, 0}};
    int serial = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cls);
        swFireStation* station = Stations()->GetReinforcement(1);
        // The station is emptied for each case, so that only the vehicle just added can answer the
        // queries.
        station->ClearUnits();
        // The serial number gives each vehicle a name of its own, as the earlier ones stay in the
        // level.
        aenEntity* unit = NewEntity(("veh_" + std::to_string(++serial)).c_str(), c.cls);
        ASSERT_NE(unit, nullptr);
        station->AddUnit(unit);
        EXPECT_EQ(Probe("return LEV_IsHealVehicleRemaining();"), c.heal);
        EXPECT_EQ(Probe("return LEV_IsFiremanSupplierRemaining();"), c.supplier);
        // A wreck counts for nothing.
        dynamic_cast<sacCoDamageState*>(unit->GetComponent(weCOMP_SAC_DAMAGE_STATE))->SetLifePoints(0.0f);
        // The capacities are unchanged; only the life points are gone, and that alone turns both
        // answers to 0.
        EXPECT_EQ(Probe("return LEV_IsHealVehicleRemaining();"), 0);
        EXPECT_EQ(Probe("return LEV_IsFiremanSupplierRemaining();"), 0);
    }
}

TEST_F(ascLevelScriptAPITest, ASecondGrantWaitsAndIsNotAnnouncedUntilApplied)
{
    Run("LEV_GrantSpecificReinforcement(1);");
    EXPECT_EQ(StationState(0), swSTATION_GRANTED);
    ASSERT_EQ(Messages()->GetQueue().size(), 1u);
    // Both calls ask for the second reinforcement, once by its number and once by its flag, while
    // the first is granted but not yet called.
    Run("LEV_GrantSpecificReinforcement(2);\nLEV_GrantReinforcementSet(0, 1, 0, 0);");
    EXPECT_EQ(StationState(1), swSTATION_NOT_GRANTED) << "waits behind the first grant";
    EXPECT_EQ(Messages()->GetQueue().size(), 1u) << "nothing announced";
    // Waiting grants are counted too: the one applied and the two behind it make 3.
    EXPECT_EQ(Stations()->GetGrantCount(), 3u);
    // The player calls the granted one: the next grant applies.
    Stations()->CallReinforcement(0, false);
    // Calling the first station ends the wait, and the grant held back for the second is applied
    // without another script call.
    EXPECT_EQ(StationState(1), swSTATION_GRANTED);
}
