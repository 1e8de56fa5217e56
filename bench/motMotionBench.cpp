// Motion evaluation for a crowd: 100 actors of 40 bones, each bone with 30 position, rotation and scale
// keys and one blend entry (a second motion mixed in), timed and evaluated every frame. Beside it the
// same evaluation written with std::upper_bound, glm::mix and glm::slerp over plain arrays. Also the
// loading of a 40-bone, 300-frame motion file and 100 play-list updates with their blend sets applied.
// Costs are reported as a share of a 16 ms frame.
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/Motion/motMotionData.h"
#include "KXLIB/Motion/motPlaylist.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// One frame's budget in seconds rather than milliseconds, because Label divides measured seconds
// by it.
constexpr double kFrameSeconds = 0.016;
constexpr int kActors = 100;
constexpr int kBones = 40;
constexpr int kKeys = 30;
// With 30 keys this puts the last key at frame 29 * 10 = 290, which is also the length at which a
// track loops.
constexpr float kKeyStep = 10.0f; // frames between keys: 290-frame tracks

// Shared state of the generator. Each benchmark sets it back to 4711 before building its motions,
// so the data doesn't depend on which benchmarks ran earlier, and both crowds get the same keys.
uint32_t g_seed = 4711;
float Random(float lo, float hi)
{
    // The unsigned product wraps modulo 2^32, which the generator relies on. Bits 16 to 30 give a
    // value from 0 to 32767, so both lo and hi can be returned. From seed 4711 the state becomes
    // 1010746254, the value 15422 and the fraction about 0.471, so Random(-50, 50) returns about
    // -2.9.
    g_seed = g_seed * 214013u + 2531011u;
    return lo + (hi - lo) * float((g_seed >> 16) & 0x7FFF) / 32767.0f;
}

// The z component of the axis is at least 0.1, so the axis can't have zero length, whatever x and
// y turn out to be.
mmQuaternion RandomRotation()
{
    mmQuaternion q;
    q.SetRotationAxis(mmPnt3<float>(Random(-1, 1), Random(-1, 1), Random(0.1f, 1)), Random(-3, 3));
    return q;
}

// A motion of kBones bones with kKeys keys on each track (keys every step frames).
motMotionData MakeMotion(int keys, float step)
{
    motMotionData d;
    for (int b = 0; b < kBones; ++b)
    {
        motNodeRecord r;
        char name[32];
        std::snprintf(name, sizeof name, "Bip01 Bone%02d", b);
        r.name = name;
        // One index range serves all three tracks because the loop below adds exactly one key of
        // each kind per step. With 30 keys, bone 2 owns entries 60 to 89 in each of the key
        // arrays.
        r.positionFirst = r.rotationFirst = r.scaleFirst = uint32_t(b * keys);
        r.positionCount = r.rotationCount = r.scaleCount = uint32_t(keys);
        d.nodeRecords.push_back(r);
        for (int k = 0; k < keys; ++k)
        {
            // Key times are in ticks, 160 to a frame. Key 29 at a step of 10 frames gets 29 * 10 *
            // 160 = 46400. Bracket uses the same factor, so the two have to change together.
            const float t = k * step * 160.0f;
            d.positionKeys.push_back(motVectorKey{t, {Random(-50, 50), Random(-50, 50), Random(-50, 50)}});
            d.rotationKeys.push_back(motQuatKey{t, RandomRotation()});
            d.scaleKeys.push_back(motVectorKey{t, {Random(0.9f, 1.1f), Random(0.9f, 1.1f), Random(0.9f, 1.1f)}});
        }
    }
    return d;
}

// Reports the mean time of one frame against the 16 ms budget: 0.08 s over 100 frames is 0.0008 s
// each, shown as 5.000%. A count of zero is replaced by one to avoid dividing by zero.
void Label(benchmark::State& state, double seconds, int64_t frames)
{
    char label[64];
    std::snprintf(label, sizeof label, "frame share %.3f%%",
                  100.0 * seconds / double(frames > 0 ? frames : 1) / kFrameSeconds);
    state.SetLabel(label);
}

// Builds two motions for each actor and blends the second into the first. The order of the
// MakeMotion calls, base and then blend, decides which random numbers each receives, and
// BM_GlmCrowd repeats it.
struct Crowd
{
    Crowd()
    {
        g_seed = 4711;
        for (int a = 0; a < kActors; ++a)
        {
            auto base = std::make_shared<motActorMotion>();
            auto blend = std::make_shared<motActorMotion>();
            base->Build(MakeMotion(kKeys, kKeyStep));
            blend->Build(MakeMotion(kKeys, kKeyStep));
            // The blend time is in milliseconds and differs by 1 ms from actor to actor; the
            // weight is 0.3. BM_GlmCrowd repeats these numbers by hand in its sourceFrame and mix
            // factors, so a change here is needed there too.
            base->AddBlend(*blend, 1234.0f + a, 0.3f);
            bases.push_back(base);
            sources.push_back(blend);
        }
    }
    // Holding the sources beside the bases keeps the blended motions alive for as long as the
    // crowd.
    std::vector<std::shared_ptr<motActorMotion>> bases, sources;
};

