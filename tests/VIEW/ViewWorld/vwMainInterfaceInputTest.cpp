// The main interface's keys, console commands and controller events: key releases reach the key
// mapper without modifiers, the interface's twelve key actions, "Mode" and "Camera" typed as console
// lines, network errors and the interface-script calls of widget and camera events.
#include "VIEW/ViewWorld/vwMainInterface.h"

#include "CORE/CoreGameLoop/cglGameClock.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "CORE/CoreKeyMap/ckKeyMapper.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "PLATFORM/System/plKeyboard.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaMessageBox.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include "KXLIB/OverlayWidget/moWidgetEditText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
int g_plainReleases = 0;
int g_shiftReleases = 0;
void OnPlainRelease(uint32_t, void*) { ++g_plainReleases; }
void OnShiftRelease(uint32_t, void*) { ++g_shiftReleases; }
int g_plainPresses = 0;
void OnPlainPress(uint32_t, void*) { ++g_plainPresses; }

// The uids are copied out of the caller's array. The separate call count tells "not called" from
// "called with nothing".
std::vector<uint32_t> g_deleted;
int g_deleteCalls = 0;
void Deleter(void*, const uint32_t* uids, uint32_t count)
{
    ++g_deleteCalls;
    g_deleted.assign(uids, uids + count);
}

// Feeds key messages straight into the interface's static entry point, without a window or a
// message loop. The key file is written first, then the interface is created and loaded with a
// scheduler, whose game clock the pause and speed keys work on. Reports are collected in
// `capture`, and the lines shown to the player in `log`.
class vwMainInterfaceInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories("Data/Config");
        // The last three lines are the tests' own actions. Two of them share the release of "a",
        // with and without Shift, so a test can see which one a release picks.
        std::ofstream("Data/Config/KeyMapper.ini")
            << "ShowRasters KeyDown F8\nEscape KeyDown Esc\nPauseGame KeyDown p\nPauseGame2 KeyDown Pause\n"
               "Delete KeyDown Suppr\nSpeedUp KeyDown Pad+\nSpeedDown KeyDown Pad-\nGrabPlane KeyDown F5\n"
               "GrabGround KeyDown F6\nGrabNormal KeyDown F7\nShowProfile KeyDown F9\nProfileReset KeyDown F12\n"
               "PlainRelease KeyUp a\nShiftRelease KeyUp a +Shift\nPlainPress KeyDown b\n";
        // The command table is shared by the whole process and outlives a test, so it is set up
        // just once.
        if (!kxInstruction::s_GetInstance())
            kxInitDecodeInstruction();
        plResetKeyboard();
        // The press counter is not cleared here; the test that uses it does so itself.
        g_plainReleases = g_shiftReleases = g_deleteCalls = 0;
        g_deleted.clear();
        main = vwMainInterface::s_CreateInstance();
        main->LoadInterfaceData(&scheduler);
        vwMainInterface::s_SetEntityDeleter(&Deleter, nullptr);
    }
    void TearDown() override
    {
        // The deleter is static and would outlast this test, so it is taken out again.
        vwMainInterface::s_SetEntityDeleter(nullptr, nullptr);
        vwMainInterface::s_DestroyInstance();
        plResetKeyboard();
    }
    // A key pressed and released.
    void Press(uint16_t key)
    {
        // Goes down and up with nothing in between, so one call can fire both a KeyDown and a
        // KeyUp action of the same key.
        vwMainInterface::s_OnWindowMessage(1, plWM_KEYDOWN, key, 0x00010001);
        vwMainInterface::s_OnWindowMessage(1, plWM_KEYUP, key, 0x00010001);
    }
    vbaInterfaceEventStack* Events() const { return main->GetServices()->GetEventStack(); }
    int32_t State() const { return main->GetStateManager()->GetState(); }
    // The capture also takes traces and warnings; these are the failures alone, in the order they
    // were reported.
    std::vector<std::string> Failures() const { return capture.Texts(kxERR_FAILED); }

    kxErrorCapture capture{{kxERR_TRACE, kxERR_FAILED, kxERR_WARNING}};
    kxScreenLog log;
    // A member, so it is still alive when TearDown destroys the interface that was given it.
    cglScheduler scheduler;
    vwMainInterface* main = nullptr;
};

