#include "PLATFORM/Window/plWindow.h"
#include "PLATFORM/Window/plWindowScreen.h"

#include "PLATFORM/System/plKeyboard.h"
#include "PLATFORM/Window/plTerminationSignals.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"
#include "PLATFORM/Window/plWindowKeys.h"
#include "PLATFORM/Window/plWindowCursor.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Every message a procedure of these tests receives, in order.
std::vector<plMessage> g_received;

plLRESULT Recording(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    g_received.push_back({window, message, wParam, lParam, 0});
    return 7;
}

plLRESULT RecordingWithDefault(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    g_received.push_back({window, message, wParam, lParam, 0});
    return plDefWindowProc(window, message, wParam, lParam);
}

int CountReceived(uint32_t message, plWPARAM wParam)
{
    int n = 0;
    for (const plMessage& m : g_received)
        if (m.message == message && m.wParam == wParam)
            ++n;
    return n;
}

class plWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plResetKeyboard();
        g_received.clear();
    }

    void TearDown() override
    {
        for (uint32_t window : m_windows)
            plDestroyWindow(window);
        Drain();
        plResetKeyboard();
    }

    uint32_t Create(plWindowProc procedure = Recording, uint32_t classStyle = 0)
    {
        plWindowDesc desc;
        desc.title = "test";
        desc.classStyle = classStyle;
        desc.style = plWS_OVERLAPPEDWINDOW;
        desc.width = 320;
        desc.height = 200;
        desc.procedure = procedure;
        const uint32_t window = plCreateWindow(desc);
        if (window)
            m_windows.push_back(window);
        Drain(); // what SDL says about the new window itself
        g_received.clear();
        return window;
    }

    // Takes every waiting message (WM_QUIT included) and drops it.
    static void Drain()
    {
        plMessage m;
        while (plPeekMessage(&m, 0, plPM_REMOVE))
        {
        }
    }

    // The messages that SDL's pending events turn into, in order, leaving out what the video driver
    // reports on its own (exposure, focus, moves and sizes of the window).
    static std::vector<plMessage> Take()
    {
        std::vector<plMessage> out;
        plMessage m;
        while (plPeekMessage(&m, 0, plPM_REMOVE))
        {
            if (m.message == plWM_PAINT || m.message == plWM_MOVE || m.message == plWM_SIZE ||
                m.message == plWM_SETFOCUS || m.message == plWM_KILLFOCUS)
                continue;
            out.push_back(m);
        }
        return out;
    }

    // SDL's id of one of our windows; 0 for none.
    static uint32_t SdlId(uint32_t window)
    {
        SDL_Window* sdl = static_cast<SDL_Window*>(plGetSystemWindow(window));
        return sdl ? SDL_GetWindowID(sdl) : 0;
    }

    static void PushKey(uint32_t window, SDL_Scancode scancode, bool down, bool repeat = false)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SdlId(window);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = scancode;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    static void PushWindowEvent(uint32_t window, SDL_WindowEventID id)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SdlId(window);
        e.window.event = id;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    std::vector<uint32_t> m_windows;
};

TEST_F(plWindowTest, AWindowLivesFromItsCreateToItsDestroyMessage)
{
    plWindowDesc desc;
    desc.width = 64;
    desc.height = 48;
    desc.procedure = Recording;
    const uint32_t window = plCreateWindow(desc);
    ASSERT_NE(window, 0u) << plGetWindowError();
    EXPECT_TRUE(plIsWindow(window));
    EXPECT_EQ(plGetWindowCount(), 1u);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].message, plWM_CREATE);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(plGetClientSize(window, &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);

    ASSERT_TRUE(plPostMessage(window, plWM_NULL, 1, 2));
    ASSERT_TRUE(plDestroyWindow(window));
    EXPECT_EQ(g_received.back().message, plWM_DESTROY);
    EXPECT_FALSE(plIsWindow(window));
    EXPECT_EQ(plGetWindowCount(), 0u);
    EXPECT_FALSE(plDestroyWindow(window));

    // Its queued message went with it, and nothing reaches it any more.
    plMessage m;
    EXPECT_FALSE(plPeekMessage(&m, 0, plPM_REMOVE));
    EXPECT_FALSE(plPostMessage(window, plWM_NULL, 0, 0));
    EXPECT_EQ(plSendMessage(window, plWM_NULL, 0, 0), 0);
    EXPECT_EQ(plDispatchMessage({window, plWM_NULL, 0, 0, 0}), 0);

    // A handle is never given twice.
    const uint32_t again = Create();
    EXPECT_NE(again, window);
}

TEST_F(plWindowTest, AVisibleStyleShowsTheWindowAndShowCommandsChangeIt)
{
    plWindowDesc desc;
    desc.style = plWS_OVERLAPPEDWINDOW;
    desc.width = 32;
    desc.height = 32;
    const uint32_t hidden = plCreateWindow(desc);
    ASSERT_NE(hidden, 0u);
    m_windows.push_back(hidden);
    EXPECT_FALSE(plIsWindowVisible(hidden));
    EXPECT_FALSE(plShowWindow(hidden, plSW_SHOWNORMAL)); // it was hidden
    EXPECT_TRUE(plIsWindowVisible(hidden));
    EXPECT_TRUE(plShowWindow(hidden, plSW_HIDE));
    EXPECT_FALSE(plIsWindowVisible(hidden));

    desc.style |= plWS_VISIBLE;
    const uint32_t shown = plCreateWindow(desc);
    ASSERT_NE(shown, 0u);
    m_windows.push_back(shown);
    EXPECT_TRUE(plIsWindowVisible(shown));
    EXPECT_EQ(plGetWindowProc(shown), plDefWindowProc); // no procedure given
}

TEST_F(plWindowTest, ClearingPaintsTheWindowBlack)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(plClearWindow(window)) << plGetWindowError();
    EXPECT_FALSE(plClearWindow(window + 1000));
}

