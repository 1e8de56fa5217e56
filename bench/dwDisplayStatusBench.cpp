// The status gauges of 500 items in one frame at 640 x 480: Batched, every gauge queued into the one
// dynamic vertex buffer and drawn with one indexed call (as the display does), against PerGauge, the
// same gauges each sent to the device with a draw call of its own. Both clear, draw and present, so
// their ratio is what batching saves.
#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/support/tsEngineFixture.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Sets up one scene of entities with gauges and times two ways of drawing it. Both benchmarks
// fetch the same Scene through TheScene, which builds it on first use, and skip with an error if
// its ready flag was not set. Each passes its drawing to Scene::Frame, which wraps it in the same
// clear and present. The gauge manager is a singleton that Scene only refers to, so Scene has to
// fill it, empty it and release it explicitly.
constexpr int kWidth = 640, kHeight = 480;
constexpr int kItems = 500;

struct Scene
{
    // Each early return leaves ready false, yet the object still counts as constructed, so the
    // destructor runs at exit in that case too.
    Scene()
    {
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        tsDeviceOptions options;
        options.width = kWidth;
        options.height = kHeight;
        if (!device.Open(options))
            return;
        std::error_code ignored;
        // The link is made only when the working directory has no Data entry. An error from making
        // it is dropped here; the next check is the result of status.Init.
        if (!std::filesystem::exists("Data"))
            std::filesystem::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data", "Data", ignored);
        if (!status.Init(nullptr))
            return;
        status.firePointMode = false;
        // A grid of items 25 x 20 in front of a camera looking along +y.
        camera.position = mmPnt3<float>(0, -3000, 600);
        camera.target = mmPnt3<float>(0, 0, 600);
        camera.up = mmPnt3<float>(0, 0, 1);
        camera.fov = 1.2f;
        camera.aspect = float(kWidth) / float(kHeight);
        camera.nearDist = 10.0f;
        camera.farDist = 20000.0f;
        for (int i = 0; i < kItems; ++i)
        {
            entities.push_back(std::make_unique<weEntity>());
            weEntity* e = entities.back().get();
            e->SetType(sbENTITY_ITEM);
            nodes.push_back(std::make_unique<sgGraphic>());
            // Columns are centred on x = 0 and rows rise along z: item 37 is column 12 of row 1
            // and stands at (0, 0, 60). The whole grid spans x from -1800 to 1800 and z from 0 to
            // 1140, about the camera's height of 600.
            nodes.back()->SetLocalPosition(mmPnt3<float>(float(i % 25 - 12) * 150.0f, 0, float(i / 25) * 60.0f));
            auto* position = new sbCoSimplePosition;
            position->Init(e, e->GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
            (void)e->AddComponent(position);
            position->AttachNode(nodes.back().get());
            auto* item = new sacCoItem;
            item->Init(e, e->GetPropertySet(), weCOMP_SAC_ITEM);
            (void)e->AddComponent(item);
            auto* damage = new sacCoDamageState;
            damage->Init(e, e->GetPropertySet(), weCOMP_SAC_DAMAGE_STATE);
            (void)e->AddComponent(damage);
            damage->SetMaxLifePoints(100.0f);
            // Life runs from 0 to 99 out of 100 and repeats every hundred items, so the gauges
            // show many different levels.
            damage->SetLifePoints(float(i % 100));
            status.AddEntity(e);
        }
        ready = true;
    }
    ~Scene()
    {
        // The manager was given plain entity pointers, so its lists are cleared before the
        // entities go. The entities go before the nodes their position components are attached to,
        // and the property statics are released last.
        status.ClearLists();
        status.Release();
        for (auto& e : entities)
            e->DestroyComponents();
        entities.clear();
        nodes.clear();
        device.Close();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }

    // Takes any callable as a template parameter, so the lambda is called directly without a
    // std::function wrapper.
    template <class Body>
    void Frame(Body body)
    {
        mgEngineDx* engine = device.GetEngine();
        engine->BeginFrame();
        engine->GetDevice()->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        body();
        engine->EndFrame();
        engine->Present(nullptr, nullptr, nullptr);
    }

    tsEngineFixture device;
    dwDisplayStatusManager& status = dwDisplayStatusManager::s_Get();
    mgCamera camera;
    std::vector<std::unique_ptr<weEntity>> entities;
    std::vector<std::unique_ptr<sgGraphic>> nodes;
    bool ready = false;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void Batched(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ready)
    {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        scene.Frame([&] { scene.status.Draw(&scene.camera); });
    // Read after the loop, so this is the count from the last draw and not a sum over iterations.
    state.counters["quads"] = scene.status.GetLastQuadCount();
}
BENCHMARK(Batched)->Unit(benchmark::kMillisecond);

void PerGauge(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ready)
    {
        state.SkipWithError("no device");
        return;
    }
    uint32_t calls = 0;
    for (auto _ : state)
    {
        const uint32_t before = scene.status.GetDrawCalls();
        scene.Frame([&] {
            // Done once per frame, ahead of the loop that hands this camera to each gauge.
            scene.camera.UpdateMatrices();
            for (weEntity* e : scene.status.GetEntities())
            {
                scene.status.QueueEntityGauge(e, &scene.camera);
                // Flushing after each queued entity keeps gauges from gathering into a shared
                // batch, which is the cost being compared.
                scene.status.DrawQueued();
            }
        });
        // GetDrawCalls is a running count, so the difference gives one frame's calls; the counter
        // shows the last frame.
        calls = scene.status.GetDrawCalls() - before;
    }
    state.counters["draws"] = calls;
}
BENCHMARK(PerGauge)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
