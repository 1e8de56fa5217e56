// One simulation step of a mission-scale level, as the running game takes it: the scheduler's fixed
// step tasks ("World", "IA", "ScriptSim", "Simu") run one after the other on the whole game (the
// application and its controller, headless) with the level written by the level generator
// (tools/levelgen, lgMissionScale.h) in the benchmark's own scratch folder: at size 100 a grid of
// 320 x 320 cells, 8 buildings, 400 hot points of which a quarter burn, 100 smoke points, a wind, 40
// units under orders and 100 civilians; sizes 25, 50 and 200 hold a quarter, half and double of it.
//
// Each size runs the same stretch of play: the level loaded, its units given their orders, then 200
// timed steps (8 s of game time) from the first, which takes the orders (every walk and drive
// planned at once): "worst" is the dearest step, the mean is the benchmark's time. The split comes from the
// profiler's scopes in the stages (the console's statistics show the same nodes in the game):
// "fire" (the fire manager), "paths" (the path manager: walks, cell legs, vehicle traffic),
// "planning" (the vehicles' path planning, wherever it is asked for), "actors" (the actor manager's
// units and civilians), "triggers", "ia" (the IA manager: decisions, commands, path requests),
// "scripts" (the script manager's step), "world" (the entity events and the game manager), in ms a
// step, each without the stages met inside it; "step" is the whole step and "share" its part of the 40 ms step, in %.
//
// The aim: a step under 4 ms at size 100, and at size 200 under 2.2 times the cost at size 100. On a
// shared machine the wall clock is noisy: the instruction counts of callgrind are the linearity
// check, collecting only inside the step:
//   valgrind --tool=callgrind --toggle-collect='*RunFixedStep*' bench_amaPlayStepBench
//       --benchmark_filter=BM_PlayStep/100   (on one line)
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglSClientSlot.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/proBase.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "tools/levelgen/lgMissionScale.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kTimedSteps = 200;
constexpr double kStepMs = 40.0;
constexpr uint32_t kSeed = 20061;

// The stages and the profiler scope each is read from.
struct Stage
{
    const char* counter;
    const char* scope;
};
constexpr Stage kStages[] = {
    {"fire", "sfiFireManager::Update"},       {"paths", "spPathManager::Update"},
    {"actors", "sacActorManager::Update"},    {"triggers", "sacActorManager::Triggers"},
    {"ia", "iawIAManager::UpdateActors"},     {"scripts", "ascScriptManager::UpdateSim"},
    {"world", "awdWorldManager::UpdateStep"}, {"planning", "spPathCalculator::NewPath"},
};

const Stage* StageOf(const char* scope)
{
    for (const Stage& stage : kStages)
        if (!std::strcmp(stage.scope, scope))
            return &stage;
    return nullptr;
}

// The milliseconds each stage took since profiling began, by counter: a stage met inside another
// (the triggers in the actor manager, the vehicles' planning in the IA or the path manager) counts
// for itself only.
void SumStages(const proBase* node, const Stage* within, std::map<std::string, double>& totals)
{
    for (const proBase* child = node->GetFirstChild(); child; child = child->GetNextSibling())
    {
        const Stage* stage = StageOf(child->GetName());
        if (stage)
        {
            totals[stage->counter] += double(child->GetTotalTime());
            if (within)
                totals[within->counter] -= double(child->GetTotalTime());
        }
        SumStages(child, stage ? stage : within, totals);
    }
}

// One fixed step through the scheduler's task list: the fixed-step tasks, in their order, with the
// record the scheduler hands them. Kept out of line: callgrind collects inside it.
__attribute__((noinline)) void RunFixedStep(cglScheduler& scheduler, float& simulated)
{
    const int32_t counter = scheduler.GetStepCount() + 1;
    scheduler.SetStepCount(counter);
    simulated += scheduler.GetStep();
    const cglSFrameInfo fixed{scheduler.GetStep(), scheduler.GetStep(), counter, simulated, simulated, 1.0f, 0};
    for (int32_t i = 0; i < scheduler.GetTaskCount(); ++i)
        if (const cglSClientSlot* slot = scheduler.GetTask(i); slot->enabled && slot->fixedStep && slot->callback)
        {
            const cglTaskCallback callback = slot->callback; // a task may change the list
            callback(&fixed, slot->context);
        }
}

