// Animated actors for a crowd: 100 actors of 30 bones (a root "Bip01" with a spine chain and limbs)
// each playing a shared 30-bone looped walk in place, every frame given the new time (SetTime) and
// evaluated (Eval: events, blend, root held in place, controllers applied to the bones). Evaluated
// without and with the bounds update the animate pass asks for. Costs are reported as a share of a
// 16.7 ms frame.
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/Motion/motMotionData.h"
#include "KXLIB/Motion/motPlaylist.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgNode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr double kFrameSeconds = 0.0167;
constexpr int kActors = 100;
constexpr int kBones = 30;
constexpr int kKeys = 25; // a key every frame of a 24-frame cycle

uint32_t g_seed = 4711;
float Random(float lo, float hi)
{
    g_seed = g_seed * 214013u + 2531011u;
    return lo + (hi - lo) * float((g_seed >> 16) & 0x7FFF) / 32767.0f;
}

std::string BoneName(int b)
{
    if (b == 0)
        return "Bip01";
    char name[32];
    std::snprintf(name, sizeof name, "Bip01 Bone%02d", b);
    return name;
}

// The walk: every bone turns with a key per frame; the root also travels 150 cm along -Y.
motMotionData MakeWalk()
{
    motMotionData d;
    for (int b = 0; b < kBones; ++b)
    {
        motNodeRecord r;
        r.name = BoneName(b).c_str();
        r.positionFirst = uint32_t(d.positionKeys.size());
        r.positionCount = b == 0 ? kKeys : 1;
        r.rotationFirst = uint32_t(d.rotationKeys.size());
        r.rotationCount = kKeys;
        r.scaleFirst = uint32_t(d.scaleKeys.size());
        for (uint32_t k = 0; k < r.positionCount; ++k)
            d.positionKeys.push_back(motVectorKey{k * 160.0f, {0.0f, -150.0f * k / (kKeys - 1), b == 0 ? 95.0f : 10.0f}});
        for (int k = 0; k < kKeys; ++k)
        {
            mmQuaternion q;
            q.SetRotationAxis(mmPnt3<float>(1, 0, 0), Random(-0.5f, 0.5f));
            d.rotationKeys.push_back(motQuatKey{k * 160.0f, q});
        }
        d.nodeRecords.push_back(r);
    }
    return d;
}

struct Crowd
{
    Crowd()
    {
        g_seed = 4711;
        walk = std::make_shared<motActorMotion>();
        walk->Build(MakeWalk());
        walk->SetRootInPlace(true);
        for (int a = 0; a < kActors; ++a)
        {
            auto actor = std::make_unique<sgActor>();
            std::vector<sgINode*> bones;
            for (int b = 0; b < kBones; ++b)
            {
                auto* bone = new sgNode;
                bone->SetName(kxString(BoneName(b).c_str()));
                // A spine of 10 from the root, then limbs of 5 hanging from spine bones.
                sgINode* parent = b == 0 ? static_cast<sgINode*>(actor.get()) : bones[b < 10 ? b - 1 : (b % 5 == 0 ? (b / 5) : b - 1)];
                bone->SetParent(parent);
                bones.push_back(bone);
            }
            actor->BuildChildMap();
            actor->PlayMotion(0, walk, motPlaylist::NO_BLEND, motPLAY_LOOP);
            offsets.push_back(Random(0.0f, 800.0f));
            actors.push_back(std::move(actor));
        }
    }
    void Frame(float ms, bool bounds)
    {
        for (int a = 0; a < kActors; ++a)
        {
            actors[a]->SetTime(ms + offsets[a]);
            actors[a]->Eval(bounds);
        }
    }

    std::shared_ptr<motActorMotion> walk;
    std::vector<std::unique_ptr<sgActor>> actors;
    std::vector<float> offsets;
};

void Run(benchmark::State& state, bool bounds)
{
    Crowd crowd;
    float ms = 0.0f;
    int64_t frames = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        crowd.Frame(ms, bounds);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ms += 16.7f;
        ++frames;
    }
    benchmark::DoNotOptimize(crowd.actors[0]->GetRootInPlaceMatrix());
    char label[64];
    std::snprintf(label, sizeof label, "frame share %.3f%%", 100.0 * seconds / double(frames ? frames : 1) / kFrameSeconds);
    state.SetLabel(label);
}

void BM_ActorsSetTimeEval(benchmark::State& state)
{
    Run(state, false);
}
BENCHMARK(BM_ActorsSetTimeEval)->Unit(benchmark::kMicrosecond);

void BM_ActorsSetTimeEvalWithBounds(benchmark::State& state)
{
    Run(state, true);
}
BENCHMARK(BM_ActorsSetTimeEvalWithBounds)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
