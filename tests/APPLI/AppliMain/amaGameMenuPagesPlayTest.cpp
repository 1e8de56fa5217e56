// The game menu's pages over the demo as a player meets them, in process through the real window loop
// at 800 x 600 (llvmpipe), seeded: with a fireman selected, Escape and Save show the save page alone,
// without the play view's action panel over it (read back from the frame), Escape there changes
// nothing and Cancel comes back to play with the fireman still selected and his actions shown again;
// Escape, Options and Cancel do the same through the options page. In the tutorial, its hint leaves
// with the mission that Abort mission ends: the home and campaign pages show without it.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewPanel/vpPanelAction.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewPanel/vpPanelTutorialPrompt.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t SEED = 20261217;

moWidget* Widget(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

// The widgets of the action panel a selected fireman shows: the three behaviour toggles and the
// first action slots.
const char* const ACTION_WIDGETS[] = {vpPanelAction::HEROIC_BUTTON, vpPanelAction::OFFENSIVE_BUTTON,
                                      vpPanelAction::DEFENSIVE_BUTTON, "BUT_ACTION_1", "BUT_ACTION_2"};

struct Rect
{
    int32_t left, top, right, bottom; // right and bottom excluded
};
} // namespace

class amaGameMenuPages : public amaCrewPlayFixture
{
protected:
    void SetUp() override
    {
        tsGameFixture::SetUp(); // the interface's own size, not the play tests' 640 x 480
        SetScreenSize(800, 600);
    }

    vwStateManager* States() const { return vwMainInterface::s_GetInstance()->GetStateManager(); }
    vpPanelGame* Game() const { return vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetPanelGame(); }
    // Turns until `done`, `frames` at the most; its last answer.
    template <class F> bool TurnUntil(F done, int frames)
    {
        for (int i = 0; i < frames && !done(); ++i)
            Turn();
        return done();
    }
    void WaitFade() { TurnUntil([&] { return display->GetFadeRemaining() <= 0.0f; }, 400); }
    void Key(SDL_Scancode key)
    {
        input->Queue({{key, true}, {key, false}});
        Turn(2);
    }
    // A click at the centre of a shown, enabled widget, the pointer moved there first.
    void ClickWidget(const char* name)
    {
        const moWidget* widget = Widget(name);
        ASSERT_NE(widget, nullptr) << name;
        ASSERT_TRUE(widget->IsVisible() && widget->IsEnabled()) << name << " is not shown and enabled";
        const int32_t x = int32_t(widget->GetX() + widget->GetWidth() / 2);
        const int32_t y = int32_t(widget->GetY() + widget->GetHeight() / 2);
        PointTo(x, y);
        Click(SDL_BUTTON_LEFT, x, y);
        Turn();
    }
    // The screen rectangles of the action panel's widgets that show.
    static std::vector<Rect> ShownActionWidgets()
    {
        std::vector<Rect> out;
        for (const char* name : ACTION_WIDGETS)
            if (const moWidget* w = Widget(name); w && w->IsVisible())
                out.push_back({int32_t(w->GetX()), int32_t(w->GetY()), int32_t(w->GetX() + w->GetWidth()),
                               int32_t(w->GetY() + w->GetHeight())});
        return out;
    }
    // The share of the rectangles' pixels that are alike in both frames (each channel within 6).
    static double AlikeShare(const amaPlayShot& a, const amaPlayShot& b, const std::vector<Rect>& rects)
    {
        int64_t alike = 0, all = 0;
        for (const Rect& r : rects)
            for (int32_t y = std::max(0, r.top); y < std::min(r.bottom, a.height); ++y)
                for (int32_t x = std::max(0, r.left); x < std::min(r.right, a.width); ++x)
                {
                    const uint32_t p = a.At(x, y), q = b.At(x, y);
                    bool same = true;
                    for (int shift : {0, 8, 16})
                        same = same && std::abs(int(p >> shift & 0xFF) - int(q >> shift & 0xFF)) <= 6;
                    alike += same;
                    ++all;
                }
        return all ? double(alike) / double(all) : 0.0;
    }
    // The frame is the same with every widget of the action panel hidden by hand: nothing of them is
    // drawn, not even faded.
    void ExpectNothingOfTheActionPanelDrawn(const amaPlayShot& shot, const std::vector<Rect>& rects, const char* where)
    {
        SCOPED_TRACE(where);
        std::vector<std::pair<moWidget*, bool>> shown;
        for (const char* name : ACTION_WIDGETS)
            if (moWidget* w = Widget(name))
            {
                shown.emplace_back(w, w->IsVisible());
                w->SetVisible(false);
            }
        const amaPlayShot bare = Capture();
        for (const auto& [w, visible] : shown)
            w->SetVisible(visible);
        ASSERT_FALSE(bare.rgb.empty());
        EXPECT_GT(AlikeShare(shot, bare, rects), 0.98) << "the action panel's widgets are drawn";
    }
    // Play with the fireman selected, his actions shown: their rectangles and a frame of them.
    void ExpectPlayWithTheSelection(const std::vector<uint32_t>& selected, const char* after)
    {
        SCOPED_TRACE(after);
        ASSERT_TRUE(TurnUntil([&] { return States()->GetState() == vbaSTATE_PLAY; }, 400)) << "back in play";
        WaitFade();
        Turn(2);
        EXPECT_EQ(Selection(), selected) << "the selection kept";
        EXPECT_TRUE(display->GetCursorManager()->GetSelectionCursor()->IsSelected(Entities()->FindEntityByUID(selected[0])))
            << "his selection mark";
        EXPECT_TRUE(Game()->GetActionPanel()->IsActive());
        EXPECT_EQ(ShownActionWidgets().size(), std::size(ACTION_WIDGETS)) << "his actions shown again";
    }
};

