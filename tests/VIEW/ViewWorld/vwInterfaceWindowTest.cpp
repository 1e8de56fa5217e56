// The message box and the highlights in the game's main window, end to end: the shipped overlay data
// loaded by the main interface, SDL mouse events taken through the message loop, the frames captured.
// A modal box shows its frame and icon at its place and keeps the workspace from the mouse; a click on
// "BUT_MOK" answers 1 and hides it; a highlight frame blinks over two captures.
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Overlay/moWin32Manager.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/System/plKeyboard.h"
#include "VIEW/ViewBase/vbaMessageBox.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewBase/vbaWidgetHilite.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"
#include "tools/contentgen/contentgenOverlay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
namespace fs = std::filesystem;
constexpr int32_t kWidth = 800, kHeight = 600;
// Opaque in ARGB form. Captured pixels carry no alpha, so comparisons mask the top byte off and
// expect 0x102030.
constexpr uint32_t kClear = 0xFF102030;

// Time in milliseconds that stands still unless Frame adds to it, so the phase of a blinking
// highlight does not depend on how fast the test runs.
class StepClock : public kxClock
{
public:
    int64_t GetTime() override { return now; }
    int64_t now = 0;
};

// The interface gets the message first and the window manager second; the manager's result is what
// the window system receives.
plLRESULT MainProcedure(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    vwMainInterface::s_OnWindowMessage(window, message, wParam, lParam);
    return moWin32Manager::s_MainWndProc(window, message, wParam, lParam);
}

int Channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }
// Compares channel by channel, with the tolerance inclusive: at 16, a red of 240 accepts 224 to
// 255. Blended or textured pixels need this slack, while flat opaque colours are compared exactly
// below.
bool Near(uint32_t rgb, int r, int g, int b, int tolerance = 16)
{
    return std::abs(Channel(rgb, 16) - r) <= tolerance && std::abs(Channel(rgb, 8) - g) <= tolerance &&
           std::abs(Channel(rgb, 0) - b) <= tolerance;
}

// The callbacks are plain functions that cannot reach the fixture, so what they record lives here
// and SetUp clears it.
int g_workspaceClicks = 0;
std::vector<int32_t> g_answers;
void OnWorkspaceButton(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&) { ++g_workspaceClicks; }
void OnAnswer(int32_t result, void*) { g_answers.push_back(result); }

