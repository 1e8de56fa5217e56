// The main controller: its set-up, the game it creates with and without the menu, the game steps, the
// events it handles, the task lists and the fire-station units of a mission start.
#include "tests/APPLI/AppliMain/amaControllerFixture.h"

#include "APPLI/AppliData/adtGameData.h"
#include "CORE/CoreCommand/ccmCommandHistory.h"
#include "CORE/CoreGameLoop/cglSClientSlot.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "NETWORK/NetAppli/netaNetworkController.h"
#include "NETWORK/NetAppli/netaUtils.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "PLATFORM/Window/plWindow.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewMenu/vmPageLoading.h"
#include "WORLD/WorldBase/wbUIDController.h"

#include <gtest/gtest.h>

#include <cmath>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Wraps every task of a scheduler so that running it logs its name before the task's own body runs.
class TaskLog
{
public:
    // Sizes the vector before the loop because every slot keeps a pointer to its record: growing
    // it later would move the records and leave the slots pointing at old memory. The wrapping is
    // not undone, so the log has to outlive the frames that run through it.
    explicit TaskLog(cglScheduler* scheduler)
    {
        m_records.resize(static_cast<size_t>(scheduler->GetTaskCount()));
        for (int32_t i = 0; i < scheduler->GetTaskCount(); ++i)
        {
            cglSClientSlot* slot = scheduler->GetTask(i);
            Record& record = m_records[static_cast<size_t>(i)];
            // The slot's own callback and context are saved before the next two lines replace
            // them; s_Run needs both to carry the task on.
            record = Record{slot->callback, slot->context, slot->name.GetText(), &names};
            slot->callback = &s_Run;
            slot->context = &record;
        }
    }
    // Names in the order the tasks ran, added to by each frame; a test clears it between frames to
    // see one frame alone.
    std::vector<std::string> names;

private:
    // What one wrapped slot needs: its original call, its name copied as text, and the list shared
    // by the records of this log.
    struct Record
    {
        cglTaskCallback callback;
        void* context;
        std::string name;
        std::vector<std::string>* log;
    };
    // Static, because a task callback is a plain function pointer; the record arrives as the
    // context. The name is logged before the call, so the list shows the order in which tasks
    // start, and the task gets back the context it was registered with.
    static void s_Run(const cglSFrameInfo* frame, void* context)
    {
        auto* record = static_cast<Record*>(context);
        record->log->push_back(record->name);
        record->callback(frame, record->context);
    }
    std::vector<Record> m_records;
};

// Filters the scheduler's list by the kind of task and keeps its order. The flag is compared with
// 0 first, so any nonzero value counts as a fixed step.
std::vector<std::string> TaskNames(cglScheduler* scheduler, bool fixedStep)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < scheduler->GetTaskCount(); ++i)
        if ((scheduler->GetTask(i)->fixedStep != 0) == fixedStep)
            names.push_back(scheduler->GetTask(i)->name.GetText());
    return names;
}

// One frame of the controller after enough real time for a step of `step` seconds (0: none due).
void RunFrame(amaMainController& controller, bool stepDue)
{
    cglScheduler* scheduler = controller.GetScheduler();
    // After the 3 ms pause a step of one microsecond is long overdue, while a step of 1000 seconds
    // is far from due. This replaces the step the game's task list chose, so it has to happen
    // again before each frame.
    scheduler->SetStep(stepDue ? 0.000001f : 1000.0f, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    controller.Frame();
}
} // namespace

class amaMainControllerTest : public amaControllerFixture
{
};

// The same fixture with the menu switched off, so that game creation takes the path without it.
class amaMainControllerWithoutMenuTest : public amaControllerFixture
{
protected:
    bool UseMenu() const override { return false; }
};

// ---------------------------------------------------------------------------------------------------
// Set-up and game creation
// ---------------------------------------------------------------------------------------------------

TEST_F(amaMainControllerTest, InitializeSetsTheUniqueIdRangesAndTheGlobalScheduler)
{
    wbUIDController* uids = wbUIDController::s_Get();
    ASSERT_NE(uids, nullptr);
    ASSERT_EQ(uids->GetGroupCount(), 4);
    // The expected ranges by group index. They do not overlap: 1000 to 2000, then group 3 from
    // 10000 to 0xF0000 (983040), then group 1 from 1000000 to 0x4C0000 (4980736), then group 2
    // from 5000000 up. An identifier therefore shows which group it came from.
    const struct
    {
        uint32_t first;
        uint32_t max;
    } ranges[] = {{1000, 2000}, {1000000, 0x4C0000}, {5000000, 0xFFFFFFF0u}, {10000, 0xF0000}};
    for (int32_t g = 0; g < 4; ++g)
    {
        SCOPED_TRACE(g);
        EXPECT_EQ(uids->GetGroup(g)->firstUID, ranges[g].first);
        EXPECT_EQ(uids->GetGroup(g)->maxUID, ranges[g].max);
    }
    EXPECT_EQ(amaGlobalScheduler, controller->GetScheduler());
    EXPECT_EQ(controller->GetNewestVersion(), 18u);
    EXPECT_EQ(controller->GetOldestVersion(), 2u);
    ASSERT_NE(controller->GetCommandHistory(), nullptr);
    // The depth handed to Initialize arrives unchanged in the command history, like the two
    // version numbers above.
    EXPECT_EQ(controller->GetCommandHistory()->GetDepth(), 20);
    EXPECT_EQ(Interface(), vwMainInterface::s_GetInstance());
}