TEST_F(amaGameMenuPages, TheSaveAndOptionsPagesShowAloneAndGiveBackPlayWithTheSelection)
{
    amaMainApplication application;
    ASSERT_TRUE(Start(application));
    Seed(SEED);
    ASSERT_TRUE(WaitForTruck(30.0f)) << "the demo station sends a truck with its crew";
    Settle();
    ASSERT_GE(crew.size(), 1u);
    Hold();
    Game()->Activate(true); // the play panels, with the game menu they hold
    Turn(3);

    // One fireman selected by a click on his chest.
    const uint32_t man = crew.front();
    const auto [mx, my] = Pixel(PoseOf(Entities()->FindEntityByUID(man)).position + mmPnt3<float>(0.0f, 0.0f, 130.0f));
    ASSERT_TRUE(OnScreen(mx, my));
    PointTo(mx, my);
    Click(SDL_BUTTON_LEFT, mx, my);
    const std::vector<uint32_t> selected = Selection();
    ASSERT_EQ(selected.size(), 1u) << "a click on a fireman selects him";
    Turn(2);
    const std::vector<Rect> actions = ShownActionWidgets();
    ASSERT_EQ(actions.size(), std::size(ACTION_WIDGETS)) << "the selected fireman's actions show";
    const amaPlayShot play = Capture();
    ASSERT_FALSE(play.rgb.empty());

    // Escape, Save: the save page over the held game, without the action panel.
    Key(SDL_SCANCODE_ESCAPE);
    Turn(3);
    ASSERT_TRUE(Widget("WID_GAME_MENU") && Widget("WID_GAME_MENU")->IsVisible()) << "Escape opens the game menu";
    ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_GAME_SAVE"));
    ASSERT_TRUE(TurnUntil([&] { return std::string(States()->GetPage().GetText()) == "PAGE_LOADGAME"; }, 100)) << "the save page";
    WaitFade();
    Turn(3);
    EXPECT_TRUE(ShownActionWidgets().empty()) << "no action widget shows over the save page";
    EXPECT_FALSE(Game()->GetActionPanel()->IsActive());
    const amaPlayShot save = Capture();
    ASSERT_FALSE(save.rgb.empty());
    EXPECT_LT(AlikeShare(play, save, actions), 0.5) << "the frame still shows the actions where they stood in play";
    ExpectNothingOfTheActionPanelDrawn(save, actions, "over the save page");
    const moWidget* dialog = Widget("WID_LOAD_PAN");
    ASSERT_TRUE(dialog && dialog->IsVisible());

    // Escape on the page changes nothing: the page stays, the fireman stays selected.
    Key(SDL_SCANCODE_ESCAPE);
    Turn(2);
    EXPECT_EQ(std::string(States()->GetPage().GetText()), "PAGE_LOADGAME");
    EXPECT_EQ(Selection(), selected) << "Escape on the save page kept the selection";
    ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_LCANCEL"));
    ASSERT_NO_FATAL_FAILURE(ExpectPlayWithTheSelection(selected, "the save page cancelled"));
    const amaPlayShot back = Capture();
    ASSERT_FALSE(back.rgb.empty());
    EXPECT_GT(AlikeShare(play, back, actions), 0.9) << "the frame shows the actions again where they stood";

    // Escape, Options, Cancel: the options page alone, then play with the selection.
    Key(SDL_SCANCODE_ESCAPE);
    Turn(3);
    ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_GAME_OPTIONS"));
    ASSERT_TRUE(TurnUntil([&] { return std::string(States()->GetPage().GetText()) == "PAGE_OPTION"; }, 100)) << "the options page";
    WaitFade();
    Turn(3);
    EXPECT_TRUE(ShownActionWidgets().empty()) << "no action widget shows over the options page";
    const amaPlayShot options = Capture();
    ASSERT_FALSE(options.rgb.empty());
    EXPECT_LT(AlikeShare(play, options, actions), 0.5) << "the frame still shows the actions over the options page";
    ExpectNothingOfTheActionPanelDrawn(options, actions, "over the options page");
    Key(SDL_SCANCODE_ESCAPE);
    Turn(2);
    EXPECT_EQ(Selection(), selected) << "Escape on the options page kept the selection";
    ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_OP_CANCEL"));
    ASSERT_NO_FATAL_FAILURE(ExpectPlayWithTheSelection(selected, "the options page cancelled"));
}

