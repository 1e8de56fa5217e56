// The game's own demo data (copied from the source tree's Data folder) read through the real
// loaders: the campaign file, the demo mission's settings with its fire stations and their unit
// classes, and the base mission's cooperative stations. Every file must load without a report.
#include "APPLI/AppliData/adtCampaignInfo.h"
#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtMissionInfo.h"
#include "APPLI/AppliData/adtMultiplayerProfile.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/APPLI/AppliData/adtTestSupport.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
    const adtMissionInfo* coop = status.GetCoopMissions()[0];
    EXPECT_STREQ(coop->GetReinforcementFile(0).GetText(), "Station0");
    EXPECT_FALSE(coop->GetReinforcementName(0).IsEmpty());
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

TEST_F(adtDemoDataTest, TheBaseMissionLoadsAndOffersStation0)
{
    sbMissionSettings* settings = sbMissionSettings::s_Create();
    ASSERT_TRUE(settings->Load(adtMultiplayerProfile::BASE_MISSION));
    EXPECT_STREQ(settings->missionName.GetText(), "base_mission");

    adtMultiplayerProfile profile;
    profile.Load();
    ASSERT_EQ(profile.GetStationFiles().size(), 1u);
    EXPECT_STREQ(profile.GetStationFiles()[0].GetText(), "Station0");
    ASSERT_EQ(profile.GetStationNames().size(), 1u);

    swFireStation station;
    station.Init(profile.GetStationFiles()[0].GetText(), 0, 0.0f, nullptr, nullptr, 0, nullptr);
    ExpectUnitClassesExist(station);
    EXPECT_STREQ(station.GetName().GetText(), profile.GetStationNames()[0].GetText());
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}