TEST_F(amaMainControllerTest, CreatingTheGameWithTheMenuStartsTheVideoPageWithTheMenuTasks)
{
    // Creating the game with the menu leaves the step at the reset value, yet the interface is
    // already in menu mode and shows the video page.
    EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_RESET);
    EXPECT_EQ(Interface()->GetMode(), vwMainInterface::MODE_MENU);
    EXPECT_EQ(States()->GetState(), vbaSTATE_GENERIC_PAGE);
    EXPECT_STREQ(States()->GetPage().GetText(), "PAGE_VIDEO");
    EXPECT_EQ(Interface()->GetServices()->GetWorldManager(), world);
    ASSERT_NE(controller->GetNetworkController(), nullptr);
    EXPECT_NE(controller->GetNetworkController()->GetSessionManager(), nullptr);
    EXPECT_NE(controller->GetScriptManager(), nullptr);
    EXPECT_NE(controller->GetGameData(), nullptr);
    EXPECT_NE(controller->GetEventConsumer(), 0u);
    EXPECT_TRUE(TaskNames(controller->GetScheduler(), true).empty()) << "the menu steps nothing";
    // The menu's list has five tasks and puts Network last; the game's list runs it right after
    // ViewUpdate.
    EXPECT_EQ(TaskNames(controller->GetScheduler(), false),
              (std::vector<std::string>{"ViewUpdate", "Display", "Sound", "ViewRender", "Network"}));
}

TEST_F(amaMainControllerWithoutMenuTest, CreatingTheGameWithoutTheMenuRunsTheEmptyMission)
{
    // Without the menu the empty mission is loaded at once: the level exists, the play camera is
    // current and the twelve game tasks are installed.
    EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_EMPTY_MISSION);
    EXPECT_EQ(Interface()->GetMode(), vwMainInterface::MODE_GAME);
    EXPECT_EQ(controller->GetScheduler()->GetTaskCount(), 12);
    EXPECT_STREQ(controller->GetCurrentFileName().GetText(), "Data\\Design\\Mission\\mission_empty.mis");
    EXPECT_STREQ(world->GetMission().GetText(), "Data\\Design\\Mission\\mission_empty.mis");
    EXPECT_TRUE(world->IsLevelCreated());
    EXPECT_EQ(wbGlobalSettings::s_Get()->saveGameMode, 0);
    EXPECT_EQ(v3CameraManager::s_GetInstance()->GetCurrentIndex(), amaMainController::CAMERA_PLAY);
    EXPECT_EQ(Interface()->GetMissionStarts(), 1u);
    const std::vector<int32_t> queued = QueuedTypes();
    ASSERT_FALSE(queued.empty());
    // The event is still waiting in the queue, since no frame has run. Its handling, with the
    // choice of camera and state, belongs to a later HandleEvents.
    EXPECT_EQ(queued.back(), vbaEVENT_BRIEFING_DONE);
}

TEST_F(amaMainControllerTest, ConnectingAndHostingGoThroughTheSessionManager)
{
    netgSessionManager* session = controller->GetNetworkController()->GetSessionManager();
    EXPECT_TRUE(controller->Connect("127.0.0.1:1", "Player"));
    EXPECT_STREQ(session->GetServerAddress().GetText(), "IP:127.0.0.1:1:28999");
    EXPECT_FALSE(session->IsServerRunning());
    // A port of the system's choice: the game's own may be taken on a shared machine.
    EXPECT_TRUE(controller->CreateServer("127.0.0.1:0", "Player"));
    EXPECT_TRUE(session->IsServerRunning());
}

// ---------------------------------------------------------------------------------------------------
// Task lists
// ---------------------------------------------------------------------------------------------------

TEST_F(amaMainControllerTest, TheGameTaskListInstalledTwiceHoldsTwelveTasks)
{
    // The second call must replace the first list and not add to it: 4 step tasks and 8 frame
    // tasks make 12, where adding would give 24.
    controller->RegisterGameLoop();
    controller->RegisterGameLoop();
    cglScheduler* scheduler = controller->GetScheduler();
    ASSERT_EQ(scheduler->GetTaskCount(), 12);
    EXPECT_EQ(TaskNames(scheduler, true), (std::vector<std::string>{"World", "IA", "ScriptSim", "Simu"}));
    EXPECT_EQ(TaskNames(scheduler, false),
              (std::vector<std::string>{"ViewUpdate", "Network", "ScriptVM", "Anims", "Display", "Sound", "NetworkP",
                                        "ViewRender"}));
}

