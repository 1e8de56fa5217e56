// The interface in the game's main window, end to end: the window opened by the window manager, an
// engine on it, the shipped overlay data loaded by the main interface with a generated page, and SDL
// mouse and key events taken through the message loop into the interface's window hook. A click
// fires a button's callback, typed keys edit a text line, the wheel reaches the widget under the
// pointer, and the captured frame shows the page. A second page: a click on a render view starts a
// widget effect, a curve chart scrolls the samples written each frame, and the captured frame shows
// the view's drawing inside its rectangle and the chart's line.
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Overlay/moWin32Manager.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetComboBox.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetVScrollBar.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetGraphicCurve.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetRenderView.h"
#include "KXLIB/OverlayWidget/moWidgetVScrollBar.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/System/plKeyboard.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorOccupation.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"
#include "tools/contentgen/contentgenOverlay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace
{
namespace fs = std::filesystem;
constexpr int32_t kWidth = 800, kHeight = 600;
constexpr uint32_t kClear = 0xFF102030;

class ManualClock : public kxClock
{
public:
    int64_t GetTime() override { return 1000; }
};

// What the page's callbacks saw.
struct Seen
{
    int clicks = 0;
    int wheelTurns = 0;      // on the wheel box
    int32_t wheel = 0;
    int32_t wheelDx = -1, wheelDy = -1;
    int strayWheelTurns = 0; // on the button
} g_seen;

void OnClick(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    if (action == MO_ACTION_PRIMARY)
        ++g_seen.clicks;
}
bool OnWheelBoxMove(moWidget*, const T_MO_INPUT_STATE& state)
{
    if (state.wheel != 0)
    {
        ++g_seen.wheelTurns;
        g_seen.wheel = state.wheel;
        g_seen.wheelDx = state.dx;
        g_seen.wheelDy = state.dy;
    }
    return false;
}
bool OnButtonMove(moWidget*, const T_MO_INPUT_STATE& state)
{
    if (state.wheel != 0)
        ++g_seen.strayWheelTurns;
    return false;
}

// The application's window procedure in short: the interface's hook first, then the manager's.
plLRESULT MainProcedure(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    vwMainInterface::s_OnWindowMessage(window, message, wParam, lParam);
    return moWin32Manager::s_MainWndProc(window, message, wParam, lParam);
}

int Channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }
// Whether two colours are alike within the tolerance of a compressed texture.
bool Near(uint32_t rgb, int r, int g, int b, int tolerance = 12)
{
    return std::abs(Channel(rgb, 16) - r) <= tolerance && std::abs(Channel(rgb, 8) - g) <= tolerance &&
           std::abs(Channel(rgb, 0) - b) <= tolerance;
}

class vwMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pl3DInterface::ClearOverrides();
        plResetKeyboard();
        g_seen = Seen{};
        if (!kxInstruction::s_GetInstance()) // the game's console commands go there
            kxInitDecodeInstruction();
        // The shipped overlay data, and a page of the test's own made with the content writers.
        fs::create_directories("Data");
        for (const char* folder : {"Overlay", "Fonte", "Localize"})
        {
            fs::remove_all(fs::path("Data") / folder);
            fs::copy(fs::path(BRIGADE_DATA_FOLDER) / folder, fs::path("Data") / folder, fs::copy_options::recursive);
        }
        const std::vector<cgWidgetRow> page = {
            {"Test_Page", "Widget", "ROOT", {{"SIZE", "0 0 800 600"}, {"VISIBLE", "1"}, {"ENABLE", "1"}}},
            {"Ok", "Button", "TEST_PAGE",
             {{"SIZE", "100 100 128 48"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"TEXTURE", "SKIN_BUTTON"},
              {"TEXT", "&Fireman"}, {"TEXT_FONT", "Data/Fonte/Font18.fnt"}, {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", "255 255 0 255"},
              {"TEXT_JUSTIFY", "CENTER"}}},
            {"Name", "Edit", "TEST_PAGE",
             {{"SIZE", "300 100 200 30"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"TEXTURE", "SKIN_EDIT_FRAME"},
              {"TEXT_FONT", "Data/Fonte/Font12.fnt"}, {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", "255 255 255 255"}, {"EDIT_MAX_LENGTH", "16"}}},
            {"Wheel_Box", "Widget", "TEST_PAGE",
             {{"SIZE", "100 300 200 100"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"BACK_COLOR", "200 30 30 255"}}},
        };
        const std::vector<uint8_t> bytes = cgWidgetFile({"The test's page."}, page);
        std::ofstream("TestPage.ini", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<std::streamsize>(bytes.size()));

        // The engine's 3D layer, then the main window through the window manager, the device on it.
        mgEngineFrame::s_RegisterWithDevice(); // the frame logic, as the game's start installs it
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
        device.window = m_windows->GetMainWindowHandle();
        ASSERT_TRUE(m_engine->DeviceInit() && m_engine->Begin3D(&device));
    }
    void TearDown() override
    {
        vwMainInterface::s_DestroyInstance(); // its textures go before the engine
        m_engine.reset();
        m_windows.reset();
        pl3DInterface::ClearOverrides();
        plResetKeyboard();
    }

    // One frame of the game: the message loop, then the interface's update.
    void Frame(vwMainInterface* main) const
    {
        plKeyBatch::Dispatch();
        main->Update(nullptr);
    }

    ManualClock m_clock;
    std::unique_ptr<moWin32Manager> m_windows;
    std::unique_ptr<mgEngineDx> m_engine;
};

TEST_F(vwMainWindow, ThePageTakesTheMouseAndTheKeysOfTheMainWindowAndIsDrawn)
{
    vwMainInterface* main = vwMainInterface::s_CreateInstance();
    {
        kxErrorCapture reports({kxERR_FAILED, kxERR_WARNING});
        main->LoadInterfaceData(nullptr);
        for (const kxCapturedReport& r : reports.Reports())
            ADD_FAILURE() << "the shipped data was reported: " << r.text;
    }
    EXPECT_GE(main->GetGraphicCtrl()->FindTexture("SKIN_BUTTON"), 0);
    EXPECT_EQ(main->GetFontTable().GetCount(), 3);
    ASSERT_TRUE(main->LoadDescription("TestPage.ini"));

    auto* ok = static_cast<moWidgetButton*>(main->FindWidget("OK"));
    auto* name = static_cast<moWidgetEditText*>(main->FindWidget("NAME"));
    moWidget* wheelBox = main->FindWidget("WHEEL_BOX");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(wheelBox, nullptr);
    ASSERT_EQ(ok->GetType(), moWidget::TYPE_BUTTON);
    EXPECT_EQ(std::u16string(ok->GetText().GetText()), u"Fireman") << "the shipped language file";
    ok->CreateCallbacks();
    ok->GetCallbacks()->onButtonUp = &moWidget::s_OnButtonUpAction;
    ok->GetCallbacks()->onButtonUpAction = &OnClick;
    ok->GetCallbacks()->onMouseMove = &OnButtonMove;
    wheelBox->CreateCallbacks();
    wheelBox->GetCallbacks()->onMouseMove = &OnWheelBoxMove;

    const plKeyBatch input(plKeyBatch::Borrowed{m_windows->GetMainWindowHandle()});
    ASSERT_NE(input.GetWindow(), 0u);

    // A click on the button.
    ASSERT_TRUE(input.QueueMouseMove(150, 120));
    Frame(main);
    EXPECT_EQ(main->GetMouseX(), 150);
    EXPECT_EQ(main->GetMouseY(), 120);
    EXPECT_TRUE(ok->IsFocused());
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, 150, 120));
    Frame(main);
    EXPECT_EQ(ok->GetState(), moWidgetButton::STATE_DOWN);
    EXPECT_EQ(g_seen.clicks, 0) << "fired on the release";
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, 150, 120));
    Frame(main);
    EXPECT_EQ(g_seen.clicks, 1);
    EXPECT_EQ(ok->GetState(), moWidgetButton::STATE_UP);

    // A click on the text line starts its editing; typed keys edit it.
    ASSERT_TRUE(input.QueueMouseMove(350, 115));
    Frame(main);
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, 350, 115));
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, 350, 115));
    Frame(main);
    ASSERT_TRUE(name->IsEditing());
    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_H, true}, {SDL_SCANCODE_H, false}, {SDL_SCANCODE_I, true}, {SDL_SCANCODE_I, false},
                             {SDL_SCANCODE_X, true}, {SDL_SCANCODE_X, false}, {SDL_SCANCODE_BACKSPACE, true},
                             {SDL_SCANCODE_BACKSPACE, false}, {SDL_SCANCODE_1, true}, {SDL_SCANCODE_1, false}}));
    Frame(main);
    EXPECT_EQ(std::u16string(name->GetText().GetText()), u"hi1");
    EXPECT_EQ(g_seen.clicks, 1) << "the keys press no button";

    // The wheel reaches the widget under the pointer, and only it.
    ASSERT_TRUE(input.QueueMouseMove(200, 350));
    Frame(main);
    ASSERT_TRUE(wheelBox->IsFocused());
    ASSERT_TRUE(input.QueueWheel(-1));
    Frame(main);
    EXPECT_EQ(g_seen.wheelTurns, 1);
    EXPECT_EQ(g_seen.wheel, -120);
    EXPECT_EQ(g_seen.wheelDx, 0);
    EXPECT_EQ(g_seen.wheelDy, 0);
    EXPECT_EQ(g_seen.strayWheelTurns, 0);
    // Outside the render window nothing reaches the widgets.
    vwMainInterface::s_OnWindowMessage(m_windows->GetMainWindowHandle(), plWM_MOUSEMOVE, 0,
                                       plMakeLParam(kWidth + 40, 10));
    EXPECT_EQ(main->GetMouseX(), 200);

    // The frame: the page drawn by the interface's overlay, captured at the frame's end.
    mgEngineDx::s_SetCaptureRoutine(&CaptureFrame);
    m_engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
    m_engine->SetCaptureRect(pl3DRect{0, 0, kWidth, kHeight});
    m_engine->SetClearColor(kClear);
    m_engine->BeginFrame();
    m_engine->ClearBackBuffer();
    vwMainInterface::s_DrawOverlay(main);
    m_engine->EndFrame();
    ASSERT_EQ(m_engine->GetCapturedFrames().size(), 1u);
    const mgImageClass& image = m_engine->GetCapturedFrames()[0];
    ASSERT_EQ(image.GetWidth(), kWidth);
    ASSERT_EQ(image.GetHeight(), kHeight);
    auto at = [&](int32_t x, int32_t y) {
        const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(at(20, 20), kClear & 0xFFFFFF) << "outside the widgets: the cleared frame";
    EXPECT_EQ(at(150, 350), 0xC81E1Eu) << "the wheel box's background";
    // The button's skin, enabled and up without the focus (frame 4), stretched twice: its face, where
    // a whole block of the compressed texture is face.
    const uint32_t face = at(120, 112);
    EXPECT_TRUE(Near(face, 58, 84, 128)) << std::hex << face;
    // Its localised text in yellow glyphs of the shipped font, inside the button only.
    int yellow = 0, strayYellow = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
        {
            const uint32_t p = at(x, y);
            if (Channel(p, 16) > 180 && Channel(p, 8) > 180 && Channel(p, 0) < 100)
                ++((x >= 100 && x < 228 && y >= 100 && y < 148) ? yellow : strayYellow);
        }
    EXPECT_GT(yellow, 40);
    EXPECT_EQ(strayYellow, 0);
    // The typed text in white in the text line.
    int white = 0;
    for (int32_t y = 100; y < 130; ++y)
        for (int32_t x = 300; x < 500; ++x)
            if (Channel(at(x, y), 16) > 200 && Channel(at(x, y), 8) > 200 && Channel(at(x, y), 0) > 200)
                ++white;
    EXPECT_GT(white, 10);
}

