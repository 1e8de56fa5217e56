/*
 * Exercises the window manager on real windows, from creation through message handling to
 * teardown. Most tests make a RecordingManager, create its main window from Params, send messages
 * straight to the window procedures and compare what the overrides or callbacks recorded. Failures
 * are observed in two ways: kxErrorCapture collects the texts of the "Failed" channel, while a
 * live tsMessageBoxes makes them appear as boxes instead. The message queue outlives a manager, so
 * tests drain it to keep leftovers from reaching later ones. Inner blocks end a manager early
 * where the state after its destruction is checked.
 */
#include "KXLIB/Overlay/moWin32Manager.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Overlay/moWin32MemoryMonitor.h"
#include "KXLIB/Overlay/moWin32Menu.h"
#include "KXLIB/Overlay/moWin32Window.h"
#include "PLATFORM/Window/plWindow.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsMessageBoxes.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A manager that records the calls of its virtual operations.
class RecordingManager : public moWin32Manager
{
public:
    bool Init(const moWin32CreateParams& params) override
    {
        initTitle = params.title.GetText();
        // Create hands this result on to its caller, so a test can make creation fail after the
        // window already exists.
        return initResult;
    }
    void OnQuit() override
    {
        ++quits;
        // Sampled during the call, because the window is destroyed soon after and a later look
        // could not show the order.
        windowAliveAtQuit = plIsWindow(GetMainWindowHandle());
    }
    void OnActivate(bool active, int32_t reserved) override
    {
        activations.push_back(active);
        EXPECT_EQ(reserved, 0);
    }
    void OnIdle() override
    {
        // The base loop calls this when the queue is empty: end it.
        ++idles;
        // The posted code becomes the result of Run, which is why the loop tests expect 5.
        plPostQuitMessage(5);
    }

    bool initResult = true;
    std::string initTitle;
    int quits = 0;
    bool windowAliveAtQuit = false;
    int idles = 0;
    std::vector<bool> activations;
};

moWin32CreateParams Params()
{
    moWin32CreateParams params;
    params.title = "Brigade test";
    params.style = plWS_OVERLAPPEDWINDOW;
    params.width = 160;
    params.height = 120;
    return params;
}

// Takes messages off the queue without dispatching them, so no procedure sees them. This drops
// what creating a window queued, and a quit message left behind that would end the next loop too
// early.
void DrainMessages()
{
    plMessage m;
    while (plPeekMessage(&m, 0, plPM_REMOVE))
    {
    }
}

TEST(moWin32Manager, CreateOpensTheMainWindowThenRunsInit)
{
    {
        RecordingManager manager;
        EXPECT_EQ(moWin32Manager::s_GetInstance(), &manager);
        EXPECT_EQ(manager.GetMainWindow(), nullptr);
        // Before Create the id is -1. Destroy later sets it to 0, so the two states can be told
        // apart.
        EXPECT_EQ(manager.GetMainWindowId(), -1);

        ASSERT_TRUE(manager.Create(Params())) << plGetWindowError();
        EXPECT_TRUE(manager.IsCreated());
        EXPECT_EQ(manager.initTitle, "Brigade test");
        moWin32Window* window = manager.GetMainWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetType(), moWin32::TYPE_WINDOW);
        EXPECT_EQ(window->GetControlId(), 0);
        EXPECT_EQ(window->GetParent(), nullptr);
        // The main window took control id 0, which leaves 1 as the next.
        EXPECT_EQ(manager.GetNextControlId(), 1);
        const uint32_t handle = manager.GetMainWindowHandle();
        EXPECT_EQ(window->GetHandle(), handle);
        EXPECT_EQ(moWin32Manager::s_GetMainWindowHandle(), handle);
        EXPECT_EQ(manager.FindByHandle(handle), window);
        EXPECT_TRUE(plIsWindowVisible(handle)); // shown with the show command
        EXPECT_EQ(plGetWindowProc(handle), &moWin32Manager::s_ObjectWndProc); // the object procedure first
        EXPECT_EQ(window->GetPrevWndProc(), &moWin32Manager::s_MainWndProc); // then the default one
        EXPECT_FALSE(manager.GetWorkingDirectory().IsEmpty());

        manager.Destroy(); // the window object stays until the manager goes
        EXPECT_FALSE(manager.IsCreated());
        EXPECT_EQ(manager.GetMainWindowId(), 0);
        EXPECT_TRUE(plIsWindow(handle));
    }
    // The manager's destructor has run by now: it withdraws the static instance, and the static
    // handle then reads 0.
    EXPECT_EQ(moWin32Manager::s_GetInstance(), nullptr);
    EXPECT_EQ(moWin32Manager::s_GetMainWindowHandle(), 0u);
    EXPECT_EQ(plGetWindowCount(), 0u); // the window object took its window with it
    DrainMessages();
}

