// The mission script engine against Lua 5.4's interpreter on the same programs: a recursive
// Fibonacci of 25, ten million float additions and comparisons, ten million integer additions in a
// counted loop, and a string built from 100 000 and 200 000 pieces. Both run in this process; the script engine through its real start-up (mscInit) and its
// decoder control, Lua embedded through its C API. Compare the times of the pairs *_Script / *_Lua.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/script/mscCompilator.h"
#include "KXLIB/script/mscDecoderCtrl.h"
#include "KXLIB/script/mscInit.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// Each function here has a counterpart of the same name in LUA, and the expected results further
// down follow from the loop limits, so all three must change together. FloatLoop stops at ten
// million, below 2^24 = 16777216, where a 32-bit float can still count in steps of one without
// rounding.
const char* const SCRIPT = R"(
s32 Fib(s32 n)
{
  if (n < 2)
    return n;
  return Fib(n - 1) + Fib(n - 2);
}

s32 FibMain()
{
  return Fib(25);
}

f32 FloatLoop()
{
  f32 x;
  x = 0.0;
  while (x < 10000000.0)
    x += 1.0;
  return x;
}

s32 BuildString()
{
  kxString s;
  s32 i;
  for (i = 0; i < 100000; i += 1)
    s = s + "ab";
  return StrLength(s);
}

s32 BuildString200k()
{
  kxString s;
  s32 i;
  for (i = 0; i < 200000; i += 1)
    s = s + "ab";
  return StrLength(s);
}

s32 IntLoop()
{
  s32 i;
  s32 x;
  x = 0;
  for (i = 0; i < 10000000; i += 1)
    x += 3;
  return x;
}
)";

// Lua's for loop includes its upper limit, hence 1 to 100000 and 0 to 10000000 - 1 for the same
// number of passes as the script loops. fib is local and is reached by FibMain as an upvalue,
// while the functions that Call looks up must be global.
const char* const LUA = R"(
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

function FibMain()
  return fib(25)
end

function FloatLoop()
  local x = 0.0
  while x < 10000000.0 do
    x = x + 1.0
  end
  return x
end

function BuildString()
  local s = ""
  for i = 1, 100000 do
    s = s .. "ab"
  end
  return #s
end

function BuildString200k()
  local s = ""
  for i = 1, 200000 do
    s = s .. "ab"
  end
  return #s
end

function IntLoop()
  local x = 0
  for i = 0, 10000000 - 1 do
    x = x + 3
  end
  return x
end
)";

// The script engine, started once, with the programs compiled.
class ScriptEngine
{
public:
    // Starts the engine before using the global compiler. The process id in the file name keeps
    // simultaneous runs from sharing a file.
    ScriptEngine()
    {
        mscInit();
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("mscScriptBench_" + std::to_string(::getpid()) + ".scp");
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before Compile opens it.
        std::ofstream(file) << SCRIPT;
        const bool compiled = g_mscCompilator->Compile(kxString(file.string().c_str()));
        // Removed before the result is tested, because the failure path exits the process and
        // would otherwise leave the file behind.
        std::filesystem::remove(file);
        if (!compiled)
        {
            std::fprintf(stderr, "the benchmark script does not compile\n");
            std::exit(1);
        }
    }
    int32_t Find(const char* name) const { return g_mscDecoderCtrl->FindFunction(kxString(name), kxVString()); }
};

ScriptEngine& Script()
{
    // A local static is constructed on the first call, so the engine starts when a script
    // benchmark first needs it, and later calls reuse it.
    static ScriptEngine engine;
    return engine;
}

class LuaState
{
public:
    LuaState() : m_state(luaL_newstate())
    {
        luaL_openlibs(m_state);
        // Running the chunk is what defines the global functions; loading it without running it
        // would leave them undefined. On failure the message is on top of the stack.
        if (luaL_dostring(m_state, LUA) != LUA_OK)
        {
            std::fprintf(stderr, "the benchmark Lua program does not load: %s\n", lua_tostring(m_state, -1));
            std::exit(1);
        }
    }
    ~LuaState() { lua_close(m_state); }
    // Leaves the Lua stack as it found it: the function is pushed, the call replaces it with one
    // result, and the pop removes that once it has been read. The lookup by name is repeated on
    // each call.
    double Call(const char* name)
    {
        lua_getglobal(m_state, name);
        lua_call(m_state, 0, 1);
        const double value = lua_tonumber(m_state, -1);
        lua_pop(m_state, 1);
        return value;
    }

private:
    lua_State* m_state;
};

LuaState& Lua()
{
    static LuaState state;
    return state;
}

// T has to match the return type declared in the script, int32_t for s32 and float for f32,
// because Call writes the result through a plain pointer. The function is looked up once, before
// the timing.
template <class T>
void RunScript(benchmark::State& state, const char* function, T expected)
{
    const int32_t index = Script().Find(function);
    T result{};
    for (auto _ : state)
    {
        g_mscDecoderCtrl->Call(index, &result);
        benchmark::DoNotOptimize(result);
    }
    // Byte-code instructions of one call, to set beside the time.
    state.counters["instructions"] =
        static_cast<double>(g_mscDecoderCtrl->GetMainContext().GetExecutedCount());
    // Compares the result of the last call exactly; a mismatch marks the benchmark as failed, so
    // its time isn't taken for a valid one.
    if (result != expected)
        state.SkipWithError("wrong result");
}

void RunLua(benchmark::State& state, const char* function, double expected)
{
    double result = 0.0;
    for (auto _ : state)
    {
        result = Lua().Call(function);
        benchmark::DoNotOptimize(result);
    }
    if (result != expected)
        state.SkipWithError("wrong result");
}

void Fib25_Script(benchmark::State& state) { RunScript<int32_t>(state, "FibMain", 75025); }
void Fib25_Lua(benchmark::State& state) { RunLua(state, "FibMain", 75025); }
void FloatLoop10M_Script(benchmark::State& state) { RunScript<float>(state, "FloatLoop", 10000000.0f); }
void FloatLoop10M_Lua(benchmark::State& state) { RunLua(state, "FloatLoop", 10000000.0); }
// 100000 pieces of two characters give a length of 200000.
void String100k_Script(benchmark::State& state) { RunScript<int32_t>(state, "BuildString", 200000); }
void String100k_Lua(benchmark::State& state) { RunLua(state, "BuildString", 200000); }
void String200k_Script(benchmark::State& state) { RunScript<int32_t>(state, "BuildString200k", 400000); }
void String200k_Lua(benchmark::State& state) { RunLua(state, "BuildString200k", 400000); }
// Ten million additions of 3 give 30000000, well within a 32-bit integer.
void IntLoop10M_Script(benchmark::State& state) { RunScript<int32_t>(state, "IntLoop", 30000000); }
void IntLoop10M_Lua(benchmark::State& state) { RunLua(state, "IntLoop", 30000000); }
}

// Each script benchmark is registered right before its Lua partner, so that the two stand next to
// each other in the output.
BENCHMARK(Fib25_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(Fib25_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(FloatLoop10M_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(FloatLoop10M_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(String100k_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(String100k_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(String200k_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(String200k_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(IntLoop10M_Script)->Unit(benchmark::kMillisecond);
BENCHMARK(IntLoop10M_Lua)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
