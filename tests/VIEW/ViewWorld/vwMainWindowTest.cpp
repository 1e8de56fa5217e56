// The interface in the game's main window, end to end: the window opened by the window manager, an
// engine on it, the shipped overlay data loaded by the main interface with a generated page, and SDL
// mouse and key events taken through the message loop into the interface's window hook. A click
// fires a button's callback, typed keys edit a text line, the wheel reaches the widget under the
// pointer, and the captured frame shows the page. A second page: a click on a render view starts a
// widget effect, a curve chart scrolls the samples written each frame, and the captured frame shows
// the view's drawing inside its rectangle and the chart's line.
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Overlay/moWin32Manager.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetGraphicCurve.h"
#include "KXLIB/OverlayWidget/moWidgetRenderView.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/System/plKeyboard.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"
#include "tools/contentgen/contentgenOverlay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
} // namespace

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
