// One fire step (sfiFireManager::Update in the 40 ms "Simu" step) over a level of 2 000 hot points on
// a 300 cm lattice, a quarter of them burning (every fourth point, spread over the level), in a wind.
// Neighbours come from the grid as the points enter it; the points that do not burn are heated by
// their burning neighbours every step (slope and wind included) but never reach their ignition time,
// so every step does the same work. The cost is reported against the step (label "step share", a percentage).
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kPoints = 2000;
constexpr int32_t kColumns = 50;
constexpr float kSpacing = 300.0f; // cm between points
constexpr double kStepSeconds = 0.04;

sbSPosition Pose(float x, float y, float z)
{
    sbSPosition p;
    p.x = x;
    p.y = y;
    p.position = mmPnt3<float>(x, y, z);
    return p;
}

struct FireLevel
{
    // The world statics and the program's UID groups, made before the managers and released after.
    weWorldGlobals statics{weWorldGlobals::STATICS | weWorldGlobals::UIDS};
    sbGridManager grid;
    sfiFireManager fire;
    std::vector<std::unique_ptr<weEntity>> entities;
    std::vector<std::unique_ptr<weComponent>> components;
    std::unique_ptr<sbCoWaypoint> wind;

    FireLevel()
    {
        sbSimuSettings::s_Create();
        sbSimuSettings::s_Get()->runMode = 0;
        sbMissionSettings::s_Create();
        fire.Init(nullptr);
        grid.Init(200, 200);
        fire.LevelCreate(0, nullptr, &grid);

        weEntity* windEntity = Entity(sbENTITY_WAYPOINT, "wind", Pose(100, 100, 0));
        wind = std::make_unique<sbCoWaypoint>();
        wind->Init(windEntity, windEntity->GetPropertySet(), weCOMP_SB_WAYPOINT);
        wind->SetWaypointType(sbCoWaypoint::TYPE_WIND);
        wind->SetSize(1.5f);
        windEntity->AddComponent(wind.get());
        fire.OnEntityEnterLevel(0, windEntity);

        for (int32_t i = 0; i < kPoints; ++i)
        {
            const float x = 1000.0f + kSpacing * static_cast<float>(i % kColumns);
            const float y = 1000.0f + kSpacing * static_cast<float>(i / kColumns);
            const float z = static_cast<float>((i * 37) % 5) * 50.0f; // uneven ground
            weEntity* e = Entity(sbENTITY_HOTPOINT, ("hp" + std::to_string(i)).c_str(), Pose(x, y, z));
            fire.CreateComponents(e, e->GetPropertySet());
            auto* hot = static_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT));
            hot->SetLightingRange(450.0f);
            hot->SetHeatRangeMax(400.0f);
            hot->SetLifeDamageRange(100.0f);
            hot->SetLightingThreshold(5.0f);
            hot->SetTempo(1.0e9f); // heated, never ignited: the same work every step
            hot->SetSlopeFactor(2.0f);
            hot->SetGrowthRate(1.0f);
            hot->SetGrowthTime(-1.0f);
            if (i % 4 == 0)
            {
                hot->SetIntensity(50.0f);
                hot->SetActivated(true);
                hot->SetFireState(sfiFIRE_GROWING);
            }
            fire.OnEntityEnterLevel(0, e);
            auto* position = static_cast<sbCoEntityPosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
            position->SetGrid(&grid);
            position->AddToGrid();
        }
    }

    ~FireLevel()
    {
        for (auto& e : entities)
            if (e->GetType() == sbENTITY_HOTPOINT)
                fire.DestroyComponents(e.get());
        fire.LevelRelease(0);
        fire.Release();
        components.clear();
        entities.clear();
        sbMissionSettings::s_Destroy();
        sbSimuSettings::s_Destroy();
    }

    weEntity* Entity(uint16_t type, const char* name, const sbSPosition& pose)
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(type);
        entity->SetGroup(2);
        entity->AssignUID(name);
        auto position = std::make_unique<sbCoEntityPosition>();
        position->Init(entity.get(), entity->GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        position->Link(entity->GetUID());
        position->Place(pose);
        entity->AddComponent(position.get());
        components.push_back(std::move(position));
        entities.push_back(std::move(entity));
        return entities.back().get();
    }
};

void BM_FireStep(benchmark::State& state)
{
    FireLevel level;
    cglSFrameInfo step{};
    step.dt = static_cast<float>(kStepSeconds);
    step.step = step.dt;
    int64_t steps = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        level.fire.Update(&step);
        ++steps;
    }
    const double perStep = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(steps > 0 ? steps : 1);
    state.counters["working"] = static_cast<double>(level.fire.GetWorkingHotPoints().size());
    state.counters["burning"] = static_cast<double>(level.fire.GetActiveHotPoints().size());
    // Share of the 40 ms step one fire step takes, a plain percentage (counters would print it as a time).
    char label[64];
    std::snprintf(label, sizeof label, "step share %.3f%%", 100.0 * perStep / kStepSeconds);
    state.SetLabel(label);
}
BENCHMARK(BM_FireStep)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