TEST_F(amaMainControllerTest, TheGameTaskListTakesItsStepFromTheSimulationRate)
{
    // The step is one second divided by the rate: 25 steps a second give 0.04, and 10 give 0.1.
    const struct
    {
        const char* rate;
        float step;
    } cases[] = {{"25", 0.04f}, {"10", 0.1f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        wpProperty* property = nullptr;
        ASSERT_TRUE(world->GetPropertySet()->FindProperty(&property, "SIM", "SimFramesPerSecond"));
        const kxString text(c.rate);
        ASSERT_TRUE(property->FromString(&text));
        // A step that neither row expects, so the value checked below must come from
        // RegisterGameLoop.
        controller->GetScheduler()->SetStep(1.0f, 5);
        controller->RegisterGameLoop();
        EXPECT_FLOAT_EQ(controller->GetScheduler()->GetStep(), c.step);
    }
}

TEST_F(amaMainControllerTest, AGameFrameRunsTheStepTasksFirstThenTheFrameTasks)
{
    controller->RegisterGameLoop();
    world->SetPause(false);
    // Made after the list is registered, because registering again would put the original
    // callbacks back and the log would stay empty.
    TaskLog log(controller->GetScheduler());
    RunFrame(*controller, true);
    EXPECT_EQ(log.names, (std::vector<std::string>{"World", "IA", "ScriptSim", "Simu", "ViewUpdate", "Network",
                                                   "ScriptVM", "Anims", "Display", "Sound", "NetworkP",
                                                   "ViewRender"}));
    // Clears the first frame's names. With no step due, the second frame must run the eight frame
    // tasks alone and in the same order.
    log.names.clear();
    RunFrame(*controller, false);
    EXPECT_EQ(log.names, (std::vector<std::string>{"ViewUpdate", "Network", "ScriptVM", "Anims", "Display", "Sound",
                                                   "NetworkP", "ViewRender"}));
    // The frame tasks reached their managers.
    EXPECT_EQ(Interface()->GetRenderCount(), 2u);
    // Two frames, one with a step and one without, give two calls: the display and the network run
    // once a frame and do not depend on steps.
    EXPECT_EQ(world->GetDisplayManager()->GetFrameCount(), 2u);
    EXPECT_EQ(controller->GetNetworkController()->GetUpdateCount(), 2u);
}

TEST_F(amaMainControllerTest, AMenuFrameStepsNothingEvenWhenAStepIsDue)
{
    // The world runs and a step is due, so neither a pause nor the clock can be the reason that no
    // step task appears.
    world->SetPause(false);
    TaskLog log(controller->GetScheduler());
    RunFrame(*controller, true);
    EXPECT_EQ(log.names, (std::vector<std::string>{"ViewUpdate", "Display", "Sound", "ViewRender", "Network"}));
}

// ---------------------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------------------

TEST_F(amaMainControllerTest, EveryEventReadIsHandedToTheInterfaceKnownOrNot)
{
    // A type with no handler of its own comes first, followed by a deselection, a request to
    // return to play and a widget event with a pointer as its argument. The four must reach the
    // interface, the last of them type 13.
    Events()->PushEvent(99, 0);
    Events()->PushEntityDeselected(5000001);
    Events()->PushBackToPlay();
    Events()->PushEvent(13, reinterpret_cast<intptr_t>(Interface()->GetRoot())); // a widget pressed
    controller->HandleEvents();
    EXPECT_EQ(Interface()->GetControllerEventCount(), 4u);
    EXPECT_EQ(Interface()->GetLastControllerEvent(), 13);
    controller->HandleEvents(); // each event once
    EXPECT_EQ(Interface()->GetControllerEventCount(), 4u);
}

TEST_F(amaMainControllerTest, ClosingAPageReturnsToThePlayState)
{
    // Opens a page first, so that the play state afterwards can only come from the event.
    States()->SetState(vbaSTATE_GENERIC_PAGE, "PAGE_LOADGAME", 0);
    Events()->PushBackToPlay();
    controller->HandleEvents();
    EXPECT_EQ(States()->GetState(), vbaSTATE_PLAY);
}

TEST_F(amaMainControllerTest, TheEndOfTheBriefingChoosesTheCameraAndStateByTheRunMode)
{
    const struct
    {
        int32_t runMode;
        int32_t camera;
        int32_t state;
    } cases[] = {{1, amaMainController::CAMERA_BUY, vbaSTATE_BUY}, {0, amaMainController::CAMERA_PLAY, vbaSTATE_PLAY}};
    // Run mode 1 leads to the buy camera and buy state, run mode 0 to the play camera and play
    // state.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.runMode);
        sbSimuSettings::s_Get()->runMode = c.runMode;
        Events()->PushBriefingDone(nullptr);
        controller->HandleEvents();
        EXPECT_EQ(v3CameraManager::s_GetInstance()->GetCurrentIndex(), c.camera);
        // HandleEvents switches the camera at once but queues the change of state as a new event,
        // so the state is checked only after the interface's update.
        wbEvent* last = Events()->Get(Events()->GetCount() - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->type, vbaEVENT_CHANGE_STATE);
        EXPECT_EQ(last->argument1, c.state);
        // The state manager carries the request out in the next interface update.
        Interface()->Update(nullptr);
        EXPECT_EQ(States()->GetState(), c.state);
    }
}

// Only a controller that was given a window can ask it to close, so this test creates a window and
// a new controller for it. Without a video driver there is no window, and the test is skipped.
TEST_F(amaMainControllerTest, TheQuitEventAsksTheMainWindowToClose)
{
    plWindowDesc desc;
    desc.width = 64;
    desc.height = 48;
    const uint32_t window = plCreateWindow(desc);
    if (window == 0)
        GTEST_SKIP() << "no video driver";
    // Destroyed before the new controller is built: assigning alone would build the second while
    // the first is alive, and both use the same static objects.
    controller.reset(); // a controller that knows its window
    controller = std::make_unique<amaMainController>();
    controller->Initialize(18, 2, 20);
    ASSERT_TRUE(controller->CreateGame(window, window));
    // The fixture's world pointer belonged to the old controller, so it is taken anew, and the
    // unit manager is added to the new world.
    world = controller->GetWorldManager();
    world->GetManagerAccess()->AddManager(units.get());

    Events()->PushQuitApplication();
    controller->HandleEvents();
    bool closing = false;
    plMessage message;
    // Takes the messages off the queue without dispatching them, so the close request is seen and
    // not carried out. The flag keeps its value once a match was found, whatever messages follow.
    while (plPeekMessage(&message, 0, plPM_REMOVE))
        closing = closing || (message.window == window && message.message == plWM_CLOSE);
    EXPECT_TRUE(closing);
    plDestroyWindow(window);
}

