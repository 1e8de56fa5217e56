// The demo level loaded with the loading page shown (its thread moving the bar, the interface
// rendered and the network pumped between the loader's steps) against the same load without it: the
// whole game started as "brigade -load mission_demo.level" on the offscreen device (SDL offscreen,
// Mesa's llvmpipe) at 800 x 600 in a scratch copy of the data, then the demo level loaded again per
// iteration. The aim: with the page within 1.1 times the load without it.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Window/plWindow.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewMenu/vmPageLoading.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "tools/missionrun/mrMissionRun.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
constexpr const char* kLevel = "Data\\Design\\Mission\\mission_demo.level";

struct Game
{
    fs::path folder, previous;
    std::unique_ptr<amaMainApplication> application;
    amaMainController* controller = nullptr;

    Game()
    {
        char pattern[] = "/tmp/brigade_loadingpage_XXXXXX";
        if (!::mkdtemp(pattern))
            return;
        folder = pattern;
        previous = fs::current_path();
        if (!mrFillWorkFolder(BRIGADE_DATA_FOLDER, folder.string()))
            return;
        fs::current_path(folder);
        std::ifstream in("Data/Config/UserConfig.ini", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        in.close();
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"dispResolutionWidth = 1024", "dispResolutionWidth = 800"},
                                       {"dispResolutionHeight = 768", "dispResolutionHeight = 600"}})
            if (const size_t at = text.find(from); at != std::string::npos)
                text.replace(at, from.size(), to);
        std::ofstream("Data/Config/UserConfig.ini", std::ios::binary) << text;
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ::setenv("ALSOFT_DRIVERS", "null", 0);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        ::setenv("LP_NUM_THREADS", "2", 0);
        pl3DInterface::ClearOverrides();
        application = std::make_unique<amaMainApplication>();
        const char* argv[] = {"brigade", "-load", "mission_demo.level"};
        if (!application->Startup(3, argv, plSW_SHOWNORMAL, 20) || !(controller = application->GetController()))
            controller = nullptr;
    }
    ~Game()
    {
        application.reset();
        pl3DInterface::ClearOverrides();
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
        std::error_code ec;
        if (!previous.empty())
            fs::current_path(previous, ec);
        if (!folder.empty())
            fs::remove_all(folder, ec);
    }
};

Game& TheGame()
{
    static Game game;
    return game;
}

// Argument 1: the loading page shown for the load, as the menu's pages show it; 0: the play state.
void BM_LoadDemoLevel(benchmark::State& state)
{
    Game& game = TheGame();
    if (!game.controller)
    {
        state.SkipWithError("the game did not start on the demo level");
        return;
    }
    vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
    for (auto _ : state)
    {
        state.PauseTiming();
        if (state.range(0))
            states->SetState(vbaSTATE_GENERIC_PAGE, "PAGE_LOADING", 0);
        else
            states->SetState(vbaSTATE_PLAY, nullptr, 0);
        state.ResumeTiming();
        const bool loaded = game.controller->LoadLevel(kLevel, 1);
        benchmark::DoNotOptimize(loaded);
        state.PauseTiming();
        game.controller->Frame(); // the loaded level's first frame, outside the timing
        state.ResumeTiming();
    }
    state.counters["renders"] = double(vmPageLoading::s_GetRenderCount());
}
BENCHMARK(BM_LoadDemoLevel)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