// Runs a real window and device. SetUp builds the engine, then the window, then the 3D device on
// that window. A test creates the interface itself, drives it with Frame and looks at the result
// with Capture. Two clocks are involved: the engine's is fixed at 1000, while the interface's
// moves by Frame's steps.
class vwInterfaceWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pl3DInterface::ClearOverrides();
        plResetKeyboard();
        g_workspaceClicks = 0;
        g_answers.clear();
        fs::create_directories("Data");
        for (const char* folder : {"Overlay", "Fonte", "Localize"})
        {
            // The old folder has to go first: a plain recursive copy fails on files that already
            // exist, and leftovers of an earlier run would mix with the shipped data.
            fs::remove_all(fs::path("Data") / folder);
            fs::copy(fs::path(BRIGADE_DATA_FOLDER) / folder, fs::path("Data") / folder, fs::copy_options::recursive);
        }
        mgEngineFrame::s_RegisterWithDevice();
        m_engine = std::make_unique<mgEngineDx>();
        m_engine->SetClock(&m_clock);
        m_engine->CreateManagers();
        ASSERT_TRUE(m_engine->CreateInterface());
        m_windows = std::make_unique<moWin32Manager>();
        moWin32CreateParams params;
        params.title = "Brigade";
        params.width = kWidth;
        params.height = kHeight;
        params.procedure = &MainProcedure;
        ASSERT_TRUE(m_windows->Create(params)) << plGetWindowError();
        mgRequestedMode mode;
        mode.windowWidth = mode.fullScreenWidth = kWidth;
        mode.windowHeight = mode.fullScreenHeight = kHeight;
        mode.backBufferFormat = mgD3DFMT_X8R8G8B8;
        mode.minStencilBits = 8;
        m_engine->SetRequestedMode(mode);
        mgDeviceParameters device;
        // The device is tied to the window's handle, so the window must exist by now.
        device.window = m_windows->GetMainWindowHandle();
        // The order counts: Begin3D is not tried when DeviceInit fails.
        ASSERT_TRUE(m_engine->DeviceInit() && m_engine->Begin3D(&device));
    }
    void TearDown() override
    {
        // Taken down in reverse: the interface while engine and window still exist, then the
        // engine, whose device uses the window, and the window last.
        vwMainInterface::s_DestroyInstance();
        m_engine.reset();
        m_windows.reset();
        pl3DInterface::ClearOverrides();
        plResetKeyboard();
    }
    // One frame of the game, 100 ms after the last: the message loop, then the interface's update.
    void Frame(vwMainInterface* main, int64_t milliseconds = 100)
    {
        // The clock moves before the messages and the update, so both see the new time, and input
        // queued beforehand takes effect within this same frame.
        s_clock.now += milliseconds;
        plKeyBatch::Dispatch();
        main->Update(nullptr);
    }
    // The overlay drawn and captured: its pixels as RGB.
    std::vector<uint32_t> Capture(vwMainInterface* main)
    {
        mgEngineDx::s_SetCaptureRoutine(&CaptureFrame);
        m_engine->SetCaptureRect(pl3DRect{0, 0, kWidth, kHeight});
        m_engine->SetClearColor(kClear);
        m_engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
        m_engine->BeginFrame();
        m_engine->ClearBackBuffer();
        vwMainInterface::s_DrawOverlay(main);
        m_engine->EndFrame();
        // The newest entry of the list is the frame just ended, so a second capture does not read
        // the first one's picture.
        const mgImageClass& image = m_engine->GetCapturedFrames().back();
        // Starts as zeros: anything the captured image does not cover stays black, which differs
        // from the clear colour and so shows up in a comparison.
        std::vector<uint32_t> rgb(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight && y < int32_t(image.GetHeight()); ++y)
            for (int32_t x = 0; x < kWidth && x < int32_t(image.GetWidth()); ++x)
            {
                // Three bytes per pixel, blue first, with rows stepped by the pitch because they
                // may be padded. The bytes 30 20 10 (hex) become 0x102030.
                const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
                rgb[size_t(y) * kWidth + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        return rgb;
    }
    static uint32_t At(const std::vector<uint32_t>& rgb, int32_t x, int32_t y) { return rgb[size_t(y) * kWidth + x]; }

    class ManualClock : public kxClock
    {
    public:
        int64_t GetTime() override { return 1000; }
    } m_clock;
    static inline StepClock s_clock; // outlives the interface
    std::unique_ptr<moWin32Manager> m_windows;
    std::unique_ptr<mgEngineDx> m_engine;
};
} // namespace

