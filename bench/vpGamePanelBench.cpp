// The play view's interface frame on the device at 800 x 600: the game's own widget tree (the shipped
// overlay data read from the repository's Data/, textures unpacked) with the game panel initialised
// and shown, ten queued radio messages, the objectives open and four chat lines; a frame is the game
// panel's update (every panel it holds), the widget manager's update, the effects and the overlay's
// render, ended with glFinish. Against it, the same widget tree in the same state updated and drawn
// without the panels' updates. The ratio of the two is the panels' share of an interface frame.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/support/tsEngineFixture.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{
struct Scene
{
    tsEngineFixture device;
    mgEngineDx* engine = nullptr;
    std::filesystem::path previous;
    std::unique_ptr<moWidgetManager> widgets;
    vbaServices services;
    std::unique_ptr<vpPanelGame> game;
    bool ready = false;

    Scene()
    {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(BRIGADE_SOURCE_DIR); // the shipped Data/, read only
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        if (device.Open({.width = 800, .height = 600, .minStencilBits = 0}))
            engine = device.GetEngine();
        widgets = std::make_unique<moWidgetManager>();
        if (!engine || !widgets->Init() || !widgets->GetGraphicCtrl()->CreateVertexBuffer())
            return;
        for (const char* file : {"Data/Overlay/GameGraphicDB.ini", "Data/Overlay/GameGraphicDB2.ini"})
            widgets->LoadGraphics(file);
        widgets->LoadTexts("Data/Localize/Lang_ENG/GameTraductionDB_ENG.loc");
        if (!widgets->LoadDescription("Data/Overlay/GameCoreWidgetDefinitionDB.ini"))
            return;
        services.Create();
        services.Init(nullptr);
        sbSimuSettings::s_Create();
        sbSimuSettings::s_Get()->networkGame = true; // the chat reads its lines
        game = std::make_unique<vpPanelGame>();
        game->Init(nullptr, nullptr, nullptr, nullptr);
        game->Activate(true);
        game->GetObjectives()->Activate(true);
        for (int i = 0; i < 10; ++i)
        {
            const std::string text = "Unit " + std::to_string(i) + " reports a fire in the warehouse";
            game->GetMessagesManager()->AddMessage(nullptr, text.c_str(), 100.0f * float(i + 1), 50.0f, 1.0e9f);
        }
        for (const char16_t* line : {u"Alpha: on my way", u"Bravo: ladder up", u"Charlie: need water", u"Delta: done"})
            services.GetEventStack()->PushChatLine(kxWString(line));
        ready = true;
    }
    ~Scene()
    {
        game.reset();
        sbSimuSettings::s_Destroy();
        services.Release();
        if (widgets)
            widgets->Shutdown();
        widgets.reset();
        device.Close();
        std::filesystem::current_path(previous);
    }
    void Frame(bool panels)
    {
        cglSFrameInfo info{};
        info.dt = 0.016f;
        engine->BeginFrame();
        engine->ClearBackBuffer();
        if (panels)
            game->Update(&info);
        widgets->Update();
        widgets->GetEffectManager()->Update(info.dt, info.dt);
        widgets->Render();
        engine->EndFrame();
        glFinish();
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void Run(benchmark::State& state, bool panels)
{
    Scene& scene = TheScene();
    if (!scene.ready)
        return state.SkipWithError("no device or no interface data");
    scene.Frame(panels); // warm-up: the font caches fill
    for (auto _ : state)
        scene.Frame(panels);
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PlayViewInterfaceFrame(benchmark::State& state)
{
    Run(state, true);
}
BENCHMARK(BM_PlayViewInterfaceFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OverlayRenderWithoutPanelUpdates(benchmark::State& state)
{
    Run(state, false);
}
BENCHMARK(BM_OverlayRenderWithoutPanelUpdates)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
