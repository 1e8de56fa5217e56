// The render-state cache against plain OpenGL in the same context: 5 000 shader passes a frame, each
// of 8 render states and 2 texture-stage states of which about 90 % are the values already set,
// through dispDev::ApplyStateList; against the same 10 settings made as GL calls on every pass.
// Each frame ends with glFinish, so both sides pay for what they asked.
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "tests/support/tsDeviceFixture.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <vector>

namespace
{
constexpr uint32_t kPasses = 5000;

struct Scene
{
    tsDeviceFixture fixture;
    pl3DDevice* device = nullptr; // the fixture's
    dispDev* dev = nullptr;
    std::vector<dispStateList> lists;

    bool Open()
    {
        if (!fixture.OpenDevice({.width = 64,
                                 .height = 64,
                                 .depthFormat = pl3DFMT_D24S8,
                                 .presentationInterval = pl3DPRESENT_INTERVAL_IMMEDIATE,
                                 .behaviour = 0}))
            return false;
        device = fixture.GetDevice();
        dev = new dispDev(device);
        // Ten passes in turn: every tenth changes one blend factor and the stage's operation.
        for (uint32_t i = 0; i < 10; ++i)
        {
            dispStateList list;
            list.render = {{pl3DRS_ZENABLE, 1},           {pl3DRS_ZWRITEENABLE, 1},
                           {pl3DRS_ALPHABLENDENABLE, 1},  {pl3DRS_SRCBLEND, i == 0 ? pl3DBLEND_ONE : pl3DBLEND_SRCALPHA},
                           {pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA}, {pl3DRS_CULLMODE, pl3DCULL_CCW},
                           {pl3DRS_ALPHATESTENABLE, 1},   {pl3DRS_ALPHAREF, 0x80}};
            list.stage = {{0, pl3DTSS_COLOROP, i == 0 ? pl3DTOP_SELECTARG1 : pl3DTOP_MODULATE},
                          {0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE}};
            lists.push_back(list);
        }
        return true;
    }
};

Scene& Shared()
{
    static Scene scene;
    static const bool opened = scene.Open();
    (void)opened;
    return scene;
}

void BM_CachePasses(benchmark::State& state)
{
    Scene& scene = Shared();
    if (!scene.dev)
    {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kPasses; ++i)
            scene.dev->ApplyStateList(scene.lists[i % 10]);
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPasses);
}
BENCHMARK(BM_CachePasses)->Unit(benchmark::kMillisecond);

void BM_RawGLPasses(benchmark::State& state)
{
    Scene& scene = Shared();
    if (!scene.dev)
    {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kPasses; ++i)
        {
            const bool first = i % 10 == 0;
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            glEnable(GL_BLEND);
            glBlendFunc(first ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glBlendEquation(GL_FUNC_ADD);
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glDepthFunc(GL_LEQUAL);
            // Core GL has no alpha test or stage operation: two plain state calls stand for them.
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, first ? GL_FALSE : GL_TRUE);
            glStencilMask(0xFF);
        }
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPasses);
}
BENCHMARK(BM_RawGLPasses)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
