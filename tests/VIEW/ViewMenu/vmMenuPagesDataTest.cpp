// The campaign, options and station pages over the game's own widget description, unit list and unit
// class files (copied from the source tree's Data folder): every widget a page looks for exists with
// the class the page needs, starts as the page expects, and the pages work on them.
#include "VIEW/ViewMenu/vmCampaignAccess.h"
#include "VIEW/ViewMenu/vmPageCampaign.h"
#include "VIEW/ViewMenu/vmPageOptions.h"
#include "VIEW/ViewMenu/vmPageStation.h"

#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/VIEW/ViewMenu/vmMenuTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{
class OneMission : public vmCampaignAccess
{
public:
    int32_t GetCampaignCount() const override { return 1; }
    vmCampaignEntry GetCampaign(int32_t) const override
    {
        vmCampaignEntry c;
        c.name = "&Campaign1";
        c.unlocked = true;
        c.missionCount = 1;
        return c;
    }
    vmMissionEntry GetMission(int32_t, int32_t m) const override
    {
        vmMissionEntry mission;
        if (m == 0)
        {
            mission.name = "&MissionDemo";
            mission.file = "Data\\Design\\Mission\\mission_demo.level";
            mission.unlocked = true;
        }
        return mission;
    }
    int32_t GetCurrentCampaign() const override { return 0; }
    void SetCurrentCampaign(int32_t) override {}
    int32_t GetDifficulty() const override { return 1; }
    void SetDifficulty(int32_t) override {}
    void SetNextMission(int32_t, int32_t) override {}
    bool IsCompleted() const override { return false; }
    bool Save() override { return true; }
};
} // namespace

class vmMenuPagesData : public vmMenuTest
{
protected:
    void SetUp() override
    {
        vmMenuTest::SetUp();
        for (const char* file : {"Overlay/GameCoreWidgetDefinitionDB.ini", "Design/Unit/station.ini",
                                 "Design/Unit/Fireman.class", "Design/Unit/Truck.class"})
        {
            std::filesystem::create_directories((std::filesystem::path("Data") / file).parent_path());
            std::filesystem::copy_file(std::filesystem::path(BRIGADE_DATA_FOLDER) / file, std::filesystem::path("Data") / file);
        }
        plFlushDirectoryCache();
        {
            kxErrorCapture fonts({kxERR_FAILED}); // no device here: the fonts cannot be made
            ASSERT_TRUE(m_widgets->LoadDescription("Data/Overlay/GameCoreWidgetDefinitionDB.ini"));
        }
        wbGlobalSettings::s_Create()->Register("Country", "_us");
        vmCampaignAccess::s_Set(&m_access);
    }

    void TearDown() override
    {
        vmCampaignAccess::s_Set(nullptr);
        wbGlobalSettings::s_Destroy();
        vmMenuTest::TearDown();
    }

    // Every page starts hidden and without input.
    void ExpectPageHidden(const char* page)
    {
        EXPECT_FALSE(W(page)->IsVisible()) << page;
        EXPECT_FALSE(W(page)->IsEnabled()) << page;
    }

    template <class Widget>
    void ExpectClass(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            EXPECT_NE(dynamic_cast<Widget*>(W(name)), nullptr) << name;
    }

    OneMission m_access;
};

