// Writes the game's fonts with the font generator: `fontgen <folder>` writes the fonts of the table
// below (the debug font and the interface's three sizes) below the folder; `fontgen --check <source
// folder>` makes them again and requires each committed file byte for byte.
#include "tools/fontgen/fgFontGen.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
// The fonts the game ships: the path, the pixel size glyphs are drawn at, the line height, and
// whether it carries the interface's codes (players' names) or the default ones.
struct Font
{
    const char* path;
    uint32_t pixelSize;
    uint32_t lineHeight;
    bool interface;
};
constexpr Font kFonts[] = {
    {"Data/Fonte/debug.fnt", 14, 18, false}, // the debug font (fgMakeDebugFont)
    {"Data/Fonte/Font12.fnt", 12, 16, true},
    {"Data/Fonte/Font18.fnt", 18, 23, true},
    {"Data/Fonte/Font24.fnt", 24, 30, true},
};

bool Make(const Font& font, std::vector<uint8_t>& bytes)
{
    fgFontFile made;
    std::string error;
    if (!fgRender(fgDefaultFace(), font.pixelSize, font.lineHeight,
                  font.interface ? fgInterfaceCodes() : fgDefaultCodes(), made, error))
    {
        std::fprintf(stderr, "fontgen: %s: %s\n", font.path, error.c_str());
        return false;
    }
    bytes = fgEncode(made);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (!check && argc != 2)
    {
        std::fprintf(stderr, "usage: fontgen <folder> | fontgen --check <source folder>\n");
        return 2;
    }
    int failures = 0;
    for (const Font& font : kFonts)
    {
        std::vector<uint8_t> bytes;
        if (!Make(font, bytes))
        {
            ++failures;
            continue;
        }
        if (check)
        {
            std::ifstream in(std::string(argv[2]) + "/" + font.path, std::ios::binary);
            const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (committed != bytes)
            {
                std::fprintf(stderr, "fontgen: %s differs from the committed file (%zu bytes made, %zu committed)\n",
                             font.path, bytes.size(), committed.size());
                ++failures;
            }
            continue;
        }
        const std::string path = std::string(argv[1]) + "/" + font.path;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (!fgWriteFile(path, bytes))
        {
            std::fprintf(stderr, "fontgen: cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