// The mouse's point is placed through the window layer's helpers: a point on the render window's right
// or bottom edge is inside it, one past them is not, and a message of a window that is gone is said
// (once, on the Failed channel when no box is shown) and goes nowhere.
TEST_F(vwMainWindow, PointsOnTheRenderWindowsEdgesAreInsideAndAWindowThatIsGoneIsSaid)
{
    vwMainInterface* main = vwMainInterface::s_CreateInstance();
    const uint32_t window = m_windows->GetMainWindowHandle();
    ASSERT_EQ(m_engine->GetDeviceWindow(), window) << "the device draws into the main window";
    const struct
    {
        int32_t x, y;
        bool inside;
    } points[] = {{0, 0, true},           {kWidth, kHeight, true},   {kWidth, 0, true},  {0, kHeight, true},
                  {400, 300, true},       {kWidth + 1, 10, false},   {10, kHeight + 1, false},
                  {-1, 10, false},        {10, -1, false}};
    kxErrorCapture capture({kxERR_FAILED});
    for (const auto& p : points)
    {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        vwMainInterface::s_OnWindowMessage(window, plWM_MOUSEMOVE, 0, plMakeLParam(5, 7));
        ASSERT_EQ(main->GetMouseX(), 5);
        vwMainInterface::s_OnWindowMessage(window, plWM_MOUSEMOVE, 0, plMakeLParam(p.x, p.y));
        EXPECT_EQ(main->GetMouseX(), p.inside ? p.x : 5);
        EXPECT_EQ(main->GetMouseY(), p.inside ? p.y : 7);
    }
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty()) << "a point outside is no failure";

    vwMainInterface::s_OnWindowMessage(0xBAD, plWM_MOUSEMOVE, 0, plMakeLParam(10, 10));
    EXPECT_EQ(main->GetMouseX(), 5) << "nowhere to place it";
    EXPECT_EQ(capture.Texts(kxERR_FAILED), std::vector<std::string>{"FormatErrorMessage : there is no window 2989"});
}

TEST_F(vwMainWindow, AListScrollsByTheWheelAndItsThumbAndSelectsByClicksAndAnEditTextInsertsOrOverwritesAfterHome)
{
    vwMainInterface* main = vwMainInterface::s_CreateInstance();
    main->LoadInterfaceData(nullptr);
    const std::vector<cgWidgetRow> rows = {
        {"List_Page", "Widget", "ROOT", {{"SIZE", "0 0 800 600"}, {"VISIBLE", "1"}, {"ENABLE", "1"}}},
        {"Units", "List", "LIST_PAGE",
         {{"SIZE", "100 100 200 100"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"LB_VSCROLL_WIDTH", "16"},
          {"LB_LINE_HEIGHT", "20"}, {"LB_SELECTED_LINE_COLOR", "0 0 255 255"}, {"TEXT_FONT", "Data/Fonte/Font12.fnt"},
          {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", "255 255 255 255"}, {"TEXT_JUSTIFY", "LEFT UP"}}},
        {"Line_Edit", "Edit", "LIST_PAGE",
         {{"SIZE", "400 100 200 30"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"TEXT_FONT", "Data/Fonte/Font12.fnt"},
          {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", "255 255 0 255"}, {"TEXT_JUSTIFY", "LEFT Y"}}},
    };
    const std::vector<uint8_t> bytes = cgWidgetFile({"Lists and edits."}, rows);
    std::ofstream("ListPage.ini", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(main->LoadDescription("ListPage.ini"));
    auto* list = static_cast<moWidgetListBox*>(main->FindWidget("UNITS"));
    auto* edit = static_cast<moWidgetEditText*>(main->FindWidget("LINE_EDIT"));
    ASSERT_TRUE(list && list->IsListBox());
    ASSERT_TRUE(edit && edit->IsEditText());
    static const char16_t* const kNames[] = {u"Pump", u"Ladder", u"Hose", u"Axe", u"Foam",
                                             u"Tank", u"Crane", u"Boat", u"Medic", u"Chief"};
    for (const char16_t* name : kNames)
        list->AddLine(moWidgetListBox::CELL_PLAIN)->SetCellText(0, name);

    const plKeyBatch input(plKeyBatch::Borrowed{m_windows->GetMainWindowHandle()});
    ASSERT_NE(input.GetWindow(), 0u);
    Frame(main);
    EXPECT_EQ(list->GetScrollBar()->GetRange(), 6) << "10 lines, 5 fit";

    // The wheel over the list scrolls it: two notches down, one up.
    ASSERT_TRUE(input.QueueMouseMove(150, 150));
    Frame(main);
    ASSERT_TRUE(input.QueueWheel(-2));
    Frame(main);
    Frame(main);
    EXPECT_EQ(list->GetFirstVisibleLine(), 2);
    ASSERT_TRUE(input.QueueWheel(1));
    Frame(main);
    Frame(main);
    EXPECT_EQ(list->GetFirstVisibleLine(), 1);
    EXPECT_EQ(list->GetLine(1)->GetContainer()->GetY(), 100.0f) << "line 1 is the top row";

    // A click on the third row selects line 3; a right click clears the selection.
    ASSERT_TRUE(input.QueueMouseMove(150, 145));
    Frame(main);
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, 150, 145));
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, 150, 145));
    Frame(main);
    EXPECT_EQ(list->GetSelectedLine(), 3);
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_RIGHT, true, 150, 145));
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_RIGHT, false, 150, 145));
    Frame(main);
    EXPECT_EQ(list->GetSelectedLine(), -1);
    ASSERT_TRUE(input.QueueMouseMove(150, 125));
    Frame(main);
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, 150, 125));
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, 150, 125));
    Frame(main);
    EXPECT_EQ(list->GetSelectedLine(), 2);

    // The edit text: "ab", Home, "x" inserts; Insert, Home, "y" overwrites; End goes to the end.
    ASSERT_TRUE(input.QueueMouseMove(450, 115));
    Frame(main);
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, 450, 115));
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, 450, 115));
    Frame(main);
    ASSERT_TRUE(edit->IsEditing());
    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_A, true}, {SDL_SCANCODE_A, false}, {SDL_SCANCODE_B, true}, {SDL_SCANCODE_B, false},
                             {SDL_SCANCODE_HOME, true}, {SDL_SCANCODE_HOME, false}, {SDL_SCANCODE_X, true},
                             {SDL_SCANCODE_X, false}}));
    Frame(main);
    EXPECT_EQ(std::u16string(edit->GetText().GetText()), u"xab");
    EXPECT_EQ(edit->GetCursor(), 1);
    EXPECT_TRUE(edit->IsInsertMode());
    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_INSERT, true}, {SDL_SCANCODE_INSERT, false}, {SDL_SCANCODE_HOME, true},
                             {SDL_SCANCODE_HOME, false}, {SDL_SCANCODE_Y, true}, {SDL_SCANCODE_Y, false}}));
    Frame(main);
    EXPECT_FALSE(edit->IsInsertMode());
    EXPECT_EQ(std::u16string(edit->GetText().GetText()), u"yab");
    EXPECT_EQ(edit->GetCursor(), 1);
    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_END, true}, {SDL_SCANCODE_END, false}}));
    Frame(main);
    EXPECT_EQ(edit->GetCursor(), 3);
    EXPECT_EQ(list->GetSelectedLine(), 2) << "the keys leave the list alone";

    // The frame: the list's rows from line 1 with line 2 selected, the edited text and its caret.
    moWidgetEditText::s_ResetCaretBlink();
    mgEngineDx::s_SetCaptureRoutine(&CaptureFrame);
    m_engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
    m_engine->SetCaptureRect(pl3DRect{0, 0, kWidth, kHeight});
    m_engine->SetClearColor(kClear);
    m_engine->BeginFrame();
    m_engine->ClearBackBuffer();
    vwMainInterface::s_DrawOverlay(main);
    m_engine->EndFrame();
    ASSERT_EQ(m_engine->GetCapturedFrames().size(), 1u);
    const mgImageClass& image = m_engine->GetCapturedFrames()[0];
    auto at = [&](int32_t x, int32_t y) {
        const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(at(270, 130), 0x0000FFu) << "the selected line 2 is the second row";
    EXPECT_EQ(at(270, 110), kClear & 0xFFFFFF) << "the first row is not selected";
    auto count = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, auto&& is) {
        int n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                n += is(at(x, y));
        return n;
    };
    auto white = [](uint32_t p) { return Channel(p, 16) > 200 && Channel(p, 8) > 200 && Channel(p, 0) > 200; };
    auto yellow = [](uint32_t p) { return Channel(p, 16) > 200 && Channel(p, 8) > 200 && Channel(p, 0) < 100; };
    EXPECT_GT(count(100, 100, 284, 120, white), 10) << "line 1's name on the first row";
    EXPECT_GT(count(100, 160, 284, 200, white), 10) << "lines 4 and 5 on the last rows";
    EXPECT_EQ(count(100, 200, 300, 260, white), 0) << "lines 6 to 9 are scrolled out of the list";
    EXPECT_EQ(count(100, 60, 300, 100, white), 0) << "line 0 is scrolled out of the list";
    EXPECT_GT(count(400, 100, 600, 130, yellow), 10) << "the edited text";
    float caret[4];
    ASSERT_TRUE(edit->GetCaretRect(caret));
    EXPECT_GT(caret[0], 400.0f);
    const int32_t cx = int32_t(caret[0]), cy = int32_t(caret[1] + caret[3] / 2);
    EXPECT_TRUE(white(at(cx, cy))) << std::hex << at(cx, cy) << ": the caret after the text";
    EXPECT_EQ(count(cx + 8, 100, 600, 130, yellow), 0) << "nothing typed after the caret";

    // The list's scroll bar (x 284 to 300): its thumb, dragged from the track to below the bar, scrolls
    // the list to its last lines.
    ASSERT_EQ(list->GetScrollBar()->GetScrollPosition(), 1);
    ASSERT_GT(list->GetScrollBar()->GetTravel(), 0);
    const moWidget* thumb = list->GetScrollBar()->GetThumb();
    ASSERT_NE(thumb, nullptr);
    const int32_t tx = int32_t(thumb->GetX() + thumb->GetWidth() / 2), ty = int32_t(thumb->GetY() + thumb->GetHeight() / 2);
    ASSERT_TRUE(input.QueueMouseMove(tx, ty));
    Frame(main);
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, tx, ty));
    Frame(main);
    EXPECT_TRUE(list->GetScrollBar()->IsThumbDragging());
    ASSERT_TRUE(input.QueueMouseMove(tx, 230));
    Frame(main);
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, tx, 230));
    Frame(main);
    Frame(main);
    EXPECT_FALSE(list->GetScrollBar()->IsThumbDragging());
    EXPECT_EQ(list->GetScrollBar()->GetScrollPosition(), 5);
    EXPECT_EQ(list->GetFirstVisibleLine(), 5) << "lines 5 to 9 shown";
}

