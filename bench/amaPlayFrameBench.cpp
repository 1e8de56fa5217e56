// One frame of the running game on the demo level, as a player pays it: the whole game started as
// "brigade -load mission_demo.level" on the offscreen device (SDL offscreen, Mesa's llvmpipe) at
// 800 x 600 in a scratch copy of the data (its briefing movie left out, so that the mission starts at
// once). The mission is played on a fast clock until the station's truck has let its crew out at its
// end location, the play camera glides to the truck, whose crew stands by the burning house, and the
// clock goes back to its own pace; then 300 timed frames of the scheduler's loop (controller->Frame():
// the fixed step when one falls due, the per-frame tasks, the drawing and the present), with the
// programmable path (argument 1) and the fixed-function path (argument 0, no pixel or vertex shaders).
// The timed frames must be frames of play: the play view (no page, no fade), the mission running, the
// house burning with its smoke drawn, the crew out of the truck and the truck and the fire in front of
// the camera; the run stops with an error otherwise, rather than measuring something else.
// BRIGADE_PLAYFRAME_SHOT=<file.png> writes the middle timed frame to that file, to look at. A profiler
// can see the timed frames alone: under callgrind (--instr-atstart=no) the instrumentation runs only
// over them, and with BRIGADE_PERF_CONTROL=<fifo> "enable" and "disable" are written to that fifo
// around them (perf record --control=fifo:<fifo> -D -1).
//
// "frame" is the median frame and "mean" the benchmark's time; "cpu" is the main thread's processor
// time a frame (what the game and the driver's calls cost on it, without llvmpipe's rasteriser
// threads and without the time it waits for them); "driver" is the part of "cpu" spent inside the GL
// driver's working calls (draws, clears, flushes, uploads, the swap: llvmpipe does its vertex work,
// set-up and binning there, on this thread) and "game" the rest, the game's own work, split by
// sampling the thread on its processor clock at the kernel's tick ("samples" counts them over the
// timed frames); "sections" counts the profiler's openings a frame
// and "grownKiB" what the process's resident memory grew over the timed frames (a leak or a list
// growing every frame shows there).
// The split comes from the profiler's sections (the console's statistics show the same nodes in the
// game), in ms a frame, each without the sections met inside it:
//   "sim"        the frame's share of the fixed step ("Step": world, IA, scripts, simulation);
//   "update"     the per-frame tasks ("ViewUpdate", "ScriptVM", "Anims", "Display", "Sound",
//                "Network": animation, skinning, particles, items, units, fires) and the scene's
//                visibility and light sets ("FrustrumCull", "UpdateLights");
//   "traversal"  the render list built from the culled scene ("RenderList");
//   "drawing"    the passes and the shadow map ("sgGraphEngine:Render", "ShadowMap", the rest of
//                "Render");
//   "composers"  the post effects ("Composers");
//   "overlay"    the widgets, console, log, cursor and fade ("Overlay");
//   "present"    the end of the frame and the swap ("Present", where the rasteriser is waited for).
// The aims: the median frame under 16.7 ms, the game's own work ("game") under 2.5 ms.
//
// BM_DisplayOverhead (below) sets the display's frame at 1024 x 768 against the same culled scene
// drawn by the graph engine alone: the display's overhead, as a ratio that is tracked.
#include "bench/support/benchDriverShare.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliScript/ascScriptScriptAPI.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayFire/dfCoFire.h"
#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "GRAPHIC/GraphicElement/geFire.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgRenderPass.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Window/plWindow.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tools/missionrun/mrMissionRun.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kWarmFrames = 60;
constexpr int32_t kTimedFrames = 300;

// The profiler's sections and the stage each counts for.
struct Stage
{
    const char* counter;
    const char* scope;
};
constexpr Stage kStages[] = {
    {"sim", "Step"},           {"update", "ViewUpdate"},     {"update", "ScriptVM"},    {"update", "Anims"},
    {"update", "Display"},     {"update", "Sound"},          {"update", "Network"},     {"update", "FrustrumCull"},
    {"update", "UpdateLights"}, {"traversal", "RenderList"}, {"drawing", "Render"},
    {"drawing", "ShadowMap"},  {"composers", "Composers"},   {"overlay", "Overlay"},    {"present", "Present"},
};
constexpr const char* kCounters[] = {"sim", "update", "traversal", "drawing", "composers", "overlay", "present"};