TEST_F(vmMenuPagesData, TheCampaignPageFindsItsWidgetsAndStartsTheDemoMission)
{
    vmPageCampaign page;
    ASSERT_TRUE(page.Build());
    ExpectPageHidden("WID_PAGE_CAMPAIGN");
    std::vector<std::string> buttons = {"BUT_NEXT_CAMPAIGN", "BUT_PREVIOUS_CAMPAIGN", "BUT_DIF_EAS", "BUT_DIF_NO",
                                        "BUT_DIF_HA", "BUT_STRT_MISS", "BUT_CP_BK_MN", "BUT_CP_LD_GM"};
    for (int n = 1; n <= 3; ++n)
    {
        const std::string base = "WID_MISSION" + std::to_string(n);
        buttons.push_back("BUT_MISSION" + std::to_string(n));
        for (const char* part : {"_FRAME", "_IMAGE", "_TITLE", "_SCORE_FRAME", "_DIFFICULTY_VALUE"})
            W(base + part);
        for (int m = 1; m <= 5; ++m)
            W(base + "_MEDAL" + std::to_string(m));
        EXPECT_FLOAT_EQ(W("BUT_MISSION" + std::to_string(n))->GetX(), W(base + "_IMAGE")->GetX());
    }
    ExpectClass<moWidgetButton>(buttons);
    EXPECT_FALSE(W("WID_START_HIGHLIGHT")->IsEnabled()) << "the highlight never takes the mouse";

    page.Activate(true);
    m_display.FadeIn(0.0f);
    page.Update(nullptr);
    EXPECT_TRUE(W("WID_PAGE_CAMPAIGN")->IsEnabled());
    EXPECT_FALSE(W("WID_MISSION2_FRAME")->IsVisible());
    EXPECT_FALSE(W("BUT_NEXT_CAMPAIGN")->IsVisible());
    NewEvents();
    EXPECT_TRUE(Press("BUT_MISSION1"));
    EXPECT_TRUE(W("BUT_STRT_MISS")->IsVisible());
    EXPECT_TRUE(Press("BUT_STRT_MISS"));
    const std::vector<const wbEvent*> events = NewEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_STREQ(events[1]->text1.GetText(), "Data\\Design\\Mission\\mission_demo.level");
    EXPECT_EQ(events[1]->argument2, 1);
    page.Activate(false);
}

TEST_F(vmMenuPagesData, TheOptionsPageFindsItsSlidersAndButtons)
{
    vmPageOptions page;
    ASSERT_TRUE(page.Build());
    ExpectPageHidden("WID_PAGE_MENUOPTIONS");
    ExpectClass<moWidgetHScrollBar>({"HSC_MAST", "HSC_AMB", "HSC_EFF", "HSC_INTER"});
    ExpectClass<moWidgetButton>({"BUT_OP_OK", "BUT_OP_CANCEL", "BUT_CREDITS"});
    for (const char* name : {"HSC_MAST", "HSC_AMB", "HSC_EFF", "HSC_INTER"})
    {
        const auto* slider = dynamic_cast<moWidgetHScrollBar*>(W(name));
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(slider->GetThumb(), nullptr) << name;
        EXPECT_TRUE(slider->GetThumb()->IsVisible()) << name;
    }
    page.Activate(true);
    EXPECT_EQ(dynamic_cast<moWidgetHScrollBar*>(W("HSC_MAST"))->GetRange(), 101);
    EXPECT_TRUE(W("BUT_CREDITS")->IsVisible());
    page.Activate(false);
}

TEST_F(vmMenuPagesData, TheStationPageListsTheDemosUnitsWithTheirIcons)
{
    vmPageStation page;
    ASSERT_TRUE(page.Build()) << "the unit list loads";
    ExpectPageHidden("WID_PAGE_STATION");
    ExpectClass<moWidgetButton>({"BUT_COUNTRY_US", "BUT_COUNTRY_FR", "BUT_COUNTRY_GB", "BUT_COUNTRY_GR",
                                 "BUT_COUNTRY_UA", "BUT_COUNTRY_LP", "BUT_ST_UNIT0", "BUT_ST_UNIT1", "BUT_ST_BK_MN"});
    ExpectClass<moWidgetListBox>({"LIS_ST_UNIT_DESC"});
    EXPECT_FALSE(W("REN_ST_UNIT_VIEW")->IsVisible());
    ASSERT_EQ(page.GetUnitNames().size(), 2u);
    EXPECT_STREQ(page.GetUnitNames()[0].GetText(), "Fireman");
    EXPECT_STREQ(page.GetUnitNames()[1].GetText(), "Truck");
    page.Activate(true);
    EXPECT_FALSE(W("BUT_COUNTRY_LP")->IsVisible());
    EXPECT_FALSE(W("BUT_COUNTRY_LP")->IsEnabled());
    EXPECT_EQ(State("BUT_COUNTRY_US"), 2);
    EXPECT_EQ(Texture(W("WID_ST_UNIT0")), "ICO_FIREMAN_SMALL");
    EXPECT_EQ(Texture(W("WID_ST_UNIT1")), "ICO_TRUCK_SMALL");
    EXPECT_TRUE(W("BUT_ST_UNIT1")->IsEnabled());
    EXPECT_FALSE(W("BUT_ST_UNIT2")->IsEnabled()) << "no third unit";
    EXPECT_FALSE(W("WID_ST_UNIT2")->IsVisible());
    page.Activate(false);
}