TEST_F(amaMainControllerTest, LoadEventsLoadALevelWhenTheLoweredNameNamesOne)
{
    LoadHarbour();
    std::filesystem::create_directories("Missions");
    ASSERT_TRUE(controller->SaveLevel("Missions\\Harbour"));
    // A value other than 0, so that the reset of the step count by the load can be seen.
    controller->GetScheduler()->SetStepCount(7);
    // The extension is in capitals on purpose. The name is lowered first, from
    // "Missions\Harbour.LEVEL" to "missions\harbour.level", and the ending then selects a level
    // load, not a save game. The 1 arrives as the mission's difficulty.
    Events()->PushLoad("Missions\\Harbour.LEVEL", 1, 3);
    controller->HandleEvents();
    EXPECT_STREQ(controller->GetCurrentFileName().GetText(), "missions\\harbour.level");
    EXPECT_FALSE(controller->IsLoadedFromSave());
    EXPECT_EQ(controller->GetScheduler()->GetStepCount(), 0);
    EXPECT_EQ(sbMissionSettings::s_GetInstance()->GetDifficulty(), 1);
    // The level-loaded event of the load is read in the same walk: the mission starts.
    EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_MISSION_START);
}

TEST_F(amaMainControllerTest, SaveEventsAreFollowedByThePlayStateWhetherTheSaveWorkedOrNot)
{
    LoadHarbour();
    // A plain file stands where the second save needs a folder, so writing "Blocked/Evening.sav"
    // must fail.
    WriteFile("Blocked", "a file where a folder should be");
    const struct
    {
        const char* name;
        const char* file;
        bool written;
    } cases[] = {{"Save\\Evening", "Save/Evening.sav", true}, {"Blocked\\Evening", "Blocked/Evening.sav", false}};
    std::filesystem::create_directories("Save");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row starts on a page, so the return to play is visible in the failing row as well
        // as in the working one.
        States()->SetState(vbaSTATE_GENERIC_PAGE, "PAGE_LOADGAME", 0);
        Events()->PushSave(c.name);
        controller->HandleEvents();
        EXPECT_EQ(States()->GetState(), vbaSTATE_PLAY);
        EXPECT_EQ(std::filesystem::is_regular_file(c.file), c.written);
    }
    EXPECT_TRUE(Reported(kxERR_FAILED, "Unable to save file 'Blocked\\Evening.sav'"));
}

TEST_F(amaMainControllerTest, TheEndOfAMissionClosesItAndShowsTheCampaignPage)
{
    LoadHarbour();
    controller->ChangeGameStep(amaGAMESTEP_GAME);
    // The count is static and runs on across tests, so the check below compares with this value
    // and not with a fixed number.
    const uint32_t threads = vmPageLoading::s_GetStartCount();
    Events()->PushScoringDone();
    controller->HandleEvents();
    EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_MENU);
    EXPECT_EQ(Interface()->GetMode(), vwMainInterface::MODE_MENU);
    EXPECT_EQ(States()->GetState(), vbaSTATE_GENERIC_PAGE);
    EXPECT_STREQ(States()->GetPage().GetText(), "PAGE_CAMPAIGN");
    EXPECT_STREQ(world->GetMission().GetText(), awdWorldManager::EMPTY_MISSION);
    EXPECT_TRUE(controller->GetCurrentFileName().IsEmpty());
    EXPECT_EQ(vmPageLoading::s_GetStartCount(), threads + 1);
    // By the time HandleEvents returns, the loading page's thread has been started once and has
    // ended again; closing the mission waits for it.
    EXPECT_FALSE(vmPageLoading::s_IsLoadingThreadRunning());
    EXPECT_EQ(controller->GetScheduler()->GetTaskCount(), 5);
}

TEST_F(amaMainControllerTest, AbandoningTheMissionReturnsToTheHomePage)
{
    LoadHarbour();
    controller->ChangeGameStep(amaGAMESTEP_GAME);
    Events()->PushAbandonGame();
    // The same way back to the menu as after a finished mission, but to the home page. No network
    // game is on, so the session keeps its client and none is created.
    controller->HandleEvents();
    EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_MENU);
    EXPECT_STREQ(States()->GetPage().GetText(), "PAGE_HOME");
    EXPECT_EQ(controller->GetNetworkController()->GetSessionManager()->GetClientGamesCreated(), 0u)
        << "no network game: no fresh client";
}

// ---------------------------------------------------------------------------------------------------
// Game steps
// ---------------------------------------------------------------------------------------------------

TEST_F(amaMainControllerTest, TheGameStepSwitchesTheInterfaceAndTheTaskLists)
{
    // The fixture's address serves only as a mark that is not null: whether the input was freed
    // shows as a null owner afterwards.
    Interface()->GetServices()->SetInputOwner(this);
    // The change to the game must leave this page alone, while the later change to the menu
    // replaces it with the home page.
    States()->SetState(vbaSTATE_GENERIC_PAGE, "PAGE_LOADING", 0); // as a load shows it
    controller->ChangeGameStep(amaGAMESTEP_GAME);
    EXPECT_EQ(Interface()->GetMode(), vwMainInterface::MODE_GAME);
    EXPECT_EQ(controller->GetScheduler()->GetTaskCount(), 12);
    EXPECT_STREQ(States()->GetPage().GetText(), "PAGE_LOADING") << "the loading page stays";
    EXPECT_EQ(Interface()->GetServices()->GetInputOwner(), nullptr) << "the main panel's reset frees the input";

    Interface()->GetServices()->SetInputOwner(this);
    controller->ChangeGameStep(amaGAMESTEP_MENU);
    EXPECT_EQ(Interface()->GetMode(), vwMainInterface::MODE_MENU);
    EXPECT_EQ(controller->GetScheduler()->GetTaskCount(), 5);
    EXPECT_STREQ(States()->GetPage().GetText(), "PAGE_HOME");
    EXPECT_EQ(Interface()->GetServices()->GetInputOwner(), nullptr);

    // A number without a branch of its own is stored as the current step, but the interface stays
    // in the mode it had.
    controller->ChangeGameStep(9);
    EXPECT_EQ(controller->GetGameStep(), 9);
    EXPECT_EQ(Interface()->GetMode(), vwMainInterface::MODE_MENU);
}

