// One frame of glow on llvmpipe at 640 x 480: a full-screen source blurred into quarter-size targets
// (scale 0.25, 4 iterations after the first blur) and composed back onto the back buffer, with one
// back-buffer pixel read so that the driver's drawing is inside the timing; as a share of a 40 ms
// simulation step, for tracking.
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgRenderTextureDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DX.h"

#include "bench/support/benchShare.h"
#include "tests/support/tsEngineFixture.h"

#include <benchmark/benchmark.h>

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
    std::unique_ptr<fxEngine> effects;
    std::shared_ptr<fxRenderTarget> source;

    bool Open()
    {
        if (device.Open({.width = kWidth, .height = kHeight, .minStencilBits = 0}))
            engine = device.GetEngine();
        if (!engine)
            return false;
        engine->SetPixelShaderVersion(0xFFFF0101u);
        effects = std::make_unique<fxEngine>();
        // The frame to glow: a full-screen target with a pattern of bright spots.
        source = effects->GetRenderTarget(1.0f);
        auto* texture = dynamic_cast<mgRenderTextureDx*>(source->GetTexture().get());
        if (!texture || !texture->GetRenderSurface())
            return false;
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels[size_t(y) * kWidth + size_t(x)] = (x / 16 + y / 16) % 5 == 0 ? 0xFFFFE0A0u : 0x40102030u;
        const pl3DRect rect{0, 0, kWidth, kHeight};
        return pl3DXLoadSurfaceFromMemory(texture->GetRenderSurface(), nullptr, pixels.data(), pl3DFMT_A8R8G8B8,
                                          kWidth * 4, &rect, pl3DX_FILTER_NONE, 0) == pl3D_OK;
    }
};

Scene& TheScene()
{
    static Scene scene;
    static const bool open = scene.Open();
    if (!open)
        std::abort();
    return scene;
}

// Waits for the driver: one back-buffer pixel read back.
uint32_t Sync(pl3DDevice* device)
{
    pl3DSurface* back = nullptr;
    uint32_t value = 0;
    if (device->GetBackBuffer(0, 0, 0, &back) != pl3D_OK)
        return 0;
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

void BM_GlowFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    pl3DDevice* device = scene.engine->GetDevice();
    const benchShareClock clock;
    for (auto _ : state)
    {
        scene.engine->ClearBackBuffer();
        scene.effects->Glow(scene.source, 0.25f, 4, 0.5f);
        scene.effects->ComposeGlow(1.0f);
        benchmark::DoNotOptimize(Sync(device));
    }
    clock.Report(state, "step", kStepSeconds);
}
BENCHMARK(BM_GlowFrame)->Unit(benchmark::kMillisecond)->UseRealTime(); // the driver draws on its own threads

// The same frame without the effect: the clear and the read-back alone.
void BM_ClearAndSyncAlone(benchmark::State& state)
{
    Scene& scene = TheScene();
    pl3DDevice* device = scene.engine->GetDevice();
    for (auto _ : state)
    {
        scene.engine->ClearBackBuffer();
        benchmark::DoNotOptimize(Sync(device));
    }
}
BENCHMARK(BM_ClearAndSyncAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