namespace
{
constexpr uint32_t kUserMessage = 0x0400; // a message of the program's own: no procedure acts on it
int g_firstCalls = 0, g_secondCalls = 0;
// The two procedures differ in their results, 1 and 2, so the value returned by plSendMessage
// tells which one answered. The counters show that neither ran more often than it should.
plLRESULT FirstProcedure(uint32_t, uint32_t, plWPARAM, plLPARAM)
{
    ++g_firstCalls;
    return 1;
}
plLRESULT SecondProcedure(uint32_t, uint32_t, plWPARAM, plLPARAM)
{
    ++g_secondCalls;
    return 2;
}
} // namespace

// The main window is subclassed: the parameters' procedure (the default one without) stays behind the
// object procedure. SetWindowProc puts another procedure in place and gives back the one it replaced;
// a window object without a window gets nothing and says so.
TEST(moWin32Manager, SetWindowProcReplacesTheProcedureAndGivesBackThePreviousOne)
{
    // Without a procedure in the parameters the manager's default one is expected behind the
    // object procedure; with one, that procedure takes its place.
    const struct
    {
        const char* what;
        plWindowProc given;    // the parameters' procedure
        plWindowProc expected; // behind the object procedure
    } mains[] = {{"default", nullptr, &moWin32Manager::s_MainWndProc}, {"own", &FirstProcedure, &FirstProcedure}};
    for (const auto& m : mains)
    {
        SCOPED_TRACE(m.what);
        RecordingManager manager;
        moWin32CreateParams params = Params();
        params.procedure = m.given;
        ASSERT_TRUE(manager.Create(params));
        EXPECT_EQ(plGetWindowProc(manager.GetMainWindowHandle()), &moWin32Manager::s_ObjectWndProc);
        EXPECT_EQ(manager.GetMainWindow()->GetPrevWndProc(), m.expected);
        DrainMessages();
    }

    RecordingManager manager;
    moWin32CreateParams params = Params();
    params.procedure = &FirstProcedure;
    ASSERT_TRUE(manager.Create(params));
    DrainMessages();
    moWin32Window* main = manager.GetMainWindow();
    const uint32_t window = main->GetHandle();
    // Creation may already have sent messages through FirstProcedure, so counting starts afresh
    // here.
    g_firstCalls = g_secondCalls = 0;
    EXPECT_EQ(plSendMessage(window, kUserMessage, 0, 0), 1) << "through the object procedure to the window's own";
    // The answer is the procedure that was in front, not the one kept behind it. From here
    // messages go straight to SecondProcedure, and the object procedure no longer sees them.
    EXPECT_EQ(main->SetWindowProc(&SecondProcedure), &moWin32Manager::s_ObjectWndProc);
    EXPECT_EQ(plGetWindowProc(window), &SecondProcedure);
    EXPECT_EQ(plSendMessage(window, kUserMessage, 0, 0), 2);
    EXPECT_EQ(g_firstCalls, 1);
    EXPECT_EQ(g_secondCalls, 1);
    EXPECT_EQ(main->GetPrevWndProc(), &FirstProcedure) << "the procedure kept for the object procedure stays";
    // Putting the object procedure back restores the whole chain: it still holds FirstProcedure,
    // so the next message answers 1 again.
    EXPECT_EQ(main->SetWindowProc(&moWin32Manager::s_ObjectWndProc), &SecondProcedure);
    EXPECT_EQ(plSendMessage(window, kUserMessage, 0, 0), 1);

    kxErrorCapture capture({kxERR_FAILED});
    // This object never got a window, so its handle is 0, the number that the report names.
    moWin32Window none;
    EXPECT_EQ(none.SetWindowProc(&SecondProcedure), nullptr);
    ASSERT_EQ(capture.Texts(kxERR_FAILED).size(), 1u) << "reported";
    EXPECT_EQ(capture.Texts(kxERR_FAILED)[0], "FormatErrorMessage : there is no window 0");
    DrainMessages();
}

TEST(moWin32Manager, CreateFailsWhenInitFails)
{
    RecordingManager manager;
    manager.initResult = false;
    EXPECT_FALSE(manager.Create(Params()));
    // A failed Init does not undo the creation, so a caller that gets false still has a window to
    // dispose of.
    EXPECT_TRUE(manager.IsCreated()); // the window was made
}

