// The texture manager's loading road on the real device (llvmpipe, offscreen): 40 generated images
// (256 to 1024 texels a side, TGA and PNG) through Create1 cold (decode, resample, DXT5, append to
// "Cache.pak") and warm (every texture a cache hit), against the layer's plain creation from the same
// DDS bytes; and a cold start of 200 small textures, with the cost of each cache append (reopen and
// index rebuild included) measured on its own.
#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCache.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "PLATFORM/Device3D/pl3DX.h"
#include "PLATFORM/System/plFileSystem.h"
#include "tests/support/tsDeviceFixture.h"

#include <FreeImage.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Holds the images, their prepared DDS bytes and the device for all the benchmarks. The image
// names are relative, so they are valid only while the process stays in the folder Open moved to.
struct Bench
{
    std::vector<std::string> large; // the 40 images
    std::vector<std::string> small; // the 200 images
    std::vector<std::vector<uint8_t>> dds; // the prepared DDS of each large image
    tsDeviceFixture fixture;
    pl3DDevice* device = nullptr; // the fixture's

    // The order matters: the device and FreeImage must be ready before images are written and
    // loaded, and the archive can be read back only after a manager has filled it. Any failure
    // returns false, and B then ends the program.
    bool Open()
    {
        char folder[] = "/tmp/mgTextureBench_XXXXXX";
        // Moving into the new folder keeps all the relative "Data" and "Cache" paths below it.
        if (!::mkdtemp(folder) || ::chdir(folder) != 0)
            return false;
        if (!fixture.OpenDevice(
                {.width = 64, .height = 64, .title = "bench", .backBufferFormat = pl3DFMT_A8R8G8B8}))
            return false;
        device = fixture.GetDevice();
        mgTextureDevice::Set(fixture.GetInterface(), device, nullptr);
        FreeImage_Initialise(FALSE);
        fs::create_directories("Data/Large");
        fs::create_directories("Data/Small");
        const int sides[] = {256, 512, 1024, 384, 768};
        for (int i = 0; i < 40; ++i)
        {
            // Width and height step through the table differently: image 7 takes sides[2] by
            // sides[(1 + 7) % 5], which is 1024 x 384. Images 0 to 4 are square, and from image 25
            // the size pairs repeat.
            const int w = sides[i % 5], h = sides[(i / 5 + i) % 5];
            large.push_back("Data/Large/Img" + std::to_string(i) + (i % 2 ? ".png" : ".tga"));
            if (!Write(large.back(), w, h, uint32_t(i)))
                return false;
        }
        for (int i = 0; i < 200; ++i)
        {
            small.push_back("Data/Small/Tile" + std::to_string(i) + ".tga");
            if (!Write(small.back(), 64, 64, uint32_t(i)))
                return false;
        }
        // The files were written past the platform layer, by FreeImage and std::filesystem, so its
        // directory cache is flushed before the manager looks for them.
        plFlushDirectoryCache();
        // The DDS the cache keeps for each large image.
        {
            // The block destroys this manager before the archive is opened below. Its folder
            // setting "Data\Prepared\" leads to "Cache/Prepared/Cache.pak", the archive
            // Create1Warm uses again.
            mgTextureCtrl ctrl;
            ctrl.GetSettings().cacheFolder = "Data\\Prepared\\";
            for (const std::string& name : large)
                ctrl.Create1(kxString(name.c_str()), 0, false);
        }
        kxFileZipDir zip;
        if (!zip.Open(kxString("Cache/Prepared/Cache.pak"), kxString("r")))
            return false;
        // An empty archive ends the loop at once and leaves dds empty, which the size check at the
        // end turns into a failure.
        for (bool more = zip.GoToFirstFile(); more; more = zip.GoToNextFile())
        {
            kxStreamBin stream;
            zip.ExtractCurrentFile(stream, true);
            // The bytes are copied out because the stream lives for one turn of the loop only.
            dds.emplace_back(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
        }
        // The archive must hold exactly one entry for each large image, so that PlainFromDDS
        // creates as many textures as the Create1 benchmarks.
        return dds.size() == large.size();
    }

    // Fills a 32-bit image with a repeatable pattern that depends on the seed, so images of the
    // same size still differ. The folder must already exist.
    static bool Write(const std::string& path, int width, int height, uint32_t seed)
    {
        FIBITMAP* bitmap = FreeImage_Allocate(width, height, 32);
        for (int y = 0; y < height; ++y)
        {
            BYTE* line = FreeImage_GetScanLine(bitmap, y);
            for (int x = 0; x < width; ++x)
            {
                // The products wrap modulo 2^32, which is well defined for uint32_t, so the
                // pattern is the same on every run.
                const uint32_t v = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u) ^ seed * 97u;
                // The FI_RGBA constants give each channel's byte position for the platform, and
                // the BYTE casts keep the low 8 bits.
                line[x * 4 + FI_RGBA_RED] = BYTE(x + seed);
                line[x * 4 + FI_RGBA_GREEN] = BYTE(y ^ (v >> 24));
                line[x * 4 + FI_RGBA_BLUE] = BYTE(v >> 8);
                // Sides above 256 make the difference negative, and the cast wraps it: x = 300, y
                // = 0 gives 255 - 300 = -45, stored as 211.
                line[x * 4 + FI_RGBA_ALPHA] = BYTE(255 - (x ^ y));
            }
        }
        // The file extension selects the format, so the same code writes the TGA and the PNG
        // images.
        const bool ok = FreeImage_Save(FreeImage_GetFIFFromFilename(path.c_str()), bitmap, path.c_str(), 0) != 0;
        FreeImage_Unload(bitmap);
        return ok;
    }
};

