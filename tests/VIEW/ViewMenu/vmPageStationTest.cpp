// The station page over a unit list and class files written by the test: the "_lp" country once the
// campaign is completed, a country choice (its button down, "Country" rewritten in the player's
// start-up file only, the country class files taken where they exist), a start-up file without the
// key, names that are not plain names, a unit's texts and the way back home.
#include "VIEW/ViewMenu/vmCampaignAccess.h"
#include "VIEW/ViewMenu/vmPageStation.h"

#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SOUND/SoundWorld/snwUtils.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/VIEW/ViewMenu/vmMenuTestSupport.h"

#include <fstream>
#include <string>

namespace
{
// Country stands between two other lines, so comparing whole files shows that its value changes
// and both neighbours stay in place.
const char* const kStartIni = "Language ENG\nCountry _us\nsndMasterVolume 100\n";

class CompletedAccess : public vmCampaignAccess
{
public:
    int32_t GetCampaignCount() const override { return 0; }
    vmCampaignEntry GetCampaign(int32_t) const override { return {}; }
    vmMissionEntry GetMission(int32_t, int32_t) const override { return {}; }
    int32_t GetCurrentCampaign() const override { return 0; }
    void SetCurrentCampaign(int32_t) override {}
    int32_t GetDifficulty() const override { return 1; }
    void SetDifficulty(int32_t) override {}
    void SetNextMission(int32_t, int32_t) override {}
    bool IsCompleted() const override { return completed; }
    bool Save() override { return true; }
    bool completed = false;
};

// The texts the tests expect are derived from these keys: Icon ICO_TRUCK gives the picture
// ICO_TRUCK_SMALL, and the public name &Fireman gives the text keys &Fireman_title and
// &Fireman_desc.
std::string ClassFile(const char* icon, const char* publicName, const char* model)
{
    return std::string("[UNIT]\nIcon = ") + icon + "\nPUBLICNAME = " + publicName + "\n[DISPLAY]\nMODEL = " + model +
           "\n[ANIM_PLAYER]\nAnim04_FileName = Fireman\\fm_wait1\n";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

class vmPageStationTest : public vmMenuTest
{
protected:
    // The settings and the files are in place before a test calls Open, which builds the page. The
    // fireman has a plain and a French class file and the truck just a plain one, so a single
    // change of country exercises both the country file and the fallback.
    void SetUp() override
    {
        vmMenuTest::SetUp();
        wbGlobalSettings::s_Create()->Register("Country", "_us");
        sbMissionSettings::s_Create();
        Write(snwUtils::SHIPPED_START_FILE, kStartIni);
        Write("Data/Design/Unit/Fireman/fireman.class", ClassFile("ICO_FIREMAN", "&Fireman", "Fireman"));
        Write("Data/Design/Unit/Fireman/fireman_fr.class", ClassFile("ICO_POMPIER", "&Pompier", "Fireman"));
        Write("Data/Design/Unit/FireVehicle/Truck.class", ClassFile("ICO_TRUCK", "&Truck", "Truck"));
        // The list counts its units from 1 and the widgets count their slots from 0, so UNIT01 is
        // shown in WID_ST_UNIT0.
        WriteList("MaxUnits = 3\nUNIT01 = fireman\nUNIT02 = Truck\n");
        Add("WID_PAGE_STATION");
        for (const char* name : {"BUT_COUNTRY_US", "BUT_COUNTRY_FR", "BUT_COUNTRY_GB", "BUT_COUNTRY_GR", "BUT_COUNTRY_UA",
                                 "BUT_COUNTRY_LP", "WID_ST_UNIT_TITLE", "LIS_ST_UNIT_DESC", "REN_ST_UNIT_VIEW", "BUT_ST_BK_MN"})
            Add(name, "WID_PAGE_STATION");
        // Four slots for two named units, so that there are slots the page has to hide.
        for (int i = 0; i < 4; ++i)
        {
            Add("WID_ST_UNIT" + std::to_string(i), "WID_PAGE_STATION");
            Add("BUT_ST_UNIT" + std::to_string(i), "WID_PAGE_STATION");
        }
        m_widgets->GetTextManager().SetText("&Fireman_title", kxWString(u"Fireman"));
        m_widgets->GetTextManager().SetText("&Fireman_desc", kxWString(u"Fights the fire on foot."));
        vmCampaignAccess::s_Set(&m_access);
    }

    // The access object is a member of this fixture and is registered globally, so it is taken
    // back first. The base fixture, set up first, is torn down last.
    void TearDown() override
    {
        vmCampaignAccess::s_Set(nullptr);
        sbMissionSettings::s_Destroy();
        wbGlobalSettings::s_Destroy();
        vmMenuTest::TearDown();
    }

    // Replaces the whole list, so a test that needs another one calls this before Open.
    static void WriteList(const std::string& keys) { Write("Data/Design/Unit/station.ini", "[UNITLIST]\n" + keys); }

    // The page is built here and not in SetUp, so that a test can change the unit list or the
    // completed flag beforehand. A failed assertion leaves this helper alone; the test that called
    // it goes on.
    void Open()
    {
        ASSERT_TRUE(m_page.Build());
        m_page.Activate(true);
        m_display.FadeIn(0.0f);
        m_page.Update(nullptr);
        NewEvents();
    }

    CompletedAccess m_access;
    vmPageStation m_page;
};

TEST_F(vmPageStationTest, TheLastCountryIsOfferedOnlyOnceTheCampaignIsCompleted)
{
    for (const bool completed : {false, true})
    {
        SCOPED_TRACE(completed ? "completed" : "not completed");
        m_access.completed = completed;
        // The second round builds and opens the same page object again, so the button must follow
        // the flag as it is now and not as it was at the first opening.
        Open();
        EXPECT_EQ(W("BUT_COUNTRY_LP")->IsVisible(), completed);
        EXPECT_EQ(W("BUT_COUNTRY_LP")->IsEnabled(), completed);
        EXPECT_TRUE(W("BUT_COUNTRY_US")->IsEnabled());
        if (completed)
        {
            EXPECT_TRUE(Press("BUT_COUNTRY_LP"));
            EXPECT_STREQ(wbGlobalSettings::s_Get()->GetString("Country"), "_lp");
            // State 2 is the button held down; the buttons of the countries not chosen are in
            // state 1.
            EXPECT_EQ(State("BUT_COUNTRY_LP"), 2);
        }
        m_page.Activate(false);
    }
}

TEST_F(vmPageStationTest, ChoosingACountryPressesItsButtonRewritesThePlayersFileAndTakesItsClassFiles)
{
    Open();
    EXPECT_EQ(State("BUT_COUNTRY_US"), 2) << "the setting's country";
    EXPECT_EQ(Texture(W("WID_ST_UNIT0")), "ICO_FIREMAN_SMALL");
    EXPECT_TRUE(W("WID_ST_UNIT0")->IsVisible());
    EXPECT_TRUE(W("BUT_ST_UNIT1")->IsEnabled());
    // MaxUnits allows three slots, but the third has no name in the list, so its picture is hidden
    // and its button disabled.
    EXPECT_FALSE(W("WID_ST_UNIT2")->IsVisible()) << "MaxUnits 3, two names";
    EXPECT_FALSE(W("BUT_ST_UNIT2")->IsEnabled());

    EXPECT_TRUE(Press("BUT_COUNTRY_FR"));
    const char* names[] = {"BUT_COUNTRY_US", "BUT_COUNTRY_FR", "BUT_COUNTRY_GB", "BUT_COUNTRY_GR", "BUT_COUNTRY_UA"};
    // The choice works like a set of radio buttons: pressing one also has to release the one that
    // was down before.
    for (const char* name : names)
        EXPECT_EQ(State(name), std::string(name) == "BUT_COUNTRY_FR" ? 2 : 1) << name;
    EXPECT_STREQ(wbGlobalSettings::s_Get()->GetString("Country"), "_fr");
    // The country is kept in two places, the global settings and the mission settings, and both
    // must follow the choice.
    EXPECT_STREQ(sbMissionSettings::s_GetInstance()->country.GetText(), "_fr");
    EXPECT_EQ(Texture(W("WID_ST_UNIT0")), "ICO_POMPIER_SMALL") << "the country's class file";
    EXPECT_EQ(Texture(W("WID_ST_UNIT1")), "ICO_TRUCK_SMALL") << "no country file: the plain one";
    EXPECT_EQ(ReadFile(snwUtils::USER_START_FILE), "Language ENG\nCountry _fr\nsndMasterVolume 100\n");
    EXPECT_EQ(ReadFile(snwUtils::SHIPPED_START_FILE), kStartIni) << "the shipped data is never written";

    // A start-up file without the key: reported, and its text stays as it is.
    kxErrorCapture reports({kxERR_FAILED});
    // Replaces the player's file, which the French choice has just written, by one with no Country
    // line to rewrite.
    Write(snwUtils::USER_START_FILE, "Language ENG\nsndMasterVolume 100\n");
    EXPECT_TRUE(Press("BUT_COUNTRY_GB"));
    // The choice holds for the running game even though it could not be stored.
    EXPECT_STREQ(wbGlobalSettings::s_Get()->GetString("Country"), "_gb");
    EXPECT_EQ(ReadFile(snwUtils::USER_START_FILE), "Language ENG\nsndMasterVolume 100\n");
    bool reported = false;
    // Looks through the reports for this text, so other failures reported along the way do not
    // matter.
    for (const kxCapturedReport& r : reports.Reports())
        reported |= r.text == "Can't read data in 'Save/Config/Start.ini'.";
    EXPECT_TRUE(reported);
}

TEST_F(vmPageStationTest, NamesThatAreNotPlainNamesBuildNoClassPath)
{
    kxErrorCapture reports({kxERR_FAILED});
    // A bad unit name gives no path at all, while a bad country falls back to the unit's plain
    // file. Neither lead_fireman.class nor Fireman.class is written by the fixture, so a path is
    // returned without the file having to exist.
    const struct
    {
        const char* unit;
        const char* country;
        const char* path; // "" : none
    } cases[] = {
        {"fireman", "_fr", "Data/Design/Unit/Fireman/fireman_fr.class"},
        {"fireman", "_us", "Data/Design/Unit/Fireman/fireman.class"},
        {"lead_fireman", "_us", "Data/Design/Unit/Fireman/lead_fireman.class"},
        {"Fireman", "_fr", "Data/Design/Unit/FireVehicle/Fireman.class"}, // the name test minds the case
        {"Truck", "_fr", "Data/Design/Unit/FireVehicle/Truck.class"},
        {"../fireman", "_us", ""},
        {"Fire man", "_us", ""},
        {"", "_us", ""},
        {"fireman", "/../../etc", "Data/Design/Unit/Fireman/fireman.class"},
        {"fireman", "_fr.class\\..", "Data/Design/Unit/Fireman/fireman.class"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.country);
        wbGlobalSettings::s_Get()->Set("Country", c.country);
        // The reports pile up over the rows, so each row is judged by the growth of their number.
        const size_t before = reports.Reports().size();
        EXPECT_STREQ(vmPageStation::s_ClassFilePath(kxString(c.unit)).GetText(), c.path);
        // The country must start with an underscore and be three characters long: _fr passes,
        // /../../etc fails on the first character and _fr.class\.. on the length. A missing
        // country file is no error: Truck with _fr quietly gets the plain file.
        const bool plain = std::string(c.country).rfind("_", 0) == 0 && std::string(c.country).size() == 3 && *c.path &&
                           std::string(c.unit).find_first_of("./ ") == std::string::npos;
        EXPECT_EQ(reports.Reports().size() > before, !plain) << "reported";
    }
}

// The folder depends on whether the name contains "fireman" in small letters: lead_fireman does,
// Fireman_Chief does not and is treated as a vehicle. The test runs without the fixture, so it
// creates no global settings, and the folder must still be found.
TEST(vmPageStationModel, AUnitsModelAnimationAndClassFileFollowOneCaseSensitiveNameTest)
{
    const struct
    {
        const char* unit;
        const char* scene;
        const char* animation; // "" : none
        const char* classFolder;
    } cases[] = {
        {"fireman", "Data/Gfx/Unit/Fireman/Pompier.sg", "Data/Gfx/Anim/Fireman/fm_wait1.anim", "Fireman/"},
        {"lead_fireman", "Data/Gfx/Unit/Fireman/Pompier.sg", "Data/Gfx/Anim/Fireman/fm_wait1.anim", "Fireman/"},
        {"Fireman_Chief", "Data/Gfx/Unit/FireVehicle/Pompier.sg", "", "FireVehicle/"},
        {"Truck", "Data/Gfx/Unit/FireVehicle/Pompier.sg", "", "FireVehicle/"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.unit);
        // The same model and animation are passed for each unit, so differences in the result come
        // from the unit's name. The backslash of the animation becomes a slash, and a vehicle gets
        // no animation although one is given.
        const moSceneGraphViewDesc desc = vmPageStation::s_ModelDesc(kxString(c.unit), "Pompier", "Fireman\\fm_wait1");
        EXPECT_STREQ(desc.sceneFile.GetText(), c.scene);
        EXPECT_STREQ(desc.animFile.GetText(), c.animation);
        EXPECT_FLOAT_EQ(desc.shadowDepthBias, 1001.25f);
        const std::string path = vmPageStation::s_ClassFilePath(kxString(c.unit)).GetText();
        EXPECT_NE(path.find(c.classFolder), std::string::npos) << path;
    }
}

TEST_F(vmPageStationTest, AUnitShowsItsTitleAndDescriptionAndBackLeavesAfterTheFade)
{
    // Written before Open, in place of the list from SetUp. The number of names must be cut to
    // MAX_UNITS, or a list file could make the page as large as it likes.
    WriteList("MaxUnits = 100000\nUNIT01 = fireman\n");
    kxErrorCapture reports({kxERR_FAILED, kxERR_TRACE});
    Open();
    EXPECT_EQ(m_page.GetUnitNames().size(), size_t(vmPageStation::MAX_UNITS)) << "a huge MaxUnits is cut";
    EXPECT_TRUE(Press("BUT_ST_UNIT0"));
    EXPECT_EQ(std::u16string(W("WID_ST_UNIT_TITLE")->GetText().GetText()), u"Fireman");
    // Checked for null because the cast fails if the widget has another class.
    auto* description = dynamic_cast<moWidgetListBox*>(W("LIS_ST_UNIT_DESC"));
    ASSERT_NE(description, nullptr);
    EXPECT_GE(description->GetLineCount(), 1);
    EXPECT_NE(m_page.GetModelView(), nullptr);

    EXPECT_TRUE(Press("BUT_ST_BK_MN"));
    // The page is disabled as soon as the button is taken, so a second press cannot count during
    // the fade. The request for the home page waits for an update after the screen is black.
    EXPECT_FALSE(W("WID_PAGE_STATION")->IsEnabled());
    m_page.Update(nullptr);
    EXPECT_TRUE(RequestedPages().empty());
    m_display.FadeOut(0.0f, true);
    m_page.Update(nullptr);
    EXPECT_EQ(RequestedPages(), std::vector<std::string>{"PAGE_HOME"});
    m_page.Activate(false);
    // The model view is still there after the page is left; Release is what must drop it.
    m_page.Release();
    EXPECT_EQ(m_page.GetModelView(), nullptr);
}