// A clock the test moves on, for the frame times of the interface.
class StepClock : public kxClock
{
public:
    int64_t GetTime() override { return now; }
    int64_t now = 0;
};

TEST_F(vwMainWindow, ARadioGroupAComboBoxAndAScrollBarTakeTheMouseOfTheMainWindow)
{
    vwMainInterface* main = vwMainInterface::s_CreateInstance();
    main->LoadInterfaceData(nullptr);
    static StepClock clock; // outlives the interface whatever happens to the test
    clock.now = 0;
    main->SetClock(&clock);
    const std::vector<cgWidgetRow> page = {
        {"Classes_Page", "Widget", "ROOT", {{"SIZE", "0 0 800 600"}, {"VISIBLE", "1"}, {"ENABLE", "1"}}},
        {"Radio", "Group", "CLASSES_PAGE",
         {{"SIZE", "20 20 300 60"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"GB_NO_EMPTY_SELECTION", "1"}}},
        {"Radio_A", "Button", "RADIO",
         {{"SIZE", "10 10 80 40"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"BORDER_COLOR", "255 255 0 255"},
          {"BTN_SUB_TYPE", "TOGGLE"}}},
        {"Radio_B", "Button", "RADIO",
         {{"SIZE", "130 10 80 40"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"BORDER_COLOR", "255 255 0 255"},
          {"BTN_SUB_TYPE", "TOGGLE"}}},
        {"Choice", "Combo", "CLASSES_PAGE",
         {{"SIZE", "400 20 200 140"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"TEXT_FONT", "Data/Fonte/Font12.fnt"},
          {"TEXT_HEIGHT", "0"}, {"TEXT_COLOR", "255 255 255 255"}, {"TEXT_JUSTIFY", "LEFT Y"},
          {"CB_REDUCED_HEIGHT", "24"}, {"CB_VSCROLL_WIDTH", "16"}, {"CB_LB_LINE_HEIGHT", "20"}}},
        {"Choice_Button", "Button", "CHOICE",
         {{"EQUIVALENT", "CbBtnDeploy"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"BACK_COLOR", "0 200 0 255"}}},
        {"Choice_List", "List", "CHOICE",
         {{"EQUIVALENT", "CbLb"}, {"VISIBLE", "0"}, {"ENABLE", "0"}, {"BACK_COLOR", "90 90 90 255"}}},
        {"Scroll", "VScroll", "CLASSES_PAGE",
         {{"SIZE", "700 20 16 200"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"VS_POSITION", "0"}, {"VS_RANGE", "10"}}},
        {"Thumb", "Button", "SCROLL",
         {{"EQUIVALENT", "VsBtnThmb"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"BACK_COLOR", "220 0 0 255"}}},
    };
    const std::vector<uint8_t> bytes = cgWidgetFile({"The classes' page."}, page);
    std::ofstream("ClassesPage.ini", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(main->LoadDescription("ClassesPage.ini"));
    auto* a = static_cast<moWidgetButton*>(main->FindWidget("RADIO_A"));
    auto* b = static_cast<moWidgetButton*>(main->FindWidget("RADIO_B"));
    auto* combo = static_cast<moWidgetComboBox*>(main->FindWidget("CHOICE"));
    auto* bar = static_cast<moWidgetVScrollBar*>(main->FindWidget("SCROLL"));
    ASSERT_TRUE(a && b && combo && bar);
    ASSERT_EQ(combo->GetType(), moWidget::TYPE_COMBO);
    ASSERT_EQ(bar->GetType(), moWidget::TYPE_VSCROLL);
    moWidgetListBox* list = combo->GetListBox();
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(combo->IsDeployed());
    for (const char16_t* name : {u"Pumper", u"Ladder", u"Tanker"})
    {
        list->AddLine(moWidgetListBox::CELL_PLAIN);
        list->GetLine(int32_t(list->GetLineCount()) - 1)->GetCell(0)->SetText(name);
    }

    const plKeyBatch input(plKeyBatch::Borrowed{m_windows->GetMainWindowHandle()});
    auto moveTo = [&](int32_t x, int32_t y) {
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        Frame(main);
    };
    auto button = [&](bool down, int32_t x, int32_t y) {
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, down, x, y));
        Frame(main);
    };
    auto click = [&](int32_t x, int32_t y) {
        moveTo(x, y);
        button(true, x, y);
        button(false, x, y);
    };
    // The frame drawn by the interface's overlay, captured at the frame's end: its pixels as RGB.
    mgEngineDx::s_SetCaptureRoutine(&CaptureFrame);
    m_engine->SetCaptureRect(pl3DRect{0, 0, kWidth, kHeight});
    m_engine->SetClearColor(kClear);
    auto capture = [&]() {
        m_engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST); // one frame
        m_engine->BeginFrame();
        m_engine->ClearBackBuffer();
        vwMainInterface::s_DrawOverlay(main);
        m_engine->EndFrame();
        const mgImageClass& image = m_engine->GetCapturedFrames().back();
        std::vector<uint32_t> rgb(size_t(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight && y < int32_t(image.GetHeight()); ++y)
            for (int32_t x = 0; x < kWidth && x < int32_t(image.GetWidth()); ++x)
            {
                const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
                rgb[size_t(y) * kWidth + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        return rgb;
    };
    auto at = [](const std::vector<uint32_t>& rgb, int32_t x, int32_t y) { return rgb[size_t(y) * kWidth + x]; };

    // The radio group: one toggle down at a time, and the chosen one stays down when clicked again.
    click(60, 50);
    EXPECT_EQ(a->GetState(), moWidgetButton::STATE_DOWN);
    click(180, 50);
    EXPECT_EQ(a->GetState(), moWidgetButton::STATE_UP);
    EXPECT_EQ(b->GetState(), moWidgetButton::STATE_DOWN);
    click(180, 50);
    EXPECT_EQ(b->GetState(), moWidgetButton::STATE_DOWN) << "no empty selection";

    // The combo box: its button opens it, a pick on its list closes it with the choice in its edit line.
    click(592, 32);
    ASSERT_TRUE(combo->IsDeployed());
    EXPECT_TRUE(list->IsVisible());
    const std::vector<uint32_t> deployed = capture();
    moveTo(450, 74);
    list->Select(1); // the line under the mouse (lines of 20 pixels from y = 44)
    button(true, 450, 74);
    button(false, 450, 74);
    EXPECT_FALSE(combo->IsDeployed());
    EXPECT_FALSE(list->IsVisible());
    ASSERT_NE(combo->GetEdit(), nullptr);
    EXPECT_EQ(std::u16string(combo->GetEdit()->GetText().GetText()), u"Ladder");

    // The scroll bar (arrows 16, thumb 133 over a travel of 35): the wheel, the thumb, a held arrow.
    moveTo(708, 120);
    ASSERT_TRUE(input.QueueWheel(-1));
    Frame(main);
    EXPECT_EQ(bar->GetScrollPosition(), 1) << "a notch towards the user moves down";
    moveTo(708, 100);
    button(true, 708, 100);
    moveTo(708, 57); // (57 - 36) x 10 / 35
    EXPECT_EQ(bar->GetScrollPosition(), 6);
    moveTo(708, 300); // held: the bar keeps the mouse
    EXPECT_EQ(bar->GetScrollPosition(), 9);
    button(false, 708, 300);
    moveTo(708, 28);
    button(true, 708, 28);
    EXPECT_EQ(bar->GetScrollPosition(), 8);
    for (int frame = 0; frame < 7; ++frame) // 350 ms: three more steps
    {
        clock.now += 50;
        Frame(main);
    }
    button(false, 708, 28);
    EXPECT_EQ(bar->GetScrollPosition(), 5);

    const std::vector<uint32_t> after = capture();
    main->SetClock(nullptr);
    // Radio buttons: the one down has a second outline inside its border.
    for (const int32_t x : {30, 150, 151})
        EXPECT_EQ(at(after, x, 50), 0xFFFF00u) << x;
    EXPECT_EQ(at(after, 31, 50), kClear & 0xFFFFFF) << "up: the border alone";
    // The list drawn while deployed, gone once closed; the choice's text in the edit line.
    EXPECT_EQ(at(deployed, 450, 150), 0x5A5A5Au) << std::hex << at(deployed, 450, 150);
    EXPECT_EQ(at(after, 450, 150), kClear & 0xFFFFFF);
    int white = 0;
    for (int32_t y = 20; y < 44; ++y)
        for (int32_t x = 400; x < 584; ++x)
            if (Channel(at(after, x, y), 16) > 200 && Channel(at(after, x, y), 8) > 200 && Channel(at(after, x, y), 0) > 200)
                ++white;
    EXPECT_GT(white, 10);
    EXPECT_EQ(at(after, 592, 32), 0x00C800u) << "the deploy button";
    // The thumb at position 5: 36 + 35 x 5 / 9 = 55, 133 high.
    EXPECT_EQ(at(after, 708, 54), kClear & 0xFFFFFF);
    EXPECT_EQ(at(after, 708, 60), 0xDC0000u) << std::hex << at(after, 708, 60);
    EXPECT_EQ(at(after, 708, 186), 0xDC0000u);
    EXPECT_EQ(at(after, 708, 192), kClear & 0xFFFFFF);
}
} // namespace

