// Writes the game's fonts with the font generator: `fontgen <folder>` writes "Data/Fonte/debug.fnt"
// below the folder; `fontgen --check <source folder>` makes it again and requires the committed file
// byte for byte.
#include "tools/fontgen/fgFontGen.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
constexpr const char* kDebugFont = "Data/Fonte/debug.fnt";

bool Make(std::vector<uint8_t>& bytes)
{
    fgFontFile font;
    std::string error;
    if (!fgMakeDebugFont(font, error))
    {
        std::fprintf(stderr, "fontgen: %s\n", error.c_str());
        return false;
    }
    bytes = fgEncode(font);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<uint8_t> bytes;
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0)
    {
        if (!Make(bytes))
            return 1;
        std::ifstream in(std::string(argv[2]) + "/" + kDebugFont, std::ios::binary);
        const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (committed != bytes)
        {
            std::fprintf(stderr, "fontgen: %s differs from the committed file (%zu bytes made, %zu committed)\n",
                         kDebugFont, bytes.size(), committed.size());
            return 1;
        }
        return 0;
    }
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fontgen <folder> | fontgen --check <source folder>\n");
        return 2;
    }
    if (!Make(bytes))
        return 1;
    const std::string path = std::string(argv[1]) + "/" + kDebugFont;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!fgWriteFile(path, bytes))
    {
        std::fprintf(stderr, "fontgen: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
