// The game menu on a widget tree made in code, with the message box it asks through: opening pauses
// a single-player game, the tutorial and network games keep running without Save and Replay briefing,
// each button's request, the confirmations of abort and exit, and Escape in the game panel.
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewPanel/vpPanelGameMenu.h"

#include "CORE/CoreGameLoop/cglGameClock.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaMessageBox.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmMenuFlags.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/CORE/CoreGameLoop/cglTestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Codes the exit handler was called with, in call order. The handler set in SetUp captures
// nothing, so it can only reach storage outside the fixture. SetUp empties the list, so no test
// sees the codes of the one before.
std::vector<int32_t> g_exits;

class vpGameMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_exits.clear();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        widgets = std::make_unique<moWidgetManager>();
        ASSERT_TRUE(widgets->Init());
        workspace = Make<moWidget>(widgets->GetRoot(), "WID_WORKSPACE");
        moWidget* box = Make<moWidget>(widgets->GetRoot(), "WID_MESSAGEBOX");
        Make<moWidget>(box, "WID_MESSAGEBOX_ICON");
        Make<moWidgetListBox>(box, "LIS_MESSAGEBOX_TEXTWRAP");
        ok = Make<moWidget>(box, "BUT_MOK");
        cancel = Make<moWidget>(box, "BUT_MCANC");
        menuWidget = Make<moWidget>(widgets->GetRoot(), vpPanelGameMenu::MENU);
        for (const char* name : {vpPanelGameMenu::RESUME, vpPanelGameMenu::REPLAY_BRIEFING, vpPanelGameMenu::ABORT,
                                 vpPanelGameMenu::SAVE, vpPanelGameMenu::OPTIONS, vpPanelGameMenu::EXIT})
            Make<moWidget>(menuWidget, name);
        // The services are made once the message box widgets stand in the tree, and the event
        // stack and the clock must be in place before the game panel is built below.
        services.Create();
        services.Init(nullptr);
        services.SetGameClock(&clock);
        // A consumer of the test's own: Pushed reads the event stack through it.
        reader = services.GetEventStack()->AllocConsumer();
        ASSERT_TRUE(sbSimuSettings::s_Create());
        // A mission name other than "TUTORIAL" together with no network game is the case in which
        // opening the menu pauses, so tests that don't set a mission can expect a paused clock.
        sbMissionSettings::s_Create()->missionName = "Harbour";
        // Takes the place of the real exit, so a confirmed exit leaves a code in the list and the
        // test goes on to check it.
        vpPanelGameMenu::s_SetExitHandler([](int32_t code) { g_exits.push_back(code); });
        ASSERT_TRUE(game.Build());
        // Escape opens the menu only while the game panel is active, so the tests start from an
        // active panel and a running clock.
        game.Activate(true);
        clock.Resume();
    }
    void TearDown() override
    {
        vpPanelGameMenu::s_SetExitHandler(nullptr);
        sbMissionSettings::s_Destroy();
        sbSimuSettings::s_Destroy();
        services.Release();
        // Clears only the global access to the manager. The fixture's unique_ptr still owns it
        // until the members are destroyed after TearDown, when the panel and the services go
        // before it.
        moWidgetManager::s_Set(nullptr);
    }
    // Makes a widget, hangs it under the parent and names it, since the panels and the tests find
    // widgets by name. It starts visible and enabled, so a widget found hidden later was hidden by
    // the code under test. The 100 by 20 size matters to the row test, which sets only the
    // buttons' positions. The pointer returned is not the caller's to delete.
    template <class W> W* Make(moWidget* parent, const char* name)
    {
        W* widget = widgets->New<W>();
        EXPECT_GE(widgets->AddWidget(parent, widget), 0);
        widget->SetName(name);
        widget->SetVisibleEnabled(true);
        widget->SetSize(100, 20);
        return widget;
    }
    // Calls the button's callback directly instead of sending a mouse click through the manager,
    // so hidden and disabled buttons can be pressed too; the tests use this to press a button of a
    // closed menu. The callback must return true even when the press has no effect.
    static void Press(const char* name, E_MO_ACTION action = MO_ACTION_PRIMARY)
    {
        moWidget* button = moWidgetManager::s_Get()->FindWidget(name);
        ASSERT_NE(button, nullptr) << name;
        T_MO_INPUT_STATE input{};
        EXPECT_TRUE(button->GetCallbacks()->onButtonDown(button, action, input)) << "every press is handled";
    }
    // Presses a button of the message box by pointer. Unlike Press it doesn't check whether the
    // press was handled; the tests look at what the answer led to.
    static void Answer(moWidget* button)
    {
        T_MO_INPUT_STATE input{};
        button->GetCallbacks()->onButtonDown(button, MO_ACTION_PRIMARY, input);
    }
    // The interface events pushed since the last call, as "type:state text" (the widget hooks' own
    // visibility and enable events left out).
    std::vector<std::string> Pushed()
    {
        std::vector<std::string> out;
        vbaInterfaceEventStack* events = services.GetEventStack();
        for (wbEvent* e = events->GetNext(reader, nullptr); e; e = events->GetNext(reader, e))
            if (e->type != vbaEVENT_WIDGET_VISIBLE && e->type != vbaEVENT_WIDGET_ENABLE)
                out.push_back(std::to_string(e->type) + ":" + (e->type == vbaEVENT_CHANGE_STATE ? std::to_string(e->argument1) : "") +
                          e->text1.GetText());
        return out;
    }
    bool Shown(const char* name) const { return widgets->FindWidget(name)->IsVisible(); }
    vpPanelGameMenu* Menu() { return game.GetGameMenu(); }

    std::unique_ptr<moWidgetManager> widgets;
    vbaServices services; // after the manager: goes first
    // Declared before the clock, which is constructed with its address, so it is there first and
    // is destroyed after it.
    cglTestClock source;
    cglGameClock clock{&source};
    vpPanelGame game;
    uint32_t reader = 0;
    moWidget* workspace = nullptr;
    moWidget* menuWidget = nullptr;
    moWidget* ok = nullptr;
    moWidget* cancel = nullptr;
};