TEST_F(plWindowTest, KeyMessagesCarryTheVirtualKeyAndTheScanCodeInBits16To23)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    PushKey(window, SDL_SCANCODE_GRAVE, true);
    PushKey(window, SDL_SCANCODE_GRAVE, true, true);
    PushKey(window, SDL_SCANCODE_GRAVE, false);
    PushKey(window, SDL_SCANCODE_RCTRL, true);
    const std::vector<plMessage> got = Take();
    ASSERT_EQ(got.size(), 4u);

    EXPECT_EQ(got[0].window, window);
    EXPECT_EQ(got[0].message, plWM_KEYDOWN);
    EXPECT_EQ(got[0].wParam, static_cast<plWPARAM>(plVK_OEM_3));
    EXPECT_EQ(plGetKeyScanCode(got[0].lParam), 0x29u);
    EXPECT_EQ(static_cast<uint32_t>(got[0].lParam), 0x00290001u);

    EXPECT_EQ(got[1].message, plWM_KEYDOWN);
    EXPECT_EQ(static_cast<uint32_t>(got[1].lParam), 0x40290001u); // auto-repeat: already down

    EXPECT_EQ(got[2].message, plWM_KEYUP);
    EXPECT_EQ(static_cast<uint32_t>(got[2].lParam), 0xC0290001u);

    EXPECT_EQ(got[3].message, plWM_KEYDOWN);
    EXPECT_EQ(got[3].wParam, static_cast<plWPARAM>(plVK_CONTROL));
    EXPECT_EQ(static_cast<uint32_t>(got[3].lParam), 0x011D0001u); // extended
    // The key state knows which Ctrl it was.
    EXPECT_LT(plGetKeyState(plVK_RCONTROL), 0);
    EXPECT_LT(plGetKeyState(plVK_CONTROL), 0);
    EXPECT_GE(plGetKeyState(plVK_OEM_3), 0);
}

TEST_F(plWindowTest, KeysPressedWithAltAreSystemKeysUnlessCtrlIsHeld)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    PushKey(window, SDL_SCANCODE_LALT, true);
    PushKey(window, SDL_SCANCODE_A, true);
    PushKey(window, SDL_SCANCODE_A, false);
    PushKey(window, SDL_SCANCODE_LALT, false);
    PushKey(window, SDL_SCANCODE_LCTRL, true);
    PushKey(window, SDL_SCANCODE_LALT, true);
    PushKey(window, SDL_SCANCODE_B, true);
    PushKey(window, SDL_SCANCODE_F10, true); // F10 alone is a system key too
    const std::vector<plMessage> got = Take();
    const struct
    {
        uint32_t message;
        int vk;
        bool altBit;
    } expected[] = {
        {plWM_SYSKEYDOWN, plVK_MENU, true}, {plWM_SYSKEYDOWN, 'A', true}, {plWM_SYSKEYUP, 'A', true},
        {plWM_SYSKEYUP, plVK_MENU, true},   {plWM_KEYDOWN, plVK_CONTROL, false}, {plWM_KEYDOWN, plVK_MENU, true},
        {plWM_KEYDOWN, 'B', true},          {plWM_SYSKEYDOWN, plVK_F10, true},
    };
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].message, expected[i].message);
        EXPECT_EQ(got[i].wParam, static_cast<plWPARAM>(expected[i].vk));
        EXPECT_EQ((static_cast<uint32_t>(got[i].lParam) & plKF_ALTDOWN) != 0, expected[i].altBit);
    }
}

TEST_F(plWindowTest, AltReleasedAloneAsksForTheSystemMenuThroughTheDefaultProcedure)
{
    const uint32_t window = Create(RecordingWithDefault);
    ASSERT_NE(window, 0u);
    const struct
    {
        const char* name;
        std::vector<std::pair<SDL_Scancode, bool>> keys;
        int keyMenus;
    } cases[] = {
        {"Alt alone", {{SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_LALT, false}}, 1},
        {"Alt with a letter",
         {{SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_F, true}, {SDL_SCANCODE_F, false}, {SDL_SCANCODE_LALT, false}},
         0},
        {"a letter alone", {{SDL_SCANCODE_F, true}, {SDL_SCANCODE_F, false}}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_received.clear();
        for (const auto& [key, down] : c.keys)
            PushKey(window, key, down);
        plMessage m;
        while (plPeekMessage(&m, 0, plPM_REMOVE))
            plDispatchMessage(m);
        EXPECT_EQ(CountReceived(plWM_SYSCOMMAND, plSC_KEYMENU), c.keyMenus);
    }
}

TEST_F(plWindowTest, ATranslatedKeyDownIsFollowedByItsCharacter)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(plPostMessage(window, plWM_NULL, 0, 0));
    PushKey(window, SDL_SCANCODE_LSHIFT, true);
    PushKey(window, SDL_SCANCODE_Q, true);
    plMessage m;
    std::vector<uint32_t> order;
    while (plPeekMessage(&m, 0, plPM_REMOVE))
    {
        if (m.message != plWM_NULL && m.message != plWM_KEYDOWN && m.message != plWM_CHAR)
            continue; // what the video driver says of the window
        order.push_back(m.message);
        if (m.message == plWM_KEYDOWN && m.wParam == 'Q')
        {
            EXPECT_TRUE(plTranslateMessage(m));
            plMessage next;
            ASSERT_TRUE(plPeekMessage(&next, 0, plPM_NOREMOVE));
            EXPECT_EQ(next.message, plWM_CHAR);
            EXPECT_EQ(next.wParam, static_cast<plWPARAM>('Q'));
            EXPECT_EQ(next.lParam, m.lParam);
        }
        else if (m.message == plWM_KEYDOWN)
        {
            EXPECT_FALSE(plTranslateMessage(m)); // Shift types nothing
        }
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{plWM_NULL, plWM_KEYDOWN, plWM_KEYDOWN, plWM_CHAR}));
}

