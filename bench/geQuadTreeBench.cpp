// The level quadtree against a flat list of the same nodes: 2 000 item nodes scattered over a 10 km
// level, culled by a camera that sees a quarter of it, and 1 000 slanted picking rays aimed at items. Both ways use
// the same sphere tests per node; the tree skips the cells its view or ray misses, and a cell wholly
// in view passes the items whose sphere centre it holds without their own test. Aims: culling 3x,
// picking 10x faster with the tree.
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgTraverser.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>
#include <vector>

namespace
{
constexpr float kLevel = 1000000.0f; // 10 km in cm
constexpr int32_t kItems = 2000;
constexpr int32_t kRays = 1000;

// A fixed sequence of numbers in [0, 1), the same on every run.
struct Sequence
{
    uint32_t state = 12345u;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    }
};

// A box-shaped view looking straight down on the ground rectangle (x0, y0)-(x1, y1).
mmFrustum LookDown(float x0, float y0, float x1, float y1)
{
    mmFrustum f;
    f.eye = mmPnt3<float>((x0 + x1) / 2, (y0 + y1) / 2, 100000.0f);
    f.direction = mmPnt3<float>(0, 0, -1);
    f.farDist = 200000.0f;
    f.sideNormal[0] = mmPnt3<float>(0, 1, 0);
    f.sideNormal[1] = mmPnt3<float>(0, -1, 0);
    f.sideNormal[2] = mmPnt3<float>(1, 0, 0);
    f.sideNormal[3] = mmPnt3<float>(-1, 0, 0);
    f.halfHeight = (y1 - y0) / 2;
    f.halfWidth = (x1 - x0) / 2;
    f.UpdateAnchors();
    return f;
}

// The node test both ways share: the ray against the world sphere, the nearest entry kept.
bool PickSphere(sgINode& node, sgIActionDepthFirst& action)
{
    auto& picking = static_cast<sgActionPicking&>(action);
    auto& graphic = static_cast<sgGraphic&>(node);
    float distance = 0.0f;
    if (geRaySphereDistance(geRay{picking.GetRayOrigin(), picking.GetRayDirection()},
                            graphic.GetWorldBoundingSphere(), &distance) &&
        distance >= 0.0f)
        picking.AddHit(&node, distance * distance);
    return true;
}

// The level: 2 000 items of 2 m under the 341 cells, and the same nodes in a flat list.
struct Level
{
    Level()
    {
        root.Build(4, 0, 0, kLevel, kLevel, 150);
        Sequence random;
        for (int32_t i = 0; i < kItems; ++i)
        {
            auto* item = new sgGraphic();
            item->SetBoundingBox(mmAABB(-100, -100, 0, 100, 100, 200));
            item->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 100), 173.3f));
            item->SetLocalPosition(mmPnt3<float>(random.Next() * kLevel, random.Next() * kLevel, 0));
            root.Insert(item, false);
            item->GetWorldBoundingSphere();
            items.push_back(item);
        }
        actions.GetCulling().SetCallback(sgCLASS_GE_QUADTREE, &geQuadTreeNode::ActionCulling);
        actions.GetPicking().SetCallback(sgCLASS_GE_QUADTREE, &geQuadTreeNode::ActionPicking);
        actions.GetPicking().SetCallback(sgCLASS_GRAPHIC, &PickSphere);
        actions.GetCulling().SetFrustum(LookDown(0, 0, kLevel / 2, kLevel / 2));
        // Rays from 200 m up, each aimed at an item from a point up to 100 m aside.
        for (int32_t i = 0; i < kRays; ++i)
        {
            const mmPnt3<float> to = items[size_t(i * 7 % kItems)]->GetWorldPosition() + mmPnt3<float>(0, 0, 100);
            const mmPnt3<float> from(to.x + (random.Next() - 0.5f) * 20000.0f,
                                     to.y + (random.Next() - 0.5f) * 20000.0f, 20000.0f);
            rays.push_back(geRay{from, mmNormalize(to - from)});
        }
    }
    geQuadTreeNode root;
    sgActionCtrl actions{42};
    std::vector<sgGraphic*> items; // owned by the tree
    std::vector<geRay> rays;
};

Level& TheLevel()
{
    static Level level;
    return level;
}

void BM_CullQuadTree(benchmark::State& state)
{
    Level& level = TheLevel();
    sgTraverser traverser;
    for (auto _ : state)
        traverser.Traverse(level.actions.GetCulling(), level.root);
    int32_t seen = 0;
    for (sgGraphic* item : level.items)
        seen += item->IsInView() ? 1 : 0;
    state.counters["in view"] = seen;
}
BENCHMARK(BM_CullQuadTree);

void BM_CullFlatList(benchmark::State& state)
{
    Level& level = TheLevel();
    const mmFrustum& view = level.actions.GetCulling().GetFrustum();
    for (auto _ : state)
        for (sgGraphic* item : level.items)
        {
            const mmSphere& sphere = item->GetWorldBoundingSphere();
            item->SetInView(view.TestSphere(sphere.centre, sphere.radius));
        }
    int32_t seen = 0;
    for (sgGraphic* item : level.items)
        seen += item->IsInView() ? 1 : 0;
    state.counters["in view"] = seen;
}
BENCHMARK(BM_CullFlatList);

void BM_PickQuadTree(benchmark::State& state)
{
    Level& level = TheLevel();
    sgActionPicking& picking = level.actions.GetPicking();
    sgTraverser traverser;
    int32_t hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const geRay& ray : level.rays)
        {
            picking.Clear();
            picking.SetRay(ray.origin, ray.direction);
            traverser.Traverse(picking, level.root);
            hits += picking.GetNearest() ? 1 : 0;
        }
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_PickQuadTree)->Unit(benchmark::kMicrosecond);

void BM_PickFlatList(benchmark::State& state)
{
    Level& level = TheLevel();
    int32_t hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const geRay& ray : level.rays)
        {
            sgGraphic* nearest = nullptr;
            float best = FLT_MAX;
            for (sgGraphic* item : level.items)
            {
                float distance = 0.0f;
                if (geRaySphereDistance(ray, item->GetWorldBoundingSphere(), &distance) && distance >= 0.0f &&
                    distance * distance < best)
                {
                    best = distance * distance;
                    nearest = item;
                }
            }
            benchmark::DoNotOptimize(nearest);
            hits += nearest ? 1 : 0;
        }
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_PickFlatList)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