TEST_F(amaMainControllerTest, TheGameStepWhileTheGameRunsOnlyResetsTheInterface)
{
    controller->ChangeGameStep(amaGAMESTEP_GAME);
    cglSClientSlot* first = controller->GetScheduler()->GetTask(0);
    // The null context marks this installation of the list: registering again would write a new
    // context here. No frame runs in this test, so the task is not called with the null.
    first->context = nullptr; // a list installed again would give it back
    // Any state other than the buy state would do; the reset has to change it even though the game
    // step stays the same.
    States()->SetState(vbaSTATE_CINEMATICS, nullptr, 0);
    controller->ChangeGameStep(amaGAMESTEP_GAME);
    EXPECT_EQ(controller->GetScheduler()->GetTask(0)->context, nullptr);
    EXPECT_EQ(States()->GetState(), vbaSTATE_BUY) << "the reset of the state manager";
}

// The entity named "Cam_StartPos" supplies the pose for the play camera. The step also shows roofs
// and masks hidden before and queues the change to the story state.
TEST_F(amaMainControllerTest, TheMissionStartShowsTheBuildingsAndMovesThePlayCameraToItsStart)
{
    LoadHarbour();
    aenEntity* start = NewEntity("Cam_StartPos", "Data\\Design\\Camera.class");
    ASSERT_NE(start, nullptr);
    sbSPosition pose;
    pose.position = mmPnt3<float>(1200.0f, 800.0f, 300.0f);
    pose.rotation = mmPnt3<float>(0.0f, 0.0f, 1.5f);
    static_cast<sbCoSimplePosition*>(start->GetComponent(weCOMP_SB_SIMPLE_POSITION))->Place(pose);
    dlBuildingManager* buildings = world->GetDisplayManager()->GetLevelManager()->GetBuildingManager();
    sgGraphic roof, mask;
    roof.Hide();
    mask.Hide();
    buildings->AddRoof(&roof);
    buildings->AddMask(&mask);

    controller->ChangeGameStep(amaGAMESTEP_MISSION_START);
    EXPECT_FALSE(roof.IsHidden());
    EXPECT_FALSE(mask.IsHidden());
    // The manager holds pointers to two objects on this test's stack, so they are taken out before
    // the test ends.
    buildings->ClearMasksAndRoofs();
    v3CameraManager* cameras = v3CameraManager::s_GetInstance();
    EXPECT_EQ(cameras->GetCurrentIndex(), amaMainController::CAMERA_PLAY);
    EXPECT_FLOAT_EQ(cameras->GetPlayCamera()->GetPosition().x, 1200.0f);
    // Turned as the entity is: heading 0 looks toward -y, heading 1.5 nearly toward +x.
    const mmPnt3<float> view = cameras->GetPlayCamera()->GetTarget() - cameras->GetPlayCamera()->GetPosition();
    // Heading 0 looks along -y, an angle of -90 degrees, so the expected view angle is the heading
    // less half of pi: 1.5 - 1.5708 is about -0.071 radians. The tolerance of 0.001 leaves room
    // for float rounding.
    EXPECT_NEAR(std::atan2(view.y, view.x), 1.5f - 1.5707964f, 1e-3f);
    ASSERT_FALSE(QueuedTypes().empty());
    EXPECT_EQ(QueuedTypes().back(), vbaEVENT_CHANGE_STATE);
    EXPECT_EQ(Events()->Get(Events()->GetCount() - 1)->argument1, vbaSTATE_STORY);
}

TEST_F(amaMainControllerTest, AMissionStartWithoutStartCameraLeavesTheCameraWhereItIs)
{
    LoadHarbour();
    v3CamPlay* camera = v3CameraManager::s_GetInstance()->GetPlayCamera();
    // Remembered before the step, because no entity named "Cam_StartPos" is created here and the
    // camera must keep this place.
    const float x = camera->GetPosition().x;
    // What happened to the cameras since the mission's own start (an explosion's shake here) stays:
    // the step resets no camera.
    ASSERT_TRUE(camera->StartShake(camera->GetPosition() + mmPnt3<float>(100.0f, 0.0f, 0.0f)));
    controller->ChangeGameStep(amaGAMESTEP_MISSION_START);
    EXPECT_FLOAT_EQ(camera->GetPosition().x, x);
    EXPECT_TRUE(camera->IsShaking());
    EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_MISSION_START);
}

// ---------------------------------------------------------------------------------------------------
// Mission start and fire stations
// ---------------------------------------------------------------------------------------------------

