// The light sets' per-frame work: 500 mesh spheres scattered over a 100 m square, each light set
// refilled from 16 lights (attenuated point lights, spots and the sun) and its strongest lights chosen
// for the device against the default limits. Beside it, a plain loop with the same sphere-against-
// range test over flat arrays. One iteration is one frame's work for all 500 meshes.
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgLightSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kMeshes = 500, kLights = 16;

struct Scene
{
    std::vector<std::unique_ptr<sgLight>> lights;
    kxVector<sgINode*> list;
    std::vector<mmSphere> spheres;
    std::vector<sgLightSet> sets;

    Scene() : sets(kMeshes)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(0.0f, 10000.0f);
        for (int i = 0; i < kLights; ++i)
        {
            auto light = std::make_unique<sgLight>();
            light->SetLightType(i == 0 ? lgtLightMdl::DIRECTIONAL : (i % 3 == 0 ? lgtLightMdl::SPOT : lgtLightMdl::POINT));
            light->SetAttenuate(1);
            light->GetLight()->SetRange(1500.0f);
            light->GetLight()->m_innerAngle = 30.0f;
            light->GetLight()->m_outerAngle = 60.0f;
            light->SetLocalPosition(mmPnt3<float>(place(random), place(random), 500.0f));
            list.push_back(light.get());
            lights.push_back(std::move(light));
        }
        for (int i = 0; i < kMeshes; ++i)
            spheres.emplace_back(mmPnt3<float>(place(random), place(random), 100.0f), 300.0f);
    }
};

void BM_LightSetsUpdateAndChoose(benchmark::State& state)
{
    Scene scene;
    dispPluginList context;
    kxVector<sgLight*> chosen;
    size_t total = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kMeshes; ++i)
        {
            sgLightSet& set = scene.sets[size_t(i)];
            set.Reset();
            set.Update(scene.list, scene.spheres[size_t(i)]);
            set.Choose(context, chosen);
            total += chosen.size();
        }
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_LightSetsUpdateAndChoose)->Unit(benchmark::kMicrosecond);

// The same rating for point lights only over flat arrays: range factor and a sort of the weights.
void BM_PlainLoop(benchmark::State& state)
{
    Scene scene;
    std::vector<float> lx, ly, lz;
    for (const auto& light : scene.lights)
    {
        const mmPnt3<float> p = light->GetWorldPosition();
        lx.push_back(p.x), ly.push_back(p.y), lz.push_back(p.z);
    }
    std::vector<std::pair<float, int>> weights;
    size_t total = 0;
    for (auto _ : state)
    {
        for (const mmSphere& s : scene.spheres)
        {
            weights.clear();
            for (int l = 0; l < kLights; ++l)
            {
                const float dx = s.centre.x - lx[size_t(l)], dy = s.centre.y - ly[size_t(l)], dz = s.centre.z - lz[size_t(l)];
                const float t = std::clamp(std::sqrt(dx * dx + dy * dy + dz * dz) - s.radius, 0.0f, 1500.0f);
                const float w = (1500.0f - t) / 1500.0f;
                if (w > 0.0f)
                    weights.emplace_back(w, l);
            }
            std::stable_sort(weights.begin(), weights.end(), [](auto& a, auto& b) { return a.first > b.first; });
            total += std::min<size_t>(weights.size(), 4);
        }
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