namespace
{
// Every file below a folder with its size and last write time.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
    return files;
}
} // namespace

TEST_F(vwMainWindow, TheFirstStartPacksTheInterfacePagesBelowCacheAndTheSecondOnlyLoadsThem)
{
    fs::remove_all("Cache/Overlay/Pages");
    // The test's page is the interface's description (in the test's copy of the data).
    fs::copy_file("TestPage.ini", "Data/Overlay/GameCoreWidgetDefinitionDB.ini", fs::copy_options::overwrite_existing);
    const auto data = Snapshot("Data");
    // One start of the interface: its data loaded, the test's page over it drawn and captured.
    auto start = [&](std::vector<uint8_t>& pixels) {
        vwMainInterface* main = vwMainInterface::s_CreateInstance();
        main->LoadInterfaceData(nullptr);
        const moGraphicTexture* skin = main->GetGraphicCtrl()->GetTexture(main->GetGraphicCtrl()->FindTexture("SKIN_BUTTON"));
        ASSERT_NE(skin, nullptr);
        EXPECT_FALSE(skin->placements.empty()) << "the button's skin is drawn from a page";
        mgEngineDx::s_SetCaptureRoutine(&CaptureFrame);
        m_engine->GetCapturedFrames().clear();
        m_engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
        m_engine->SetCaptureRect(pl3DRect{0, 0, kWidth, kHeight});
        m_engine->SetClearColor(kClear);
        m_engine->BeginFrame();
        m_engine->ClearBackBuffer();
        vwMainInterface::s_DrawOverlay(main);
        m_engine->EndFrame();
        ASSERT_EQ(m_engine->GetCapturedFrames().size(), 1u);
        const mgImageClass& image = m_engine->GetCapturedFrames()[0];
        pixels.assign(image.GetPixels(), image.GetPixels() + size_t(image.GetPitch()) * size_t(image.GetHeight()));
        vwMainInterface::s_DestroyInstance();
    };
    std::vector<uint8_t> first, second;
    ASSERT_NO_FATAL_FAILURE(start(first));
    for (const char* file : {"TextureDefinitions.dat", "TextureDefinitions0__32bpp.dds", "TextureDefinitions0__dxt3.dds"})
        EXPECT_TRUE(fs::is_regular_file(fs::path("Cache/Overlay/Pages") / file)) << file;
    EXPECT_FALSE(fs::exists("Data/Overlay/Pages")) << "nothing is written below Data";
    const auto afterFirst = Snapshot(".");
    ASSERT_NO_FATAL_FAILURE(start(second));
    EXPECT_TRUE(Snapshot(".") == afterFirst) << "the second start writes nothing";
    EXPECT_TRUE(Snapshot("Data") == data) << "Data is left as it was";
    ASSERT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second) << "the pages loaded draw what the pages packed drew";
    int drawn = 0;
    for (size_t i = 0; i + 2 < first.size(); i += 3)
        drawn += (uint32_t(first[i + 2]) << 16 | uint32_t(first[i + 1]) << 8 | first[i]) != (kClear & 0xFFFFFF);
    EXPECT_GT(drawn, 1000);
}

