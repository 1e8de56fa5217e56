#include "PLATFORM/Window/plWindow.h"

#include "PLATFORM/System/plKeyboard.h"
#include "PLATFORM/Window/plInputScript.h"
#include "PLATFORM/Window/plTerminationSignals.h"
#include "PLATFORM/Window/plWindowKeys.h"
#include "PLATFORM/Window/plWindowScreen.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
struct WindowRecord
{
    SDL_Window* sdl = nullptr;
    plWindowProc procedure = nullptr;
    uint32_t classStyle = 0;
    uint32_t style = 0;
    bool destroying = false;
    int32_t mouseX = 0; // last client position of the mouse, for the wheel's screen position
    int32_t mouseY = 0;
    // A child window shares its parent's SDL window and owns a rectangle of its client area.
    uint32_t parent = 0; // 0: a top-level window
    SDL_Rect area = {0, 0, 0, 0};
    bool visible = false;
    bool drawnByDevice = false; // top-level windows: a 3D device presents into it
    int32_t windowedWidth = 0;  // top-level windows in full screen: the client size to go back to
    int32_t windowedHeight = 0;
    bool trackLeave = false;     // one WM_MOUSELEAVE asked for (plTrackMouseLeave)
    bool pointerInside = false;  // the pointer is over the window (SDL's enter and leave)
};

struct State
{
    std::mutex lock; // the queue, the quit request and the window table
    std::map<uint32_t, WindowRecord> windows; // by handle
    std::map<uint32_t, uint32_t> handles;     // SDL's window id -> handle
    uint32_t lastHandle = 0;                  // SDL's ids start again with its video: handles do not
    std::deque<plMessage> queue;
    bool quitPosted = false;
    int32_t quitCode = 0;
    bool videoStarted = false;
    bool openGLWindows = false;
    bool altAlone = false;    // Alt went down and no other key since
    uint32_t mouseButtons = 0; // plMK_LBUTTON | plMK_RBUTTON | plMK_MBUTTON as the events left them
    uint32_t capture = 0;      // the window where the held buttons went down
    std::string error;
};

// Never destroyed: windows and devices released by destructors at exit still find it.
State& S()
{
    static State* state = new State;
    return *state;
}

uint32_t Now()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool StartVideo()
{
    State& s = S();
    if (s.videoStarted)
        return true;
    // The termination signals are ours (plTerminationSignals.h), and closing the last window is the
    // program's decision, not SDL's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The window's own surface, without a renderer (and the graphics driver it would load) behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        s.error = std::string("SDL video cannot start: ") + SDL_GetError();
        return false;
    }
    // The characters beyond ASCII (a Polish or Czech letter, or one typed with AltGr) come as SDL's
    // text input.
    SDL_StartTextInput();
    s.videoStarted = true;
    return true;
}

void StopVideoWhenUnused()
{
    State& s = S();
    if (s.videoStarted && s.windows.empty())
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        s.videoStarted = false;
        s.mouseButtons = 0;
        s.capture = 0;
        s.altAlone = false;
    }
}

WindowRecord* Find(uint32_t window)
{
    auto it = S().windows.find(window);
    return it == S().windows.end() ? nullptr : &it->second;
}

// Find, and when the handle names no window, the layer's error says so (the window layer's callers
// report their failures with that text).
WindowRecord* FindOrSay(uint32_t window)
{
    WindowRecord* record = Find(window);
    if (!record)
        S().error = "there is no window " + std::to_string(window);
    return record;
}

// The handle of SDL's window id; 0 for a window that is not (or no longer) ours.
uint32_t HandleOf(uint32_t sdlId)
{
    auto it = S().handles.find(sdlId);
    return it == S().handles.end() ? 0 : it->second;
}

void Post(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (window != 0 && s.windows.find(window) == s.windows.end())
        return;
    s.queue.push_back({window, message, wParam, lParam, Now()});
}

// The mouse messages carry the keys as they were when the mouse event came: the real-time state.
uint32_t ModifierFlags()
{
    uint32_t flags = S().mouseButtons;
    if (plGetAsyncKeyState(plVK_SHIFT) < 0)
        flags |= plMK_SHIFT;
    if (plGetAsyncKeyState(plVK_CONTROL) < 0)
        flags |= plMK_CONTROL;
    return flags;
}

bool IsKeyMessage(uint32_t message)
{
    return message == plWM_KEYDOWN || message == plWM_KEYUP || message == plWM_SYSKEYDOWN || message == plWM_SYSKEYUP;
}

