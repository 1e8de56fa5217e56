// The game shaders' processor work per frame: Begin, UpdateTransforms (key lookups and parameter
// sets) and End of 1 000 item and 200 people draws on a real device, as a share of a 16.7 ms
// frame; effect parameters set by name against cached handles; the technique table's lookup against
// std::unordered_map, in the same run.
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Fireman.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Item.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "PLATFORM/Device3D/pl3DEffect.h"
#include "PLATFORM/Device3D/pl3DInterface.h"

#include "bench/support/benchShare.h"
#include "tests/support/tsEngineFixture.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kItems = 1000, kPeople = 200;
constexpr double kFrameSeconds = 0.0167;

// Members are destroyed in reverse order, so the shaders and the loader go before the device they
// were made on. The material and load descriptor are locals of Open, but the mesh and indices that
// the descriptor points to are members and live as long as the shaders.
struct Scene
{
    tsEngineFixture device;
    mgEngineDx* engine = nullptr; // the device fixture's
    std::unique_ptr<shdVN2Loader> loader;
    mgTriMeshdata data;
    kxVector<uint16_t> indices;
    std::vector<std::unique_ptr<shdVN2Item>> items;
    std::vector<std::unique_ptr<shdVN2Fireman>> people;
    dispPluginList list;

    // Returns false when the device does not open or when the last item or the last person is not
    // valid after loading. The last of each kind can stand for the rest because all of a kind are
    // loaded with the same arguments.
    bool Open()
    {
        if (device.Open({.width = 64, .height = 64, .minStencilBits = 0}))
            engine = device.GetEngine();
        if (!engine)
            return false;
        engine->SetPixelShaderVersion(0xFFFF0200u);
        loader = std::make_unique<shdVN2Loader>(engine->GetDispDev(), kxString(""));
        data.positions.resize(4);
        data.normals.resize(4);
        data.texCoords[0].resize(4);
        // Two triangles over the four vertices, sharing the edge 0-2. The descriptor below gives
        // this range as endIndex 6, one past the last index, but lastVertex 3, which is the last
        // vertex itself.
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(i);
        shdLoadDesc desc;
        desc.meshData = &data;
        desc.indices = &indices;
        desc.endIndex = 6;
        desc.lastVertex = 3;
        shdStdmat mat;
        auto* diffuse = new shdTexmapBitmap;
        diffuse->m_fileName = "@ 200 100 50 255";
        // The material slot takes ownership of the raw pointer here.
        mat.m_slots[0].m_map.reset(diffuse);
        // The folder is built from the source directory, so the shader files are found whatever
        // the working directory is.
        const std::string folder = std::string(BRIGADE_SOURCE_DIR) + "/Data/Shader/";
        // Each item loads its own shader object from the same file, so a frame walks 1000 separate
        // objects rather than one object 1000 times.
        for (int i = 0; i < kItems; ++i)
        {
            items.push_back(std::make_unique<shdVN2Item>());
            items.back()->Load(mat, &desc, kxString((folder + "VN2Item.fx.bin").c_str()), kxString(""));
        }
        for (int i = 0; i < kPeople; ++i)
        {
            people.push_back(std::make_unique<shdVN2Fireman>());
            people.back()->Load(mat, &desc, kxString((folder + "VN2Fireman.fx.bin").c_str()), kxString(""));
        }
        list.Resize(7);
        list.SetPlugin(std::make_shared<dispShadowPlugin>());
        return items.back()->IsValid() && people.back()->IsValid();
    }
};

// The scene is built on the first call and shared by the benchmarks that use it. They call this
// before their timing loop, so the loading is not measured. A failed Open aborts the program,
// since the callers use the scene without checking it.
Scene& TheScene()
{
    static Scene scene;
    static const bool ready = scene.Open();
    if (!ready)
        std::abort();
    return scene;
}

// Draws nothing: it runs the processor side of a draw for pass 0. A shader whose Begin returns 0
// gets neither UpdateTransforms nor End, so End is called only after a Begin that gave at least
// one pass.
template <class Shader>
void Frame(std::vector<std::unique_ptr<Shader>>& shaders, dispPluginList& list)
{
    for (auto& shader : shaders)
    {
        if (shader->Begin(&list) > 0)
        {
            shader->UpdateTransforms(0);
            shader->End();
        }
    }
}

void BM_ItemsAndPeopleFrame(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Created after the scene is ready, so that a first call's loading does not enter the reported
    // share.
    const benchShareClock clock;
    for (auto _ : state)
    {
        Frame(scene.items, scene.list);
        Frame(scene.people, scene.list);
    }
    clock.Report(state, "frame", kFrameSeconds);
}
BENCHMARK(BM_ItemsAndPeopleFrame)->Unit(benchmark::kMillisecond);

// The lookup by name sits inside the loop, on the same effect and with the same value as the
// cached-handle benchmark, so the difference between the two results is the cost of the lookup.
void BM_ParameterByName(benchmark::State& state)
{
    pl3DEffect* fx = TheScene().items.front()->GetEffect().get();
    const float value[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    for (auto _ : state)
        fx->SetVector(fx->GetParameterByName(nullptr, "AmbientLight"), value);
}
BENCHMARK(BM_ParameterByName);

void BM_ParameterByCachedHandle(benchmark::State& state)
{
    pl3DEffect* fx = TheScene().items.front()->GetEffect().get();
    // Looked up once outside the loop; the handle is used on the effect that returned it.
    const pl3DHandle handle = fx->GetParameterByName(nullptr, "AmbientLight");
    const float value[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    for (auto _ : state)
        fx->SetVector(handle, value);
}
BENCHMARK(BM_ParameterByCachedHandle);

void BM_TechniqueTableLookup(benchmark::State& state)
{
    const auto keys = shdVN2EnumerateKeys(shdVN2_FIREMAN_VS);
    shdVN2TechniqueTable table;
    // The keys are laid end to end without separators, in the order of the enumeration, because
    // Build takes one block of bytes and a count.
    std::vector<uint8_t> flat;
    for (const auto& k : keys)
        flat.insert(flat.end(), k.begin(), k.end());
    table.Build(flat.data(), uint32_t(keys.size()), 8);
    // One iteration looks up each key once, and all of them were put into the table, so this
    // measures hits and not misses. DoNotOptimize keeps the compiler from dropping the unused
    // results.
    for (auto _ : state)
        for (const auto& k : keys)
            benchmark::DoNotOptimize(table.Find(k.data()));
    // Counting single lookups instead of passes over the key set gives a rate that can be compared
    // directly with the map's.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}
BENCHMARK(BM_TechniqueTableLookup);

void BM_UnorderedMapLookup(benchmark::State& state)
{
    const auto keys = shdVN2EnumerateKeys(shdVN2_FIREMAN_VS);
    std::unordered_map<std::string, int32_t> map;
    // Built from an iterator pair, a string keeps all bytes of the key, including zeros, where a C
    // string constructor would stop at the first one.
    for (size_t i = 0; i < keys.size(); ++i)
        map.emplace(std::string(keys[i].begin(), keys[i].end()), int32_t(i));
    // The search strings are made before the loop, so that neither their construction nor their
    // allocation is charged to the map.
    std::vector<std::string> texts;
    for (const auto& k : keys)
        texts.emplace_back(k.begin(), k.end());
    // The result of find is dereferenced without a check, which holds because each searched text
    // was inserted above.
    for (auto _ : state)
        for (const auto& t : texts)
            benchmark::DoNotOptimize(map.find(t)->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}
BENCHMARK(BM_UnorderedMapLookup);
} // namespace

BENCHMARK_MAIN();
