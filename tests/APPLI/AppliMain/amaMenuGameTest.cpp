// The game played from the menu as a person plays it in the program: a forked child starts the
// application as the program starts it (the menu on, no level named), runs its frame loop itself and
// plays through SDL events pushed between frames at the centres of widgets found by name, and keys.
// The intro skipped by a key, home, the campaign's first mission at normal, the loading page, the
// briefing with its movie, proceed; in play, once the station's crew is out, a box drag selects it and
// a right click on the ground walks it there; arrow keys and the wheel move and zoom the camera; the
// game menu saves as "t1" (the crew stays selected), the mission is abandoned to home; the campaign
// page loads "t1" back with the crew where it stood; the game menu's exit ends the process with code 0
// through the quick exit.
// Each step that fails ends the child with its own code; the parent waits for it, bounded step by step
// (a step's mark in the child's log), and reads its code, its log and the files it left. The game's data copy is unchanged by the whole run.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "PLATFORM/Window/plWindow.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"
#include "tests/support/tsChildWatch.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The most a step of the child's script may take (the whole run takes about 50 s alone, 15 steps).
constexpr double STEP_SECONDS = 180.0;

// What each step of the child checks; the child's exit code names the first that failed.
enum Step : int
{
    STEP_STARTED = 10,  // the application started on its window, the intro movie on the video page
    STEP_HOME,          // a key skipped the intro: the home page
    STEP_CAMPAIGN,      // the campaign button: the campaign page
    STEP_MISSION_START, // mission 1 at normal, start: the loading page
    STEP_BRIEFING,      // the mission loaded and stopped at its briefing, its movie playing
    STEP_PLAY,          // proceed: play with the clock running
    STEP_CREW_OUT,      // the station's truck arrived and its crew got out
    STEP_BOX_SELECT,    // a box dragged over the crew selects it
    STEP_MOVE_ORDER,    // the move image over open ground; a right click walks the crew there
    STEP_CAMERA,        // arrow keys move the play camera, the wheel zooms it
    STEP_GAME_MENU,     // Escape opens the game menu
    STEP_SAVE,          // Save, "t1", OK writes "Save/t1.sav" and play goes on, the selection kept
    STEP_ABORT,         // abort, confirmed: home
    STEP_LOAD,          // campaign, Load, "t1", OK: play again with the crew where it was saved
    STEP_EXIT,          // Escape, Exit, confirmed: the quick exit (code 0) never returns here
};

const char* StepName(int code)
{
    static const std::map<int, const char*> names = {
        {STEP_STARTED, "start on the intro"}, {STEP_HOME, "intro skipped to home"},
        {STEP_CAMPAIGN, "campaign page"},     {STEP_MISSION_START, "mission 1 at normal started"},
        {STEP_BRIEFING, "briefing with its movie"}, {STEP_PLAY, "proceed to play"},
        {STEP_CREW_OUT, "the station's crew out"},  {STEP_BOX_SELECT, "box selection"},
        {STEP_MOVE_ORDER, "right-click move"},      {STEP_CAMERA, "camera keys and wheel"},
        {STEP_GAME_MENU, "game menu"},              {STEP_SAVE, "save as t1"},
        {STEP_ABORT, "abort to home"},              {STEP_LOAD, "load t1"},
        {STEP_EXIT, "exit through the game menu"}};
    const auto found = names.find(code);
    return found == names.end() ? "unknown" : found->second;
}

// The contents of every file under a folder, by relative path.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
        {
            std::ifstream in(entry.path(), std::ios::binary);
            files[fs::relative(entry.path(), folder).string()] =
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    return files;
}

// The child's side: the game played through its window, step by step. Never returns.
class MenuGamePlayer : public amaCrewPlayFixture
{
public:
    [[noreturn]] static void Play()
    {
        MenuGamePlayer player;
        player.Run();
        // Past the exit's confirmation the process should have ended already.
        ::_exit(STEP_EXIT);
    }

private:
    void TestBody() override {}