// The scratch folder with the level of one size, the game on it and the orders given.
struct Game
{
    fs::path folder, previous;
    std::unique_ptr<amaMainApplication> application;
    amaMainController* controller = nullptr;
    cglScheduler* scheduler = nullptr;
    std::string error;

    explicit Game(double scale)
    {
        char pattern[] = "/tmp/brigade_playstep_XXXXXX";
        if (!::mkdtemp(pattern))
        {
            error = "no scratch folder";
            return;
        }
        folder = pattern;
        previous = fs::current_path();
        if (!mrFillWorkFolder(BRIGADE_DATA_FOLDER, folder.string()))
        {
            error = "the data could not be copied";
            return;
        }
        fs::current_path(folder);
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ::setenv("ALSOFT_DRIVERS", "null", 0);
        if (!lgWriteMissionScale(scale, error))
            return;
        application = std::make_unique<amaMainApplication>();
        const char* argv[] = {"brigade"};
        application->LibInit(1, argv);
        application->InitOverlays();
        wbGlobalSettings::s_Get()->Set("UseMenu", "0");
        application->InitMainController();
        controller = application->GetController();
        scheduler = controller ? controller->GetScheduler() : nullptr;
        if (!scheduler || !controller->LoadLevel(lgMISSION_SCALE_LEVEL, 1))
        {
            error = "the level could not be loaded";
            scheduler = nullptr;
            return;
        }
        sbSimUtil::s_SetSeed(kSeed);
        sbSimuSettings::s_Get()->runMode = 0;
        awdWorldManager* world = controller->GetWorldManager();
        world->SetPause(false);
        for (const mrOrder& order : lgMissionScaleOrders(scale))
            mrGiveOrder(world, order);
    }
    ~Game()
    {
        application.reset();
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
        std::error_code ec;
        if (!previous.empty())
            fs::current_path(previous, ec);
        if (!folder.empty())
            fs::remove_all(folder, ec);
    }
};

void BM_PlayStep(benchmark::State& state)
{
    const double scale = double(state.range(0)) / 100.0;
    Game game(scale);
    if (!game.scheduler)
    {
        state.SkipWithError(game.error.c_str());
        return;
    }
    float simulated = 0.0f;
    // Walkers that move during the timed steps: the level is alive, not standing still.
    const spPathManager* paths = game.controller->GetWorldManager()->GetSimuManager()->GetPathManager();
    std::vector<mmPnt3<float>> before;
    for (const spCoPath* path : paths->GetRegistered())
        before.push_back(path->GetPosition());
    proBase::s_Enable();
    std::chrono::steady_clock::duration spent{}, worst{};
    int64_t steps = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        RunFixedStep(*game.scheduler, simulated);
        const auto took = std::chrono::steady_clock::now() - start;
        spent += took;
        worst = std::max(worst, took);
        ++steps;
    }
    std::map<std::string, double> totals;
    SumStages(proBase::s_GetRoot(), nullptr, totals);
    proBase::s_Disable();
    proBase::s_Shutdown();
    int32_t moved = 0;
    for (size_t i = 0; i < before.size() && i < paths->GetRegistered().size(); ++i)
    {
        const mmPnt3<float>& now = paths->GetRegistered()[i]->GetPosition();
        moved += now.x != before[i].x || now.y != before[i].y;
    }
    state.counters["walkers"] = double(before.size());
    state.counters["moved"] = moved;
    const double stepMs = std::chrono::duration<double, std::milli>(spent).count() / double(steps);
    for (const Stage& stage : kStages)
        state.counters[stage.counter] = totals[stage.counter] / double(steps);
    state.counters["step"] = stepMs;
    state.counters["worst"] = std::chrono::duration<double, std::milli>(worst).count();
    state.counters["share"] = 100.0 * stepMs / kStepMs;
    const lgMissionScaleCounts c = lgMissionScaleCountsFor(scale);
    char label[128];
    std::snprintf(label, sizeof label, "grid %d, %d hot, %d units, %d civilians (ms a step)", c.gridSide, c.hotPoints,
                  c.units, c.civilians);
    state.SetLabel(label);
}
BENCHMARK(BM_PlayStep)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Iterations(kTimedSteps)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
