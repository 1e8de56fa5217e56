// One blast (sacCoExplosion::Explode) in a crowded yard: 800 items on a 50 cm lattice around the
// barrel, inside its 1000 cm radius, with a line-of-sight hook that walks a 200-step ray (a stand-in
// for the scene's cost). The candidates that share a direction share a test: the counter "tests"
// is the number of lines of sight one blast asks, beside "candidates".
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// 800 items in 40 columns make 20 rows, so the lattice spans x from 4000 to 5950 and y from 4500
// to 5450.
constexpr int32_t kItems = 800;
constexpr int32_t kColumns = 40;
constexpr float kSpacing = 50.0f;

// Answers true for every pair of points and leaves the output pointers unwritten. The sum goes to
// DoNotOptimize, or the compiler could drop the loop and the ray would cost nothing.
bool RayWalk(const mmPnt3<float>& a, const mmPnt3<float>& b, float, bool, mmPnt3<float>*, sgINode**, void*)
{
    float sum = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        const float t = static_cast<float>(i) / 200.0f;
        sum += a.x + (b.x - a.x) * t;
    }
    benchmark::DoNotOptimize(sum);
    return true;
}

// Members are destroyed in reverse order: the components go before the entities they were added
// to, and the grid and the world statics outlive both.
struct Yard
{
    weWorldGlobals statics{weWorldGlobals::STATICS | weWorldGlobals::UIDS};
    sbGridManager grid;
    std::vector<std::unique_ptr<weEntity>> entities;
    std::vector<std::unique_ptr<weComponent>> components;
    sacCoExplosion* explosion = nullptr;

    Yard()
    {
        grid.Init(100, 100);
        sbGetHooks().lineOfSight = &RayWalk;
        weEntity* barrel = Entity("barrel", 5000.0f, 5000.0f);
        // The entity is given a raw pointer while components keeps the ownership; explosion stays
        // valid as long as the yard does.
        auto owned = std::make_unique<sacCoExplosion>();
        owned->Init(barrel, barrel->GetPropertySet(), weCOMP_SAC_EXPLOSION);
        barrel->AddComponent(owned.get());
        explosion = owned.get();
        components.push_back(std::move(owned));
        // Item 420 is column 20, row 10, which is (5000, 5000), the barrel's own place.
        for (int32_t i = 0; i < kItems; ++i)
        {
            const float x = 4000.0f + kSpacing * static_cast<float>(i % kColumns);
            const float y = 4500.0f + kSpacing * static_cast<float>(i / kColumns);
            Entity(("item" + std::to_string(i)).c_str(), x, y);
        }
    }
    // The hook is global, so it is cleared here and does not outlast the yard.
    ~Yard() { sbGetHooks().lineOfSight = nullptr; }

    // The returned pointer stays good as entities grows, since the vector moves its unique_ptrs
    // and not the entities themselves.
    weEntity* Entity(const char* name, float x, float y)
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(sbENTITY_ITEM);
        entity->SetGroup(2);
        entity->AssignUID(name);
        auto position = std::make_unique<sbCoEntityPosition>();
        position->Init(entity.get(), entity->GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        position->Link(entity->GetUID());
        sbSPosition pose;
        pose.x = x;
        pose.y = y;
        pose.position = mmPnt3<float>(x, y, 0.0f);
        // Pose, footprint and grid are set before AddToGrid, which takes no arguments and has only
        // the component's own state to work from.
        position->Place(pose);
        position->SetRectSize(1, 1);
        position->SetGrid(&grid);
        entity->AddComponent(position.get());
        position->AddToGrid();
        components.push_back(std::move(position));
        entities.push_back(std::move(entity));
        return entities.back().get();
    }
};

// The yard is built outside the timed loop. Each iteration starts with an empty set, whose making
// and freeing are timed with the blast; both counters describe the last blast.
void BM_Blast(benchmark::State& state)
{
    Yard yard;
    size_t candidates = 0;
    for (auto _ : state)
    {
        sbEntitySet reached;
        yard.explosion->Explode(reached);
        candidates = reached.size();
        benchmark::DoNotOptimize(reached);
    }
    state.counters["tests"] = static_cast<double>(yard.explosion->GetLastTestCount());
    state.counters["candidates"] = static_cast<double>(candidates);
}
} // namespace

BENCHMARK(BM_Blast)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
