// One simulation tick ("Simu" task, a 40 ms step) over a level of 5 000 entities of mixed types:
// firemen, vehicles, civilians, animated and plain items, static items, waypoints, triggers, lights
// and sounds, each with the components the simulation manager gives it and in the level grid. Each
// tick counts down the active entities (items on countdowns that run out and are re-armed, units
// whose one-tick damage flag is cleared, entries of other kinds left alone), processes the simulation
// events a consumer read, and runs the sub-managers, which are still mostly empty. The per-tick cost
// is reported against the 40 ms step (the label gives the share of the step one tick takes, in %).
// Also: the whole level leaving entity by entity, and arming its active entities. All three must stay
// linear in the entity count (one entity in sixteen is a trigger zone, so a step that tests
// every zone for every entity shows as quadratic): each is fitted to c * N over sizes 1 250 to 10 000.
// The work itself is measured exactly by counting instructions (valgrind --tool=callgrind with
// --toggle-collect on swSimuManager::Update, or on OnEntityLeaveLevel and OnEntityEnterLevel): it
// doubles from 5 000 to 10 000 entities. Times can grow faster: each actor's step reads a cache line
// or two of each of a dozen objects (its entity, its components, its capacity set, its path, its
// animation queue; each object starts on a cache line with the members a step reads grouped first),
// about 5 MB a tick at 10 000 entities, and where the cache this process gets is smaller than that
// (a shared or virtual machine), the larger level waits on memory. Add --toggle-collect's companion
// --cache-sim=yes (with --LL set to the cache size in question) to count those lines. Other load on
// the machine only adds time: compare the fastest of several repetitions (--benchmark_repetitions).
//
// Levels of every size are alike but for their extent: the grid is sized to the entity count so that
// every entity lies on it at the same density (three cells apart), and the tick is timed over whole
// countdown cycles, so that every size runs the same share of active entities.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSimuEvents.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/support/tsSimuLevel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int32_t kSpacing = 3;       // cells between neighbouring entities
constexpr double kStepSeconds = 0.04; // the "Simu" step
constexpr int32_t kEventsPerTick = 20;
constexpr int32_t kCycleTicks = 16;   // the longest countdown: every cycle runs out all countdowns

// Entities a row: the level is square.
int32_t PerRow(int32_t count)
{
    int32_t perRow = 1;
    while (perRow * perRow < count)
        ++perRow;
    return perRow;
}
// Cells a side: every entity on the grid, with a border of kSpacing cells all round.
uint32_t GridSide(int32_t count)
{
    return uint32_t(PerRow(count) * kSpacing + kSpacing);
}

// The mix of a large level, by share of the entity count.
constexpr uint16_t kTypes[] = {sbENTITY_FIREMAN, sbENTITY_FIREMAN,     sbENTITY_FIREVEHICLE, sbENTITY_CIVIL,
                               sbENTITY_CIVIL,   sbENTITY_ITEM,        sbENTITY_ITEM,        sbENTITY_ITEM,
                               sbENTITY_ITEM,    sbENTITY_STATIC_ITEM, sbENTITY_STATIC_ITEM, sbENTITY_STATIC_ITEM,
                               sbENTITY_WAYPOINT, sbENTITY_TRIGGER,    sbENTITY_LIGHT,       sbENTITY_SOUND};

sbSPosition Pose(float x, float y)
{
    sbSPosition p;
    p.x = x;
    p.y = y;
    p.position = mmPnt3<float>(x, y, 0.0f);
    return p;
}

// Units and civilians alive and fit, as their classes make them in a real level: without life points
// or stamina every one of them would die on the first tick and the tick would then pass over corpses.
void GiveLife(weEntity* entity)
{
    auto* damage = static_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    auto* capacity = static_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
    if (!damage)
        return;
    damage->SetMaxLifePoints(100.0f);
    damage->SetLifePoints(100.0f);
    if (sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr)
        set->staminaPoints = 100.0f;
}