void BM_MotionCrowd(benchmark::State& state)
{
    Crowd crowd;
    int64_t frames = 0;
    float ms = 0.0f;
    // The clock starts after the crowd is built, so the label covers the evaluation loop and not
    // the setup.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        ms += 16.0f;
        for (int a = 0; a < kActors; ++a)
        {
            // The offset of 37 ms per actor spreads the crowd over the motion. Actor 99 runs 3663
            // ms ahead of actor 0, so the actors don't all ask for the same keys.
            crowd.bases[a]->SetTime(ms + 37.0f * a);
            crowd.bases[a]->Eval();
        }
        ++frames;
    }
    Label(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), frames);
    // Reads one bone's result after the timing has ended, so that the evaluated state is used for
    // something.
    mmMatrix44 m;
    crowd.bases[0]->GetController(0)->EvalTransform(m);
    benchmark::DoNotOptimize(m);
}
BENCHMARK(BM_MotionCrowd)->Unit(benchmark::kMicrosecond);

// The same evaluation over plain arrays with the standard library and glm: three independent tracks
// per bone (as in the motion file, each with its own key times), looped, searched with
// std::upper_bound and interpolated with glm::mix and glm::slerp.
template <class V>
struct GlmTrack
{
    // Ascending key times in ticks, with one value per time. Bracket needs at least two keys and a
    // last time above zero.
    std::vector<float> times;
    std::vector<V> values;
};
struct GlmBone
{
    GlmTrack<glm::vec3> position, scale;
    GlmTrack<glm::quat> rotation;
};
struct GlmPose
{
    glm::vec3 position, scale;
    glm::quat rotation;
};

GlmBone ToGlm(const motMotionData& d, int bone)
{
    GlmBone t;
    const motNodeRecord& r = d.nodeRecords[bone];
    for (uint32_t k = 0; k < r.positionCount; ++k)
    {
        const motVectorKey& p = d.positionKeys[r.positionFirst + k];
        t.position.times.push_back(p.time);
        t.position.values.emplace_back(p.value.x, p.value.y, p.value.z);
    }
    for (uint32_t k = 0; k < r.rotationCount; ++k)
    {
        const motQuatKey& q = d.rotationKeys[r.rotationFirst + k];
        t.rotation.times.push_back(q.time);
        // The constructor of glm::quat takes w first, unlike the x, y, z, w order in which
        // components are often stored.
        t.rotation.values.emplace_back(q.value.w, q.value.x, q.value.y, q.value.z);
    }
    for (uint32_t k = 0; k < r.scaleCount; ++k)
    {
        const motVectorKey& s = d.scaleKeys[r.scaleFirst + k];
        t.scale.times.push_back(s.time);
        t.scale.values.emplace_back(s.value.x, s.value.y, s.value.z);
    }
    return t;
}

// The looped tick time, the bracketing keys and the fraction between them.
template <class V>
size_t Bracket(const GlmTrack<V>& t, float frame, float& u)
{
    // Times before the first key are raised to it, then fmod wraps times at or past the last key.
    // Frame 295 is 47200 ticks, which wraps to 800 on a 46400-tick track and lies halfway between
    // keys 0 and 1, so hi is 1 and u is 0.5.
    float ticks = std::max(frame * 160.0f, t.times.front());
    ticks = std::fmod(ticks, t.times.back());
    // upper_bound finds the first key later than ticks. Wrapping can give a time before a first
    // key that isn't at zero, and the result would then be 0; the clamp keeps both hi - 1 and hi
    // valid indices.
    const size_t hi = std::clamp<size_t>(
        size_t(std::upper_bound(t.times.begin(), t.times.end(), ticks) - t.times.begin()), 1, t.times.size() - 1);
    u = (ticks - t.times[hi - 1]) / (t.times[hi] - t.times[hi - 1]);
    return hi;
}

glm::vec3 EvalVec(const GlmTrack<glm::vec3>& t, float frame)
{
    float u;
    const size_t hi = Bracket(t, frame, u);
    return glm::mix(t.values[hi - 1], t.values[hi], u);
}

GlmPose EvalGlm(const GlmBone& b, float frame)
{
    float u;
    const size_t hi = Bracket(b.rotation, frame, u);
    // The values are listed in the member order of GlmPose: position, scale, rotation. Swapping
    // the first two would still compile, since both are glm::vec3.
    return {EvalVec(b.position, frame), EvalVec(b.scale, frame),
            glm::slerp(b.rotation.values[hi - 1], b.rotation.values[hi], u)};
}