TEST_F(plWindowTest, TextTypedBeyondAsciiArrivesAsItsUtf16CharactersAndReplacesTheKeysOwn)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    const auto pushText = [&](const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SdlId(window);
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    // A Czech keyboard's "2" key types "\u011b"; the US layout's "2" must not come too. Then "a" typed
    // by its key (the text input's own "a" is the key's), "\u0141" with no key message (AltGr, or a
    // tool's keysym), and a character beyond the basic plane as its two UTF-16 units.
    PushKey(window, SDL_SCANCODE_2, true);
    pushText("\xc4\x9b");
    PushKey(window, SDL_SCANCODE_2, false);
    PushKey(window, SDL_SCANCODE_A, true);
    pushText("a");
    PushKey(window, SDL_SCANCODE_A, false);
    pushText("\xc5\x81\xf0\x9f\x94\xa5");
    std::vector<plWPARAM> typed;
    plMessage m;
    while (plPeekMessage(&m, 0, plPM_REMOVE))
    {
        plTranslateMessage(m);
        if (m.message == plWM_CHAR)
            typed.push_back(m.wParam);
    }
    EXPECT_EQ(typed, (std::vector<plWPARAM>{0x11B, 'a', 0x141, 0xD83D, 0xDD25}));
}

TEST_F(plWindowTest, TheKeyStateMovesAsEachKeyMessageIsTakenNotAsEventsArrive)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    // Ctrl pressed and released with a key between, all within one frame.
    PushKey(window, SDL_SCANCODE_RCTRL, true);
    PushKey(window, SDL_SCANCODE_GRAVE, true);
    PushKey(window, SDL_SCANCODE_GRAVE, false);
    PushKey(window, SDL_SCANCODE_RCTRL, false);
    plMessage m;
    ASSERT_TRUE(plPeekMessage(&m, 0, plPM_NOREMOVE)); // translates every event, takes nothing
    EXPECT_GE(plGetKeyState(plVK_CONTROL), 0);
    EXPECT_GE(plGetAsyncKeyState(plVK_CONTROL), 0); // the real-time state saw Ctrl go up already
    const struct
    {
        int vk;
        bool ctrlDown; // as the message's handler sees it
        bool keyDown;
    } expected[] = {
        {plVK_CONTROL, true, true}, {plVK_OEM_3, true, true}, {plVK_OEM_3, true, false}, {plVK_CONTROL, false, false}};
    size_t n = 0;
    while (plPeekMessage(&m, 0, plPM_REMOVE))
    {
        if (m.message != plWM_KEYDOWN && m.message != plWM_KEYUP)
            continue; // what the video driver says of the window
        ASSERT_LT(n, std::size(expected));
        SCOPED_TRACE(n);
        EXPECT_EQ(m.wParam, static_cast<plWPARAM>(expected[n].vk));
        EXPECT_EQ(plGetKeyState(plVK_CONTROL) < 0, expected[n].ctrlDown);
        EXPECT_EQ(plGetKeyState(plVK_RCONTROL) < 0, expected[n].ctrlDown);
        EXPECT_EQ(plGetKeyState(expected[n].vk) < 0, expected[n].keyDown);
        ++n;
    }
    EXPECT_EQ(n, std::size(expected));

    // Only the real-time state follows the events before their messages are taken.
    PushKey(window, SDL_SCANCODE_LSHIFT, true);
    ASSERT_TRUE(plPeekMessage(&m, 0, plPM_NOREMOVE));
    EXPECT_LT(plGetAsyncKeyState(plVK_SHIFT), 0);
    EXPECT_GE(plGetKeyState(plVK_SHIFT), 0);
    Drain();
    EXPECT_LT(plGetKeyState(plVK_LSHIFT), 0);
}

TEST_F(plWindowTest, PostedKeyMessagesMoveTheKeyStateWhenTaken)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    const struct
    {
        plWPARAM vk;
        uint32_t data;
        int side;
    } cases[] = {
        {plVK_CONTROL, 0x001D0001u, plVK_LCONTROL}, {plVK_CONTROL, 0x011D0001u, plVK_RCONTROL},
        {plVK_SHIFT, 0x002A0001u, plVK_LSHIFT},     {plVK_SHIFT, 0x00360001u, plVK_RSHIFT},
        {plVK_MENU, 0x21380001u, plVK_RMENU},       {'V', 0x002F0001u, 'V'},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.side);
        ASSERT_TRUE(plPostMessage(window, plWM_KEYDOWN, c.vk, static_cast<plLPARAM>(c.data)));
        ASSERT_TRUE(plPostMessage(window, plWM_KEYUP, c.vk, static_cast<plLPARAM>(c.data | 0xC0000000u)));
        plMessage m;
        ASSERT_TRUE(plPeekMessage(&m, window, plPM_REMOVE));
        EXPECT_LT(plGetKeyState(c.side), 0);
        EXPECT_LT(plGetKeyState(static_cast<int>(c.vk)), 0);
        EXPECT_GE(plGetAsyncKeyState(c.side), 0); // no key event came
        ASSERT_TRUE(plPeekMessage(&m, window, plPM_REMOVE));
        EXPECT_GE(plGetKeyState(c.side), 0);
        EXPECT_GE(plGetKeyState(static_cast<int>(c.vk)), 0);
    }
}

std::string g_typed; // the characters a procedure received

plLRESULT Typing(uint32_t, uint32_t message, plWPARAM wParam, plLPARAM)
{
    if (message == plWM_CHAR)
        g_typed += static_cast<char>(wParam);
    return 0;
}

