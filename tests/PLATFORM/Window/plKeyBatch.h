#pragma once
// For tests of key handlers: a window whose procedure is the handler under test, key events queued
// as SDL delivers them (all within one frame), and the game's message loop that takes, translates
// and dispatches them. Needs SDL_VIDEODRIVER=offscreen (or a display).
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
    ~plKeyBatch()
    {
        if (m_window)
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
    uint32_t m_window = 0;
};