TEST_F(vwMainInterfaceInput, AKeyReleasedWithShiftHeldReachesTheKeyMapperWithoutModifiers)
{
    ckKeyMapper* keys = main->GetKeyMapper();
    ASSERT_TRUE(keys->BindAction("PlainRelease", &OnPlainRelease, nullptr));
    ASSERT_TRUE(keys->BindAction("ShiftRelease", &OnShiftRelease, nullptr));
    // Shift is set in the keyboard state without a message of its own, so A's messages are the
    // ones the mapper gets.
    plSetKeyDown(plVK_LSHIFT, true);
    Press('A');
    plSetKeyDown(plVK_LSHIFT, false);
    // Both actions wait for the release of "a". If the modifiers were passed on, the +Shift one
    // would fire instead.
    EXPECT_EQ(g_plainReleases, 1);
    EXPECT_EQ(g_shiftReleases, 0);
}

// Keys typed into a text (a save's name) are the text's: no key action fires meanwhile (the digits
// would recall selection groups).
TEST_F(vwMainInterfaceInput, AKeyTypedIntoATextFiresNoKeyAction)
{
    ckKeyMapper* keys = main->GetKeyMapper();
    ASSERT_TRUE(keys->BindAction("PlainPress", &OnPlainPress, nullptr));
    g_plainPresses = 0;
    // A press before the edit shows that the binding works; without it, the unchanged count below
    // would prove nothing.
    Press('B');
    EXPECT_EQ(g_plainPresses, 1);
    ASSERT_NE(main->GetRoot(), nullptr);
    auto* edit = main->New<moWidgetEditText>();
    ASSERT_GE(main->AddWidget(main->GetRoot(), edit), 0);
    edit->SetVisibleEnabled(true);
    edit->SetSize(50, 20);
    // Edit mode is set on the widget but asked of the interface: one text being edited is enough
    // to hold the key actions back.
    edit->SetEditMode(true);
    ASSERT_TRUE(main->IsEditMode());
    Press('B');
    EXPECT_EQ(g_plainPresses, 1) << "typed, not an action";
    // Ending the edit gives the keys back without binding the action again.
    edit->SetEditMode(false);
    ASSERT_FALSE(main->IsEditMode());
    Press('B');
    EXPECT_EQ(g_plainPresses, 2);
}

TEST_F(vwMainInterfaceInput, EveryKeyActionIsBoundToTheInterface)
{
    for (const char* action : vwMainInterface::KEY_ACTIONS)
    {
        SCOPED_TRACE(action);
        const ckKeyMapElt* binding = main->GetKeyMapper()->FindAction(action);
        ASSERT_NE(binding, nullptr);
        // An action can be present in the key file and still have no callback, so the binding is
        // checked as well as the entry. The user data has to be this interface.
        EXPECT_NE(binding->callback, nullptr);
        EXPECT_EQ(binding->userData, main);
    }
}

TEST_F(vwMainInterfaceInput, FlagKeysToggleOrChooseTheirSetting)
{
    Press(0x77); // F8
    EXPECT_TRUE(main->GetShowRasters());
    Press(0x77);
    EXPECT_FALSE(main->GetShowRasters());
    Press(0x78); // F9
    EXPECT_TRUE(main->GetShowProfile());
    Press(0x7B); // F12: nothing
    EXPECT_TRUE(main->GetShowProfile());

    // F7 turns both flags on. F6 puts the grab on the ground and turns the alignment off. F5
    // clears the ground flag alone, which is why it stands here twice: after F7 the alignment
    // stays true, after F6 it stays false. The rows build on one another, so their order matters.
    const struct
    {
        uint16_t key;
        bool onGround, alignToNormal;
    } grabs[] = {{0x76, true, true}, {0x74, false, true}, {0x75, true, false}, {0x74, false, false}};
    for (const auto& g : grabs)
    {
        SCOPED_TRACE(g.key);
        Press(g.key);
        EXPECT_EQ(main->GetGrabOnGround(), g.onGround);
        EXPECT_EQ(main->GetGrabAlignToNormal(), g.alignToNormal);
    }
}