// The world statics, a scratch working folder (the empty mission is read from it), the simulation
// manager and a level layer of `count` entities in the grid.
struct Level
{
    weWorldGlobals globals{weWorldGlobals::STATICS | weWorldGlobals::UIDS}; // first in, last out
    std::string folder;
    std::filesystem::path previous;
    uint32_t gridSize = 0;
    tsSimuLevel level; // the simulation manager on level layer 0, gridSize cells a side
    swSimuManager* simu = nullptr; // the level's
    std::vector<std::unique_ptr<weEntity>> entities;
    std::vector<sacCoDamageState> damage;
    uint32_t consumer = 0;
    const wbEvent* lastRead = nullptr;

    explicit Level(int32_t count) : gridSize(GridSide(count)), damage(static_cast<size_t>(count))
    {
        char tmpl[] = "/tmp/swtickbench_XXXXXX";
        folder = ::mkdtemp(tmpl);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        level.Open(gridSize);
        simu = level.GetSimu();

        const int32_t perRow = PerRow(count);
        const float cell = 100.0f, spacing = kSpacing * cell;
        for (int32_t i = 0; i < count; ++i)
        {
            auto entity = std::make_unique<weEntity>();
            entity->SetType(kTypes[size_t(i) % std::size(kTypes)]);
            entity->SetGroup(2);
            std::string name = "e";
            name += std::to_string(i);
            entity->AssignUID(name.c_str());
            if (entity->GetType() == sbENTITY_ITEM && (i / int32_t(std::size(kTypes))) % 2)
                entity->SetFeatureFlags(weFEATURE_ANIMATED); // half the items are animated
            simu->CreateComponents(entity.get(), entity->GetPropertySet());
            GiveLife(entity.get());
            // Spread over the grid, kSpacing cells apart, away from the border.
            const sbSPosition pose = Pose(spacing + float(i % perRow) * spacing + cell / 2,
                                          spacing + float(i / perRow) * spacing + cell / 2);
            auto* position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
            if (!position)
                position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
            if (position)
                position->Place(pose);
            simu->OnEntityEnterLevel(0, entity.get());
            entities.push_back(std::move(entity));
        }
        consumer = sbSimuEvents::s_Get()->AllocConsumer();
        Arm();
    }

    ~Level()
    {
        Leave();
        for (auto& entity : entities)
            simu->DestroyComponents(entity.get());
        level.Close();
        simu = nullptr;
        entities.clear();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }

    // The active entities: items count down 1 to 16 ticks (kinds 2 and 4), units carry their one-tick
    // damage flag (kind 5), civilians wait to be moved out (kind 10, untouched by the tick).
    void Arm()
    {
        sacActiveEntityList& active = simu->GetActorManager()->GetActiveEntityList();
        for (size_t i = 0; i < entities.size(); ++i)
        {
            weEntity* entity = entities[i].get();
            switch (entity->GetType())
            {
            case sbENTITY_ITEM:
                active.Add(entity, (i & 1) ? sacACTIVE_COUNTDOWN : sacACTIVE_COUNTDOWN_2, intptr_t(1 + i % 16));
                break;
            case sbENTITY_FIREMAN:
            case sbENTITY_FIREVEHICLE:
                damage[i].SetDamagedThisTick(1);
                active.Add(entity, sacACTIVE_DAMAGED, reinterpret_cast<intptr_t>(&damage[i]));
                break;
            case sbENTITY_CIVIL:
                active.Add(entity, sacACTIVE_MOVE_OUT, 0);
                break;
            default:
                break;
            }
        }
    }

    // A consumer reads every event queued since its last read (so that the tick can purge them).
    void ReadEvents()
    {
        wbEventStack& stack = sbSimuEvents::s_Get()->GetStack();
        for (const wbEvent* e = stack.GetNext(consumer, nullptr); e; e = stack.GetNext(consumer, e))
            benchmark::DoNotOptimize(e);
    }

