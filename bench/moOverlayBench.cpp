// The overlay on the device at 1024 x 768: a page of 500 framed buttons (border, back, a texture of
// the graphics catalogue and a text in one of three fonts, in a grid of 25 x 20) updated and drawn by
// the widget manager through its sprite batch, against the same picture drawn as one mgDraw2D call
// per quad (framed rectangles and textures) with the same texts. Each frame ends with glFinish.
// Counters: quads and batches of the sprite batch per frame, and frames per second. On a busy machine
// LP_NUM_THREADS=0 keeps llvmpipe's rasterising on the bench's thread, so that both figures count the
// whole work of a frame rather than the wait for starved rasteriser threads.
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "tools/fontgen/fgFontGen.h"
#include "tests/support/tsEngineFixture.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int kColumns = 25, kRows = 20, kWidgets = kColumns * kRows;
constexpr float kCellWidth = 1024.0f / kColumns, kCellHeight = 768.0f / kRows;

struct Scene
{
    tsEngineFixture device;
    mgEngineDx* engine = nullptr; // the device fixture's
    moWidgetManager manager;
    mgFontDx* fonts[3] = {};
    std::shared_ptr<mgTextureDx> skin;
    std::vector<std::u16string> texts;
    std::string folder;
    bool ready = false;

    Scene()
    {
        if (device.Open({.width = 1024, .height = 768, .minStencilBits = 0}))
            engine = device.GetEngine();
        if (!engine || !manager.Init() || !manager.GetGraphicCtrl()->CreateVertexBuffer())
            return;
        char tmpl[] = "/tmp/mooverlaybench_XXXXXX";
        folder = ::mkdtemp(tmpl);
        fgFontFile file;
        std::string error;
        if (!fgMakeDebugFont(file, error))
            return;
        for (int f = 0; f < 3; ++f)
        {
            const std::string path = folder + "/font" + std::to_string(f) + ".fnt";
            if (!fgWriteFile(path, fgEncode(file)))
                return;
            fonts[f] = engine->GetFontCtrl()->LoadFont(path.c_str(), 256, 1, 3);
            if (!fonts[f])
                return;
            manager.GetFontTable().AddFont(("FONT" + std::to_string(f)).c_str(), fonts[f]);
        }
        // The buttons' skin: a 16 x 16 texture placed whole as the catalogue entry "BUTTON".
        skin = engine->GetTextureCtrl()->CreateDynamicUnique(16, 16, 10, 1, false);
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        if (!skin || !skin->LockSurface(0, bits, pitch, desc))
            return;
        for (uint32_t y = 0; y < desc.height; ++y)
            for (uint32_t x = 0; x < desc.width; ++x)
            {
                const uint32_t v = 0xFF000000u | (x * 16) << 16 | (y * 16) << 8 | 0x40;
                std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * pitch + 4 * x, &v, 4);
            }
        skin->UnlockSurface();
        const std::string graphics = folder + "/Graphics.ini";
        std::ofstream(graphics) << "[BUTTON]\nSIZE = 0 0 16 16\n";
        moGraphicCtrl* catalogue = manager.GetGraphicCtrl();
        if (!catalogue->Load(graphics.c_str()))
            return;
        moGraphicTexture* entry = catalogue->GetTexture(catalogue->FindTexture("BUTTON"));
        entry->placements.push_back(moUVRect{0.0f, 0.0f, 1.0f, 1.0f});
        entry->pages.push_back(skin);

        moWidget* page = manager.GetWidget(manager.CreateWidget(manager.GetRoot()));
        page->SetVisibleEnabled(true);
        page->SetSize(1024.0f, 768.0f);
        page->Move(0.0f, 0.0f, false);
        for (int i = 0; i < kWidgets; ++i)
        {
            const std::string text = "Unit " + std::to_string(i);
            texts.emplace_back(text.begin(), text.end());
            moWidget* button = manager.GetWidget(manager.CreateWidget(page));
            button->SetVisibleEnabled(true);
            button->SetSize(kCellWidth - 2.0f, kCellHeight - 2.0f);
            button->Move(X(i), Y(i), false);
            button->SetBorderColor(200, 200, 200, 255);
            button->SetBackColor(20, 40, 80, 255);
            button->SetTexture("BUTTON");
            button->SetFont(static_cast<uint32_t>(i % 3));
            button->SetTextHeight(0); // the font's own height, as the plain loop draws
            button->SetTextColor(255, 255, 255, 255);
            button->SetText(texts.back().c_str());
        }
        manager.SortChildrenByDepth(manager.GetRoot());
        ready = true;
    }
    ~Scene()
    {
        manager.Shutdown();
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
    static float X(int i) { return float(i % kColumns) * kCellWidth + 1.0f; }
    static float Y(int i) { return float(i / kColumns) * kCellHeight + 1.0f; }
    void BeginFrame()
    {
        engine->BeginFrame();
        engine->ClearBackBuffer();
    }
    void EndFrame()
    {
        engine->EndFrame();
        glFinish();
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void Report(benchmark::State& state)
{
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OverlayPage500Widgets(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
        return state.SkipWithError("no device");
    moGraphicCtrl* catalogue = scene.manager.GetGraphicCtrl();
    auto frame = [&] {
        scene.BeginFrame();
        scene.manager.Update();
        scene.manager.Render();
        scene.EndFrame();
    };
    frame(); // warm-up: the font caches fill
    catalogue->ResetStats();
    for (auto _ : state)
        frame();
    const double frames = double(state.iterations());
    state.counters["quads"] = double(catalogue->GetQuadsDrawn()) / frames;
    state.counters["batches"] = double(catalogue->GetBatchCount()) / frames;
    Report(state);
}
BENCHMARK(BM_OverlayPage500Widgets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Draw2DCallPerQuad500Widgets(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
        return state.SkipWithError("no device");
    mgDraw2D* draw = scene.engine->GetDraw2D();
    const mgColor border(200, 200, 200, 255), back(20, 40, 80, 255), clear(200, 200, 200, 0), white(255, 255, 255, 255);
    const float w = kCellWidth - 2.0f, h = kCellHeight - 2.0f;
    auto frame = [&] {
        scene.BeginFrame();
        for (int i = 0; i < kWidgets; ++i)
        {
            const float x = Scene::X(i), y = Scene::Y(i);
            draw->DrawFramedRect(mmPnt2<float>{x + 1.0f, y + 1.0f}, mmPnt2<float>{x + w - 1.0f, y + h - 1.0f}, 0.5f, back, back);
            draw->DrawFramedRect(mmPnt2<float>{x, y}, mmPnt2<float>{x + w, y + h}, 0.4998f, border, clear);
            draw->DrawTexture(mmPnt2<float>{x, y}, mmPnt2<float>{x + w, y + h}, 0.4999f, scene.skin.get(), false, nullptr);
            scene.fonts[i % 3]->DrawCachedTextW(x, y, 0.4997f, &white, scene.texts[size_t(i)].c_str(), 0);
        }
        scene.EndFrame();
    };
    frame();
    for (auto _ : state)
        frame();
    Report(state);
}
BENCHMARK(BM_Draw2DCallPerQuad500Widgets)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
