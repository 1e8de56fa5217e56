// The campaign, options and station pages over the game's own widget description, unit list and unit
// class files (copied from the source tree's Data folder): every widget a page looks for exists with
// the class the page needs, starts as the page expects, and the pages work on them; every text lies in
// the drawn depths and the message box in front of everything.
#include "VIEW/ViewMenu/vmCampaignAccess.h"
#include "VIEW/ViewMenu/vmPageCampaign.h"
#include "VIEW/ViewMenu/vmPageOptions.h"
#include "VIEW/ViewMenu/vmPageStation.h"

#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/VIEW/ViewMenu/vmMenuTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Offers one unlocked campaign with one mission at difficulty 1. The setters ignore their values
// and Save reports success, so nothing a page writes changes what it reads back.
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
        // Any other mission index gets a default entry, which is why the campaign test expects the
        // frame of mission 2 to be hidden.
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

// Adds the shipped widget description and unit files to the bare widget manager of the base
// fixture, so the pages meet the real widgets instead of ones the test makes by name.
class vmMenuPagesData : public vmMenuTest
{
protected:
    void SetUp() override
    {
        vmMenuTest::SetUp();
        for (const char* file : {"Overlay/GameCoreWidgetDefinitionDB.ini", "Design/Unit/station.ini",
                                 "Design/Unit/Fireman.class", "Design/Unit/Truck.class",
                                 "Design/Unit/Fireman/fireman.class", "Design/Unit/FireVehicle/Truck.class"})
        {
            // copy_file does not create folders, so the parent path has to exist first. A missing
            // source file throws and fails the test.
            std::filesystem::create_directories((std::filesystem::path("Data") / file).parent_path());
            std::filesystem::copy_file(std::filesystem::path(BRIGADE_DATA_FOLDER) / file, std::filesystem::path("Data") / file);
        }
        // The files were copied past the platform layer, whose cached folder listings would not
        // show them yet.
        plFlushDirectoryCache();
        {
            // The inner braces end this capture right after the load, so it does not cover the
            // tests themselves.
            kxErrorCapture fonts({kxERR_FAILED}); // no device here: the fonts cannot be made
            ASSERT_TRUE(m_widgets->LoadDescription("Data/Overlay/GameCoreWidgetDefinitionDB.ini"));
        }
        // The station page test relies on this value: it expects the button BUT_COUNTRY_US to be
        // the one in state 2.
        wbGlobalSettings::s_Create()->Register("Country", "_us");
        vmCampaignAccess::s_Set(&m_access);
    }

    void TearDown() override
    {
        // m_access dies with the fixture, so the static pointer to it is cleared before that.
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
        // A widget that is missing altogether also fails here, since the cast of a null pointer is
        // null; W has then already reported the name.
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
        // The results are dropped on purpose: W itself records a failure for a name it cannot
        // find. For n = 2 this asks for WID_MISSION2_FRAME, WID_MISSION2_IMAGE and so on.
        for (const char* part : {"_FRAME", "_IMAGE", "_TITLE", "_SCORE_FRAME", "_DIFFICULTY_VALUE"})
            W(base + part);
        for (int m = 1; m <= 5; ++m)
            W(base + "_MEDAL" + std::to_string(m));
        // The button that takes the press and the picture the player sees have to start at the
        // same x.
        EXPECT_FLOAT_EQ(W("BUT_MISSION" + std::to_string(n))->GetX(), W(base + "_IMAGE")->GetX());
    }
    ExpectClass<moWidgetButton>(buttons);
    EXPECT_FALSE(W("WID_START_HIGHLIGHT")->IsEnabled()) << "the highlight never takes the mouse";

