// The game's own demo data (copied from the source tree's Data folder) read through the real
// loaders: the campaign file, the demo mission's settings with its fire stations and their unit
// classes, and the base mission's cooperative stations. Every file must load without a report.
#include "APPLI/AppliData/adtCampaignInfo.h"
#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtMissionInfo.h"
#include "APPLI/AppliData/adtMultiplayerProfile.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "VIEW/View3D/v3CursorGrab.h"
#include "VIEW/ViewPanel/vpPageScoring.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weConfig.h"
#include "tests/APPLI/AppliData/adtTestSupport.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
class adtDemoDataTest : public kxFileTestFolder
{
protected:
    void SetUp() override
    {
        kxFileTestFolder::SetUp();
        std::error_code ec;
        std::filesystem::copy(BRIGADE_DATA_FOLDER, "Data", std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        std::filesystem::create_directories("Save");
        plFlushDirectoryCache();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
    }
    void TearDown() override
    {
        sbMissionSettings::s_Destroy();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
        kxFileTestFolder::TearDown();
    }

    // Every unit class of the station names a class file of "Data\Design\Unit\".
    static void ExpectUnitClassesExist(const swFireStation& station)
    {
        EXPECT_FALSE(station.GetUnitClasses().empty()) << station.GetName().GetText();
        for (const kxString& unit : station.GetUnitClasses())
            EXPECT_TRUE(std::filesystem::is_regular_file(std::string("Data/Design/Unit/") + unit.GetText() + ".class"))
                << unit.GetText();
    }

    adtReportCapture reports;
};
} // namespace

