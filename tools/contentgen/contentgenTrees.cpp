// The demo tree: "Data/Gfx/SpeedTree/DemoTree.spt" (a broadleaf of our tree format), its bark
// "DemoTreeBark.tga" and "Data/Gfx/SpeedTree/General/CompositeMap.tga": level 0 on the left half
// (128 x 128: frond, leaf, billboard and top-view cells in its four quarters), each smaller level of
// the chain to the right of the previous one, each the 2 x 2 average of the one before.
#include "tools/contentgen/contentgenTrees.h"

#include "PLATFORM/Tree/plTree.h"
#include "PLATFORM/Tree/plTreeParams.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// Written to the .spt byte for byte. The four cell lines must match the quarters painted by
// CompositeLevel0: they are fractions of the 128-pixel level 0, not of the 256-pixel map, so the
// leaf's 0.5 0 1 0.5 is columns 64 to 127, rows 0 to 63. The texture line names the bark file that
// Files() puts in the same folder.
const char* const kDemoTree = "BrigadeTree 1\n"
                              "# The demo broadleaf: a trunk, two levels of branches, fronds and leaf cards.\n"
                              "trunk 10 0.35 0.7 10 8\n"
                              "branches 1 8 65 0.45 0.45\n"
                              "branches 2 4 45 0.5 0.5\n"
                              "fronds 24 1.2 0.6\n"
                              "leaves 600 6 0.7 0.6\n"
                              "texture DemoTreeBark.tga\n"
                              "cell frond 0 0 0.5 0.5\n"
                              "cell leaf 0.5 0 1 0.5\n"
                              "cell billboard 0 0.5 0.5 1\n"
                              "cell top 0.5 0.5 1 1\n"
                              "lods 3 3 3\n"
                              "material branch 0.55 0.45 0.35 1 1 1 0.1 0.1 0.1 0 0 0 5\n"
                              "material frond 0.4 0.7 0.3 1 1 1 0.1 0.1 0.1 0 0 0 5\n"
                              "material leaf 0.35 0.75 0.3 1 1 1 0.1 0.1 0.1 0 0 0 5\n"
                              "leaflighting 0.3\n"
                              "wind 1 2\n";

// The vector must hold w * h pixels before At is used, as At does no range check.
struct Image
{
    uint32_t w, h;
    std::vector<uint32_t> p; // 0xAARRGGBB
    uint32_t& At(uint32_t x, uint32_t y) { return p[size_t(y) * w + x]; }
};

uint32_t Rgba(int r, int g, int b, int a)
{
    auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// An 18-byte header (type 2, uncompressed true colour; sizes low byte first; 32 bits; 0x28 for 8
// alpha bits and rows from the top), then the pixels. Writing each 0xAARRGGBB value from its low
// byte gives the blue, green, red, alpha order that TGA uses.
std::vector<uint8_t> Tga(const Image& image)
{
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(image.w), uint8_t(image.w >> 8),
                                uint8_t(image.h), uint8_t(image.h >> 8), 32, 0x28};
    for (uint32_t v : image.p)
        out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    return out;
}

std::vector<uint8_t> Bark()
{
    Image bark{64, 64, std::vector<uint32_t>(64 * 64)};
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
        {
            // The sine's absolute value repeats every pi / 0.39, about 8 pixels, giving eight
            // grooves across the 64 columns whose left and right edges nearly meet. The inner sine
            // shifts each row by up to 3 pixels so that the grooves waver.
            const int groove = int(24.0 * std::fabs(std::sin((x + 3.0 * std::sin(y * 0.3)) * 0.39)));
            bark.At(x, y) = Rgba(110 - groove, 80 - groove, 55 - groove / 2, 255);
        }
    return Tga(bark);
}

// Level 0 of the composite map: four 64 x 64 cells.
Image CompositeLevel0()
{
    Image img{128, 128, std::vector<uint32_t>(128 * 128, 0)};
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
        {
            // Taken at pixel centres, with v growing downwards, so the frond is narrowest in its
            // top row. At the bottom half is about 0.45, which keeps the leaflets inside the cell;
            // the leaflet test cuts them into bands about 5 rows apart.
            const float u = (x + 0.5f) / 64.0f, v = (y + 0.5f) / 64.0f;
            // Frond: a fern, a stem down the middle with leaflets narrowing to the top.
            const float half = 0.45f * v, leaflet = std::fabs(std::sin(v * 40.0f));
            if (std::fabs(u - 0.5f) < 0.03f || (std::fabs(u - 0.5f) < half && leaflet > 0.3f))
                img.At(x, y) = Rgba(60, 140 + int(40 * v), 50, 255);
            // Leaf: an ellipse with a lighter vein.
            const float lx = (u - 0.5f) / 0.32f, ly = (v - 0.5f) / 0.46f;
            if (lx * lx + ly * ly < 1.0f)
                img.At(64 + x, y) = std::fabs(u - 0.5f) < 0.03f ? Rgba(140, 200, 90, 255) : Rgba(70, 150, 55, 255);
            // Billboard: the tree from the side, a trunk under a round crown.
            const float cx = (u - 0.5f) / 0.42f, cy = (v - 0.4f) / 0.36f;
            // The crown is tested first and hides the trunk's upper part: it ends at v = 0.4 +
            // 0.36 = 0.76 on the middle line, so the trunk shows only below that although its own
            // test starts at 0.6.
            if (cx * cx + cy * cy < 1.0f)
                img.At(x, 64 + y) = Rgba(65, 135 + int(30 * cy), 50, 255);
            else if (std::fabs(u - 0.5f) < 0.05f && v > 0.6f)
                img.At(x, 64 + y) = Rgba(100, 72, 50, 255);
            // Top view: a round crown.
            const float tx = u - 0.5f, ty = v - 0.5f;
            if (tx * tx + ty * ty < 0.2f)
                img.At(64 + x, 64 + y) = Rgba(60, 130 + int(80 * (tx * tx + ty * ty)), 45, 255);
        }
    return img;
}

