/*
 * Converts points between a window's client area and the desktop by adding or subtracting one
 * origin, looked up afresh on each call; the pointer query needs no window.
 */
#include "PLATFORM/Window/plWindowScreen.h"

#include "PLATFORM/Window/plWindow.h"

#include <SDL2/SDL.h>

namespace
{
// The screen point of the window's client origin.
bool Origin(uint32_t window, int32_t& x, int32_t& y)
{
    void* system = nullptr;
    int32_t areaX = 0, areaY = 0;
    if (!plGetDrawArea(window, &system, &areaX, &areaY, nullptr, nullptr))
        return false;
    int32_t windowX = 0, windowY = 0;
    // Without a system window the position stays (0, 0). With one at (100, 50) and the area at
    // (10, 20), the origin is (110, 70), so client (5, 5) is screen (115, 75).
    if (system)
        SDL_GetWindowPosition(static_cast<SDL_Window*>(system), &windowX, &windowY);
    x = windowX + areaX;
    y = windowY + areaY;
    return true;
}
} // namespace

bool plClientToScreen(uint32_t window, int32_t* x, int32_t* y)
{
    int32_t ox = 0, oy = 0;
    if (!x || !y || !Origin(window, ox, oy))
        return false;
    *x += ox;
    *y += oy;
    return true;
}

bool plScreenToClient(uint32_t window, int32_t* x, int32_t* y)
{
    int32_t ox = 0, oy = 0;
    if (!x || !y || !Origin(window, ox, oy))
        return false;
    *x -= ox;
    *y -= oy;
    return true;
}

bool plGetCursorPos(int32_t* x, int32_t* y)
{
    if (!x || !y || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    SDL_GetGlobalMouseState(x, y);
    return true;
}
