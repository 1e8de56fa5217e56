// The planning of one fire vehicle (8 cells long, 3 wide) across a 256 x 256 grid with scattered
// blocks, fires and heat: the raster preparation, the budgeted search steps of 2000 iterations until
// the path is found, the smoothing and output of the trajectory; and the traffic pass over 10 moving
// vehicles. Times are also given as fractions of the 40 ms simulation step (25 steps a second).
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spPFVManager.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuPath/spVehicleKinematics.h"
#include "SIMU/SimuPath/spVehicleTraffic.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kGrid = 256;
constexpr double kStepMs = 40.0;
constexpr float kHalfPi = 1.57079633f;

uint32_t s_seed = 4242;
// Returns a value from 0 to n - 1, so n must be positive. It steps a 32-bit generator that wraps
// on overflow and uses bits 16 to 30. From seed 4242 the state becomes 910374157, the shifted
// value is 13891, and a draw with n = 256 gives 67.
int32_t Draw(int32_t n) // the engine's rand() contract, explicitly seeded
{
    s_seed = s_seed * 214013u + 2531011u;
    return int32_t((s_seed >> 16) & 0x7FFF) % n;
}

// The entity's heading is a quarter turn ahead of the path heading: path heading 0 is stored as
// about 1.5708. The position and the heading are each stored in two places, which must agree.
sbSPosition Pose(float x, float y, float pathHeading)
{
    sbSPosition p;
    p.x = x;
    p.y = y;
    p.position = mmPnt3<float>(x, y, 0.0f);
    p.heading = pathHeading + kHalfPi;
    p.rotation.z = p.heading;
    return p;
}

// Owns the grid, the manager, the entities and their position components. The trucks vector only
// points to components that belong to the entities' setup, so its pointers must not be used after
// the destructor has begun.
struct Level
{
    weWorldGlobals globals{weWorldGlobals::STATICS | weWorldGlobals::UIDS};
    sbGridManager grid;
    std::unique_ptr<spPathManager> manager;
    std::vector<std::unique_ptr<sbCoEntityPosition>> positions;
    std::vector<std::unique_ptr<weEntity>> entities;
    std::vector<spCoPath*> trucks;