TEST_F(amaMainControllerTest, AFreshMissionCreatesItsStationsUnitsAndPairsFiremenWithTheVehicleBeforeThem)
{
    LoadHarbour();
    // False means a new mission and not a saved one, so the stations' units have to be created
    // here.
    controller->InitMission(false);
    swFireStationManager* stations = world->GetFireStationManager();
    ASSERT_NE(stations, nullptr);
    swFireStation* alpha = stations->GetInitialDispatch();
    ASSERT_NE(alpha, nullptr);
    ASSERT_EQ(alpha->GetUnitIds().size(), 4u);
    EXPECT_EQ(Interface()->GetMode(), vwMainInterface::MODE_GAME) << "the menu made way for the game";

    // The four units in creation order. The first fireman comes before any vehicle and stays on
    // foot; the two after the vehicle are put aboard it. A change in the order of the list would
    // therefore change who rides.
    const struct
    {
        uint16_t type;
        bool embarked;
    } expected[] = {{sbENTITY_FIREMAN, false}, {sbENTITY_FIREVEHICLE, false}, {sbENTITY_FIREMAN, true},
                    {sbENTITY_FIREMAN, true}};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const uint32_t uid = alpha->GetUnitIds()[i];
        // Looks the identifier up in group 2. The cast gives null both for an identifier nobody
        // holds and for an object of another class, and the assertion below catches either.
        auto* unit = dynamic_cast<weEntity*>(wbUIDController::s_Get()->FindObject(2, uid));
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->GetType(), expected[i].type);
        EXPECT_EQ(unit->GetBuildState(), 3u);
        auto* capacity = static_cast<sacCoCapacity*>(unit->GetComponent(weCOMP_SAC_CAPACITY));
        auto* record = static_cast<sacCoUnit*>(unit->GetComponent(weCOMP_SAC_UNIT));
        EXPECT_EQ(capacity->IsEmbarked(), expected[i].embarked);
        if (expected[i].type == sbENTITY_FIREMAN)
        {
            // A fireman aboard carries the vehicle's value, one on foot carries 0. The vehicle's
            // own record is left out of this check.
            EXPECT_EQ(record->GetEmbarkValue(), expected[i].embarked ? amaUnitComponents::VEHICLE_VALUE : 0u);
        }
        EXPECT_EQ(static_cast<duCoUnit*>(unit->GetComponent(weCOMP_DU_UNIT))->GetRefreshCount(), 1u);
        EXPECT_FALSE(static_cast<duCoUnit*>(unit->GetComponent(weCOMP_DU_UNIT))->IsMarkedNotOwned()) << "alone";
        EXPECT_TRUE(Entities()->IsHidden(uid)) << "units appear when their station arrives";
    }
    // The vehicle's class of the mission's country wins over the plain one.
    auto* truck = dynamic_cast<aenEntity*>(wbUIDController::s_Get()->FindObject(2, alpha->GetUnitIds()[1]));
    // Lowered before the search, so the capitals used in the class path do not matter. Find
    // answers -1 when the text is missing.
    kxString truckClass(truck->GetClassFile());
    truckClass.MakeLower();
    EXPECT_NE(truckClass.Find("truck_us"), -1) << truckClass.GetText();
    EXPECT_TRUE(Reported(kxERR_TRACE, "[FIRESTATION 'Alpha']"));
}

TEST_F(amaMainControllerTest, AMissionFromASaveGameCreatesNoUnitsAndRunsAtOnce)
{
    LoadHarbour();
    // Set to 1 so that the return to 0 can be seen. Mode 0 is the one in which the end of the
    // briefing leads straight to the play camera.
    sbSimuSettings::s_Get()->runMode = 1;
    ASSERT_NE(controller->GetDamageTotals(), nullptr);
    *controller->GetDamageTotals() = sacDamageTotals{3.0f, 4.0f};
    controller->InitMission(true);
    // The station exists but has no units: for a saved game InitMission leaves their creation out.
    EXPECT_TRUE(world->GetFireStationManager()->GetInitialDispatch()->GetUnitIds().empty());
    EXPECT_EQ(sbSimuSettings::s_Get()->runMode, 0);
    // The totals were 3 and 4 before the call, so both zeros show that InitMission clears them for
    // saved games too.
    EXPECT_FLOAT_EQ(controller->GetDamageTotals()->firemenWounds, 0.0f);
    EXPECT_FLOAT_EQ(controller->GetDamageTotals()->vehicleDamages, 0.0f);
}

// ---------------------------------------------------------------------------------------------------
// Network games
// ---------------------------------------------------------------------------------------------------

class amaMainControllerNetworkTest : public amaControllerFixture
{
protected:
    // The flag is raised after the base set-up, so the game itself is created as one without a
    // network and only the test's own steps see it. An open gate is the starting point.
    void SetUp() override
    {
        amaControllerFixture::SetUp();
        netaNetworkGameFlag = 1;
        netaLockstepGate = 0;
    }
    // Both globals are cleared before the base fixture takes the controller down, and so that the
    // tests after this one start without a network game.
    void TearDown() override
    {
        netaNetworkGameFlag = 0;
        netaLockstepGate = 0;
        amaControllerFixture::TearDown();
    }
    netgSessionManager* Session() const { return controller->GetNetworkController()->GetSessionManager(); }
};

TEST_F(amaMainControllerNetworkTest, AStepRunsOnlyWhileTheLockstepGateIsOpenAndClosesIt)
{
    controller->RegisterGameLoop();
    world->SetPause(false);
    TaskLog log(controller->GetScheduler());
    // 0 means open and 1 closed. With a step due and the world running, a closed gate alone holds
    // the World task back.
    netaLockstepGate = 1;
    RunFrame(*controller, true);
    EXPECT_EQ(std::count(log.names.begin(), log.names.end(), "World"), 0) << "the gate is closed";
    netaLockstepGate = 0;
    RunFrame(*controller, true);
    EXPECT_EQ(std::count(log.names.begin(), log.names.end(), "World"), 1);
    // The step that ran closed the gate behind it, so another one has to wait until the gate is
    // set to 0 again.
    EXPECT_EQ(netaLockstepGate, 1);
}

