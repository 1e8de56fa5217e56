// The campaign page over a campaign table of the test: the mission slots (locked, played, missing),
// the medals by difficulty, the paging buttons, the start of a mission with its event, and the
// transitions that wait for the display's fade.
#include "VIEW/ViewMenu/vmCampaignAccess.h"
#include "VIEW/ViewMenu/vmMenuFlags.h"
#include "VIEW/ViewMenu/vmPageCampaign.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"

#include "tests/VIEW/ViewMenu/vmMenuTestSupport.h"

#include <string>
#include <vector>

namespace
{
// The position in this array is the difficulty value itself: pressing kDifficulty[2] must store 2.
// The order therefore has to stay easy, normal, hard, because the tests index it with stored
// values and with loop counters alike.
const char* const kDifficulty[3] = {"BUT_DIF_EAS", "BUT_DIF_NO", "BUT_DIF_HA"};

// The number of missions comes from the vector, so entry.missionCount is left alone here and
// filled in when the entry is read.
struct Campaign
{
    vmCampaignEntry entry;
    std::vector<vmMissionEntry> missions;
};

// A campaign table in memory that stores what it is told and corrects nothing. When current,
// difficulty or next hold a sensible value after a wrong one went in, the page must have put it
// there.
class TableAccess : public vmCampaignAccess
{
public:
    int32_t GetCampaignCount() const override { return static_cast<int32_t>(campaigns.size()); }
    vmCampaignEntry GetCampaign(int32_t c) const override
    {
        // An index outside the table gives a value-initialised entry instead of reading past the
        // vector. The paging test stores 7 with three campaigns, so such an index can reach this
        // class.
        if (c < 0 || c >= GetCampaignCount())
            return {};
        vmCampaignEntry entry = campaigns[size_t(c)].entry;
        // Taking the count from the vector on each read means a test only fills missions and can't
        // let the two disagree.
        entry.missionCount = static_cast<int32_t>(campaigns[size_t(c)].missions.size());
        return entry;
    }
    vmMissionEntry GetMission(int32_t c, int32_t m) const override
    {
        // The order of these checks matters: c is proven valid before campaigns is indexed with
        // it, and m is proven non-negative before the cast, which would turn -1 into a huge
        // size_t.
        if (c < 0 || c >= GetCampaignCount() || m < 0 || size_t(m) >= campaigns[size_t(c)].missions.size())
            return {};
        return campaigns[size_t(c)].missions[size_t(m)];
    }
    int32_t GetCurrentCampaign() const override { return current; }
    void SetCurrentCampaign(int32_t c) override { current = c; }
    int32_t GetDifficulty() const override { return difficulty; }
    void SetDifficulty(int32_t d) override { difficulty = d; }
    void SetNextMission(int32_t c, int32_t m) override { next = {c, m}; }
    bool IsCompleted() const override { return false; }
    bool Save() override
    {
        // Only the count is kept, so a test can tell one save from none or from several.
        ++saves;
        return true;
    }

    std::vector<Campaign> campaigns;
    int32_t current = 0;
    // Normal. The click test reads this default before its first click and expects the middle
    // button down.
    int32_t difficulty = 1;
    // No real slot is negative, so this start value can't be taken for a mission chosen by the
    // page.
    std::pair<int32_t, int32_t> next = {-1, -1};
    int saves = 0;
};

// The name also makes the picture and the file: "M2" gives "M2_PIC" and
// "data\design\mission\M2.level". A name such as "&First" is a text key too, and its title then
// shows the text set for that key.
vmMissionEntry Mission(const char* name, bool unlocked, bool played = false, int32_t medals = 0, int32_t difficulty = 0)
{
    vmMissionEntry m;
    m.name = name;
    // The temporary string ends with this statement, so the field has to take its own copy of the
    // characters. The same holds for the file below and for a campaign's background.
    m.image = (std::string(name) + "_PIC").c_str();
    m.file = (std::string("data\\design\\mission\\") + name + ".level").c_str();
    m.unlocked = unlocked;
    m.played = played;
    m.medals = medals;
    m.difficulty = difficulty;
    return m;
}

Campaign MakeCampaign(const char* name, bool unlocked, std::vector<vmMissionEntry> missions)
{
    Campaign c;
    c.entry.name = name;
    c.entry.background = (std::string("BACKGROUND_") + name).c_str();
    c.entry.unlocked = unlocked;
    c.missions = std::move(missions);
    return c;
}
} // namespace

