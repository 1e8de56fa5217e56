// The sun's shadow map on the demo level, as the running game renders it each frame: the whole game
// started as "brigade -load mission_demo.level" on the offscreen device in a scratch copy of the
// data, 60 frames played so that the play camera looks at the level, then
// the shadow camera fitted and the map rendered from the play camera, in the two ways of choosing
// the casters: the meshes of the units and items the view can see ("optimized"), against the whole
// scene culled with the view's frustum. Tracking figures; "casters" is the optimized list's length.
// The time is the submission of the pass (the driver may finish the drawing later).
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "DISPLAY/DisplayItem/diItemManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayUnit/duUnitManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "PLATFORM/Window/plWindow.h"
#include "tools/missionrun/mrMissionRun.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
namespace fs = std::filesystem;

struct Demo
{
    fs::path folder, previous;
    std::unique_ptr<amaMainApplication> application;
    amaMainController* controller = nullptr;
    dwDisplayManager* display = nullptr;
    std::string error;

    Demo()
    {
        char pattern[] = "/tmp/brigade_shadow_XXXXXX";
        if (!::mkdtemp(pattern))
        {
            error = "no scratch folder";
            return;
        }
        folder = pattern;
        previous = fs::current_path();
        if (!mrFillWorkFolder(BRIGADE_DATA_FOLDER, folder.string()))
        {
            error = "the data could not be copied";
            return;
        }
        fs::current_path(folder);
        // The screen of 640 x 480 that the offscreen driver keeps (the configured 1024 x 768 makes the
        // game change its mode and lose the window the device was made on).
        {
            std::ifstream in("Data/Config/UserConfig.ini", std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            in.close();
            for (const auto& [from, to] : {std::pair<std::string, std::string>{"dispResolutionWidth = 1024", "dispResolutionWidth = 640"},
                                           {"dispResolutionHeight = 768", "dispResolutionHeight = 480"}})
                if (const size_t at = text.find(from); at != std::string::npos)
                    text.replace(at, from.size(), to);
            std::ofstream("Data/Config/UserConfig.ini", std::ios::binary) << text;
        }
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ::setenv("ALSOFT_DRIVERS", "null", 0);
        application = std::make_unique<amaMainApplication>();
        const char* argv[] = {"brigade", "-load", "mission_demo.level"};
        if (!application->Startup(3, argv, plSW_SHOWNORMAL, 20) || !(controller = application->GetController()))
        {
            error = "the game did not start on the demo level";
            controller = nullptr;
            return;
        }
        controller->GetWorldManager()->SetPause(false);
        for (int i = 0; i < 60; ++i)
            controller->Frame();
        display = controller->GetWorldManager()->GetDisplayManager();
        if (!display || !display->GetLevelManager() || !display->GetCurrentCamera())
            error = "no level display or no play camera";
    }
    ~Demo()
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

// One game for every run: a second start in the same process would need a second window.
Demo* s_demo = nullptr;

void BM_ShadowMap(benchmark::State& state)
{
    Demo& demo = *s_demo;
    if (!demo.error.empty())
    {
        state.SkipWithError(demo.error.c_str());
        return;
    }
    dlLevelManager* level = demo.display->GetLevelManager();
    mgCamera* camera = demo.display->GetCurrentCamera();
    dispPluginList plugins;
    plugins.Resize(7);
    plugins.SetPlugin(std::make_shared<dispShadowPlugin>());
    level->SetDynamicShadows(true);
    level->SetOptimizedShadows(state.range(0) != 0);
    const uint32_t before = level->GetShadowMapRenders();
    for (auto _ : state)
    {
        level->UpdateDynamicShadows(camera, demo.display->GetItemManager(), 0.4f, 0.8f);
        level->RenderShadowMap(plugins, demo.display->GetTrees());
    }
    if (level->GetShadowMapRenders() == before)
    {
        const mgShadowMapCtrl* maps = mgEngineDx::s_GetEngine() ? mgEngineDx::s_GetEngine()->GetShadowMapCtrl() : nullptr;
        const std::string why = std::string("no shadow map was rendered: shadows ") +
                                (level->IsDynamicShadowActive() ? "active" : "inactive (the sun casts none)") +
                                ", shadow maps " + (maps && maps->IsSupported() ? "supported" : "unsupported");
        state.SkipWithError(why.c_str());
    }
    state.counters["casters"] = double(level->GetShadowCasters().size());
    state.counters["units"] = double(demo.display->GetUnitManager()->GetActiveUnits().size());
    state.counters["items"] = double(demo.display->GetItemManager()->GetItems().size());
    state.SetLabel(state.range(0) ? "optimized casters" : "whole culled scene");
}
BENCHMARK(BM_ShadowMap)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace


int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Demo demo;
    s_demo = &demo;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s_demo = nullptr;
    return 0;
}
