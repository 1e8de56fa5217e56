// Vertex buffers through the engine against the device layer's calls made directly, in the same
// context: 2 000 small draws a frame (two triangles each, from one managed buffer), each binding the
// stream and drawing, through mgVBDx (which also counts the frame's primitives and draw calls in the
// global engine) or through pl3DDevice. Each frame ends with a one-pixel read of the back buffer, so
// both sides pay for the drawing they asked.
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "tests/support/tsDeviceFixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr uint32_t kDraws = 2000;
constexpr uint32_t kSize = 64;

struct Scene
{
    tsDeviceFixture fixture;
    pl3DDevice* device = nullptr; // the fixture's
    mgEngineDx* engine = nullptr; // global: the buffers count their draws in it
    mgVBDx* vb = nullptr;

    bool Open()
    {
        if (!fixture.OpenDevice({.width = int32_t(kSize),
                                 .height = int32_t(kSize),
                                 .presentFlags = pl3DPRESENTFLAG_LOCKABLE_BACKBUFFER,
                                 .presentationInterval = pl3DPRESENT_INTERVAL_IMMEDIATE,
                                 .behaviour = 0}))
            return false;
        device = fixture.GetDevice();
        engine = new mgEngineDx;
        vb = new mgVBDx(device);
        vb->Init();
        vb->Create(kDraws * 6, 0, 0x20, pl3DPT_TRIANGLELIST); // position with RHW, diffuse
        for (uint32_t d = 0; d < kDraws; ++d)
        {
            const float x = float(d % 60), y = float((d / 60) % 60);
            const float corners[6][2] = {{x, y}, {x, y + 4}, {x + 4, y}, {x + 4, y}, {x, y + 4}, {x + 4, y + 4}};
            for (uint32_t v = 0; v < 6; ++v)
            {
                vb->SetPositionRHW(d * 6 + v, corners[v][0], corners[v][1], 0.5f, 1.0f);
                vb->SetDiffuse(d * 6 + v, 0xFF000000u | (d * 2654435761u >> 8));
            }
        }
        vb->Unlock();
        device->SetRenderState(pl3DRS_LIGHTING, 0);
        device->SetRenderState(pl3DRS_ZENABLE, 0);
        device->SetFVF(vb->GetFVF());
        return true;
    }

    void Finish()
    {
        pl3DSurface* back = nullptr;
        if (device->GetBackBuffer(0, 0, 0, &back) != pl3D_OK)
            return;
        pl3DLockedRect locked{};
        const pl3DRect rect{0, 0, 1, 1};
        if (back->LockRect(&locked, &rect, pl3DLOCK_READONLY) == pl3D_OK)
        {
            benchmark::DoNotOptimize(*static_cast<volatile uint32_t*>(locked.bits));
            back->UnlockRect();
        }
        back->Release();
    }
};

Scene& Shared()
{
    static Scene scene;
    static const bool opened = scene.Open();
    (void)opened;
    return scene;
}

void BM_EngineBufferDraws(benchmark::State& state)
{
    Scene& scene = Shared();
    if (!scene.vb)
    {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
    {
        scene.device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        for (uint32_t d = 0; d < kDraws; ++d)
        {
            scene.vb->SetStreamSource(0);
            scene.vb->DrawPrimitive(d * 6, 2);
        }
        scene.Finish();
        scene.engine->EndFrame(); // clears the frame's counters
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_EngineBufferDraws)->Unit(benchmark::kMillisecond);

void BM_LayerDraws(benchmark::State& state)
{
    Scene& scene = Shared();
    if (!scene.vb)
    {
        state.SkipWithError("no device");
        return;
    }
    pl3DVertexBuffer* buffer = scene.vb->GetBuffer();
    const uint32_t stride = scene.vb->GetStride();
    for (auto _ : state)
    {
        scene.device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        for (uint32_t d = 0; d < kDraws; ++d)
        {
            scene.device->SetStreamSource(0, buffer, 0, stride);
            scene.device->DrawPrimitive(pl3DPT_TRIANGLELIST, d * 6, 2);
        }
        scene.Finish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_LayerDraws)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
