// Pak reading: registering a pak and reading every entry through the file layer, for an archive
// of 2 000 small files and for one of a single 50 MB entry, against Debian's minizip reading the same
// archive in the same process: its directory, then every entry into memory, as our side does. `unzip
// -p` of the same archive is kept as a side figure only (it pays for starting a shell and a program).
// The archives are made once per run in a temporary folder (PK form, so that both read them).
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxVString.h"

#include <benchmark/benchmark.h>
#include <unzip.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct Fixture
{
    std::string folder;
    uint64_t smallBytes = 0;
    uint64_t largeBytes = 0;

    Fixture()
    {
        char tmpl[] = "/tmp/kxpakbench_XXXXXX";
        folder = ::mkdtemp(tmpl);
        std::filesystem::create_directories(folder + "/data");
        uint32_t x = 12345;
        auto next = [&x] {
            x = x * 214013u + 2531011u;
            return (x >> 16) & 0x7FFF;
        };
        {
            kxFileZipDir zip;
            zip.Open((folder + "/data/Small.pak").c_str(), "wpk");
            std::string text;
            for (int i = 0; i < 2000; ++i)
            {
                text.clear();
                size_t n = 500 + next() % 3500; // 0.5 to 4 KB of INI-like text
                while (text.size() < n)
                    text += "key" + std::to_string(next() % 100) + " = " + std::to_string(next()) + "\r\n";
                kxStreamBin src;
                src.CopyFrom(text.data(), static_cast<uint32_t>(text.size()), 0);
                std::string name = "dir" + std::to_string(i % 20) + "/file" + std::to_string(i) + ".ini";
                zip.AddFile(name.c_str(), src, static_cast<uint32_t>(text.size()), false);
                smallBytes += text.size();
            }
        }
        {
            // 50 MB that compress about 3:1, like the game's meshes and textures.
            std::vector<uint8_t> big(50u << 20);
            for (size_t i = 0; i < big.size(); ++i)
                big[i] = (i % 3 == 0) ? static_cast<uint8_t>(next()) : static_cast<uint8_t>(i >> 12);
            kxFileZipDir zip;
            zip.Open((folder + "/data/Large.pak").c_str(), "wpk");
            kxStreamBin src;
            src.Attach(big.data(), static_cast<uint32_t>(big.size()), 0);
            zip.AddFile("big.bin", src, static_cast<uint32_t>(big.size()), false);
            largeBytes = big.size();
        }
        if (::chdir(folder.c_str()) != 0)
            std::abort();
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& Get()
{
    static Fixture f;
    return f;
}

// Registers the pak and reads every entry it supplies through kxFile.
void ReadAllThroughTheFileLayer(benchmark::State& state, const char* pak, const char* folder, uint64_t bytes)
{
    Get();
    std::vector<uint8_t> buffer; // the reader's own buffer, reused from one pass to the next
    for (auto _ : state)
    {
        kxPakRegistry registry;
        registry.AddPak(pak);
        kxVString list;
        registry.ListFiles(list, folder, "*", true);
        uint64_t total = 0;
        for (const kxString& path : list)
        {
            kxFile file;
            if (!file.Open(path, "rb"))
                state.SkipWithError("an entry did not open");
            uint32_t size = file.GetSize();
            if (buffer.size() < size)
                buffer.resize(size);
            total += file.Read(buffer.data(), 1, size);
        }
        if (total != bytes)
            state.SkipWithError("not every byte was read");
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Opens the archive with minizip and reads every entry into one buffer, reused from one pass to the
// next as on our side.
void ReadAllWithMinizip(benchmark::State& state, const char* pak, uint64_t bytes)
{
    Get();
    std::vector<uint8_t> buffer;
    for (auto _ : state)
    {
        unzFile zip = unzOpen64(pak);
        if (!zip)
        {
            state.SkipWithError("minizip did not open the archive");
            return;
        }
        uint64_t total = 0;
        for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip))
        {
            unz_file_info64 info;
            if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
                unzOpenCurrentFile(zip) != UNZ_OK)
            {
                state.SkipWithError("an entry did not open");
                break;
            }
            const size_t size = static_cast<size_t>(info.uncompressed_size);
            if (buffer.size() < size)
                buffer.resize(size);
            const int read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(size));
            if (read > 0)
                total += static_cast<uint64_t>(read);
            unzCloseCurrentFile(zip);
        }
        unzClose(zip);
        if (total != bytes)
            state.SkipWithError("not every byte was read");
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Side figure: the unzip program, started through the shell for each pass.
void Unzip(benchmark::State& state, const char* pak, uint64_t bytes)
{
    Get();
    std::string cmd = std::string("unzip -p ") + pak + " > /dev/null";
    if (std::system("command -v unzip >/dev/null 2>&1") != 0)
    {
        state.SkipWithError("unzip is not installed");
        return;
    }
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("unzip failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_PakSmallFiles(benchmark::State& state)
{
    ReadAllThroughTheFileLayer(state, "data/Small.pak", "data/small", Get().smallBytes);
}
void BM_MinizipSmallFiles(benchmark::State& state)
{
    ReadAllWithMinizip(state, "data/Small.pak", Get().smallBytes);
}
void BM_UnzipProgramSmallFiles(benchmark::State& state)
{
    Unzip(state, "data/Small.pak", Get().smallBytes);
}
void BM_PakOneLargeEntry(benchmark::State& state)
{
    ReadAllThroughTheFileLayer(state, "data/Large.pak", "data/large", Get().largeBytes);
}
void BM_MinizipOneLargeEntry(benchmark::State& state)
{
    ReadAllWithMinizip(state, "data/Large.pak", Get().largeBytes);
}
void BM_UnzipProgramOneLargeEntry(benchmark::State& state)
{
    Unzip(state, "data/Large.pak", Get().largeBytes);
}
} // namespace

BENCHMARK(BM_PakSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinizipSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PakOneLargeEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinizipOneLargeEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipProgramSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipProgramOneLargeEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