// The fixture prepares the widgets and the access but doesn't build the page. A test fills
// m_access first and then calls Open, so that the page reads the finished table.
class vmPageCampaignTest : public vmMenuTest
{
protected:
    void SetUp() override
    {
        vmMenuTest::SetUp();
        Add("WID_PAGE_CAMPAIGN")->SetSize(800, 600);
        for (const char* name : {"WID_CAMPAIGN_TITLE", "BUT_NEXT_CAMPAIGN", "BUT_PREVIOUS_CAMPAIGN", "BUT_DIF_EAS",
                                 "BUT_DIF_NO", "BUT_DIF_HA", "BUT_STRT_MISS", "WID_START_HIGHLIGHT", "BUT_CP_BK_MN",
                                 "BUT_CP_LD_GM"})
            Add(name, "WID_PAGE_CAMPAIGN");
        // Slot n has its frame at x = 200n and its picture 10 further in, so slot 2 lies at 400
        // and its picture at 410, 110. The medals and the difficulty text hang under the score
        // frame, which hangs under the slot's frame.
        for (int n = 1; n <= 3; ++n)
        {
            const std::string base = "WID_MISSION" + std::to_string(n);
            Add(base + "_FRAME", "WID_PAGE_CAMPAIGN", 200.0f * n, 100)->SetSize(180, 220);
            Add(base + "_IMAGE", base + "_FRAME", 200.0f * n + 10, 110);
            Add(base + "_TITLE", base + "_FRAME");
            Add(base + "_SCORE_FRAME", base + "_FRAME");
            Add(base + "_DIFFICULTY_VALUE", base + "_SCORE_FRAME");
            for (int m = 1; m <= 5; ++m)
                Add(base + "_MEDAL" + std::to_string(m), base + "_SCORE_FRAME");
            // The button gets no position here, unlike the picture. The test that compares the two
            // positions relies on the page to lay the button over it.
            Add("BUT_MISSION" + std::to_string(n), base + "_FRAME");
        }
        m_widgets->GetTextManager().SetText("&DifficultyEasy", kxWString(u"Easy"));
        m_widgets->GetTextManager().SetText("&DifficultyNormal", kxWString(u"Normal"));
        m_widgets->GetTextManager().SetText("&DifficultyHard", kxWString(u"Hard"));
        m_widgets->GetTextManager().SetText("&First", kxWString(u"First"));
        // The access is reached through a static pointer to this fixture's member, so it must be
        // set before a page is built.
        vmCampaignAccess::s_Set(&m_access);
    }

    void TearDown() override
    {
        // GoogleTest makes a new fixture for each test. Without this reset the static pointer
        // would outlive the m_access it points to.
        vmCampaignAccess::s_Set(nullptr);
        vmMenuTest::TearDown();
    }

    // Builds and shows the page and lets its fade-in end.
    void Open()
    {
        ASSERT_TRUE(m_page.Build());
        m_page.Activate(true);
        // A fade of zero length replaces the one Activate began, so the next Update finds it over
        // and enables the page. Without both steps the page would stay disabled.
        m_display.FadeIn(0.0f);
        m_page.Update(nullptr);
        // Reads and drops what opening the page produced, so a test's next call returns only its
        // own events.
        NewEvents();
    }

    TableAccess m_access;
    vmPageCampaign m_page;
};

