// The scoring page on a widget tree made in code, over a mission record: the frames of the used
// lines, the sequence of description, value and medals (each medal 0.3 s, with its sound, in the
// difficulty's graphic), the global medals at its end, and what confirming records.
#include "VIEW/ViewPanel/vpPageScoring.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Runs a scoring page by hand over widgets, managers and a mission made for each test, and checks
// what it shows, plays, sends and records. The fixture sets up these surroundings before each test
// and takes them down afterwards. A test first fills in the mission's scoring, then activates the
// page and lets time pass through Run or through direct calls of Update, while the display's fade
// is moved by hand. Results are read in three places: the state of the page and its widgets, the
// events on the stack, and the list that the recorder callback fills.
struct Recorded
{
    std::string mission;
    uint32_t medals;
    int32_t difficulty;
};
// At namespace scope because the recorder lambda captures nothing and so cannot reach the
// fixture's members.
std::vector<Recorded> g_recorded;

class vpScoring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_recorded.clear();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        // The manager comes first: the widgets below are allocated from it and hung under its
        // root, and the page is built only once they carry their names.
        widgets = std::make_unique<moWidgetManager>();
        ASSERT_TRUE(widgets->Init());
        std::vector<std::string> names = {"WID_PAGE_SCORING", "WID_SCORING_OUTCOME_SUCCESS", "WID_SCORING_OUTCOME_DEFEAT",
                                          "WID_SCORING_GLOBAL_TEXT", "BUT_SCOR_OK"};
        for (int m = 1; m <= 5; ++m)
            names.push_back("WID_SCORING_GLOBAL_MEDAL" + std::to_string(m));
        // Ten widgets a line: the empty suffix gives the frame itself, WID_SCORING_LINE1, and the
        // rest run from WID_SCORING_LINE1_DESC to WID_SCORING_LINE8_MEDAL5.
        for (int n = 1; n <= 8; ++n)
        {
            const std::string base = "WID_SCORING_LINE" + std::to_string(n);
            for (const char* suffix : {"", "_DESC", "_DESC_BACK", "_RESULT", "_RESULT_BACK"})
                names.push_back(base + suffix);
            for (int m = 1; m <= 5; ++m)
                names.push_back(base + "_MEDAL" + std::to_string(m));
        }
        for (const std::string& name : names)
        {
            moWidget* widget = widgets->New<moWidget>();
            ASSERT_GE(widgets->AddWidget(widgets->GetRoot(), widget), 0);
            widget->SetName(name.c_str());
            // All start visible, so a widget found hidden later was hidden by the page.
            widget->SetVisibleEnabled(true);
        }
        auto* list = widgets->New<moWidgetListBox>();
        ASSERT_GE(widgets->AddWidget(widgets->GetRoot(), list), 0);
        list->SetName("LIS_SCORING_DEBRIEF_TEXT");
        list->SetSize(400, 100);
        widgets->GetTextManager().SetText("&Line", kxWString(u"Victims saved"));
        services.Create();
        // Taken before the page is built, so the reader is in place for whatever the page pushes.
        reader = services.GetEventStack()->AllocConsumer();
        display.emplace();
        sound.emplace();
        sound->Init(nullptr);
        ASSERT_TRUE(sbSimuSettings::s_Create());
        sbMissionSettings::s_Create();
        const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "vpScoring.mis";
        std::ofstream(file) << "[MISSION]\nName = Harbour\n";
        campaign.emplace();
        (void)campaign->Init(nullptr); // no empty mission here
        ASSERT_TRUE(campaign->LoadMission(file.string().c_str()));
        mission = campaign->GetMission();
        sbMissionSettings::s_GetInstance()->missionName = "Harbour";
        vpPageScoring::s_SetResultRecorder([](const char* m, uint32_t medals, int32_t difficulty) {
            g_recorded.push_back({m, medals, difficulty});
        });
        ASSERT_TRUE(page.Build());
    }
    void TearDown() override
    {
        // The recorder goes first, then the page while everything it worked with still exists. The
        // rest follows in the reverse order of its creation in SetUp.
        vpPageScoring::s_SetResultRecorder(nullptr);
        page.Activate(false);
        page.Release();
        campaign.reset();
        sbMissionSettings::s_Destroy();
        sbSimuSettings::s_Destroy();
        sound.reset();
        display.reset();
        services.Release();
        // The manager itself is still held by widgets, the first member, and so is destroyed last,
        // after the page and the services.
        moWidgetManager::s_Set(nullptr);
    }
    // Effects and the page advanced by a step of real time.
    void Run(float seconds)
    {
        // Effects move before the page, so the page sees an effect's end in the same step.
        // Run(0.01f) is exactly one step, which lets a loop stop at the very frame where something
        // changes.
        for (float t = 0.0f; t < seconds; t += 0.01f)
        {
            moWidgetEffectManager::s_Instance->Update(0.01f, 0.01f);
            page.Update(nullptr);
        }
    }
    moWidget* W(const std::string& name) const { return widgets->FindWidget(name.c_str()); }
    // Counts the sounds the 2D manager holds now, not those ever started. Run does not update the
    // sound manager, and the medal sounds stay in the list, so their number adds up.
    size_t Played(const char* label) const
    {
        size_t count = 0;
        for (const auto& s : sound->Get2DManager()->GetSounds())
            count += s.GetLabel().EqualsNoCase(label) ? 1 : 0;
        return count;
    }
    // Reads on to the end of the stack, so a second call returns only what was pushed in between.
    // Events about widgets being shown or enabled are left out, as they would hide the page's own.
    std::vector<int32_t> Pushed()
    {
        std::vector<int32_t> out;
        vbaInterfaceEventStack* events = services.GetEventStack();
        for (wbEvent* e = events->GetNext(reader, nullptr); e; e = events->GetNext(reader, e))
            if (e->type != vbaEVENT_WIDGET_VISIBLE && e->type != vbaEVENT_WIDGET_ENABLE)
                out.push_back(e->type);
        return out;
    }

    std::unique_ptr<moWidgetManager> widgets;
    vbaServices services;
    std::optional<dwDisplayManager> display;
    std::optional<snwSoundManager> sound;
    std::optional<swCampaignManager> campaign;
    // Owned by campaign and invalid once that is reset.
    swMission* mission = nullptr;
    vpPageScoring page;
    uint32_t reader = 0;
};