TEST_F(amaGameMenuPages, TheTutorialsHintLeavesWithTheMissionThatAbortMissionEnds)
{
    amaMainApplication application;
    ASSERT_TRUE(Start(application, {"-load", "tutorial.level"}));
    Seed(SEED);
    const vpPanelTutorialPrompt* prompt =
        vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetTutorialPrompt();
    // The first round of play shows the tutorial's first hint.
    ASSERT_TRUE(TurnUntil([&] { return States()->GetState() == vbaSTATE_PLAY && prompt->IsActive(); }, 2000))
        << "the tutorial's first hint";
    const moWidget* hint = Widget(vpPanelTutorialPrompt::AREA);
    ASSERT_TRUE(hint && hint->IsVisible()) << "the hint shows in play";
    WaitFade();

    // Escape, Abort mission, OK: the home page.
    Key(SDL_SCANCODE_ESCAPE);
    Turn(3);
    ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_GAME_ABORT_MISSION"));
    Turn(3);
    ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_MOK"));
    ASSERT_TRUE(TurnUntil([&] { return std::string(States()->GetPage().GetText()) == "PAGE_HOME"; }, 400))
        << "the abort leads home";
    WaitFade();
    Turn(2);
    EXPECT_FALSE(hint->IsVisible()) << "the tutorial's hint shows over the home page";
    EXPECT_FALSE(prompt->IsActive());

    ASSERT_NO_FATAL_FAILURE(ClickWidget("BUT_MH_NWCAMP"));
    ASSERT_TRUE(TurnUntil([&] { return std::string(States()->GetPage().GetText()) == "PAGE_CAMPAIGN"; }, 100))
        << "the campaign page";
    WaitFade();
    Turn(2);
    EXPECT_FALSE(hint->IsVisible()) << "the tutorial's hint shows over the campaign page";
}
