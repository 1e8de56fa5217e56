// The main interface's mouse road: 1 000 mouse moves over a page of 100 buttons, given to the window
// hook (vwMainInterface::s_OnWindowMessage: the point checked against the render window and made
// relative to it, then the widget manager) against the same moves given to the widget manager's
// OnMouseMove directly. The engine runs on a window of 800 x 600 (llvmpipe, offscreen); nothing is
// drawn.
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "PLATFORM/Window/plWindowMessage.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "tests/support/tsEngineFixture.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kMoves = 1000;

struct Scene
{
    tsEngineFixture device;
    vwMainInterface* main = nullptr;
    uint32_t window = 0;
    std::vector<std::pair<int32_t, int32_t>> points;

    Scene()
    {
        if (!device.Open({.width = 800, .height = 600, .minStencilBits = 0}))
            return;
        window = device.GetEngine()->GetDeviceWindow();
        main = vwMainInterface::s_CreateInstance();
        // A page of 10 x 10 buttons over the screen.
        moWidget* root = main->GetRoot();
        for (int i = 0; i < 100 && root; ++i)
        {
            moWidget* button = main->GetWidget(main->CreateButton(root));
            if (!button)
                break;
            button->SetPosition(static_cast<float>((i % 10) * 80), static_cast<float>((i / 10) * 60));
            button->Resize(70.0f, 50.0f);
            button->SetVisibleEnabled(true);
        }
        for (int i = 0; i < kMoves; ++i)
            points.emplace_back((i * 37) % 800, (i * 53) % 600);
    }
    ~Scene()
    {
        vwMainInterface::s_DestroyInstance();
        device.Close();
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_MovesThroughTheWindowHook(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.main || scene.window == 0)
    {
        state.SkipWithError("no engine window");
        return;
    }
    for (auto _ : state)
        for (const auto& [x, y] : scene.points)
            vwMainInterface::s_OnWindowMessage(scene.window, plWM_MOUSEMOVE, 0, plMakeLParam(x, y));
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_MovesThroughTheWindowHook)->Unit(benchmark::kMicrosecond);

void BM_MovesToTheWidgetManager(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.main)
    {
        state.SkipWithError("no engine window");
        return;
    }
    for (auto _ : state)
        for (const auto& [x, y] : scene.points)
            scene.main->OnMouseMove(x, y);
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_MovesToTheWidgetManager)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