    [[noreturn]] static void Fail(int step, const char* what)
    {
        const vwMainInterface* main = vwMainInterface::s_GetInstance();
        const vwStateManager* states = main ? main->GetStateManager() : nullptr;
        const dwDisplayManager* display = dwDisplayManager::s_GetInstance();
        std::fprintf(stderr, "menu game step %d (%s) failed: %s (state %d, page '%s', fade %.2f)\n", step,
                     StepName(step), what, states ? int(states->GetState()) : -1,
                     states ? states->GetPage().GetText() : "", display ? double(display->GetFadeRemaining()) : -1.0);
        std::fflush(nullptr);
        ::_exit(step);
    }
    static void Check(bool ok, int step, const char* what)
    {
        if (!ok)
            Fail(step, what);
    }
    // The log's mark of a step reached, with the seconds since the start.
    void Reached(int step) const
    {
        std::fprintf(stderr, "menu game step %d (%s) passed at %.1f s\n", step, StepName(step),
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count());
    }

    // One turn of the window loop: the controller's frame, then the window's messages.
    void Turn(int count = 1) override { amaLoopFrames(*controller, count); }
    // Frames until `done` answers true, at most `frames`; its last answer.
    template <class F> bool FrameUntil(F done, int frames)
    {
        for (int i = 0; i < frames && !done(); ++i)
            Turn();
        return done();
    }
    std::string Page() const { return states->GetPage().GetText(); }
    int32_t State() const { return states->GetState(); }
    void WaitFade() { FrameUntil([&] { return display->GetFadeRemaining() <= 0.0f; }, 400); }

    static moWidget* Widget(const char* name)
    {
        const moWidgetManager* widgets = moWidgetManager::s_Get();
        return widgets ? widgets->FindWidget(name) : nullptr;
    }
    // A left click at the centre of a shown, enabled widget: the pointer moved there first, so
    // that the widget under it takes the press.
    void ClickAt(int32_t x, int32_t y, uint8_t button = SDL_BUTTON_LEFT)
    {
        input->QueueMouseMove(x, y);
        Turn(3);
        input->QueueButton(button, true, x, y);
        input->QueueButton(button, false, x, y);
        Turn(2);
    }
    void ClickWidget(const char* name, int step)
    {
        const moWidget* widget = Widget(name);
        if (!widget || !widget->IsVisible() || !widget->IsEnabled())
        {
            const std::string what = std::string(name) + " is not shown and enabled";
            Fail(step, what.c_str());
        }
        ClickAt(int32_t(widget->GetX() + widget->GetWidth() / 2), int32_t(widget->GetY() + widget->GetHeight() / 2));
    }
    void Key(SDL_Scancode key)
    {
        input->Queue({{key, true}, {key, false}});
        Turn(2);
    }
    void Run()
    {
        // Start as the program does: the menu on, no level named.
        const char* argv[] = {"brigade"};
        Check(application.Startup(1, argv, plSW_SHOWNORMAL, 20), STEP_STARTED, "the application did not start");
        controller = application.GetController();
        engine = mgEngineDx::s_GetEngine();
        display = dwDisplayManager::s_GetInstance();
        Check(controller && engine && engine->HasDevice() && display, STEP_STARTED, "no controller or device");
        input = std::make_unique<plKeyBatch>(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
        vwMainInterface* main = vwMainInterface::s_GetInstance();
        states = main->GetStateManager();
        Check(Page() == "PAGE_VIDEO", STEP_STARTED, "not on the intro");
        Turn(5);
        Check(Page() == "PAGE_VIDEO", STEP_STARTED, "the intro did not play on");
        Reached(STEP_STARTED);

        Key(SDL_SCANCODE_SPACE);
        Check(FrameUntil([&] { return Page() == "PAGE_HOME"; }, 100), STEP_HOME, "the key did not lead home");
        Reached(STEP_HOME);
        WaitFade();

        ClickWidget("BUT_MH_NWCAMP", STEP_CAMPAIGN);
        Check(FrameUntil([&] { return Page() == "PAGE_CAMPAIGN"; }, 100), STEP_CAMPAIGN, "no campaign page");
        Reached(STEP_CAMPAIGN);
        WaitFade();

        ClickWidget("BUT_MISSION1", STEP_MISSION_START);
        ClickWidget("BUT_DIF_NO", STEP_MISSION_START);
        ClickWidget("BUT_STRT_MISS", STEP_MISSION_START);
        bool loadingShown = Page() == "PAGE_LOADING";
        const bool loaded = FrameUntil(
            [&] {
                loadingShown = loadingShown || Page() == "PAGE_LOADING";
                return main->GetMode() == vwMainInterface::MODE_GAME;
            },
            400);
        Check(loadingShown, STEP_MISSION_START, "the loading page was not shown");
        Check(loaded, STEP_MISSION_START, "the mission did not load");
        Reached(STEP_MISSION_START);

        Check(FrameUntil([&] { return State() == vbaSTATE_BRIEFING; }, 300), STEP_BRIEFING, "no briefing");
        WaitFade();
        const moWidget* video = Widget("WID_MISSION_VIDEO_FRAME");
        Check(video && video->IsVisible(), STEP_BRIEFING, "the briefing's movie frame is not shown");
        Check(controller->GetWorldManager()->IsPaused(), STEP_BRIEFING, "the clock runs under the briefing");
        Reached(STEP_BRIEFING);

        ClickWidget("BUT_BRIEFING_PROCEED", STEP_PLAY);
        Check(FrameUntil([&] { return State() == vbaSTATE_PLAY && display->GetFadeRemaining() <= 0.0f; }, 1000),
              STEP_PLAY, "proceed did not lead to play");
        Check(!controller->GetWorldManager()->IsPaused(), STEP_PLAY, "the clock does not run");
        // The 3D view takes the pointer over the whole screen, beyond the interface's 800 x 600 design.
        const moWidget* view = Widget("WID_MAINFRAME");
        Check(view && view->GetX() == 0.0f && view->GetY() == 0.0f &&
                  view->GetWidth() == float(engine->GetBackBufferWidth()) &&
                  view->GetHeight() == float(engine->GetBackBufferHeight()),
              STEP_PLAY, "the 3D view's widget does not cover the screen");
        Reached(STEP_PLAY);

        PlayOrders();
        SaveAbortAndLoad();

        // Escape, Exit, confirmed: the quick exit ends the process.
        Key(SDL_SCANCODE_ESCAPE);
        Turn(3);
        ClickWidget("BUT_GAME_EXIT", STEP_EXIT);
        Turn(3);
        ClickWidget("BUT_MOK", STEP_EXIT);
        Turn(10);
        Fail(STEP_EXIT, "the confirmed exit did not end the process");
    }

    // In play: the crew out, selected by a box and walked by a right click; the camera keys and wheel.
    void PlayOrders()
    {
        // The station's truck arrives and lets its crew out (on a fast clock).
        Check(WaitForTruck(60.0f), STEP_CREW_OUT, "the station sent no truck with a crew");
        RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 60.0f,
                 [&] { return truck->GetPassengers().empty(); }, 200000);
        Check(truck->GetPassengers().empty(), STEP_CREW_OUT, "the crew stayed in the truck");
        // A few seconds more for the crew to step clear of the truck.
        RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 5.0f, nullptr, 200000);
        std::sort(crew.begin(), crew.end());
        // The interface's pace again, the scoring page of an early end put aside, the simulation held
        // still while the player points.
        Hold();
        Check(State() == vbaSTATE_PLAY, STEP_CREW_OUT, "not in play once the crew is out");
        Reached(STEP_CREW_OUT);

