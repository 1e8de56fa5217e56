// The desynchronisation dump that every machine of a network game writes after each executed frame:
// the actor manager's blocks, then the fire manager's, each a CRC-32 of the block's data and its name,
// on the demo level played through the whole game (headless) for 300 steps, its station's crew out
// and the level's fire burning. Against zlib's crc32 over the same bytes, the least a digest of them
// costs.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "tools/missionrun/mrMissionRun.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kSteps = 300;

// The demo level loaded as "-load" loads it and played for kSteps steps.
struct DemoGame
{
    fs::path folder;
    fs::path previous;
    std::unique_ptr<amaMainApplication> application;
    swSimuManager* simu = nullptr;
    std::string error;

    DemoGame()
    {
        folder = mrPrepareWorkFolder(BRIGADE_DATA_FOLDER);
        if (folder.empty())
        {
            error = "the data could not be copied";
            return;
        }
        previous = fs::current_path();
        fs::current_path(folder);
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ::setenv("ALSOFT_DRIVERS", "null", 0);
        application = std::make_unique<amaMainApplication>();
        const char* argv[] = {"brigade"};
        application->LibInit(1, argv);
        application->InitOverlays();
        wbGlobalSettings::s_Get()->Set("UseMenu", "0");
        application->InitMainController();
        amaMainController* controller = application->GetController();
        if (!controller || !controller->LoadLevel("Data\\Design\\Mission\\mission_demo.level", 1))
        {
            error = "the demo level could not be loaded";
            return;
        }
        awdWorldManager* world = controller->GetWorldManager();
        cglScheduler* scheduler = controller->GetScheduler();
        sbSimuSettings::s_Get()->runMode = 0;
        scheduler->GetGameClock()->SetScale(1000.0f);
        for (int frame = 0; frame < 10 * kSteps && scheduler->GetStepCount() < kSteps; ++frame)
        {
            if (world->IsPaused())
                world->SetPause(false); // the demo's pages stop the clock: play on
            controller->Frame();
        }
        simu = world->GetSimuManager();
    }
    ~DemoGame()
    {
        application.reset();
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
        std::error_code ec;
        if (!previous.empty())
            fs::current_path(previous, ec);
        if (!folder.empty())
            fs::remove_all(folder, ec);
    }
};

DemoGame& Game()
{
    static DemoGame game;
    return game;
}

void WriteDump(swSimuManager* simu, kxStreamBin& out)
{
    out.SetDirection(kxSTREAM_WRITE);
    out.SetSize(0); // the buffer is kept, its bytes written again
    simu->GetActorManager()->WriteSyncDump(out);
    simu->GetFireManager()->WriteSyncDump(out);
}

void BM_SyncDump(benchmark::State& state)
{
    DemoGame& game = Game();
    if (!game.simu)
    {
        state.SkipWithError(game.error.c_str());
        return;
    }
    kxStreamBin out;
    for (auto _ : state)
    {
        WriteDump(game.simu, out);
        benchmark::DoNotOptimize(out.GetBuffer());
    }
    state.counters["bytes"] = out.GetPosition();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out.GetPosition());
}
BENCHMARK(BM_SyncDump);

void BM_ZlibCrc32(benchmark::State& state)
{
    DemoGame& game = Game();
    if (!game.simu)
    {
        state.SkipWithError(game.error.c_str());
        return;
    }
    kxStreamBin out;
    WriteDump(game.simu, out);
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetPosition());
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ZlibCrc32);
} // namespace

BENCHMARK_MAIN();