TEST_F(vpGameMenu, OpeningPausesASinglePlayerGameTheTutorialAndNetworkGamesRunOn)
{
    EXPECT_FALSE(menuWidget->IsVisible()) << "hidden once built";
    // The one flag stands for three expectations: where the clock pauses, Save and Replay briefing
    // show as well, and where it runs on both are hidden.
    const struct
    {
        const char* mission;
        bool network;
        bool pauses;
    } cases[] = {{"Harbour", false, true}, {"TUTORIAL", false, false}, {"Harbour", true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mission << " network " << c.network);
        // Mission and network mode change while the menu is closed, so each opening has to look at
        // them afresh instead of keeping what held when the panel was built.
        sbMissionSettings::s_GetInstance()->missionName = c.mission;
        sbSimuSettings::s_Get()->networkGame = c.network;
        game.OnEscape();
        EXPECT_TRUE(game.IsGameMenuShown());
        EXPECT_TRUE(menuWidget->IsVisible());
        EXPECT_FALSE(workspace->IsEnabled()) << "no click reaches the world";
        EXPECT_EQ(clock.IsPaused(), c.pauses);
        EXPECT_EQ(Shown(vpPanelGameMenu::SAVE), c.pauses);
        EXPECT_EQ(Shown(vpPanelGameMenu::REPLAY_BRIEFING), c.pauses);
        game.OnEscape();
        EXPECT_FALSE(game.IsGameMenuShown());
        EXPECT_FALSE(menuWidget->IsVisible());
        EXPECT_TRUE(workspace->IsEnabled());
        EXPECT_FALSE(clock.IsPaused());
    }
}

// The buttons a game does not offer leave no gap: those shown fill the laid-out rows from the top in
// their order and the menu ends below the last; a game that offers them all shows the menu as laid out.
TEST_F(vpGameMenu, TheButtonsShownFillTheRowsFromTheTopAndTheMenuEndsBelowThem)
{
    // The order from top to bottom, which differs from the order SetUp makes the widgets in: there
    // Abort comes before Save. The rows must follow the positions and not the order of creation.
    const char* laidOut[] = {vpPanelGameMenu::RESUME, vpPanelGameMenu::REPLAY_BRIEFING, vpPanelGameMenu::SAVE,
                             vpPanelGameMenu::OPTIONS, vpPanelGameMenu::ABORT, vpPanelGameMenu::EXIT};
    menuWidget->Move(0, 0, false);
    menuWidget->SetSize(240, 380);
    // Rows start at 60 and are 50 apart, so the six buttons stand at 60, 110, 160, 210, 260 and
    // 310. The last ends at 330, which leaves 50 below it in a menu 380 high. The tutorial loses
    // two rows: its last button stands at 210 and the menu is 380 - 2 * 50 = 280 high.
    for (int i = 0; i < 6; ++i)
        widgets->FindWidget(laidOut[i])->Move(20, 60.0f + 50.0f * float(i), false);
    // SetUp built the panel before the rows were placed, so it is built again to take up this
    // layout.
    ASSERT_TRUE(Menu()->Build());
    const struct
    {
        const char* mission;
        std::vector<const char*> rows; // the shown buttons, from the top
        float height;
    } cases[] = {
        {"TUTORIAL", {vpPanelGameMenu::RESUME, vpPanelGameMenu::OPTIONS, vpPanelGameMenu::ABORT, vpPanelGameMenu::EXIT}, 280},
        {"Harbour", {laidOut[0], laidOut[1], laidOut[2], laidOut[3], laidOut[4], laidOut[5]}, 380},
    };
    // The tutorial comes first, so the second case also shows that a shortened menu gets its full
    // height and its rows back.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mission);
        sbMissionSettings::s_GetInstance()->missionName = c.mission;
        Menu()->Activate(true);
        EXPECT_EQ(menuWidget->GetHeight(), c.height);
        for (size_t row = 0; row < c.rows.size(); ++row)
        {
            const moWidget* button = widgets->FindWidget(c.rows[row]);
            EXPECT_TRUE(button->IsVisible()) << c.rows[row];
            // Measured from the menu's own top edge, so the check holds wherever the menu is
            // placed on the screen.
            EXPECT_EQ(button->GetY() - menuWidget->GetY(), 60.0f + 50.0f * float(row)) << c.rows[row];
        }
        Menu()->Activate(false);
    }
}