TEST_F(vpScoring, ThreeLinesShowTheirValuesAndMedalsThenTheGlobalMedals)
{
    sbMissionSettings::s_GetInstance()->SetDifficulty(1);
    // The arguments are the description's key, the value and the line's medals; the three lines
    // cover no medal, all five and some.
    mission->AddScoringLine("&Line", 42, 0);
    mission->AddScoringLine("&Line", 7, 5);
    mission->AddScoringLine("&Line", 3, 2);
    mission->GetScoring().outcome = 1;
    mission->ComputeScore(); // (0 + 5 + 2) / 3 + 0.5 = 2
    // Activated only after the lines, outcome and score are complete, since the outcome's widget
    // and background are checked straight afterwards.
    page.Activate(true);
    EXPECT_TRUE(W("WID_SCORING_OUTCOME_SUCCESS")->IsVisible());
    EXPECT_FALSE(W("WID_SCORING_OUTCOME_DEFEAT")->IsVisible());
    EXPECT_STREQ(page.GetBackground().GetText(), "BACKGROUND_VICTORY_800");
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(W("WID_SCORING_LINE" + std::to_string(n))->IsVisible(), n <= 3) << n;
    EXPECT_FALSE(W("WID_SCORING_GLOBAL_TEXT")->IsVisible());
    EXPECT_EQ(page.GetCurrentLine(), 0);

    // Line 1: "Victims saved" at 0.05 s a character, then "42", and no medal: on to line 2.
    Run(0.75f);
    // The 13 characters of the description take 0.65 s, so at 0.75 s the page has reached step 1,
    // the value.
    EXPECT_EQ(page.GetCurrentLine(), 0);
    EXPECT_EQ(page.GetStep(), 1);
    Run(0.35f);
    EXPECT_EQ(page.GetCurrentLine(), 1) << "no medal: the next line at once";
    // Line 2: five medals, 0.3 s each, each with its sound and the normal graphic.
    for (int i = 0; i < 200 && page.GetStep() < 2; ++i)
        Run(0.01f);
    ASSERT_EQ(page.GetStep(), 2);
    // The first medal's sound starts in the same frame as the medal step, not after the first 0.3
    // s.
    EXPECT_EQ(Played(vpPageScoring::MEDAL_SOUND), 1u);
    float medals = 0.0f;
    // Measures from the first medal to the change of line; the 3 s limit ends the loop if the line
    // never changes.
    for (; medals < 3.0f && page.GetCurrentLine() == 1; medals += 0.01f)
        Run(0.01f);
    EXPECT_NEAR(medals, 1.5f, 0.06f) << "five medals, 0.3 s each";
    EXPECT_EQ(Played(vpPageScoring::MEDAL_SOUND), 5u);
    // The third line needs 0.65 s for its description and 0.6 s for two medals, which leaves 0.75
    // s for its value.
    Run(2.0f);
    EXPECT_EQ(page.GetCurrentLine(), vpPageScoring::LINES) << "the sequence ends after the third line";
    EXPECT_TRUE(W("WID_SCORING_GLOBAL_TEXT")->IsVisible());
    EXPECT_EQ(Played(vpPageScoring::TYPING_SOUND), 0u);
    EXPECT_STREQ(vpPageScoring::s_MedalGraphic(1), "WID_MEDAL_NORMAL_ON");
}