TEST(moWin32Manager, TheDefaultProcedureRoutesTheMainWindowsMessages)
{
    RecordingManager manager;
    ASSERT_TRUE(manager.Create(Params()));
    const uint32_t window = manager.GetMainWindowHandle();
    // Focus messages that creation queued are thrown away here, so the activations compared below
    // come from the messages sent by this test.
    DrainMessages();

    // Gaining the focus activates; losing it and being minimised both deactivate. Restoring adds
    // no entry, so four messages leave three activations.
    EXPECT_EQ(plSendMessage(window, plWM_SETFOCUS, 0, 0), 0);
    EXPECT_EQ(plSendMessage(window, plWM_KILLFOCUS, 0, 0), 0);
    EXPECT_EQ(plSendMessage(window, plWM_SIZE, plSIZE_MINIMIZED, 0), 0);
    EXPECT_EQ(plSendMessage(window, plWM_SIZE, plSIZE_RESTORED, 0), 0); // not an activation change
    EXPECT_EQ(manager.activations, (std::vector<bool>{true, false, false}));

    // The screen saver and the monitor power-off are swallowed.
    EXPECT_EQ(plSendMessage(window, plWM_SYSCOMMAND, plSC_SCREENSAVE, 0), 0);
    // The low four bits of a system command belong to the system, so the command has to be
    // recognised with the extra 2 in it.
    EXPECT_EQ(plSendMessage(window, plWM_SYSCOMMAND, plSC_MONITORPOWER | 2, 0), 0);
    EXPECT_TRUE(plIsWindow(window));

    // Closing asks the manager to quit, then the window goes and the loop gets WM_QUIT.
    EXPECT_FALSE(manager.IsQuitRequested());
    // Sending runs the procedure before the call returns, so the effects can be checked at once.
    // Only the quit message has to be looked for in the queue.
    plSendMessage(window, plWM_CLOSE, 0, 0);
    EXPECT_TRUE(manager.IsQuitRequested());
    EXPECT_EQ(manager.quits, 1);
    EXPECT_TRUE(manager.windowAliveAtQuit) << "OnQuit runs before the window goes";
    EXPECT_FALSE(plIsWindow(window));
    plMessage m;
    // The loop reads the queue to its end and remembers a match, as other messages may come before
    // or after the quit message. Its wParam is the exit code, 0 here.
    bool quit = false;
    while (plPeekMessage(&m, 0, plPM_REMOVE))
        quit = quit || (m.message == plWM_QUIT && m.wParam == 0);
    EXPECT_TRUE(quit);
}

TEST(moWin32Manager, AChildWindowJoinsTheTreeUnderItsParentAndDrawsInsideIt)
{
    {
        RecordingManager manager;
        ASSERT_TRUE(manager.Create(Params()));
        moWin32Window* main = manager.GetMainWindow();
        ASSERT_NE(main, nullptr);
        // Read before the creation: a child window gets the next id as it stands, and the counter
        // moves on afterwards.
        const uint16_t control = manager.GetNextControlId();

        const int32_t id = manager.CreateChildWindow(main, "RenderWindow", 10, 20, 64, 48, true, 0);
        ASSERT_GE(id, 0);
        auto* child = static_cast<moWin32Window*>(manager.FindNode(id));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetParent(), main);
        EXPECT_EQ(main->GetChildren().back(), child);
        EXPECT_STREQ(child->GetName().GetText(), "RenderWindow");
        EXPECT_EQ(child->GetControlId(), control);
        EXPECT_EQ(manager.GetNextControlId(), control + 1);
        const uint32_t handle = child->GetHandle();
        EXPECT_NE(handle, manager.GetMainWindowHandle());
        EXPECT_EQ(manager.FindByHandle(handle), child);
        EXPECT_EQ(plGetParentWindow(handle), manager.GetMainWindowHandle());
        int32_t w = 0, h = 0;
        ASSERT_TRUE(plGetClientSize(handle, &w, &h));
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 48);

        // A parent that is not a window of this tree, or a child's child, makes nothing.
        moWin32Window stranger;
        // Three refusals: a window object outside the tree, no parent at all, and a parent that is
        // itself a child. None of them uses up a control id, as the counter check below shows.
        EXPECT_EQ(manager.CreateChildWindow(&stranger, "x", 0, 0, 8, 8, true, 0), -1);
        EXPECT_EQ(manager.CreateChildWindow(nullptr, "x", 0, 0, 8, 8, true, 0), -1);
        EXPECT_EQ(manager.CreateChildWindow(child, "x", 0, 0, 8, 8, true, 0), -1);
        EXPECT_EQ(manager.GetNextControlId(), control + 1);
        EXPECT_TRUE(plIsWindow(handle));
    }
    EXPECT_EQ(plGetWindowCount(), 0u); // the manager took both windows with it
    DrainMessages();
}

TEST(moWin32Manager, TheBaseLoopEndsWithTheQuitCode)
{
    RecordingManager manager;
    ASSERT_TRUE(manager.Create(Params()));
    EXPECT_EQ(manager.Run(), 5);
    // The number of idle calls is left open, since the loop may go idle again before it takes the
    // quit message.
    EXPECT_GE(manager.idles, 1);
}
} // namespace

namespace
{
// Calls are kept as text in one list, so a single comparison checks their arguments and their
// order across all three callbacks.
std::vector<std::string> g_objectCalls;
// Keeps the event code and the first argument; the other three are ignored.
void RecordEvent(moWin32*, int32_t code, intptr_t a, intptr_t, intptr_t, intptr_t)
{
    g_objectCalls.push_back("event " + std::to_string(code) + " " + std::to_string(a));
}
void RecordDown(moWin32*, int32_t button, int32_t x, int32_t y)
{
    g_objectCalls.push_back("down " + std::to_string(button) + " " + std::to_string(x) + "," + std::to_string(y));
}
void RecordFocus(moWin32*, bool gained)
{
    g_objectCalls.push_back(gained ? "focus" : "blur");
}
} // namespace

