// Fuzzes the overlay's texture-page definitions file: the input is the definitions file of a fixed
// widget tree (three textured widgets over two images, pages of 64 x 64) on a real device made once
// per process. Whatever the file holds, every frame of the tree ends placed on a page: loaded from
// the file when it matches the tree, packed again otherwise.
//
// With BRIGADE_SEED_DIR set, the first call writes the seeds there: the file the builder writes for
// this tree, the same with one record more, and the same cut short.
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moTexturePageBuilder.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "tests/fuzz/fuzzSilence.h"
#include "tests/fuzz/fuzzTempFolder.h"
#include "tests/support/tsEngineFixture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
constexpr const char* kDefinitions = "Data/Pages/Defs.dat";
const fs::path kCached = "Cache/Pages/Defs.dat";

void WriteTga(const fs::path& path, uint32_t width, uint32_t height, uint32_t seed)
{
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(width), bytes[14] = char(height), bytes[16] = 32, bytes[17] = 0x28;
    for (uint32_t i = 0; i < width * height; ++i)
        bytes += {char(i * seed), char(i * 7), char(seed), char(i % 3 ? 0xFF : 0)};
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Tree
{
    tsEngineFixture device;
    moWidgetManager manager;
    moTexturePageParams params;
    bool ready = false;

    Tree()
    {
        kxFuzzSilenceReports();
        if (!device.Open({.width = 16, .height = 16, .engineBackBufferFormat = 0, .minStencilBits = 0}))
            return;
        kxFuzzSilenceReports();
        // The tree's files live in the process's own folder, which becomes the working folder.
        std::error_code error;
        fs::current_path(fuzzTempFolder(), error);
        if (error)
            return;
        fs::create_directories("Data/Img");
        WriteTga("Data/Img/a.tga", 24, 8, 3);
        WriteTga("Data/Img/b.tga", 16, 16, 5);
        std::ofstream("Data/Graphics.ini") << "[A]\nSIZE = 0 0 8 8\nFILENAME = Data/Img/a.tga\nNB_OBJECTS = 3\n"
                                              "[B]\nSIZE = 0 0 16 16\nFILENAME = Data/Img/b.tga\n";
        if (!manager.Init() || !manager.GetGraphicCtrl()->Load("Data/Graphics.ini"))
            return;
        const char* textures[] = {"A", "B", "A"};
        for (int i = 0; i < 3; ++i)
        {
            moWidget* widget = manager.GetWidget(manager.CreateWidget(manager.GetRoot()));
            widget->SetVisibleEnabled(true);
            widget->SetSize(8.0f, 8.0f);
            widget->SetTexture(textures[i]);
        }
        params.definitionsFile = kDefinitions;
        params.formatCode = 10;
        params.pageWidth = params.pageHeight = 64;
        ready = true;
    }
    // Every entry back to unplaced, then the pages built or loaded.
    bool Build()
    {
        for (int32_t i = 0; i < manager.GetGraphicCtrl()->GetTextureCount(); ++i)
        {
            manager.GetGraphicCtrl()->GetTexture(i)->placements.clear();
            manager.GetGraphicCtrl()->GetTexture(i)->pages.clear();
        }
        moTexturePageBuilder builder;
        return builder.Build(params, manager.GetRoot(), manager.GetGraphicCtrl());
    }
};

Tree& GetTree()
{
    static Tree* tree = new Tree; // kept for the process
    return *tree;
}

std::vector<uint8_t> Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteSeeds(Tree& tree, const fs::path& folder)
{
    std::error_code error;
    fs::remove_all("Cache", error);
    if (!tree.Build())
        return;
    const std::vector<uint8_t> good = Read(kCached);
    moTexturePageBuilder::Definitions definitions;
    if (!moTexturePageBuilder::s_Parse(good.data(), good.size(), "seed", definitions))
        return;
    fs::create_directories(folder, error);
    Write(folder / "built", good);
    definitions.records.push_back(definitions.records.front());
    std::vector<uint8_t> more;
    moTexturePageBuilder::s_Write(definitions, more);
    Write(folder / "one-record-more", more);
    Write(folder / "cut-short", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tree& tree = GetTree();
    if (!tree.ready)
        return 0;
    static const bool seeded = [&] {
        if (const char* folder = std::getenv("BRIGADE_SEED_DIR"))
            WriteSeeds(tree, fs::path(folder) / "texturepages");
        return true;
    }();
    (void)seeded;
    fs::create_directories(kCached.parent_path());
    Write(kCached, std::vector<uint8_t>(data, data + size));
    if (!tree.Build())
        __builtin_trap();
    // Loaded or packed again: every frame of the tree has its page.
    for (int32_t i = 0; i < tree.manager.GetGraphicCtrl()->GetTextureCount(); ++i)
        for (const auto& page : tree.manager.GetGraphicCtrl()->GetTexture(i)->pages)
            if (!page)
                __builtin_trap();
    return 0;
}
