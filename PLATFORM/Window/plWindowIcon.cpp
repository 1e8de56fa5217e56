/*
 * Keeps icons as owned copies of their pictures and hands the largest one to SDL as a window's
 * icon. Icons, the size each window was given and the last error share one static object, reached
 * through S(). An icon is created first and then set on a window by its handle; the window's
 * record holds only a size, so it does not depend on the icon living on.
 */
#include "PLATFORM/Window/plWindowIcon.h"

#include "PLATFORM/Window/plWindow.h"

#include <SDL2/SDL.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct Picture
{
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb; // rows top first, no padding
};

struct Icons
{
    std::map<uint32_t, std::vector<Picture>> icons;
    std::map<uint32_t, std::pair<int32_t, int32_t>> windows; // the size of the picture each window was given
    // Counts from 1, as 0 means failure in plCreateIcon and the desktop's own icon in
    // plSetWindowIcon.
    uint32_t next = 1;
    std::string error;
};

Icons& S()
{
    static Icons icons;
    return icons;
}

// Compares areas and gives null for an empty list. Of 16x16 (256), 48x20 (960) and 32x32 (1024) it
// picks the last; on a tie the earlier picture stays. The result points into the list, so it is
// good only while the list is unchanged.
const Picture* Largest(const std::vector<Picture>& pictures)
{
    const Picture* best = nullptr;
    // The product is taken in 64 bits, since two large int32_t sides could overflow.
    for (const Picture& p : pictures)
        if (!best || int64_t(p.width) * p.height > int64_t(best->width) * best->height)
            best = &p;
    return best;
}
} // namespace

uint32_t plCreateIcon(const plIconImage* images, int32_t count)
{
    Icons& s = S();
    s.error.clear();
    if (!images || count <= 0)
    {
        s.error = "an icon needs a picture";
        return 0;
    }
    // Gathered locally, so a bad picture later in the list leaves no half-made icon and uses up no
    // handle.
    std::vector<Picture> pictures;
    for (int32_t i = 0; i < count; ++i)
    {
        const plIconImage& image = images[i];
        if (!image.argb || image.width <= 0 || image.height <= 0 || image.pitch < image.width)
        {
            s.error = "picture " + std::to_string(i) + " of the icon is empty";
            return 0;
        }
        Picture picture;
        picture.width = image.width;
        picture.height = image.height;
        // Copies width pixels of each row and drops the padding: with width 3 and pitch 4, row 1
        // is elements 4 to 6. plSetWindowIcon relies on the rows being packed.
        for (int32_t y = 0; y < image.height; ++y)
            picture.argb.insert(picture.argb.end(), image.argb + size_t(y) * size_t(image.pitch),
                                image.argb + size_t(y) * size_t(image.pitch) + size_t(image.width));
        pictures.push_back(std::move(picture));
    }
    const uint32_t handle = s.next++;
    s.icons[handle] = std::move(pictures);
    return handle;
}

bool plDestroyIcon(uint32_t icon)
{
    return S().icons.erase(icon) != 0;
}

uint32_t plGetIconCount()
{
    return uint32_t(S().icons.size());
}

int32_t plGetIconImageCount(uint32_t icon)
{
    const auto it = S().icons.find(icon);
    return it == S().icons.end() ? 0 : int32_t(it->second.size());
}

bool plGetIconImageSize(uint32_t icon, int32_t index, int32_t* width, int32_t* height)
{
    const auto it = S().icons.find(icon);
    if (it == S().icons.end() || index < 0 || size_t(index) >= it->second.size())
        return false;
    if (width)
        *width = it->second[size_t(index)].width;
    if (height)
        *height = it->second[size_t(index)].height;
    return true;
}

bool plSetWindowIcon(uint32_t window, uint32_t icon)
{
    Icons& s = S();
    s.error.clear();
    auto* sdl = static_cast<SDL_Window*>(plGetSystemWindow(window));
    if (!sdl || plGetParentWindow(window) != 0)
    {
        s.error = "window " + std::to_string(window) + " is no top-level window";
        return false;
    }
    if (icon == 0)
        return true; // the desktop's own icon stays
    const auto it = s.icons.find(icon);
    // Null here means an unknown handle, because plCreateIcon stores no icon without pictures.
    const Picture* picture = it == s.icons.end() ? nullptr : Largest(it->second);
    if (!picture)
    {
        s.error = "icon " + std::to_string(icon) + " is unknown";
        return false;
    }
    // The surface borrows the icon's pixels instead of copying them, so the picture must outlive
    // it; freeing the surface leaves them alone. The const_cast is there because SDL takes a
    // non-const pointer. The pitch is in bytes: 128 for a picture 32 wide.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(picture->argb.data()), picture->width,
                                                              picture->height, 32, picture->width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
    {
        s.error = std::string("the icon's picture cannot be made: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowIcon(sdl, surface); // SDL keeps its own copy
    SDL_FreeSurface(surface);
    // Written last, so a failed call keeps the size recorded before.
    s.windows[window] = {picture->width, picture->height};
    return true;
}

bool plGetWindowIconSize(uint32_t window, int32_t* width, int32_t* height)
{
    // Records are not erased when a window is destroyed, so plIsWindow filters out the stale ones.
    // Window handles are never reused, so an old record cannot pass for a new window's.
    const auto it = S().windows.find(window);
    if (it == S().windows.end() || !plIsWindow(window))
        return false;
    if (width)
        *width = it->second.first;
    if (height)
        *height = it->second.second;
    return true;
}

// The pointer goes into the shared string, so copy the text before the next plCreateIcon or
// plSetWindowIcon, which both clear it.
const char* plGetIconError()
{
    return S().error.c_str();
}
