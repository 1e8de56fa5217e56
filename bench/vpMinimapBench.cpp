// The minimap's fire layer, filled each frame on the processor: 2 000 burning hot points projected
// onto a 148-pixel minimap and written into its quarter-size layer (37 x 37 texels, cleared first),
// against a plain loop that clears the same texels and writes the same ones at indices computed
// beforehand. The ratio of the two is the cost of the projection and the bounds checks.
#include "VIEW/ViewPanel/vpMinimapRenderView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr uint32_t kPoints = 2000;
constexpr float kMap = 148.0f;
constexpr uint32_t kTexels = 37;

struct Scene
{
    std::vector<float> world; // x, y pairs, cm
    Scene()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(0.0f, 20000.0f);
        for (uint32_t i = 0; i < kPoints; ++i)
        {
            world.push_back(coordinate(random));
            world.push_back(coordinate(random) * 0.5f);
        }
    }
};

void BM_MinimapFireLayer(benchmark::State& state)
{
    const Scene scene;
    vpMinimapRenderView view;
    view.SetViewSize(kMap, kMap);
    view.SetLevel(20000.0f, 10000.0f, 0);
    std::vector<uint32_t> texels(kTexels * kTexels);
    for (auto _ : state)
    {
        vpMinimapRenderView::s_FillFireLayer(texels.data(), kTexels, kTexels, kTexels, scene.world.data(), kPoints,
                                             view.GetTexelProjection());
        benchmark::DoNotOptimize(texels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_MinimapFireLayer);

void BM_PlainTexelWrites(benchmark::State& state)
{
    const Scene scene;
    vpMinimapRenderView view;
    view.SetViewSize(kMap, kMap);
    view.SetLevel(20000.0f, 10000.0f, 0);
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < kPoints; ++i)
    {
        float u = 0.0f, v = 0.0f;
        view.WorldToMap(scene.world[2 * i], scene.world[2 * i + 1], u, v);
        const auto column = static_cast<uint32_t>(u * 0.25f), row = static_cast<uint32_t>(v * 0.25f);
        if (u >= 0.0f && v >= 0.0f && column < kTexels && row < kTexels)
            indices.push_back(row * kTexels + column);
    }
    std::vector<uint32_t> texels(kTexels * kTexels);
    // The peer must write what the fill writes, texel for texel, or the ratio means nothing.
    std::vector<uint32_t> filled(kTexels * kTexels);
    vpMinimapRenderView::s_FillFireLayer(filled.data(), kTexels, kTexels, kTexels, scene.world.data(), kPoints,
                                         view.GetTexelProjection());
    for (auto _ : state)
    {
        for (uint32_t& texel : texels)
            texel = 0x00FF4000u;
        for (uint32_t index : indices)
            texels[index] = 0xFFFF4000u;
        benchmark::DoNotOptimize(texels.data());
        benchmark::ClobberMemory();
    }
    if (texels != filled)
        state.SkipWithError("the plain loop's texels differ from the fill's");
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlainTexelWrites);
} // namespace

BENCHMARK_MAIN();
