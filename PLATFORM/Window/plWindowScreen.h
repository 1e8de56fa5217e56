#pragma once
// Screen coordinates of the window layer: a window's client point as the desktop sees it (the system
// window's position plus the window's area in it). Mouse-wheel messages carry screen points; the other
// mouse messages carry client points of the window that receives them.
#include <cstdint>

// Turns a client point of the window into a screen point in place. False (the point unchanged) for an
// unknown handle or null pointers.
bool plClientToScreen(uint32_t window, int32_t* x, int32_t* y);
// The reverse. False (the point unchanged) for an unknown handle or null pointers.
bool plScreenToClient(uint32_t window, int32_t* x, int32_t* y);

// The pointer's position on the screen, wherever it is (inside a window of ours or not). False (the
// point unchanged) for null pointers or when SDL's video has not started.
bool plGetCursorPos(int32_t* x, int32_t* y);

// The usable area (screen pixels: its top-left corner and size) of the display under the screen point
// (x, y), the first display when the point is on none: the display less what the desktop keeps for
// itself (panels, docks). SDL's video is started for the question when no window runs it, and stays on
// for the windows to come (it stops with the last window destroyed). False when it cannot start or
// knows no display.
bool plGetScreenUsableArea(int32_t x, int32_t y, int32_t* left, int32_t* top, int32_t* width, int32_t* height);