    Level()
    {
        // Seeding again here gives each benchmark the same map, whichever benchmarks ran before
        // it.
        s_seed = 4242;
        grid.Init(kGrid, kGrid);
        for (int32_t y = 0; y < kGrid; ++y)
            for (int32_t x = 0; x < kGrid; ++x)
                grid.GetCell(x, y)->vehicleSector = 1;
        // Sets a flag on a square of cells and keeps the flags already there. Squares may hang
        // over the edge, for example starting at -3, so cells that GetCell does not find are
        // skipped.
        auto mark = [this](int32_t x0, int32_t y0, int32_t size, uint16_t flag) {
            for (int32_t y = y0; y < y0 + size; ++y)
                for (int32_t x = x0; x < x0 + size; ++x)
                    if (sbCell* cell = grid.GetCell(x, y))
                        cell->flags |= flag;
        };
        // The squares are 2 to 7 cells wide and may overlap.
        for (int32_t i = 0; i < 260; ++i) // buildings
            mark(Draw(kGrid), Draw(kGrid), 2 + Draw(6), sbCELL_BLOCKED);
        for (int32_t i = 0; i < 40; ++i) // fires with their heat round them
        {
            const int32_t x = Draw(kGrid), y = Draw(kGrid), size = 2 + Draw(4);
            // The heat square reaches 3 cells beyond the fire on each side. A fire of size 4 at
            // 100 covers cells 100 to 103, its heat 97 to 106, so burning cells carry both flags.
            mark(x - 3, y - 3, size + 6, sbCELL_FIRE_ZONE_2);
            mark(x, y, size, sbCELL_FIRE_ZONE_1);
        }
        // Clears cells 10 to 29 and 226 to 245 on both axes. With cells of 100 units, the start at
        // 2000 lies in cell 20 and the goal at 23600 in cell 236. This must follow the marking, or
        // a block could cover either end.
        for (int32_t y = 10; y < 30; ++y) // room for the start and the goal
            for (int32_t x = 10; x < 30; ++x)
            {
                grid.GetCell(x, y)->flags = 0;
                grid.GetCell(x + 216, y + 216)->flags = 0;
            }
        // Runs after all flags are final, so that no cell is changed after its pixel has been
        // updated.
        for (int32_t y = 0; y < kGrid; ++y)
            for (int32_t x = 0; x < kGrid; ++x)
                grid.UpdatePixel(x, y);
        manager = std::make_unique<spPathManager>();
        manager->Create();
        // The manager receives a pointer to the grid, so the grid must be complete here and must
        // outlive the manager.
        manager->LevelCreate(0, nullptr, &grid);
    }
    // The order matters: the manager removes its components while the entities still exist, then
    // the entities go, then the positions they point to. The manager is released last, before the
    // grid is destroyed as a member.
    ~Level()
    {
        for (auto& entity : entities)
            manager->DestroyComponents(entity.get());
        entities.clear();
        positions.clear();
        manager->LevelRelease(0);
        manager->Release();
        manager.reset();
    }
    // Creates a vehicle 3 cells wide and 8 long with a pending request to drive to the goal. It
    // does not plan: the caller runs Prepare and Compute, or supplies a manoeuvre itself. The
    // returned pointer is valid as long as the Level.
    spCoPath* Truck(const sbSPosition& pose, const mmPnt3<float>& goal)
    {
        auto entity = std::make_unique<weEntity>();
        entity->SetType(sbENTITY_FIREVEHICLE);
        entity->SetGroup(2);
        // Numbering by the entities made so far gives distinct names: truck0, truck1 and so on.
        entity->AssignUID(("truck" + std::to_string(entities.size())).c_str());
        auto position = std::make_unique<sbCoEntityPosition>();
        position->Init(entity.get(), nullptr, weCOMP_SB_ENTITY_POSITION);
        position->Place(pose);
        position->SetRectSize(3, 8);
        // The entity gets a plain pointer; ownership stays with the unique_ptr, which moves into
        // positions below. Moving it does not move the component, so the pointer remains valid.
        entity->AddComponent(position.get());
        manager->CreateComponents(entity.get(), entity->GetPropertySet());
        manager->OnEntityEnterLevel(0, entity.get());
        // The cast is unchecked and relies on CreateComponents having added a path component for
        // this entity type.
        auto* truck = static_cast<spCoPath*>(entity->GetComponent(weCOMP_SP_PATH));
        truck->SetCellSize(3, 8);
        spCostSet& costs = truck->GetCostSet(spMOVE_CLASSIC);
        costs.costs[1].cost = 30.0f; // "_VEHICLE"
        costs.costs[3].cost = 20.0f; // "_FIRE"
        costs.costs[4].cost = 5.0f;  // "_HEAT"
        costs.costs[5].cost = 3.0f;  // "_CONFORT"
        truck->SetRequest(pose, goal, 0.0f);
        positions.push_back(std::move(position));
        entities.push_back(std::move(entity));
        trucks.push_back(truck);
        return truck;
    }
    spPFVManager& Planning() { return manager->GetCalculator()->GetPlanning(); }
};

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Prepares the same request again in each iteration. The share is the mean time over the 40 ms
// step: a mean of 2 ms gives 5 percent.
void BM_Prepare(benchmark::State& state)
{
    Level level;
    spCoPath* truck = level.Truck(Pose(2000.0f, 2000.0f, 0.0f), mmPnt3<float>(23600.0f, 23600.0f, 0.0f));
    double total = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        level.Planning().Prepare(truck);
        total += Ms(std::chrono::steady_clock::now() - t0);
    }
    state.counters["step%"] = 100.0 * total / double(state.iterations()) / kStepMs;
}
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond);

