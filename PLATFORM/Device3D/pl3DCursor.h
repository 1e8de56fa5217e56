#pragma once
// The device's cursor capabilities: a colour hardware cursor exists when the device is open and the
// window layer can make colour cursors (not under SDL's offscreen driver). The cursor itself is the
// window layer's (plWindowCursor.h).
#include <cstdint>

class pl3DDevice;

enum : uint32_t
{
    pl3DCURSORCAPS_COLOR = 1,
};

// pl3DCURSORCAPS_* of the device; 0 for a null device.
uint32_t pl3DGetCursorCaps(const pl3DDevice* device);
