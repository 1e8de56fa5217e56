// The fire display's per-frame work for 200 burning hot points, each with the demo's main fire and
// smoke emitters ("Data/Gfx/Effect/Fire.sg" and "Smoke.sg"), whose intensity changes every frame:
// Update, the fire display manager's frame (zones, opacity, sizes, counters of every fire), beside
// Particles, the particle systems' own frame alone (every fire node advancing its systems), which the
// game runs in the same frame. Their ratio is the display's overhead on top of the particles.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayFire/dfCoFire.h"
#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "GRAPHIC/GraphicElement/geFire.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/support/tsScenePicking.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kFires = 200;

// A working folder linking the committed effects, 200 burning hot points and their fire display.
struct Scene
{
    fs::path root, previous;
    std::optional<weWorldGlobals> globals;
    tsScenePicking picking;
    std::unique_ptr<sgGraphEngine> graph;
    std::unique_ptr<dfDisplayFireManager> manager;
    wpPropertySet classSet;
    std::vector<std::unique_ptr<weEntity>> entities;

    Scene()
    {
        char folder[] = "/tmp/dffirebench_XXXXXX";
        if (!::mkdtemp(folder))
            return;
        root = folder;
        previous = fs::current_path();
        fs::current_path(root);
        fs::create_directories("Data/Gfx/Effect");
        for (const auto& entry : fs::directory_iterator(fs::path(BRIGADE_DATA_FOLDER) / "Gfx" / "Effect"))
            fs::create_symlink(entry.path(), fs::path("Data/Gfx/Effect") / entry.path().filename());
        globals.emplace(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
        sysSystemMdl::s_Random().Seed(1);
        graph = std::make_unique<sgGraphEngine>(&picking.GetActions());
        manager = std::make_unique<dfDisplayFireManager>();
        manager->Init(graph.get());
        for (const auto& [group, model] : {std::pair{"DISPLAY_FIRE1", "Fire"}, std::pair{"DISPLAY_SMOKE", "Smoke"}})
            static_cast<wbSStringProperty*>(classSet.DeclareString(group, "Model", nullptr, wpFLAG_KEPT))
                ->SetString(model);
        for (int i = 0; i < kFires; ++i)
        {
            auto entity = std::make_unique<weEntity>();
            entity->SetType(sbENTITY_HOTPOINT);
            auto* hot = new sfiCoHotPoint;
            hot->Init(entity.get(), nullptr, weCOMP_SFI_HOT_POINT);
            hot->SetLifeDamageRange(100.0f + float(i % 5) * 20.0f);
            hot->SetHeatRangeMax(400.0f);
            hot->SetIntensity(50.0f);
            entity->AddComponent(hot);
            entity->GetPropertySet()->SetTemplate(&classSet);
            manager->CreateComponents(entity.get(), entity->GetPropertySet());
            entity->GetPropertySet()->SetTemplate(nullptr);
            hot->SetActivated(true);
            dfDisplayFireManager::s_OnPointActivity(hot, manager.get());
            if (dfCoFire* fire = static_cast<dfCoFire*>(entity->GetComponent(weCOMP_DF_FIRE)))
                for (int c = 0; c < dfCoFire::CATEGORY_COUNT; ++c)
                    if (sgParticle* p = fire->GetParticleNode(c))
                        p->SetAlwaysUpdate(1);
            entities.push_back(std::move(entity));
        }
    }
    ~Scene()
    {
        for (auto& entity : entities)
        {
            manager->DestroyComponents(entity.get());
            entity->DestroyComponents();
        }
        entities.clear();
        manager->Release();
        manager.reset();
        graph.reset();
        globals.reset();
        sysRenderCtrl::s_Get().Clear();
        std::error_code ec;
        fs::current_path(previous, ec);
        fs::remove_all(root, ec);
    }
    // Every point's intensity moves a little, as the fire simulation does between frames.
    void Burn(int frame)
    {
        for (size_t i = 0; i < entities.size(); ++i)
            static_cast<sfiCoHotPoint*>(entities[i]->GetComponent(weCOMP_SFI_HOT_POINT))
                ->SetIntensity(40.0f + float((frame + int(i)) % 20));
    }
    void Particles(double now)
    {
        for (auto& entity : entities)
            if (auto* fire = static_cast<dfCoFire*>(entity->GetComponent(weCOMP_DF_FIRE)))
                fire->GetFireNode()->UpdateParticles(16.666f, now);
    }
};

void BM_FireDisplayUpdate(benchmark::State& state)
{
    Scene scene;
    cglSFrameInfo frame{};
    frame.dt = 1.0f / 60.0f;
    int n = 0;
    scene.manager->Update(&frame);
    scene.Particles(0.0); // live particles to count and fade
    for (auto _ : state)
    {
        scene.Burn(++n);
        frame.simulatedTime += frame.dt;
        scene.manager->Update(&frame);
    }
    state.counters["fires"] = kFires;
    state.counters["slots"] = double(scene.manager->GetMaxParticles());
}
BENCHMARK(BM_FireDisplayUpdate)->Unit(benchmark::kMicrosecond);

void BM_FireParticlesUpdate(benchmark::State& state)
{
    Scene scene;
    cglSFrameInfo frame{};
    frame.dt = 1.0f / 60.0f;
    scene.manager->Update(&frame);
    double now = 0.0;
    for (auto _ : state)
    {
        now += 16.666;
        scene.Particles(now);
    }
    state.counters["fires"] = kFires;
    state.counters["slots"] = double(scene.manager->GetMaxParticles());
}
BENCHMARK(BM_FireParticlesUpdate)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
