// Shader passes: shdPass::Apply over 1 000 pieces alternating the two passes of standard materials
// (an opaque one and a blended one), against setting the same state lists and material on the device
// directly, call by call, in the same run; each frame ends with glFinish. Also the translation of the
// environment-bump pixel program.
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DEffect.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DShaderAsm.h"
#include "tests/support/tsDeviceFixture.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The pass benchmarks share one lazily opened Scene, whose device, dispDev and two built passes
// stay the same from one to the next, so both send the states of the same pass objects. The
// translation and effect benchmarks use no Scene and run without its device. The effect pair each
// parse their own copy of a small effect before timing starts, so the difference between them is
// the lookup of the parameter path.
constexpr uint32_t kPieces = 1000;

struct Scene
{
    tsDeviceFixture fixture;
    pl3DDevice* device = nullptr; // the fixture's
    dispDev* dev = nullptr;
    std::shared_ptr<shdPass> passes[2];

    // Order matters: the dispDev wraps the device, and the loader builds the passes on the
    // dispDev. When the device cannot be opened, dev stays null, and that is what the pass
    // benchmarks test before they touch the passes.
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
        shdStdmatLoader loader(dev, kxString(""));
        for (int i = 0; i < 2; ++i)
        {
            shdStdmat mat;
            if (i == 1)
            {
                mat.m_slots[1].m_map.reset(new shdTexmapBitmap()); // opacity: blended
                mat.m_diffuse[0] = 0.5f;
            }
            std::shared_ptr<shdShader> shader;
            loader.BuildFromStdmat(shader, mat, nullptr);
            // The shader is local to this turn of the loop; sharing ownership here keeps its pass
            // alive for the benchmarks.
            passes[i] = shader->GetPass(0);
        }
        return true;
    }
};

Scene& Shared()
{
    static Scene scene;
    // A static, so Open is tried once, even if it fails. The result is dropped because callers
    // check dev and skip with an error, which leaves the benchmarks that need no device free to
    // run.
    static const bool opened = scene.Open();
    (void)opened;
    return scene;
}

void BM_PassApply(benchmark::State& state)
{
    Scene& scene = Shared();
    if (!scene.dev)
    {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
    {
        // The low bit of i picks the pass: 0, 1, 0, 1 and so on, 500 pieces each. As the count is
        // even, a frame ends on pass 1 and the next starts on pass 0, so no two pieces in a row
        // share a pass, even across frames.
        for (uint32_t i = 0; i < kPieces; ++i)
            scene.passes[i & 1]->Apply(scene.dev);
        // GL may queue commands and return early; waiting here brings their execution into the
        // frame that issued them.
        glFinish();
    }
    // Counts pieces rather than frames, so the report also gives a rate per piece that compares
    // directly with BM_DirectStates.
    state.SetItemsProcessed(int64_t(state.iterations()) * kPieces);
}
BENCHMARK(BM_PassApply)->Unit(benchmark::kMicrosecond);

void BM_DirectStates(benchmark::State& state)
{
    Scene& scene = Shared();
    if (!scene.dev)
    {
        state.SkipWithError("no device");
        return;
    }
    pl3DDevice* device = scene.device;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kPieces; ++i)
        {
            const shdPass& pass = *scene.passes[i & 1];
            // Taken by reference, so the loop pays for the device calls and not for copying the
            // lists. Each entry is sent for every piece, with no test here of whether the value is
            // already set.
            const dispStateList& list = pass.GetStates();
            for (const auto& s : list.render)
                device->SetRenderState(s.state, s.value);
            for (const auto& s : list.stage)
                device->SetTextureStageState(s.stage, s.state, s.value);
            for (const auto& s : list.sampler)
                device->SetSamplerState(s.stage, s.state, s.value);
            device->SetMaterial(&pass.GetMaterial());
            device->SetPixelShader(nullptr);
            device->SetVertexShader(nullptr);
        }
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPieces);
}
BENCHMARK(BM_DirectStates)->Unit(benchmark::kMicrosecond);

void BM_TranslateEnvBump(benchmark::State& state)
{
    const char* text = shdLoader::ENV_BUMP_SOURCE;
    const size_t length = std::strlen(text);
    for (auto _ : state)
    {
        // Made anew in each iteration, so every translation starts from empty outputs; building
        // and freeing them is part of the time.
        pl3DShaderCode code;
        std::string error;
        benchmark::DoNotOptimize(pl3DTranslatePixelShader(text, length, code, error));
    }
}
BENCHMARK(BM_TranslateEnvBump);

// Effect parameters set by name (the path resolved at each set) and by a handle found once.
const char* const kEffect = "struct Light { float4 PosObjSpace; float4 Color; };\n"
                            "float4x4 WorldViewProj;\nLight LightArray[3];\nfloat4 EyePos;\n"
                            "technique T { pass P { } }\n";

// Parsing takes the text alone, with null for the other two inputs. The caller owns the effect,
// and the error text is dropped.
std::unique_ptr<pl3DEffect> ParsedEffect()
{
    std::string errors;
    std::unique_ptr<pl3DEffect> fx;
    pl3DEffect::Parse(kEffect, uint32_t(std::strlen(kEffect)), nullptr, nullptr, errors, fx);
    return fx;
}

void BM_EffectSetByName(benchmark::State& state)
{
    std::unique_ptr<pl3DEffect> fx = ParsedEffect();
    const float value[4] = {1, 2, 3, 1};
    // LightArray has three elements, so [2] is the last one, and its PosObjSpace is a float4,
    // matching the four floats in value.
    for (auto _ : state)
        benchmark::DoNotOptimize(fx->SetVector(fx->GetParameterByName(nullptr, "LightArray[2].PosObjSpace"), value));
}
BENCHMARK(BM_EffectSetByName);

void BM_EffectSetByHandle(benchmark::State& state)
{
    std::unique_ptr<pl3DEffect> fx = ParsedEffect();
    // Looked up once before the loop, on the same effect the loop sets, so only SetVector is
    // timed.
    const pl3DHandle handle = fx->GetParameterByName(nullptr, "LightArray[2].PosObjSpace");
    const float value[4] = {1, 2, 3, 1};
    for (auto _ : state)
        benchmark::DoNotOptimize(fx->SetVector(handle, value));
}
BENCHMARK(BM_EffectSetByHandle);
} // namespace

BENCHMARK_MAIN();