const Stage* StageOf(const char* scope)
{
    for (const Stage& stage : kStages)
        if (!std::strcmp(stage.scope, scope))
            return &stage;
    return nullptr;
}

// The milliseconds each stage took since profiling began: a section met inside another counts for
// its own stage, and is taken out of the enclosing one.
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

// Openings of every section below the node.
double CountCalls(const proBase* node)
{
    double calls = 0.0;
    for (const proBase* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        calls += double(child->GetCalls()) + CountCalls(child);
    return calls;
}

// The process's resident memory in KiB.
double ResidentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

double ThreadMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// Around the timed frames: a profiler told to look (callgrind's instrumentation, perf's control fifo).
void Profile(bool on)
{
    if (on)
        CALLGRIND_START_INSTRUMENTATION;
    else
        CALLGRIND_STOP_INSTRUMENTATION;
    if (const char* fifo = std::getenv("BRIGADE_PERF_CONTROL"))
        if (FILE* control = std::fopen(fifo, "w"))
        {
            std::fputs(on ? "enable\n" : "disable\n", control);
            std::fclose(control);
        }
}

// The scratch folder and the game started on the demo level, on one of the two paths.
struct Demo
{
    fs::path folder, previous;
    std::unique_ptr<amaMainApplication> application;
    amaMainController* controller = nullptr;
    std::string error;

    // At 800 x 600, or at the game's own 1024 x 768 (the shipped settings) when not small; with `warm`,
    // 60 frames played.
    explicit Demo(bool programmable, bool small = true, bool warm = true)
    {
        char pattern[] = "/tmp/brigade_playframe_XXXXXX";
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
        {
            // Without its briefing movie the mission goes from its briefing to play at once.
            const char* mission = "Data/Design/Mission/mission_demo.mis";
            std::ifstream in(mission, std::ios::binary);
            std::string text, line;
            while (std::getline(in, line))
                if (line.rfind("VideoFeedFile", 0) != 0)
                    text += line + "\n";
            in.close();
            std::ofstream(mission, std::ios::binary | std::ios::trunc) << text;
        }
        if (small)
        {
            std::ifstream in("Data/Config/UserConfig.ini", std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            in.close();
            for (const auto& [from, to] : {std::pair<std::string, std::string>{"dispResolutionWidth = 1024", "dispResolutionWidth = 800"},
                                           {"dispResolutionHeight = 768", "dispResolutionHeight = 600"}})
                if (const size_t at = text.find(from); at != std::string::npos)
                    text.replace(at, from.size(), to);
            std::ofstream("Data/Config/UserConfig.ini", std::ios::binary) << text;
        }
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ::setenv("ALSOFT_DRIVERS", "null", 0);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        ::setenv("LP_NUM_THREADS", "2", 0);
        pl3DInterface::ClearOverrides();
        if (!programmable)
            pl3DInterface::SetShaderVersionsOverride(0, 0);
        application = std::make_unique<amaMainApplication>();
        const char* argv[] = {"brigade", "-load", "mission_demo.level"};
        if (!application->Startup(3, argv, plSW_SHOWNORMAL, 20) || !(controller = application->GetController()))
        {
            error = "the game did not start on the demo level";
            controller = nullptr;
            return;
        }
        controller->GetWorldManager()->SetPause(false);
        for (int32_t i = 0; warm && i < kWarmFrames; ++i)
            controller->Frame();
    }
    ~Demo()
    {
        application.reset();
        pl3DInterface::ClearOverrides();
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
        std::error_code ec;
        if (!previous.empty())
            fs::current_path(previous, ec);
        if (!folder.empty())
            fs::remove_all(folder, ec);
    }
};

// The demo station's truck, its crew and the level's burning house, looked up once the truck is in.
struct Scene
{
    aenEntity* truck = nullptr;
    std::vector<uint32_t> crew; // noted while aboard
    dfCoFire* fire = nullptr;
};

sacCoSimuActor* TruckActor(const Scene& scene)
{
    return scene.truck ? dynamic_cast<sacCoSimuActor*>(scene.truck->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
}

std::string DemoState()
{
    const ascScriptScriptAPI* variables = ascScriptScriptAPI::s_Get();
    return variables ? variables->GetString(kxString("DemoState")).GetText() : "";
}

// Where a point falls on the screen: in front of the camera and inside the view.
bool InView(mgCamera& camera, const mmPnt3<float>& point)
{
    const mmPnt3<float> to = point - camera.position, ahead = camera.GetViewDirection();
    mmPnt3<float> screen;
    camera.Project(point, screen);
    return to.x * ahead.x + to.y * ahead.y + to.z * ahead.z > 0.0f && screen.x > 0.0f && screen.x < 1.0f &&
           screen.y > 0.0f && screen.y < 1.0f;
}

// What keeps the game from showing play as the timed frames need it; empty when it shows play: the play
// view without a page or a fade, the mission running, the house burning with its smoke drawn, the crew
// out of the truck, and the truck and the fire in front of the camera.
std::string NotPlay(amaMainController& controller, const Scene& scene)
{
    const vwMainInterface* view = vwMainInterface::s_GetInstance();
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    if (!view || view->GetStateManager()->GetState() != vbaSTATE_PLAY)
        return "the interface is not in play (a page is shown)";
    if (!display || display->GetFadeRemaining() > 0.0f)
        return "the view is fading";
    if (controller.GetWorldManager()->IsPaused() || sbSimuSettings::s_Get()->runMode != 0)
        return "the game is paused or the mission does not run";
    if (const std::string state = DemoState(); state == "won" || state == "lost")
        return "the mission has ended (" + state + ")";
    const sacCoSimuActor* truck = TruckActor(scene);
    if (!truck || scene.crew.empty() || !truck->GetPassengers().empty())
        return "the crew is not out of the truck";
    dfDisplayFireManager* fires = display->GetFireManager();
    if (!scene.fire || !fires || !fires->IsActive(scene.fire) || !scene.fire->GetFireNode())
        return "the house does not burn";
    const sgParticle* smoke = scene.fire->GetParticleNode(dfCoFire::SMOKE);
    if (!smoke || smoke->GetVisibleCount() == 0 || !*fires->GetSmokeSwitch())
        return "no smoke is drawn";
    mgCamera* camera = display->GetCurrentCamera();
    const auto* unit = static_cast<duCoUnit*>(scene.truck->GetComponent(weCOMP_DU_UNIT));
    if (!camera || !unit || !unit->GetNode() || !InView(*camera, unit->GetNode()->GetWorldPosition()) ||
        !InView(*camera, scene.fire->GetFireNode()->GetWorldPosition()))
        return "the truck or the fire is out of the camera's view";
    return {};
}

// Plays the mission on a fast clock (a fixed step every frame) until the station's truck has let its
// crew out and they have stood a few game seconds, glides the play camera to the truck and lets the
// clock run at its own pace again. Empty, or what went wrong.
std::string PlayToTheArrival(amaMainController& controller, Scene& scene)
{
    cglScheduler* scheduler = controller.GetScheduler();
    aenEntityManager* entities = controller.GetWorldManager()->GetEntityManager();
    scheduler->GetGameClock()->SetScale(1000.0f);
    float out = -1.0f;
    for (int32_t i = 0; i < 20000; ++i)
    {
        controller.Frame();
        if (!scene.truck)
            scene.truck = entities->FindEntityByName(kxString("truck1"));
        const sacCoSimuActor* truck = TruckActor(scene);
        if (!truck)
            continue;
        if (!truck->GetPassengers().empty())
            scene.crew.assign(truck->GetPassengers().begin(), truck->GetPassengers().end());
        else if (!scene.crew.empty() && out < 0.0f)
            out = scheduler->GetSimulatedTime();
        if (out >= 0.0f && scheduler->GetSimulatedTime() > out + 5.0f)
            break;
    }
    scheduler->GetGameClock()->SetScale(1.0f);
    if (out < 0.0f)
        return "the station's truck did not let its crew out";
    if (aenEntity* hot = entities->FindEntityByName(kxString("HotPoint01")))
        scene.fire = static_cast<dfCoFire*>(hot->GetComponent(weCOMP_DF_FIRE));
    v3CamPlay* play = v3CameraManager::s_GetInstance() ? v3CameraManager::s_GetInstance()->GetPlayCamera() : nullptr;
    if (!play || !play->MoveToEntity(scene.truck->GetUID()))
        return "the play camera cannot look at the truck";
    for (int32_t i = 0; i < 300; ++i)
    {
        controller.Frame();
        const mmPnt3<float> d = play->GetCamera()->target - play->GetDestinationCamera()->target;
        if (i >= 3 && d.x * d.x + d.y * d.y + d.z * d.z < 1.0f)
            break;
    }
    for (int32_t i = 0; i < kWarmFrames; ++i)
        controller.Frame();
    return NotPlay(controller, scene);
}

void BM_PlayFrame(benchmark::State& state)
{
    const bool programmable = state.range(0) != 0;
    Demo demo(programmable, true, false);
    if (!demo.controller)
    {
        state.SkipWithError(demo.error.c_str());
        return;
    }
    Scene scene;
    if (const std::string problem = PlayToTheArrival(*demo.controller, scene); !problem.empty())
    {
        state.SkipWithError(("before the timed frames: " + problem).c_str());
        return;
    }
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    const int32_t width = engine ? engine->GetBackBufferWidth() : 0, height = engine ? engine->GetBackBufferHeight() : 0;
    const char* shot = std::getenv("BRIGADE_PLAYFRAME_SHOT");
    const vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
    const dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    std::string left; // what took the game out of play during the timed frames
    cglScheduler* scheduler = demo.controller->GetScheduler();
    const int32_t stepsBefore = scheduler ? scheduler->GetStepCount() : 0;
    std::vector<double> frames;
    frames.reserve(kTimedFrames);
    proBase::s_Enable();
    benchDriverShare driverShare;
    driverShare.Start(); // without samples (no timer) the split is left out
    const double cpuBefore = ThreadMs();
    const double residentBefore = ResidentKiB();
    Profile(true);
    for (auto _ : state)
    {
        if (shot && engine && frames.size() == size_t(kTimedFrames / 2))
        {
            engine->SetCaptureRect(pl3DRect{0, 0, width, height});
            engine->SetCaptureFileName(kxString(shot));
            engine->SetCaptureMode(mgEngineDx::CAPTURE_FILE);
        }
        const auto start = std::chrono::steady_clock::now();
        demo.controller->Frame();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (left.empty() && (states->GetState() != vbaSTATE_PLAY || display->GetFadeRemaining() > 0.0f))
            left = "a page or a fade came during the timed frames";
    }
    Profile(false);
    const double cpu = ThreadMs() - cpuBefore;
    driverShare.Stop();
    const double grown = ResidentKiB() - residentBefore;
    if (left.empty())
        left = NotPlay(*demo.controller, scene);
    if (!left.empty())
    {
        proBase::s_Disable();
        proBase::s_Shutdown();
        state.SkipWithError(("after the timed frames: " + left).c_str());
        return;
    }
    std::map<std::string, double> totals;
    SumStages(proBase::s_GetRoot(), nullptr, totals);
    const double sections = CountCalls(proBase::s_GetRoot());
    proBase::s_Disable();
    proBase::s_Shutdown();
    const double count = double(frames.size());
    std::sort(frames.begin(), frames.end());
    state.counters["frame"] = frames[frames.size() / 2];
    state.counters["worst"] = frames.back();
    state.counters["cpu"] = cpu / count;
    if (driverShare.GetSamples() > 0)
    {
        state.counters["driver"] = cpu * driverShare.GetShare() / count;
        state.counters["game"] = cpu * (1.0 - driverShare.GetShare()) / count;
        state.counters["samples"] = double(driverShare.GetSamples());
    }
    for (const char* counter : kCounters)
        state.counters[counter] = totals[counter] / count;
    state.counters["sections"] = sections / count;
    state.counters["grownKiB"] = grown;
    state.counters["steps"] = double((scheduler ? scheduler->GetStepCount() : 0) - stepsBefore);
    char label[96];
    std::snprintf(label, sizeof label, "%s, %d x %d (ms a frame)", programmable ? "programmable" : "fixed function",
                  width, height);
    state.SetLabel(label);
}
BENCHMARK(BM_PlayFrame)->Arg(1)->Arg(0)->Iterations(kTimedFrames)->Unit(benchmark::kMillisecond);

// The same culled scene drawn once by the graph engine alone: its opaque, alpha, fire and additive
// passes straight into the cleared back buffer, then presented; no culling again, no render targets,
// composers, gauges or overlay.
void DrawSceneAlone(mgEngineDx& engine, sgGraphEngine& graph, dispPluginList& context, kxVector<sgRenderPass>& passes)
{
    engine.BeginFrame();
    engine.ClearBackBuffer();
    graph.Render(context, passes, nullptr);
    engine.EndFrame();
    engine.Present(nullptr, nullptr, nullptr);
}

// The display's overhead at the game's 1024 x 768: each timed round draws the display's frame of the
// demo level with the world paused (controller->Frame() without a fixed step: the per-frame tasks,
// picking, culling, the passes into the composers' targets, the composition, the gauges, the overlay
// and the present), then the scene it culled once by the graph engine alone (DrawSceneAlone).
// "display" and "graph" are their median frames and "ratio" the display's over the graph's (the
// display's overhead, tracked); the display's frame is split by stage as in BM_PlayFrame ("sim" stays
// 0: no step runs).
void BM_DisplayOverhead(benchmark::State& state)
{
    const bool programmable = state.range(0) != 0;
    Demo demo(programmable, false);
    if (!demo.controller)
    {
        state.SkipWithError(demo.error.c_str());
        return;
    }
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    sgGraphEngine* graph = display && display->GetLevelManager() ? display->GetLevelManager()->GetGraphEngine() : nullptr;
    if (!engine || !graph)
    {
        state.SkipWithError("no display or graph engine");
        return;
    }
    // The demo's script wins early and its scoring page hides the level: the view goes back to play
    // (the change is taken at the next update) and its fade-in ends before the world is paused.
    if (vwMainInterface* view = vwMainInterface::s_GetInstance())
        view->GetStateManager()->SetState(vbaSTATE_PLAY, nullptr, 0);
    for (int32_t i = 0; i < 600 && (i < 10 || display->GetFadeRemaining() > 0.0f); ++i)
        demo.controller->Frame();
    demo.controller->GetWorldManager()->SetPause(true);
    for (int32_t i = 0; i < 10; ++i)
        demo.controller->Frame();
    kxVector<sgRenderPass> passes;
    for (const auto& [name, mask, sorted] : {std::tuple<const char*, int32_t, int32_t>{"OPACITY pass", sgPASS_OPAQUE, 0},
                                             {"ALPHA pass", sgPASS_ALPHA, 1},
                                             {"FIRE BLEND pass", sgPASS_FIRE_BLEND, 1},
                                             {"ADDITIVE pass", sgPASS_ADDITIVE, 1}})
    {
        sgRenderPass pass(mask, sorted);
        pass.name = name;
        pass.clearColour = pass.clearDepth = pass.clearStencil = 0;
        passes.push_back(pass);
    }
    std::vector<double> shown, alone;
    shown.reserve(kTimedFrames);
    alone.reserve(kTimedFrames);
    const double cpuBefore = ThreadMs();
    for (auto _ : state)
    {
        proBase::s_Enable();
        auto start = std::chrono::steady_clock::now();
        demo.controller->Frame();
        shown.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        proBase::s_Disable();
        start = std::chrono::steady_clock::now();
        DrawSceneAlone(*engine, *graph, display->GetContext(), passes);
        alone.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double cpu = ThreadMs() - cpuBefore;
    std::map<std::string, double> totals;
    SumStages(proBase::s_GetRoot(), nullptr, totals);
    proBase::s_Shutdown();
    const double count = double(shown.size());
    std::sort(shown.begin(), shown.end());
    std::sort(alone.begin(), alone.end());
    state.counters["display"] = shown[shown.size() / 2];
    state.counters["graph"] = alone[alone.size() / 2];
    state.counters["ratio"] = alone[alone.size() / 2] > 0.0 ? shown[shown.size() / 2] / alone[alone.size() / 2] : 0.0;
    state.counters["cpu"] = cpu / count;
    for (const char* counter : kCounters)
        state.counters[counter] = totals[counter] / count;
    char label[96];
    std::snprintf(label, sizeof label, "%s, %d x %d (ms a frame)", programmable ? "programmable" : "fixed function",
                  engine->GetBackBufferWidth(), engine->GetBackBufferHeight());
    state.SetLabel(label);
}
BENCHMARK(BM_DisplayOverhead)->Arg(1)->Arg(0)->Iterations(kTimedFrames)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
