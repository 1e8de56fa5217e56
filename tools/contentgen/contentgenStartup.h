#pragma once
// What the player sees first: the splash that the start-up shows while the 3D device opens
// ("Data/Overlay/Textures/splash.png": the game's name with its flame on a red band, 1024 x 768, the
// name in the middle 640 x 480 that every screen shows), and the main window's icon, icon resource 107
// ("Data/Resource/Icon107.ico": the flame and a "B", 32 x 32 and 64 x 64, 32-bit with alpha).
#include "tools/contentgen/contentgenOverlay.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t CG_SPLASH_WIDTH = 1024, CG_SPLASH_HEIGHT = 768;

// The splash's pixels (0xAARRGGBB, rows from the top) and the rectangle the name covers (x, y, width,
// height, pixels of the picture).
std::vector<uint32_t> cgSplashImage(int32_t nameRect[4]);
// The icon's picture at size x size pixels (0xAARRGGBB, rows from the top; the corners clear).
std::vector<uint32_t> cgIconImage(int32_t size);

// A PNG of 8-bit RGB (the alpha dropped), rows filtered by their difference to the row above and
// deflated by zlib at its best compression.
std::vector<uint8_t> cgPngFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);
// An icon file (".ico") of 32-bit images with alpha, one entry per picture, each stored as a device-
// independent bitmap of twice its height (the colour rows from the bottom, then an empty mask).
struct cgIconPicture
{
    int32_t size;
    std::vector<uint32_t> argb;
};
std::vector<uint8_t> cgIcoFile(const std::vector<cgIconPicture>& pictures);

std::vector<cgOverlayFile> cgStartupFiles(); // paths below the output folder
bool cgWriteStartup(const std::string& folder);
int cgCheckStartup(const std::string& source); // the committed files equal them (differences printed)