TEST_F(plWindowTest, KeysOfOneFrameTypeWithTheModifiersOfTheirOwnTime)
{
    const uint32_t window = Create(Typing);
    ASSERT_NE(window, 0u);
    g_typed.clear();
    const std::pair<SDL_Scancode, bool> keys[] = {
        {SDL_SCANCODE_LSHIFT, true}, {SDL_SCANCODE_A, true},  {SDL_SCANCODE_A, false},
        {SDL_SCANCODE_LSHIFT, false}, {SDL_SCANCODE_B, true}, {SDL_SCANCODE_B, false},
    };
    for (const auto& [key, down] : keys)
        PushKey(window, key, down);
    plKeyBatch::Dispatch();
    EXPECT_EQ(g_typed, "Ab");
}

TEST_F(plWindowTest, AWheelNotchIsADeltaOf120)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    const struct
    {
        int32_t y;
        uint32_t direction;
        int32_t delta;
    } cases[] = {{1, SDL_MOUSEWHEEL_NORMAL, 120},
                 {-2, SDL_MOUSEWHEEL_NORMAL, -240},
                 {1, SDL_MOUSEWHEEL_FLIPPED, -120},
                 {0, SDL_MOUSEWHEEL_NORMAL, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.y);
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = SdlId(window);
        e.wheel.y = c.y;
        e.wheel.direction = c.direction;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        const std::vector<plMessage> got = Take();
        if (c.delta == 0)
        {
            EXPECT_TRUE(got.empty()); // a sideways scroll is no wheel message
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message, plWM_MOUSEWHEEL);
        EXPECT_EQ(plGetWheelDelta(got[0].wParam), c.delta);
    }
}

TEST_F(plWindowTest, ASecondClickIsADoubleClickOnlyForAClassThatAsksForIt)
{
    for (uint32_t classStyle : {0u, static_cast<uint32_t>(plCS_DBLCLKS)})
    {
        SCOPED_TRACE(classStyle);
        const uint32_t window = Create(Recording, classStyle);
        ASSERT_NE(window, 0u);
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = SdlId(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.clicks = 2;
        e.button.x = 10;
        e.button.y = -3;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        const std::vector<plMessage> got = Take();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].message, classStyle ? plWM_LBUTTONDBLCLK : plWM_LBUTTONDOWN);
        EXPECT_EQ(got[0].wParam, static_cast<plWPARAM>(plMK_LBUTTON));
        EXPECT_EQ(plGetXParam(got[0].lParam), 10);
        EXPECT_EQ(plGetYParam(got[0].lParam), -3);
        EXPECT_EQ(got[1].message, plWM_LBUTTONUP);
        EXPECT_EQ(got[1].wParam, 0u);
    }
}

TEST_F(plWindowTest, WindowEventsBecomeTheirMessages)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    const struct
    {
        SDL_WindowEventID id;
        uint32_t message;
        plWPARAM wParam;
    } cases[] = {
        {SDL_WINDOWEVENT_CLOSE, plWM_CLOSE, 0},
        {SDL_WINDOWEVENT_FOCUS_GAINED, plWM_SETFOCUS, 0},
        {SDL_WINDOWEVENT_FOCUS_LOST, plWM_KILLFOCUS, 0},
        {SDL_WINDOWEVENT_MINIMIZED, plWM_SIZE, plSIZE_MINIMIZED},
        {SDL_WINDOWEVENT_EXPOSED, plWM_PAINT, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        Drain();
        PushWindowEvent(window, c.id);
        SDL_Event other{};
        other.type = SDL_WINDOWEVENT;
        other.window.windowID = SdlId(window) + 1000; // no such window: dropped
        other.window.event = c.id;
        ASSERT_EQ(SDL_PushEvent(&other), 1);
        plMessage m;
        ASSERT_TRUE(plPeekMessage(&m, 0, plPM_REMOVE));
        EXPECT_EQ(m.window, window);
        EXPECT_EQ(m.message, c.message);
        EXPECT_EQ(m.wParam, c.wParam);
    }
}

TEST_F(plWindowTest, ALeaveIsPostedOnceWhenAskedForAndWaitsForTheCaptureToEnd)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    auto button = [&](bool down, int32_t x, int32_t y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SdlId(window);
        e.button.button = SDL_BUTTON_MIDDLE;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    // The message loop; the leaves received, and the capture as the release's handler saw it.
    static uint32_t s_captureAtRelease;
    s_captureAtRelease = 99;
    auto loop = [] {
        plMessage m;
        while (plPeekMessage(&m, 0, plPM_REMOVE))
        {
            if (m.message == plWM_MBUTTONUP)
                s_captureAtRelease = plGetCapture();
            plDispatchMessage(m);
        }
        int n = 0;
        for (const plMessage& r : g_received)
            n += r.message == plWM_MOUSELEAVE;
        g_received.clear();
        return n;
    };

    // Not asked for: nothing.
    PushWindowEvent(window, SDL_WINDOWEVENT_ENTER);
    PushWindowEvent(window, SDL_WINDOWEVENT_LEAVE);
    EXPECT_EQ(loop(), 0);
    // Asked for: one leave, and the request ends with it.
    EXPECT_FALSE(plTrackMouseLeave(window + 100));
    ASSERT_TRUE(plTrackMouseLeave(window));
    EXPECT_TRUE(plIsTrackingMouseLeave(window));
    PushWindowEvent(window, SDL_WINDOWEVENT_ENTER);
    PushWindowEvent(window, SDL_WINDOWEVENT_LEAVE);
    PushWindowEvent(window, SDL_WINDOWEVENT_ENTER);
    PushWindowEvent(window, SDL_WINDOWEVENT_LEAVE);
    EXPECT_EQ(loop(), 1);
    EXPECT_FALSE(plIsTrackingMouseLeave(window));

    // A button held captures the mouse: the leave comes after the last release, outside, and the
    // release's handler still sees the capture.
    ASSERT_TRUE(plTrackMouseLeave(window));
    PushWindowEvent(window, SDL_WINDOWEVENT_ENTER);
    button(true, 10, 10);
    EXPECT_EQ(loop(), 0);
    EXPECT_EQ(plGetCapture(), window);
    PushWindowEvent(window, SDL_WINDOWEVENT_LEAVE);
    EXPECT_EQ(loop(), 0) << "captured";
    button(false, 400, 10);
    EXPECT_EQ(loop(), 1);
    EXPECT_EQ(s_captureAtRelease, window);
    EXPECT_EQ(plGetCapture(), 0u);
    // Released inside: no leave, the request stays.
    ASSERT_TRUE(plTrackMouseLeave(window));
    PushWindowEvent(window, SDL_WINDOWEVENT_ENTER);
    button(true, 10, 10);
    button(false, 12, 10);
    EXPECT_EQ(loop(), 0);
    EXPECT_EQ(plGetCapture(), 0u);
    EXPECT_TRUE(plIsTrackingMouseLeave(window));
    // A destroyed window gives the capture back.
    button(true, 10, 10);
    EXPECT_EQ(loop(), 0);
    ASSERT_EQ(plGetCapture(), window);
    plDestroyWindow(window);
    EXPECT_EQ(plGetCapture(), 0u);
}