void BM_GlmCrowd(benchmark::State& state)
{
    g_seed = 4711;
    std::vector<std::vector<GlmBone>> bases(kActors), sources(kActors);
    for (int a = 0; a < kActors; ++a)
    {
        // base is declared before source to draw the random numbers in the same order as Crowd
        // does.
        const motMotionData base = MakeMotion(kKeys, kKeyStep), source = MakeMotion(kKeys, kKeyStep);
        for (int b = 0; b < kBones; ++b)
        {
            bases[a].push_back(ToGlm(base, b));
            sources[a].push_back(ToGlm(source, b));
        }
    }
    std::vector<GlmPose> poses(size_t(kActors) * kBones);
    int64_t frames = 0;
    float ms = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        ms += 16.0f;
        for (int a = 0; a < kActors; ++a)
        {
            // Turns milliseconds into frames at 30 a second. At 16 ms actor 0 is at frame 0.48, or
            // 76.8 ticks, and actor 1 at 53 ms is at frame 1.59.
            const float frame = 30.0f * (ms + 37.0f * a) * 0.001f;
            const float sourceFrame = 30.0f * (1234.0f + a) * 0.001f;
            for (int b = 0; b < kBones; ++b)
            {
                GlmPose p = EvalGlm(bases[a][b], frame);
                // The source time doesn't advance, but its pose is still computed afresh each
                // frame. For actor 0 it is frame 37.02, or 5923.2 ticks, between keys 3 and 4 with
                // u = 0.702.
                const GlmPose s = EvalGlm(sources[a][b], sourceFrame);
                p.position = glm::mix(p.position, s.position, 0.3f);
                p.scale = glm::mix(p.scale, s.scale, 0.3f);
                p.rotation = glm::slerp(p.rotation, s.rotation, 0.3f);
                poses[size_t(a) * kBones + b] = p;
            }
        }
        ++frames;
        benchmark::DoNotOptimize(poses.data());
    }
    Label(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), frames);
}
BENCHMARK(BM_GlmCrowd)->Unit(benchmark::kMicrosecond);

void BM_LoadMotionFile(benchmark::State& state)
{
    g_seed = 4711;
    motMotionData data = MakeMotion(301, 1.0f); // a key on every frame of 300
    const char* path = "bench_motion_300.anim";
    {
        kxFile file;
        if (!file.Open(path, "wb"))
        {
            // Returning before the state loop is allowed once the error has been reported to the
            // library.
            state.SkipWithError("cannot write the motion file");
            return;
        }
        file.SetDirection(kxSTREAM_WRITE);
        (void)data.Serialize(file);
        // The size is read while the file is still open, and the file is closed before the loop
        // below loads it by path.
        state.counters["bytes"] = double(file.GetSize());
        file.Close();
    }
    for (auto _ : state)
    {
        // A fresh motion for each pass makes every load start from an empty object; its
        // construction and destruction are part of the measured time.
        motActorMotion motion;
        benchmark::DoNotOptimize(motion.Load(kxString(path)));
    }
    std::remove(path);
}
BENCHMARK(BM_LoadMotionFile)->Unit(benchmark::kMillisecond);

void BM_PlaylistUpdates(benchmark::State& state)
{
    g_seed = 4711;
    auto walk = std::make_shared<motActorMotion>(), run = std::make_shared<motActorMotion>();
    walk->Build(MakeMotion(kKeys, kKeyStep));
    run->Build(MakeMotion(kKeys, kKeyStep));
    for (auto _ : state)
    {
        // The list is built anew in each iteration, so no queue or playing state carries over from
        // the previous 100 updates. The two motions are built once, outside the timing.
        motPlaylist list(0.0f);
        motPlayEntry a{walk, 0.0f, motPLAY_LOOP, 0}, b{run, 300.0f, motPLAY_LOOP, 0};
        list.Queue(0, a);
        for (int i = 0; i < 100; ++i)
        {
            // True for i = 10, 35, 60 and 85. Of these, 10 and 60 queue the run and 35 and 85 the
            // walk, so each switch goes to the other motion. The entry is queued first so that
            // SkipToNext has something to move to.
            if (i % 25 == 10)
            {
                list.Queue(0, i % 50 == 10 ? b : a);
                list.SkipToNext(0, motPlaylist::NO_BLEND);
            }
            // Update receives an absolute time, from 0 to 1584 ms in steps of 16, matching the
            // start time of 0 given to the list.
            list.Update(16.0f * i);
            list.GetBlendSet().Apply();
        }
        benchmark::DoNotOptimize(list.GetCurrent());
    }
}
BENCHMARK(BM_PlaylistUpdates)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