TEST_F(vpScoring, ConfirmingOnceRecordsAWonMissionExceptTheTutorialAndNetworkGames)
{
    // One case is recorded; each of the others differs from it in a single condition: lost, the
    // tutorial, or a network game.
    const struct
    {
        const char* name;
        uint8_t outcome;
        bool network;
        bool recorded;
    } cases[] = {{"Harbour", 1, false, true},
                 {"Harbour", 0, false, false},
                 {"Tutorial", 1, false, false},
                 {"Harbour", 1, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " outcome " << int(c.outcome) << " network " << c.network);
        g_recorded.clear();
        sbMissionSettings::s_GetInstance()->missionName = c.name;
        sbSimuSettings::s_Get()->networkGame = c.network;
        mission->GetScoring().outcome = c.outcome;
        mission->GetScoring().score = 3;
        page.Activate(true);
        // Drops the events of the activation, so the later checks see only what confirming causes.
        Pushed();
        page.Confirm();
        EXPECT_FLOAT_EQ(display->GetFadeRemaining(), 1.0f);
        // A second fade would put the remaining time back to 1.0, so 0.4 tells the two apart.
        display->FadeOut(0.4f, true); // as if 0.6 s had run
        page.Confirm();
        EXPECT_FLOAT_EQ(display->GetFadeRemaining(), 0.4f) << "one fade";
        EXPECT_FALSE(W("BUT_SCOR_OK")->IsVisible());
        page.Update(nullptr);
        EXPECT_TRUE(Pushed().empty()) << "waiting for the fade";
        display->FadeOut(0.0f, true);
        // Updated twice after the fade's end to show that the done event is sent once only.
        page.Update(nullptr);
        page.Update(nullptr);
        EXPECT_EQ(Pushed(), std::vector<int32_t>{vbaEVENT_SCORING_DONE});
        ASSERT_EQ(g_recorded.size(), c.recorded ? 1u : 0u);
        if (c.recorded)
        {
            EXPECT_EQ(g_recorded[0].medals, 3u);
            // The mission is recorded under its settings path, not under the name set above.
            EXPECT_EQ(g_recorded[0].mission, mission->GetSettingsPath().GetText());
        }
        page.Activate(false);
    }
}
} // namespace