        // The camera above the crew, looking down on it from the side away from the truck.
        const mmPnt3<float> truckAt = TruckAt();
        Check(AimPlayCamera(CrewCentre(), truckAt), STEP_BOX_SELECT, "the camera did not take the view");
        Turn(3);

        // The box: from open ground beside the crew across its feet, the truck's place left out.
        int32_t left = 1 << 30, right = -(1 << 30), top = 1 << 30, bottom = -(1 << 30);
        for (uint32_t uid : crew)
        {
            const auto [x, y] = Pixel(PoseOf(Entities()->FindEntityByUID(uid)).position);
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
        const std::pair<int32_t, int32_t> truckPixel = Pixel(truckAt);
        const DragBox box = FindBox(left, right, top, bottom, 140, [&](int32_t x, int32_t y, int32_t ox, int32_t oy) {
            return !InBox(truckPixel.first, truckPixel.second, x, y, ox, oy);
        });
        Check(box.Found(), STEP_BOX_SELECT, "no open ground beside the crew to start the box");
        Drag(box);
        const std::vector<uint32_t> selected = Selection();
        Check(std::includes(selected.begin(), selected.end(), crew.begin(), crew.end()), STEP_BOX_SELECT,
              "the box did not select the crew");
        Reached(STEP_BOX_SELECT);

        MoveOrder(truckAt);
        controller->GetScheduler()->GetGameClock()->SetScale(1.0f);
        controller->GetWorldManager()->SetPause(false);
        // The play panels back, with the game menu they hold.
        vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetPanelGame()->Activate(true);
        Turn(2);

        // Arrow keys move the play camera, the wheel zooms it in.
        v3CamPlay* play = v3CameraManager::s_GetInstance()->GetPlayCamera();
        const mmPnt3<float> before = play->GetPosition();
        input->Queue({{SDL_SCANCODE_LEFT, true}});
        Turn(10);
        input->Queue({{SDL_SCANCODE_LEFT, false}});
        Turn(2);
        input->Queue({{SDL_SCANCODE_UP, true}});
        Turn(10);
        input->Queue({{SDL_SCANCODE_UP, false}});
        Turn(2);
        Check((play->GetPosition() - before).Length() > 10.0f, STEP_CAMERA, "the arrow keys did not move the camera");
        PointTo(engine->GetBackBufferWidth() / 2, engine->GetBackBufferHeight() / 2);
        const float height = play->GetHeightAboveGround();
        input->QueueWheel(1);
        Turn(10);
        Check(play->GetHeightAboveGround() < height, STEP_CAMERA, "the wheel did not zoom in");
        Reached(STEP_CAMERA);
    }