TEST_F(vwMainInterfaceInput, PauseAndSpeedKeysWorkOnTheGameClockInThePlayState)
{
    cglGameClock* clock = scheduler.GetGameClock();
    // Read, not assumed: the test is about change, whatever the clock starts with.
    const bool paused = clock->IsPaused();
    Press('P'); // no state: nothing
    EXPECT_EQ(clock->IsPaused(), paused);
    Press(plVK_ADD);
    EXPECT_FLOAT_EQ(clock->GetScale(), 1.0f);

    ASSERT_TRUE(main->StartGameInterface(vbaSTATE_PLAY));
    // Read again, because entering the play state may itself have changed the pause.
    const bool running = clock->IsPaused();
    Press('P');
    EXPECT_NE(clock->IsPaused(), running);
    Press(0x13); // Pause
    // P and Pause work on the same flag: what the first toggled, the second toggles back.
    EXPECT_EQ(clock->IsPaused(), running);
    // A network game is never paused by a key.
    ASSERT_TRUE(sbSimuSettings::s_Create());
    sbSimuSettings::s_Get()->networkGame = true;
    Press('P');
    EXPECT_EQ(clock->IsPaused(), running);
    // The settings are shared by the process; left in place, they would make the rest of the test
    // a network game.
    sbSimuSettings::s_Destroy();

    Press(plVK_ADD);
    Press(plVK_ADD);
    // Each press adds 0.01, so two lead from 1.00 to 1.02. Rounding to hundredths keeps float
    // error out of the comparison.
    EXPECT_EQ(std::lround(clock->GetScale() * 100.0f), 102);
    Press(plVK_SUBTRACT);
    EXPECT_EQ(std::lround(clock->GetScale() * 100.0f), 101);
    clock->SetScale(0.0f);
    Press(plVK_SUBTRACT);
    EXPECT_FLOAT_EQ(clock->GetScale(), 0.0f) << "not below 0";
    main->GetStateManager()->SetState(vbaSTATE_BUY, nullptr, 0);
    Press(plVK_ADD);
    // The speed keys work in the buy state too: one step up from 0 gives 0.01.
    EXPECT_EQ(std::lround(clock->GetScale() * 100.0f), 1);
}

TEST_F(vwMainInterfaceInput, EscapeGoesToTheGamePanelInPlayElseReleasesTheInputOwner)
{
    vpPanelGame* game = main->GetGameInterface()->GetMainPanel()->GetPanelGame();
    // Just an address to compare with; nothing reads the value behind it.
    int owner = 0;
    main->GetServices()->SetInputOwner(&owner);
    Press(plVK_ESCAPE); // mode none: nothing
    EXPECT_EQ(main->GetServices()->GetInputOwner(), &owner);
    ASSERT_TRUE(main->StartGameInterface(vbaSTATE_PLAY));
    Press(plVK_ESCAPE);
    // In play the panel takes the key and the owner stays. In the buy state below it is the other
    // way round: the panel's count stands still and the owner is released.
    EXPECT_EQ(game->GetEscapeCount(), 1u);
    EXPECT_EQ(main->GetServices()->GetInputOwner(), &owner);
    main->GetStateManager()->SetState(vbaSTATE_BUY, nullptr, 0);
    Press(plVK_ESCAPE);
    EXPECT_EQ(game->GetEscapeCount(), 1u);
    EXPECT_EQ(main->GetServices()->GetInputOwner(), nullptr);
}

TEST_F(vwMainInterfaceInput, DeleteResetsTheMainPanelAndDeletesTheSelectionOnlyInTheBuyState)
{
    vpMainPanel* panel = main->GetGameInterface()->GetMainPanel();
    // In menu mode the key must not reach the game's panel, so its reset count stays at 0.
    ASSERT_TRUE(main->StartMenuInterface("PAGE_HOME"));
    Press(plVK_DELETE);
    EXPECT_EQ(panel->GetResetCount(), 0u) << "menu mode";
    main->StopMenuInterface(0);
    ASSERT_TRUE(main->StartGameInterface(vbaSTATE_PLAY));
    Events()->PushEntitySelected(7);
    Press(plVK_DELETE);
    EXPECT_EQ(panel->GetResetCount(), 1u);
    // The reset in play empties the selection but must not delete what was selected.
    EXPECT_EQ(g_deleteCalls, 0) << "play state";
    EXPECT_TRUE(main->GetServices()->GetSelectionList().empty()) << "the panel's reset deselects all";
    // Leaving the play state deselects everything too: the selection is made in the buy state.
    main->GetStateManager()->SetState(vbaSTATE_BUY, nullptr, 0);
    Events()->PushEntitySelected(7);
    Events()->PushEntitySelected(9);
    ASSERT_EQ(main->GetServices()->GetSelectionList().size(), 2u);
    Press(plVK_DELETE);
    EXPECT_EQ(panel->GetResetCount(), 2u);
    EXPECT_TRUE(main->GetServices()->GetSelectionList().empty());
    // Both uids arrive although the panel's reset empties the selection. They have to be taken
    // from the list before that reset runs, or the deleter would have nothing to work on.
    EXPECT_EQ(g_deleted, (std::vector<uint32_t>{7, 9}));
}

