// The load and save page's list of 200 save games (the folder listed, the names sorted, each file's
// summary read, its time and date formatted) against the same listing and summary reads in a plain
// loop.
#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxVString.h"
#include "VIEW/ViewMenu/vmPageLoadGame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kSaves = 200;

// A folder holding "Save" with 200 save games' beginnings (header and summary).
struct SaveFolder
{
    SaveFolder()
    {
        // A writable array, since mkdtemp replaces the six X's in place with the name it made.
        char name[] = "/tmp/vmSaveListBench_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        folder = name;
        // The list and the plain loop both look for "Save" relative to the working folder, so the
        // process stays here until the destructor.
        std::filesystem::current_path(folder);
        std::filesystem::create_directories("Save");
        for (int i = 0; i < kSaves; ++i)
        {
            kxHDFile file;
            // 37 and 200 share no factor, so the 200 names are all different but made out of
            // order: i = 1 gives game_37, i = 6 gives 222 % 200 = game_22.
            const std::string path = "Save/game_" + std::to_string((i * 37) % kSaves) + ".sav";
            if (!file.OpenFile(kxString(path.c_str()), kxString("wb")))
                std::abort();
            kxString kind("SAVEGAME"), version("18"), game("1.0"), title("&DemoMission");
            uint32_t steps = 500;
            kxDateTime time(2026, 12, 15, 12, i % 60, 0);
            // The fields go out in this order, the summary last; the first failed write aborts, so
            // no timing runs over a partial set.
            if (!kind.Write(file) || !version.Write(file) || !game.Write(file) || !file.Move(steps) ||
                !vmPageLoadGame::s_SerializeSaveHeader(file, title, time))
                std::abort();
            file.Close();
        }
    }
    ~SaveFolder()
    {
        std::error_code ec;
        // Step out of the folder before deleting it; the error codes keep a failed cleanup from
        // throwing out of the destructor.
        std::filesystem::current_path("/", ec);
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
};

SaveFolder& Folder()
{
    // Built on the first call, shared by both benchmarks and removed at program exit.
    static SaveFolder folder;
    return folder;
}

void BM_PageList(benchmark::State& state)
{
    // Called ahead of the timed loop, so that writing the files is not measured.
    Folder();
    vmPageLoadGame page;
    for (auto _ : state)
    {
        page.FillList();
        benchmark::DoNotOptimize(page.GetFiles().size());
    }
}
BENCHMARK(BM_PageList)->Unit(benchmark::kMillisecond);

void BM_PlainListAndReads(benchmark::State& state)
{
    Folder();
    for (auto _ : state)
    {
        kxVString files;
        kxListFiles(files, kxString("Save"), kxString("*.sav"));
        size_t read = 0;
        for (const kxString& path : files)
        {
            kxString title;
            kxDateTime time;
            read += vmPageLoadGame::ReadSaveHeader(path.GetText(), title, time) ? 1 : 0;
        }
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_PlainListAndReads)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