TEST_F(vwInterfaceWindow, AModalBoxIsDrawnKeepsTheWorkspaceFromTheMouseAndAnswersTheClickOnItsButton)
{
    vwMainInterface* main = vwMainInterface::s_CreateInstance();
    {
        // Lives for the load alone, so reports made later in the test do not count against the
        // shipped data.
        kxErrorCapture reports({kxERR_FAILED, kxERR_WARNING});
        main->LoadInterfaceData(nullptr);
        for (const kxCapturedReport& r : reports.Reports())
            ADD_FAILURE() << "the shipped data was reported: " << r.text;
    }
    main->SetClock(&s_clock);
    // A button of the game's own on the workspace.
    const std::vector<cgWidgetRow> page = {
        {"Workspace_Button", "Button", "WID_WORKSPACE",
         {{"SIZE", "100 60 128 48"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"BACK_COLOR", "30 160 60 255"}}},
    };
    // The button spans x 100 to 227 and y 60 to 107. Its opaque back colour 30 160 60 is the
    // 0x1EA03C expected in the captures.
    const std::vector<uint8_t> bytes = cgWidgetFile({"A workspace button."}, page);
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before it is loaded.
    std::ofstream("WorkspacePage.ini", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(main->LoadDescription("WorkspacePage.ini"));
    moWidget* workspaceButton = main->FindWidget("WORKSPACE_BUTTON");
    ASSERT_NE(workspaceButton, nullptr);
    workspaceButton->CreateCallbacks();
    // The press goes to the widget class's own routine, and the test's counter hangs on the action
    // callback behind it.
    workspaceButton->GetCallbacks()->onButtonDown = &moWidget::s_OnButtonDownAction;
    workspaceButton->GetCallbacks()->onButtonDownAction = &OnWorkspaceButton;

    vbaServices* services = main->GetServices();
    vbaMessageBox* box = services->GetMessageBox();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->GetBox(), nullptr) << "the shipped data holds the box";
    EXPECT_FALSE(box->GetBox()->IsVisible());
    services->ShowMessageBox(u"Overwrite the saved game?", nullptr, 0x1004, &OnAnswer, nullptr);

    const plKeyBatch input(plKeyBatch::Borrowed{m_windows->GetMainWindowHandle()});
    ASSERT_NE(input.GetWindow(), 0u);
    // Move, press and release get a frame apiece, so one click advances the clock by 300 ms. A
    // failed ASSERT_TRUE in here leaves the lambda, not the test.
    auto click = [&](int32_t x, int32_t y) {
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        Frame(main);
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
        Frame(main);
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, x, y));
        Frame(main);
    };
    Frame(main);
    const std::vector<uint32_t> shown = Capture(main);
    // The box's face (a dark blue, nearly opaque), its icon (the exclamation's yellow disc with its
    // white bar), both buttons; around it the workspace button and the cleared frame.
    EXPECT_TRUE(Near(At(shown, 210, 390), 20, 28, 44)) << std::hex << At(shown, 210, 390);
    EXPECT_TRUE(Near(At(shown, 226, 240), 240, 200, 20)) << std::hex << At(shown, 226, 240);
    EXPECT_TRUE(Near(At(shown, 239, 232), 255, 255, 255)) << std::hex << At(shown, 239, 232);
    EXPECT_TRUE(Near(At(shown, 250, 354), 58, 84, 128)) << "the OK button's skin " << std::hex << At(shown, 250, 354);
    EXPECT_TRUE(Near(At(shown, 442, 354), 58, 84, 128)) << "the cancel button's skin " << std::hex << At(shown, 442, 354);
    // The exact colour also proves that the box does not cover this point, so the click that
    // follows is held back by the box being modal and not by being hit.
    EXPECT_EQ(At(shown, 150, 80), 0x1EA03Cu) << std::hex << At(shown, 150, 80);
    EXPECT_EQ(At(shown, 20, 20), kClear & 0xFFFFFF);

    click(150, 80);
    EXPECT_EQ(g_workspaceClicks, 0) << "a modal box keeps the workspace from the mouse";
    click(300, 364);
    EXPECT_EQ(g_answers, std::vector<int32_t>{1}) << "BUT_MOK of the button set 4";
    EXPECT_FALSE(box->IsActive());
    const std::vector<uint32_t> hidden = Capture(main);
    EXPECT_EQ(At(hidden, 210, 390), kClear & 0xFFFFFF) << "the box is gone";
    click(150, 80);
    EXPECT_EQ(g_workspaceClicks, 1) << "the workspace takes the mouse again";

    // A highlight over the workspace button: its square frame's orange border, on then off.
    ASSERT_EQ(vbaWidgetHilite::s_Highlight(workspaceButton, false), 0);
    Frame(main);
    // 0.1 s after the highlight began, within the lit part of the period.
    const std::vector<uint32_t> on = Capture(main);
    Frame(main, 400); // 0.5 s into a 0.8 s period: off
    const std::vector<uint32_t> off = Capture(main);
    // Two points on the border: 2 pixels in from the button's left edge, and 1 pixel below its top
    // edge at mid-width.
    EXPECT_TRUE(Near(At(on, 102, 84), 255, 160, 0)) << std::hex << At(on, 102, 84);
    EXPECT_TRUE(Near(At(on, 164, 61), 255, 160, 0)) << std::hex << At(on, 164, 61);
    EXPECT_EQ(At(on, 164, 84), 0x1EA03Cu) << "inside the frame: the button";
    EXPECT_EQ(At(off, 102, 84), 0x1EA03Cu) << std::hex << At(off, 102, 84);
    vbaWidgetHilite::s_StopHighlight(workspaceButton);
    // This would be 0.9 s after the start, 0.1 s into the second period, when a frame still
    // blinking would be lit. The plain button colour therefore proves the stop.
    Frame(main, 400);
    EXPECT_EQ(At(Capture(main), 102, 84), 0x1EA03Cu);
}