// The key a key message names as the key state records it: the left or right Shift (by its scan
// code), Ctrl or Alt (by the extended flag) for the common codes, the virtual key itself otherwise.
int SideKeyOf(const plMessage& m)
{
    const int vk = static_cast<int>(m.wParam & 0xFF);
    const uint32_t data = static_cast<uint32_t>(m.lParam);
    const bool extended = (data & plKF_EXTENDED) != 0;
    switch (vk)
    {
    case plVK_SHIFT: return plGetKeyScanCode(m.lParam) == 0x36 ? plVK_RSHIFT : plVK_LSHIFT;
    case plVK_CONTROL: return extended ? plVK_RCONTROL : plVK_LCONTROL;
    case plVK_MENU: return extended ? plVK_RMENU : plVK_LMENU;
    default: return vk;
    }
}

// A key message taken from the queue moves the message key state on, so that its handler and the
// character translation see the keyboard as it was when that key moved.
void TakeKeyMessage(const plMessage& m)
{
    if (IsKeyMessage(m.message))
        plSetKeyDown(SideKeyOf(m), m.message == plWM_KEYDOWN || m.message == plWM_SYSKEYDOWN);
}

void TranslateKey(const SDL_KeyboardEvent& key, bool down)
{
    const uint32_t window = HandleOf(key.windowID);
    if (window == 0)
        return;
    plKeyCode code;
    if (!plMapScancode(key.keysym.scancode, &code))
        return;
    // Which message it becomes depends on the keys down as the event came (the real-time state); the
    // message state moves when the message is taken (TakeKeyMessage).
    const bool altBefore = plGetAsyncKeyState(plVK_MENU) < 0;
    plSetAsyncKeyDown(code.sideKey, down);
    const bool altAfter = plGetAsyncKeyState(plVK_MENU) < 0;
    const bool ctrl = plGetAsyncKeyState(plVK_CONTROL) < 0;
    // A key pressed while Alt is held (and Ctrl is not), the release of Alt itself, and F10 are
    // system keys.
    const bool alt = down ? altAfter : altBefore;
    const bool system = (alt && !ctrl) || code.virtualKey == plVK_F10;

    uint32_t data = 1u | (static_cast<uint32_t>(code.scanCode) << 16);
    if (code.extended)
        data |= plKF_EXTENDED;
    if (alt)
        data |= plKF_ALTDOWN;
    if (down && key.repeat)
        data |= plKF_REPEAT;
    if (!down)
        data |= plKF_REPEAT | plKF_UP;
    const uint32_t message = down ? (system ? plWM_SYSKEYDOWN : plWM_KEYDOWN) : (system ? plWM_SYSKEYUP : plWM_KEYUP);
    Post(window, message, code.virtualKey, static_cast<plLPARAM>(static_cast<int64_t>(static_cast<int32_t>(data))));
}

