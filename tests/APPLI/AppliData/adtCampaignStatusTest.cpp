// The campaign status over campaign files and status files written by the tests: reading the
// campaign file, unlocking, recording results, the status file's layout and its damaged forms, the
// safe write and the console command.
#include "APPLI/AppliData/adtCampaignInfo.h"
#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtMissionInfo.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "tests/APPLI/AppliData/adtTestSupport.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"
#include "VIEW/ViewMenu/vmGameCampaignAccess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Drives a campaign status through real files: a test writes the campaign file, builds a status
// over it, loads or changes it, and then checks the objects in memory, the status file on disk and
// the captured reports. The status reads the campaign file when it is constructed and the status
// file only in Load or Serialize, so the campaign file must be on disk before the object is made.
// Later statuses in the same test see what earlier ones saved, which is how the tests imitate
// separate runs of the game.
constexpr const char* CAMPAIGN_PATH = "Data/Design/Mission/campaign.ini";
// The code under test names this file "save\status.dat" in its reports. The tests use both
// spellings for the same file, so case and the kind of slash must not matter to the engine's file
// layer.
constexpr const char* STATUS_PATH = "Save/status.dat";

// A campaign file of campaigns whose mission counts are given; mission m of campaign c is named
// "&C<c>M<m>" and has the settings "Data\Design\Mission\c<c>m<m>.mis".
std::string CampaignFile(const std::vector<int>& missions, int coop = 0)
{
    // The coop count is written even when it is 0, because without a campaign file the status
    // makes one empty coop mission. No coop section is ever written here, so a count above 0 gives
    // coop missions without names.
    std::string text = "[GENERAL]\nMaxCampaigns = " + std::to_string(missions.size()) +
                       "\nMaxCoopMissions = " + std::to_string(coop) + "\n";
    // Sections are numbered from 1 while the vector counts from 0, hence missions[c - 1]. {2, 1}
    // gives CAMPAIGN1 with MISSION1 and MISSION2, then CAMPAIGN2 with MISSION1; a count of 0 gives
    // a campaign section without missions.
    for (size_t c = 1; c <= missions.size(); ++c)
    {
        const std::string cs = std::to_string(c);
        text += "[CAMPAIGN" + cs + "]\nName = &Campaign" + cs + "\nCampaignBackground = BACK" + cs + "\n";
        for (int m = 1; m <= missions[c - 1]; ++m)
        {
            const std::string ms = std::to_string(m);
            text += "[CAMPAIGN" + cs + "_MISSION" + ms + "]\nName = &C" + cs + "M" + ms +
                    "\nMissionSettings = Data\\Design\\Mission\\c" + cs + "m" + ms + ".mis\n";
        }
    }
    return text;
}

// Counts campaigns and missions from 1 like the campaign file, whereas Mission() counts from 0:
// Settings(1, 2) names the settings of Mission(s, 0, 1). The text must match what CampaignFile
// writes, since RecordResult finds the mission by it.
std::string Settings(int c, int m)
{
    return "Data\\Design\\Mission\\c" + std::to_string(c) + "m" + std::to_string(m) + ".mis";
}

// Gives each test a folder of its own with an empty Save folder, and captures the reports from
// before SetUp to the end of the test.
class adtCampaignStatusTest : public kxFileTestFolder
{
protected:
    void SetUp() override
    {
        kxFileTestFolder::SetUp();
        // Made here so that the saving tests do not depend on the status making the folder itself.
        // The test of the missing folder removes it again.
        std::filesystem::create_directories("Save");
    }

    // A status over the campaign file of those mission counts, loaded.
    std::unique_ptr<adtCampaignStatus> Loaded(const std::vector<int>& missions)
    {
        // Replaces the campaign file but leaves any status file alone. A second call in one test
        // therefore loads the earlier saved state over a different set of campaigns, which the
        // test with surplus campaigns relies on.
        adtWriteFile(CAMPAIGN_PATH, CampaignFile(missions));
        auto status = std::make_unique<adtCampaignStatus>();
        // Besides reading the status file, Load opens the first campaign and its first mission and
        // applies the unlock rule once. A test that needs the state without these unlocks must
        // construct the status itself.
        status->Load();
        return status;
    }
    // Both indices count from 0 and must exist in the campaign file the test wrote; nothing is
    // checked here.
    static adtMissionInfo* Mission(adtCampaignStatus& s, size_t c, size_t m)
    {
        return s.GetCampaigns()[c]->GetMissions()[m];
    }

    // Reports pile up over the whole test. A test that checks a later phase alone, or loops over
    // cases, calls Clear first.
    adtReportCapture reports;
};
} // namespace

// ---------------------------------------------------------------------------------------------------
// The campaign file

