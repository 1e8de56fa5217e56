#pragma once
// For tests of key and mouse handlers: a window whose procedure is the handler under test (or a
// window made elsewhere), key and mouse events queued as SDL delivers them (all within one frame),
// and the game's message loop that takes, translates and dispatches them. Needs
// SDL_VIDEODRIVER=offscreen (or a display).
#include "PLATFORM/Window/plWindow.h"

#include <SDL2/SDL.h>

#include <initializer_list>
#include <utility>

class plKeyBatch
{
public:
    explicit plKeyBatch(plWindowProc procedure)
    {
        plWindowDesc desc;
        desc.title = "keys";
        desc.style = plWS_OVERLAPPEDWINDOW;
        desc.width = 64;
        desc.height = 64;
        desc.procedure = procedure;
        m_window = plCreateWindow(desc);
        plMessage m;
        while (plPeekMessage(&m, 0, plPM_REMOVE)) // what SDL says of the new window
        {
        }
    }
    // Events for a window made elsewhere (not destroyed here).
    struct Borrowed
    {
        uint32_t window;
    };
    explicit plKeyBatch(Borrowed borrowed) : m_window(borrowed.window), m_owned(false) {}
    ~plKeyBatch()
    {
        if (m_window && m_owned)
            plDestroyWindow(m_window);
    }
    plKeyBatch(const plKeyBatch&) = delete;
    plKeyBatch& operator=(const plKeyBatch&) = delete;

    uint32_t GetWindow() const { return m_window; } // 0 when the window could not be made

    // Queues key events (SDL scan code, down) as one frame's input; false when SDL refused one.
    bool Queue(std::initializer_list<std::pair<SDL_Scancode, bool>> keys) const
    {
        SDL_Window* sdl = static_cast<SDL_Window*>(plGetSystemWindow(m_window));
        for (const auto& [scancode, down] : keys)
        {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = sdl ? SDL_GetWindowID(sdl) : 0;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = scancode;
            if (SDL_PushEvent(&e) != 1)
                return false;
        }
        return true;
    }

    // Queues a mouse move to (x, y), pixels of the window's client area; false when SDL refused it.
    bool QueueMouseMove(int32_t x, int32_t y) const
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        e.motion.x = x;
        e.motion.y = y;
        return SDL_PushEvent(&e) == 1;
    }
    // Queues presses (down) or releases of an SDL button (SDL_BUTTON_LEFT ...) at (x, y); clicks 2
    // makes a press the second of a double click.
    bool QueueButton(uint8_t button, bool down, int32_t x, int32_t y, uint8_t clicks = 1) const
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = WindowId();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        return SDL_PushEvent(&e) == 1;
    }
    // Queues a wheel turn of notches (positive away from the user) at the pointer.
    bool QueueWheel(int32_t notches) const
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = WindowId();
        e.wheel.y = notches;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        return SDL_PushEvent(&e) == 1;
    }

    // Queues the pointer entering (true) or leaving (false) the window.
    bool QueueCrossing(bool enter) const
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = WindowId();
        e.window.event = enter ? SDL_WINDOWEVENT_ENTER : SDL_WINDOWEVENT_LEAVE;
        return SDL_PushEvent(&e) == 1;
    }

    // The frame's message loop: every waiting message taken, translated and dispatched in order.
    static void Dispatch()
    {
        plMessage m;
        while (plPeekMessage(&m, 0, plPM_REMOVE))
        {
            plTranslateMessage(m);
            plDispatchMessage(m);
        }
    }

private:
    uint32_t WindowId() const
    {
        SDL_Window* sdl = static_cast<SDL_Window*>(plGetSystemWindow(m_window));
        return sdl ? SDL_GetWindowID(sdl) : 0;
    }

    uint32_t m_window = 0;
    bool m_owned = true;
};