    page.Activate(true);
    // With a fade of zero length, one Update is enough for the page to become enabled, without
    // waiting for real time to pass.
    m_display.FadeIn(0.0f);
    page.Update(nullptr);
    EXPECT_TRUE(W("WID_PAGE_CAMPAIGN")->IsEnabled());
    EXPECT_FALSE(W("WID_MISSION2_FRAME")->IsVisible());
    EXPECT_FALSE(W("BUT_NEXT_CAMPAIGN")->IsVisible());
    // Drops the events of the activation, so the count below covers the two presses alone.
    NewEvents();
    EXPECT_TRUE(Press("BUT_MISSION1"));
    EXPECT_TRUE(W("BUT_STRT_MISS")->IsVisible());
    EXPECT_TRUE(Press("BUT_STRT_MISS"));
    // Both presses together push two events. The second carries the mission's file and, in
    // argument2, the difficulty 1 that OneMission returns.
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
    // A slider needs its thumb as well: the thumb must have been made and be visible before the
    // page is even activated.
    for (const char* name : {"HSC_MAST", "HSC_AMB", "HSC_EFF", "HSC_INTER"})
    {
        const auto* slider = dynamic_cast<moWidgetHScrollBar*>(W(name));
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(slider->GetThumb(), nullptr) << name;
        EXPECT_TRUE(slider->GetThumb()->IsVisible()) << name;
    }
    page.Activate(true);
    auto* master = dynamic_cast<moWidgetHScrollBar*>(W("HSC_MAST"));
    // The range of 101 gives the positions 0 to 100, so a position reads directly as the number
    // shown: position 64 of 101 appears as "64".
    EXPECT_EQ(master->GetRange(), 101);
    EXPECT_TRUE(W("BUT_CREDITS")->IsVisible());
    // Each slider shows its volume in numbers beside it, following the slider.
    const auto number = [&](const char* name) {
        // The widget text is UTF-16. The volumes are plain digits, so narrowing it unit by unit
        // loses nothing.
        const std::u16string text = W(std::string(name) + "_VALUE")->GetText().GetText();
        return std::string(text.begin(), text.end());
    };
    for (const char* name : {"HSC_MAST", "HSC_AMB", "HSC_EFF", "HSC_INTER"})
        EXPECT_EQ(number(name), "100") << name;
    m_display.FadeIn(0.0f);
    page.Update(nullptr);
    // The slider is moved behind the page's back; the next Update has to notice the new position
    // and rewrite the number. HSC_AMB keeping its 100 shows that the sliders are independent.
    master->SetScrollPosition(64, 101);
    page.Update(nullptr);
    EXPECT_EQ(number("HSC_MAST"), "64");
    EXPECT_EQ(number("HSC_AMB"), "100");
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
    // The position in this list is also the number in the widget names: unit 0 appears in
    // BUT_ST_UNIT0 and WID_ST_UNIT0. The names are compared with their case, as the data spells
    // them.
    ASSERT_EQ(page.GetUnitNames().size(), 2u);
    EXPECT_STREQ(page.GetUnitNames()[0].GetText(), "fireman");
    EXPECT_STREQ(page.GetUnitNames()[1].GetText(), "Truck");
    page.Activate(true);
    // This button exists in the description, but the activated page both hides and disables it.
    EXPECT_FALSE(W("BUT_COUNTRY_LP")->IsVisible());
    EXPECT_FALSE(W("BUT_COUNTRY_LP")->IsEnabled());
    EXPECT_EQ(State("BUT_COUNTRY_US"), 2);
    // Texture returns the graphic name last given to the widget, as recorded by the base fixture's
    // event hook.
    EXPECT_EQ(Texture(W("WID_ST_UNIT0")), "ICO_FIREMAN_SMALL");
    EXPECT_EQ(Texture(W("WID_ST_UNIT1")), "ICO_TRUCK_SMALL");
    EXPECT_TRUE(W("BUT_ST_UNIT1")->IsEnabled());
    // Two units fill the places 0 and 1, so place 2 is the first that must stay off.
    EXPECT_FALSE(W("BUT_ST_UNIT2")->IsEnabled()) << "no third unit";
    EXPECT_FALSE(W("WID_ST_UNIT2")->IsVisible());
    page.Activate(false);
}

// The depths of the whole interface as the game loads it (less is nearer; nothing nearer than 0 is
// drawn): every widget's text, and the text of a line added to every list, lies in the drawn range;
// the message box and all it holds lie in front of every other widget, the pages, the game menu and
// the load and save panel included.
TEST_F(vmMenuPagesData, EveryTextIsDrawnAndTheMessageBoxIsInFrontOfEverything)
{
    constexpr float kTextStep = 0.0003f; // a widget draws its text this much nearer than itself
    std::vector<moWidget*> all;
    // A lambda cannot name itself, so it receives itself as a parameter to recurse. The root is
    // not collected, and each widget gathered here has a parent that the failure message below can
    // name.
    const auto walk = [&](auto&& self, moWidget* widget) -> void {
        all.push_back(widget);
        widget->ForEachChild([&](moWidget* child) { self(self, child); });
    };
    m_widgets->GetRoot()->ForEachChild([&](moWidget* child) { walk(walk, child); });
    // Loops over a copy, because the cells are appended to all inside the loop and a growing
    // vector would invalidate its iterators. Lists without columns, and lines or cells that were
    // not made, are skipped.
    for (moWidget* widget : std::vector<moWidget*>(all))
        if (auto* list = dynamic_cast<moWidgetListBox*>(widget); list && list->GetColumnCount() > 0)
            if (const moWidgetListBoxLine* line = list->AddLine(moWidgetListBox::CELL_PLAIN))
                for (int32_t c = 0; c < list->GetColumnCount(); ++c)
                    if (moWidget* cell = line->GetCell(c))
                        all.push_back(cell);
    // Guards against an empty pass: with few or no widgets collected, the depth checks below would
    // prove little.
    ASSERT_GT(all.size(), 500u);
    // A widget at depth 0.001 has its text at 0.0007 and passes; one at 0.0002 would have it at
    // -0.0001 and fails.
    for (const moWidget* widget : all)
        EXPECT_GT(widget->GetDepth() - kTextStep, 0.0f)
            << widget->GetName().GetText() << " under " << widget->GetParent()->GetName().GetText()
            << ": its text would not be drawn";

    const moWidget* box = W("WID_MESSAGEBOX");
    // Compares the farthest part of the box with the nearest widget outside it. If the box reaches
    // back to 0.02 and the nearest other widget lies at 0.05, the whole box is in front.
    float boxBack = 0.0f, othersFront = 1.0f;
    const moWidget* nearest = nullptr;
    for (const moWidget* widget : all)
        if (widget->IsInSubtreeOf(box))
            boxBack = std::max(boxBack, widget->GetDepth());
        else if (widget->GetDepth() < othersFront)
        {
            othersFront = widget->GetDepth();
            nearest = widget;
        }
    // Stays null if no widget outside the box lies nearer than 1.0; the message of the next check
    // needs it.
    ASSERT_NE(nearest, nullptr);
    EXPECT_LT(boxBack, othersFront) << nearest->GetName().GetText() << " lies in front of the message box";
}
