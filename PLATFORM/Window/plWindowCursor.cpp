/*
 * Turns ARGB pictures into SDL cursors and keeps them in a map under number handles, so callers
 * hold no SDL pointer. Creation and the capability probe both go through Make, which refuses while
 * SDL's video or its cursor support is absent; setting and destroying look the handle up first.
 * Moving and showing the pointer need running video but no cursor handle.
 */
#include "PLATFORM/Window/plWindowCursor.h"

#include "PLATFORM/Window/plWindow.h"

#include <SDL2/SDL.h>

#include <map>

namespace
{
std::map<uint32_t, SDL_Cursor*>& Cursors()
{
    static std::map<uint32_t, SDL_Cursor*> cursors;
    return cursors;
}
// Starts at 1 because plCreateColorCursor returns 0 for failure.
uint32_t s_nextCursor = 1;

bool VideoRuns() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// SDL hands out a cursor object even when its video driver cannot show one; a driver that can
// installs a default cursor when the video starts.
bool DriverHasCursors() { return VideoRuns() && SDL_GetDefaultCursor() != nullptr; }

SDL_Cursor* Make(const uint32_t* argb, int32_t width, int32_t height, int32_t pitch, int32_t hotX, int32_t hotY)
{
    // A pitch below width would make the rows overlap and the last one read past the picture.
    if (!DriverHasCursors() || !argb || width <= 0 || height <= 0 || pitch < width)
        return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    for (int32_t y = 0; y < height; ++y)
    {
        // The surface's pitch is in bytes and may include padding, while argb's is in pixels: with
        // pitch 4, pixel (1, 2) comes from argb[9].
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch));
        for (int32_t x = 0; x < width; ++x)
            row[x] = argb[size_t(y) * size_t(pitch) + size_t(x)];
    }
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    // SDL's cursor does not use the surface after this, so it is freed whether or not a cursor was
    // made.
    SDL_FreeSurface(surface);
    return cursor;
}
} // namespace

bool plCanMakeColorCursor()
{
    const uint32_t pixel = 0xFFFFFFFFu;
    // Asks by trying: the one-pixel cursor never enters the map, so the cursor count stays the
    // same.
    SDL_Cursor* cursor = Make(&pixel, 1, 1, 1, 0, 0);
    if (!cursor)
        return false;
    SDL_FreeCursor(cursor);
    return true;
}

uint32_t plCreateColorCursor(const uint32_t* argb, int32_t width, int32_t height, int32_t pitch, int32_t hotX,
                             int32_t hotY)
{
    SDL_Cursor* cursor = Make(argb, width, height, pitch, hotX, hotY);
    if (!cursor)
        return 0;
    const uint32_t handle = s_nextCursor++;
    Cursors()[handle] = cursor;
    return handle;
}

bool plSetCursor(uint32_t cursor)
{
    const auto it = Cursors().find(cursor);
    if (it == Cursors().end())
        return false;
    SDL_SetCursor(it->second);
    return true;
}

void plDestroyCursor(uint32_t cursor)
{
    const auto it = Cursors().find(cursor);
    if (it == Cursors().end())
        return;
    SDL_FreeCursor(it->second);
    Cursors().erase(it);
}

uint32_t plGetCursorCount() { return uint32_t(Cursors().size()); }

bool plWarpMouseInWindow(uint32_t window, int32_t x, int32_t y)
{
    void* system = nullptr;
    int32_t left = 0, top = 0, width = 0, height = 0;
    if (!VideoRuns() || !plGetDrawArea(window, &system, &left, &top, &width, &height) || !system)
        return false;
    // For a child window at (10, 20), the point (5, 5) becomes (15, 25) in its parent's SDL
    // window.
    SDL_WarpMouseInWindow(static_cast<SDL_Window*>(system), left + x, top + y);
    return true;
}

bool plShowCursor(bool show)
{
    if (!VideoRuns())
        return false;
    // SDL_QUERY reads the state without changing it, so it has to come before the call that sets
    // it.
    const bool was = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    return was;
}
