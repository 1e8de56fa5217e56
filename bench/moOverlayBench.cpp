// The overlay on the device at 1024 x 768: a page of 500 framed buttons (border, back, a texture of
// the graphics catalogue and a text in one of three fonts, in a grid of 25 x 20) updated and drawn by
// the widget manager through its sprite batch, against the same picture drawn as one mgDraw2D call
// per quad (framed rectangles and textures) with the same texts. Each frame ends with glFinish.
// Counters: quads and batches of the sprite batch per frame, and frames per second.
//
// Texture pages: 500 frames of 40 images packed into pages of 2048 x 1024 (time of a first run:
// decoding, packing, compressing, saving and loading back; pages and fill ratio), and a page of the
// same 500 widgets whose textures are frames of those 40 images, drawn unpacked (one texture per
// image) and drawn from the packed pages. Draw calls count the sprite batches and the texts. On a busy machine
// LP_NUM_THREADS=0 keeps llvmpipe's rasterising on the bench's thread, so that both figures count the
// whole work of a frame rather than the wait for starved rasteriser threads.
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moTexturePageBuilder.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "tools/fontgen/fgFontGen.h"
#include "tests/support/tsEngineFixture.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <unistd.h>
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
    std::vector<moWidget*> buttons;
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
            buttons.push_back(button);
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

// ---- texture pages ----------------------------------------------------------------------------------

constexpr int kImages = 40, kFrames = 500;

// Image k: frames of its own size in rows of four; 13 frames for the first 20 images, 12 for the rest.
int FrameWidth(int k) { return 24 + (k * 7) % 48; }
int FrameHeight(int k) { return 20 + (k * 11) % 40; }
int FrameCount(int k) { return k < kFrames - 12 * kImages ? 13 : 12; }

void WriteTga(const std::string& path, uint32_t width, uint32_t height, uint32_t seed)
{
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(width & 0xFF), bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xFF), bytes[15] = char(height >> 8);
    bytes[16] = 32, bytes[17] = 0x28;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            bytes += {char(x * 5 + seed), char(y * 3), char(seed * 40), char((x + y) % 9 ? 0xFF : 0)};
    std::ofstream(path, std::ios::binary) << bytes;
}

struct PagedScene
{
    Scene& base = GetScene(); // the device, the fonts and the texts
    moWidgetManager& manager = base.manager;
    moTexturePageParams params;
    std::vector<moWidget*> widgets;
    bool ready = false;

    PagedScene()
    {
        if (!base.ready)
            return;
        // Relative data names below the bench's folder: the pages go below its "Cache".
        if (::chdir(base.folder.c_str()) != 0)
            return;
        std::filesystem::create_directories("Data/Images");
        std::string graphics;
        for (int k = 0; k < kImages; ++k)
        {
            const int w = FrameWidth(k), h = FrameHeight(k), rows = (FrameCount(k) + 3) / 4;
            const std::string file = "Data/Images/image" + std::to_string(k) + ".tga";
            WriteTga(file, uint32_t(4 * w), uint32_t(rows * h), uint32_t(k));
            graphics += "[IMAGE" + std::to_string(k) + "]\nSIZE = 0 0 " + std::to_string(w) + " " + std::to_string(h) +
                        "\nFILENAME = " + file + "\nNB_OBJECTS = " + std::to_string(FrameCount(k)) + "\n";
        }
        std::ofstream("Data/Images.ini") << graphics;
        if (!manager.GetGraphicCtrl()->Load("Data/Images.ini"))
            return;
        // The 500 buttons of the page, each on a frame of one of the images in turn.
        widgets = base.buttons;
        params.definitionsFile = "Data/Pages/Definitions.dat";
        params.formatCode = 10;
        params.pageWidth = 2048;
        params.pageHeight = 1024;
        ready = widgets.size() == size_t(kWidgets);
    }
    // The buttons on the images (true) or back on the one skin (false).
    void UseImages(bool on)
    {
        for (size_t i = 0; i < widgets.size(); ++i)
        {
            const int k = int(i) % kImages;
            if (on)
            {
                widgets[i]->SetTexture(("IMAGE" + std::to_string(k)).c_str());
                widgets[i]->SetTextureFrame(uint32_t(int(i) / kImages % FrameCount(k)));
            }
            else
            {
                widgets[i]->SetTexture("BUTTON");
                widgets[i]->SetTextureFrame(0);
            }
        }
    }
    void Unpack()
    {
        for (int k = 0; k < kImages; ++k)
        {
            moGraphicTexture* entry = manager.GetGraphicCtrl()->GetTexture(
                manager.GetGraphicCtrl()->FindTexture(("IMAGE" + std::to_string(k)).c_str()));
            entry->placements.clear();
            entry->pages.clear();
        }
    }
    // A first run: no definitions, every frame packed.
    bool Pack(moTexturePageBuilder& builder)
    {
        std::error_code ignored;
        std::filesystem::remove_all("Cache/Pages", ignored);
        Unpack();
        return builder.Build(params, manager.GetRoot(), manager.GetGraphicCtrl());
    }
};