namespace
{
// The curve, render-view and effect page: what the view's callbacks saw.
struct ViewSeen
{
    int draws = 0;
    int clicks = 0;
    mgViewport viewport;
    moWidgetEffect* onClick = nullptr; // started by a click on the view
} g_viewSeen;

void DrawMinimap(moWidget*)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    ++g_viewSeen.draws;
    g_viewSeen.viewport = engine->GetViewport();
    engine->GetDevice()->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF2040C0u, 1.0f, 0);
}
void OnMinimapClick(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    if (action != MO_ACTION_PRIMARY)
        return;
    ++g_viewSeen.clicks;
    moWidgetEffectManager::s_Instance->Start(g_viewSeen.onClick);
}
} // namespace

TEST_F(vwMainWindow, AChartAViewAndAnEffectRunInThePageThroughTheMessageLoop)
{
    const std::vector<cgWidgetRow> page = {
        {"Views_Page", "Widget", "ROOT", {{"SIZE", "0 0 800 600"}, {"VISIBLE", "1"}, {"ENABLE", "1"}}},
        // Values 0 .. 100 on rows 200 .. 100; one shift per frame.
        {"Chart", "Curve", "VIEWS_PAGE",
         {{"SIZE", "100 100 200 101"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"GC_MIN_SCALE", "0"}, {"GC_MAX_SCALE", "100"},
          {"GC_NB_CURVES", "1"}, {"GC_SAMPLES_PER_CURVE", "4"}, {"GC_UPDATE_TIME", "0.001"},
          {"GC_CURVE0_VISIBLE", "1"}, {"GC_CURVE0_COLOR", "0 255 0 255"}}},
        {"Minimap", "Render", "VIEWS_PAGE",
         {{"SIZE", "400 100 200 150"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"RV_ZMIN", "0.1"}, {"RV_ZMAX", "0.9"},
          {"RV_SCENEGRAPH", "Minimap"}}},
        {"Fader", "Widget", "VIEWS_PAGE",
         {{"SIZE", "100 300 100 100"}, {"VISIBLE", "1"}, {"ENABLE", "1"}, {"BACK_COLOR", "200 30 30 255"}}},
    };
    const std::vector<uint8_t> bytes = cgWidgetFile({"Curves, views and effects."}, page);
    std::ofstream("ViewsPage.ini", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
    vwMainInterface* main = vwMainInterface::s_CreateInstance();
    main->LoadInterfaceData(nullptr);
    ASSERT_TRUE(main->LoadDescription("ViewsPage.ini"));
    auto* chart = static_cast<moWidgetGraphicCurve*>(main->FindWidget("CHART"));
    auto* minimap = static_cast<moWidgetRenderView*>(main->FindWidget("MINIMAP"));
    moWidget* fader = main->FindWidget("FADER");
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(minimap, nullptr);
    ASSERT_NE(fader, nullptr);
    ASSERT_EQ(chart->GetType(), moWidget::TYPE_CURVE);
    ASSERT_EQ(minimap->GetType(), moWidget::TYPE_RENDER);
    ASSERT_NE(main->GetEffectManager(), nullptr);

    // A click on the view fades the box out, one second's worth per update.
    g_viewSeen = ViewSeen{};
    moWidgetEffectColorFade fade(fader, 1.0f, moWidgetEffect::TIME_STEP, false);
    g_viewSeen.onClick = &fade;
    minimap->CreateCallbacks();
    minimap->GetCallbacks()->onDrawCustom = &DrawMinimap;
    minimap->GetCallbacks()->onButtonUp = &moWidget::s_OnButtonUpAction;
    minimap->GetCallbacks()->onButtonUpAction = &OnMinimapClick;

    const plKeyBatch input(plKeyBatch::Borrowed{m_windows->GetMainWindowHandle()});
    ASSERT_NE(input.GetWindow(), 0u);
    ASSERT_TRUE(input.QueueMouseMove(500, 175));
    Frame(main);
    EXPECT_TRUE(minimap->IsFocused());
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, 500, 175));
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, 500, 175));
    Frame(main);
    EXPECT_EQ(g_viewSeen.clicks, 1);
    EXPECT_FALSE(fader->IsEnabled()) << "a fade-out disables at once";
    EXPECT_EQ(fader->GetStyle().GetTextureColor(), 0x00FFFFFFu) << "the update after the click faded it";
    EXPECT_TRUE(fader->IsVisible());
    Frame(main);
    EXPECT_FALSE(fader->IsVisible()) << "hidden at the end";
    EXPECT_FALSE(fade.IsRunning());

    // The chart takes the samples written before each frame.
    for (int32_t i = 0; i < 5; ++i)
    {
        chart->GetCurve().SetLastSample(0, 50);
        Frame(main);
    }
    EXPECT_EQ(chart->GetCurve().GetCurve(0)->samples, (std::vector<int32_t>{50, 50, 50, 50}));

    // The frame: the view's drawing inside its rectangle, the chart's line at the value 50.
    mgEngineDx::s_SetCaptureRoutine(&CaptureFrame);
    m_engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST);
    m_engine->SetCaptureRect(pl3DRect{0, 0, kWidth, kHeight});
    m_engine->SetClearColor(kClear);
    m_engine->BeginFrame();
    m_engine->ClearBackBuffer();
    g_viewSeen.draws = 0;
    vwMainInterface::s_DrawOverlay(main);
    m_engine->EndFrame();
    EXPECT_EQ(g_viewSeen.draws, 1);
    EXPECT_EQ(g_viewSeen.viewport.X, 400u);
    EXPECT_EQ(g_viewSeen.viewport.Y, 100u);
    EXPECT_EQ(g_viewSeen.viewport.Width, 200u);
    EXPECT_EQ(g_viewSeen.viewport.Height, 150u);
    EXPECT_FLOAT_EQ(g_viewSeen.viewport.MinZ, 0.1f);
    EXPECT_FLOAT_EQ(g_viewSeen.viewport.MaxZ, 0.9f);
    ASSERT_EQ(m_engine->GetCapturedFrames().size(), 1u);
    const mgImageClass& image = m_engine->GetCapturedFrames()[0];
    auto at = [&](int32_t x, int32_t y) {
        const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    int viewPixels = 0, strayViewPixels = 0, green = 0, strayGreen = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
        {
            const uint32_t p = at(x, y);
            if (p == 0x2040C0u)
                ++((x >= 400 && x < 600 && y >= 100 && y < 250) ? viewPixels : strayViewPixels);
            if (p == 0x00FF00u)
                ++((y == 150 && x >= 100 && x < 300) ? green : strayGreen);
        }
    EXPECT_EQ(viewPixels, 200 * 150);
    EXPECT_EQ(strayViewPixels, 0);
    EXPECT_GT(green, 190);
    EXPECT_EQ(strayGreen, 0);
    EXPECT_EQ(at(150, 350), kClear & 0xFFFFFF) << "the faded box is hidden";
}