    // Over open ground 6 m from the crew, away from the truck, the pointer shows the move image; a right
    // click gives the selection the move order and the crew walks there.
    void MoveOrder(const mmPnt3<float>& truckAt)
    {
        const v3CursorPlay* play = PlayCursor();
        const mmPnt3<float> centre = CrewCentre();
        const GroundSpot spot = FindOpenGround([&](int32_t turn) { return AwayFrom(centre, truckAt, 600.0f, turn); });
        Check(spot.Found(), STEP_MOVE_ORDER, "no open ground near the crew");
        const mmPnt3<float> goal = spot.point;
        const int32_t gx = spot.x, gy = spot.y;
        PointTo(gx, gy);
        Check(play->GetMouseCursorKind() == v3CursorPlay::KIND_MOVE, STEP_MOVE_ORDER,
              "the pointer over open ground does not show the move image");
        input->QueueButton(SDL_BUTTON_RIGHT, true, gx, gy);
        input->QueueButton(SDL_BUTTON_RIGHT, false, gx, gy);
        Turn();
        Check(play->GetLastOrderName().EqualsNoCase("CmdMoveTo"), STEP_MOVE_ORDER,
              "the right click gave no move order");
        // The first to get there stands on the clicked point, each of the others on a free cell beside
        // the last, about a cell further out each.
        const float spread = sbCELL_SIZE * float(crew.size() + 1);
        bool arrived = false;
        RunUntil(
            *controller, controller->GetScheduler()->GetSimulatedTime() + 60.0f,
            [&]
            {
                float nearest = 1e9f, farthest = 0.0f;
                for (uint32_t uid : crew)
                {
                    const sbSPosition pose = PoseOf(Entities()->FindEntityByUID(uid));
                    const float d = std::hypot(pose.x - goal.x, pose.y - goal.y);
                    nearest = std::min(nearest, d), farthest = std::max(farthest, d);
                }
                arrived = nearest < sbCELL_SIZE && farthest < spread;
                return arrived;
            },
            200000);
        Check(arrived, STEP_MOVE_ORDER, "the right click did not walk the crew to the clicked point");
        BackToPlay(*controller);
        Reached(STEP_MOVE_ORDER);
    }

