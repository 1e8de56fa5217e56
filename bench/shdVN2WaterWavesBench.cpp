// The water's per-frame wave update on llvmpipe with a 640 x 480 back buffer: the height sum of the
// two scrolling copies of a 256 x 256 bump map into its target and the post-effect engine's normal map
// of it, with one target pixel read so that the driver's drawing is inside the timing; as a share
// of a 40 ms simulation step, for tracking.
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgRenderTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2WaterLoader.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "PLATFORM/Device3D/pl3DSurface.h"

#include "bench/support/benchShare.h"
#include "tests/support/tsEngineFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr int kWidth = 640, kHeight = 480, kMap = 256;
constexpr double kStepSeconds = 0.04;
constexpr const char* kBumpFile = "bench_water_bump.tga"; // written beside the benchmark, removed after

struct Scene
{
    tsEngineFixture device;
    mgEngineDx* engine = nullptr; // the device fixture's
    std::unique_ptr<fxEngine> effects;
    std::shared_ptr<shdVN2WaterLoader> water;
    std::shared_ptr<shdShader> shader;
    mgTriMeshdata data;
    kxVector<uint16_t> indices;

    bool Open()
    {
        // The water's effect file is named from the game's working folder.
        std::error_code ignored;
        if (!std::filesystem::exists("Data"))
            std::filesystem::create_directory_symlink(std::string(BRIGADE_SOURCE_DIR) + "/Data", "Data", ignored);
        if (device.Open({.width = kWidth, .height = kHeight, .minStencilBits = 0}))
            engine = device.GetEngine();
        if (!engine)
            return false;
        engine->SetPixelShaderVersion(0xFFFF0101u);
        engine->GetTextureCtrl()->SetFormatMode(1);
        engine->GetTextureCtrl()->SetSettingsFlag(false);
        effects = std::make_unique<fxEngine>();
        water = std::make_shared<shdVN2WaterLoader>(engine->GetDispDev(), kxString(""));

        // A water material whose bump map is a 256 x 256 height pattern.
        mgImageClass bump;
        bump.Create(kMap, kMap, 10);
        for (int i = 0; i < kMap * kMap; ++i)
        {
            uint8_t* px = bump.GetPixels() + i * 4;
            px[0] = px[1] = px[2] = uint8_t(((i % kMap) * 7 ^ (i / kMap) * 3) & 0x7F);
            px[3] = 255;
        }
        if (!bump.Save(kxString(kBumpFile)))
            return false;
        shdStdmat mat;
        auto* map = new shdTexmapBitmap();
        map->m_fileName = kBumpFile;
        mat.m_slots[shdStdmat::SLOT_BUMP].m_map.reset(map);
        auto* cube = new shdTexmapCube();
        for (int i = 0; i < 6; ++i)
            cube->m_faces.push_back(kxString(kBumpFile));
        mat.m_slots[shdStdmat::SLOT_REFLECTION].m_map.reset(cube);
        data.name = "VN2Water";
        data.positions.assign(4, mmPnt3<float>(0, 0, 0));
        data.normals.assign(4, mmPnt3<float>(0, 0, 1));
        data.texCoords[0].assign(4, mmPnt2<float>{0, 0});
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(i);
        shdLoadDesc desc;
        desc.meshData = &data;
        desc.indices = &indices;
        desc.endIndex = 6;
        desc.lastVertex = 3;
        water->Load(shader, mat, kxString(""), &desc);
        std::remove(kBumpFile);
        return shader && water->GetNormalTarget();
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

// Waits for the driver: one pixel of the normal target read back.
uint32_t Sync(const fxRenderTarget& target)
{
    auto* texture = dynamic_cast<mgRenderTextureDx*>(target.GetTexture().get());
    pl3DSurface* surface = texture ? texture->GetRenderSurface() : nullptr;
    uint32_t value = 0;
    pl3DLockedRect locked{};
    const pl3DRect rect{0, 0, 1, 1};
    if (surface && surface->LockRect(&locked, &rect, pl3DLOCK_READONLY) == pl3D_OK)
    {
        value = *static_cast<const uint32_t*>(locked.bits);
        surface->UnlockRect();
    }
    return value;
}

void BM_WaveUpdate(benchmark::State& state)
{
    Scene& scene = TheScene();
    float time = 0.0f;
    const benchShareClock clock;
    for (auto _ : state)
    {
        scene.water->UpdateWaves(time);
        time += 40.0f;
        benchmark::DoNotOptimize(Sync(*scene.water->GetNormalTarget()));
    }
    clock.Report(state, "step", kStepSeconds);
}
BENCHMARK(BM_WaveUpdate)->Unit(benchmark::kMillisecond)->UseRealTime(); // the driver draws on its own threads

// The read-back alone.
void BM_SyncAlone(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(Sync(*scene.water->GetNormalTarget()));
}
BENCHMARK(BM_SyncAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
