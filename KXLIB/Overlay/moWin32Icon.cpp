// The icons of the program's windows: icon resources are icon files of the data, read through the file
// layer and handed to the window layer.
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Overlay/moWin32Manager.h"
#include "PLATFORM/System/plMessageBox.h"
#include "PLATFORM/Window/plWindowIcon.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
uint32_t U16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t U32(const uint8_t* p)
{
    return U16(p) | U16(p + 2) << 16;
}

// The pictures of an icon file (".ico": a directory of entries, each a 32-bit device-independent
// bitmap of twice its height whose colour rows run from the bottom, with alpha). False with the
// reason when the file is not one this reader takes.
bool ReadIconFile(const std::vector<uint8_t>& bytes, std::vector<std::vector<uint32_t>>& pixels,
                  std::vector<plIconImage>& images, std::string& why)
{
    const size_t size = bytes.size();
    if (size < 6 || U16(&bytes[0]) != 0 || U16(&bytes[2]) != 1)
    {
        why = "it is not an icon file";
        return false;
    }
    const uint32_t count = U16(&bytes[4]);
    if (count == 0 || 6 + size_t(count) * 16 > size)
    {
        why = "its directory of " + std::to_string(count) + " pictures does not fit the file";
        return false;
    }
    pixels.assign(count, {});
    images.assign(count, {});
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* entry = &bytes[6 + size_t(i) * 16];
        const int32_t width = entry[0] ? entry[0] : 256, height = entry[1] ? entry[1] : 256;
        const uint32_t length = U32(entry + 8), offset = U32(entry + 12);
        const std::string which = "picture " + std::to_string(i) + " ";
        if (offset > size || length > size - offset || length < 40)
        {
            why = which + "lies outside the file";
            return false;
        }
        const uint8_t* header = &bytes[offset];
        if (U32(header) != 40 || int32_t(U32(header + 4)) != width || int32_t(U32(header + 8)) != 2 * height ||
            U16(header + 14) != 32 || U32(header + 16) != 0)
        {
            why = which + "is not a " + std::to_string(width) + " x " + std::to_string(height) +
                  " bitmap of 32 bits a pixel, the one kind read here";
            return false;
        }
        if (length - 40 < uint64_t(width) * uint64_t(height) * 4)
        {
            why = which + "ends before its pixels";
            return false;
        }
        std::vector<uint32_t>& argb = pixels[i];
        argb.resize(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                argb[size_t(height - 1 - y) * size_t(width) + size_t(x)] =
                    U32(header + 40 + (size_t(y) * size_t(width) + size_t(x)) * 4); // blue, green, red, alpha
        images[i] = plIconImage{argb.data(), width, height, width};
    }
    return true;
}

// In front of a player the text goes in a box; otherwise (tests, boxes turned off) on the error channel.
void Report(const std::string& text)
{
    if (plMessageBoxIsShown())
        plMessageBox("FormatErrorMessage", text.c_str(), plMB_OK, plMB_ICONERROR, plID_OK);
    else
        kxERROR(kxERR_FAILED, "FormatErrorMessage : %s", text.c_str());
}
} // namespace

uint32_t moWin32Manager::LoadIcon(int32_t id)
{
    if (id == SYSTEM_ICON)
        return 0; // the desktop's own application icon
    char path[64];
    std::snprintf(path, sizeof path, ICON_FILE, static_cast<unsigned>(id & 0xFFFF));
    std::vector<uint8_t> bytes;
    kxFile file;
    if (!file.Open(kxString(path), kxString("rb")))
    {
        Report(std::string("moWin32Manager::LoadIcon () : icon ") + std::to_string(id & 0xFFFF) + " cannot be loaded: " +
               path + " is missing");
        return 0;
    }
    bytes.resize(file.GetSize());
    const bool read = bytes.empty() || file.Read(bytes.data(), 1, uint32_t(bytes.size())) == bytes.size();
    file.Close();
    std::vector<std::vector<uint32_t>> pixels;
    std::vector<plIconImage> images;
    std::string why = "it cannot be read";
    uint32_t icon = 0;
    if (read && ReadIconFile(bytes, pixels, images, why))
    {
        icon = plCreateIcon(images.data(), int32_t(images.size()));
        if (!icon)
            why = plGetIconError();
    }
    if (!icon)
        Report(std::string("moWin32Manager::LoadIcon () : icon ") + std::to_string(id & 0xFFFF) + " cannot be loaded from " +
               path + ": " + why);
    return icon;
}