// The pointer's place in the render window is published as the interface's properties "Mouse X" and
// "Mouse Y", -1 while the pointer is outside.
TEST_F(vwMainWindow, ThePointersPlaceIsPublishedAsTheMouseProperties)
{
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    vwMainInterface* main = vwMainInterface::s_CreateInstance();
    main->LoadInterfaceData(nullptr);
    const uint32_t window = m_windows->GetMainWindowHandle();
    const plKeyBatch input(plKeyBatch::Borrowed{window});
    wpPropertySet& properties = main->GetPropertySet();
    const auto value = [&](const char* name) {
        wpProperty* property = properties.GetProperty(vwMainInterface::PROPERTY_GROUP, name);
        EXPECT_NE(property, nullptr) << name;
        kxString text("(none)");
        if (property)
            property->ToString(&text);
        return std::string(text.GetText());
    };
    ASSERT_TRUE(input.QueueCrossing(true));
    ASSERT_TRUE(input.QueueMouseMove(123, 45));
    Frame(main);
    EXPECT_EQ(value("Mouse X"), "123");
    EXPECT_EQ(value("Mouse Y"), "45");
    ASSERT_TRUE(input.QueueCrossing(false));
    Frame(main);
    EXPECT_EQ(value("Mouse X"), "-1");
    EXPECT_EQ(value("Mouse Y"), "-1");
    vwMainInterface::s_DestroyInstance();
    wpPropertySet::s_ReleaseStatic();
    wpProperty::s_ReleaseStatic();
}