TEST_F(adtCampaignStatusTest, CampaignFileGivesCampaignsMissionsTutorialAndTheirKeys)
{
    // The tutorial section carries a Name and an Image only to show that they are not taken over.
    // The second campaign leaves out its background and the later missions give a name alone, so
    // missing keys are covered too.
    adtWriteFile(CAMPAIGN_PATH, "[GENERAL]\nMaxCampaigns = 2\nMaxCoopMissions = 0\n"
                                "[TUTORIAL]\nName = &Ignored\nImage = IGNORED\nMissionFile = tuto.level\n"
                                "MissionSettings = Data\\Design\\Mission\\tutorial.mis\nLoadingHintTitle = &TT\n"
                                "LoadingHintText = &TX\nLoadingHintImage = TI\n"
                                "[CAMPAIGN1]\nName = &First\nCampaignBackground = BACK_ONE\n"
                                "[CAMPAIGN1_MISSION1]\nName = &M1\nImage = IMG1\nMissionFile = m1.level\n"
                                "MissionSettings = Data\\Design\\Mission\\m1.mis\nLoadingHintTitle = &H1\n"
                                "LoadingHintText = &T1\nLoadingHintImage = HI1\n"
                                "[CAMPAIGN1_MISSION2]\nName = &M2\n"
                                "[CAMPAIGN2]\nName = &Second\n"
                                "[CAMPAIGN2_MISSION1]\nName = &M3\n");
    adtCampaignStatus status;
    ASSERT_EQ(status.GetCampaigns().size(), 2u);
    EXPECT_STREQ(status.GetCampaigns()[0]->GetName().GetText(), "&First");
    EXPECT_STREQ(status.GetCampaigns()[0]->GetBackground().GetText(), "BACK_ONE");
    EXPECT_STREQ(status.GetCampaigns()[1]->GetName().GetText(), "&Second");
    EXPECT_STREQ(status.GetCampaigns()[1]->GetBackground().GetText(), "");
    ASSERT_EQ(status.GetCampaignMissions().size(), 3u);
    // Pointers are compared, not contents: a mission changed through one list must show the change
    // in the other.
    EXPECT_EQ(status.GetCampaignMissions()[0], Mission(status, 0, 0)) << "the same objects in both lists";
    // The flat list runs campaign by campaign: indices 0 and 1 are the two missions of the first
    // campaign, so index 2 is the first mission of the second.
    EXPECT_EQ(status.GetCampaignMissions()[2], Mission(status, 1, 0));

    const adtMissionInfo* m1 = Mission(status, 0, 0);
    EXPECT_STREQ(m1->GetName().GetText(), "&M1");
    EXPECT_STREQ(m1->GetImage().GetText(), "IMG1");
    EXPECT_STREQ(m1->GetMissionFile().GetText(), "m1.level");
    EXPECT_STREQ(m1->GetMissionSettings().GetText(), "Data\\Design\\Mission\\m1.mis");
    EXPECT_STREQ(m1->GetLoadingHintTitle().GetText(), "&H1");
    EXPECT_STREQ(m1->GetLoadingHintText().GetText(), "&T1");
    EXPECT_STREQ(m1->GetLoadingHintImage().GetText(), "HI1");
    EXPECT_FALSE(m1->IsUnlocked()) << "nothing is unlocked before Load";

    const adtMissionInfo* tutorial = status.GetTutorial();
    ASSERT_NE(tutorial, nullptr);
    EXPECT_STREQ(tutorial->GetName().GetText(), "") << "the tutorial has no name of its own";
    EXPECT_STREQ(tutorial->GetImage().GetText(), "");
    EXPECT_STREQ(tutorial->GetMissionFile().GetText(), "tuto.level");
    EXPECT_STREQ(tutorial->GetMissionSettings().GetText(), "Data\\Design\\Mission\\tutorial.mis");
    EXPECT_STREQ(tutorial->GetLoadingHintImage().GetText(), "TI");
    EXPECT_TRUE(status.GetCoopMissions().empty());
    // The values of a status that has read no status file: the first campaign, no current mission
    // (-1) and difficulty 1. Tests that save and reload choose other values, so that a value that
    // was not stored would show.
    EXPECT_EQ(status.GetCurrentCampaign(), 0);
    EXPECT_EQ(status.GetCurrentMission(), -1);
    EXPECT_EQ(status.GetDifficulty(), 1);
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

TEST_F(adtCampaignStatusTest, MissionListsEndAtAnEmptyNameAndHoldAtMostThree)
{
    // Mission sections are read in order from 1, up to three, and the first one without a name
    // ends the list. In the gap case MISSION1 is kept, MISSION2 is absent and so has an empty
    // name, and MISSION3 is never reached: one mission.
    struct Case
    {
        const char* name;
        const char* sections;
        size_t missions;
    } cases[] = {
        {"four sections keep three", "[CAMPAIGN1_MISSION1]\nName=a\n[CAMPAIGN1_MISSION2]\nName=b\n"
                                     "[CAMPAIGN1_MISSION3]\nName=c\n[CAMPAIGN1_MISSION4]\nName=d\n", 3},
        {"empty first name", "[CAMPAIGN1_MISSION1]\nName=\n[CAMPAIGN1_MISSION2]\nName=b\n", 0},
        {"a gap ends the list", "[CAMPAIGN1_MISSION1]\nName=a\n[CAMPAIGN1_MISSION3]\nName=c\n", 1},
        {"no mission sections", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        adtWriteFile(CAMPAIGN_PATH, std::string("[GENERAL]\nMaxCampaigns=1\n[CAMPAIGN1]\nName=&One\n") + c.sections);
        adtCampaignStatus status;
        ASSERT_EQ(status.GetCampaigns().size(), 1u);
        EXPECT_EQ(status.GetCampaigns()[0]->GetMissions().size(), c.missions);
        EXPECT_EQ(status.GetCampaignMissions().size(), c.missions);
    }
}

TEST_F(adtCampaignStatusTest, MaxCampaignsZeroGivesNoCampaignAndLoadUnlocksNothing)
{
    // The campaign and mission sections are there although the count is 0: the declared count
    // decides what is read, not the sections present.
    adtWriteFile(CAMPAIGN_PATH, "[GENERAL]\nMaxCampaigns = 0\nMaxCoopMissions = 0\n"
                                "[CAMPAIGN1]\nName=&One\n[CAMPAIGN1_MISSION1]\nName=&M\n");
    adtCampaignStatus status;
    status.Load();
    EXPECT_TRUE(status.GetCampaigns().empty());
    EXPECT_TRUE(status.GetCampaignMissions().empty());
    EXPECT_TRUE(status.AreAllExtrasUnlocked()) << "an empty list has every extra";
    EXPECT_EQ(status.FindCampaign("Data\\Design\\Mission\\m.mis"), -1);
    // A status without any campaign can still be written.
    EXPECT_TRUE(status.Save());
}

TEST_F(adtCampaignStatusTest, AMissingCampaignFileGivesOneEmptyCampaignOneCoopMissionAndAnEmptyTutorial)
{
    // No campaign file is written in this test. Both counts then fall back to 1, while the
    // campaign's mission list stays empty because its first mission has no name.
    adtCampaignStatus status;
    ASSERT_EQ(status.GetCampaigns().size(), 1u);
    EXPECT_STREQ(status.GetCampaigns()[0]->GetName().GetText(), "");
    EXPECT_TRUE(status.GetCampaigns()[0]->GetMissions().empty());
    ASSERT_EQ(status.GetCoopMissions().size(), 1u);
    EXPECT_STREQ(status.GetCoopMissions()[0]->GetName().GetText(), "");
    EXPECT_STREQ(status.GetCoopMissions()[0]->GetReinforcementFile(0).GetText(), "");
    ASSERT_NE(status.GetTutorial(), nullptr);
    EXPECT_STREQ(status.GetTutorial()->GetMissionSettings().GetText(), "");
    status.Load();
    // The first campaign is opened even though it has no mission to open with it.
    EXPECT_TRUE(status.GetCampaigns()[0]->IsUnlocked());
}

TEST_F(adtCampaignStatusTest, AnOversizedDeclaredCountIsReportedAndCut)
{
    // Each count is cut separately and gives one report of its own, hence two reports. The
    // cut-down number of campaigns is still created although the file has no campaign section.
    adtWriteFile(CAMPAIGN_PATH, "[GENERAL]\nMaxCampaigns = 2000000000\nMaxCoopMissions = 100000\n");
    adtCampaignStatus status;
    EXPECT_EQ(status.GetCampaigns().size(), static_cast<size_t>(adtCampaignStatus::MAX_DECLARED));
    EXPECT_EQ(status.GetCoopMissions().size(), static_cast<size_t>(adtCampaignStatus::MAX_DECLARED));
    EXPECT_EQ(reports.Texts(kxERR_FAILED).size(), 2u) << reports.All();
}

TEST_F(adtCampaignStatusTest, CoopMissionsNameTheStationsOfTheirReinforcements)
{
    // The names come through a chain of three files: the coop section gives the mission settings,
    // their FIRESTATION section gives the station files, and each station's cfg gives the name to
    // show. The second mission breaks the chain at its first step, as its settings file does not
    // exist.
    adtWriteFile(CAMPAIGN_PATH, "[GENERAL]\nMaxCampaigns=0\nMaxCoopMissions=2\n"
                                "[COOP_MISSION1]\nName=&Coop1\nMissionSettings=Data\\Design\\Mission\\coop1.mis\n"
                                "[COOP_MISSION2]\nName=&Coop2\nMissionSettings=Data\\Design\\Mission\\absent.mis\n");
    // Each slot shows one case: Reinforcement1 is found, Reinforcement2 is absent, REINFORCEMENT3
    // is matched despite its capitals but has no cfg, and Reinforcement4 finds south.cfg despite
    // the case of its name. InitialDispatch is not counted as a reinforcement.
    adtWriteFile("Data/Design/Mission/coop1.mis",
                 "[FIRESTATION]\nInitialDispatch = North\nReinforcement1 = North\nREINFORCEMENT3 = Unwritten\n"
                 "Reinforcement4 = South\nReinforcement5 = East\n");
    adtWriteFile("Data/Design/FireStation/North.cfg", "[FIRESTATION]\nName = &StationNorth\nUnit01 = Truck\n");
    adtWriteFile("Data/Design/FireStation/south.cfg", "[FIRESTATION]\nName = &StationSouth\n");
    adtWriteFile("Data/Design/FireStation/East.cfg", "[FIRESTATION]\nName = &StationEast\n");
    adtCampaignStatus status;
    ASSERT_EQ(status.GetCoopMissions().size(), 2u);
    const adtMissionInfo* coop = status.GetCoopMissions()[0];
    // Index r holds Reinforcement<r + 1>. An absent key leaves its slot empty instead of moving
    // the later ones up, and a station without a cfg keeps its file but has an empty name. Both
    // arrays need an entry for each of the REINFORCEMENTS slots the loop visits.
    const char* files[] = {"North", "", "Unwritten", "South"};
    const char* names[] = {"&StationNorth", "", "", "&StationSouth"};
    for (int r = 0; r < adtMissionInfo::REINFORCEMENTS; ++r)
    {
        SCOPED_TRACE(r);
        EXPECT_STREQ(coop->GetReinforcementFile(r).GetText(), files[r]);
        EXPECT_STREQ(coop->GetReinforcementName(r).GetText(), names[r]);
    }
    // Index 4 is one past the last slot, so this also shows that an index out of range gives an
    // empty text.
    EXPECT_STREQ(coop->GetReinforcementFile(4).GetText(), "") << "a fifth reinforcement is not read";
    for (int r = 0; r < adtMissionInfo::REINFORCEMENTS; ++r)
        EXPECT_STREQ(status.GetCoopMissions()[1]->GetReinforcementFile(r).GetText(), "");
}

// ---------------------------------------------------------------------------------------------------
// Results, searches and unlocks

TEST(adtMissionInfoTest, TheBestResultIsTheHighestDifficultyThenTheHighestScore)
{
    // The steps run on one mission object, so each expected best depends on the steps before it,
    // and their order matters.
    struct Step
    {
        uint32_t score;
        int32_t difficulty;
        uint32_t bestScore;
        int32_t bestDifficulty;
    } steps[] = {
        {100, 2, 100, 2},
        {500, 1, 100, 2}, // a lower difficulty never wins, whatever its score
        {150, 2, 150, 2}, // the same difficulty with a higher score wins
        {120, 2, 150, 2}, // the same difficulty with a lower score does not
        {0, 0, 150, 2},
    };
    adtMissionInfo mission;
    EXPECT_FALSE(mission.IsCompleted());
    for (const Step& s : steps)
    {
        SCOPED_TRACE(testing::Message() << s.score << " at " << s.difficulty);
        mission.SetResult(s.score, s.difficulty);
        // Completion does not depend on the new result being the best: a mission counts as
        // completed after its first result and stays so, even when the result is 0 at difficulty
        // 0.
        EXPECT_TRUE(mission.IsCompleted());
        EXPECT_EQ(mission.GetBestScore(), s.bestScore);
        EXPECT_EQ(mission.GetBestDifficulty(), s.bestDifficulty);
    }
}

TEST_F(adtCampaignStatusTest, FindingACampaignComparesFileTitlesOnly)
{
    std::unique_ptr<adtCampaignStatus> status = Loaded({2, 1});
    // Folder, extension and case are dropped before comparing, so "elsewhere\c2m1.ini" matches the
    // mission c2m1. It gives campaign 1, counted from 0, and -1 in the first campaign, which does
    // not hold that mission. An empty path matches nothing.
    struct Case
    {
        const char* path;
        int32_t campaign;
        int32_t missionInFirst;
    } cases[] = {
        {"Data\\Design\\Mission\\c1m2.mis", 0, 1},
        {"data/design/mission/C1M2.MIS", 0, 1},
        {"elsewhere\\c2m1.ini", 1, -1},
        {"c1m1", 0, 0},
        {"Data\\Design\\Mission\\c3m1.mis", -1, -1},
        {"", -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(status->FindCampaign(c.path), c.campaign);
        EXPECT_EQ(status->GetCampaigns()[0]->FindMissionIndex(c.path), c.missionInFirst);
    }
}

TEST_F(adtCampaignStatusTest, FindingAMissionTriesTheTutorialThenCampaignThenCoopMissions)
{
    // "&Shared" and "&SHARED" differ only in case and stand in both the campaign and the coop
    // list. The search must ignore case and return the campaign's mission, as that list comes
    // first.
    adtWriteFile(CAMPAIGN_PATH, "[GENERAL]\nMaxCampaigns=1\nMaxCoopMissions=2\n[CAMPAIGN1]\nName=&C\n"
                                "[CAMPAIGN1_MISSION1]\nName=&Shared\n[CAMPAIGN1_MISSION2]\nName=&Only\n"
                                "[COOP_MISSION1]\nName=&SHARED\n[COOP_MISSION2]\nName=&Coop\n");
    adtCampaignStatus status;
    EXPECT_EQ(status.FindMission(""), status.GetTutorial()) << "the tutorial's name is empty";
    EXPECT_EQ(status.FindMission("&shared"), status.GetCampaignMissions()[0]);
    EXPECT_EQ(status.FindMission("&ONLY"), status.GetCampaignMissions()[1]);
    EXPECT_EQ(status.FindMission("&Coop"), status.GetCoopMissions()[1]);
    EXPECT_EQ(status.FindMission("&None"), nullptr);
}

TEST_F(adtCampaignStatusTest, ExtrasAreAllUnlockedOnlyWhenEveryCampaignMissionHasIt)
{
    std::unique_ptr<adtCampaignStatus> status = Loaded({1, 2});
    EXPECT_FALSE(status->AreAllExtrasUnlocked());
    status->GetCampaignMissions()[0]->UnlockExtra();
    // With {1, 2} the flat list has three missions. Opening the extras of 0 and 2 leaves the gap
    // in the middle, so a check that looked only at the first or the last mission would fail here.
    status->GetCampaignMissions()[2]->UnlockExtra();
    EXPECT_FALSE(status->AreAllExtrasUnlocked());
    status->GetCampaignMissions()[1]->UnlockExtra();
    EXPECT_TRUE(status->AreAllExtrasUnlocked());
}

TEST_F(adtCampaignStatusTest, TheCampaignIsCompletedOnceEveryCampaignMissionHasAResult)
{
    std::unique_ptr<adtCampaignStatus> none = Loaded({});
    EXPECT_TRUE(none->IsCompleted()) << "no missions";
    std::unique_ptr<adtCampaignStatus> status = Loaded({1, 2});
    EXPECT_FALSE(status->IsCompleted());
    status->RecordResult(Settings(1, 1).c_str(), 2, 1);
    // Mission 2 of the second campaign is recorded before mission 1, and is still locked after
    // Load. Recording does not require an unlocked mission, and completion waits for the one left
    // out in between.
    status->RecordResult(Settings(2, 2).c_str(), 2, 1);
    EXPECT_FALSE(status->IsCompleted());
    status->RecordResult(Settings(2, 1).c_str(), 0, 0);
    EXPECT_TRUE(status->IsCompleted()) << "a result without medals completes the mission too";
}

TEST_F(adtCampaignStatusTest, TheMenusSeeTheGameDatasStatusAndChooseTheNextMissionAmongAllCampaignMissions)
{
    // The access object is given no status: it looks up the current game data at each call. The
    // scopes below take it through no game data, game data before Init, a loaded status, and game
    // data destroyed again.
    vmGameCampaignAccess game;
    vmCampaignAccess* access = &game;
    EXPECT_EQ(access->GetCampaignCount(), 0) << "no game data";
    {
        adtWriteFile(CAMPAIGN_PATH, CampaignFile({1, 2}));
        adtGameData data;
        EXPECT_EQ(access->GetCampaignCount(), 0) << "no status before Init";
        data.Init(1, 0);
        ASSERT_TRUE(data.Load());
        adtCampaignStatus& status = *data.GetCampaignStatus();
        status.RecordResult(Settings(1, 1).c_str(), 4, 2);
        ASSERT_EQ(access->GetCampaignCount(), 2);
        const vmCampaignEntry second = access->GetCampaign(1);
        EXPECT_STREQ(second.name.GetText(), "&Campaign2");
        EXPECT_STREQ(second.background.GetText(), "BACK2");
        // Open although nothing in campaign 1 had to be won for it: its only mission is unlocked
        // by Load, and a campaign with no locked mission opens the next one.
        EXPECT_TRUE(second.unlocked);
        EXPECT_EQ(second.missionCount, 2);
        const vmMissionEntry played = access->GetMission(0, 0);
        EXPECT_STREQ(played.name.GetText(), "&C1M1");
        EXPECT_TRUE(played.unlocked);
        EXPECT_TRUE(played.played);
        // The score given to RecordResult comes out as the menu's medal count, 4 here.
        EXPECT_EQ(played.medals, 4);
        EXPECT_EQ(played.difficulty, 2);
        EXPECT_FALSE(access->GetMission(1, 1).unlocked);
        EXPECT_FALSE(access->GetMission(1, 2).unlocked) << "past the list: an empty, locked mission";
        EXPECT_FALSE(access->GetCampaign(-1).unlocked);

        // The menu gives a campaign and a mission within it, while the status keeps one index into
        // the flat list: 1 mission in campaign 0, plus 1, gives 2.
        access->SetNextMission(1, 1);
        EXPECT_EQ(status.GetCurrentMission(), 2) << "the second mission of the second campaign";
        ASSERT_NE(status.GetNextMission(), nullptr) << "the loading page's hint comes from the next mission";
        EXPECT_STREQ(status.GetNextMission()->GetName().GetText(), "&C2M2");
        // The second campaign has only two missions. A mission past them must clear the choice to
        // -1 and not become a flat index such as 1 + 5.
        access->SetNextMission(1, 5);
        EXPECT_EQ(status.GetCurrentMission(), -1);
        EXPECT_EQ(status.GetNextMission(), nullptr);
        access->SetCurrentCampaign(1);
        access->SetDifficulty(2);
        EXPECT_TRUE(access->Save());
        EXPECT_FALSE(access->IsCompleted());
    }
    EXPECT_EQ(access->GetCampaignCount(), 0) << "gone with the game data";
    // The first game data is gone by now, so campaign 1 and difficulty 2 can only come from the
    // status file that access->Save() wrote.
    adtGameData reread;
    reread.Init(1, 0);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.GetCampaignStatus()->GetCurrentCampaign(), 1);
    EXPECT_EQ(reread.GetCampaignStatus()->GetDifficulty(), 2);
}

TEST_F(adtCampaignStatusTest, LoadUnlocksTheFirstCampaignAndMissionAndFollowsTheUnlockRule)
{
    // The rule asks whether a campaign's missions are unlocked, not whether they are completed,
    // and Load moves on by one campaign only. With {1, 1, 1} campaign 1 has no locked mission, so
    // campaign 2 and its first mission open; campaign 3 stays shut although campaign 2 now has no
    // locked mission either. An empty campaign has nothing locked and so opens the next.
    struct Case
    {
        const char* name;
        std::vector<int> missions;
        std::vector<bool> campaignsUnlocked; // after Load without a status file
    } cases[] = {
        {"one mission each: the first campaign's only mission opens the second", {1, 1, 1}, {true, true, false}},
        {"two missions: the second is still locked", {2, 1}, {true, false}},
        {"an empty first campaign opens the second", {0, 2}, {true, true}},
        {"a single campaign", {3}, {true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<adtCampaignStatus> status = Loaded(c.missions);
        ASSERT_EQ(status->GetCampaigns().size(), c.campaignsUnlocked.size());
        for (size_t i = 0; i < c.campaignsUnlocked.size(); ++i)
            EXPECT_EQ(status->GetCampaigns()[i]->IsUnlocked(), c.campaignsUnlocked[i]) << "campaign " << i;
        // For {0, 2} the first mission of the flat list belongs to the second campaign, which is
        // open by the rule as well.
        EXPECT_TRUE(status->GetCampaignMissions()[0]->IsUnlocked());
        for (size_t i = 1; i < c.campaignsUnlocked.size(); ++i)
        {
            const kxVector<adtMissionInfo*>& missions = status->GetCampaigns()[i]->GetMissions();
            // A campaign and its first mission must open together: one unlocked without the other
            // is a failure. Empty campaigns are passed over.
            EXPECT_TRUE(missions.empty() || missions[0]->IsUnlocked() == c.campaignsUnlocked[i]) << "campaign " << i;
        }
    }
}

TEST_F(adtCampaignStatusTest, UpdateUnlocksStartsFromTheLastUnlockedCampaign)
{
    // Load opens campaign 2 because campaign 1's only mission is unlocked. Campaign 2 is then the
    // last open one, and its second mission is still locked.
    std::unique_ptr<adtCampaignStatus> status = Loaded({1, 2, 1});
    ASSERT_TRUE(status->GetCampaigns()[1]->IsUnlocked());
    ASSERT_FALSE(Mission(*status, 1, 1)->IsUnlocked());
    status->UpdateUnlocks();
    EXPECT_FALSE(status->GetCampaigns()[2]->IsUnlocked()) << "campaign 2 still has a locked mission";
    // Unlocking is enough, no result is needed: the next UpdateUnlocks finds no locked mission in
    // campaign 2 and opens campaign 3 with its first mission.
    Mission(*status, 1, 1)->Unlock();
    status->UpdateUnlocks();
    EXPECT_TRUE(status->GetCampaigns()[2]->IsUnlocked());
    EXPECT_TRUE(Mission(*status, 2, 0)->IsUnlocked());
}

TEST_F(adtCampaignStatusTest, RecordingAResultUnlocksTheNextMissionAndWritesTheStatus)
{
    std::unique_ptr<adtCampaignStatus> status = Loaded({3, 1});
    // One result opens exactly one further mission: the second opens, the third waits for the
    // second's own result. The call also saves by itself, as no Save follows.
    status->RecordResult(Settings(1, 1).c_str(), 300, 1);
    EXPECT_TRUE(Mission(*status, 0, 0)->IsCompleted());
    EXPECT_EQ(Mission(*status, 0, 0)->GetBestScore(), 300u);
    EXPECT_TRUE(Mission(*status, 0, 1)->IsUnlocked());
    EXPECT_FALSE(Mission(*status, 0, 2)->IsUnlocked());
    EXPECT_FALSE(status->GetCampaigns()[1]->IsUnlocked()) << "only after the campaign's last mission";
    EXPECT_TRUE(std::filesystem::is_regular_file(STATUS_PATH));
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

TEST_F(adtCampaignStatusTest, FinishingTheLastMissionOfCampaignOneUnlocksCampaignTwoInTheStatusFile)
{
    {
        std::unique_ptr<adtCampaignStatus> status = Loaded({2, 2});
        ASSERT_FALSE(status->GetCampaigns()[1]->IsUnlocked());
        // Load leaves the second mission locked. This stands for having played the first one,
        // whose result would have opened it.
        Mission(*status, 0, 1)->Unlock();
        status->RecordResult(Settings(1, 2).c_str(), 100, 2);
        EXPECT_TRUE(status->GetCampaigns()[1]->IsUnlocked());
        EXPECT_TRUE(Mission(*status, 1, 0)->IsUnlocked());
        EXPECT_FALSE(Mission(*status, 1, 1)->IsUnlocked());
    }
    // The file itself carries both flags: read without Load, whose unlock rule could open them too.
    adtCampaignStatus raw;
    kxStreamBin stream;
    ASSERT_TRUE(stream.Open(kxString("save\\status.dat")));
    // Serialize reads here because the stream was opened on an existing file. It fills the
    // campaigns and missions that the constructor made from the campaign file, so the status must
    // be built over the same campaigns.
    ASSERT_TRUE(raw.Serialize(stream));
    EXPECT_TRUE(raw.GetCampaigns()[1]->IsUnlocked());
    EXPECT_TRUE(Mission(raw, 1, 0)->IsUnlocked());
    EXPECT_FALSE(Mission(raw, 1, 1)->IsUnlocked());

    // The same file again through Load: the unlock rule must add nothing beyond it, so the second
    // mission of campaign 2 stays locked.
    adtCampaignStatus fresh;
    fresh.Load();
    EXPECT_TRUE(fresh.GetCampaigns()[1]->IsUnlocked());
    EXPECT_TRUE(Mission(fresh, 1, 0)->IsUnlocked());
    EXPECT_FALSE(Mission(fresh, 1, 1)->IsUnlocked());
    EXPECT_TRUE(Mission(fresh, 0, 1)->IsCompleted());
    EXPECT_EQ(Mission(fresh, 0, 1)->GetBestScore(), 100u);
    EXPECT_EQ(Mission(fresh, 0, 1)->GetBestDifficulty(), 2);
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

TEST_F(adtCampaignStatusTest, ARecordedResultKeepsTheBestAcrossRuns)
{
    {
        // Each block is one run: the status is destroyed at its end, so the next one knows only
        // what the file holds. 500 at difficulty 1 does not replace 100 at difficulty 2.
        std::unique_ptr<adtCampaignStatus> status = Loaded({1});
        status->RecordResult(Settings(1, 1).c_str(), 100, 2);
        status->RecordResult(Settings(1, 1).c_str(), 500, 1);
    }
    {
        adtCampaignStatus again;
        again.Load();
        EXPECT_EQ(Mission(again, 0, 0)->GetBestScore(), 100u);
        EXPECT_EQ(Mission(again, 0, 0)->GetBestDifficulty(), 2);
        // The new result is compared with the best read from the file: 150 beats 100 because both
        // are at difficulty 2.
        again.RecordResult(Settings(1, 1).c_str(), 150, 2);
    }
    adtCampaignStatus last;
    last.Load();
    EXPECT_EQ(Mission(last, 0, 0)->GetBestScore(), 150u);
    EXPECT_EQ(Mission(last, 0, 0)->GetBestDifficulty(), 2);
}

TEST_F(adtCampaignStatusTest, AMissionOfNoCampaignIsReportedAndNothingIsWritten)
{
    std::unique_ptr<adtCampaignStatus> status = Loaded({1});
    // The mission cannot be found, so the call ends with one report carrying the path as given. No
    // mission is changed and no status file appears.
    status->RecordResult("Data\\Design\\Mission\\elsewhere.mis", 10, 1);
    std::vector<std::string> failed = reports.Texts(kxERR_FAILED);
    ASSERT_EQ(failed.size(), 1u) << reports.All();
    EXPECT_EQ(failed[0], "Unable to find campaign index from mission settings 'Data\\Design\\Mission\\elsewhere.mis'");
    EXPECT_FALSE(std::filesystem::exists(STATUS_PATH));
    EXPECT_FALSE(Mission(*status, 0, 0)->IsCompleted());
}

// ---------------------------------------------------------------------------------------------------
// The status file

TEST_F(adtCampaignStatusTest, TheStatusFileHasItsByteLayout)
{
    std::unique_ptr<adtCampaignStatus> status = Loaded({1});
    status->SetCurrentCampaign(0);
    status->SetDifficulty(2);
    // Differs from the default of -1, yet the expected bytes have no field for it: the current
    // mission is not saved.
    status->SetCurrentMission(0);
    Mission(*status, 0, 0)->UnlockExtra();
    // The four bytes of the score all differ, so a wrong byte order or width would show in the
    // comparison.
    Mission(*status, 0, 0)->SetResult(0x01020304u, 1);
    ASSERT_TRUE(status->Save());
    // Blocks nest between begin and end tags, each starting with a version byte. The status holds
    // the current campaign 0, difficulty 2 and the number of campaigns; a campaign holds its
    // unlocked flag and the number of missions; a mission, at version 1, holds three flag bytes,
    // the best score and the best difficulty. A change of any of these breaks existing saves
    // unless the version is raised and the old form is still read.
    const std::string expected = adtBytes()
                                     .Begin().U8(0).I32(0).I32(2).U32(1)                  // status
                                     .Begin().U8(0).U8(1).U32(1)                          // campaign
                                     .Begin().U8(1).U8(1).U8(1).U8(1).U32(0x01020304u).I32(1).End() // mission
                                     .End()
                                     .End()
                                     .data;
    EXPECT_EQ(adtReadFile(STATUS_PATH), expected);
    // Save writes to this temporary name first. After a good save it must have taken the place of
    // the real file.
    EXPECT_FALSE(std::filesystem::exists("Save/status.dat~new"));
}

TEST_F(adtCampaignStatusTest, SavedStateComesBackExceptTheCurrentMission)
{
    {
        std::unique_ptr<adtCampaignStatus> status = Loaded({2, 1});
        // Campaign 1, difficulty 0 and mission 1 all differ from the defaults 0, 1 and -1, so a
        // value that was not stored would show as its default.
        status->SetCurrentCampaign(1);
        status->SetDifficulty(0);
        status->SetCurrentMission(1);
        Mission(*status, 0, 1)->UnlockExtra();
        Mission(*status, 0, 1)->SetResult(77, 0);
        ASSERT_TRUE(status->Save());
    }
    adtCampaignStatus fresh;
    fresh.Load();
    EXPECT_EQ(fresh.GetCurrentCampaign(), 1);
    EXPECT_EQ(fresh.GetDifficulty(), 0);
    EXPECT_EQ(fresh.GetCurrentMission(), -1);
    EXPECT_TRUE(Mission(fresh, 0, 1)->IsExtraUnlocked());
    EXPECT_FALSE(Mission(fresh, 0, 0)->IsExtraUnlocked());
    EXPECT_TRUE(Mission(fresh, 0, 1)->IsCompleted());
    EXPECT_EQ(Mission(fresh, 0, 1)->GetBestScore(), 77u);
    // SetResult marks a mission completed without unlocking it, and neither saving nor Load infers
    // one from the other.
    EXPECT_FALSE(Mission(fresh, 0, 1)->IsUnlocked());
}

TEST_F(adtCampaignStatusTest, AStatusFileWithMoreCampaignsAndMissionsThanTheCampaignFileStillLoads)
{
    {
        std::unique_ptr<adtCampaignStatus> wide = Loaded({3, 3, 3});
        for (adtMissionInfo* mission : wide->GetCampaignMissions())
        {
            mission->Unlock();
            mission->SetResult(9, 2);
        }
        for (adtCampaignInfo* campaign : wide->GetCampaigns())
            campaign->Unlock();
        wide->SetDifficulty(2);
        ASSERT_TRUE(wide->Save());
    }
    // Only the reading of the wide file by the narrow status is to be judged below.
    reports.Clear();
    // Loaded rewrites the campaign file with a single mission but keeps the status file of three
    // campaigns with three missions each. The surplus blocks have no object to go to and must
    // still be read through, or the end tags would not be found in their places and a report would
    // be captured.
    std::unique_ptr<adtCampaignStatus> narrow = Loaded({1});
    ASSERT_EQ(narrow->GetCampaigns().size(), 1u);
    EXPECT_EQ(Mission(*narrow, 0, 0)->GetBestScore(), 9u);
    EXPECT_EQ(narrow->GetDifficulty(), 2) << "the fields after the surplus blocks were read too";
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

TEST_F(adtCampaignStatusTest, AStatusFileWithFewerCampaignsLeavesTheOthersAsTheyAre)
{
    // The file knows one campaign with one mission, while the campaign file has two of each. What
    // the file does not mention keeps the state Load gives it.
    adtWriteFile(STATUS_PATH, adtBytes()
                                  .Begin().U8(0).I32(0).I32(1).U32(1)
                                  .Begin().U8(0).U8(1).U32(1)
                                  .Begin().U8(1).U8(0).U8(1).U8(1).U32(40).I32(0).End()
                                  .End()
                                  .End()
                                  .data);
    std::unique_ptr<adtCampaignStatus> status = Loaded({2, 2});
    EXPECT_EQ(Mission(*status, 0, 0)->GetBestScore(), 40u);
    // A mission that has a result in the file does not open the next one on Load; RecordResult
    // does that. As this mission stays locked, the rule keeps campaign 2 shut as well.
    EXPECT_FALSE(Mission(*status, 0, 1)->IsUnlocked());
    EXPECT_FALSE(status->GetCampaigns()[1]->IsUnlocked());
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

TEST_F(adtCampaignStatusTest, AVersionZeroMissionBlockHasNoExtraFlag)
{
    // The mission block has version 0 and only two flag bytes before the score, against three in
    // version 1. A reader that ignored the version would take a byte of the score for a flag and
    // shift all that follows.
    adtWriteFile(STATUS_PATH, adtBytes()
                                  .Begin().U8(0).I32(0).I32(1).U32(1)
                                  .Begin().U8(0).U8(1).U32(1)
                                  .Begin().U8(0).U8(1).U8(1).U32(12).I32(1).End()
                                  .End()
                                  .End()
                                  .data);
    std::unique_ptr<adtCampaignStatus> status = Loaded({1});
    // The flag missing from the old form reads as not unlocked.
    EXPECT_FALSE(Mission(*status, 0, 0)->IsExtraUnlocked());
    EXPECT_TRUE(Mission(*status, 0, 0)->IsCompleted());
    EXPECT_EQ(Mission(*status, 0, 0)->GetBestScore(), 12u);
    EXPECT_EQ(Mission(*status, 0, 0)->GetBestDifficulty(), 1);
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

TEST_F(adtCampaignStatusTest, DamagedStatusFilesAreReportedAndNeverReadWildly)
{
    // The start shared by several cases: an open status block up to the difficulty, which is 2 and
    // not the default 1. The block is left unclosed so that each case can append its own count and
    // damage to a copy.
    const adtBytes head = adtBytes().Begin().U8(0).I32(0).I32(2);
    // Counts larger than the rest of the file can hold must be refused before they are used:
    // 0x40000000 missions with 40 bytes left is reported, not attempted. Newer versions and wrong
    // tags are reported too, but do not stop the fields from being read: even after a wrong first
    // tag the difficulty comes out as 2.
    struct Case
    {
        const char* name;
        std::string bytes;
        // The code 0x80000020 does not fit a signed 32-bit value, so the cases cast it; without
        // the cast the braces would reject the narrowing.
        int32_t code;          // channel of the expected report
        const char* text;      // its beginning
        int32_t difficulty;    // read before the damage
    } cases[] = {
        {"a campaign count far beyond the file", adtBytes(head).U32(0xFFFFFFFFu).data, static_cast<int32_t>(0x80000020u),
         "Serialize Error : <campaigns>", 2},
        {"a mission count far beyond the file",
         adtBytes(head).U32(1).Begin().U8(0).U8(1).U32(0x40000000u).data + std::string(40, '\0'), static_cast<int32_t>(0x80000020u),
         "Serialize Error : <campaign missions>", 2},
        {"a newer status version", adtBytes().Begin().U8(3).I32(0).I32(2).U32(0).End().data, kxERR_FAILED,
         "Incompatible file version", 2},
        {"a newer mission version is read as version 1",
         adtBytes(head).U32(1).Begin().U8(0).U8(1).U32(1).Begin().U8(2).U8(1).U8(1).U8(1).U32(5).I32(0).End().End().End().data,
         kxERR_FAILED, "Incompatible file version", 2},
        {"a wrong first tag", adtBytes().U32(0x12345678u).U8(0).I32(0).I32(2).U32(0).End().data, kxERR_FAILED,
         "File Error : Invalid BEGIN Tag", 2},
        {"a file shorter than its mission count", adtBytes(head).U32(1).Begin().U8(0).U8(1).U32(1).Begin().U8(1).U8(1).data,
         static_cast<int32_t>(0x80000020u), "Serialize Error : <campaign missions>", 2},
        {"a file cut inside the last tag",
         adtBytes(head).U32(1).Begin().U8(0).U8(1).U32(1).Begin().U8(1).U8(1).U8(1).U8(1).U32(5).I32(0).U8(0xCC).U8(0xCC).U8(0xBB).data,
         kxERR_FAILED, "File Error : Invalid END Tag", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One capture serves all cases, so a report left from the case before could make this one
        // pass.
        reports.Clear();
        adtWriteFile(STATUS_PATH, c.bytes);
        std::unique_ptr<adtCampaignStatus> status = Loaded({1, 1});
        bool found = false;
        // One matching report is enough, since damage can set off further ones. rfind with
        // position 0 compares only the beginning of the text, so whatever follows in the message
        // is left open.
        for (const std::string& text : reports.Texts(c.code))
            found = found || text.rfind(c.text, 0) == 0;
        EXPECT_TRUE(found) << reports.All();
        EXPECT_EQ(status->GetDifficulty(), c.difficulty);
        // Damage in the file must not cost the player the first campaign, which is open in a new
        // game too.
        EXPECT_TRUE(status->GetCampaigns()[0]->IsUnlocked()) << "the defaults of Load stay";
    }
}

TEST_F(adtCampaignStatusTest, AFailedWriteKeepsTheLastGoodFileAndTellsThePlayer)
{
    std::unique_ptr<adtCampaignStatus> status = Loaded({1});
    ASSERT_TRUE(status->Save());
    const std::string good = adtReadFile(STATUS_PATH);
    ASSERT_FALSE(good.empty());
    // Makes the state differ from the saved file, so that a write that went through would change
    // the bytes compared below.
    status->SetDifficulty(0);

    // The temporary file cannot be made: a folder with something in it has its name.
    adtWriteFile("Save/status.dat~new/blocker", "x");
    // Save never touches the real file until the temporary one is complete. As that one cannot be
    // made, the old file stays whole and the failure gives a single report.
    EXPECT_FALSE(status->Save());
    EXPECT_EQ(adtReadFile(STATUS_PATH), good);
    std::vector<std::string> failed = reports.Texts(kxERR_FAILED);
    ASSERT_EQ(failed.size(), 1u) << reports.All();
    EXPECT_EQ(failed[0], "Unable to save file 'save\\status.dat'");

    // The player's progress must survive a failed save too: recording a result keeps the old file.
    status->RecordResult(Settings(1, 1).c_str(), 5, 0);
    // RecordResult saves by itself and fails in the same way: the file is unchanged and a second
    // report joins the first.
    EXPECT_EQ(adtReadFile(STATUS_PATH), good);
    EXPECT_EQ(reports.Texts(kxERR_FAILED).size(), 2u);
}

TEST_F(adtCampaignStatusTest, AFailedReplacementLeavesNoTemporaryFileBehind)
{
    std::unique_ptr<adtCampaignStatus> status = Loaded({1});
    // Here the temporary file can be written and only the last step fails, as a folder with
    // something in it cannot be replaced by a file. It is set up after Loaded, so Load does not
    // meet it.
    adtWriteFile("Save/status.dat/blocker", "x"); // the target is a folder with something in it
    EXPECT_FALSE(status->Save());
    EXPECT_EQ(reports.Texts(kxERR_FAILED).size(), 1u) << reports.All();
    EXPECT_TRUE(std::filesystem::is_directory(STATUS_PATH));
    // When the replacement fails, Save has to remove the temporary file itself.
    EXPECT_FALSE(std::filesystem::exists("Save/status.dat~new"));
}

TEST_F(adtCampaignStatusTest, AMissingSaveFolderIsMadeOnTheFirstSave)
{
    std::filesystem::remove_all("Save");
    // The folder was removed through the standard library, past the platform layer. The cache is
    // emptied so that it cannot go on listing a folder that no longer exists.
    plFlushDirectoryCache();
    std::unique_ptr<adtCampaignStatus> status = Loaded({1});
    EXPECT_TRUE(status->Save());
    EXPECT_TRUE(std::filesystem::is_regular_file(STATUS_PATH));
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

// ---------------------------------------------------------------------------------------------------
// The console command

TEST_F(adtCampaignStatusTest, UnlockOpensEveryCampaignAndMarksEveryMissionCompleted)
{
    // The table is shared by the whole process, so one made by an earlier test is used again. It
    // must exist before the status is built, because the constructor registers the command in it.
    kxInstruction* table = kxInstruction::s_GetInstance() ? kxInstruction::s_GetInstance() : kxInitDecodeInstruction();
    ASSERT_NE(table, nullptr);
    std::unique_ptr<adtCampaignStatus> status = Loaded({2, 1});
    const kxInstructionDesc* desc = table->Find("unlock");
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->help, "unlocks all missions");
    // The command gives each mission a result of 1 at difficulty 0. This mission already has 300
    // at difficulty 2, which must win by the usual rule for the best result.
    Mission(*status, 0, 0)->SetResult(300, 2);

    EXPECT_TRUE(table->Execute(kxString("unlock")));
    for (adtCampaignInfo* campaign : status->GetCampaigns())
        EXPECT_TRUE(campaign->IsUnlocked());
    for (adtMissionInfo* mission : status->GetCampaignMissions())
    {
        EXPECT_TRUE(mission->IsUnlocked());
        EXPECT_TRUE(mission->IsCompleted());
    }
    EXPECT_EQ(Mission(*status, 0, 0)->GetBestScore(), 300u) << "a better result stays";
    EXPECT_EQ(Mission(*status, 0, 1)->GetBestScore(), 1u);
    EXPECT_EQ(Mission(*status, 0, 1)->GetBestDifficulty(), 0);
    // The command goes through the campaign missions only; the tutorial is left alone.
    EXPECT_FALSE(status->GetTutorial()->IsCompleted());

    // No Save was called in this test, so a second status can see the unlocks only if the command
    // wrote them.
    adtCampaignStatus fresh;
    fresh.Load();
    EXPECT_TRUE(fresh.GetCampaigns()[1]->IsUnlocked()) << "the command wrote the status file";
    EXPECT_TRUE(Mission(fresh, 0, 1)->IsCompleted());
}

TEST_F(adtCampaignStatusTest, TheCommandReachesOnlyALiveStatus)
{
    kxInstruction* table = kxInstruction::s_GetInstance() ? kxInstruction::s_GetInstance() : kxInitDecodeInstruction();
    ASSERT_NE(table, nullptr);
    std::unique_ptr<adtCampaignStatus> first = Loaded({1});
    auto second = std::make_unique<adtCampaignStatus>(); // registers the command again, for itself
    // The destructor must give up the command only when it still belongs to the status being
    // destroyed. Otherwise the first status would take it away from the second, and Execute below
    // would not reach it.
    first.reset(); // the command belongs to the second status: destroying the first leaves it
    EXPECT_TRUE(table->Execute(kxString("unlock")));
    EXPECT_TRUE(second->GetCampaignMissions()[0]->IsCompleted());

    // The command has just written this file. With it removed, a write by the last Execute would
    // be seen.
    std::filesystem::remove(STATUS_PATH);
    plFlushDirectoryCache();
    second.reset();
    // With no status alive the command still reports success, but it must not reach the destroyed
    // object or write a file.
    EXPECT_TRUE(table->Execute(kxString("unlock"))) << "still known, and harmless";
    EXPECT_FALSE(std::filesystem::exists(STATUS_PATH));
}