TEST_F(plWindowTest, EachMoveOverTheWindowFirstAsksItForItsCursorUnlessTheMouseIsCaptured)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    auto move = [&](int32_t x, int32_t y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SdlId(window);
        e.motion.x = x;
        e.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    auto button = [&](bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SdlId(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = 10;
        e.button.y = 10;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    // The messages taken and handled, by kind: WM_SETCURSOR and WM_MOUSEMOVE in the order they came.
    auto kinds = [] {
        std::vector<uint32_t> out;
        plMessage m;
        while (plPeekMessage(&m, 0, plPM_REMOVE))
        {
            plDispatchMessage(m);
            if (m.message == plWM_SETCURSOR)
            {
                EXPECT_EQ(m.wParam, static_cast<plWPARAM>(m.window));
                EXPECT_EQ(m.lParam, plMakeLParam(plHTCLIENT, plWM_MOUSEMOVE));
            }
            if (m.message == plWM_SETCURSOR || m.message == plWM_MOUSEMOVE)
                out.push_back(m.message);
        }
        return out;
    };
    const std::vector<uint32_t> askedThenMoved{plWM_SETCURSOR, plWM_MOUSEMOVE};
    const std::vector<uint32_t> moved{plWM_MOUSEMOVE};

    const struct
    {
        const char* what;
        int32_t x, y;
        bool held; // a button held down over the window: the mouse is captured
        std::vector<uint32_t> messages;
    } cases[] = {
        {"over the client area", 10, 10, false, askedThenMoved},
        {"again, at every move", 20, 10, false, askedThenMoved},
        {"outside the client area", -5, 10, false, moved},
        {"captured", 30, 10, true, moved},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.held)
            button(true);
        move(c.x, c.y);
        if (c.held)
            button(false);
        EXPECT_EQ(kinds(), c.messages);
    }
}

TEST_F(plWindowTest, TheCursorPositionIsAScreenPoint)
{
    ASSERT_NE(Create(), 0u);
    int32_t x = -1000, y = -1000;
    ASSERT_TRUE(plGetCursorPos(&x, &y));
    EXPECT_GT(x, -1000);
    EXPECT_GT(y, -1000);
    EXPECT_FALSE(plGetCursorPos(nullptr, &y));
}

TEST_F(plWindowTest, TheDefaultProcedureDestroysAWindowOnClose)
{
    const uint32_t window = Create(RecordingWithDefault);
    ASSERT_NE(window, 0u);
    PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    plMessage m;
    while (plPeekMessage(&m, 0, plPM_REMOVE))
        plDispatchMessage(m);
    EXPECT_FALSE(plIsWindow(window));
    EXPECT_EQ(CountReceived(plWM_CLOSE, 0), 1);
    EXPECT_EQ(CountReceived(plWM_DESTROY, 0), 1);

    // SC_CLOSE asks for a close the same way.
    const uint32_t second = Create(RecordingWithDefault);
    ASSERT_NE(second, 0u);
    plSendMessage(second, plWM_SYSCOMMAND, plSC_CLOSE, 0);
    EXPECT_FALSE(plIsWindow(second));
}

TEST_F(plWindowTest, SdlQuitClosesEveryWindow)
{
    const uint32_t a = Create();
    const uint32_t b = Create();
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    const std::vector<plMessage> got = Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, plWM_CLOSE);
    EXPECT_EQ(got[1].message, plWM_CLOSE);
    EXPECT_NE(got[0].window, got[1].window);
}

TEST_F(plWindowTest, QuitComesOnceEveryOtherMessageIsTaken)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(plPostMessage(window, plWM_NULL, 11, 0));
    plPostQuitMessage(3);
    ASSERT_TRUE(plPostMessage(0, plWM_NULL, 12, 0)); // a message of the queue itself
    plMessage m;
    ASSERT_TRUE(plPeekMessage(&m, window, plPM_NOREMOVE)); // filtered and kept
    EXPECT_EQ(m.wParam, 11u);
    ASSERT_TRUE(plPeekMessage(&m, 0, plPM_REMOVE));
    EXPECT_EQ(m.wParam, 11u);
    EXPECT_FALSE(plPeekMessage(&m, window, plPM_REMOVE)); // only the queue's own message is left
    ASSERT_TRUE(plPeekMessage(&m, 0, plPM_REMOVE));
    EXPECT_EQ(m.wParam, 12u);
    EXPECT_EQ(plDispatchMessage(m), 0);
    ASSERT_TRUE(plPeekMessage(&m, 0, plPM_REMOVE));
    EXPECT_EQ(m.message, plWM_QUIT);
    EXPECT_EQ(m.window, 0u);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(plPeekMessage(&m, 0, plPM_REMOVE));
}