TEST_F(vmPageCampaignTest, APlayedMissionShowsItsMedalsInTheColourOfItsDifficulty)
{
    const struct
    {
        int32_t medals, difficulty;
        const char* on;
    } cases[] = {
        {3, 2, "WID_MEDAL_ON"},
        {5, 0, "WID_MEDAL_EASY_ON"},
        {1, 1, "WID_MEDAL_NORMAL_ON"},
        {0, 2, "WID_MEDAL_ON"},
    };
    // One page serves all the cases: it is closed at the end of a round, and Open builds it again
    // over the new table.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.medals << " medals at " << c.difficulty);
        m_access.campaigns = {MakeCampaign("&First", true, {Mission("M1", true, true, c.medals, c.difficulty)})};
        Open();
        int on = 0, off = 0;
        for (int m = 1; m <= 5; ++m)
        {
            const std::string texture = Texture(W("WID_MISSION1_MEDAL" + std::to_string(m)));
            // A texture that is neither the expected lit one nor the unlit one counts in neither
            // sum, so a medal in the wrong colour makes the totals fail. With 3 medals at
            // difficulty 2, medals 1 to 3 count as on and 4 and 5 as off.
            if (texture == c.on)
            {
                // The totals alone would also accept medals 3, 4 and 5 lit for a count of 3; this
                // check ties the lit ones to the front.
                EXPECT_LE(m, c.medals) << "the first medals are lit";
                ++on;
            }
            else if (texture == "WID_MEDAL_OFF")
                ++off;
        }
        EXPECT_EQ(on, c.medals);
        EXPECT_EQ(off, 5 - c.medals);
        EXPECT_TRUE(W("WID_MISSION1_SCORE_FRAME")->IsVisible());
        EXPECT_EQ(std::u16string(W("WID_MISSION1_DIFFICULTY_VALUE")->GetText().GetText()),
                  std::u16string(c.difficulty == 0 ? u"Easy" : c.difficulty == 1 ? u"Normal" : u"Hard"));
        m_page.Activate(false);
    }
}

TEST_F(vmPageCampaignTest, LockedMissingAndUnplayedSlotsShowWhatTheyMay)
{
    m_access.campaigns = {MakeCampaign("&First", true, {Mission("&First", true), Mission("M2", false)})};
    Open();
    // Unlocked, not played: frame, picture, title and an enabled button; no score.
    EXPECT_TRUE(W("WID_MISSION1_FRAME")->IsVisible());
    EXPECT_EQ(Texture(W("WID_MISSION1_IMAGE")), "&First_PIC");
    EXPECT_TRUE(W("WID_MISSION1_TITLE")->IsVisible());
    EXPECT_EQ(std::u16string(W("WID_MISSION1_TITLE")->GetText().GetText()), u"First");
    EXPECT_TRUE(W("BUT_MISSION1")->IsEnabled());
    EXPECT_FALSE(W("WID_MISSION1_SCORE_FRAME")->IsVisible());
    // Locked: frame and picture, no title, the button disabled.
    EXPECT_TRUE(W("WID_MISSION2_FRAME")->IsVisible());
    EXPECT_EQ(Texture(W("WID_MISSION2_IMAGE")), "M2_PIC");
    EXPECT_FALSE(W("WID_MISSION2_TITLE")->IsVisible());
    // The title is emptied as well as hidden, so the name of a locked mission isn't left in the
    // widget.
    EXPECT_TRUE(W("WID_MISSION2_TITLE")->GetText().IsEmpty());
    EXPECT_FALSE(W("BUT_MISSION2")->IsEnabled());
    // Two missions: the third frame is hidden.
    EXPECT_FALSE(W("WID_MISSION3_FRAME")->IsVisible());
    EXPECT_FALSE(W("WID_MISSION3_FRAME")->IsEnabled()) << "its button takes no click";
    // The buttons lie over their pictures.
    EXPECT_FLOAT_EQ(W("BUT_MISSION1")->GetX(), W("WID_MISSION1_IMAGE")->GetX());
    EXPECT_FLOAT_EQ(W("BUT_MISSION1")->GetY(), W("WID_MISSION1_IMAGE")->GetY());
    EXPECT_STREQ(m_page.GetBackground().GetText(), "BACKGROUND_&First");
}

TEST_F(vmPageCampaignTest, ThePagingButtonsShowOnlyWhereAnUnlockedCampaignLies)
{
    const struct
    {
        bool secondUnlocked, thirdUnlocked;
        int32_t current;
        bool previous, next;
    } cases[] = {
        {false, false, 0, false, false}, // the next campaign is locked
        {true, false, 0, false, true},
        {true, false, 1, true, false},
        {true, true, 1, true, true},
        {true, true, 7, true, false},    // a stored index past the list shows the last campaign
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "current " << c.current);
        m_access.campaigns = {MakeCampaign("A", true, {Mission("M1", true)}), MakeCampaign("B", c.secondUnlocked, {}),
                              MakeCampaign("C", c.thirdUnlocked, {})};
        m_access.current = c.current;
        // The counter runs on through all the cases, so the check below compares with its value
        // just before this Open.
        const int saves = m_access.saves;
        Open();
        EXPECT_EQ(W("BUT_PREVIOUS_CAMPAIGN")->IsVisible(), c.previous);
        EXPECT_EQ(W("BUT_PREVIOUS_CAMPAIGN")->IsEnabled(), c.previous);
        EXPECT_EQ(W("BUT_NEXT_CAMPAIGN")->IsVisible(), c.next);
        if (c.current > 2)
        {
            // Index 7 with three campaigns becomes 2, the last one, and the corrected index is
            // written back and saved once.
            EXPECT_EQ(m_access.current, 2);
            EXPECT_EQ(m_access.saves, saves + 1);
        }
        m_page.Activate(false);
    }
}

