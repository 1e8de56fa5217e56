// Text on the device: 2 000 characters a frame as 25 lines of 80 of the generated debug font, drawn
// through DrawTextA (one pooled vertex run per line), through DrawCachedTextW after a warm-up frame
// (the cache holds 16 of the 25 lines, the rest are drawn as quads), and as 2 000 DrawTexturedQuad
// calls of the 2D drawer (one lock and one draw call each). Each frame ends with glFinish. The
// counter "chars_per_ms" (characters per millisecond of wall time) is the figure to compare.
//
// Triangle-mesh data: a 65 536-vertex mesh (positions, normals, two texture sets, colours) written
// and read through the packed file form, beside a plain copy of the same arrays.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "PLATFORM/Window/plWindow.h"
#include "tools/fontgen/fgFontGen.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kLines = 25, kColumns = 80, kChars = kLines * kColumns;

// Setup stops at the first step that fails and leaves font null, so the text benchmarks need to
// test only font before they touch the engine.
struct Scene
{
    mgEngineDx* engine = nullptr;
    mgFontDx* font = nullptr;
    std::vector<std::string> lines;
    std::vector<std::u16string> wideLines;

    Scene()
    {
        mgEngineFrame::s_RegisterWithDevice();
        engine = new mgEngineDx;
        engine->CreateManagers();
        if (!engine->CreateInterface())
            return;
        plWindowDesc desc;
        desc.width = 800;
        desc.height = 600;
        const uint32_t window = plCreateWindow(desc);
        mgRequestedMode mode;
        mode.windowWidth = mode.fullScreenWidth = 800;
        mode.windowHeight = mode.fullScreenHeight = 600;
        engine->SetRequestedMode(mode);
        mgDeviceParameters parameters;
        parameters.window = window;
        if (!engine->DeviceInit() || !engine->Begin3D(&parameters))
        {
            // The null engine marks the failed start. The font is not loaded yet at this point, so
            // it stays null as well.
            engine = nullptr;
            return;
        }
        fgFontFile file;
        std::string error;
        // The font goes to the system's temporary folder, not into the folder the bench is run from.
        const std::string fontPath = (std::filesystem::temp_directory_path() / "brigade_bench_debug.fnt").string();
        if (!fgMakeDebugFont(file, error) || !fgWriteFile(fontPath, fgEncode(file)))
            return;
        font = engine->GetFontCtrl()->LoadFont(fontPath.c_str(), 256, 1, 3);
        for (int32_t l = 0; l < kLines; ++l)
        {
            std::string line;
            for (int32_t c = 0; c < kColumns; ++c)
                line += char(33 + (l * 7 + c * 3) % 90);
            lines.push_back(line);
            // Each char is widened to one char16_t, which is correct because the codes are all
            // ASCII.
            wideLines.emplace_back(line.begin(), line.end());
        }
    }
    void Frame()
    {
        engine->BeginFrame();
        engine->ClearBackBuffer();
    }
    // glFinish returns only once the GL commands are complete, so the measured time includes the
    // drawing and not just the submission.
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
    // The rate is divided by wall time because the text benchmarks are registered with
    // UseRealTime. With 500 frames the value is 2000 * 500 / 1000 = 1000, and over 2 s it reads
    // 500 characters per millisecond.
    state.counters["chars_per_ms"] =
        benchmark::Counter(double(kChars) * double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
}

void BM_DrawTextA(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.font)
        return state.SkipWithError("no device");
    const mgColor white(255, 255, 255, 255);
    for (auto _ : state)
    {
        scene.Frame();
        // Lines are 18 pixels apart, so the last one starts at 4 + 18 * 24 = 436, inside the
        // 600-pixel window.
        for (int32_t l = 0; l < kLines; ++l)
            scene.font->DrawTextA(4, float(4 + 18 * l), 0, &white, scene.lines[size_t(l)].c_str(), 0);
        scene.EndFrame();
    }
    Report(state);
}
BENCHMARK(BM_DrawTextA)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawCachedTextW(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.font)
        return state.SkipWithError("no device");
    const mgColor white(255, 255, 255, 255);
    // One lambda serves the warm-up and the timed loop, so both draw exactly the same lines and
    // the cache meets the same texts again.
    auto frame = [&] {
        scene.Frame();
        for (int32_t l = 0; l < kLines; ++l)
            scene.font->DrawCachedTextW(4, float(4 + 18 * l), 0, &white, scene.wideLines[size_t(l)].c_str(), 0);
        scene.EndFrame();
    };
    frame(); // warm-up: the cache fills
    for (auto _ : state)
        frame();
    Report(state);
}
BENCHMARK(BM_DrawCachedTextW)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawTexturedQuadPerCharacter(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.font)
        return state.SkipWithError("no device");
    mgDraw2D* draw = scene.engine->GetDraw2D();
    // A character is loaded before page 0 is asked for its texture. The raw pointer is only
    // borrowed from the page, which has to stay alive for the whole run.
    scene.font->LoadChar('A');
    mgTextureDx* page = scene.font->GetPage(0)->texture.get();
    // The quad covers 8 x 18 texels of a page taken to be 256 texels a side, the size passed to
    // LoadFont. The order is top left, top right, bottom right, bottom left, and corners below
    // must follow it.
    const mmPnt2<float> uv[4] = {{0, 0}, {8.0f / 256, 0}, {8.0f / 256, 18.0f / 256}, {0, 18.0f / 256}};
    for (auto _ : state)
    {
        scene.Frame();
        for (int32_t i = 0; i < kChars; ++i)
        {
            // Characters fill the rows from left to right: i = 165 is column 5 of row 2, so x = 44
            // and y = 40.
            const float x = float(4 + 8 * (i % kColumns)), y = float(4 + 18 * (i / kColumns));
            const mmPnt2<float> corners[4] = {{x, y}, {x + 8, y}, {x + 8, y + 18}, {x, y + 18}};
            draw->DrawTexturedQuad(corners, 0, uv, page, nullptr);
        }
        scene.EndFrame();
    }
    Report(state);
}
BENCHMARK(BM_DrawTexturedQuadPerCharacter)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- mesh data ----

