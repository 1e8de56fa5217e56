#pragma once
// The mouse pointer over the windows: colour cursors made from 32-bit pictures, the pointer moved
// inside a window, and the pointer shown or hidden. Everything needs SDL's video (the first window
// starts it); without it, or when the video driver has no cursors (SDL's offscreen driver), the calls
// answer false or 0 and change nothing. Main thread only.
#include <cstdint>

// Whether a colour cursor can be made now (SDL's video runs and its driver makes cursors).
bool plCanMakeColorCursor();
// A cursor of width x height pixels (0xAARRGGBB, rows top first, pitch in pixels) with its hot spot;
// its handle (never 0), or 0 when it cannot be made.
uint32_t plCreateColorCursor(const uint32_t* argb, int32_t width, int32_t height, int32_t pitch, int32_t hotX,
                             int32_t hotY);
// Makes the cursor the pointer's picture; false for an unknown handle.
bool plSetCursor(uint32_t cursor);
void plDestroyCursor(uint32_t cursor); // unknown handles are ignored
uint32_t plGetCursorCount();           // cursors made and not destroyed
// Moves the pointer to (x, y) of the window's client area; false for an unknown window.
bool plWarpMouseInWindow(uint32_t window, int32_t x, int32_t y);
// Shows or hides the pointer over the windows; the previous state (false without video).
bool plShowCursor(bool show);