TEST(moWin32Manager, TheObjectProcedureTurnsMessagesIntoTheObjectsOperations)
{
    RecordingManager manager;
    ASSERT_TRUE(manager.Create(Params()));
    const uint32_t window = manager.GetMainWindowHandle();
    moWin32Window* main = manager.GetMainWindow();
    // The table belongs to the window object. The procedure calls the entries set here.
    moWin32Callbacks* callbacks = main->CreateCallbacks();
    callbacks->event = RecordEvent;
    callbacks->buttonDown = RecordDown;
    callbacks->focus = RecordFocus;
    DrainMessages();
    g_objectCalls.clear();

    // Key 0x41 arrives as event 0 with 65, and the character 'a' as event 4 with 97.
    plSendMessage(window, plWM_KEYDOWN, 0x41, 7);
    plSendMessage(window, plWM_CHAR, 'a', 7);
    // The position is packed with y in the high half and x in the low, so this is (10, 20). The
    // double click is delivered as an ordinary press of button 2.
    plSendMessage(window, plWM_RBUTTONDBLCLK, 0, (20 << 16) | 10);
    plSendMessage(window, plWM_SETFOCUS, 0, 0);
    // Five messages yield three events. The first 0 matches the state the object starts in and the
    // second 1 repeats the one before. The event carries the object's own state and not the
    // wParam: 1 arrives as 2, 2 as 0 and 5 as -1.
    struct Check
    {
        plWPARAM wParam;
        int32_t state;
    } checks[] = {{0, moWin32::CHECK_UNCHECKED}, {1, moWin32::CHECK_CHECKED}, {1, moWin32::CHECK_CHECKED},
                  {2, moWin32::CHECK_INDETERMINATE}, {5, moWin32::CHECK_OTHER}};
    for (const Check& c : checks)
        plSendMessage(window, moBM_SETCHECK, c.wParam, 0);
    EXPECT_EQ(g_objectCalls, (std::vector<std::string>{"event 0 65", "event 4 97", "down 2 10,20", "focus",
                                                       "event 7 2", "event 7 0", "event 7 -1"}))
        << "a state the object has already sends nothing";
    // The focus message reached the callback and then the default procedure too, which is what
    // called OnActivate.
    EXPECT_EQ(manager.activations, (std::vector<bool>{true})) << "then the default procedure";

    // The handle names no object, so the close message must stop here and not reach the default
    // procedure, which would ask the manager to quit.
    EXPECT_EQ(moWin32Manager::s_ObjectWndProc(0xBAD, plWM_CLOSE, 0, 0), 0) << "no object: nothing";
    EXPECT_FALSE(manager.IsQuitRequested());

    // Statics count their control ids before use; hit tests count the far edges in.
    const int32_t first = manager.CreateStatic(main, "Render", 10, 20, 30, 40, true, false);
    ASSERT_GE(first, 0);
    auto* control = static_cast<moWin32*>(manager.FindNode(first));
    // After the main window the next id is 1. A static advances the counter first and gets 2,
    // where a child window would have got 1.
    EXPECT_EQ(control->GetControlId(), 2);
    EXPECT_EQ(static_cast<moWin32*>(manager.FindNode(manager.CreateStatic(main, "B", 0, 0, 8, 8, true, false)))
                  ->GetControlId(),
              3);
    // The static's rectangle on the screen: (10, 20) of the main window's client area, 30 x 40.
    int32_t origin[2] = {0, 0};
    ASSERT_TRUE(moWin32Api::ClientToScreen(main->GetHandle(), 0, 0, origin));
    // Hit tests take screen positions, so the window's origin is added to the static's place; the
    // desktop decides where the window itself lies.
    const int32_t left = origin[0] + 10, top = origin[1] + 20;
    // Both far edges count as inside: x runs from 0 to 30 and y from 0 to 40, so 31 and 41 are the
    // first misses on that side, and -1 on the other.
    const struct
    {
        int32_t x, y; // from the rectangle's top-left corner
        bool inside;
    } points[] = {{0, 0, true},   {30, 40, true},  {30, 0, true},   {0, 40, true},  {15, 20, true},
                  {31, 40, false}, {30, 41, false}, {-1, 10, false}, {10, -1, false}};
    for (const auto& p : points)
    {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        // The value -7 marks the output as untouched. A hit writes the point relative to the
        // static's corner; a miss must leave both numbers as they were.
        int32_t at[2] = {-7, -7};
        EXPECT_EQ(moWin32Api::HitTest(left + p.x, top + p.y, control->GetHandle(), at), p.inside);
        EXPECT_EQ(at[0], p.inside ? p.x : -7);
        EXPECT_EQ(at[1], p.inside ? p.y : -7);
    }
    // The output may be null when only the answer matters.
    EXPECT_TRUE(moWin32Api::HitTest(left, top, control->GetHandle(), nullptr));
    int32_t at[2] = {-1, -1};
    {
        kxErrorCapture capture({kxERR_FAILED});
        EXPECT_FALSE(moWin32Api::HitTest(10, 20, 0xBAD, at));
        EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), 1u) << "reported";
    }

    // A child's client point lies on the screen where its area puts it in the main window's.
    int32_t inChild[2] = {0, 0}, inMain[2] = {0, 0};
    ASSERT_TRUE(moWin32Api::ClientToScreen(control->GetHandle(), 5, 6, inChild));
    ASSERT_TRUE(moWin32Api::ClientToScreen(main->GetHandle(), 5, 6, inMain));
    // Both calls convert the same client point, so the window's own position cancels out and the
    // static's offset of (10, 20) remains.
    EXPECT_EQ(inChild[0] - inMain[0], 10);
    EXPECT_EQ(inChild[1] - inMain[1], 20);
    {
        kxErrorCapture capture({kxERR_FAILED});
        EXPECT_FALSE(moWin32Api::ClientToScreen(0xBAD, 5, 6, inChild));
        // On failure this call overwrites both outputs with -1, unlike the hit test, which leaves
        // them alone.
        EXPECT_EQ(inChild[0], -1);
        EXPECT_EQ(inChild[1], -1);
        EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), 1u) << "reported";
    }
    DrainMessages();
}

