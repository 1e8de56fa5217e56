/*
 * Reports colour cursor support for an open device, else zero.
 */
#include "PLATFORM/Device3D/pl3DCursor.h"

#include "PLATFORM/Window/plWindowCursor.h"

uint32_t pl3DGetCursorCaps(const pl3DDevice* device)
{
    return device && plCanMakeColorCursor() ? pl3DCURSORCAPS_COLOR : 0u;
}