// One whole planning: Prepare, then budgeted steps until found. The first step also sets the costs,
// clears the search and sets the goals; the last one also smooths and writes the trajectory; the
// steps between are the plain budgeted ones (mean and worst).
void BM_BudgetedSearch(benchmark::State& state)
{
    Level level;
    spCoPath* truck = level.Truck(Pose(2000.0f, 2000.0f, 0.0f), mmPnt3<float>(23600.0f, 23600.0f, 0.0f));
    double worst = 0.0, sum = 0.0, first = 0.0;
    int64_t steps = 0, runs = 0, found = 0;
    size_t lattice = 0, manoeuvres = 0;
    for (auto _ : state)
    {
        // Prepare has its own benchmark, so it is kept out of this time.
        state.PauseTiming();
        level.Planning().Prepare(truck);
        state.ResumeTiming();
        int32_t result = spPFVManager::RUNNING;
        int64_t n = 0;
        // The limit on calls ends a search that never finishes; such a run is still RUNNING and
        // does not count as found.
        while (result == spPFVManager::RUNNING && n < 100000)
        {
            const auto t0 = std::chrono::steady_clock::now();
            result = level.Planning().Compute(truck);
            const double ms = Ms(std::chrono::steady_clock::now() - t0);
            ++n;
            // Sorts the calls into three kinds: the first is summed separately, those that leave
            // the search running feed the mean and worst, and the final one enters neither sum.
            // Its cost appears only in the benchmark's overall time.
            if (n == 1)
                first += ms;
            else if (result == spPFVManager::RUNNING)
            {
                worst = std::max(worst, ms);
                sum += ms;
                ++steps;
            }
        }
        ++runs;
        found += result == spPFVManager::FOUND;
        // Overwritten by each run, so the counters show the sizes from the last one.
        lattice = level.Planning().GetLatticePath().size();
        manoeuvres = truck->GetManoeuvres().size();
    }
    // A search without middle steps would otherwise divide by zero.
    const double mean = steps ? sum / double(steps) : 0.0;
    // Adds back the first and last call of each run, which steps leaves out. A run of 12 calls
    // counts 10 middle steps, and 10 + 2 gives 12 again.
    state.counters["steps"] = double(steps + 2 * runs) / double(runs);
    state.counters["first_step%"] = 100.0 * first / double(runs) / kStepMs;
    state.counters["step_ms"] = mean;
    state.counters["step%"] = 100.0 * mean / kStepMs;
    state.counters["worst_step%"] = 100.0 * worst / kStepMs;
    state.counters["found"] = double(found) / double(runs);
    state.counters["lattice"] = double(lattice);
    state.counters["manoeuvres"] = double(manoeuvres);
}
BENCHMARK(BM_BudgetedSearch)->Unit(benchmark::kMillisecond);

// Smoothing and output of the lattice path found above.
void BM_Smoothing(benchmark::State& state)
{
    Level level;
    spCoPath* truck = level.Truck(Pose(2000.0f, 2000.0f, 0.0f), mmPnt3<float>(23600.0f, 23600.0f, 0.0f));
    level.Planning().Prepare(truck);
    int32_t result = spPFVManager::RUNNING;
    // The search is finished before the timing starts, so that a complete lattice path is
    // available.
    while (result == spPFVManager::RUNNING)
        result = level.Planning().Compute(truck);
    // Taken as a copy, so each iteration smooths the same input whatever the planner does with its
    // own list.
    const std::vector<PFVPos> lattice = level.Planning().GetLatticePath();
    spPFVSmoother& smoother = level.Planning().GetSmoother();
    const mmPnt3<float>& at = truck->GetPathPosition();
    // Shifts the truck's position back by half a 100-unit cell on both axes; x = 2000 becomes
    // 1950.
    const PFVPoint2 origin{at.x - 50.0f, at.y - 50.0f};
    double total = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        // The four stages run in this order because each works on what the one before has left in
        // the smoother or the planner. The 800 is the vehicle's length, 8 cells of 100 units.
        smoother.BuildPointLists(lattice, origin, truck->GetHeading(), 100.0f, 800.0f);
        smoother.Follow(origin, truck->GetHeading(), 100.0f, 800.0f);
        smoother.BuildElements(100.0f);
        level.Planning().OutputTrajectory(truck);
        total += Ms(std::chrono::steady_clock::now() - t0);
    }
    state.counters["step%"] = 100.0 * total / double(state.iterations()) / kStepMs;
    state.counters["lattice"] = double(lattice.size());
    state.counters["manoeuvres"] = double(truck->GetManoeuvres().size());
}
BENCHMARK(BM_Smoothing)->Unit(benchmark::kMillisecond);