TEST(moWin32Manager, MenusAreRefusedWithAReport)
{
    kxErrorCapture capture({kxERR_FAILED});
    moWin32Menu menu;
    // Load fails without setting a handle, and the one report has to contain the menu's number so
    // that the request can be traced.
    EXPECT_FALSE(menu.Load(1, 101));
    EXPECT_EQ(menu.GetHandle(), 0u);
    ASSERT_EQ(capture.Texts(kxERR_FAILED).size(), 1u);
    EXPECT_NE(capture.Texts(kxERR_FAILED)[0].find("101"), std::string::npos);
}

// A failed window call is said with the window layer's own text: in a box captioned
// "FormatErrorMessage" in front of a player, on the "Failed" channel otherwise.
TEST(moWin32Manager, AWindowFailureIsSaidInABoxInFrontOfAPlayer)
{
    plWindowDesc tooLarge;
    tooLarge.width = 40000;
    tooLarge.height = 40000;
    ASSERT_EQ(plCreateWindow(tooLarge), 0u);
    // Copied at once into a string, since a later window call may replace the layer's text.
    const std::string error = plGetWindowError();
    ASSERT_FALSE(error.empty());
    {
        kxErrorCapture capture({kxERR_FAILED});
        // True means that there was an error to report. Reporting does not clear it: the second
        // block below gets the same text again.
        EXPECT_TRUE(moWin32ReportLastError());
        EXPECT_EQ(capture.Texts(kxERR_FAILED), std::vector<std::string>{"FormatErrorMessage : " + error});
    }
    {
        kxErrorCapture capture({kxERR_FAILED});
        // Nothing but the presence of this object differs from the block above, and it moves the
        // report from the channel into a box.
        tsMessageBoxes boxes;
        EXPECT_TRUE(moWin32ReportLastError());
        EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, "FormatErrorMessage");
        EXPECT_EQ(boxes.Shown()[0].text, error);
        EXPECT_EQ(boxes.Shown()[0].buttons, plMB_OK);
        EXPECT_EQ(boxes.Shown()[0].icon, plMB_ICONERROR);
    }
    // A window made clears the layer's error: nothing is left to report.
    plWindowDesc small;
    const uint32_t window = plCreateWindow(small);
    ASSERT_NE(window, 0u);
    plDestroyWindow(window);
    EXPECT_FALSE(moWin32ReportLastError());
}

