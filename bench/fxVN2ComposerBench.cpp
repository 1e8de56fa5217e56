// One frame of the game's composers on llvmpipe at 640 x 480: the heat haze into a full-screen
// target, then the glow composer and the fallback blend onto the back buffer, with one back-buffer
// pixel read so that the driver's drawing is inside the timing; as a share of a 40 ms simulation
// step, for tracking. Each composer alone beside it.
#include "KXLIB/Graph3D/Fx/Game/fxVN2Composer.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2ComposerGF2.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2HeatComposer.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgRenderTextureDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DX.h"

#include "bench/support/benchShare.h"
#include "tests/support/tsEngineFixture.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr int kWidth = 640, kHeight = 480;
constexpr double kStepSeconds = 0.04;

struct Scene
{
    tsEngineFixture device;
    mgEngineDx* engine = nullptr; // the device fixture's
    std::shared_ptr<fxRenderTarget> scene, overlay, glow, mask, hazed;
    std::unique_ptr<fxVN2HeatComposer> heat;
    std::unique_ptr<fxVN2Composer> composer;
    std::unique_ptr<fxVN2ComposerGF2> fallback;

    std::shared_ptr<fxRenderTarget> Target(const std::function<uint32_t(int, int)>& at)
    {
        auto target = std::make_shared<fxRenderTarget>();
        target->Create(kWidth, kHeight, 10, 0, 0);
        auto* texture = dynamic_cast<mgRenderTextureDx*>(target->GetTexture().get());
        if (!texture || !texture->GetRenderSurface()) return nullptr;
        if (at)
        {
            std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    pixels[size_t(y) * kWidth + size_t(x)] = at(x, y);
            const pl3DRect rect{0, 0, kWidth, kHeight};
            if (pl3DXLoadSurfaceFromMemory(texture->GetRenderSurface(), nullptr, pixels.data(),
                                           pl3DFMT_A8R8G8B8, kWidth * 4, &rect, pl3DX_FILTER_NONE,
                                           0) != pl3D_OK)
                return nullptr;
        }
        return target;
    }

    bool Open()
    {
        if (device.Open({.width = kWidth, .height = kHeight, .minStencilBits = 0}))
            engine = device.GetEngine();
        if (!engine)
            return false;
        engine->SetPixelShaderVersion(0xFFFF0101u);
        // The display's pass images: a scene, an overlay with some opaque panels, a glow of bright
        // spots, a heat mask over the lower half.
        scene = Target([](int x, int y)
                       { return 0xFF000000u | uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8 | 0x40u; });
        overlay = Target([](int x, int y) { return (x / 32 + y / 32) % 4 == 0 ? 0xC0E0E0E0u : 0x00000000u; });
        glow = Target([](int x, int y) { return (x / 16 + y / 16) % 5 == 0 ? 0x40302010u : 0x00000000u; });
        mask = Target([](int, int y) { return y > kHeight / 2 ? 0xFF000000u : 0x00000000u; });
        hazed = Target(nullptr);
        if (!scene || !overlay || !glow || !mask || !hazed) return false;
        heat = std::make_unique<fxVN2HeatComposer>();
        heat->Init();
        heat->SetHeatStrength(0.02f);
        heat->SetTexture(0, scene);
        heat->SetTexture(1, scene);
        heat->SetTexture(2, mask);
        composer = std::make_unique<fxVN2Composer>();
        composer->Init();
        composer->SetTexture(0, hazed);
        composer->SetTexture(1, overlay);
        composer->SetTexture(2, glow);
        composer->SetBlendFactor(1.0f);
        composer->SetGlowFactor(0.5f);
        fallback = std::make_unique<fxVN2ComposerGF2>();
        fallback->Init();
        fallback->SetTexture0(overlay);
        return heat->GetShader() && composer->GetShader() && fallback->GetShader();
    }
};

Scene& TheScene()
{
    static Scene scene;
    static const bool open = scene.Open();
    if (!open) std::abort();
    return scene;
}

// Waits for the driver: one back-buffer pixel read back.
uint32_t Sync(pl3DDevice* device)
{
    pl3DSurface* back = nullptr;
    uint32_t value = 0;
    if (device->GetBackBuffer(0, 0, 0, &back) != pl3D_OK) return 0;
    pl3DLockedRect locked{};
    const pl3DRect rect{0, 0, 1, 1};
    if (back->LockRect(&locked, &rect, pl3DLOCK_READONLY) == pl3D_OK)
    {
        value = *static_cast<const uint32_t*>(locked.bits);
        back->UnlockRect();
    }
    back->Release();
    return value;
}

// The whole frame: heat haze into its target, the glow composer and the fallback blend on screen.
void BM_ComposerFrame(benchmark::State& state)
{
    Scene& s = TheScene();
    pl3DDevice* device = s.engine->GetDevice();
    const benchShareClock clock;
    for (auto _ : state)
    {
        s.engine->ClearBackBuffer();
        s.heat->Apply(s.hazed, s.scene);
        s.composer->Render();
        s.fallback->Render();
        benchmark::DoNotOptimize(Sync(device));
    }
    clock.Report(state, "step", kStepSeconds);
}
BENCHMARK(BM_ComposerFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime(); // the driver draws on its own threads

void BM_HeatComposer(benchmark::State& state)
{
    Scene& s = TheScene();
    pl3DDevice* device = s.engine->GetDevice();
    const benchShareClock clock;
    for (auto _ : state)
    {
        s.engine->ClearBackBuffer();
        s.heat->Render();
        benchmark::DoNotOptimize(Sync(device));
    }
    clock.Report(state, "step", kStepSeconds);
}
BENCHMARK(BM_HeatComposer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlowComposer(benchmark::State& state)
{
    Scene& s = TheScene();
    pl3DDevice* device = s.engine->GetDevice();
    const benchShareClock clock;
    for (auto _ : state)
    {
        s.engine->ClearBackBuffer();
        s.composer->Render();
        benchmark::DoNotOptimize(Sync(device));
    }
    clock.Report(state, "step", kStepSeconds);
}
BENCHMARK(BM_GlowComposer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FallbackComposer(benchmark::State& state)
{
    Scene& s = TheScene();
    pl3DDevice* device = s.engine->GetDevice();
    const benchShareClock clock;
    for (auto _ : state)
    {
        s.engine->ClearBackBuffer();
        s.fallback->Render();
        benchmark::DoNotOptimize(Sync(device));
    }
    clock.Report(state, "step", kStepSeconds);
}
BENCHMARK(BM_FallbackComposer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The clear and the read-back alone.
void BM_ClearAndSyncAlone(benchmark::State& state)
{
    Scene& s = TheScene();
    pl3DDevice* device = s.engine->GetDevice();
    for (auto _ : state)
    {
        s.engine->ClearBackBuffer();
        benchmark::DoNotOptimize(Sync(device));
    }
}
BENCHMARK(BM_ClearAndSyncAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