TEST_F(vmPageCampaignTest, StartingAMissionRequestsTheLoadingPageAndLoadsItWithTheDifficultyDown)
{
    const struct
    {
        int32_t difficultyPressed; // -1: none pressed, and the stored difficulty outside 0 to 2
        int32_t expected;
    } cases[] = {{-1, 1}, {0, 0}, {2, 2}, {1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pressed " << c.difficultyPressed);
        m_access.campaigns = {MakeCampaign("A", true, {Mission("M1", true), Mission("M2", true)})};
        // 5 is no valid difficulty, and with nothing pressed the start must then use 1, normal.
        // The other cases begin from a valid 1.
        m_access.difficulty = c.difficultyPressed < 0 ? 5 : 1;
        Open();
        EXPECT_FALSE(W("BUT_STRT_MISS")->IsVisible()) << "nothing selected yet";
        if (c.difficultyPressed >= 0)
        {
            EXPECT_TRUE(Press(kDifficulty[c.difficultyPressed]));
            EXPECT_EQ(m_access.difficulty, c.difficultyPressed);
            // State 2 is down and 1 is up. Pressing hard must give 1, 1, 2, so the choice also
            // lifts the button that was down before.
            for (int d = 0; d < 3; ++d)
                EXPECT_EQ(State(kDifficulty[d]), d == c.difficultyPressed ? 2 : 1);
        }
        EXPECT_TRUE(Press("BUT_MISSION2"));
        EXPECT_EQ(State("BUT_MISSION2"), 2);
        EXPECT_EQ(State("BUT_MISSION1"), 1);
        EXPECT_TRUE(W("BUT_STRT_MISS")->IsVisible());
        EXPECT_TRUE(W("BUT_STRT_MISS")->IsEnabled());
        // Open left no fade running, so one of 0.3 is started here; otherwise the check for zero
        // after the start would prove nothing.
        m_display.FadeOut(0.3f, true);
        NewEvents();
        EXPECT_TRUE(Press("BUT_STRT_MISS"));
        // Campaign and mission count from 0, so BUT_MISSION2 in the first campaign is the pair 0,
        // 1.
        EXPECT_EQ(m_access.next, std::make_pair(0, 1));
        EXPECT_FLOAT_EQ(m_display.GetFadeRemaining(), 0.0f) << "the start ends any fade";
        const std::vector<const wbEvent*> events = NewEvents();
        // This has to stop the test on failure, since the lines below index both events. Their
        // order is part of the check: the loading page is requested before the load.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0]->type, vbaEVENT_CHANGE_STATE);
        EXPECT_STREQ(events[0]->text1.GetText(), "PAGE_LOADING");
        EXPECT_EQ(events[1]->type, vbaEVENT_LOAD);
        EXPECT_STREQ(events[1]->text1.GetText(), "data\\design\\mission\\M2.level");
        EXPECT_EQ(events[1]->argument1, 1) << "the slot";
        EXPECT_EQ(events[1]->argument2, c.expected) << "the difficulty";
        m_page.Activate(false);
    }
}

// Clicked as a player clicks them (the pointer over the button, the press, the release), through the
// widget manager: the difficulty and the mission chosen stay down after the release, and the start
// takes the difficulty shown down.
TEST_F(vmPageCampaignTest, TheClickedDifficultyAndMissionStayDownAfterTheReleaseAndTheStartTakesThem)
{
    m_access.campaigns = {MakeCampaign("A", true, {Mission("M1", true), Mission("M2", true)})};
    for (int d = 0; d < 3; ++d)
    {
        // Real clicks find a button by its place, so the three must not overlap. Hard spans x 380
        // to 540 and y 450 to 486, clear of the mission frames, which end at y 320.
        W(kDifficulty[d])->MoveTo(40.0f + 170.0f * d, 450.0f);
        W(kDifficulty[d])->SetSize(160, 36);
    }
    // Push buttons as the page's description makes them: up at the start, back up when released.
    for (const char* name : {kDifficulty[0], kDifficulty[1], kDifficulty[2], "BUT_MISSION1", "BUT_MISSION2",
                             "BUT_MISSION3", "BUT_STRT_MISS"})
    {
        // W gives the base widget, while the subtype and the states belong to the button class,
        // hence the cast.
        auto* button = dynamic_cast<moWidgetButton*>(W(name));
        ASSERT_NE(button, nullptr) << name;
        button->SetSubType(moWidgetButton::SUB_TYPE_NORMAL);
        button->SetStartState(moWidgetButton::STATE_UP);
        button->SetState(moWidgetButton::STATE_UP);
    }
    W("BUT_STRT_MISS")->MoveTo(600.0f, 520.0f);
    Open();
    // Aims at the middle of the widget, which for hard is 460, 468. The manager is updated between
    // the move and the press and again after the release, so the states read afterwards are those
    // a player is left with.
    auto click = [&](const char* name) {
        const moWidget* widget = W(name);
        m_widgets->OnMouseMove(int32_t(widget->GetX() + widget->GetWidth() / 2),
                               int32_t(widget->GetY() + widget->GetHeight() / 2));
        m_widgets->Update();
        m_widgets->OnButtonDown(moWidgetManager::BUTTON_LEFT);
        m_widgets->OnButtonUp(moWidgetManager::BUTTON_LEFT);
        m_widgets->Update();
    };
    auto downs = [&] { return std::vector<int32_t>{State(kDifficulty[0]), State(kDifficulty[1]), State(kDifficulty[2])}; };
    EXPECT_EQ(downs(), (std::vector<int32_t>{1, 2, 1})) << "the stored difficulty, normal, before any click";

    const struct
    {
        int32_t clicked;
        std::vector<int32_t> states;
    } clicks[] = {{2, {1, 1, 2}}, {2, {1, 1, 2}}, {0, {2, 1, 1}}, {2, {1, 1, 2}}};
    for (const auto& c : clicks)
    {
        SCOPED_TRACE(testing::Message() << "clicked " << kDifficulty[c.clicked]);
        click(kDifficulty[c.clicked]);
        EXPECT_EQ(downs(), c.states);
        EXPECT_EQ(m_access.difficulty, c.clicked);
    }
    // The pointer leaving the chosen button does not lift it.
    m_widgets->OnMouseMove(5, 590);
    m_widgets->Update();
    EXPECT_EQ(downs(), (std::vector<int32_t>{1, 1, 2}));

    click("BUT_MISSION2");
    EXPECT_EQ(State("BUT_MISSION2"), 2) << "the mission chosen stays down";
    EXPECT_EQ(State("BUT_MISSION1"), 1);
    click("BUT_MISSION1");
    EXPECT_EQ(State("BUT_MISSION1"), 2);
    EXPECT_EQ(State("BUT_MISSION2"), 1);
    // Drops the events of the earlier clicks, so the two counted below come from the start alone.
    NewEvents();
    click("BUT_STRT_MISS");
    const std::vector<const wbEvent*> events = NewEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]->type, vbaEVENT_LOAD);
    EXPECT_EQ(events[1]->argument1, 0) << "the slot";
    EXPECT_EQ(events[1]->argument2, 2) << "the difficulty chosen, hard";
    m_page.Activate(false);
}