// Text typed (UTF-8): each character beyond ASCII becomes WM_CHAR with its UTF-16 unit (two for a
// character beyond the basic plane, as Win32 gives them). ASCII comes from the key's own translation
// (plTranslateMessage), as before; a key whose press typed a character beyond ASCII types only that.
void TranslateText(const SDL_TextInputEvent& text)
{
    const uint32_t window = HandleOf(text.windowID);
    if (!Find(window))
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.text);
    for (size_t i = 0; i < sizeof text.text && bytes[i];)
    {
        const unsigned char lead = bytes[i];
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > sizeof text.text)
        {
            ++i; // not a character's first byte
            continue;
        }
        uint32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        bool whole = true;
        for (size_t k = 1; k < length; ++k)
        {
            whole = whole && (bytes[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (bytes[i + k] & 0x3Fu);
        }
        i += length;
        if (!whole || c < 0x80 || (c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
            continue; // ASCII (the key's translation types it), a control character, or not a character
        if (c < 0x10000)
            Post(window, plWM_CHAR, c, 1);
        else
        {
            c -= 0x10000;
            Post(window, plWM_CHAR, 0xD800 + (c >> 10), 1);
            Post(window, plWM_CHAR, 0xDC00 + (c & 0x3FF), 1);
        }
    }
}

// The pointer moves over the window's client area: as Windows does at every such move while no
// window holds the mouse captured, the window is asked for the pointer it shows there (WM_SETCURSOR,
// before the move itself).
void PostSetCursor(uint32_t window)
{
    if (S().capture != 0)
        return;
    Post(window, plWM_SETCURSOR, window, plMakeLParam(plHTCLIENT, plWM_MOUSEMOVE));
}

// The leave a window asked for; the request ends with it.
void PostLeave(uint32_t window, WindowRecord& record)
{
    if (!record.trackLeave)
        return;
    record.trackLeave = false;
    Post(window, plWM_MOUSELEAVE, 0, 0);
}

void TranslateButton(const SDL_MouseButtonEvent& button, bool down)
{
    const uint32_t window = HandleOf(button.windowID);
    WindowRecord* record = Find(window);
    if (!record)
        return;
    uint32_t flag = 0;
    uint32_t base = 0; // the button's DOWN message; UP and DBLCLK follow it
    switch (button.button)
    {
    case SDL_BUTTON_LEFT: flag = plMK_LBUTTON; base = plWM_LBUTTONDOWN; break;
    case SDL_BUTTON_RIGHT: flag = plMK_RBUTTON; base = plWM_RBUTTONDOWN; break;
    case SDL_BUTTON_MIDDLE: flag = plMK_MBUTTON; base = plWM_MBUTTONDOWN; break;
    default: return; // the window messages know three buttons
    }
    State& s = S();
    if (down)
    {
        if (s.mouseButtons == 0)
            s.capture = window;
        s.mouseButtons |= flag;
    }
    else
        s.mouseButtons &= ~flag;
    record->mouseX = button.x;
    record->mouseY = button.y;
    uint32_t message = base + 1;
    if (down)
        message = (button.clicks >= 2 && (record->classStyle & plCS_DBLCLKS)) ? base + 2 : base;
    Post(window, message, ModifierFlags(), plMakeLParam(button.x, button.y));
}

bool IsButtonUp(uint32_t message)
{
    return message == plWM_LBUTTONUP || message == plWM_RBUTTONUP || message == plWM_MBUTTONUP;
}

// After the window handled the release of the last held button, the capture ends; a pointer that
// left meanwhile leaves now.
void EndCaptureAfter(const plMessage& message)
{
    State& s = S();
    if (!IsButtonUp(message.message) || s.mouseButtons != 0 || s.capture == 0 || s.capture != message.window)
        return;
    s.capture = 0;
    if (WindowRecord* holder = Find(message.window); holder && !holder->pointerInside)
        PostLeave(message.window, *holder);
}

void TranslateWheel(const SDL_MouseWheelEvent& wheel)
{
    const uint32_t window = HandleOf(wheel.windowID);
    WindowRecord* record = Find(window);
    if (!record || wheel.y == 0)
        return;
    int32_t notches = wheel.y;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    const int32_t delta = std::clamp(notches * plWHEEL_DELTA, -32768, 32767);
    int32_t x = 0, y = 0;
    SDL_GetWindowPosition(record->sdl, &x, &y);
    const plWPARAM w = static_cast<plWPARAM>(ModifierFlags() | (static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16));
    Post(window, plWM_MOUSEWHEEL, w, plMakeLParam(x + record->mouseX, y + record->mouseY));
}

void TranslateWindowEvent(const SDL_WindowEvent& event)
{
    const uint32_t window = HandleOf(event.windowID);
    WindowRecord* record = Find(window);
    if (!record)
        return;
    int32_t w = 0, h = 0;
    switch (event.event)
    {
    case SDL_WINDOWEVENT_CLOSE: Post(window, plWM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: Post(window, plWM_SETFOCUS, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: Post(window, plWM_KILLFOCUS, 0, 0); break;
    case SDL_WINDOWEVENT_EXPOSED: Post(window, plWM_PAINT, 0, 0); break;
    case SDL_WINDOWEVENT_ENTER: record->pointerInside = true; break;
    case SDL_WINDOWEVENT_LEAVE:
        record->pointerInside = false;
        if (S().capture != window) // while captured, the leave waits for the last button up
            PostLeave(window, *record);
        break;
    case SDL_WINDOWEVENT_MOVED: Post(window, plWM_MOVE, 0, plMakeLParam(event.data1, event.data2)); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Post(window, plWM_SIZE, plSIZE_RESTORED, plMakeLParam(event.data1, event.data2));
        break;
    case SDL_WINDOWEVENT_MINIMIZED: Post(window, plWM_SIZE, plSIZE_MINIMIZED, 0); break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        SDL_GetWindowSize(record->sdl, &w, &h);
        Post(window, plWM_SIZE, plSIZE_MAXIMIZED, plMakeLParam(w, h));
        break;
    case SDL_WINDOWEVENT_RESTORED:
        SDL_GetWindowSize(record->sdl, &w, &h);
        Post(window, plWM_SIZE, plSIZE_RESTORED, plMakeLParam(w, h));
        break;
    default: break;
    }
}

void CloseEveryWindow()
{
    std::vector<uint32_t> handles;
    for (const auto& entry : S().windows)
        if (entry.second.parent == 0) // a child goes with its parent
            handles.push_back(entry.first);
    for (uint32_t handle : handles)
        Post(handle, plWM_CLOSE, 0, 0);
}

void Translate(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_QUIT: CloseEveryWindow(); break;
    case SDL_WINDOWEVENT: TranslateWindowEvent(event.window); break;
    case SDL_KEYDOWN: TranslateKey(event.key, true); break;
    case SDL_KEYUP: TranslateKey(event.key, false); break;
    case SDL_TEXTINPUT: TranslateText(event.text); break;
    case SDL_MOUSEMOTION:
        if (WindowRecord* record = Find(HandleOf(event.motion.windowID)))
        {
            int32_t w = 0, h = 0;
            SDL_GetWindowSize(record->sdl, &w, &h);
            if (event.motion.x >= 0 && event.motion.y >= 0 && event.motion.x < w && event.motion.y < h)
            {
                record->pointerInside = true;
                PostSetCursor(HandleOf(event.motion.windowID));
            }
            record->mouseX = event.motion.x;
            record->mouseY = event.motion.y;
            Post(HandleOf(event.motion.windowID), plWM_MOUSEMOVE, ModifierFlags(), plMakeLParam(event.motion.x, event.motion.y));
        }
        break;
    case SDL_MOUSEBUTTONDOWN: TranslateButton(event.button, true); break;
    case SDL_MOUSEBUTTONUP: TranslateButton(event.button, false); break;
    case SDL_MOUSEWHEEL: TranslateWheel(event.wheel); break;
    default: break;
    }
}

void Pump()
{
    State& s = S();
    if (s.videoStarted)
    {
        // A test's input script (BRIGADE_INPUT_SCRIPT) goes to the first top-level window.
        SDL_Window* first = nullptr;
        for (const auto& entry : s.windows)
            if (entry.second.parent == 0 && !entry.second.destroying)
            {
                first = entry.second.sdl;
                break;
            }
        plPumpInputScript(first);
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            Translate(event);
    }
    // A termination request waits for a window to close.
    if (!s.windows.empty() && plTakeTerminationRequest())
        CloseEveryWindow();
}
} // namespace

bool plHasQueuedInput()
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const plMessage& m : s.queue)
        if ((m.message >= plWM_KEYDOWN && m.message <= plWM_SYSCHAR) ||
            (m.message >= plWM_MOUSEMOVE && m.message <= plWM_MOUSEWHEEL))
            return true;
    return false;
}