TEST_F(plWindowTest, ATerminationSignalWaitsForAWindowToClose)
{
    plCatchTerminationSignals();
    ASSERT_EQ(std::raise(SIGTERM), 0); // before any window: kept
    plMessage m;
    EXPECT_FALSE(plPeekMessage(&m, 0, plPM_REMOVE));
    EXPECT_TRUE(plIsTerminationRequested());

    plWindowDesc desc;
    desc.procedure = Recording;
    const uint32_t window = plCreateWindow(desc);
    ASSERT_NE(window, 0u);
    m_windows.push_back(window);
    bool closed = false;
    while (plPeekMessage(&m, 0, plPM_REMOVE))
        closed = closed || (m.message == plWM_CLOSE && m.window == window);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(plIsTerminationRequested());
    plReleaseTerminationSignals();
}

TEST_F(plWindowTest, ATerminationSignalArrivesAsWmClose)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    plCatchTerminationSignals();
    ASSERT_EQ(std::raise(SIGINT), 0);
    plMessage m;
    ASSERT_TRUE(plPeekMessage(&m, 0, plPM_REMOVE));
    EXPECT_EQ(m.window, window);
    EXPECT_EQ(m.message, plWM_CLOSE);
    EXPECT_FALSE(plIsTerminationRequested());
    plReleaseTerminationSignals();
}

// The colour (red, green, blue) of the window surface's pixel at (x, y).
struct Rgb
{
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

Rgb SurfacePixel(uint32_t window, int x, int y)
{
    SDL_Surface* surface = SDL_GetWindowSurface(static_cast<SDL_Window*>(plGetSystemWindow(window)));
    Rgb out;
    if (!surface || x >= surface->w || y >= surface->h)
        return out;
    SDL_LockSurface(surface);
    uint32_t value = 0;
    const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
    std::memcpy(&value, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    SDL_UnlockSurface(surface);
    SDL_GetRGB(value, surface->format, &out.r, &out.g, &out.b);
    return out;
}

// A BGRX image of one colour, with a different top-left pixel to show the orientation.
std::vector<uint8_t> Image(int width, int height, Rgb fill, Rgb corner)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4));
    for (int i = 0; i < width * height; ++i)
    {
        const Rgb c = i == 0 ? corner : fill;
        pixels[i * 4 + 0] = c.b;
        pixels[i * 4 + 1] = c.g;
        pixels[i * 4 + 2] = c.r;
        pixels[i * 4 + 3] = 0;
    }
    return pixels;
}

TEST_F(plWindowTest, PresentedPixelsReachTheWindowTopRowFirstInBlueGreenRedOrder)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    const std::vector<uint8_t> image = Image(40, 30, {200, 20, 10}, {1, 2, 250});
    ASSERT_TRUE(plPresentPixels(window, image.data(), 40, 30, 40 * 4)) << plGetWindowError();
    EXPECT_EQ(SurfacePixel(window, 0, 0), (Rgb{1, 2, 250}));
    EXPECT_EQ(SurfacePixel(window, 39, 29), (Rgb{200, 20, 10}));
    EXPECT_EQ(SurfacePixel(window, 40, 0), (Rgb{0, 0, 0})); // beyond the image nothing was drawn

    // An image larger than the window is clipped to it.
    const std::vector<uint8_t> large = Image(1000, 700, {9, 9, 9}, {9, 9, 9});
    EXPECT_TRUE(plPresentPixels(window, large.data(), 1000, 700, 1000 * 4));
    EXPECT_EQ(SurfacePixel(window, 319, 199), (Rgb{9, 9, 9}));

    const struct
    {
        const char* what;
        uint32_t window;
        const void* pixels;
        int32_t width, height, pitch;
    } refused[] = {
        {"unknown window", window + 1000, image.data(), 40, 30, 160},
        {"no pixels", window, nullptr, 40, 30, 160},
        {"empty image", window, image.data(), 0, 30, 160},
        {"rows shorter than the width", window, image.data(), 40, 30, 100},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(plPresentPixels(r.window, r.pixels, r.width, r.height, r.pitch));
    }
}