TEST_F(amaMainControllerNetworkTest, UntilTheSessionRunsTheLoadAndBriefingEventsWait)
{
    LoadHarbour();
    States()->SetState(vbaSTATE_GENERIC_PAGE, "PAGE_LOADING", 0); // as the session's load shows it
    controller->ChangeGameStep(amaGAMESTEP_GAME);
    // Camera 0 is not the play camera, so a briefing event that took effect too early would show
    // as a change of index.
    v3CameraManager::s_GetInstance()->SetCamera(0, "", true);
    // Empties the queue of what the mode change left in it; the count taken next then covers the
    // two events of this test alone.
    controller->HandleEvents(); // the deselections of the interface's reset
    const uint32_t read = Interface()->GetControllerEventCount();
    Events()->PushLevelLoaded();
    Events()->PushBriefingDone(nullptr);
    controller->HandleEvents();
    EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_GAME);
    EXPECT_EQ(v3CameraManager::s_GetInstance()->GetCurrentIndex(), 0);
    // The controller holds back its own reaction, but the events are read and passed on like any
    // other. They are not kept for later, which is why the level-loaded event has to be pushed
    // again below.
    EXPECT_EQ(Interface()->GetControllerEventCount() - read, 2u) << "the interface gets them all the same";

    // With the session in state 1 the same event is acted on, and the mission starts.
    Session()->SetSessionState(1);
    Events()->PushLevelLoaded();
    controller->HandleEvents();
    EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_MISSION_START);
}

TEST_F(amaMainControllerNetworkTest, TheEndOfANetworkMissionReturnsToTheSession)
{
    LoadHarbour();
    States()->SetState(vbaSTATE_GENERIC_PAGE, "PAGE_LOADING", 0); // as the session's load shows it
    controller->ChangeGameStep(amaGAMESTEP_GAME);
    // Both values are set away from their rest, so that their return to 0 and false shows that the
    // session was reset.
    Session()->SetSessionState(2);
    Session()->SetEndSent(true);
    Events()->PushScoringDone();
    controller->HandleEvents();
    EXPECT_EQ(Session()->GetSessionState(), 0);
    EXPECT_FALSE(Session()->IsEndSent());
    EXPECT_STREQ(States()->GetPage().GetText(), "PAGE_NETWORK_SESSION");
    // Finishing a mission keeps the client, so the players stay in the session; abandoning it is
    // what makes a new one.
    EXPECT_EQ(Session()->GetClientGamesCreated(), 0u);
}

TEST_F(amaMainControllerNetworkTest, AtTheMissionStartTheUnitsOfAnotherPlayerAreDrawnAsNotOwned)
{
    // The initial dispatch is the host's (slot 0) on every peer: on the guest of slot 1 its units are
    // another player's.
    sbSimuSettings* simu = sbSimuSettings::s_Get();
    // Written before the load and again after it, so both the load and InitMission see a guest in
    // slot 1, whatever loading does to these settings.
    simu->networkGame = true;
    simu->localPlayer = 1;
    LoadHarbour();
    simu->networkGame = true;
    simu->localPlayer = 1;
    controller->InitMission(false);
    swFireStation* alpha = world->GetFireStationManager()->GetInitialDispatch();
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetUnitIds().size(), 4u);
    for (uint32_t uid : alpha->GetUnitIds())
    {
        auto* unit = dynamic_cast<weEntity*>(wbUIDController::s_Get()->FindObject(2, uid));
        ASSERT_NE(unit, nullptr);
        auto* display = static_cast<duCoUnit*>(unit->GetComponent(weCOMP_DU_UNIT));
        ASSERT_NE(display, nullptr);
        // Slot 0 owns the station and the local player is slot 1, so the mark is expected on all
        // four units. In the game without a network the same units carry none.
        EXPECT_TRUE(display->IsMarkedNotOwned()) << uid;
    }
    // The settings are static, so they are put back for the tests that follow.
    simu->networkGame = false;
    simu->localPlayer = 0;
}

TEST_F(amaMainControllerNetworkTest, LeavingANetworkGameMakesAFreshClientAndShowsTheLobby)
{
    LoadHarbour();
    States()->SetState(vbaSTATE_GENERIC_PAGE, "PAGE_LOADING", 0); // as the session's load shows it
    controller->ChangeGameStep(amaGAMESTEP_GAME);
    Events()->PushAbandonGame();
    controller->HandleEvents();
    // Leaving makes exactly one new client and shows the lobby. Compare the end of a network
    // mission, which makes none and returns to the session page.
    EXPECT_EQ(Session()->GetClientGamesCreated(), 1u);
    EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_MENU);
    EXPECT_STREQ(States()->GetPage().GetText(), "PAGE_NETWORK_LOBBY");
}

// ---------------------------------------------------------------------------------------------------
// The network controller
// ---------------------------------------------------------------------------------------------------

TEST_F(amaMainControllerNetworkTest, AStartWhoseSettingsNameNoMissionAnswersNotReadyAndStaysInTheLobby)
{
    netaNetworkController* network = controller->GetNetworkController();
    ASSERT_TRUE(controller->CreateServer("127.0.0.1:0", "Host"));
    cglSFrameInfo info{};
    // Host and client talk through updates, so the test runs them until the host's record has
    // arrived. The bound of 2000 turns a connection that never comes into a failed assertion and
    // not an endless loop.
    for (int i = 0; i < 2000 && Session()->GetLocalClientIndex() != 0; ++i)
        network->Update(&info);
    ASSERT_EQ(Session()->GetLocalClientIndex(), 0) << "the host's own record";
    netgSessionSettings settings;
    // With -1 in both fields the settings name neither a campaign mission nor a cooperative one,
    // so the start finds nothing to load.
    settings.campaignMission = -1;
    settings.cooperativeMission = -1;
    ASSERT_TRUE(Session()->GetServerGameType()->SetSessionSettings(settings));
    Session()->SetSessionState(1);
    netaNetworkController::s_OnStartGame();
    // The session goes back from 1 to 0, and no load event is left waiting.
    EXPECT_EQ(Session()->GetSessionState(), 0);
    EXPECT_FALSE(network->IsEventPending());
    // The answer travels to the server by packets, so some updates have to pass before the
    // server's record can be read.
    for (int i = 0; i < 200; ++i)
        network->Update(&info);
    EXPECT_FALSE(Session()->GetServerGameType()->GetClients()[0].readyToStartGame) << "not ready answered";
    EXPECT_EQ(sbSimuSettings::s_Get()->localPlayer, 0);
}

