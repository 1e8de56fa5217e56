// The drawn positions of a level's moving entities: 500 entities walking curves, simulated in steps
// of 40 ms (25 per second) and drawn at 60 frames per second through their drawn-position timelines
// (samples, interpolation, turns along the shorter arc, display events), against a plain loop that
// does the same interpolations from the last two steps. One iteration is one frame of all 500; a
// frame lasts 16.7 ms, and this should cost well under 2 % of it.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayItem/diCoGraphicPosition.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kEntities = 500;
constexpr float kStep = 0.04f;
constexpr float kFrame = 1.0f / 60.0f;

struct World
{
    weWorldGlobals globals{weWorldGlobals::STATICS | weWorldGlobals::UIDS};
};

struct Walker
{
    std::unique_ptr<weEntity> entity;
    std::unique_ptr<sbCoSimplePosition> position;
    std::unique_ptr<sgNode> node;
    std::unique_ptr<diCoGraphicPosition> drawn;
    float angle = 0.0f; // along its circle, radians
    float radius = 0.0f;
    mmPnt3<float> centre;
    // The plain loop's segment: the last two simulated poses and when the newer one came.
    sbSPosition from, to;
    float start = 0.0f;
};

sbSPosition PoseOn(const Walker& w)
{
    sbSPosition p;
    p.position = mmPnt3<float>(w.centre.x + w.radius * std::cos(w.angle), w.centre.y + w.radius * std::sin(w.angle), 0.0f);
    p.rotation = mmPnt3<float>(0.0f, 0.0f, sbCoSimplePosition::s_ReduceAngle(w.angle + 1.5707964f));
    p.x = p.position.x;
    p.y = p.position.y;
    p.heading = p.rotation.z;
    return p;
}

uint64_t s_events = 0;
void CountEvent(void*, void*)
{
    ++s_events;
}

struct Level
{
    World world;
    std::vector<Walker> walkers;
    float now = 1.0f;
    float accumulator = 0.0f;

    explicit Level(bool timelines)
    {
        walkers.resize(kEntities);
        for (int i = 0; i < kEntities; ++i)
        {
            Walker& w = walkers[static_cast<size_t>(i)];
            w.entity = std::make_unique<weEntity>();
            w.entity->SetType(sbENTITY_FIREMAN);
            w.entity->SetGroup(2);
            (void)w.entity->AssignUID(("walker" + std::to_string(i)).c_str());
            w.position = std::make_unique<sbCoSimplePosition>();
            w.position->Init(w.entity.get(), w.entity->GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
            w.entity->AddComponent(w.position.get());
            w.node = std::make_unique<sgNode>();
            w.position->AttachNode(w.node.get());
            w.position->SetTeleportMode(false);
            w.centre = mmPnt3<float>(200.0f * static_cast<float>(i % 25), 200.0f * static_cast<float>(i / 25), 0.0f);
            w.radius = 300.0f + static_cast<float>(i % 7) * 20.0f;
            w.angle = static_cast<float>(i) * 0.1f;
            w.position->Place(PoseOn(w));
            w.from = w.to = PoseOn(w);
            if (timelines)
            {
                w.drawn = std::make_unique<diCoGraphicPosition>();
                w.drawn->Setup(w.entity.get(), w.entity->GetPropertySet());
                w.entity->AddComponent(w.drawn.get());
            }
        }
    }
    ~Level()
    {
        for (Walker& w : walkers)
        {
            w.position->AttachNode(nullptr);
            w.entity->RemoveComponent(w.position.get());
            if (w.drawn)
                w.entity->RemoveComponent(w.drawn.get());
        }
    }

    // The frame's clock; true when a simulation step runs in it, after which the walkers moved.
    bool Advance(cglSFrameInfo& frame)
    {
        now += kFrame;
        accumulator += kFrame;
        const bool stepped = accumulator >= kStep;
        if (stepped)
        {
            accumulator -= kStep;
            for (Walker& w : walkers)
            {
                w.angle += 0.01f;
                w.position->Move(PoseOn(w), false);
            }
        }
        frame = cglSFrameInfo{};
        frame.dt = kFrame;
        frame.step = stepped ? kStep : 0.0f;
        frame.realTime = now;
        frame.clockScale = 1.0f;
        return stepped;
    }
};

void BM_DrawnPositionTimelines(benchmark::State& state)
{
    Level level(true);
    uint32_t steps = 0;
    s_events = 0;
    for (auto _ : state)
    {
        cglSFrameInfo frame;
        if (level.Advance(frame))
        {
            // A tenth of the walkers ask for an animation in every step.
            ++steps;
            for (size_t i = steps % 10; i < level.walkers.size(); i += 10)
                level.walkers[i].drawn->PostEvent(&CountEvent, nullptr, nullptr);
        }
        for (Walker& w : level.walkers)
            w.drawn->Update(&frame);
    }
    benchmark::DoNotOptimize(s_events);
    state.counters["events/frame"] = benchmark::Counter(static_cast<double>(s_events), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_DrawnPositionTimelines)->Unit(benchmark::kMicrosecond);

// The same interpolations with nothing around them: position lerp, shorter-arc slerp of the turn,
// the node moved, over the segment from the last step's pose to the newest.
void BM_PlainInterpolationLoop(benchmark::State& state)
{
    Level level(false);
    for (auto _ : state)
    {
        cglSFrameInfo frame;
        if (level.Advance(frame))
            for (Walker& w : level.walkers)
            {
                w.from = w.to;
                w.position->GetPosition(w.to);
                w.start = level.now;
            }
        for (Walker& w : level.walkers)
        {
            const float t = std::fmin((level.now - w.start) / kStep, 1.0f);
            sbSPosition drawn;
            w.position->GetGraphicPosition(drawn);
            drawn.position = w.from.position + (w.to.position - w.from.position) * t;
            const mmQuaternion a = geAnglesToQuaternion(w.from.rotation.x, w.from.rotation.y, w.from.rotation.z);
            const mmQuaternion b = geAnglesToQuaternion(w.to.rotation.x, w.to.rotation.y, w.to.rotation.z);
            mmQuaternion q;
            q.Blend(a, b, t);
            q.Normalize();
            drawn.rotation = geQuaternionToAngles(q);
            w.position->SetGraphicPosition(drawn);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_PlainInterpolationLoop)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
