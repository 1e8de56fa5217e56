// Burn marks in one frame of a large level: 400 burn nodes of 2 000 vertices (ground tiles of 20 m
// on a 20 x 20 grid) and 50 burning points, at MaxBurnUpdateTime 2.0 and a 60 Hz frame, so that
// each frame collects the points and updates 3 nodes from the round-robin cursor. The target is
// under 2 % of a 16.7 ms frame (about 330 us).
#include "DISPLAY/DisplayLevel/dlBurnManager.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kSide = 20, kPoints = 50;
constexpr float kTile = 2000.0f; // cm

struct Point
{
    weEntity entity;
    sbCoSimplePosition position;
    sfiCoHotPoint hot;
};

void BM_BurnFrame(benchmark::State& state)
{
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    std::vector<std::unique_ptr<sgMesh>> meshes;
    dlBurnManager burn;
    for (int t = 0; t < kSide * kSide; ++t)
    {
        // 40 x 50 vertices over the tile, placed in world space (the node has no parent).
        auto data = std::make_shared<mgTriMeshdata>();
        const float ox = float(t % kSide) * kTile, oy = float(t / kSide) * kTile;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 40; ++x)
                data->positions.push_back(mmPnt3<float>(ox + x * kTile / 40.0f, oy + y * kTile / 50.0f, 0.0f));
        data->name = "VN2Ground";
        auto mesh = std::make_shared<mshTriMesh>();
        mesh->SetBoundingSphere(mmSphere(mmPnt3<float>(ox + kTile / 2, oy + kTile / 2, 0.0f), kTile * 0.71f));
        mesh->SetMeshData(data);
        char name[48];
        std::snprintf(name, sizeof(name), "BENCH_BURN_%d.MESH", t);
        mshBank::s_GetEngine()[kxString(name)] = mesh;
        meshes.push_back(std::make_unique<sgMesh>());
        meshes.back()->Load(kxString(name));
        burn.AddNode(meshes.back().get());
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(0.0f, kSide * kTile);
    std::vector<std::unique_ptr<Point>> points;
    kxVector<sfiCoHotPoint*> fire;
    for (int i = 0; i < kPoints; ++i)
    {
        auto p = std::make_unique<Point>();
        p->position.Init(&p->entity, p->entity.GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
        p->entity.AddComponent(&p->position);
        sbSPosition pose;
        pose.x = across(random), pose.y = across(random);
        pose.position = mmPnt3<float>(pose.x, pose.y, 0.0f);
        p->position.Place(pose);
        p->hot.Init(&p->entity, p->entity.GetPropertySet(), weCOMP_SFI_HOT_POINT);
        p->hot.SetIntensityMax(100.0f);
        p->hot.SetIntensity(60.0f); // never full: the points stay in the list
        p->hot.SetLightingRange(1500.0f);
        p->hot.SetHeatRange(1500.0f);
        fire.push_back(&p->hot);
        points.push_back(std::move(p));
    }
    const float step = 1.0f / 60.0f;
    const uint32_t count = burn.GetNodeCount();
    const uint32_t perFrame = std::max<uint32_t>(1, uint32_t(float(count) * step / burn.GetMaxBurnUpdateTime()));
    uint32_t cursor = 0;
    for (auto _ : state)
    {
        burn.CollectHotPoints(fire);
        for (uint32_t i = 0; i < perFrame; ++i, cursor = (cursor + 1) % count)
            burn.GetNode(cursor)->Update(burn.GetHotPoints());
        benchmark::ClobberMemory();
    }
    state.counters["nodes_per_frame"] = double(perFrame);
    for (auto& p : points)
    {
        p->hot.Release();
        p->position.Release();
    }
    burn.Unload();
}
BENCHMARK(BM_BurnFrame)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