TEST_F(vmPageCampaignTest, TransitionsWaitForTheFadeAndTakeNoSecondPress)
{
    m_access.campaigns = {MakeCampaign("A", true, {Mission("M1", true)}), MakeCampaign("B", true, {Mission("M2", true)})};
    // Open isn't used here because it ends the fade-in, and this test looks at the page while that
    // fade still runs.
    ASSERT_TRUE(m_page.Build());
    EXPECT_FALSE(W("WID_PAGE_CAMPAIGN")->IsVisible());
    m_page.Activate(true);
    EXPECT_TRUE(W("WID_PAGE_CAMPAIGN")->IsVisible());
    EXPECT_FALSE(W("WID_PAGE_CAMPAIGN")->IsEnabled()) << "disabled while fading in";
    EXPECT_FLOAT_EQ(m_display.GetFadeRemaining(), vmPageCampaign::FADE);
    m_page.Update(nullptr);
    EXPECT_FALSE(W("WID_PAGE_CAMPAIGN")->IsEnabled());
    m_display.FadeIn(0.0f);
    m_page.Update(nullptr);
    EXPECT_TRUE(W("WID_PAGE_CAMPAIGN")->IsEnabled());

    // Next: fade out, the second campaign once it is black, fade in, enabled once that has ended.
    Press("BUT_MISSION1");
    EXPECT_TRUE(Press("BUT_NEXT_CAMPAIGN"));
    EXPECT_EQ(m_page.GetSelectedSlot(), -1);
    // The stored index moves at once, while the background follows only when the screen is black,
    // so the two differ during the fade.
    EXPECT_EQ(m_access.current, 1);
    EXPECT_FALSE(W("WID_PAGE_CAMPAIGN")->IsEnabled());
    // Press returns true for an ignored press too. The campaign index, not this result, tells
    // whether the page acted.
    EXPECT_TRUE(Press("BUT_NEXT_CAMPAIGN"));
    EXPECT_EQ(m_access.current, 1) << "a second press during the fade does nothing";
    m_page.Update(nullptr);
    EXPECT_STREQ(m_page.GetBackground().GetText(), "BACKGROUND_A") << "not swapped before the fade's end";
    // Ends the fade-out at once. The single Update after it both swaps the campaign and starts the
    // fade-in, as the remaining time shows.
    m_display.FadeOut(0.0f, true);
    m_page.Update(nullptr);
    EXPECT_STREQ(m_page.GetBackground().GetText(), "BACKGROUND_B");
    EXPECT_FLOAT_EQ(m_display.GetFadeRemaining(), vmPageCampaign::FADE);
    m_display.FadeIn(0.0f);
    m_page.Update(nullptr);
    EXPECT_TRUE(W("WID_PAGE_CAMPAIGN")->IsEnabled());
    EXPECT_TRUE(W("BUT_PREVIOUS_CAMPAIGN")->IsVisible());

    // Back: fade out, then the home page.
    NewEvents();
    EXPECT_TRUE(Press("BUT_CP_BK_MN"));
    EXPECT_FALSE(W("WID_PAGE_CAMPAIGN")->IsEnabled());
    m_page.Update(nullptr);
    EXPECT_TRUE(RequestedPages().empty());
    m_display.FadeOut(0.0f, true);
    m_page.Update(nullptr);
    EXPECT_EQ(RequestedPages(), std::vector<std::string>{"PAGE_HOME"});

    // Load: the load page at once, to load from the menu.
    vmMenuFlags::s_loadGameSaveMode = vmMenuFlags::s_loadGameFromGame = true;
    EXPECT_TRUE(Press("BUT_CP_LD_GM"));
    EXPECT_FALSE(vmMenuFlags::s_loadGameSaveMode);
    EXPECT_FALSE(vmMenuFlags::s_loadGameFromGame);
    // Unlike next and back, loading doesn't wait for a fade: the page is already inactive and
    // hidden with no Update in between.
    EXPECT_FALSE(m_page.IsActive());
    EXPECT_EQ(RequestedPages(), std::vector<std::string>{"PAGE_LOADGAME"});
    EXPECT_FALSE(W("WID_PAGE_CAMPAIGN")->IsVisible());
}

TEST_F(vmPageCampaignTest, TheStartHighlightPulsesByTheGameClockAndStandsWhileItIsPaused)
{
    m_access.campaigns = {MakeCampaign("A", true, {Mission("M1", true)})};
    Open();
    // The start button is hidden until a mission is chosen, so the highlight is tested with one
    // selected.
    EXPECT_TRUE(Press("BUT_MISSION1"));
    moWidgetEffectManager* effects = m_widgets->GetEffectManager();
    ASSERT_NE(effects, nullptr);
    // The alpha is the top byte of the 32-bit colour, 255 being fully opaque.
    auto alpha = [&] { return W("WID_START_HIGHLIGHT")->GetStyle().GetTextureColor() >> 24; };
    // The first argument is game time and the second real time. With no game time passed the pulse
    // must not move, so the alpha stays at 255.
    effects->Update(0.0f, 0.25f); // the game paused: real time goes on alone
    EXPECT_EQ(alpha(), 255u);
    effects->Update(0.25f, 0.25f); // a quarter of the period of game time: half faded
    // A quarter of the period is 0.25, so a full pulse takes 1. Half of 255 is 127.5, which is cut
    // to 127.
    EXPECT_EQ(alpha(), 127u);
    m_page.Activate(false);
}
