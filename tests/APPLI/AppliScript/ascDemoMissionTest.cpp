// The demo mission's script on the game's own data, in process and headless: the level loaded
// through the main controller as "-load" does, fixed steps run, the script's effects checked, then a
// save taken mid-mission (a delayed call pending, the mission script paused) and loaded again, and
// the mission played on: it goes on while the house burns, and once the fire is out the next round
// meets the objectives, fills the scoring, wins and shows the scoring view.
#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMissionInfo.h"
#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "APPLI/AppliGame/agGameManager.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliScript/ascScriptManager.h"
#include "APPLI/AppliScript/ascScriptScriptAPI.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/script/mscCompilator.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swMissionObjective.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/APPLI/AppliMain/amaSaveGameFiles.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsGameFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class ascDemoMission : public tsGameFixture
{
protected:
    static swMission* Mission(amaMainController& controller)
    {
        return controller.GetWorldManager()->GetSimuManager()->GetCampaignManager()->GetMission();
    }

    // The application of the demo with its level loaded, as "-load mission_demo.level" does.
    static amaMainController* StartDemo(amaMainApplication& application)
    {
        return StartLevel(application, 2);
    }

    // The level's fire put out: its hot point no longer burns (the fire natives count it out).
    static void PutOutTheFire(amaMainController& controller)
    {
        aenEntity* fire = controller.GetWorldManager()->GetEntityManager()->FindEntityByName(kxString("HotPoint01"));
        auto* hot = fire ? dynamic_cast<sfiCoHotPoint*>(fire->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
        ASSERT_NE(hot, nullptr);
        hot->SetEnabled(false);
    }

    static std::string ReadFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The summary's title of a save game.
    static std::string SavedTitle(const std::string& bytes)
    {
        amaFileReader reader(bytes);
        reader.at = amaHeaderSize(bytes) + 5; // the summary's BEGIN tag and version
        const std::string title = reader.Text();
        EXPECT_TRUE(reader.ok);
        return title;
    }

    // The copied demo mission's time limit (seconds).
    static void SetTimeLimit(int seconds)
    {
        const char* path = "Data/Design/Mission/mission_demo.mis";
        std::string text = ReadFile(path);
        const std::string key = "MissionScript2Delay = ";
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos);
        text.replace(at + key.size(), text.find('\n', at) - at - key.size(), std::to_string(seconds));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    static std::string DemoState()
    {
        return ascScriptScriptAPI::s_Get()->GetString(kxString("DemoState")).GetText();
    }

    // A save game's bytes with the one wall-clock field, the date and time in its summary block
    // (five u16 after the summary's title), set to zero.
    static std::string WithoutWallClock(std::string bytes)
    {
        amaFileReader reader(bytes);
        reader.at = amaHeaderSize(bytes) + 5; // the summary's BEGIN tag and version
        reader.Text();                        // the title
        EXPECT_TRUE(reader.ok);
        if (reader.ok && reader.at + 10 <= bytes.size())
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(reader.at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(reader.at + 10), '\0');
        return bytes;
    }

};

TEST_F(ascDemoMission, TheDemoScriptRunsAndItsStateSurvivesASaveGame)
{
    {
        amaMainApplication application;
        amaMainController* controller = StartLevel(application, 2);
        ASSERT_NE(controller, nullptr);
        aenEntityManager* entities = controller->GetWorldManager()->GetEntityManager();
        ascScriptScriptAPI* variables = ascScriptScriptAPI::s_Get();
        ascScriptManager* scripts = controller->GetScriptManager();
        ASSERT_TRUE(variables && scripts);

        // The auto-exec call made the crew and the variables before any step.
        auto* crew = dynamic_cast<aenEntityGroup*>(entities->FindEntityByName(kxString("demo_crew")));
        ASSERT_NE(crew, nullptr);
        EXPECT_EQ(variables->GetS32(kxString("DemoCrew")), static_cast<int32_t>(crew->GetUID()));
        EXPECT_EQ(variables->GetS32(kxString("DemoRounds")), 0);
        // ... the group of the level's hot points, and the two objectives, running: the fire's,
        // marked at the fire, and the crew's.
        auto* fire = dynamic_cast<aenEntityGroup*>(entities->FindEntityByName(kxString("demo_fire")));
        ASSERT_NE(fire, nullptr);
        EXPECT_EQ(fire->GetMemberCount(), 9u) << "the fire at the gable and the house's eight points";
        swMission* mission = Mission(*controller);
        ASSERT_EQ(mission->GetObjectiveCount(), 2u);
        EXPECT_EQ(variables->GetS32(kxString("DemoObjective")), 0);
        EXPECT_EQ(variables->GetS32(kxString("DemoCrewObjective")), 1);
        EXPECT_EQ(mission->GetObjective(0)->GetState(), swOBJECTIVE_RUNNING);
        EXPECT_STREQ(mission->GetObjective(0)->GetText().GetText(), "&DemoObjectiveFire");
        EXPECT_NE(mission->GetObjective(0)->GetIconId(), 0);
        EXPECT_EQ(mission->GetObjective(1)->GetState(), swOBJECTIVE_RUNNING);
        EXPECT_STREQ(mission->GetObjective(1)->GetText().GetText(), "&DemoObjectiveCrew");

        // DemoMain's first round at 2 s: the scout, in the crew, and a report asked for at 3 s.
        RunUntil(*controller, 2.5f);
        EXPECT_EQ(variables->GetS32(kxString("DemoRounds")), 1);
        aenEntity* scout = entities->FindEntityByName(kxString("demo_scout"));
        ASSERT_NE(scout, nullptr);
        EXPECT_TRUE(crew->ContainsUID(scout->GetUID()));
        // Seen on site, the scout was sent on and carries out its move.
        EXPECT_STREQ(variables->GetString(kxString("DemoOrder")).GetText(), "CmdMoveTo");
        EXPECT_NEAR(variables->GetF32(kxString("DemoArrival")), 2.0f, 0.1f);
        EXPECT_STREQ(variables->GetString(kxString("DemoState")).GetText(), "on site");
        ASSERT_EQ(scripts->GetDelayedScripts().size(), 1u);
        // The reinforcement was granted and called at once: on its way.
        swFireStation* reinforcement = mission->GetFireStationManager()->GetReinforcement(0);
        ASSERT_NE(reinforcement, nullptr);
        EXPECT_EQ(reinforcement->GetState(), swSTATION_TRAVELLING);
        // The level has the ground of every station's spawn point: where its truck comes onto the map
        // and where it stops (a missing one leaves the truck at the map's corner).
        auto has = [](const swFireStationManager::LocationSet& set, const std::string& name) {
            return std::any_of(set.begin(), set.end(),
                               [&](weEntity* e) { return e->GetName().EqualsNoCase(name.c_str()); });
        };
        swFireStationManager* stations = mission->GetFireStationManager();
        for (const swFireStation* station : {stations->GetInitialDispatch(), reinforcement})
        {
            const std::string n = std::to_string(station->GetSpawnPoint()) + "_1";
            EXPECT_TRUE(has(stations->GetStartLocations(), "locstart" + n)) << station->GetName().GetText();
            EXPECT_TRUE(has(stations->GetEndLocations(), "locend" + n)) << station->GetName().GetText();
        }

        // Saved with the report pending and the mission script paused.
        scripts->PauseScript(kxString("DemoMain"), true);
        ASSERT_TRUE(controller->SaveGame("Save\\Demo"));
        RunUntil(*controller, 3.5f);
        EXPECT_STREQ(variables->GetString(kxString("DemoState")).GetText(), "reported");

        ASSERT_TRUE(controller->LoadSaveGame("Save\\Demo"));
        variables = ascScriptScriptAPI::s_Get();
        EXPECT_STREQ(variables->GetString(kxString("DemoState")).GetText(), "on site");
        EXPECT_EQ(variables->GetS32(kxString("DemoRounds")), 1);
        ASSERT_EQ(scripts->GetDelayedScripts().size(), 1u);
        const ascDelayedScript& report = scripts->GetDelayedScripts()[0];
        EXPECT_STREQ(cscScript::s_Get()->GetFunctionEntry(report.function).name.GetText(), "DemoReport");
        EXPECT_GT(report.countdown, 0.0f);
        ASSERT_EQ(report.strings.size(), 1u);
        EXPECT_STREQ(report.strings[0].GetText(), "scout on site");
        EXPECT_TRUE(scripts->IsScriptPaused(kxString("DemoMain")));

        const float loaded = controller->GetScheduler()->GetSimulatedTime();
        RunUntil(*controller, loaded + 1.5f);
        EXPECT_STREQ(variables->GetString(kxString("DemoState")).GetText(), "reported");
        EXPECT_EQ(variables->GetS32(kxString("DemoRounds")), 1) << "paused";

        // Played on: the next round finds the house still burning and the mission goes on.
        mission = Mission(*controller);
        ASSERT_EQ(mission->GetObjectiveCount(), 2u) << "the objectives are in the save game";
        EXPECT_EQ(mission->GetObjective(0)->GetState(), swOBJECTIVE_RUNNING);
        scripts->PauseScript(kxString("DemoMain"), false);
        RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 2.5f);
        EXPECT_GE(variables->GetS32(kxString("DemoRounds")), 2);
        EXPECT_STREQ(variables->GetString(kxString("DemoState")).GetText(), "reported");
        EXPECT_EQ(mission->GetObjective(0)->GetState(), swOBJECTIVE_RUNNING);
        EXPECT_NE(controller->GetMainInterface()->GetStateManager()->GetState(), vbaSTATE_SCORING);

        // The fire out, the next round meets both objectives and wins the mission.
        PutOutTheFire(*controller);
        const float out = controller->GetScheduler()->GetSimulatedTime();
        RunUntil(*controller, out + 2.5f);
        EXPECT_STREQ(variables->GetString(kxString("DemoState")).GetText(), "won");
        EXPECT_EQ(mission->GetObjective(0)->GetState(), swOBJECTIVE_COMPLETED);
        EXPECT_EQ(mission->GetObjective(1)->GetState(), swOBJECTIVE_COMPLETED) << "nobody was lost";
        const swMissionScoring& scoring = mission->GetScoring();
        EXPECT_EQ(scoring.outcome, 1);
        EXPECT_STREQ(scoring.debriefingKey.GetText(), "&DemoDebrief");
        ASSERT_EQ(scoring.lines.size(), 3u);
        EXPECT_STREQ(scoring.lines[0].text.GetText(), "&DemoScoreScout");
        EXPECT_EQ(scoring.lines[0].value, 1) << "the scout's report came in";
        EXPECT_EQ(scoring.lines[0].medals, 3);
        EXPECT_STREQ(scoring.lines[1].text.GetText(), "&DemoScoreFire");
        EXPECT_NEAR(scoring.lines[1].value, out, 2.5f) << "the mission's seconds when the fire was out";
        EXPECT_EQ(scoring.lines[1].medals, 5) << "out within a minute and a half";
        EXPECT_STREQ(scoring.lines[2].text.GetText(), "&DemoScoreCrew");
        kxVector<uint32_t> firemen;
        mission->GetFireStationManager()->CollectUnitsOfType(sbENTITY_FIREMAN, firemen);
        EXPECT_GE(firemen.size(), 3u) << "the demo station's crew at least";
        EXPECT_EQ(scoring.lines[2].value, static_cast<int32_t>(firemen.size()))
            << "the stations' firemen, the crew; the script's scout is not one of them";
        EXPECT_EQ(scoring.lines[2].medals, 5);
        EXPECT_EQ(controller->GetMainInterface()->GetStateManager()->GetState(), vbaSTATE_SCORING);
        // The scoring state scored the mission (3, 5 and 5 medals: 4) and plays the victory music.
        EXPECT_EQ(scoring.score, 4);
        EXPECT_STREQ(snwSoundManager::s_Get()->GetStreamManager()->GetCurrent().GetText(), "VICTORY_MUSIC");
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
}

// Saved mid-mission, loaded and saved again, the demo is the same game: every component of every
// entity comes back (the units' logical states, the trucks' explosions), so that the two save games
// and their grid files are equal byte for byte apart from the summary's date.
TEST_F(ascDemoMission, ASaveGameLoadedAndSavedAgainIsTheSameFile)
{
    {
        amaMainApplication application;
        amaMainController* controller = StartDemo(application);
        ASSERT_NE(controller, nullptr);
        // Played as the campaign's demo mission: its title goes into the save game's summary.
        adtCampaignStatus* status = adtGameData::s_Get()->GetCampaignStatus();
        const kxVector<adtMissionInfo*>& missions = status->GetCampaignMissions();
        int32_t demo = -1;
        for (size_t i = 0; i < missions.size(); ++i)
            if (missions[i] && missions[i]->GetName().EqualsNoCase("&MissionDemo"))
                demo = static_cast<int32_t>(i);
        ASSERT_GE(demo, 0);
        status->SetCurrentMission(demo);
        RunUntil(*controller, 2.5f); // the units on site, the scout made, a report pending
        ASSERT_TRUE(controller->SaveGame("Save\\t1"));
        EXPECT_EQ(SavedTitle(ReadFile("Save/t1.sav")), "&MissionDemo");
        // Loaded from the menu: the mission was closed before (no current mission).
        status->SetCurrentMission(-1);
        kxErrorCapture capture({kxERR_TRACE});
        ASSERT_TRUE(controller->LoadSaveGame("Save\\t1"));
        for (const kxCapturedReport& r : capture.Reports())
            EXPECT_EQ(r.text.find("not found in entity"), std::string::npos) << r.text;
        ASSERT_TRUE(controller->SaveGame("Save\\t2"));
        const std::string first = ReadFile("Save/t1.sav");
        const std::string second = ReadFile("Save/t2.sav");
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.size(), second.size());
        EXPECT_EQ(SavedTitle(second), "&MissionDemo") << "the save after the load names the mission";
        EXPECT_TRUE(WithoutWallClock(first) == WithoutWallClock(second)) << "the two save games differ";
        EXPECT_TRUE(ReadFile("Save/t1.grid") == ReadFile("Save/t2.grid"));
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
}

// The mission's time limit counts from the mission's start, also across a save game: saved at 25 s of a
// 40 s limit and loaded, a house left burning loses the mission at 40 s (not 40 s after the load, when
// a fire left alone may have burnt out and been taken for a win), and a crew that puts it out after
// the load wins.
TEST_F(ascDemoMission, ALoadedMissionKeepsItsTimeLimit)
{
    SetTimeLimit(40);
    for (const bool fight : {false, true})
    {
        SCOPED_TRACE(fight ? "the fire put out after the load" : "left alone after the load");
        {
            amaMainApplication application;
            amaMainController* controller = StartDemo(application);
            ASSERT_NE(controller, nullptr);
            RunUntil(*controller, 25.0f);
            ASSERT_EQ(DemoState(), "reported");
            ASSERT_TRUE(controller->SaveGame("Save\\limit"));
            ASSERT_TRUE(controller->LoadSaveGame("Save\\limit"));
            EXPECT_NEAR(controller->GetScheduler()->GetSimulatedTime(), 25.0f, 0.5f);
            if (fight)
            {
                RunUntil(*controller, 30.0f);
                PutOutTheFire(*controller);
            }
            RunUntil(*controller, 80.0f, [] { return DemoState() == "lost" || DemoState() == "won"; });
            EXPECT_EQ(DemoState(), fight ? "won" : "lost");
            if (fight)
                EXPECT_LT(controller->GetScheduler()->GetSimulatedTime(), 33.0f) << "at the next round";
            else
                EXPECT_NEAR(controller->GetScheduler()->GetSimulatedTime(), 40.0f, 0.5f) << "at the time limit";
        }
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    }
}

// The overall medals follow the outcome: the mission lost at its time limit with the whole crew alive
// rates below the slowest win (the fire out after four minutes). The lost mission's fire line says the
// fire still burned at the limit, never that it was put out.
TEST_F(ascDemoMission, AFailureNeverRatesAboveAWin)
{
    int32_t won = -1, lost = -1;
    {
        amaMainApplication application;
        amaMainController* controller = StartDemo(application);
        ASSERT_NE(controller, nullptr);
        RunUntil(*controller, 2.5f);
        controller->GetScheduler()->SetTotalTimes(300.0f, 300.0f); // the mission's clock at 5 minutes
        PutOutTheFire(*controller);
        RunUntil(*controller, 305.0f, [] { return DemoState() == "won"; });
        ASSERT_EQ(DemoState(), "won");
        controller->Frame(); // the scoring state scores the mission
        won = Mission(*controller)->GetScoring().score;
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    SetTimeLimit(10);
    {
        amaMainApplication application;
        amaMainController* controller = StartDemo(application);
        ASSERT_NE(controller, nullptr);
        RunUntil(*controller, 15.0f, [] { return DemoState() == "lost"; });
        ASSERT_EQ(DemoState(), "lost");
        controller->Frame(); // the scoring state scores the mission
        const swMissionScoring& scoring = Mission(*controller)->GetScoring();
        EXPECT_EQ(controller->GetMainInterface()->GetStateManager()->GetState(), vbaSTATE_SCORING);
        lost = scoring.score;
        for (const auto& line : scoring.lines)
            EXPECT_EQ(line.medals, 0) << line.text.GetText() << ": a loss earns no medal";
        ASSERT_EQ(scoring.lines.size(), 3u);
        EXPECT_STREQ(scoring.lines[0].text.GetText(), "&DemoScoreScout");
        EXPECT_EQ(scoring.lines[0].value, 1) << "the scout reported before the limit";
        EXPECT_STREQ(scoring.lines[1].text.GetText(), "&DemoScoreFireBurning");
        EXPECT_NEAR(scoring.lines[1].value, 10, 2) << "the seconds at the limit";
        EXPECT_EQ(scoring.lines[1].medals, 0);
        kxWString text;
        agGetLocalizedText(scoring.lines[1].text.GetText(), text);
        EXPECT_STREQ(kxToNarrowString(text).GetText(), "Fire still burning at (seconds)");
        kxVector<uint32_t> firemen;
        Mission(*controller)->GetFireStationManager()->CollectUnitsOfType(sbENTITY_FIREMAN, firemen);
        EXPECT_STREQ(scoring.lines[2].text.GetText(), "&DemoScoreCrew");
        EXPECT_EQ(scoring.lines[2].value, static_cast<int32_t>(firemen.size())) << "nobody was lost; the scout not counted";
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    EXPECT_GE(won, 1);
    EXPECT_LT(lost, won) << "a failure rates below the slowest win";
}

// The crew's line counts the stations' firemen that came through alive: a crewman killed is one fewer
// and costs the crew's full medals and its objective; the script's own scout killed is none of the
// crew's.
TEST_F(ascDemoMission, TheCrewLineCountsTheStationsFiremenAliveAndNotTheScout)
{
    struct Case
    {
        const char* killed;
        int32_t fewer, medals;
    } cases[] = {{"the scout", 0, 5}, {"a crewman", 1, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.killed);
        {
            amaMainApplication application;
            amaMainController* controller = StartDemo(application);
            ASSERT_NE(controller, nullptr);
            RunUntil(*controller, 2.5f); // the scout made
            aenEntityManager* entities = controller->GetWorldManager()->GetEntityManager();
            kxVector<uint32_t> firemen;
            Mission(*controller)->GetFireStationManager()->CollectUnitsOfType(sbENTITY_FIREMAN, firemen);
            ASSERT_GE(firemen.size(), 2u);
            aenEntity* man = c.fewer == 0 ? entities->FindEntityByName(kxString("demo_scout"))
                                          : entities->FindEntityByUID(firemen[0]);
            auto* damage = man ? dynamic_cast<sacCoDamageState*>(man->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
            ASSERT_NE(damage, nullptr);
            damage->SetLifePoints(0.0f);
            PutOutTheFire(*controller);
            RunUntil(*controller, 8.0f, [] { return DemoState() == "won"; });
            ASSERT_EQ(DemoState(), "won");
            const swMissionScoring& scoring = Mission(*controller)->GetScoring();
            ASSERT_EQ(scoring.lines.size(), 3u);
            EXPECT_STREQ(scoring.lines[2].text.GetText(), "&DemoScoreCrew");
            EXPECT_EQ(scoring.lines[2].value, static_cast<int32_t>(firemen.size()) - c.fewer);
            EXPECT_EQ(scoring.lines[2].medals, c.medals);
        }
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    }
}

// The fire spreads as the briefing says: left alone, it catches the gable's foot after 45 s, climbs
// the gable onto the roof and runs along the roof's south slope and ridge to the house's east end
// before the time limit, which then loses the mission with the house burning; put out before the
// gable catches, it spreads nowhere and the mission is won.
TEST_F(ascDemoMission, LeftAloneTheFireClimbsOntoTheRoofAndPutOutEarlyItSpreadsNowhere)
{
    auto burning = [](amaMainController& controller) {
        std::vector<std::string> names;
        for (int n = 1; n <= 9; ++n)
        {
            const std::string name = "HotPoint0" + std::to_string(n);
            aenEntity* entity = controller.GetWorldManager()->GetEntityManager()->FindEntityByName(kxString(name.c_str()));
            auto* hot = entity ? dynamic_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
            EXPECT_NE(hot, nullptr) << name;
            if (hot && hot->IsActivated() && hot->GetIntensity() > 0.0f)
                names.push_back(name);
        }
        return names;
    };
    using Names = std::vector<std::string>;
    {
        SCOPED_TRACE("left alone");
        amaMainApplication application;
        amaMainController* controller = StartDemo(application);
        ASSERT_NE(controller, nullptr);
        RunUntil(*controller, 40.0f);
        EXPECT_EQ(burning(*controller), Names{"HotPoint01"}) << "only the fire at the gable for 45 s";
        RunUntil(*controller, 90.0f);
        const Names at90 = burning(*controller);
        EXPECT_GE(at90.size(), 4u) << "the gable and the roof's west end burn at 90 s";
        for (const char* name : {"HotPoint02", "HotPoint03", "HotPoint04"})
            EXPECT_NE(std::find(at90.begin(), at90.end(), name), at90.end()) << name << " at 90 s";
        RunUntil(*controller, 145.0f);
        EXPECT_EQ(burning(*controller).size(), 9u) << "the whole roof burns before the time limit";
        RunUntil(*controller, 155.0f, [] { return DemoState() == "lost"; });
        EXPECT_EQ(DemoState(), "lost");
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    {
        SCOPED_TRACE("put out at 30 s");
        amaMainApplication application;
        amaMainController* controller = StartDemo(application);
        ASSERT_NE(controller, nullptr);
        RunUntil(*controller, 30.0f);
        aenEntity* fire = controller->GetWorldManager()->GetEntityManager()->FindEntityByName(kxString("HotPoint01"));
        auto* hot = fire ? dynamic_cast<sfiCoHotPoint*>(fire->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
        ASSERT_NE(hot, nullptr);
        hot->AddIntensity(-hot->GetIntensity() - 50.0f); // watered: soaked below zero
        RunUntil(*controller, 70.0f); // past the won mission's scoring, well past the gable's 45 s
        EXPECT_EQ(DemoState(), "won");
        EXPECT_TRUE(burning(*controller).empty());
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
}

// The demo started as "-load mission_demo.level" starts it and played as the game plays it (frames
// only: nothing here unpauses the clock or sets the run mode), saved and loaded mid-mission with the
// console's "Save" and "Load": the loaded mission runs on, its script's second round comes, and once
// the fire is out the next one wins it; compiling the mission's scripts again for the load warns of
// nothing.
std::vector<std::string> s_compilerWarnings;
void KeepWarning(const kxString&, int32_t, const char* message)
{
    s_compilerWarnings.push_back(message);
}

TEST_F(ascDemoMission, ALoadedMissionRunsItsScriptsOnAsBefore)
{
    {
        amaMainApplication application;
        const char* argv[] = {"brigade", "-load", "mission_demo.level"};
        application.LibInit(3, argv);
        application.InitOverlays();
        application.ApplyNetworkOptions();
        application.InitMainController();
        application.LoadFromCommandLine();
        amaMainController* controller = application.GetController();
        ASSERT_NE(controller, nullptr);
        cglScheduler* scheduler = controller->GetScheduler();
        scheduler->GetGameClock()->SetScale(1000.0f);
        auto play = [&](float seconds) {
            const float end = scheduler->GetSimulatedTime() + seconds;
            for (int frames = 0; scheduler->GetSimulatedTime() < end && frames < 20000; ++frames)
                controller->Frame();
        };
        auto rounds = [] { return ascScriptScriptAPI::s_Get()->GetS32(kxString("DemoRounds")); };
        play(2.5f);
        ASSERT_EQ(rounds(), 1) << "the first round, before the save";

        kxInstruction* console = kxInstruction::s_GetInstance();
        ASSERT_TRUE(console->Execute(kxString("Save mid")));
        ASSERT_NE(g_mscCompilator, nullptr);
        s_compilerWarnings.clear();
        g_mscCompilator->SetHooks(nullptr, &KeepWarning);
        ASSERT_TRUE(console->Execute(kxString("Load mid")));
        g_mscCompilator->SetHooks(nullptr, nullptr);
        EXPECT_TRUE(s_compilerWarnings.empty()) << s_compilerWarnings.front();
        const float loaded = scheduler->GetSimulatedTime();
        EXPECT_EQ(rounds(), 1);

        play(3.0f);
        EXPECT_GT(scheduler->GetSimulatedTime(), loaded) << "the loaded mission's clock runs";
        EXPECT_EQ(rounds(), 2) << "the mission script's next round came";
        EXPECT_STREQ(ascScriptScriptAPI::s_Get()->GetString(kxString("DemoState")).GetText(), "reported")
            << "the house burns on";
        PutOutTheFire(*controller);
        play(2.5f);
        EXPECT_STREQ(ascScriptScriptAPI::s_Get()->GetString(kxString("DemoState")).GetText(), "won");
        // Won: the scoring page holds the game, its clock paused while the page shows.
        EXPECT_EQ(vwMainInterface::s_GetInstance()->GetStateManager()->GetState(), vbaSTATE_SCORING);
        EXPECT_TRUE(controller->GetWorldManager()->IsPaused());
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
}
} // namespace

// The cooperative mission plays the demo's house with a station for each of four players: its start
// dispatches every reinforcement at once (the demo's round of grants and calls is left out), and each
// station comes on site on its own road, the last before the gable catches (45 s), its truck parked at
// its end location within 25 m of the fire with the crew out beside it, the mission still running.
TEST_F(ascDemoMission, TheCooperativeMissionBringsEveryStationNearTheFireBeforeTheGableCatches)
{
    amaMainApplication application;
    amaMainController* controller = StartLevel(application, 1, "Data\\Design\\Mission\\mission_coop.level");
    ASSERT_NE(controller, nullptr);
    swMission* mission = Mission(*controller);
    ASSERT_NE(mission, nullptr);
    swFireStationManager* stations = mission->GetFireStationManager();
    ASSERT_EQ(stations->GetReinforcements().size(), 4u);
    aenEntityManager* entities = controller->GetWorldManager()->GetEntityManager();
    const auto placeOf = [&](const char* name) {
        const weEntity* e = entities->FindEntityByName(kxString(name));
        const auto* position = e ? static_cast<const sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
        sbSPosition pose;
        if (position)
            position->GetPosition(pose);
        return pose;
    };
    const sbSPosition fire = placeOf("HotPoint01");

    RunUntil(*controller, 2.5f);
    EXPECT_EQ(ascScriptScriptAPI::s_Get()->GetS32(kxString("DemoRounds")), 1);
    std::vector<int32_t> spawnPoints;
    for (const swFireStation* station : stations->GetReinforcements())
    {
        EXPECT_EQ(station->GetState(), swSTATION_TRAVELLING) << station->GetName().GetText();
        EXPECT_EQ(std::count(spawnPoints.begin(), spawnPoints.end(), station->GetSpawnPoint()), 0);
        spawnPoints.push_back(station->GetSpawnPoint());
    }

    RunUntil(*controller, 45.0f);
    EXPECT_EQ(DemoState(), "reported") << "the mission still runs";
    for (const swFireStation* station : stations->GetReinforcements())
    {
        SCOPED_TRACE(station->GetName().GetText());
        EXPECT_EQ(station->GetState(), swSTATION_ON_SITE);
        ASSERT_FALSE(station->GetUnitIds().empty());
        const std::string end = "locend" + std::to_string(station->GetSpawnPoint()) + "_1";
        const sbSPosition parked = placeOf(end.c_str());
        const weEntity* truck = entities->FindEntityByUID(station->GetUnitIds()[0]);
        ASSERT_NE(truck, nullptr);
        const auto* unit = dynamic_cast<const sacCoSimuActor*>(truck->GetComponent(weCOMP_SAC_UNIT));
        ASSERT_NE(unit, nullptr);
        EXPECT_TRUE(unit->GetPassengers().empty()) << "the crew got out";
        sbSPosition at;
        static_cast<const sbCoSimplePosition*>(truck->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(at);
        EXPECT_LT(std::hypot(at.x - parked.x, at.y - parked.y), 500.0f) << "the truck stopped at " << end;
        EXPECT_LT(std::hypot(at.x - fire.x, at.y - fire.y), 2500.0f) << "near the fire";
    }
}

// A network mission ended by the other players' scripts, not by this machine's (a guest's end taken by
// the session): 7 s later the session runs the level script's "Victory" or "Defeat", which ends the
// mission here with that outcome, scoring page and all, and hands the end back to the session, which
// then runs nothing more. Without the functions the session said "not found" and the mission never
// ended on this machine.
TEST_F(ascDemoMission, TheSessionsEndEndsTheMissionWithItsOutcomeWhereTheScriptHadNotEndedIt)
{
    struct Case
    {
        const char* level;
        bool success;
        const char* stateVariable;
        const char* state; // the script's state once ended
    };
    const Case cases[] = {
        {"Data\\Design\\Mission\\mission_coop.level", true, "DemoState", "won"},
        {"Data\\Design\\Mission\\mission_coop.level", false, "DemoState", "lost"},
        {"Data\\Design\\Mission\\tutorial.level", true, "TutorialState", "over"},
        {"Data\\Design\\Mission\\tutorial.level", false, "TutorialState", "over"},
    };
    static uint64_t now = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.level) + (c.success ? " won" : " lost"));
        {
            amaMainApplication application;
            amaMainController* controller = StartLevel(application, 1, c.level);
            ASSERT_NE(controller, nullptr);
            RunUntil(*controller, 2.5f);
            netgSessionManager* session = netgSessionManager::s_Get();
            ASSERT_NE(session, nullptr) << "the network controller's session";
            now = 1000;
            session->SetClock([] { return now; });
            sbSimuSettings::s_Get()->networkGame = true; // the natives hand the end to the session
            session->SetSessionState(2);
            kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
            session->OnEndSim(c.success, 7.0f);
            session->Update(nullptr);
            now += 7500;
            session->Update(nullptr);
            const kxString variable(c.stateVariable);
            RunUntil(*controller, 10.0f, [&] {
                return std::string(ascScriptScriptAPI::s_Get()->GetString(variable).GetText()) == c.state;
            });
            EXPECT_STREQ(ascScriptScriptAPI::s_Get()->GetString(variable).GetText(), c.state);
            EXPECT_EQ(Mission(*controller)->GetScoring().outcome, c.success ? 1 : 0);
            EXPECT_TRUE(session->IsEndSent()) << "the end is the session's";
            EXPECT_EQ(session->GetLastEndSuccess(), c.success);
            EXPECT_EQ(session->GetEndSimCount(), 1u);
            controller->Frame();
            EXPECT_EQ(controller->GetMainInterface()->GetStateManager()->GetState(), vbaSTATE_SCORING);
            for (int frame = 0; frame < 10; ++frame)
            {
                now += 16;
                session->Update(nullptr);
                controller->Frame();
            }
            EXPECT_EQ(session->GetEndSimCount(), 1u) << "the script ran once";
            for (const std::string& text : capture.Texts(kxERR_TRACE))
                EXPECT_EQ(text.find("not found"), std::string::npos) << text;
            for (const std::string& text : capture.Texts(kxERR_FAILED))
                EXPECT_EQ(text.find("not found"), std::string::npos) << text;
            session->SetClock(nullptr);
            sbSimuSettings::s_Get()->networkGame = false;
            session->SetSessionState(0);
        }
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    }
}
