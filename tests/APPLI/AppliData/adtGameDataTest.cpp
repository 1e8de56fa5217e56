// The game data: its process-wide pointer, and Init and Load over the status and the profile.
#include "APPLI/AppliData/adtCampaignInfo.h"
#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMultiplayerProfile.h"
#include "tests/APPLI/AppliData/adtTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

// Follows the game data from construction to reload. A live object is what s_Get returns, and the
// pointer is null again once that object is destroyed; Init creates the status and the profile,
// and Load then fills both. The second test writes its campaign, base mission and profile files
// before calling Init, because Init already reads the campaign file.
TEST(adtGameDataTest, ThePointerFollowsTheLiveGameData)
{
    EXPECT_EQ(adtGameData::s_Get(), nullptr);
    {
        adtGameData data;
        EXPECT_EQ(adtGameData::s_Get(), &data);
        EXPECT_EQ(data.GetCampaignStatus(), nullptr);
        EXPECT_TRUE(data.Load()) << "nothing to load before Init";
    }
    EXPECT_EQ(adtGameData::s_Get(), nullptr);
}

TEST(adtGameDataTest, InitCreatesAndLoadReadsTheStatusAndTheProfile)
{
    adtReportCapture reports;
    adtWriteFile("Data/Design/Mission/campaign.ini", "[GENERAL]\nMaxCampaigns=2\n[CAMPAIGN1]\nName=&A\n"
                                                     "[CAMPAIGN1_MISSION1]\nName=&M\n[CAMPAIGN2]\nName=&B\n");
    adtWriteFile("Data/Design/Mission/base_mission.mis", "[COOPERATIVE]\nStation0 = Home\n");
    // A version 1 profile: four chosen stations, the three texts, then four numbers ending with
    // the difficulty. Difficulty 2 differs from the default 1, so finding it later proves that the
    // file was read.
    adtWriteFile("Save/profile.dat", adtBytes()
                                         .Begin().U8(1).I32(0).I32(0).I32(0).I32(0)
                                         .Wide(u"Stored").Narrow("1.1.1.1").Wide(u"").I32(0).I32(0).I32(0).I32(2)
                                         .End()
                                         .data);
    adtGameData data;
    data.Init(18, 2);
    EXPECT_EQ(data.GetHighestVersion(), 18);
    EXPECT_EQ(data.GetLowestVersion(), 2);
    ASSERT_NE(data.GetCampaignStatus(), nullptr);
    ASSERT_NE(data.GetMultiplayerProfile(), nullptr);
    ASSERT_EQ(data.GetCampaignStatus()->GetCampaigns().size(), 2u) << "the campaign file is read at Init";
    // Init only lists the campaigns. Load unlocks the first one, although this test writes no
    // saved status.
    EXPECT_FALSE(data.GetCampaignStatus()->GetCampaigns()[0]->IsUnlocked());

    EXPECT_TRUE(data.Load());
    EXPECT_TRUE(data.GetCampaignStatus()->GetCampaigns()[0]->IsUnlocked());
    EXPECT_EQ(data.GetMultiplayerProfile()->GetDifficulty(), 2);
    EXPECT_STREQ(data.GetMultiplayerProfile()->GetAddress().GetText(), "1.1.1.1");
    // Home has no station file here and still counts, since the list holds the values of the base
    // mission's keys.
    ASSERT_EQ(data.GetMultiplayerProfile()->GetStationFiles().size(), 1u);

    data.Init(18, 2); // a second Init starts from the files again
    EXPECT_FALSE(data.GetCampaignStatus()->GetCampaigns()[0]->IsUnlocked());
    EXPECT_TRUE(reports.Reports().empty()) << reports.All();
}