uint32_t plCreateWindow(const plWindowDesc& desc)
{
    State& s = S();
    s.error.clear();
    if (!StartVideo())
        return 0;
    uint32_t flags = (desc.style & plWS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (desc.style & plWS_POPUP)
        flags |= SDL_WINDOW_BORDERLESS;
    if (desc.style & plWS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    if (s.openGLWindows)
        flags |= SDL_WINDOW_OPENGL;
    SDL_Window* sdl = SDL_CreateWindow(desc.title ? desc.title : "", desc.x, desc.y, std::max(desc.width, 1),
                                       std::max(desc.height, 1), flags);
    if (!sdl)
    {
        s.error = std::string("the window cannot be created: ") + SDL_GetError();
        StopVideoWhenUnused();
        return 0;
    }
    uint32_t handle = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        handle = ++s.lastHandle;
        s.handles[SDL_GetWindowID(sdl)] = handle;
        WindowRecord record;
        record.sdl = sdl;
        record.procedure = desc.procedure ? desc.procedure : plDefWindowProc;
        record.classStyle = desc.classStyle;
        record.style = desc.style;
        s.windows[handle] = record;
    }
    plSendMessage(handle, plWM_CREATE, 0, 0);
    return handle;
}

uint32_t plCreateChildWindow(uint32_t parent, int32_t x, int32_t y, int32_t width, int32_t height, bool visible)
{
    State& s = S();
    uint32_t handle = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        WindowRecord* owner = Find(parent);
        if (!owner || owner->parent != 0 || owner->destroying)
        {
            s.error = "the child window cannot be created: " + std::to_string(parent) + " is no top-level window";
            return 0;
        }
        WindowRecord record;
        record.sdl = owner->sdl;
        record.procedure = plDefWindowProc;
        record.parent = parent;
        record.area = {x, y, std::max(width, 1), std::max(height, 1)};
        record.visible = visible;
        handle = ++s.lastHandle;
        s.windows[handle] = record;
    }
    plSendMessage(handle, plWM_CREATE, 0, 0);
    return handle;
}