// The traffic pass over 10 vehicles driving side by side across the grid, 12 cells apart.
void BM_TrafficPass(benchmark::State& state)
{
    Level level;
    for (int32_t i = 0; i < 10; ++i)
    {
        // Rows from y = 3000 to 13800, 1200 units apart, which is 12 cells.
        const float y = 3000.0f + float(i) * 1200.0f;
        spCoPath* truck = level.Truck(Pose(1500.0f, y, 0.0f), mmPnt3<float>(24000.0f, y, 0.0f));
        spManoeuvre m;
        // Gives the vehicle a ready-made straight drive to x = 23000, so no search is needed
        // before it can move.
        spManoeuvre::Straight(m, truck->GetPathPosition(), mmPnt3<float>(23000.0f, y, 0.0f), true);
        truck->GetManoeuvres().push_back(m);
        truck->SetPathState(spPATH_LIVE);
        truck->StartAtFullSpeed();
        // The prediction is made by hand because this benchmark calls the traffic pass directly
        // and never the manager's Update.
        spVehicleKinematics::Predict(*truck, -1, 0.04f);
    }
    spVehicleTraffic& traffic = *level.manager->GetTraffic();
    double total = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        traffic.Update(level.manager->GetRegistered(), 0.04f);
        total += Ms(std::chrono::steady_clock::now() - t0);
    }
    state.counters["moving"] = double(traffic.GetMoving().size());
    state.counters["step%"] = 100.0 * total / double(state.iterations()) / kStepMs;
}
BENCHMARK(BM_TrafficPass)->Unit(benchmark::kMicrosecond);

// One step of 10 moving vehicles: the traffic pass and their movement (prediction refreshed when
// used up).
void BM_TrafficAndMovement(benchmark::State& state)
{
    Level level;
    for (int32_t i = 0; i < 10; ++i)
    {
        const float y = 3000.0f + float(i) * 1200.0f;
        spCoPath* truck = level.Truck(Pose(1500.0f, y, 0.0f), mmPnt3<float>(24000.0f, y, 0.0f));
        spManoeuvre m;
        spManoeuvre::Straight(m, truck->GetPathPosition(), mmPnt3<float>(23000.0f, y, 0.0f), true);
        truck->GetManoeuvres().push_back(m);
        truck->SetPathState(spPATH_LIVE);
        truck->StartAtFullSpeed();
    }
    float time = 0.0f;
    for (auto _ : state)
    {
        // Time advances by one 40 ms step per iteration, in seconds, and the frame's step and
        // simulated time stay consistent with it.
        time += 0.04f;
        cglSFrameInfo step{};
        step.dt = step.step = 0.04f;
        step.simulatedTime = time;
        level.manager->Update(&step);
        // The first truck stands for all ten, which have equally long straight drives. Once it has
        // no manoeuvre left, further iterations would time standing vehicles, so the result is
        // rejected.
        if (!level.trucks[0]->HasManoeuvres())
            state.SkipWithError("the vehicles arrived: too many iterations");
    }
}
// The iteration count is fixed because the vehicles use up their road: 400 steps of 0.04 s are 16
// simulated seconds. Letting the library choose the count could run past the arrival.
BENCHMARK(BM_TrafficAndMovement)->Unit(benchmark::kMicrosecond)->Iterations(400);
} // namespace

BENCHMARK_MAIN();