// Every window call that fails puts its reason in front of the player, once, in the
// "FormatErrorMessage" box: the window objects' creation, moves and paints and the interface's helpers.
TEST(moWin32Manager, EveryFailedWindowCallIsSaidInABox)
{
    const struct
    {
        const char* what;
        // A plain function pointer, so the lambdas below capture nothing and get the manager as an
        // argument.
        bool (*fails)(RecordingManager& manager); // true when the call answered its failure
        const char* text;                         // the start of the box's text
    } cases[] = {
        {"main window",
         [](RecordingManager& manager) {
             moWin32CreateParams params = Params();
             params.width = params.height = 40000; // more than the driver makes
             // Besides the false result, the handle must still be 0: no half-made window is left.
             return !manager.Create(params) && manager.GetMainWindowHandle() == 0;
         },
         "the window cannot be created: "},
        {"child window",
         [](RecordingManager& manager) { return manager.CreateChildWindow(nullptr, "Render", 0, 0, 8, 8, true, 0) == -1; },
         "the child window cannot be created: 0 is no top-level window"},
        {"static control",
         [](RecordingManager& manager) {
             // An object without a window has handle 0, so the report reads the same as for a null
             // parent.
             moWin32 notAWindow;
             return manager.CreateStatic(&notAWindow, "S", 0, 0, 8, 8, true, false) == -1;
         },
         "the child window cannot be created: 0 is no top-level window"},
        {"hit test",
         [](RecordingManager&) {
             // The 7 must survive the failed call. The expected text names window 2989, which is
             // 0xBAD in decimal.
             int32_t at[2] = {7, 7};
             return !moWin32Api::HitTest(1, 1, 0xBAD, at) && at[0] == 7;
         },
         "there is no window 2989"},
        {"client to screen",
         [](RecordingManager&) {
             int32_t at[2] = {0, 0};
             return !moWin32Api::ClientToScreen(0xBAD, 1, 1, at) && at[0] == -1;
         },
         "there is no window 2989"},
        {"move", [](RecordingManager&) { return !moWin32Window().Move(0, 0, 8, 8, true); }, "there is no window 0"},
        {"relayout", [](RecordingManager&) { return !moWin32Window().Relayout(); }, "there is no window 0"},
        {"update", [](RecordingManager&) { return !moWin32Window().Update(); }, "there is no window 0"},
        {"window procedure",
         [](RecordingManager&) { return moWin32Window().SetWindowProc(&moWin32Manager::s_MainWndProc) == nullptr; },
         "there is no window 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a new manager on which Create has not been called, so no window from an
        // earlier case can make a call succeed.
        RecordingManager manager;
        tsMessageBoxes boxes;
        EXPECT_TRUE(c.fails(manager));
        // Exactly one box: a failure noticed at two levels must not be said twice.
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, "FormatErrorMessage");
        // Compares the start only, because the window layer's own reason can follow, as it does
        // after "the window cannot be created: ".
        EXPECT_EQ(boxes.Shown()[0].text.rfind(c.text, 0), 0u) << boxes.Shown()[0].text;
        EXPECT_EQ(boxes.Shown()[0].icon, plMB_ICONERROR);
    }
    DrainMessages();
}

// A main window made is painted at once (its procedure hears WM_PAINT), before Init runs.
TEST(moWin32Manager, TheMainWindowIsPaintedOnceMade)
{
    // Static, because the local class and the captureless lambda below cannot use an ordinary
    // local variable. It is reset separately so that a repeated run starts from 0.
    static int paints;
    paints = 0;
    struct Manager : RecordingManager
    {
        bool Init(const moWin32CreateParams& params) override
        {
            // Init runs inside Create, so the count is saved at that moment; read after Create, it
            // could include later paints.
            paintsAtInit = paints;
            return RecordingManager::Init(params);
        }
        // Stays at -1 if Init is never reached, which a count of 0 could not show.
        int paintsAtInit = -1;
    } manager;
    moWin32CreateParams params = Params();
    params.procedure = [](uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam) -> plLRESULT {
        // The comparison adds 1 for a paint message and 0 for any other. Every message then goes
        // on to the default procedure, so the window behaves as usual.
        paints += message == plWM_PAINT;
        return moWin32Manager::s_MainWndProc(window, message, wParam, lParam);
    };
    ASSERT_TRUE(manager.Create(params)) << plGetWindowError();
    EXPECT_EQ(manager.paintsAtInit, 1);
    DrainMessages();
}

TEST(moWin32Manager, AWideTitleGivesTheCaptionWhenItIsNotEmpty)
{
    // The accented letters become two UTF-8 bytes each and the character beyond 16 bits, a
    // surrogate pair in the wide text, becomes four. A surrogate without its partner is replaced
    // by U+FFFD, the bytes EF BF BD.
    struct Case
    {
        const char* what;
        const char16_t* wide;
        const char* caption; // UTF-8
    } const cases[] = {
        {"wide", u"Brigade \u00C9t\u00E9 \U0001F692", "Brigade \xC3\x89t\xC3\xA9 \xF0\x9F\x9A\x92"},
        {"a lone surrogate", u"a\xD800z", "a\xEF\xBF\xBDz"},
        {"empty: the narrow title", u"", "Brigade test"},
        {"none: the narrow title", nullptr, "Brigade test"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            RecordingManager manager;
            moWin32CreateParams params = Params();
            params.wideTitle = c.wide;
            ASSERT_TRUE(manager.Create(params)) << plGetWindowError();
            // The title is read back from SDL itself, so the check covers the caption the system
            // window really has and not a copy kept by the manager.
            auto* sdl = static_cast<SDL_Window*>(plGetSystemWindow(manager.GetMainWindowHandle()));
            ASSERT_NE(sdl, nullptr);
            EXPECT_STREQ(SDL_GetWindowTitle(sdl), c.caption);
        }
        DrainMessages();
    }
}