PagedScene& GetPagedScene()
{
    static PagedScene scene;
    return scene;
}

void BM_PackTexturePages500FramesOf40Images(benchmark::State& state)
{
    PagedScene& scene = GetPagedScene();
    if (!scene.ready)
        return state.SkipWithError("no device");
    scene.UseImages(true);
    moTexturePageBuilder builder;
    for (auto _ : state)
        if (!scene.Pack(builder))
            return state.SkipWithError("nothing packed");
    state.counters["frames"] = double(builder.GetFrameCount());
    state.counters["pages"] = double(builder.GetPageCount());
    state.counters["fill_ratio"] = builder.GetFillRatio();
    scene.UseImages(false);
}
BENCHMARK(BM_PackTexturePages500FramesOf40Images)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 1 draws the buttons' texts, 0 leaves them out (the sprite batch alone).
void DrawPagedPage(benchmark::State& state, bool packed)
{
    PagedScene& scene = GetPagedScene();
    if (!scene.ready)
        return state.SkipWithError("no device");
    const bool texts = state.range(0) != 0;
    for (size_t i = 0; i < scene.widgets.size(); ++i)
        if (texts)
            scene.widgets[i]->SetText(scene.base.texts[i].c_str());
        else
            scene.widgets[i]->ClearText();
    scene.UseImages(true);
    moTexturePageBuilder builder;
    if (packed ? !scene.Pack(builder) : false)
        return state.SkipWithError("nothing packed");
    if (!packed)
        scene.Unpack();
    moGraphicCtrl* catalogue = scene.manager.GetGraphicCtrl();
    auto frame = [&] {
        scene.base.BeginFrame();
        scene.manager.Update();
        scene.manager.Render();
        scene.base.EndFrame();
    };
    frame(); // warm-up: textures loaded, font caches filled
    catalogue->ResetStats();
    for (auto _ : state)
        frame();
    const double frames = double(state.iterations());
    state.counters["batches"] = double(catalogue->GetBatchCount()) / frames;
    state.counters["draw_calls"] = double(catalogue->GetBatchCount()) / frames + (texts ? kWidgets : 0); // one per text
    Report(state);
    scene.Unpack();
    scene.UseImages(false);
    for (size_t i = 0; i < scene.widgets.size(); ++i)
        scene.widgets[i]->SetText(scene.base.texts[i].c_str());
}

void BM_OverlayPage500WidgetsOf40ImagesUnpacked(benchmark::State& state)
{
    DrawPagedPage(state, false);
}
BENCHMARK(BM_OverlayPage500WidgetsOf40ImagesUnpacked)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OverlayPage500WidgetsOf40ImagesPacked(benchmark::State& state)
{
    DrawPagedPage(state, true);
}
BENCHMARK(BM_OverlayPage500WidgetsOf40ImagesPacked)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