uint32_t plGetParentWindow(uint32_t window)
{
    std::lock_guard<std::mutex> guard(S().lock);
    WindowRecord* record = Find(window);
    return record ? record->parent : 0;
}

namespace
{
std::atomic<uint32_t> g_destroyedWindows{0};
} // namespace

uint32_t plGetDestroyedWindowCount()
{
    return g_destroyedWindows.load(std::memory_order_acquire);
}

bool plDestroyWindow(uint32_t window)
{
    State& s = S();
    WindowRecord* record = Find(window);
    if (!record || record->destroying)
        return false;
    record->destroying = true;
    const bool child = record->parent != 0;
    if (!child)
    {
        std::vector<uint32_t> children;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            for (const auto& entry : s.windows)
                if (entry.second.parent == window)
                    children.push_back(entry.first);
        }
        for (uint32_t c : children)
            plDestroyWindow(c);
        record = Find(window);
    }
    record->procedure(window, plWM_DESTROY, 0, 0);
    SDL_Window* sdl = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.windows.find(window);
        sdl = it->second.sdl;
        s.windows.erase(it);
        if (s.capture == window)
            s.capture = 0;
        g_destroyedWindows.fetch_add(1, std::memory_order_release);
        if (!child)
            s.handles.erase(SDL_GetWindowID(sdl));
        // The window's waiting messages go with it, but its key messages still move the message key
        // state, or a key whose release is dropped here would stay held for the next window.
        s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(),
                                     [window](const plMessage& m)
                                     {
                                         if (m.window != window)
                                             return false;
                                         TakeKeyMessage(m);
                                         return true;
                                     }),
                      s.queue.end());
    }
    if (child)
        return true; // the system window is the parent's
    SDL_DestroyWindow(sdl);
    StopVideoWhenUnused();
    return true;
}

bool plIsWindow(uint32_t window)
{
    std::lock_guard<std::mutex> guard(S().lock);
    return Find(window) != nullptr;
}

bool plTrackMouseLeave(uint32_t window)
{
    std::lock_guard<std::mutex> guard(S().lock);
    WindowRecord* record = Find(window);
    if (!record)
        return false;
    record->trackLeave = true;
    return true;
}

bool plIsTrackingMouseLeave(uint32_t window)
{
    std::lock_guard<std::mutex> guard(S().lock);
    const WindowRecord* record = Find(window);
    return record && record->trackLeave;
}

uint32_t plGetCapture()
{
    return S().capture;
}

uint32_t plGetWindowCount()
{
    std::lock_guard<std::mutex> guard(S().lock);
    return static_cast<uint32_t>(S().windows.size());
}

const char* plGetWindowError()
{
    return S().error.c_str();
}

bool plShowWindow(uint32_t window, int32_t command)
{
    WindowRecord* record = Find(window);
    if (!record)
        return false;
    if (record->parent != 0)
    {
        const bool wasVisible = record->visible;
        record->visible = command != plSW_HIDE;
        return wasVisible;
    }
    SDL_Window* sdl = record->sdl;
    const uint32_t flags = SDL_GetWindowFlags(sdl);
    const bool wasVisible = (flags & SDL_WINDOW_SHOWN) != 0;
    switch (command)
    {
    case plSW_HIDE: SDL_HideWindow(sdl); break;
    case plSW_SHOWMINIMIZED:
    case plSW_MINIMIZE:
        SDL_ShowWindow(sdl);
        SDL_MinimizeWindow(sdl);
        break;
    case plSW_SHOWMAXIMIZED:
        SDL_ShowWindow(sdl);
        SDL_MaximizeWindow(sdl);
        break;
    case plSW_SHOWNORMAL:
    case plSW_RESTORE:
        SDL_ShowWindow(sdl);
        if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
            SDL_RestoreWindow(sdl);
        break;
    default: SDL_ShowWindow(sdl); break;
    }
    return wasVisible;
}

