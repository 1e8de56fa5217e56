// The level's light sets: 100 units moving among 50 lamps (point lights of 800 cm casting shadows)
// and the sun on a 100 m square level, each unit's light set computed again after its move through
// the light-set manager (the quadtree's lights within 1000 cm), then its mesh refilled from it.
// Beside it, a plain peer that tests every unit against every light (the 50 lamps and the sun) and
// refills the mesh from what reaches it. One iteration is one frame in which every unit moved; the
// move itself (the node's place and its quadtree cell), the same on both sides, is not timed.
#include "DISPLAY/DisplayLevel/dlCoLight.h"
#include "DISPLAY/DisplayLevel/dlCoLightSet.h"
#include "DISPLAY/DisplayLevel/dlLightSetManager.h"
#include "GRAPHIC/GraphicElement/geActionVerticalPicking.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSGridEntity.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kUnits = 100, kLamps = 50, kCells = 100;

struct Level
{
    struct Thing
    {
        weEntity entity;
        sbCoEntityPosition position;
        std::unique_ptr<sgGraphic> node;
        mmPnt3<float> at;
    };

    weWorldGlobals globals{weWorldGlobals::STATICS | weWorldGlobals::UIDS}; // before every property
    sgActionCtrl ctrl{42};
    sgGraphEngine engine{&ctrl};
    sbGridManager grid;
    dlLightSetManager lights;
    std::vector<std::unique_ptr<Thing>> lamps, units;
    std::mt19937 random{11};

    Level()
    {
        geRegisterSceneClasses(ctrl);
        grid.Init(kCells, kCells);
        lights.Init(nullptr, &engine, &ctrl, nullptr);
        lights.LevelLoad(nullptr, &grid);
        std::uniform_real_distribution<float> place(100.0f, kCells * 100.0f - 100.0f);
        for (int i = 0; i < kLamps; ++i)
            lamps.push_back(Add(sbENTITY_ITEM, mmPnt3<float>(place(random), place(random), 0), true));
        for (int i = 0; i < kUnits; ++i)
            units.push_back(Add(sbENTITY_FIREMAN, mmPnt3<float>(place(random), place(random), 0), false));
    }
    ~Level()
    {
        for (auto* list : {&units, &lamps})
            for (auto& t : *list)
            {
                lights.OnEntityLeaveLevel(0, &t->entity);
                t->position.AttachNode(nullptr);
                t->entity.RemoveComponent(&t->position);
                t->node->SetParent(nullptr);
                lights.DestroyComponents(&t->entity);
            }
        units.clear();
        lamps.clear();
        lights.LevelRelease(0);
        lights.Release();
        grid.Release();
    }

    std::unique_ptr<Thing> Add(uint16_t type, const mmPnt3<float>& at, bool lamp)
    {
        auto t = std::make_unique<Thing>();
        t->entity.SetType(type);
        t->entity.SetGroup(2);
        t->entity.AssignUID(("bench" + std::to_string(lamps.size() + units.size())).c_str());
        lights.CreateComponents(&t->entity, t->entity.GetPropertySet());
        for (uint16_t id : {uint16_t(weCOMP_DL_LIGHT_SET), uint16_t(weCOMP_DL_LIGHT)})
            if (weComponent* c = t->entity.GetComponent(id))
                c->Link(t->entity.GetUID());
        if (lamp)
        {
            t->node = std::make_unique<sgGraphic>();
            auto* light = new sgLight;
            light->SetLocalPosition(mmPnt3<float>(0, 0, 250));
            light->SetAttenuate(1);
            light->GetLight()->SetRange(800.0f);
            light->GetLight()->SetCastShadow(true);
            light->SetParent(t->node.get());
        }
        else
            t->node = std::make_unique<sgMesh>();
        t->node->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 90), 100));
        t->node->SetUserData(reinterpret_cast<uintptr_t>(&t->entity));
        if (auto* light = static_cast<dlCoLight*>(t->entity.GetComponent(weCOMP_DL_LIGHT)))
            light->BuildLights(&t->entity, t->node.get(), &engine);
        t->position.Init(&t->entity, t->entity.GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        t->position.Link(t->entity.GetUID());
        t->position.AttachNode(t->node.get());
        t->entity.AddComponent(&t->position);
        t->at = at;
        Place(*t, at);
        sbSGridEntity record = Record(*t, at);
        grid.AddEntity(record, sbGRID_ALL);
        lights.OnEntityEnterLevel(0, &t->entity);
        return t;
    }
    static void Place(Thing& t, const mmPnt3<float>& at)
    {
        sbSPosition pose;
        pose.x = at.x, pose.y = at.y, pose.position = at;
        t.position.Place(pose);
    }
    static sbSGridEntity Record(Thing& t, const mmPnt3<float>& at)
    {
        sbSGridEntity r;
        r.oldPose.position = r.newPose.position = at;
        r.oldPose.x = r.newPose.x = at.x;
        r.oldPose.y = r.newPose.y = at.y;
        r.uid = t.entity.GetUID();
        r.entity = &t.entity;
        return r;
    }
    // Every unit steps 50 cm along a diagonal that turns back at the level's edges; its node follows
    // in the quadtree (the part of the move both sides share).
    void MoveUnits(int frame)
    {
        const float step = (frame / 100) % 2 == 0 ? 50.0f : -50.0f;
        for (auto& t : units)
        {
            t->at.x += step, t->at.y += step;
            Place(*t, t->at);
            sbSGridEntity record = Record(*t, t->at);
            grid.GetQuadTreeManager().MoveEntity(record);
        }
    }
};

void BM_LightSetsOfMovingUnits(benchmark::State& state)
{
    Level level;
    int frame = 0;
    size_t total = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        level.MoveUnits(frame++);
        state.ResumeTiming();
        for (auto& t : level.units)
        {
            level.lights.UpdateEntityLightSet(&t->entity);
            total += static_cast<dlCoLightSet*>(t->entity.GetComponent(weCOMP_DL_LIGHT_SET))->GetLights().size();
        }
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_LightSetsOfMovingUnits)->Unit(benchmark::kMicrosecond);

// Every unit against every light: the influence on the unit's 1000 cm sphere, then the mesh refilled.
void BM_EveryUnitAgainstEveryLight(benchmark::State& state)
{
    Level level;
    kxVector<sgLight*> all;
    for (auto& t : level.lamps)
        all.push_back(static_cast<sgLight*>(t->node->GetChild(0)));
    all.push_back(level.lights.GetSunLight());
    kxVector<sgINode*> set;
    int frame = 0;
    size_t total = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        level.MoveUnits(frame++);
        state.ResumeTiming();
        for (auto& t : level.units)
        {
            const mmSphere sphere(t->node->GetWorldBoundingSphere().centre, dlLightSetManager::QUERY_RADIUS);
            set.clear();
            for (sgLight* light : all)
                if (light->ComputeInfluence(sphere) > 0.0f)
                    set.push_back(light);
            static_cast<sgMesh*>(t->node.get())->UpdateLightSet(&set);
            total += set.size();
        }
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_EveryUnitAgainstEveryLight)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
