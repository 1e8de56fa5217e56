#include "KXLIB/Overlay/moWin32Manager.h"

#include "KXLIB/Overlay/moWin32Window.h"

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
        EXPECT_EQ(plGetWindowProc(handle), &moWin32Manager::s_MainWndProc); // no procedure given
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