TEST_F(vwMainInterfaceInput, AResetOfTheInterfaceResetsTheMainPanelInGameModeOnly)
{
    vpMainPanel* panel = main->GetGameInterface()->GetMainPanel();
    ASSERT_TRUE(main->StartMenuInterface("PAGE_CAMPAIGN"));
    main->ResetInterface();
    EXPECT_EQ(panel->GetResetCount(), 0u);
    // Started on another page so that the return to the home page can be seen.
    EXPECT_STREQ(main->GetStateManager()->GetPage().GetText(), "PAGE_HOME");
    main->StopMenuInterface(0);
    ASSERT_TRUE(main->StartGameInterface(vbaSTATE_BRIEFING));
    main->ResetInterface();
    EXPECT_EQ(panel->GetResetCount(), 1u);
    // The reset brings the game from the briefing to the buy state.
    EXPECT_EQ(State(), vbaSTATE_BUY);
    // A page opened over the game (the game menu's options) does not lead to the menu's home page.
    main->GetStateManager()->SetState(vbaSTATE_GENERIC_PAGE, "PAGE_OPTION", 0);
    main->ResetInterface();
    EXPECT_EQ(State(), vbaSTATE_BUY);
}

TEST_F(vwMainInterfaceInput, TheModeAndCameraCommandsTakeOneWordInAnyCase)
{
    kxInstruction* table = kxInstruction::s_GetInstance();
    v3CameraManager* cameras = main->GetCameraManager();
    // Keywords are tried in mixed case. The camera indices are 0 free, 1 dev, 2 play and 3 target.
    // The fourth row leaves the camera at 1, and the failing rows must keep it there. A missing
    // word and one word too many get the same message.
    const struct
    {
        const char* line;
        int32_t camera;      // -1: unchanged
        const char* message; // "" none
    } cases[] = {
        {"Camera play", 2, ""},
        {"Camera FREE", 0, ""},
        {"camera Target", 3, ""},
        {"Camera dev", 1, ""},
        {"Camera", -1, "No mode specified. Command aborted."},
        {"Camera free dev", -1, "No mode specified. Command aborted."},
        {"Camera up", -1, "Unknown camera up"},
        {"Mode", -1, "No mode specified. Command aborted."},
        {"Mode fly", -1, "Unknown mode fly"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const int32_t before = cameras->GetCurrentIndex();
        // The position of the next line to be written. Read before the command runs, it tells
        // afterwards where the message went, or, if it has not moved, that there was none.
        const int32_t slot = log.GetWritePosition();
        table->Execute(kxString(c.line));
        EXPECT_EQ(cameras->GetCurrentIndex(), c.camera < 0 ? before : c.camera);
        if (*c.message)
        {
            EXPECT_STREQ(log.GetText(slot).GetText(), c.message);
            // A message stays for 5 seconds; the 100 ms of slack cover the time that passes
            // between writing and reading.
            EXPECT_NEAR(double(log.GetExpiry(slot) - log.GetTime()), 5000.0, 100.0);
        }
        else
            EXPECT_EQ(log.GetWritePosition(), slot);
    }

    // "Mode" asks for a state through the event stack: it changes at the next update.
    ASSERT_TRUE(main->StartGameInterface(vbaSTATE_NONE));
    // The game mode was started without a view state, because requests are carried out in menu or
    // game mode but not outside them. "dev" stands for the buy state here.
    table->Execute(kxString("Mode DEV"));
    EXPECT_EQ(State(), vbaSTATE_NONE);
    main->Update(nullptr);
    EXPECT_EQ(State(), vbaSTATE_BUY);
    table->Execute(kxString("mode play"));
    main->Update(nullptr);
    EXPECT_EQ(State(), vbaSTATE_PLAY);

    // A network game enters neither editing state: a moved object or a painted cell would exist on
    // this peer alone.
    ASSERT_TRUE(sbSimuSettings::s_Create());
    sbSimuSettings::s_Get()->networkGame = true;
    int32_t slot = log.GetWritePosition();
    table->Execute(kxString("Mode dev"));
    main->Update(nullptr);
    EXPECT_EQ(State(), vbaSTATE_PLAY);
    EXPECT_STREQ(log.GetText(slot).GetText(), vwMainInterface::REFUSED_DEV_MODE);
    slot = log.GetWritePosition();
    // Asked of the state manager directly, without a command: the refusal lies in the manager
    // itself, which returns false, keeps the state and writes its own message.
    EXPECT_FALSE(main->GetStateManager()->SetState(vbaSTATE_OCCUPATION, nullptr, 0));
    EXPECT_EQ(State(), vbaSTATE_PLAY);
    EXPECT_STREQ(log.GetText(slot).GetText(), vwStateManager::REFUSED_OCCUPATION);
    // Without these settings the game no longer counts as a network game, so the same call now
    // succeeds.
    sbSimuSettings::s_Destroy();
    EXPECT_TRUE(main->GetStateManager()->SetState(vbaSTATE_OCCUPATION, nullptr, 0));
    EXPECT_EQ(State(), vbaSTATE_OCCUPATION) << "alone it is entered";
}

TEST_F(vwMainInterfaceInput, ALostConnectionIsShownAndLeavesTheGameExceptOnTheSessionPage)
{
    // A reader of its own, so each count takes in what was pushed since the last one and takes
    // nothing from the interface's readers.
    const uint32_t reader = Events()->AllocConsumer();
    // Reads to the end of the stack and counts the requests to leave. Events pushed by the state
    // changes are read past, so they do not spill into the next case.
    auto leaves = [&] {
        int n = 0;
        for (wbEvent* e = Events()->GetNext(reader, nullptr); e; e = Events()->GetNext(reader, e))
            n += e->type == vbaEVENT_ABANDON;
        return n;
    };
    // Code 2 reports a lost connection and code 0 a lost server; 1 and 5 do nothing. On the
    // session and lobby pages even 2 and 0 stay silent, and the page name is matched in any case.
    // The last row shows that another page gives no such exemption.
    const struct
    {
        intptr_t code;
        const char* page; // null: the play state
        const char* message;
        int leaves;
    } cases[] = {
        {2, nullptr, "&ConnectionLost", 1},
        {0, nullptr, "&ServerLost", 1},
        {1, nullptr, "", 0},
        {2, "page_network_session", "", 0},
        {0, "PAGE_NETWORK_LOBBY", "", 0}, // a join that failed there: the lobby tells it
        {5, nullptr, "", 0},
        {2, "PAGE_HOME", "&ConnectionLost", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        // Without this, the key left by an earlier case could pass for the answer of the current
        // one.
        main->ClearLastMessage();
        if (c.page)
            main->GetStateManager()->SetState(vbaSTATE_GENERIC_PAGE, c.page, 0);
        else
            main->GetStateManager()->SetState(vbaSTATE_PLAY, nullptr, 0);
        vbaInterfaceEvent error(vbaEVENT_NETWORK_ERROR, c.code);
        main->HandleControllerEvent(&error);
        EXPECT_STREQ(main->GetLastMessageKey().GetText(), c.message);
        EXPECT_EQ(leaves(), c.leaves);
        vbaMessageBox* box = main->GetServices()->GetMessageBox();
        ASSERT_NE(box, nullptr);
        // The box is up exactly when a message is expected, and is then of the plain information
        // kind.
        EXPECT_EQ(box->IsActive(), *c.message != 0);
        if (box->IsActive())
            EXPECT_EQ(box->GetType(), vwMainInterface::MESSAGE_INFORMATION);
        // Closed by hand so that the next case does not find it still open.
        box->Activate(false);
    }
    // The update keeps events until their readers have read them; a reader left behind would hold
    // them back.
    Events()->FreeConsumer(reader);
}

TEST_F(vwMainInterfaceInput, WidgetAndCameraEventsRunTheMissionsInterfaceScript)
{
    std::ofstream("ui.mis") << "[INTERFACE_SCRIPT]\nOnWidgetActionDown=Down\nOnWidgetActionUp=Up\n"
                               "OnWidgetOverRoll=Over\nOnWidgetVisible=Shown\nOnWidgetEnable=Enabled\n"
                               "OnCameraMove=Moved\nOnCameraRotate=Turned\nOnCameraZoom=Zoomed\n";
    // Both static tables are set up before the mission settings are created and loaded.
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    sbMissionSettings* settings = sbMissionSettings::s_Create();
    (void)settings->Load("ui.mis");
    // Drops whatever the load reported, so that the list compared below holds the reports of the
    // events alone.
    capture.Clear();
    // Relies on the eight event types having consecutive values in the order of the script's keys.
    // A type inserted between them would change the list of reports. The camera events are given
    // the root widget as well.
    for (int32_t type = vbaEVENT_WIDGET_ACTION_DOWN; type <= vbaEVENT_CAMERA_ZOOM; ++type)
    {
        vbaInterfaceEvent event(type, reinterpret_cast<intptr_t>(main->GetRoot()));
        main->HandleControllerEvent(&event);
    }
    sbMissionSettings::s_Destroy();
    // No script is loaded: each call names the function it looked for.
    EXPECT_EQ(Failures(), (std::vector<std::string>{
                              "Script function 'Down' not found for widget action down",
                              "Script function 'Up' not found for widget action up",
                              "Script function 'Over' not found for widget overroll",
                              "Script function 'Shown' not found for widget visible",
                              "Script function 'Enabled' not found for widget enable",
                              "Script function 'Moved' not found for camera move callback",
                              "Script function 'Turned' not found for camera rotate callback",
                              "Script function 'Zoomed' not found for camera zoom callback",
                          }));
}

// A click handler may delete the widget it was called for (a closing page's button) before the
// interface reads the widget's events: the events name the widget, they do not point at it.
TEST_F(vwMainInterfaceInput, AWidgetDeletedBeforeItsEventsAreReadIsStillNamed)
{
    std::ofstream("ui.mis") << "[INTERFACE_SCRIPT]\nOnWidgetActionDown=Down\nOnWidgetVisible=Shown\n";
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    sbMissionSettings* settings = sbMissionSettings::s_Create();
    (void)settings->Load("ui.mis");
    ASSERT_NE(moWidget::s_GetHooks().onButtonDown, nullptr) << "the services' widget hooks";
    // Events may already be waiting, so the two new ones are found by their position from here.
    const uint32_t before = Events()->GetCount();
    // Not placed under the interface's root, so the test deletes it itself.
    auto* button = new moWidget;
    button->SetName("BUT_CLOSE_PAGE");
    T_MO_INPUT_STATE input{};
    // Calls the services' hook the way a press would; it pushes the first of the two events.
    EXPECT_TRUE(moWidget::s_GetHooks().onButtonDown(button, MO_ACTION_PRIMARY, input));
    // Flipped, not set, so that it is a real change whatever the initial visibility; this pushes
    // the second event.
    button->SetVisible(!button->IsVisible());
    delete button;
    // Exactly two: the press and the change of visibility. Deleting the widget neither adds an
    // event nor takes one away.
    ASSERT_EQ(Events()->GetCount(), before + 2);
    capture.Clear();
    for (uint32_t i = before; i < before + 2; ++i)
    {
        wbEvent* event = Events()->Get(i);
        // The widget is gone by now, so the name has to come from the event's own text.
        EXPECT_STREQ(vbaInterfaceEvent::s_From(event)->GetText().GetText(), "BUT_CLOSE_PAGE");
        main->HandleControllerEvent(event);
    }
    sbMissionSettings::s_Destroy();
    EXPECT_EQ(Failures(), (std::vector<std::string>{"Script function 'Down' not found for widget action down",
                                                    "Script function 'Shown' not found for widget visible"}));
}
} // namespace
