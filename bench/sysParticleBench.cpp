// The particle systems' per-frame work on 100 000 live particles (the updates also on 2000, about
// what the demo level's fire and smoke hold, tables and particles in cache). Update: one simulated
// frame with gravity, a turbulent wind and two collision planes, beside a plain structure-of-arrays
// loop doing the same integration, forces (the same noise function) and plane test. Fill: the facing renderer
// writing the camera-facing triangles into its vertex buffers (memory buffers: no device), beside a
// plain loop writing the same bytes into one array.
#include "KXLIB/Graph3D/Particle/sysFacingRender.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"
#include "KXLIB/Graph3D/Particle/sysVBSlot.h"
#include "KXLIB/Graph3D/Particle/sysWindMdl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

namespace
{
constexpr uint32_t kParticles = 100000;

// Starts well away from the benchmarks' two planes: x within 500 of zero against the plane at
// 3000, z from 500 to 1500 against the one at -2000.
sysParticle RandomParticle(std::mt19937& random)
{
    std::uniform_real_distribution<float> place(-500.0f, 500.0f), unit(0.0f, 1.0f);
    sysParticle p;
    p.position = mmPnt3<float>(place(random), place(random), place(random) + 1000.0f);
    // There is no velocity member: the plain loop takes position minus previous as the motion,
    // here up to one unit a frame on each axis.
    p.previous = p.position - mmPnt3<float>(unit(random), unit(random), unit(random));
    // Below the 0.99 at which the plain loops drop a particle. With the fractions below, ages
    // under 0.1 grow, those over 0.8 fade and the rest keep full size, so all three cases are run.
    p.age = unit(random) * 0.9f;
    p.ageStep = 0.0f; // alive for the whole run
    p.size = 5.0f + unit(random);
    p.currentSize = p.size;
    p.growFraction = 0.1f;
    p.fadeFraction = 0.2f;
    p.rotation = unit(random) * 6.0f;
    p.spinRate = 0.05f;
    p.mirrored = uint8_t(random() & 1);
    return p;
}

// The forces of both update benchmarks, so that they work with the same strengths. The system is
// given pointers to these members, so a Forces must outlive the system using it.
struct Forces
{
    sysForceMdl gravity;
    sysWindMdl wind;
    Forces()
    {
        gravity.m_strength = 0.05f;
        wind.m_strength = 0.02f;
        wind.m_direction = mmPnt3<float>(1, 0, 0);
        wind.m_turbulence = 0.3f;
    }
};

void BM_SystemUpdate(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    // BM_PlainUpdate uses the same two seeds, 1 here and 3 for the particles, so both start from
    // the same particles.
    sysSystemMdl::s_Random().Seed(1);
    Forces forces;
    sysSystemMdl system;
    system.Init(kxString(""));
    system.Stop();
    std::mt19937 random(3);
    system.GetParticles().resize(count);
    for (sysParticle& p : system.GetParticles())
        p = RandomParticle(random);
    system.GetForces().push_back(&forces.gravity);
    system.GetForces().push_back(&forces.wind);
    system.GetPlanes().push_back(mmPlane(mmPnt3<float>(0, 0, 1), -2000.0f));
    system.GetPlanes().push_back(mmPlane(mmPnt3<float>(1, 0, 0), 3000.0f));
    for (auto _ : state)
    {
        // A hair over one frame's length, so that rounding cannot leave the step short of a frame.
        system.Update(sysFRAME_MS * 1.0001f);
        benchmark::DoNotOptimize(system.GetParticles().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_SystemUpdate)->Arg(2000)->Arg(kParticles)->Unit(benchmark::kMicrosecond);

void BM_PlainUpdate(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    sysSystemMdl::s_Random().Seed(1);
    Forces forces;
    std::mt19937 random(3);
    // One array a member, each holding the particle's value at the same index. The mirrored flag
    // is left out, as the update has no use for it.
    std::vector<float> px(count), py(count), pz(count), qx(count), qy(count),
        qz(count), age(count), step(count), size(count), current(count),
        grow(count), fade(count), rotation(count), spin(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const sysParticle p = RandomParticle(random);
        px[i] = p.position.x, py[i] = p.position.y, pz[i] = p.position.z;
        qx[i] = p.previous.x, qy[i] = p.previous.y, qz[i] = p.previous.z;
        age[i] = p.age, step[i] = p.ageStep, size[i] = p.size, current[i] = p.currentSize;
        grow[i] = p.growFraction, fade[i] = p.fadeFraction, rotation[i] = p.rotation, spin[i] = p.spinRate;
    }
    // Normal, then offset: a point's signed distance is its dot product with the normal, less the
    // offset.
    const float planes[2][4] = {{0, 0, 1, -2000.0f}, {1, 0, 0, 3000.0f}};
    float time = 0.0f;
    for (auto _ : state)
    {
        time += sysFRAME_MS;
        const sysWindMdl& w = forces.wind;
        // The noise's time coordinate is the same for every particle, so it is worked out once a
        // frame, as is the steady push of gravity and wind below.
        const float t = time * 160.0f * (w.m_frequency * 0.001f) * w.m_scale;
        const float gx = forces.gravity.m_direction.x * forces.gravity.m_strength + w.m_direction.x * w.m_strength;
        const float gy = forces.gravity.m_direction.y * forces.gravity.m_strength + w.m_direction.y * w.m_strength;
        const float gz = forces.gravity.m_direction.z * forces.gravity.m_strength + w.m_direction.z * w.m_strength;
        for (uint32_t i = 0; i < count; ++i)
        {
            const float a = std::min(age[i] + step[i], 0.99f);
            age[i] = a;
            if (a >= 0.99f)
                continue;
            // With grow 0.1 and fade 0.2, age 0.05 gives half the size, 0.1 to 0.8 the full size,
            // and 0.9 half again.
            current[i] = a < grow[i] ? a / grow[i] * size[i]
                                     : (1.0f - fade[i] < a ? (1.0f - a) / fade[i] * size[i] : size[i]);
            rotation[i] += spin[i];
            // Verlet step: the last move is repeated from the present position. It must be
            // computed before the previous position is overwritten.
            const float nx = px[i] + (px[i] - qx[i]), ny = py[i] + (py[i] - qy[i]), nz = pz[i] + (pz[i] - qz[i]);
            qx[i] = px[i], qy[i] = py[i], qz[i] = pz[i];
            // Each axis puts the time in place of its own coordinate, so the three noise samples
            // differ and change from frame to frame.
            const float sx = nx * w.m_scale, sy = ny * w.m_scale, sz = nz * w.m_scale;
            px[i] = nx + gx + w.m_turbulence * sysWindMdl::s_Noise3(t, sy, sz);
            py[i] = ny + gy + w.m_turbulence * sysWindMdl::s_Noise3(sx, t, sz);
            pz[i] = nz + gz + w.m_turbulence * sysWindMdl::s_Noise3(sx, sy, t);
            for (const auto& plane : planes)
            {
                // The distance has no sign, so a particle close on either side is pushed along the
                // normal. With size 5, one at 1 in front moves 3.5 to 4.5, and one at 1 behind
                // ends at 2.5, exactly half its size in front.
                const float e = std::fabs(plane[0] * px[i] + plane[1] * py[i] + plane[2] * pz[i] - plane[3]);
                const float half = size[i] * 0.5f;
                if (e < half)
                {
                    px[i] += plane[0] * (half + e), py[i] += plane[1] * (half + e), pz[i] += plane[2] * (half + e);
                    // Making both positions equal takes away the particle's speed, so the next
                    // frame starts from rest.
                    qx[i] = px[i], qy[i] = py[i], qz[i] = pz[i];
                }
            }
        }
        benchmark::DoNotOptimize(px.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_PlainUpdate)->Arg(2000)->Arg(kParticles)->Unit(benchmark::kMicrosecond);

// The same seed and basis for both fill benchmarks, so they write the same particles. All ages are
// under 0.9, so none is skipped as dead.
struct FillScene
{
    kxVector<sysParticle> particles;
    mmMatrix44 basis;
    FillScene()
    {
        std::mt19937 random(5);
        particles.resize(kParticles);
        for (sysParticle& p : particles)
            p = RandomParticle(random);
        basis.SetRotationZ(0.3f);
    }
};

void BM_FacingFill(benchmark::State& state)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "brigade-bench-particles";
    FillScene scene;
    sysFacingRender renderer(kxString((folder / "Spark").string().c_str()), false, false);
    const uint8_t flags[3] = {1, 0, 1};
    for (auto _ : state)
    {
        // Every iteration is a frame of its own, and the cost of starting it is part of the time
        // measured.
        sysRenderCtrl::s_Get().BeginFrame();
        renderer.Fill(scene.particles, flags, scene.basis);
        benchmark::DoNotOptimize(renderer.GetVisibleCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
    std::error_code error;
    // The error code overload does not throw, so a folder that was never made does no harm.
    std::filesystem::remove_all(folder, error);
}
BENCHMARK(BM_FacingFill)->Unit(benchmark::kMillisecond);

void BM_PlainFill(benchmark::State& state)
{
    FillScene scene;
    // Room for three vertices for each particle, allocated once outside the timing and overwritten
    // in each iteration.
    std::vector<sysVertex> vertices(3 * kParticles);
    const std::vector<uint32_t> gradient(1, 0xFFFFFFFFu);
    const float frame[6] = {0, 0, 2, 0, 0, 2};
    const mmPnt3<float> right(scene.basis.m[0][0], scene.basis.m[0][1], scene.basis.m[0][2]);
    const mmPnt3<float> up(scene.basis.m[1][0], scene.basis.m[1][1], scene.basis.m[1][2]);
    // One large triangle instead of two: its long side passes through (1, -1), so it just covers
    // the square from -1 to 1. At that corner the atlas coordinates are (1, 1) and the mask (0.5,
    // 0.5), halfway between the last two vertices.
    static const float corners[3][2] = {{-1, 1}, {3, 1}, {-1, -3}};
    static const float mask[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (auto _ : state)
    {
        sysVertex* out = vertices.data();
        for (const sysParticle& p : scene.particles)
        {
            if (p.age >= 0.99f)
                continue;
            const float c = std::cos(p.rotation), s = std::sin(p.rotation);
            // Holding the age to 0.99 keeps the index inside the gradient: four colours would give
            // 3.96, so entry 3. With the single colour here it is 0.
            const uint32_t colour = gradient[uint32_t(float(gradient.size()) * std::min(std::max(p.age, 0.0f), 0.99f))];
            for (int k = 0; k < 3; ++k)
            {
                // Mirroring flips x before the rotation, so the particle still turns the same way.
                const float x = p.mirrored ? -corners[k][0] : corners[k][0], y = corners[k][1];
                const float xr = x * c + y * s, yr = -x * s + y * c;
                out->position[0] = p.position.x + p.currentSize * (xr * right.x + yr * up.x);
                out->position[1] = p.position.y + p.currentSize * (xr * right.y + yr * up.y);
                out->position[2] = p.position.z + p.currentSize * (xr * right.z + yr * up.z);
                out->colour = colour;
                out->atlas[0] = frame[2 * k], out->atlas[1] = frame[2 * k + 1];
                out->mask[0] = mask[k][0], out->mask[1] = mask[k][1];
                // Moves on only for vertices written, so a skipped particle leaves no gap.
                ++out;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
