#include "KXLIB/Overlay/moWin32Manager.h"

#include "KXLIB/Overlay/moWin32Menu.h"
#include "KXLIB/Overlay/moWin32Window.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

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
        return initResult;
    }
    void OnQuit() override { ++quits; }
    void OnActivate(bool active, int32_t reserved) override
    {
        activations.push_back(active);
        EXPECT_EQ(reserved, 0);
    }
    void OnIdle() override
    {
        // The base loop calls this when the queue is empty: end it.
        ++idles;
        plPostQuitMessage(5);
    }

    bool initResult = true;
    std::string initTitle;
    int quits = 0;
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
        EXPECT_EQ(manager.GetMainWindowId(), -1);

        ASSERT_TRUE(manager.Create(Params())) << plGetWindowError();
        EXPECT_TRUE(manager.IsCreated());
        EXPECT_EQ(manager.initTitle, "Brigade test");
        moWin32Window* window = manager.GetMainWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetType(), moWin32::TYPE_WINDOW);
        EXPECT_EQ(window->GetControlId(), 0);
        EXPECT_EQ(window->GetParent(), nullptr);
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
    EXPECT_EQ(moWin32Manager::s_GetInstance(), nullptr);
    EXPECT_EQ(moWin32Manager::s_GetMainWindowHandle(), 0u);
    EXPECT_EQ(plGetWindowCount(), 0u); // the window object took its window with it
    DrainMessages();
}

TEST(moWin32Manager, CreateFailsWhenInitFails)
{
    RecordingManager manager;
    manager.initResult = false;
    EXPECT_FALSE(manager.Create(Params()));
    EXPECT_TRUE(manager.IsCreated()); // the window was made
}

TEST(moWin32Manager, TheDefaultProcedureRoutesTheMainWindowsMessages)
{
    RecordingManager manager;
    ASSERT_TRUE(manager.Create(Params()));
    const uint32_t window = manager.GetMainWindowHandle();
    DrainMessages();

    EXPECT_EQ(plSendMessage(window, plWM_SETFOCUS, 0, 0), 0);
    EXPECT_EQ(plSendMessage(window, plWM_KILLFOCUS, 0, 0), 0);
    EXPECT_EQ(plSendMessage(window, plWM_SIZE, plSIZE_MINIMIZED, 0), 0);
    EXPECT_EQ(plSendMessage(window, plWM_SIZE, plSIZE_RESTORED, 0), 0); // not an activation change
    EXPECT_EQ(manager.activations, (std::vector<bool>{true, false, false}));

    // The screen saver and the monitor power-off are swallowed.
    EXPECT_EQ(plSendMessage(window, plWM_SYSCOMMAND, plSC_SCREENSAVE, 0), 0);
    EXPECT_EQ(plSendMessage(window, plWM_SYSCOMMAND, plSC_MONITORPOWER | 2, 0), 0);
    EXPECT_TRUE(plIsWindow(window));

    // Closing asks the manager to quit, then the window goes and the loop gets WM_QUIT.
    EXPECT_FALSE(manager.IsQuitRequested());
    plSendMessage(window, plWM_CLOSE, 0, 0);
    EXPECT_TRUE(manager.IsQuitRequested());
    EXPECT_EQ(manager.quits, 1);
    EXPECT_FALSE(plIsWindow(window));
    plMessage m;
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
    EXPECT_GE(manager.idles, 1);
}
} // namespace

namespace
{
std::vector<std::string> g_objectCalls;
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
    moWin32Callbacks* callbacks = main->CreateCallbacks();
    callbacks->event = RecordEvent;
    callbacks->buttonDown = RecordDown;
    callbacks->focus = RecordFocus;
    DrainMessages();
    g_objectCalls.clear();

    plSendMessage(window, plWM_KEYDOWN, 0x41, 7);
    plSendMessage(window, plWM_CHAR, 'a', 7);
    plSendMessage(window, plWM_RBUTTONDBLCLK, 0, (20 << 16) | 10);
    plSendMessage(window, plWM_SETFOCUS, 0, 0);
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
    EXPECT_EQ(manager.activations, (std::vector<bool>{true})) << "then the default procedure";

    EXPECT_EQ(moWin32Manager::s_ObjectWndProc(0xBAD, plWM_CLOSE, 0, 0), 0) << "no object: nothing";
    EXPECT_FALSE(manager.IsQuitRequested());

    // Statics count their control ids before use; hit tests count the far edges in.
    const int32_t first = manager.CreateStatic(main, "Render", 10, 20, 30, 40, true, false);
    ASSERT_GE(first, 0);
    auto* control = static_cast<moWin32*>(manager.FindNode(first));
    EXPECT_EQ(control->GetControlId(), 2);
    EXPECT_EQ(static_cast<moWin32*>(manager.FindNode(manager.CreateStatic(main, "B", 0, 0, 8, 8, true, false)))
                  ->GetControlId(),
              3);
    int32_t at[2] = {-1, -1};
    EXPECT_TRUE(moWin32Api::HitTest(40, 60, control->GetHandle(), at));
    EXPECT_EQ(at[0], 30);
    EXPECT_EQ(at[1], 40);
    EXPECT_TRUE(moWin32Api::HitTest(10, 20, control->GetHandle(), nullptr));
    EXPECT_FALSE(moWin32Api::HitTest(41, 60, control->GetHandle(), at));
    EXPECT_FALSE(moWin32Api::HitTest(9, 30, control->GetHandle(), at));
    EXPECT_FALSE(moWin32Api::HitTest(10, 20, 0xBAD, at));

    // A child's client point lies on the screen where its area puts it in the main window's.
    int32_t inChild[2] = {0, 0}, inMain[2] = {0, 0};
    ASSERT_TRUE(moWin32Api::ClientToScreen(control->GetHandle(), 5, 6, inChild));
    ASSERT_TRUE(moWin32Api::ClientToScreen(main->GetHandle(), 5, 6, inMain));
    EXPECT_EQ(inChild[0] - inMain[0], 10);
    EXPECT_EQ(inChild[1] - inMain[1], 20);
    {
        kxErrorCapture capture({kxERR_FAILED});
        EXPECT_FALSE(moWin32Api::ClientToScreen(0xBAD, 5, 6, inChild));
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
    EXPECT_FALSE(menu.Load(1, 101));
    EXPECT_EQ(menu.GetHandle(), 0u);
    ASSERT_EQ(capture.Texts(kxERR_FAILED).size(), 1u);
    EXPECT_NE(capture.Texts(kxERR_FAILED)[0].find("101"), std::string::npos);
}
