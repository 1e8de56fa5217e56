// The spatial model at the sizes of a level: units moving through a 256 x 256 grid every simulation
// step, free-position searches, and the grid saved and loaded. A simulation step lasts 40 ms (25
// steps per second); the moving units should cost well under 1 % of it.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kGrid = 256;
constexpr int32_t kUnits = 200;

// The world statics and the UID groups, alive for one benchmark.
struct World
{
    weWorldGlobals globals{weWorldGlobals::STATICS | weWorldGlobals::UIDS};
};

// One unit: an entity with an entity position, a scene node in the quadtree and a 2 x 3 footprint.
struct Unit
{
    std::unique_ptr<weEntity> entity;
    std::unique_ptr<sbCoEntityPosition> position;
    sgGraphic* node = nullptr; // owned by the quadtree while in the grid
    float x = 0, y = 0, heading = 0;
};

sbSPosition Pose(float x, float y, float heading)
{
    sbSPosition p;
    p.x = x;
    p.y = y;
    p.heading = heading;
    p.position = mmPnt3<float>(x, y, 0.0f);
    p.rotation = mmPnt3<float>(0.0f, 0.0f, heading);
    return p;
}

// Every interior cell in sector 1 of both classes, with the sector tables sized to match.
void FillSectors(sbGridManager& grid)
{
    for (uint8_t c = 0; c < 2; ++c)
        grid.GetSectorManager().GetGroupInfo(c)->GetSectors().resize(2);
    for (int32_t x = 1; x < kGrid - 1; ++x)
        for (int32_t y = 1; y < kGrid - 1; ++y)
        {
            grid.GetCell(x, y)->humanSector = 1;
            grid.GetCell(x, y)->vehicleSector = 1;
        }
}

void ReachAll(int32_t, int32_t, uint32_t, uint8_t* mask, int32_t radius, void*, uint32_t)
{
    const size_t side = size_t(2 * radius + 1);
    std::memset(mask, 1, side * side);
}

void NoObserver(const sbSGridEntity&, void*)
{
}
} // namespace

// 200 units with 2 x 3-cell footprints, each moving 30 cm and turning a little every step: the old
// footprint erased and the new one painted (holder counts and the sector manager's notifications),
// the node re-inserted in the quadtree, one grid observer told. One iteration is one simulation step.
static void BM_MoveUnitsOneStep(benchmark::State& state)
{
    World world;
    sbGridManager grid;
    grid.Init(kGrid, kGrid);
    FillSectors(grid);
    grid.AddObserver({&NoObserver, &NoObserver, &NoObserver, nullptr});
    std::vector<Unit> units(kUnits);
    for (int32_t i = 0; i < kUnits; ++i)
    {
        Unit& u = units[size_t(i)];
        u.entity = std::make_unique<weEntity>();
        u.entity->SetType(sbENTITY_FIREMAN);
        u.entity->SetGroup(2);
        u.entity->AssignUID(("unit" + std::to_string(i)).c_str());
        u.position = std::make_unique<sbCoEntityPosition>();
        u.position->Init(u.entity.get(), u.entity->GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        u.position->Link(u.entity->GetUID());
        u.entity->AddComponent(u.position.get());
        u.node = new sgGraphic();
        u.node->SetBoundingBox(mmAABB(-50, -80, 0, 50, 80, 180));
        u.node->SetUserData(reinterpret_cast<uintptr_t>(u.entity.get()));
        u.position->AttachNode(u.node);
        u.position->SetGrid(&grid);
        u.position->SetRectSize(2, 3);
        u.position->SetOccupationType(1);
        u.x = 1000.0f + float(i % 20) * 1000.0f;
        u.y = 1000.0f + float(i / 20) * 2000.0f;
        u.heading = float(i) * 0.1f;
        u.position->Place(Pose(u.x, u.y, u.heading));
        u.position->AddToGrid();
    }
    int64_t step = 0;
    for (auto _ : state)
    {
        for (Unit& u : units)
        {
            u.heading += 0.05f;
            u.x += 30.0f * std::cos(u.heading);
            u.y += 30.0f * std::sin(u.heading);
            u.position->Move(Pose(u.x, u.y, u.heading), false);
        }
        ++step;
    }
    benchmark::DoNotOptimize(grid.GetPropertiesCount());
    state.counters["units"] = kUnits;
    for (Unit& u : units)
    {
        u.position->RemoveFromGrid();
        u.position->AttachNode(nullptr);
        delete u.node;
        u.position.reset();
    }
}
BENCHMARK(BM_MoveUnitsOneStep)->Unit(benchmark::kMicrosecond);

// 1000 free-position searches around occupied cells (radius 8 cells, every cell reachable), in a
// grid with 200 units' footprints painted. One iteration is the 1000 queries.
static void BM_FindFreePosition1000(benchmark::State& state)
{
    World world;
    sbGridManager grid;
    grid.Init(kGrid, kGrid);
    FillSectors(grid);
    std::vector<std::unique_ptr<weEntity>> blockers;
    for (int32_t i = 0; i < 200; ++i)
    {
        auto e = std::make_unique<weEntity>();
        e->SetType(sbENTITY_FIREVEHICLE);
        e->SetGroup(2);
        e->AssignUID(("blocker" + std::to_string(i)).c_str());
        const int32_t cx = 8 + (i % 20) * 12;
        const int32_t cy = 8 + (i / 20) * 24;
        for (int32_t dx = -2; dx <= 2; ++dx) // 5 x 5 blocks of busy cells
            for (int32_t dy = -2; dy <= 2; ++dy)
                grid.SetCellFlag(cx + dx, cy + dy, sbCELL_OCCUPATION_2, e.get());
        blockers.push_back(std::move(e));
    }
    for (auto _ : state)
    {
        int32_t found = 0;
        for (int32_t q = 0; q < 1000; ++q)
        {
            const int32_t i = q % 200;
            const mmPnt3<float> start(float(8 + (i % 20) * 12) * 100.0f + 50.0f,
                                      float(8 + (i / 20) * 24) * 100.0f + 50.0f, 0.0f);
            mmPnt3<float> out;
            found += grid.FindFreePosition(out, start, 0, 0x30C5, &ReachAll, nullptr, 8, 1, 8);
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindFreePosition1000)->Unit(benchmark::kMicrosecond);

// A 256 x 256 grid written to a memory stream and read back (with sector data of both classes).
static void BM_SaveAndLoadGrid(benchmark::State& state)
{
    World world;
    sbGridManager grid;
    grid.Init(kGrid, kGrid);
    FillSectors(grid);
    sbGridManager loaded;
    loaded.Init(kGrid, kGrid);
    for (auto _ : state)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        kxStreamBin in;
        if (!grid.Serialize(out, 18))
        {
            state.SkipWithError("the grid was not written");
            break;
        }
        in.Attach(out.GetBuffer(), out.GetSize(), out.GetSize());
        in.SetDirection(kxSTREAM_READ);
        if (!loaded.Serialize(in, 18))
        {
            state.SkipWithError("the grid was not read back");
            break;
        }
        state.counters["bytes"] = double(out.GetSize());
    }
}
BENCHMARK(BM_SaveAndLoadGrid)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