// Copies a level into the map, halves it and repeats, moving right by each level's width: the
// levels start at columns 0, 128, 192, 224, 240, 248, 252 and 254. All of them start at row 0, and
// whatever they do not cover stays clear.
std::vector<uint8_t> CompositeMap()
{
    // 256 x 128: the chain 128, 64, ... 1 side by side (255 columns used).
    Image map{256, 128, std::vector<uint32_t>(256 * 128, 0)};
    Image level = CompositeLevel0();
    uint32_t x0 = 0;
    while (true)
    {
        for (uint32_t y = 0; y < level.h; ++y)
            for (uint32_t x = 0; x < level.w; ++x)
                map.At(x0 + x, y) = level.At(x, y);
        x0 += level.w;
        // Tested after the copy, so that the 1 x 1 level is stored too and no level of size 0 is
        // ever made.
        if (level.w == 1)
            break;
        Image next{level.w / 2, level.h / 2, std::vector<uint32_t>(size_t(level.w / 2) * (level.h / 2))};
        for (uint32_t y = 0; y < next.h; ++y)
            for (uint32_t x = 0; x < next.w; ++x)
            {
                uint32_t sum[4] = {0, 0, 0, 0};
                for (uint32_t k = 0; k < 4; ++k)
                {
                    // The low bit of k picks the column and the high bit the row, so k = 3 reads
                    // (2x + 1, 2y + 1). Each channel, alpha included, is summed apart because four
                    // bytes can reach 1020, and the mean is rounded down: one alpha of 255 among
                    // three clear pixels gives 63.
                    const uint32_t p = level.At(2 * x + (k & 1), 2 * y + (k >> 1));
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (p >> (8 * c)) & 0xFF;
                }
                next.At(x, y) = (sum[3] / 4) << 24 | (sum[2] / 4) << 16 | (sum[1] / 4) << 8 | (sum[0] / 4);
            }
        level = next;
    }
    return Tga(map);
}

std::vector<contentgenFile> Files()
{
    const std::string folder = "Data/Gfx/SpeedTree/";
    const std::string tree(kDemoTree);
    return {
        {folder + "DemoTree.spt", std::vector<uint8_t>(tree.begin(), tree.end()), false},
        {folder + "DemoTreeBark.tga", Bark(), false},
        {folder + "General/CompositeMap.tga", CompositeMap(), false},
    };
}
} // namespace

// Built on the first call and kept for the rest of the run, so writing and checking work from the
// same bytes.
const std::vector<contentgenFile>& cgTreeFiles()
{
    static const std::vector<contentgenFile> files = Files();
    return files;
}

// A file that cannot be opened or written is reported and the rest are still tried; the result is
// false if at least one failed. A folder that cannot be created throws instead.
bool cgWriteTrees(const std::string& folder)
{
    bool ok = true;
    for (const contentgenFile& file : cgTreeFiles())
    {
        const std::string path = folder + "/" + file.path;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        if (!out)
        {
            std::fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}

// Returns how many files failed, each counted once. A missing file reads as empty and so fails the
// size comparison.
int cgCheckTrees(const std::string& source)
{
    int failures = 0;
    for (const contentgenFile& file : cgTreeFiles())
    {
        std::ifstream in(source + "/" + file.path, std::ios::binary);
        const std::vector<char> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The sizes must be compared first, since std::equal walks the generated bytes for as long
        // as the committed ones last. The cast matters where char is signed: a byte of 0xFF would
        // otherwise be compared as -1.
        bool same = committed.size() == file.bytes.size() &&
                    std::equal(committed.begin(), committed.end(), file.bytes.begin(),
                               [](char a, uint8_t b) { return uint8_t(a) == b; });
        if (same && file.path.size() > 4 && file.path.compare(file.path.size() - 4, 4, ".spt") == 0)
        {
            plTree tree;
            // Equal bytes are not enough for the tree: its text must also load and then compute to
            // at least one branch triangle and one leaf triangle, so a mistake in kDemoTree that
            // was also committed is still caught.
            same = tree.LoadTree(file.bytes.data(), file.bytes.size()) && tree.Compute(nullptr, 1, true) &&
                   tree.GetBranchTriangleCount() > 0 && tree.GetLeafTriangleCount() > 0;
        }
        else if (same)
            same = committed.size() > 18 && committed[2] == 2;
        if (!same)
        {
            std::fprintf(stderr, "contentgen: %s differs from the committed file or does not read back\n",
                         file.path.c_str());
            ++failures;
        }
    }
    return failures;
}