TEST(moWin32Manager, AMovedOrResizedWindowReLaysOutItsBar)
{
    {
        RecordingManager manager;
        ASSERT_TRUE(manager.Create(Params()));
        moWin32Window* main = manager.GetMainWindow();
        ASSERT_NE(main, nullptr);
        const int32_t barId = manager.CreateChildWindow(main, "Bar", 10, 20, 64, 48, true, 0);
        ASSERT_GE(barId, 0);
        const uint32_t bar = static_cast<moWin32*>(manager.FindNode(barId))->GetHandle();
        // The captureless lambdas below can count only in a static. Their results, 7 and 9, differ
        // from the relayout's 1 and 0, so a returned value shows where it came from.
        static int s_calls;
        s_calls = 0;
        main->CreateCallbacks()->move = [](moWin32*, int32_t, int32_t) { return ++s_calls, 7; };
        // Asking for the callbacks again gives the same table: the move entry set on the line
        // above still answers 7 further down.
        main->CreateCallbacks()->size = [](moWin32*, int32_t, int32_t, int32_t) { return ++s_calls, 9; };
        // Asks the window layer for the bar's present area on every call, so comparisons before
        // and after a move see fresh numbers. The -1s would show a query that filled nothing in.
        auto area = [&] {
            std::vector<int32_t> a(4, -1);
            plGetDrawArea(bar, nullptr, &a[0], &a[1], &a[2], &a[3]);
            return a;
        };
        const std::vector<int32_t> placed{10, 20, 64, 48}, laidOut{0, 0, 1, 1};

        EXPECT_EQ(main->GetBarControlId(), -1);
        EXPECT_EQ(main->OnMove(3, 4), 7) << "no bar: the callback's result";
        EXPECT_EQ(main->OnSize(0, 100, 80), 9);
        EXPECT_EQ(area(), placed);

        // With a bar: the callback still runs, the bar is moved to 0, 0, 0, 0 (the smallest area) and
        // the relayout's result comes back; the window layer's messages reach it the same way.
        main->SetBarControlId(barId);
        EXPECT_EQ(main->OnSize(0, 100, 80), 1);
        EXPECT_EQ(area(), laidOut);
        // Puts the bar back where it was, since otherwise the next check would pass on the area
        // left by the relayout before it.
        plMoveWindow(bar, 10, 20, 64, 48, false);
        EXPECT_EQ(main->OnMove(3, 4), 1);
        EXPECT_EQ(area(), laidOut);
        plMoveWindow(bar, 10, 20, 64, 48, false);
        // Width 100 is in the low half and height 80 in the high half. The object procedure
        // unpacks them and calls OnSize.
        plSendMessage(main->GetHandle(), plWM_SIZE, 0, (80 << 16) | 100);
        EXPECT_EQ(area(), laidOut);
        // Two calls without a bar, two with one, and one through the message: the callback runs
        // whether or not a bar is set.
        EXPECT_EQ(s_calls, 5);

        // An id that finds no object is not the same as having no bar: the result is 0, not the
        // callback's 9.
        main->SetBarControlId(barId + 100);
        EXPECT_EQ(main->OnSize(0, 100, 80), 0) << "a bar id that names no object";
    }
    DrainMessages();
}

namespace
{
// A window object made as the tree frees it (kxMem, one object), added without parent.
template <class T> T* AddObject(moWin32Manager& manager, int32_t& id)
{
    // Built in kxMem storage because the tree releases its nodes there; an object from plain new
    // would be freed by the wrong allocator. Once added it belongs to the manager, and callers
    // must not delete it.
    T* object = new (kxALLOC(sizeof(T), 1, 29, kxMEM_OBJECT)) T;
    id = manager.Add(nullptr, object, 0);
    return object;
}

// The heaps' figures as the monitor reads them: slices of the heaps with a nonzero figure.
std::vector<std::pair<uint32_t, uint32_t>> ExpectedSlices(bool blocks)
{
    std::vector<std::pair<uint32_t, uint32_t>> slices;
    for (int32_t heap = 0; heap < moWin32MemoryMonitor::HEAP_COUNT; ++heap)
    {
        const uint32_t value = blocks ? uint32_t(kxGetMem()->GetHeapBlocks(heap)) : kxGetMem()->GetHeapBytes(heap);
        // Empty heaps give no slice, so the list can be shorter than HEAP_COUNT. Slices stay in
        // order of heap number, and the comparison depends on that.
        if (value)
            slices.emplace_back(value, moWin32MemoryMonitor::s_GetHeapColour(heap));
    }
    return slices;
}

// Reduces the chart's slices to pairs of value and colour, the form ExpectedSlices returns, so the
// two lists compare directly.
std::vector<std::pair<uint32_t, uint32_t>> Slices(const moWin32PieChart& chart)
{
    std::vector<std::pair<uint32_t, uint32_t>> slices;
    for (const moWin32PieChart::Slice& s : chart.GetSlices())
        slices.emplace_back(s.value, s.colour);
    return slices;
}
} // namespace