TEST_F(plWindowTest, AChildWindowIsARectangleOfItsParentAndGoesWithIt)
{
    const uint32_t parent = Create(RecordingWithDefault);
    ASSERT_NE(parent, 0u);
    const uint32_t child = plCreateChildWindow(parent, 100, 50, 64, 48, true);
    ASSERT_NE(child, 0u);
    EXPECT_NE(child, parent);
    EXPECT_TRUE(plIsWindow(child));
    EXPECT_EQ(plGetParentWindow(child), parent);
    EXPECT_EQ(plGetParentWindow(parent), 0u);
    EXPECT_EQ(plGetSystemWindow(child), plGetSystemWindow(parent)); // one system window
    int32_t w = 0, h = 0;
    ASSERT_TRUE(plGetClientSize(child, &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(plGetWindowProc(child), plDefWindowProc);
    EXPECT_EQ(plCreateChildWindow(child, 0, 0, 8, 8, true), 0u);      // no child of a child
    EXPECT_EQ(plCreateChildWindow(parent + 1000, 0, 0, 8, 8, true), 0u); // nor of an unknown window

    // Its pixels land at its place in the parent, clipped to its rectangle.
    const std::vector<uint8_t> image = Image(80, 80, {30, 160, 90}, {255, 255, 0});
    ASSERT_TRUE(plPresentPixels(child, image.data(), 80, 80, 80 * 4)) << plGetWindowError();
    EXPECT_EQ(SurfacePixel(parent, 100, 50), (Rgb{255, 255, 0}));
    EXPECT_EQ(SurfacePixel(parent, 163, 97), (Rgb{30, 160, 90}));
    EXPECT_EQ(SurfacePixel(parent, 164, 97), (Rgb{0, 0, 0}));
    EXPECT_EQ(SurfacePixel(parent, 99, 50), (Rgb{0, 0, 0}));

    // Hidden, it draws nothing; clearing it clears only its rectangle.
    EXPECT_TRUE(plShowWindow(child, plSW_HIDE));
    EXPECT_FALSE(plIsWindowVisible(child));
    EXPECT_FALSE(plPresentPixels(child, image.data(), 80, 80, 80 * 4));
    plShowWindow(child, plSW_SHOWNORMAL);
    const std::vector<uint8_t> whole = Image(320, 200, {7, 7, 7}, {7, 7, 7});
    ASSERT_TRUE(plPresentPixels(parent, whole.data(), 320, 200, 320 * 4));
    ASSERT_TRUE(plClearWindow(child));
    EXPECT_EQ(SurfacePixel(parent, 120, 60), (Rgb{0, 0, 0}));
    EXPECT_EQ(SurfacePixel(parent, 10, 10), (Rgb{7, 7, 7}));

    // A close request of the desktop goes to the top-level window only; destroying it takes the
    // child along, each told WM_DESTROY.
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    const std::vector<plMessage> got = Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, parent);
    g_received.clear();
    ASSERT_TRUE(plDestroyWindow(parent));
    EXPECT_FALSE(plIsWindow(child));
    EXPECT_EQ(plGetWindowCount(), 0u);
    EXPECT_EQ(CountReceived(plWM_DESTROY, 0), 1); // the parent's procedure; the child has the default one
    m_windows.clear();
}

TEST_F(plWindowTest, DestroyingAChildLeavesItsParent)
{
    const uint32_t parent = Create();
    ASSERT_NE(parent, 0u);
    const uint32_t child = plCreateChildWindow(parent, 0, 0, 10, 10, false);
    ASSERT_NE(child, 0u);
    EXPECT_FALSE(plIsWindowVisible(child));
    EXPECT_TRUE(plDestroyWindow(child));
    EXPECT_FALSE(plIsWindow(child));
    EXPECT_TRUE(plIsWindow(parent));
    EXPECT_TRUE(plClearWindow(parent)) << plGetWindowError(); // its system window is still there
}

TEST_F(plWindowTest, KeyMessagesDroppedWithTheirWindowStillMoveTheKeyState)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    // Ctrl and Shift go down and are taken; their releases are still waiting when the window goes.
    PushKey(window, SDL_SCANCODE_LCTRL, true);
    PushKey(window, SDL_SCANCODE_RSHIFT, true);
    Drain();
    ASSERT_LT(plGetKeyState(plVK_CONTROL), 0);
    ASSERT_LT(plGetKeyState(plVK_SHIFT), 0);
    PushKey(window, SDL_SCANCODE_LCTRL, false);
    PushKey(window, SDL_SCANCODE_RSHIFT, false);
    plMessage m;
    ASSERT_TRUE(plPeekMessage(&m, 0, plPM_NOREMOVE)); // the events become messages, none taken
    ASSERT_TRUE(plDestroyWindow(window));
    const struct
    {
        int vk;
    } keys[] = {{plVK_CONTROL}, {plVK_LCONTROL}, {plVK_SHIFT}, {plVK_RSHIFT}};
    for (const auto& k : keys)
    {
        SCOPED_TRACE(k.vk);
        EXPECT_GE(plGetKeyState(k.vk), 0);
    }
}

TEST_F(plWindowTest, AWindowTakesAnotherStyleAndGoesToFullScreenAndBack)
{
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(plGetWindowStyle(window), uint32_t(plWS_OVERLAPPEDWINDOW));
    // The frame and the sizing border reach SDL (the offscreen driver keeps neither: not checked here).
    for (const uint32_t style : {plWS_POPUP | plWS_VISIBLE | plWS_SYSMENU, uint32_t(plWS_OVERLAPPEDWINDOW),
                                 uint32_t(plWS_CAPTION)})
    {
        SCOPED_TRACE(style);
        ASSERT_TRUE(plSetWindowStyle(window, style));
        EXPECT_EQ(plGetWindowStyle(window), style);
    }
    EXPECT_TRUE(plIsWindowVisible(window)) << "the popup style showed it; a style without plWS_VISIBLE kept it";

    const struct
    {
        bool fullScreen;
        int32_t width, height; // the client size after the change
    } steps[] = {{true, 640, 480}, {true, 800, 600}, {false, 320, 200}, {false, 320, 200}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.width);
        ASSERT_TRUE(plSetWindowFullScreen(window, step.fullScreen, step.width, step.height)) << plGetWindowError();
        EXPECT_EQ(plIsWindowFullScreen(window), step.fullScreen);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(plGetClientSize(window, &width, &height));
        EXPECT_EQ(width, step.width);
        EXPECT_EQ(height, step.height);
    }

    const uint32_t child = plCreateChildWindow(window, 0, 0, 10, 10, true);
    for (uint32_t other : {child, window + 1000})
    {
        EXPECT_FALSE(plSetWindowStyle(other, plWS_POPUP));
        EXPECT_FALSE(plSetWindowFullScreen(other, true, 640, 480));
        EXPECT_EQ(plGetWindowStyle(other), 0u);
    }
}

