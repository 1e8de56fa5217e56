#pragma once
// The windows' icons: the picture the desktop shows for a top-level window (its title bar, task bar
// and window switcher). An icon holds one picture or several of different sizes; a window is given its
// icon's largest picture (SDL hands the desktop one picture, which it scales to each place). Main
// thread only.
#include <cstdint>

// One picture of an icon: width x height pixels (0xAARRGGBB, rows top first, pitch in pixels).
struct plIconImage
{
    const uint32_t* argb = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
};

// An icon of the pictures (copied); its handle (never 0), or 0 when there is no picture or one is
// empty or null (plGetIconError says why).
uint32_t plCreateIcon(const plIconImage* images, int32_t count);
bool plDestroyIcon(uint32_t icon);        // false for an unknown handle
uint32_t plGetIconCount();                // icons made and not destroyed
int32_t plGetIconImageCount(uint32_t icon); // 0 for an unknown handle
// The size of an icon's picture, in pixels; false for an unknown handle or index.
bool plGetIconImageSize(uint32_t icon, int32_t index, int32_t* width, int32_t* height);

// Gives a top-level window the icon's largest picture; icon 0 leaves the window the desktop's own
// icon. False (plGetIconError) for an unknown icon, a window that is not top-level, or when SDL
// cannot take the picture.
bool plSetWindowIcon(uint32_t window, uint32_t icon);
// The size of the picture a window was given; false when it has none (or is unknown).
bool plGetWindowIconSize(uint32_t window, int32_t* width, int32_t* height);

// The last failure of plCreateIcon or plSetWindowIcon, "" when none.
const char* plGetIconError();
