// The scene graph's per-frame work on a large scene: 10 000 graphics (four levels of ten under the
// root, spheres of 2 m scattered over a 1 km square) culled against a camera that sees about half of
// them, then drawn through the render list (distances, stable sort, a draw that only counts). Beside
// it, a plain recursive loop over the same nodes with the same sphere test and std::stable_sort; and
// the reading of a 10 000-node scene file. Costs are reported as a share of a 16 ms frame.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgRoot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double kFrameSeconds = 0.016;
int64_t g_draws = 0;

class CountedGraphic : public sgGraphic
{
public:
    bool IsRenderable() const override { return true; }
    void Draw(dispPluginList&) override { ++g_draws; }
};

uint32_t g_seed = 12345;
float Random01()
{
    g_seed = g_seed * 214013u + 2531011u;
    return float((g_seed >> 16) & 0x7FFF) / 32767.0f;
}

struct Scene
{
    Scene() : ctrl(41), engine(&ctrl)
    {
        g_seed = 12345;
        Fill(engine.GetRoot(), 1);
        mgCamera camera; // in the middle of the square, looking along +X with a wide lens: about half
        camera.position = mmPnt3<float>(50000, 50000, 100);
        camera.target = mmPnt3<float>(60000, 50000, 100);
        camera.up = mmPnt3<float>(0, 0, 1);
        camera.SetProjection(3.1f, 1.0f, 10.0f, 200000.0f);
        camera.UpdateMatrices();
        camera.GetFrustum(frustum);
        context.m_cameraPosition[0] = 50000;
        context.m_cameraPosition[1] = 50000;
        context.m_cameraPosition[2] = 100;
    }
    void Fill(sgINode* parent, int depth)
    {
        for (int i = 0; i < 10; ++i)
        {
            sgINode* node;
            if (depth == 4)
            {
                auto* g = new CountedGraphic;
                g->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 200));
                g->SetLocalPosition(mmPnt3<float>(Random01() * 100000, Random01() * 100000, 0));
                node = g;
            }
            else
                node = new sgNode;
            node->SetParent(parent);
            if (depth < 4)
                Fill(node, depth + 1);
        }
    }
    sgActionCtrl ctrl;
    sgGraphEngine engine;
    mmFrustum frustum;
    dispPluginList context;
};

void Label(benchmark::State& state, double seconds, int64_t frames)
{
    char label[64];
    std::snprintf(label, sizeof label, "frame share %.3f%%", 100.0 * seconds / double(frames > 0 ? frames : 1) / kFrameSeconds);
    state.SetLabel(label);
}

void BM_EngineCullAndRender(benchmark::State& state)
{
    Scene scene;
    kxVector<sgRenderPass> passes;
    passes.push_back(sgRenderPass(1, 0));
    int64_t frames = 0, listed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        scene.engine.Cull(scene.frustum, nullptr);
        listed = scene.engine.Render(scene.context, passes, nullptr);
        ++frames;
    }
    Label(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), frames);
    state.counters["listed"] = double(listed);
}
BENCHMARK(BM_EngineCullAndRender)->Unit(benchmark::kMicrosecond);

// The same work written directly: recursion, the sphere test, distances and std::stable_sort.
void PlainCull(sgINode& node, const mmFrustum& frustum)
{
    if (node.IsKindOf(sgCLASS_GRAPHIC))
    {
        auto& g = static_cast<sgGraphic&>(node);
        const mmSphere& s = g.GetWorldBoundingSphere();
        g.SetInView(frustum.TestSphere(s.centre, s.radius));
    }
    for (int32_t i = 0, n = node.GetChildCount(); i < n; ++i)
        PlainCull(*node.GetChild(i), frustum);
}
void PlainList(sgINode& node, const mmPnt3<float>& eye, std::vector<std::pair<float, sgINode*>>& list)
{
    if (node.IsKindOf(sgCLASS_GRAPHIC))
    {
        auto& g = static_cast<sgGraphic&>(node);
        if (g.IsInView())
            list.emplace_back((g.GetWorldBoundingSphere().centre - eye).Length(), &node);
    }
    for (int32_t i = 0, n = node.GetChildCount(); i < n; ++i)
        PlainList(*node.GetChild(i), eye, list);
}

void BM_PlainLoop(benchmark::State& state)
{
    Scene scene;
    std::vector<std::pair<float, sgINode*>> list;
    const mmPnt3<float> eye(50000, 50000, 100);
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        PlainCull(*scene.engine.GetRoot(), scene.frustum);
        list.clear();
        PlainList(*scene.engine.GetRoot(), eye, list);
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& entry : list)
            static_cast<sgGraphic*>(entry.second)->Draw(scene.context);
        ++frames;
    }
    Label(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), frames);
    state.counters["listed"] = double(list.size());
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

void BM_ReadSceneFile(benchmark::State& state)
{
    siGraph source;
    auto* root = new siNode;
    root->name = "Root";
    source.AddNode(root);
    for (int i = 1; i < 10000; ++i)
    {
        auto* node = new siNode;
        node->classId = i % 10 == 0 ? 21 : 5;
        node->name = ("Node" + std::to_string(i)).c_str();
        node->parentName = i < 100 ? "Root" : ("Node" + std::to_string(i / 100)).c_str();
        source.AddNode(node);
    }
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    (void)source.Serialize(out, false);
    int64_t reads = 0;
    for (auto _ : state)
    {
        kxStreamBin in;
        in.Attach(out.GetBuffer(), out.GetSize(), out.GetSize());
        siGraph graph;
        benchmark::DoNotOptimize(graph.Serialize(in, true));
        ++reads;
    }
    state.counters["bytes"] = double(out.GetSize());
}
BENCHMARK(BM_ReadSceneFile)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