TEST(moWin32Manager, TheMemoryMonitorChartsTheHeapsEveryHalfSecond)
{
    {
        RecordingManager manager;
        ASSERT_TRUE(manager.Create(Params()));
        EXPECT_EQ(manager.GetMemoryMonitor(), nullptr) << "nothing attaches one by itself";
        moWin32MemoryMonitor* monitor = manager.AttachMemoryMonitor();
        // The monitor starts disabled and without charts. Refresh can still be called directly, as
        // below; being enabled matters to the base loop.
        ASSERT_NE(monitor, nullptr);
        EXPECT_FALSE(monitor->IsEnabled());
        EXPECT_EQ(monitor->GetCurveChartId(), -1);
        int32_t bytesId = -1, blocksId = -1, curveId = -1;
        moWin32PieChart* bytes = AddObject<moWin32PieChart>(manager, bytesId);
        moWin32PieChart* blocks = AddObject<moWin32PieChart>(manager, blocksId);
        moWin32CurveChart* curves = AddObject<moWin32CurveChart>(manager, curveId);
        // One curve for each heap, with the heap's number as the curve's index. With four samples,
        // slot 3 is the newest.
        curves->GetCurve().AddCurves(moWin32MemoryMonitor::HEAP_COUNT);
        curves->GetCurve().SetSamplesPerCurve(4);
        // The main window is the one to repaint, followed by the bytes, blocks and curve charts.
        monitor->SetWindows(manager.GetMainWindowId(), bytesId, blocksId, curveId);
        bytes->AddSlice(1, 1); // cleared by the refresh
        // Clears the paint messages left from creation, so a paint found after the refresh was
        // caused by it.
        DrainMessages();

        // A block of its own on the "Localisation" heap, so that one heap surely has figures.
        void* block = kxALLOC(100, 1, 30, kxMEM_RAW);
        // Read after the block is allocated and before the refresh: a kxMem allocation or release
        // in between would change the figures and break the comparison.
        const auto expectedBytes = ExpectedSlices(false), expectedBlocks = ExpectedSlices(true);
        const int32_t liveOn30 = kxGetMem()->GetHeapBlocks(30);
        ASSERT_TRUE(monitor->Refresh(manager, 10000)) << "the first refresh comes at once";
        EXPECT_EQ(Slices(*bytes), expectedBytes);
        EXPECT_EQ(Slices(*blocks), expectedBlocks);
        uint64_t total = 0;
        for (const auto& slice : expectedBytes)
            total += slice.first;
        EXPECT_EQ(bytes->GetTotal(), total);
        const moGraphicCurve::Curve* curve30 = curves->GetCurve().GetCurve(30);
        EXPECT_TRUE(curve30->visible);
        EXPECT_EQ(curve30->samples.back(), liveOn30) << "the newest sample";
        // The value is written to slot 3 and the shift then copies it to slot 2, while slot 3
        // keeps it.
        EXPECT_EQ(curve30->samples[2], liveOn30) << "advanced by one slot";
        for (int32_t heap = 0; heap < moWin32MemoryMonitor::HEAP_COUNT; ++heap)
            EXPECT_EQ(curves->GetCurve().GetCurve(heap)->visible, kxGetMem()->GetHeapBlocks(heap) != 0) << heap;
        plMessage message;
        bool painted = false;
        while (plPeekMessage(&message, 0, plPM_REMOVE))
            painted |= message.message == plWM_PAINT && message.window == manager.GetMainWindowHandle();
        EXPECT_TRUE(painted) << "the monitor window is asked to repaint";

        // Freeing the block lowers heap 30's count, so the last sample can match it only if the
        // second refresh really read the heaps again.
        kxFREE(block, kxMEM_RAW);
        // The refresh at 10000 is the reference: 10500 is 500 later and refused, 10501 is 501
        // later and accepted.
        EXPECT_FALSE(monitor->Refresh(manager, 10500)) << "500 ms are not more than 500 ms";
        EXPECT_TRUE(monitor->Refresh(manager, 10501));
        EXPECT_EQ(curve30->samples.back(), kxGetMem()->GetHeapBlocks(30));

        // The base loop refreshes an enabled monitor when its queue is empty.
        monitor->Reset();
        EXPECT_EQ(monitor->GetBytesChartId(), -1);
        // Only the bytes chart is connected now; -1 leaves the window and the other two charts
        // out, and the refresh has to cope with that.
        monitor->SetWindows(-1, bytesId, -1, -1);
        // Emptied first, so slices found after a run can come only from a refresh made inside the
        // loop.
        bytes->Clear();
        EXPECT_EQ(manager.Run(), 5);
        EXPECT_TRUE(bytes->GetSlices().empty()) << "a disabled monitor is left alone";
        monitor->SetEnabled(true);
        EXPECT_EQ(manager.Run(), 5);
        EXPECT_FALSE(bytes->GetSlices().empty());

        // Destroy detaches the monitor as well, so the pointer obtained above must not be used
        // past this call.
        manager.Destroy();
        EXPECT_EQ(manager.GetMemoryMonitor(), nullptr);
    }
    DrainMessages();
}