TEST_F(vwMainWindow, TheMainFrameTakesTheMouseBehindThePagesAndALeaveReleasesTheButtons)
{
    vwMainInterface* main = vwMainInterface::s_CreateInstance();
    main->LoadInterfaceData(nullptr);
    moWidget* frame = main->FindWidget("WID_MAINFRAME");
    moWidget* backdrop = main->FindWidget("REN_BACKDROP");
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_FALSE(backdrop->IsVisible());
    const uint32_t window = m_windows->GetMainWindowHandle();
    const plKeyBatch input(plKeyBatch::Borrowed{window});

    // The first move inside asks for a leave; the 3D view's handler fills the services' snapshot.
    EXPECT_FALSE(main->IsMouseInside());
    // (The update gives the focus to the widget under the pointer; the next move reaches it.)
    ASSERT_TRUE(input.QueueCrossing(true));
    ASSERT_TRUE(input.QueueMouseMove(290, 195));
    Frame(main);
    EXPECT_TRUE(main->IsMouseInside());
    EXPECT_TRUE(plIsTrackingMouseLeave(window));
    EXPECT_TRUE(frame->IsFocused());
    ASSERT_TRUE(input.QueueMouseMove(300, 200));
    Frame(main);
    EXPECT_FLOAT_EQ(main->GetServices()->GetInput().mouseX, 300.0f);
    EXPECT_FLOAT_EQ(main->GetServices()->GetInput().mouseY, 200.0f);
    EXPECT_FLOAT_EQ(main->GetServices()->GetInput().motionX, 10.0f);
    EXPECT_FLOAT_EQ(main->GetServices()->GetInput().motionY, 5.0f);

    // In game mode the right and middle buttons held over the 3D view are in the snapshot.
    ASSERT_TRUE(main->StartGameInterface(vbaSTATE_NONE));
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_RIGHT, true, 300, 200));
    Frame(main);
    EXPECT_EQ(main->GetServices()->GetInput().heldButtons, vbaInputSnapshot::HELD_RIGHT);
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_RIGHT, false, 300, 200));
    Frame(main);
    EXPECT_EQ(main->GetServices()->GetInput().heldButtons, 0u);

    // A quick second right press comes as a double click: over the 3D view it is a press like the
    // first, for the current cursor (the occupation cursor erases while the right button is down).
    v3CursorManager* cursors = main->GetGameInterface()->GetMainPanel()->GetCursorManager();
    cursors->SetCursorMode(v3CursorManager::MODE_OCCUPATION);
    const v3CursorOccupation* occupation = cursors->GetOccupationCursor();
    ASSERT_NE(occupation, nullptr);
    for (const uint32_t press : {plWM_RBUTTONDOWN, plWM_RBUTTONDBLCLK})
    {
        SCOPED_TRACE(press);
        vwMainInterface::s_OnWindowMessage(window, press, 0, plMakeLParam(300, 200));
        EXPECT_TRUE(occupation->IsErasing());
        vwMainInterface::s_OnWindowMessage(window, plWM_RBUTTONUP, 0, plMakeLParam(300, 200));
        EXPECT_FALSE(occupation->IsErasing());
    }
    cursors->SetCursorMode(v3CursorManager::MODE_PLAY);

    // A middle button pressed inside and released outside while the window holds the capture.
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_MIDDLE, true, 300, 200));
    Frame(main);
    EXPECT_TRUE(main->GetInputState().down[moWidgetManager::BUTTON_MIDDLE]);
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_MIDDLE, false, kWidth + 50, 200));
    Frame(main);
    EXPECT_FALSE(main->GetInputState().down[moWidgetManager::BUTTON_MIDDLE]);
    // Without the capture a release outside is nobody's, middle or not.
    vwMainInterface::s_OnWindowMessage(window, plWM_MBUTTONDOWN, 0, plMakeLParam(300, 200));
    vwMainInterface::s_OnWindowMessage(window, plWM_LBUTTONDOWN, 0, plMakeLParam(300, 200));
    ASSERT_EQ(plGetCapture(), 0u);
    vwMainInterface::s_OnWindowMessage(window, plWM_MBUTTONUP, 0, plMakeLParam(kWidth + 50, 200));
    vwMainInterface::s_OnWindowMessage(window, plWM_LBUTTONUP, 0, plMakeLParam(kWidth + 50, 200));
    EXPECT_TRUE(main->GetInputState().down[moWidgetManager::BUTTON_MIDDLE]);
    EXPECT_TRUE(main->GetInputState().down[moWidgetManager::BUTTON_LEFT]);

    // The pointer leaves: the widgets forget it and its buttons; the hook lets the message go on.
    EXPECT_FALSE(vwMainInterface::s_OnWindowMessage(window, plWM_MOUSELEAVE, 0, 0));
    EXPECT_EQ(main->GetMouseX(), -1);
    EXPECT_EQ(main->GetMouseY(), -1);
    EXPECT_FALSE(main->IsMouseInside());
    EXPECT_EQ(main->GetInputState().x, -1);
    EXPECT_FALSE(main->GetInputState().down[moWidgetManager::BUTTON_LEFT]);
    EXPECT_FALSE(main->GetInputState().down[moWidgetManager::BUTTON_MIDDLE]);

    // Through the message loop: back in, then out.
    ASSERT_TRUE(input.QueueCrossing(true));
    ASSERT_TRUE(input.QueueMouseMove(100, 100));
    Frame(main);
    ASSERT_EQ(main->GetMouseX(), 100);
    ASSERT_TRUE(input.QueueCrossing(false));
    Frame(main);
    EXPECT_EQ(main->GetMouseX(), -1);
    EXPECT_FALSE(plIsTrackingMouseLeave(window));

    // The backdrop shows while the game interface has a state.
    main->StopGameInterface();
    EXPECT_FALSE(backdrop->IsVisible());
    ASSERT_TRUE(main->StartGameInterface(vbaSTATE_PLAY));
    EXPECT_TRUE(backdrop->IsVisible());
    main->StopGameInterface();
    EXPECT_FALSE(backdrop->IsVisible());
}