bool plIsWindowVisible(uint32_t window)
{
    WindowRecord* record = Find(window);
    return record && (record->parent == 0 || record->visible) && (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_SHOWN) != 0;
}

uint32_t plSetFocus(uint32_t window)
{
    if (!S().videoStarted)
        return 0;
    SDL_Window* previous = SDL_GetKeyboardFocus();
    const uint32_t previousHandle = previous ? HandleOf(SDL_GetWindowID(previous)) : 0;
    if (WindowRecord* record = Find(window))
        SDL_RaiseWindow(record->sdl);
    return previousHandle;
}

bool plGetClientSize(uint32_t window, int32_t* width, int32_t* height)
{
    WindowRecord* record = Find(window);
    if (!record)
        return false;
    int32_t w = record->area.w, h = record->area.h;
    if (record->parent == 0)
        SDL_GetWindowSize(record->sdl, &w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
    return true;
}

uint32_t plGetWindowStyle(uint32_t window)
{
    WindowRecord* record = Find(window);
    return record && record->parent == 0 ? record->style : 0;
}

bool plSetWindowStyle(uint32_t window, uint32_t style)
{
    WindowRecord* record = FindOrSay(window);
    if (!record)
        return false;
    if (record->parent != 0)
    {
        S().error = "window " + std::to_string(window) + " is a child window: it has no style of its own";
        return false;
    }
    record->style = style;
    SDL_SetWindowBordered(record->sdl, (style & plWS_POPUP) ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(record->sdl, (style & plWS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    if (style & plWS_VISIBLE)
        SDL_ShowWindow(record->sdl);
    return true;
}

bool plSetWindowFullScreen(uint32_t window, bool fullScreen, int32_t width, int32_t height)
{
    WindowRecord* record = Find(window);
    if (!record || record->parent != 0)
        return false;
    const bool wasFullScreen = (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
    if (fullScreen)
    {
        if (!wasFullScreen)
            SDL_GetWindowSize(record->sdl, &record->windowedWidth, &record->windowedHeight);
        // The display mode is the one nearest to the window's size.
        SDL_SetWindowSize(record->sdl, std::max(width, 1), std::max(height, 1));
    }
    if (SDL_SetWindowFullscreen(record->sdl, fullScreen ? SDL_WINDOW_FULLSCREEN : 0) != 0)
    {
        S().error = std::string("the window cannot change to ") + (fullScreen ? "full screen: " : "a window: ") +
                    SDL_GetError();
        return false;
    }
    if (!fullScreen && wasFullScreen && record->windowedWidth > 0 && record->windowedHeight > 0)
        SDL_SetWindowSize(record->sdl, record->windowedWidth, record->windowedHeight);
    return true;
}

bool plIsWindowFullScreen(uint32_t window)
{
    WindowRecord* record = Find(window);
    return record && record->parent == 0 && (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

plWindowProc plGetWindowProc(uint32_t window)
{
    WindowRecord* record = Find(window);
    return record ? record->procedure : nullptr;
}

plWindowProc plSetWindowProc(uint32_t window, plWindowProc procedure)
{
    WindowRecord* record = FindOrSay(window);
    if (!record)
        return nullptr;
    const plWindowProc previous = record->procedure;
    record->procedure = procedure ? procedure : plDefWindowProc;
    return previous;
}

void* plGetSystemWindow(uint32_t window)
{
    WindowRecord* record = Find(window);
    return record ? record->sdl : nullptr;
}

void plEnableOpenGLWindows(bool enable)
{
    S().openGLWindows = enable;
}

namespace
{
// The top-level window whose surface a window draws into.
WindowRecord* SurfaceOwner(WindowRecord* record)
{
    return record && record->parent != 0 ? Find(record->parent) : record;
}
} // namespace

bool plSetWindowDrawnByDevice(uint32_t window, bool drawn)
{
    WindowRecord* owner = SurfaceOwner(Find(window));
    if (!owner)
        return false;
    owner->drawnByDevice = drawn;
    return true;
}

bool plGetDrawArea(uint32_t window, void** systemWindow, int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    WindowRecord* record = FindOrSay(window);
    if (!record)
        return false;
    SDL_Rect area = record->area;
    if (record->parent == 0)
    {
        area.x = area.y = 0;
        SDL_GetWindowSize(record->sdl, &area.w, &area.h);
    }
    if (systemWindow)
        *systemWindow = record->sdl;
    if (x)
        *x = area.x;
    if (y)
        *y = area.y;
    if (width)
        *width = area.w;
    if (height)
        *height = area.h;
    return true;
}

bool plMoveWindow(uint32_t window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint)
{
    SDL_Window* topLevel = nullptr;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        WindowRecord* record = FindOrSay(window);
        if (!record)
            return false;
        if (record->parent != 0)
            record->area = {x, y, std::max(width, 1), std::max(height, 1)};
        else
            topLevel = record->sdl;
    }
    if (topLevel) // outside the lock: SDL may report the change to the event watch at once
    {
        SDL_SetWindowPosition(topLevel, x, y);
        SDL_SetWindowSize(topLevel, std::max(width, 1), std::max(height, 1));
    }
    if (repaint)
        plPostMessage(window, plWM_PAINT, 0, 0);
    return true;
}

bool plUpdateWindow(uint32_t window)
{
    if (!FindOrSay(window))
        return false;
    plSendMessage(window, plWM_PAINT, 0, 0);
    return true;
}

bool plGetScreenUsableArea(int32_t x, int32_t y, int32_t* left, int32_t* top, int32_t* width, int32_t* height)
{
    if (!StartVideo())
        return false;
    // The display under the point; the first one when the point is on none.
    int display = 0;
    const int displays = SDL_GetNumVideoDisplays();
    const SDL_Point point = {x, y};
    for (int d = 0; d < displays; ++d)
    {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(d, &bounds) == 0 && SDL_PointInRect(&point, &bounds))
        {
            display = d;
            break;
        }
    }
    SDL_Rect usable = {0, 0, 0, 0};
    const bool known = displays > 0 && (SDL_GetDisplayUsableBounds(display, &usable) == 0 ||
                                        SDL_GetDisplayBounds(display, &usable) == 0) &&
                       usable.w > 0 && usable.h > 0;
    // The video stays on for the window that is made next: SDL 2 started again at once can come back
    // with another driver than the one it had (offscreen in place of X11).
    if (!known)
        return false;
    if (left)
        *left = usable.x;
    if (top)
        *top = usable.y;
    if (width)
        *width = usable.w;
    if (height)
        *height = usable.h;
    return true;
}

bool plClearWindow(uint32_t window)
{
    WindowRecord* record = Find(window);
    if (!record)
        return false;
    if (SurfaceOwner(record) && SurfaceOwner(record)->drawnByDevice)
    {
        S().error = "the window is drawn by a 3D device";
        return false;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(record->sdl);
    const SDL_Rect* area = record->parent != 0 ? &record->area : nullptr;
    if (!surface || SDL_FillRect(surface, area, SDL_MapRGB(surface->format, 0, 0, 0)) != 0 ||
        SDL_UpdateWindowSurface(record->sdl) != 0)
    {
        S().error = std::string("the window cannot be cleared: ") + SDL_GetError();
        return false;
    }
    return true;
}

bool plPresentPixels(uint32_t window, const void* pixels, int32_t width, int32_t height, int32_t pitch)
{
    WindowRecord* record = Find(window);
    if (!record || !pixels || width <= 0 || height <= 0 || pitch < width * 4)
        return false;
    if (record->parent != 0 && !record->visible)
        return false;
    if (SurfaceOwner(record) && SurfaceOwner(record)->drawnByDevice)
    {
        S().error = "the window is drawn by a 3D device";
        return false;
    }
    SDL_Surface* target = SDL_GetWindowSurface(record->sdl);
    // The image as an SDL surface over the caller's memory (no copy): the 32-bit little-endian word
    // X R G B has the bytes B G R X in memory.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), width, height, 32, pitch,
                                                             SDL_PIXELFORMAT_XRGB8888);
    bool ok = target && source;
    if (ok)
    {
        SDL_Rect from = {0, 0, width, height};
        SDL_Rect to = {0, 0, width, height};
        if (record->parent != 0)
        {
            // Clipped to the child's rectangle, then to the parent's surface by the blit itself.
            from.w = std::min(width, record->area.w);
            from.h = std::min(height, record->area.h);
            to = {record->area.x, record->area.y, from.w, from.h};
        }
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        ok = SDL_BlitSurface(source, &from, target, &to) == 0 && SDL_UpdateWindowSurface(record->sdl) == 0;
    }
    if (!ok)
        S().error = std::string("the window cannot be drawn: ") + SDL_GetError();
    if (source)
        SDL_FreeSurface(source);
    return ok;
}

bool plPostMessage(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (window != 0 && s.windows.find(window) == s.windows.end())
        return false;
    s.queue.push_back({window, message, wParam, lParam, Now()});
    return true;
}

void plPostQuitMessage(int32_t exitCode)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.quitPosted = true;
    s.quitCode = exitCode;
}

plLRESULT plSendMessage(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    WindowRecord* record = Find(window);
    if (!record)
        return 0;
    return record->procedure(window, message, wParam, lParam);
}

bool plPeekMessage(plMessage* out, uint32_t window, uint32_t remove)
{
    Pump();
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = std::find_if(s.queue.begin(), s.queue.end(),
                           [window](const plMessage& m) { return window == 0 || m.window == window; });
    if (it != s.queue.end())
    {
        const plMessage taken = *it;
        if (out)
            *out = taken;
        if (remove & plPM_REMOVE)
        {
            s.queue.erase(it);
            TakeKeyMessage(taken);
        }
        return true;
    }
    if (window == 0 && s.quitPosted)
    {
        if (out)
            *out = {0, plWM_QUIT, static_cast<plWPARAM>(static_cast<int64_t>(s.quitCode)), 0, Now()};
        if (remove & plPM_REMOVE)
            s.quitPosted = false;
        return true;
    }
    return false;
}

bool plTranslateMessage(const plMessage& message)
{
    if (message.message != plWM_KEYDOWN && message.message != plWM_SYSKEYDOWN)
        return false;
    char typed = 0;
    if (plToAscii(static_cast<int>(message.wParam), static_cast<int>(plGetKeyScanCode(message.lParam)), &typed) != 1)
        return false;
    const uint32_t character = message.message == plWM_KEYDOWN ? plWM_CHAR : plWM_SYSCHAR;
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    // The system's text input typed this press's character (beyond ASCII, in the keyboard's own
    // layout): the key's US-layout character would be a second one. Only a printable character is
    // replaced; Enter, Backspace and the control characters stay the key's.
    const auto next = std::find_if(s.queue.begin(), s.queue.end(),
                                   [&](const plMessage& m) { return m.window == message.window; });
    if (static_cast<unsigned char>(typed) >= 0x20 && next != s.queue.end() && next->message == plWM_CHAR &&
        next->wParam >= 0x80)
        return false;
    s.queue.push_front({message.window, character, static_cast<unsigned char>(typed), message.lParam, message.time});
    return true;
}

plLRESULT plDispatchMessage(const plMessage& message)
{
    if (message.window == 0 || message.message == plWM_QUIT)
        return 0;
    const plLRESULT result = plSendMessage(message.window, message.message, message.wParam, message.lParam);
    EndCaptureAfter(message);
    return result;
}

plLRESULT plDefWindowProc(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    (void)lParam;
    State& s = S();
    switch (message)
    {
    case plWM_CLOSE: plDestroyWindow(window); break;
    case plWM_KEYDOWN:
    case plWM_SYSKEYDOWN:
        if (wParam == static_cast<plWPARAM>(plVK_MENU))
        {
            if (!(static_cast<uint32_t>(lParam) & plKF_REPEAT))
                s.altAlone = true;
        }
        else
            s.altAlone = false;
        break;
    case plWM_KEYUP:
        if (wParam == static_cast<plWPARAM>(plVK_MENU))
            s.altAlone = false;
        break;
    case plWM_SYSKEYUP:
        if (wParam == static_cast<plWPARAM>(plVK_MENU) && s.altAlone)
        {
            s.altAlone = false;
            plSendMessage(window, plWM_SYSCOMMAND, plSC_KEYMENU, 0);
        }
        break;
    case plWM_SYSCOMMAND:
    {
        WindowRecord* record = Find(window);
        switch (static_cast<uint32_t>(wParam) & 0xFFF0)
        {
        case plSC_CLOSE: plSendMessage(window, plWM_CLOSE, 0, 0); break;
        case plSC_MINIMIZE:
            if (record)
                SDL_MinimizeWindow(record->sdl);
            break;
        case plSC_MAXIMIZE:
            if (record)
                SDL_MaximizeWindow(record->sdl);
            break;
        case plSC_RESTORE:
            if (record)
                SDL_RestoreWindow(record->sdl);
            break;
        default: break; // no system menu, screen saver or monitor control here
        }
        break;
    }
    default: break;
    }
    return 0;
}