TEST_F(adtDemoDataTest, TheCampaignFileOffersTheDemoMissionWhoseSettingsExist)
{
    adtCampaignStatus status;
    status.Load();
    ASSERT_EQ(status.GetCampaigns().size(), 1u);
    ASSERT_EQ(status.GetCampaignMissions().size(), 1u);
    ASSERT_EQ(status.GetCoopMissions().size(), 1u);
    EXPECT_TRUE(status.GetCampaigns()[0]->IsUnlocked());
    const adtMissionInfo* mission = status.GetCampaignMissions()[0];
    EXPECT_TRUE(mission->IsUnlocked());
    EXPECT_FALSE(mission->GetName().IsEmpty());
    EXPECT_EQ(status.FindCampaign(mission->GetMissionSettings().GetText()), 0);
    EXPECT_EQ(status.FindMission(mission->GetName().GetText()), mission);

    const adtMissionInfo* missions[] = {mission, status.GetCoopMissions()[0], status.GetTutorial()};
    for (const adtMissionInfo* m : missions)
    {
        std::string path = m->GetMissionSettings().GetText();
        for (char& c : path)
            if (c == '\\')
                c = '/';
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    }
    // The cooperative mission has its own settings and level, with a station for each of four players.
    const adtMissionInfo* coop = status.GetCoopMissions()[0];
    EXPECT_STRNE(coop->GetMissionSettings().GetText(), mission->GetMissionSettings().GetText());
    EXPECT_STRNE(coop->GetMissionFile().GetText(), mission->GetMissionFile().GetText());
    EXPECT_STREQ(coop->GetReinforcementFile(0).GetText(), "Station0");
    for (int32_t r = 0; r < adtMissionInfo::REINFORCEMENTS; ++r)
    {
        EXPECT_FALSE(coop->GetReinforcementFile(r).IsEmpty()) << r;
        EXPECT_FALSE(coop->GetReinforcementName(r).IsEmpty()) << r;
        for (int32_t other = 0; other < r; ++other)
            EXPECT_STRNE(coop->GetReinforcementFile(r).GetText(), coop->GetReinforcementFile(other).GetText())
                << r << " and " << other;
    }
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

// The cooperative mission's settings build its four stations, each of existing unit classes and
// coming in at a spawn point of its own, with the names the session page shows.
TEST_F(adtDemoDataTest, TheCooperativeMissionDispatchesFourStationsOfExistingUnits)
{
    adtCampaignStatus status;
    const adtMissionInfo* coop = status.GetCoopMissions()[0];
    sbMissionSettings* settings = sbMissionSettings::s_Create();
    ASSERT_TRUE(settings->Load(coop->GetMissionSettings().GetText()));

    swFireStationManager stations;
    stations.Init(nullptr, nullptr);
    ASSERT_NE(stations.GetInitialDispatch(), nullptr);
    ASSERT_EQ(stations.GetReinforcements().size(), size_t(adtMissionInfo::REINFORCEMENTS));
    std::vector<int32_t> spawnPoints{stations.GetInitialDispatch()->GetSpawnPoint()};
    for (int32_t r = 0; r < adtMissionInfo::REINFORCEMENTS; ++r)
    {
        const swFireStation& station = *stations.GetReinforcements()[size_t(r)];
        ExpectUnitClassesExist(station);
        EXPECT_STREQ(station.GetName().GetText(), coop->GetReinforcementName(r).GetText());
        EXPECT_EQ(std::count(spawnPoints.begin(), spawnPoints.end(), station.GetSpawnPoint()), 0) << r;
        spawnPoints.push_back(station.GetSpawnPoint());
    }
    stations.Release();
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

TEST_F(adtDemoDataTest, TheDemoMissionDispatchesStationsOfExistingUnits)
{
    adtCampaignStatus status;
    sbMissionSettings* settings = sbMissionSettings::s_Create();
    ASSERT_TRUE(settings->Load(status.GetCampaignMissions()[0]->GetMissionSettings().GetText()));
    EXPECT_STREQ(settings->missionName.GetText(), "mission_demo");

    swFireStationManager stations;
    stations.Init(nullptr, nullptr);
    ASSERT_NE(stations.GetInitialDispatch(), nullptr);
    ExpectUnitClassesExist(*stations.GetInitialDispatch());
    EXPECT_FALSE(stations.GetInitialDispatch()->GetName().IsEmpty());
    ASSERT_EQ(stations.GetReinforcements().size(), 1u);
    ExpectUnitClassesExist(*stations.GetReinforcements()[0]);
    EXPECT_STREQ(stations.GetReinforcements()[0]->GetName().GetText(),
                 status.GetCoopMissions()[0]->GetReinforcementName(0).GetText());
    stations.Release();
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

// The tutorial is a mission of its own: its settings are named "tutorial" (the name the scoring page
// and the game menu know it by, so that it is never recorded and never saved), no campaign holds them,
// and its level names them (a level loads the settings it names), with the demo station's crew and no
// reinforcement.
TEST_F(adtDemoDataTest, TheTutorialIsAMissionOfItsOwnNamedTutorial)
{
    adtCampaignStatus status;
    const adtMissionInfo* tutorial = status.GetTutorial();
    ASSERT_NE(tutorial, nullptr);
    const std::string settingsPath = tutorial->GetMissionSettings().GetText();
    EXPECT_EQ(status.FindCampaign(settingsPath.c_str()), -1) << "a campaign holds the tutorial's settings";
    for (const adtMissionInfo* mission : status.GetCampaignMissions())
        EXPECT_STRNE(tutorial->GetMissionFile().GetText(), mission->GetMissionFile().GetText());

    std::string level = tutorial->GetMissionFile().GetText();
    std::replace(level.begin(), level.end(), '\\', '/');
    std::ifstream in(level, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(settingsPath), std::string::npos) << level << " does not name " << settingsPath;

    sbMissionSettings* settings = sbMissionSettings::s_Create();
    ASSERT_TRUE(settings->Load(settingsPath.c_str()));
    EXPECT_STREQ(settings->missionName.GetText(), "tutorial");
    swFireStationManager stations;
    stations.Init(nullptr, nullptr);
    ASSERT_NE(stations.GetInitialDispatch(), nullptr);
    ExpectUnitClassesExist(*stations.GetInitialDispatch());
    EXPECT_TRUE(stations.GetReinforcements().empty());
    stations.Release();
    EXPECT_TRUE(std::filesystem::is_regular_file("Data/Script/Mission/tutorial/tutorial.scp")) << "its script";
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

TEST_F(adtDemoDataTest, TheBaseMissionLoadsAndOffersTheFourStations)
{
    sbMissionSettings* settings = sbMissionSettings::s_Create();
    ASSERT_TRUE(settings->Load(adtMultiplayerProfile::BASE_MISSION));
    EXPECT_STREQ(settings->missionName.GetText(), "base_mission");

    // The four stations of the cooperative mission.
    adtMultiplayerProfile profile;
    profile.Load();
    ASSERT_EQ(profile.GetStationFiles().size(), 4u);
    EXPECT_STREQ(profile.GetStationFiles()[0].GetText(), "Station0");
    ASSERT_EQ(profile.GetStationNames().size(), 4u);

    for (size_t i = 0; i < profile.GetStationFiles().size(); ++i)
    {
        swFireStation station;
        station.Init(profile.GetStationFiles()[i].GetText(), 0, 0.0f, nullptr, nullptr, 0, nullptr);
        ExpectUnitClassesExist(station);
        EXPECT_STREQ(station.GetName().GetText(), profile.GetStationNames()[i].GetText());
    }
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

namespace
{
// The sound database's sections and their files.
std::map<std::string, std::string> SoundFiles()
{
    std::map<std::string, std::string> files;
    std::ifstream db("Data/Sound/SoundDB.INI");
    std::string line, section;
    while (std::getline(db, line))
        if (line.size() > 2 && line.front() == '[')
            section = line.substr(1, line.find(']') - 1);
        else if (line.rfind("FILENAME = ", 0) == 0)
        {
            std::string file = line.substr(11);
            std::replace(file.begin(), file.end(), '\\', '/');
            files[section] = file;
        }
    return files;
}
} // namespace

// The demo mission's briefing movie, its subtitles and the music the game states play are shipped:
// each label is a section of the sound database whose file exists, and so is every spoken line the
// briefing's subtitles name (the key without its "&").
TEST_F(adtDemoDataTest, TheDemoBriefingAndTheMissionMusicNameShippedFiles)
{
    adtCampaignStatus status;
    sbMissionSettings* settings = sbMissionSettings::s_Create();
    ASSERT_TRUE(settings->Load(status.GetCampaignMissions()[0]->GetMissionSettings().GetText()));
    auto value = [&](const char* group, const char* key)
    {
        kxString text;
        if (const wpProperty* p = settings->GetPropertySet()->GetProperty(group, key))
            p->ToString(&text);
        return std::string(text.GetText() ? text.GetText() : "");
    };
    const std::string movie = value("BRIEFING", "VideoFeedFile");
    const std::string subtitles = value("BRIEFING", "VideoSubtitleFile");
    ASSERT_FALSE(movie.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file("Data/Video/" + movie + ".webm")) << movie;
    std::ifstream lines("Data/Video/" + subtitles + ".subtitle");
    ASSERT_TRUE(lines) << subtitles;

    std::map<std::string, std::string> files = SoundFiles();
    std::vector<std::string> labels = {value("MISSION", "AmbienceMusic"), "BRIEFING_MUSIC", "VICTORY_MUSIC",
                                       "DEFEAT_MUSIC", "UI_BRIEFING_TEXT_DISPLAY"};
    for (std::string line; std::getline(lines, line);)
        if (size_t amp = line.rfind("\t&"); amp != std::string::npos)
            labels.push_back(line.substr(amp + 2));
    EXPECT_EQ(labels.size(), 8u) << "three spoken lines";
    for (const std::string& label : labels)
    {
        SCOPED_TRACE(label);
        ASSERT_EQ(files.count(label), 1u);
        EXPECT_TRUE(std::filesystem::is_regular_file(files[label])) << files[label];
    }
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}

// The interface's own sounds are shipped: a label missing from the sound database plays nothing and
// says nothing (the scoring page's medals came in silent).
TEST_F(adtDemoDataTest, TheInterfaceSoundsNameShippedFiles)
{
    const std::map<std::string, std::string> files = SoundFiles();
    for (const char* label : {vpPageScoring::TYPING_SOUND, vpPageScoring::MEDAL_SOUND, v3CursorGrab::SOUND_PLACE,
                              v3CursorGrab::SOUND_ROTATE})
    {
        SCOPED_TRACE(label);
        const auto file = files.find(label);
        ASSERT_NE(file, files.end());
        EXPECT_TRUE(std::filesystem::is_regular_file(file->second)) << file->second;
    }
}