TEST_F(vpGameMenu, ClosingResumesTheClockEvenWhenThePlayerHadPausedIt)
{
    // The pause is there before the menu opens. Closing does not bring that earlier state back:
    // the clock runs afterwards in any case.
    clock.Pause();
    Menu()->Activate(true);
    EXPECT_TRUE(clock.IsPaused());
    Press(vpPanelGameMenu::RESUME);
    EXPECT_FALSE(Menu()->IsActive());
    EXPECT_FALSE(clock.IsPaused());
}

TEST_F(vpGameMenu, EachButtonMakesItsRequestAndOnlyThePrimaryButtonOfAnOpenMenuActs)
{
    const struct
    {
        const char* button;
        std::vector<std::string> pushed;
        bool keepsSelection; // play is left with the player's selection kept
    } cases[] = {
        {vpPanelGameMenu::RESUME, {}, false},
        {vpPanelGameMenu::REPLAY_BRIEFING, {"6:1"}, false},
        {vpPanelGameMenu::SAVE, {"6:5PAGE_LOADGAME"}, true},
        {vpPanelGameMenu::OPTIONS, {"6:5PAGE_OPTION"}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        vmMenuFlags::s_keepSelectionInPlay = false;
        // Drops the events of earlier steps. Anything the press on the closed menu pushed would
        // then turn up in the comparison below and fail it.
        Pushed();
        Press(c.button); // closed: nothing
        Menu()->Activate(true);
        Press(c.button, MO_ACTION_DRAG);
        EXPECT_TRUE(Menu()->IsActive()) << "secondary button";
        Press(c.button);
        EXPECT_FALSE(Menu()->IsActive());
        EXPECT_FALSE(clock.IsPaused()) << "the clock runs before the next page shows";
        EXPECT_EQ(Pushed(), c.pushed);
        EXPECT_EQ(vmMenuFlags::s_keepSelectionInPlay, c.keepsSelection);
    }
    // The flag is static and outlives the fixture, so it is put back for the tests that follow.
    vmMenuFlags::s_keepSelectionInPlay = false;
}

TEST_F(vpGameMenu, NoToAConfirmationKeepsTheMenuOpenAndTheGamePausedYesActs)
{
    // Abort asks for its end through an event, while exit pushes none and calls the exit handler
    // with code 0.
    const struct
    {
        const char* button;
        std::vector<std::string> pushedOnYes;
        std::vector<int32_t> exits;
    } cases[] = {{vpPanelGameMenu::ABORT, {"24:"}, {}}, {vpPanelGameMenu::EXIT, {}, {0}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        Menu()->Activate(true);
        Pushed();
        Press(c.button);
        EXPECT_FALSE(menuWidget->IsEnabled()) << "while the box asks";
        ASSERT_TRUE(services.GetMessageBox()->IsActive());
        Answer(cancel);
        EXPECT_TRUE(Menu()->IsActive());
        EXPECT_TRUE(menuWidget->IsEnabled());
        EXPECT_TRUE(clock.IsPaused());
        EXPECT_TRUE(Pushed().empty());
        EXPECT_TRUE(g_exits.empty());

        // Asks a second time in the same opening, so a No must leave the box ready to be used
        // again.
        Press(c.button);
        Answer(ok);
        EXPECT_FALSE(menuWidget->IsVisible() || menuWidget->IsEnabled()) << "a closed menu takes no mouse";
        EXPECT_FALSE(Menu()->IsActive());
        EXPECT_EQ(Pushed(), c.pushedOnYes);
        EXPECT_EQ(g_exits, c.exits);
        g_exits.clear();
    }
}

// A single Escape both stops the scene and resumes the clock, and it is used up by that: the menu
// stays closed.
TEST_F(vpGameMenu, EscapeStopsAPlayingCutSceneAndResumesAPausedClockBeforeTheMenu)
{
    game.GetCutScene()->Activate(true, "Scene");
    clock.Pause();
    game.OnEscape();
    EXPECT_FALSE(game.GetCutScene()->IsActive());
    EXPECT_FALSE(clock.IsPaused());
    EXPECT_FALSE(game.IsGameMenuShown());
    game.Activate(false);
    game.OnEscape();
    EXPECT_FALSE(game.IsGameMenuShown()) << "only while the game panel is active";
}
} // namespace
