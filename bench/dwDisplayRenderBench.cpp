// The world display's frame against the bare graph engine: 2 000 item nodes of the level scene, each
// drawing a small quad in every one of the display's five passes, rendered through
// dwDisplayManager::Render at pixel shader 2.0 and 640 x 480 (pooled targets, the passes, glow and
// fire composition, present), against the graph engine drawing the same culled list once into the
// back buffer. Tracking figures: what the passes and the composition cost over one plain draw.
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/support/tsEngineFixture.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <new>
#include <string>

namespace
{
constexpr int kWidth = 640, kHeight = 480;
constexpr int32_t kItems = 2000;
constexpr uint32_t kEveryPass = 1 | 2 | 4 | 32 | 64;

// An item node: a 6 x 6 quad at its place on the screen, drawn in every pass of its mask.
class ItemQuad : public sgGraphic
{
public:
    ItemQuad(float x, float y, mgColor colour) : m_rect{x, y, 6, 6}, m_colour(colour) {}
    bool IsRenderable() const override { return true; }
    void Draw(dispPluginList& context) override
    {
        sgGraphic::Draw(context);
        if (context.m_passId & kEveryPass)
            mgEngineDx::s_GetEngine()->GetDraw2D()->DrawRect(m_rect, 0.0f, m_colour, true);
    }

private:
    mgDraw2D::Rect m_rect;
    mgColor m_colour;
};

struct Scene
{
    Scene()
    {
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        mgEngineDx::s_SetEffectsFactory([]() -> void* { return new (std::nothrow) fxEngine; },
                                        [](void* effects) { delete static_cast<fxEngine*>(effects); });
        tsDeviceOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.vertexShaderVersion = 0xFFFE0200u;
        options.pixelShaderVersion = 0xFFFF0200u;
        if (!device.Open(options))
            return;
        std::error_code ignored;
        if (!std::filesystem::exists("Data"))
            std::filesystem::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data", "Data", ignored);
        display = std::make_unique<dwDisplayManager>();
        if (!display->Build(nullptr, nullptr))
            return;
        graph = display->GetLevelManager()->GetGraphEngine();
        uint32_t state = 12345u;
        for (int32_t i = 0; i < kItems; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const float x = float((state >> 8) % (kWidth - 6));
            state = state * 1664525u + 1013904223u;
            const float y = float((state >> 8) % (kHeight - 6));
            auto* item = new ItemQuad(x, y, mgColor(uint8_t(i), uint8_t(i * 7), uint8_t(i * 13), 200));
            item->SetParent(graph->GetRoot());
        }
        camera.position = mmPnt3<float>(0, -1000, 0);
        camera.up = mmPnt3<float>(0, 0, 1);
        camera.fov = 1.0f;
        camera.nearDist = 10.0f;
        camera.farDist = 5000.0f;
        single.push_back(sgRenderPass(int32_t(kEveryPass), 0));
        single[0].name = "ONE pass";
        single[0].clearColour = single[0].clearDepth = single[0].clearStencil = 0;
        // A first frame makes the pooled targets and the composers' programs.
        display->Render(&camera, nullptr, nullptr, nullptr);
        ready = true;
    }
    ~Scene()
    {
        display.reset();
        device.Close();
        mgEngineDx::s_SetEffectsFactory(nullptr, nullptr);
        pl3DInterface::ClearOverrides();
    }

    tsEngineFixture device;
    std::unique_ptr<dwDisplayManager> display;
    sgGraphEngine* graph = nullptr;
    mgCamera camera;
    kxVector<sgRenderPass> single;
    dispPluginList context;
    bool ready = false;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_DisplayRenderFivePasses(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ready)
    {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        s.display->Render(&s.camera, nullptr, nullptr, nullptr);
    state.counters["passes"] = double(s.display->GetRenderPasses().size());
    state.counters["items"] = kItems;
}
BENCHMARK(BM_DisplayRenderFivePasses)->Unit(benchmark::kMillisecond);

void BM_GraphEngineRenderOnce(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ready)
    {
        state.SkipWithError("no device");
        return;
    }
    mmFrustum frustum;
    s.camera.UpdateMatrices();
    s.camera.GetFrustum(frustum);
    for (auto _ : state)
    {
        s.device.GetEngine()->BeginFrame();
        s.device.GetEngine()->GetDevice()->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF204060u, 1.0f, 0);
        s.device.GetEngine()->SetCamera(s.camera);
        s.graph->Cull(frustum, nullptr);
        s.graph->Render(s.context, s.single, nullptr);
        s.device.GetEngine()->EndFrame();
        s.device.GetEngine()->Present(nullptr, nullptr, nullptr);
    }
    state.counters["items"] = kItems;
}
BENCHMARK(BM_GraphEngineRenderOnce)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
