// The cost of a game native called from a mission script: a script loop calling "mod" one million
// times against the same loop without the call, and in C++ the native's handler called directly
// through its operand words and a plain C++ function doing the same work. Each iteration is one
// million calls: the time per iteration in milliseconds is the nanoseconds per call. The native's own
// cost is Script_WithMod - Script_WithoutMod; compare it with Cpp_Handler and Cpp_Plain, and 1 000
// calls with the 40 ms step.
#include "APPLI/AppliScript/ascScriptAPIManager.h"
#include "APPLI/AppliScript/ascUtilsScriptAPI.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/script/mscCompilator.h"
#include "KXLIB/script/mscDecoderCtrl.h"
#include "KXLIB/script/mscInit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
constexpr int32_t CALLS = 1000000;

const char* const SCRIPT = R"(
s32 WithMod()
{
  s32 i;
  s32 x;
  x = 0;
  for (i = 0; i < 1000000; i += 1)
    x += mod(i, 7);
  return x;
}

s32 WithoutMod()
{
  s32 i;
  s32 x;
  x = 0;
  for (i = 0; i < 1000000; i += 1)
    x += i;
  return x;
}
)";

class Engine
{
public:
    Engine()
    {
        mscInit();
        m_api.Init(nullptr);
        m_api.RegisterAll();
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("ascNativeBench_" + std::to_string(::getpid()) + ".scp");
        std::ofstream(file) << SCRIPT;
        const bool compiled = g_mscCompilator->Compile(kxString(file.string().c_str()));
        std::filesystem::remove(file);
        if (!compiled)
        {
            std::fprintf(stderr, "the benchmark script does not compile\n");
            std::exit(1);
        }
    }
    int32_t Find(const char* name) const { return g_mscDecoderCtrl->FindFunction(kxString(name), kxVString()); }

private:
    ascScriptAPIManager m_api;
};

Engine& Script()
{
    static Engine engine;
    return engine;
}

void RunScript(benchmark::State& state, const char* function)
{
    const int32_t index = Script().Find(function);
    int32_t result = 0;
    for (auto _ : state)
    {
        g_mscDecoderCtrl->Call(index, &result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * CALLS);
}

void Script_WithMod(benchmark::State& state)
{
    RunScript(state, "WithMod");
}

void Script_WithoutMod(benchmark::State& state)
{
    RunScript(state, "WithoutMod");
}

// The handler as the interpreter calls it: the operand words are the addresses of the result and of
// the two arguments, top just past them.
void Cpp_Handler(benchmark::State& state)
{
    int32_t result = 0, a = 0, b = 7;
    void* words[3] = {&b, &a, &result};
    void** top = words + 3;
    mscNativeHandler handler = &ascUtilsScriptAPI::s_Mod;
    benchmark::DoNotOptimize(handler);
    for (auto _ : state)
    {
        int32_t x = 0;
        for (a = 0; a < CALLS; ++a)
        {
            handler(top);
            x += result;
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * CALLS);
}

__attribute__((noinline)) int32_t PlainMod(int32_t a, int32_t b)
{
    return ascUtilsScriptAPI::s_ModValue(a, b);
}

void Cpp_Plain(benchmark::State& state)
{
    int32_t b = 7;
    for (auto _ : state)
    {
        int32_t x = 0;
        benchmark::DoNotOptimize(b);
        for (int32_t a = 0; a < CALLS; ++a)
            x += PlainMod(a, b);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * CALLS);
}
} // namespace

BENCHMARK(Script_WithMod)->Unit(benchmark::kMillisecond);
BENCHMARK(Script_WithoutMod)->Unit(benchmark::kMillisecond);
BENCHMARK(Cpp_Handler)->Unit(benchmark::kMillisecond);
BENCHMARK(Cpp_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