    // What shows while the abort's confirmation asks, read back from the frames at the shipped screen
    // size: the box is opaque over the game menu (below its text's lines, where the menu's buttons lie
    // behind it, only its own colour), and the pause symbol of the held clock blinks at the top of the
    // view, across its middle (its two white bars either side of the middle).
    void ExpectConfirmationOverTheHeldGame()
    {
        const moWidget* box = Widget("WID_MESSAGEBOX");
        const moWidget* text = Widget("LIS_MESSAGEBOX_TEXTWRAP");
        const moWidget* behind = Widget("BUT_GAME_SAVE");
        const moWidget* symbol = Widget(vpPanelGame::PAUSE_SYMBOL);
        Check(box && box->IsVisible() && text && behind && symbol, STEP_ABORT, "the abort showed no confirmation");
        const uint32_t colour = box->GetStyle().GetBackColor() & 0xFFFFFFu;
        const int32_t x0 = std::max(int32_t(text->GetX()), int32_t(behind->GetX()));
        const int32_t x1 = std::min(int32_t(text->GetX() + text->GetWidth()), int32_t(behind->GetX() + behind->GetWidth()));
        const int32_t y0 = int32_t(text->GetY()) + 54, y1 = int32_t(text->GetY() + text->GetHeight()) - 4;
        Check(x0 < x1 && y0 < y1, STEP_ABORT, "the menu's Save button does not lie behind the box's text");
        bool symbolSeen = false;
        for (int i = 0; i < 120 && !symbolSeen; ++i)
        {
            const amaPlayShot shot = Capture();
            Check(shot.width == engine->GetBackBufferWidth() && shot.height == engine->GetBackBufferHeight(),
                  STEP_ABORT, "no frame captured");
            if (i == 0)
            {
                int showing = 0;
                for (int32_t y = y0; y < y1; ++y)
                    for (int32_t x = x0; x < x1; ++x)
                    {
                        const uint32_t p = shot.At(x, y);
                        for (int shift : {0, 8, 16})
                            if (std::abs(int(p >> shift & 0xFF) - int(colour >> shift & 0xFF)) > 3)
                            {
                                ++showing;
                                break;
                            }
                    }
                if (showing)
                    std::fprintf(stderr, "%d pixels of the confirmation's text area are not its colour\n", showing);
                Check(showing == 0, STEP_ABORT, "the game menu shows through the abort's confirmation");
            }
            // The symbol's white bars in the band at its height, once it blinks on.
            int32_t left = shot.width, right = -1, white = 0;
            for (int32_t y = int32_t(symbol->GetY()); y < int32_t(symbol->GetY()) + 32; ++y)
                for (int32_t x = 0; x < shot.width; ++x)
                    if ((shot.At(x, y) & 0xF0F0F0u) == 0xF0F0F0u)
                    {
                        ++white;
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            if (white < 100)
                continue;
            symbolSeen = true;
            const int32_t middle = (left + right + 1) / 2;
            if (std::abs(middle - shot.width / 2) > 2)
                std::fprintf(stderr, "the pause symbol's bars span x %d to %d on a screen %d wide\n", int(left),
                             int(right), int(shot.width));
            Check(std::abs(middle - shot.width / 2) <= 2, STEP_ABORT, "the pause symbol is not across the view's middle");
        }
        Check(symbolSeen, STEP_ABORT, "the held clock shows no pause symbol");
    }

    // The game menu's save as "t1", the abort to home, and the campaign page's load of "t1".
    void SaveAbortAndLoad()
    {
        // The crew is still selected from the box: the save leaves the selection as it was.
        const std::vector<uint32_t> selectedBefore = Selection();
        Check(!selectedBefore.empty(), STEP_GAME_MENU, "nothing selected before the save");
        Key(SDL_SCANCODE_ESCAPE);
        Turn(3);
        const moWidget* menu = Widget("WID_GAME_MENU");
        Check(menu && menu->IsVisible(), STEP_GAME_MENU, "Escape did not open the game menu");
        Reached(STEP_GAME_MENU);

        ClickWidget("BUT_GAME_SAVE", STEP_SAVE);
        Check(FrameUntil([&] { return Page() == "PAGE_LOADGAME"; }, 100), STEP_SAVE, "no save page");
        WaitFade();
        Turn(3);
        auto* edit = dynamic_cast<moWidgetEditText*>(Widget("EDI_PAN_LOAD_FILE_NAME"));
        Check(edit != nullptr, STEP_SAVE, "no name field");
        // Typed as the keyboard types it: the key's character reaches the focused field.
        Key(SDL_SCANCODE_T);
        Key(SDL_SCANCODE_1);
        Check(std::string(kxToNarrowString(edit->GetText()).GetText()) == "t1", STEP_SAVE, "the name field does not hold t1");
        // Where the crew stands as it is saved: the save page holds the clock.
        std::vector<sbSPosition> saved;
        for (uint32_t uid : crew)
            saved.push_back(PoseOf(Entities()->FindEntityByUID(uid)));
        ClickWidget("BUT_LOK", STEP_SAVE);
        Check(FrameUntil([&] { return fs::exists("Save/t1.sav"); }, 200), STEP_SAVE, "Save/t1.sav was not written");
        Check(FrameUntil([&] { return State() == vbaSTATE_PLAY; }, 200), STEP_SAVE, "play did not go on");
        Turn(2);
        Check(Selection() == selectedBefore, STEP_SAVE, "the save changed the player's selection");
        Reached(STEP_SAVE);
        WaitFade();

        Key(SDL_SCANCODE_ESCAPE);
        Turn(3);
        ClickWidget("BUT_GAME_ABORT_MISSION", STEP_ABORT);
        Turn(3);
        ExpectConfirmationOverTheHeldGame();
        ClickWidget("BUT_MOK", STEP_ABORT);
        Check(FrameUntil([&] { return Page() == "PAGE_HOME"; }, 400), STEP_ABORT, "the abort did not lead home");
        Reached(STEP_ABORT);
        WaitFade();

        ClickWidget("BUT_MH_NWCAMP", STEP_LOAD);
        Check(FrameUntil([&] { return Page() == "PAGE_CAMPAIGN"; }, 100), STEP_LOAD, "no campaign page");
        WaitFade();
        ClickWidget("BUT_CP_LD_GM", STEP_LOAD);
        Check(FrameUntil([&] { return Page() == "PAGE_LOADGAME"; }, 100), STEP_LOAD, "no load page");
        WaitFade();
        Turn(3);
        auto* list = dynamic_cast<moWidgetListBox*>(Widget("LIS_LOAD_GAM_LIST"));
        Check(list && list->GetLineCount() == 1, STEP_LOAD, "the list does not hold the one saved game");
        const moWidgetListBoxLine* line = list->GetLine(0);
        const moWidget* cell = line ? line->GetCell(0) : nullptr;
        Check(cell != nullptr, STEP_LOAD, "the saved game's line has no cell");
        Check(std::string(kxToNarrowString(cell->GetText()).GetText()) == "t1", STEP_LOAD, "the listed game is not t1");
        ClickAt(int32_t(cell->GetX() + cell->GetWidth() / 2), int32_t(cell->GetY() + cell->GetHeight() / 2));
        Check(list->GetSelectedLine() == 0, STEP_LOAD, "the click did not select t1");
        ClickWidget("BUT_LOK", STEP_LOAD);
        vwMainInterface* main = vwMainInterface::s_GetInstance();
        Check(FrameUntil([&] { return main->GetMode() == vwMainInterface::MODE_GAME && State() == vbaSTATE_PLAY; }, 600),
              STEP_LOAD, "the saved game did not load into play");
        // Compared at once: the crew goes on moving as play runs.
        for (size_t i = 0; i < crew.size(); ++i)
        {
            const aenEntity* e = Entities()->FindEntityByUID(crew[i]);
            Check(e != nullptr, STEP_LOAD, "a fireman of the crew is missing after the load");
            const sbSPosition now = PoseOf(e);
            Check(std::hypot(now.x - saved[i].x, now.y - saved[i].y) <= sbCELL_SIZE, STEP_LOAD,
                  "a fireman is not where he was saved");
        }
        Reached(STEP_LOAD);
        WaitFade();
    }

    amaMainApplication application;
    vwStateManager* states = nullptr;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

class amaMenuGame : public tsGameFixture
{
};

TEST_F(amaMenuGame, TheCampaignPlayedSavedLoadedAndLeftFromTheMenusInAChildProcess)
{
    // The mission as shipped, with its briefing movie.
    fs::copy_file(fs::path(BRIGADE_DATA_FOLDER) / "Design" / "Mission" / "mission_demo.mis",
                  "Data/Design/Mission/mission_demo.mis", fs::copy_options::overwrite_existing);
    const std::map<std::string, std::string> dataBefore = Snapshot("Data");
    const fs::path log = fs::absolute("child.log");

    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork";
    if (child == 0)
    {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0)
        {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            ::close(out);
        }
        MenuGamePlayer::Play();
    }

    // Bounded step by step: a loaded machine makes the run slower, and only a step that makes no
    // progress for STEP_SECONDS ends it.
    tsLogMarks steps(log, " passed at ");
    const tsChildWait wait = tsWaitForChildren({child}, [&] { return steps.Count(); }, STEP_SECONDS);
    const int status = wait.status[0];
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(wait.stalled) << "the child made no progress for " << STEP_SECONDS << " s, once "
                               << steps.Count() << " steps of its script had passed\n"
                               << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0)
                                   << "\n" << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    const int code = WEXITSTATUS(status);
    ASSERT_EQ(code, 0) << "step " << code << " (" << StepName(code) << ") failed\n"
                       << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    EXPECT_NE(text.find("Quick Exit"), std::string::npos) << "the exit went through the quick exit";
    EXPECT_TRUE(fs::exists("Save/t1.sav"));
    EXPECT_GT(fs::file_size("Save/t1.sav"), 0u);
    EXPECT_TRUE(Snapshot("Data") == dataBefore) << "the game wrote under Data/";
}
} // namespace