// What the window layer's callers show a player when a call fails: each failure leaves its own text.
TEST(plWindow, ACallOnAWindowThatIsNotThereSaysWhy)
{
    plWindowDesc desc;
    const uint32_t window = plCreateWindow(desc);
    ASSERT_NE(window, 0u) << plGetWindowError();
    const uint32_t child = plCreateChildWindow(window, 0, 0, 8, 8, true);
    ASSERT_NE(child, 0u);
    const struct
    {
        const char* what;
        bool (*call)(uint32_t window, uint32_t child);
        const char* error;
    } cases[] = {
        {"draw area", [](uint32_t, uint32_t) { return plGetDrawArea(0xBAD, nullptr, nullptr, nullptr, nullptr, nullptr); },
         "there is no window 2989"},
        {"move", [](uint32_t, uint32_t) { return plMoveWindow(0xBAD, 0, 0, 8, 8, false); }, "there is no window 2989"},
        {"update", [](uint32_t, uint32_t) { return plUpdateWindow(0); }, "there is no window 0"},
        {"style", [](uint32_t, uint32_t) { return plSetWindowStyle(0xBAD, plWS_POPUP); }, "there is no window 2989"},
        {"style of a child", [](uint32_t, uint32_t c) { return plSetWindowStyle(c, plWS_POPUP); }, "is a child window"},
        {"child of nothing", [](uint32_t, uint32_t) { return plCreateChildWindow(0xBAD, 0, 0, 8, 8, true) != 0; },
         "the child window cannot be created: 2989 is no top-level window"},
        {"child of a child", [](uint32_t, uint32_t c) { return plCreateChildWindow(c, 0, 0, 8, 8, true) != 0; },
         "is no top-level window"},
        {"screen point", [](uint32_t, uint32_t) { int32_t x = 0, y = 0; return plClientToScreen(0xBAD, &x, &y); },
         "there is no window 2989"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        plDestroyWindow(plCreateWindow(plWindowDesc{})); // a window made clears the error: the text below is this call's
        EXPECT_FALSE(c.call(window, child));
        EXPECT_NE(std::string(plGetWindowError()).find(c.error), std::string::npos) << plGetWindowError();
    }
    // A window there paints now: its procedure hears WM_PAINT at once.
    g_received.clear();
    plWindowDesc recorded;
    recorded.procedure = Recording;
    const uint32_t painted = plCreateWindow(recorded);
    ASSERT_NE(painted, 0u);
    g_received.clear();
    EXPECT_TRUE(plUpdateWindow(painted));
    EXPECT_EQ(CountReceived(plWM_PAINT, 0), 1);
    plDestroyWindow(painted);
    plDestroyWindow(window);
}

// SDL's offscreen display is 1024 x 768, all of it usable; asking makes no window.
TEST(plWindow, TheScreensUsableAreaIsKnownBeforeAnyWindow)
{
    ASSERT_EQ(plGetWindowCount(), 0u);
    int32_t left = -1, top = -1, width = 0, height = 0;
    ASSERT_TRUE(plGetScreenUsableArea(1, 1, &left, &top, &width, &height)) << plGetWindowError();
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_EQ(plGetWindowCount(), 0u);
    // A point on no display: the first display.
    EXPECT_TRUE(plGetScreenUsableArea(-50000, 90000, nullptr, nullptr, &width, nullptr));
    EXPECT_EQ(width, 1024);
    // The video stays on for the next window, and stops with it.
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    plDestroyWindow(plCreateWindow(plWindowDesc{}));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(plWindow, AVideoDriverThatCannotStartIsReportedAndNoWindowIsMade)
{
    ASSERT_EQ(plGetWindowCount(), 0u); // the driver is chosen when the video starts
    const char* previous = std::getenv("SDL_VIDEODRIVER");
    const std::string kept = previous ? previous : "";
    ::setenv("SDL_VIDEODRIVER", "nosuchdriver", 1);
    plWindowDesc desc;
    EXPECT_EQ(plCreateWindow(desc), 0u);
    EXPECT_NE(std::string(plGetWindowError()), "");
    if (previous)
        ::setenv("SDL_VIDEODRIVER", kept.c_str(), 1);
    else
        ::unsetenv("SDL_VIDEODRIVER");
    const uint32_t window = plCreateWindow(desc);
    EXPECT_NE(window, 0u) << plGetWindowError();
    EXPECT_STREQ(plGetWindowError(), "");
    plDestroyWindow(window);
}
} // namespace

TEST_F(plWindowTest, ColourCursorsAreMadeOnlyWhereTheVideoDriverShowsThem)
{
    const uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0x00000000u, 0xFFFFFFFFu};
    EXPECT_FALSE(plWarpMouseInWindow(12345, 1, 1)) << "unknown window";
    EXPECT_FALSE(plSetCursor(0));
    plDestroyCursor(777); // ignored
    const uint32_t window = Create();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(plWarpMouseInWindow(window, 3, 4));
    plShowCursor(false);
    EXPECT_FALSE(plShowCursor(true)) << "the state before";
    EXPECT_TRUE(plShowCursor(true));
    const uint32_t before = plGetCursorCount();
    const uint32_t cursor = plCreateColorCursor(pixels, 2, 2, 2, 0, 0);
    // The offscreen driver of the tests shows no pointer: nothing is made there, and whatever the
    // driver the answer agrees with plCanMakeColorCursor.
    EXPECT_EQ(cursor != 0, plCanMakeColorCursor());
    if (std::string(SDL_GetCurrentVideoDriver()) == "offscreen")
        EXPECT_EQ(cursor, 0u);
    EXPECT_EQ(plCreateColorCursor(nullptr, 2, 2, 2, 0, 0), 0u);
    EXPECT_EQ(plCreateColorCursor(pixels, 2, 2, 1, 0, 0), 0u) << "a pitch below the width";
    if (cursor)
    {
        EXPECT_EQ(plGetCursorCount(), before + 1);
        EXPECT_TRUE(plSetCursor(cursor));
        plDestroyCursor(cursor);
        EXPECT_FALSE(plSetCursor(cursor));
    }
    EXPECT_EQ(plGetCursorCount(), before);
}