constexpr uint32_t kVertices = 65536;

// The mesh is built once, by the lambda that initialises the static, and both mesh benchmarks
// share it. They fetch it before their loops, so building it is not timed.
mgTriMeshdata& Mesh()
{
    static mgTriMeshdata mesh = [] {
        mgTriMeshdata m;
        for (uint32_t i = 0; i < kVertices; ++i)
        {
            // The angle reaches about 65.5 radians, so the positions go round a circle of radius
            // 500 a little over ten times.
            const float a = float(i) * 0.001f;
            m.positions.push_back({std::cos(a) * 500, std::sin(a) * 500, float(i % 256)});
            m.normals.push_back({std::cos(a), std::sin(a), 0});
            // 65536 is 256 * 256, so both coordinates stay below 1. Vertex 1000 gives 232 / 256
            // and 3 / 256.
            m.texCoords[0].push_back({float(i % 256) / 256, float(i / 256) / 256});
            m.texCoords[1].push_back({float(i % 64) / 64, 0.5f});
            // The index fits in the low 16 bits, so the top byte stays 0xFF and each vertex has
            // its own colour.
            m.colors.push_back(0xFF000000u | i);
        }
        m.name = "BenchMesh";
        return m;
    }();
    return mesh;
}

void BM_MeshWriteRead(benchmark::State& state)
{
    mgTriMeshdata& mesh = Mesh();
    for (auto _ : state)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        mesh.Serialize(out);
        kxStreamBin in;
        // The reader is attached to the writer's buffer. The writer is declared first and is
        // therefore destroyed last, so the buffer is still there while the mesh is read back.
        in.Attach(out.GetBuffer(), out.GetSize(), out.GetSize());
        in.SetDirection(kxSTREAM_READ);
        mgTriMeshdata back;
        back.Serialize(in);
        benchmark::DoNotOptimize(back.positions.data());
        // This is assigned on every pass and not added up, so it reports the size of one packed
        // mesh.
        state.counters["bytes"] = double(out.GetSize());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_MeshWriteRead)->Unit(benchmark::kMillisecond);

void BM_MeshPlainCopy(benchmark::State& state)
{
    mgTriMeshdata& mesh = Mesh();
    for (auto _ : state)
    {
        // The same float arrays written to one buffer and read back: a plain copy each way.
        const size_t bytes = kVertices * (12 + 12 + 8 + 8 + 4);
        // A vertex takes 44 bytes, which makes 65536 * 44 = 2 883 584 in all. The vector also
        // zero-fills the buffer, and that is part of the timed work.
        std::vector<uint8_t> buffer(bytes);
        uint8_t* p = buffer.data();
        // Each call moves p on by the bytes it copied, so the arrays lie end to end. The reads
        // below must keep the same order and sizes, and the literal 12, 8 and 4 must match the
        // element sizes of the mesh arrays.
        auto put = [&](const void* src, size_t n) {
            std::memcpy(p, src, n);
            p += n;
        };
        put(mesh.positions.data(), kVertices * 12);
        put(mesh.normals.data(), kVertices * 12);
        put(mesh.texCoords[0].data(), kVertices * 8);
        put(mesh.texCoords[1].data(), kVertices * 8);
        put(mesh.colors.data(), kVertices * 4);
        mgTriMeshdata back;
        // The arrays need their full size before the copy, since memcpy writes into existing
        // elements and does not grow a vector.
        back.positions.resize(kVertices);
        back.normals.resize(kVertices);
        back.texCoords[0].resize(kVertices);
        back.texCoords[1].resize(kVertices);
        back.colors.resize(kVertices);
        const uint8_t* q = buffer.data();
        auto get = [&](void* dst, size_t n) {
            std::memcpy(dst, q, n);
            q += n;
        };
        get(back.positions.data(), kVertices * 12);
        get(back.normals.data(), kVertices * 12);
        get(back.texCoords[0].data(), kVertices * 8);
        get(back.texCoords[1].data(), kVertices * 8);
        get(back.colors.data(), kVertices * 4);
        benchmark::DoNotOptimize(back.positions.data());
        state.counters["bytes"] = double(bytes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_MeshPlainCopy)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