Bench& B()
{
    static Bench bench;
    // The second static runs Open once, on the first call, however many benchmarks follow. They
    // can then use the device and the lists without checks of their own.
    static const bool opened = bench.Open();
    if (!opened)
        std::abort();
    return bench;
}

void Create1Cold(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::error_code ignored;
        // The folder setting "Data\Cold\" below puts this benchmark's archive here. Deleting it
        // before each pass makes every image go through the full preparation again, and the pause
        // keeps the deletion out of the time.
        fs::remove_all("Cache/Cold", ignored);
        plFlushDirectoryCache();
        state.ResumeTiming();
        // A new manager each time holds no textures from the pass before. Its destructor runs at
        // the end of the body, while the timer is on.
        mgTextureCtrl ctrl;
        ctrl.GetSettings().cacheFolder = "Data\\Cold\\";
        for (const std::string& name : b.large)
            benchmark::DoNotOptimize(ctrl.Create1(kxString(name.c_str()), 0, false).get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(b.large.size()));
}
// The pass count is fixed at two, so the library does not repeat this slow benchmark to reach a
// minimum time.
BENCHMARK(Create1Cold)->Unit(benchmark::kMillisecond)->Iterations(2);

void Create1Warm(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state)
    {
        // The manager is new but the archive stays, so textures come from the prepared cache and
        // not from an earlier manager's memory.
        mgTextureCtrl ctrl;
        ctrl.GetSettings().cacheFolder = "Data\\Prepared\\";
        for (const std::string& name : b.large)
            benchmark::DoNotOptimize(ctrl.Create1(kxString(name.c_str()), 0, false).get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(b.large.size()));
}
BENCHMARK(Create1Warm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void PlainFromDDS(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state)
        for (const std::vector<uint8_t>& file : b.dds)
        {
            // Starting from null lets the test below skip the release when creation fails.
            pl3DTexture* texture = nullptr;
            pl3DXCreateTextureFromFileInMemoryEx(b.device, file.data(), uint32_t(file.size()), 0, 0, 0, 0, 0,
                                                 pl3DPOOL_MANAGED, pl3DX_DEFAULT, pl3DX_DEFAULT, 0, nullptr, &texture);
            if (texture)
                texture->Release();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(b.dds.size()));
}
BENCHMARK(PlainFromDDS)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ColdStart200(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::error_code ignored;
        // As in Create1Cold, the archive is removed outside the timing, so all 200 textures are
        // prepared and appended again.
        fs::remove_all("Cache/Start", ignored);
        plFlushDirectoryCache();
        state.ResumeTiming();
        mgTextureCtrl ctrl;
        ctrl.GetSettings().cacheFolder = "Data\\Start\\";
        for (const std::string& name : b.small)
            benchmark::DoNotOptimize(ctrl.Create1(kxString(name.c_str()), 0, false).get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(b.small.size()));
}
BENCHMARK(ColdStart200)->Unit(benchmark::kMillisecond)->Iterations(2);

// Only the appends of the cold start: each one opens the archive for writing, adds the entry,
// writes the central directory, and reopens it for reading with its index rebuilt.
void CacheAppend200(benchmark::State& state)
{
    Bench& b = B();
    // These pointers keep the textures alive after the manager in the block below is gone. Making
    // them here, before the loop, leaves only the appends to be timed.
    std::vector<mgTextureDxPtr> textures;
    {
        mgTextureCtrl ctrl;
        ctrl.GetSettings().cacheFolder = "";
        for (const std::string& name : b.small)
            textures.push_back(ctrl.Create1(kxString(name.c_str()), 0, false));
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove_all("Cache/Append", ignored);
        fs::create_directories("Cache/Append");
        plFlushDirectoryCache();
        // The cache is built anew while the timer is paused, on a folder just emptied, so each
        // pass starts without an archive.
        mgTextureCache cache;
        cache.SetArchive(kxString("Cache\\Append\\Cache.pak"));
        state.ResumeTiming();
        // Every entry has its own name, so the archive grows with each Put: the last one adds to
        // 199 entries already there. The figure per item is therefore an average over archives of
        // 0 to 199 entries.
        for (size_t i = 0; i < textures.size(); ++i)
            cache.Put(kxString(("Tile" + std::to_string(i) + ".dds").c_str()), *textures[i], kxDateTime());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(textures.size()));
}
BENCHMARK(CacheAppend200)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

BENCHMARK_MAIN();
