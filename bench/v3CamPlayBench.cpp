// A frame of the play camera with a held move key: the camera manager's update and key action, the
// move's TrySetDestination (a ground pick and the aim's cell march) and the glide, over a level
// of the demo level's size (100 x 100 cells, flat, one house) and over a 500 x 500-cell level with
// a building every 20 m. The same ground pick and the same march written as a plain loop are the
// reference; the camera should stay within 1.5 times of it.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "WORLD/WorldEntity/weConfigINI.h"
#include "tests/support/tsScenePicking.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string_view>

namespace
{
struct Level
{
    tsScenePicking picking;
    sbCellManager grid;
    sgNode root;

    // size x size cells; a building of 8 x 8 cells, 900 cm high, every step cells (0: one house).
    Level(int32_t size, int32_t step)
    {
        grid.Init(size, size);
        auto building = [&](int32_t x0, int32_t y0) {
            for (int32_t y = y0; y < y0 + 8 && y < size; ++y)
                for (int32_t x = x0; x < x0 + 8 && x < size; ++x)
                    grid.GetCell(x, y)->height = 900.0f;
            sgGraphic* box = tsNewBoxMesh(mmAABB(x0 * 100.0f, y0 * 100.0f, 0.0f, (x0 + 8) * 100.0f,
                                                 (y0 + 8) * 100.0f, 900.0f));
            box->SetUserData(sbNODE_KIND_01);
            box->SetParent(&root);
        };
        if (step == 0)
            building(60, 30);
        else
            for (int32_t y = 4; y + 8 < size; y += step)
                for (int32_t x = 4; x + 8 < size; x += step)
                    building(x, y);
        grid.GetGroundPicker()->SetScene(&root);
    }
};

const char* kConfig = "[CAMERA]\nAltitudeMin=500\nAltitudeMax=6000\nInertia=8\nNear=10\nFar=200000\nFov=40\n"
                      "[PLAY]\nDirectionMaxAlt=60\nDirectionMinAlt=40\n";

cglSFrameInfo Frame(float time)
{
    cglSFrameInfo frame{};
    frame.dt = 1.0f / 60.0f;
    frame.simulatedTime = time;
    frame.clockScale = 1.0f;
    return frame;
}

void CameraFrame(benchmark::State& state)
{
    const int32_t size = static_cast<int32_t>(state.range(0));
    Level level(size, size > 100 ? 20 : 0);
    v3CameraManager cameras;
    cameras.Init(nullptr, nullptr);
    v3CamPlay* play = cameras.GetPlayCamera();
    weConfigINI config;
    config.ParseText(std::string_view(kConfig), true);
    play->LoadConfig(config);
    play->SetGrid(&level.grid);
    cameras.SetCamera(v3CameraManager::PLAY_INDEX, "", false);
    const float middle = static_cast<float>(size) * 50.0f;
    play->SetHeightAboveGround(2500.0f);
    play->SetView({middle, 300.0f, 2500.0f}, {middle, 400.0f, 0.0f});
    play->OnActivated();
    float time = 1.0f;
    int32_t frames = 0;
    for (auto _ : state)
    {
        cameras.Update(Frame(time));
        v3CameraManager::s_OnCamUp(0, &cameras); // held: north across the level
        time += 1.0f / 60.0f;
        // Back to the south edge before the north one.
        if (++frames % 200 == 0 || play->GetPosition().y > static_cast<float>(size) * 100.0f - 3000.0f)
        {
            play->SetView({middle, 300.0f, 2500.0f}, {middle, 400.0f, 0.0f});
            play->OnActivated();
        }
        benchmark::DoNotOptimize(play->GetCamera()->position);
    }
}

// The same work by hand: the pick under the moved eye, the march from the eye along the view to the
// first cell above the ray, the lowest of the 3 x 3 cells there, the cell under the new target.
void PlainLoop(benchmark::State& state)
{
    const int32_t size = static_cast<int32_t>(state.range(0));
    Level level(size, size > 100 ? 20 : 0);
    sbScenePicker* picker = level.grid.GetGroundPicker();
    const float middle = static_cast<float>(size) * 50.0f;
    float y = 300.0f;
    // The camera's tilt at 25 m in its band of 5 to 60 m (40 to 60 degrees from the vertical).
    const float r = (2500.0f - 500.0f) / 5500.0f;
    const float tilt = (40.0f + std::log(r * 24.0f + 1.0f) / std::log(25.0f) * 20.0f) * 3.14159265f / 180.0f;
    const mmPnt3<float> step = mmNormalize(mmPnt3<float>(0.0f, 1.0f, -1.0f / std::tan(tilt))) * 100.0f;
    for (auto _ : state)
    {
        y += 25.0f;
        if (y > static_cast<float>(size) * 100.0f - 3000.0f)
            y = 300.0f;
        mmPnt3<float> normal(0.0f, 0.0f, 1.0f);
        const float g = picker->PickHeight(mmPnt3<float>(middle, y, 6000.0f), normal, sbPICK_KIND_01);
        mmPnt3<float> p(middle, y, 2500.0f);
        float hit = -1.0f;
        for (int32_t i = 0; i < 65536; ++i)
        {
            p = p + step;
            const sbCell* cell = level.grid.GetCell(static_cast<int32_t>(p.x / 100.0f), static_cast<int32_t>(p.y / 100.0f));
            if (!cell)
                break;
            if (cell->height > p.z)
            {
                hit = cell->height;
                break;
            }
        }
        float lowest = hit;
        for (int32_t j = -1; j <= 1; ++j)
            for (int32_t i = -1; i <= 1; ++i)
                if (const sbCell* c = level.grid.GetCell(static_cast<int32_t>(p.x / 100.0f) + i,
                                                         static_cast<int32_t>(p.y / 100.0f) + j))
                    lowest = std::fmin(lowest, c->height);
        const mmPnt3<float> target = mmPnt3<float>(middle, y, 2500.0f) + step * ((2500.0f - lowest) / -step.z);
        const sbCell* under = level.grid.GetCell(static_cast<int32_t>(target.x / 100.0f), static_cast<int32_t>(target.y / 100.0f));
        benchmark::DoNotOptimize(g + lowest + (under ? under->height : 0.0f));
    }
}
} // namespace

BENCHMARK(CameraFrame)->Arg(100)->Arg(500);
BENCHMARK(PlainLoop)->Arg(100)->Arg(500);
BENCHMARK_MAIN();