// The start of a network game makes the load event of its mission and posts it at the controller's
// next update. The event is counted on "_VIEW" from when it is made: a second start replaces it, the
// update hands it to the stack, and a shut-down before the update gives it back.
TEST_F(amaMainControllerNetworkTest, TheStartsLoadEventIsCountedOnTheViewHeapFromWhenItIsMade)
{
    // The smallest campaign file with one mission in one campaign. The level named here is the
    // text expected in the load event at the end.
    WriteFile("Data/Design/Mission/campaign.ini",
              "[GENERAL]\nMaxCampaigns = 1\n[CAMPAIGN1]\nName = &Campaign1\n"
              "[CAMPAIGN1_MISSION1]\nName = &Harbour\nMissionFile = Harbour.level\nMissionSettings = Harbour.mis\n");
    adtGameData* data = adtGameData::s_Get();
    ASSERT_NE(data, nullptr);
    // The data was initialized before the file existed, so it is run again with its own version
    // numbers to read the campaign.
    data->Init(data->GetHighestVersion(), data->GetLowestVersion()); // reads the campaign file
    netaNetworkController* network = controller->GetNetworkController();
    ASSERT_TRUE(controller->CreateServer("127.0.0.1:0", "Host"));
    cglSFrameInfo info{};
    for (int i = 0; i < 2000 && Session()->GetLocalClientIndex() != 0; ++i)
        network->Update(&info);
    ASSERT_EQ(Session()->GetLocalClientIndex(), 0) << "the host's own record";
    netgSessionSettings settings;
    // Index 0 names the first mission, which the file calls CAMPAIGN1_MISSION1.
    settings.campaignMission = 0;
    ASSERT_TRUE(Session()->GetServerGameType()->SetSessionSettings(settings));

    // Every event made meanwhile is queued (the loading page's change of state), or pending.
    const int32_t blocks = kxGetMem()->GetHeapBlocks(kxHEAP_VIEW);
    const uint32_t queued = Events()->GetCount();
    // Each live event is one block on the heap, queued or pending. With no new event in the queue
    // and one pending, the heap must hold one block more than at the start; a lost event would
    // show as a surplus, one freed too early as a shortage.
    const auto expectLive = [&](int32_t pending) {
        EXPECT_EQ(network->IsEventPending(), pending != 0);
        EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_VIEW), blocks + int32_t(Events()->GetCount() - queued) + pending);
    };
    Session()->SetSessionState(1);
    netaNetworkController::s_OnStartGame();
    expectLive(1);
    // Still one pending after the second start: the first event has been given back, or the count
    // would be one higher.
    netaNetworkController::s_OnStartGame();
    expectLive(1);
    // The update moves the event from pending to the queue, so the total stays the same while both
    // terms of the sum change.
    network->Update(&info);
    expectLive(0);
    std::vector<std::string> loads;
    // Starts at the old end of the queue, so events from before the test are not counted. The
    // conversion yields null for an event of another class, and such entries are skipped.
    for (uint32_t i = queued; i < Events()->GetCount(); ++i)
        if (const vbaInterfaceEvent* event = vbaInterfaceEvent::s_From(Events()->Get(i)))
            if (event->type == vbaEVENT_LOAD)
                loads.push_back(event->GetText().GetText());
    EXPECT_EQ(loads, std::vector<std::string>{"Harbour.level"}) << "posted once";

    netaNetworkController::s_OnStartGame();
    expectLive(1);
    // An event that was made but not yet posted must be freed by the shut-down, and nothing is
    // added to the queue.
    network->Shutdown();
    expectLive(0);
}

TEST_F(amaMainControllerNetworkTest, WithoutTheNetworkGameFlagTheControllerDoesNothing)
{
    netaNetworkController* network = controller->GetNetworkController();
    ASSERT_TRUE(controller->CreateServer("127.0.0.1:0", "Host"));
    // Lowered after the server was created, so the connection is under way and only the handling
    // of packets stops. Neither Update nor s_Pump may read one now.
    netaNetworkGameFlag = 0;
    cglSFrameInfo info{};
    for (int i = 0; i < 200; ++i)
    {
        network->Update(&info);
        netaNetworkController::s_Pump();
    }
    EXPECT_EQ(Session()->GetClientGameType(), nullptr) << "no packet was read";
    netaNetworkGameFlag = 1;
    // The counter-check: with the flag raised again, the same updates bring the client's game
    // type, so it was the flag that had held them back.
    for (int i = 0; i < 2000 && !Session()->GetClientGameType(); ++i)
        network->Update(&info);
    EXPECT_NE(Session()->GetClientGameType(), nullptr);
}

// The sender is joined to the text with a colon and a space, "Ann: hello". With no name the text
// stands alone, without a leading separator.
TEST_F(amaMainControllerNetworkTest, AChatLineShowsItsSenderUnlessTheNameIsEmpty)
{
    netaDisplayChatLine(u"Ann", u"hello");
    netaDisplayChatLine(u"", u"a message");
    std::vector<std::u16string> lines;
    for (uint32_t i = 0; i < Events()->GetCount(); ++i)
        if (const vbaInterfaceEvent* event = vbaInterfaceEvent::s_From(Events()->Get(i)))
            if (event->type == vbaEVENT_CHAT_LINE)
                lines.push_back(event->wideText.GetText());
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"Ann: hello", u"a message"}));
}