    void Leave()
    {
        for (auto& entity : entities)
            simu->OnEntityLeaveLevel(0, entity.get());
    }
    void Enter()
    {
        for (auto& entity : entities)
            simu->OnEntityEnterLevel(0, entity.get());
    }
};

void BM_SimuTick(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    Level level(count);
    cglSFrameInfo step{0.04f, 0.04f, 0, 0.0f, 0.0f, 1.0f, 0};
    sbSimuEvents* events = sbSimuEvents::s_Get();
    sacActiveEntityList& active = level.simu->GetActorManager()->GetActiveEntityList();
    const size_t armed = active.GetCount();
    int64_t ticks = 0;
    std::chrono::steady_clock::duration spent{};
    // An iteration is a whole countdown cycle: every countdown runs out within it, and all are re-armed
    // after it outside the timing, so each cycle starts from the same active entities.
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t t = 0; t < kCycleTicks; ++t)
        {
            // Events of the last step, read by their consumer before the tick purges them.
            for (int32_t e = 0; e < kEventsPerTick; ++e)
                events->PushEvent(sbSIMU_EVENT_REMOVE_ENTITY, 0, 5000000 + e, "NONAME");
            level.ReadEvents();
            level.simu->Update(&step);
            ++step.stepCounter;
        }
        spent += std::chrono::steady_clock::now() - start;
        ticks += kCycleTicks;
        state.PauseTiming();
        active.Clear();
        level.Arm();
        state.ResumeTiming();
    }
    state.counters["entities"] = count;
    state.counters["active"] = double(armed); // at the start of every cycle
    // One tick's time (the iteration is a cycle of kCycleTicks ticks).
    state.counters["tick"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Share of the 40 ms step one tick takes, a plain percentage (counters would print it as a time).
    if (ticks > 0)
    {
        const double perTick = std::chrono::duration<double>(spent).count() / double(ticks);
        char label[64];
        std::snprintf(label, sizeof label, "step share %.3f%%", 100.0 * perTick / kStepSeconds);
        state.SetLabel(label);
    }
    state.SetComplexityN(count);
}
// Fitted against a linear cost (oN): one cycle's time (kCycleTicks ticks) per entity.
BENCHMARK(BM_SimuTick)->Arg(1250)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// A whole level leaving and entering again entity by entity, expected linear in the entity count: the
// component lists neither search nor allocate per entity and do not grow from one pass to the next,
// an entity's components are found in a block inside the entity, and an entity placed in or taken
// from the grid is tested only by the trigger zones near it or holding it. The check is O(N): the times of
// the four sizes are fitted to c * N (the BigO row gives c per entity) and the RMS row gives how far
// they stray from that line; a step that searches or sorts shows as a large RMS and as a 10 000-entity
// time above twice the 5 000-entity one.
void BM_LevelLeaveAndEnter(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    Level level(count);
    for (auto _ : state)
    {
        level.Leave();
        benchmark::DoNotOptimize(level.simu->GetEntityPositions().size());
        level.Enter();
    }
    state.counters["entities"] = count;
    state.SetComplexityN(count);
}
// Fitted against a linear cost (oN): the RMS row tells how far the figures stray from it.
BENCHMARK(BM_LevelLeaveAndEnter)->Arg(1250)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Arming the active entities of a whole level (each Add refuses a second entry of its entity and
// kind), expected linear in the entity count.
void BM_ArmActiveEntities(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    Level level(count);
    sacActiveEntityList& active = level.simu->GetActorManager()->GetActiveEntityList();
    for (auto _ : state)
    {
        state.PauseTiming();
        active.Clear();
        state.ResumeTiming();
        level.Arm();
        level.Arm(); // every second Add is refused
        benchmark::DoNotOptimize(active.GetCount());
    }
    state.counters["entities"] = count;
    state.counters["active"] = active.GetCount();
    state.SetComplexityN(count);
}
BENCHMARK(BM_ArmActiveEntities)->Arg(1250)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
} // namespace

BENCHMARK_MAIN();
