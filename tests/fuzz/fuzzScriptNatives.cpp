// Fuzz target: mission scripts calling the game's natives with whatever arguments they like (mods and
// mission paks carry scripts). Each input is compiled on a fresh engine with the scripting API's
// natives registered and "EntityID" an alias of s32, then every script function it defines is
// called once, its parameters zero, under a small instruction budget. No game runs: the natives meet
// no entities, no scheduler and no script manager, and must report, never crash; the persistent
// variables work as in a game.
#include "APPLI/AppliScript/ascScriptAPIManager.h"
#include "KXLIB/script/mscEngine.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include "tests/fuzz/fuzzSilence.h"
#include "tests/fuzz/fuzzTempFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
void Ignore(const kxString&, int32_t, const char*) {}

const std::string& ScriptPath()
{
    static const std::string path = (fuzzTempFolder() / "input.scp").string();
    return path;
}

constexpr uint32_t BUDGET = 100000; // instructions per call: a script looping without end is cut short
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    // The property statics, as the game has them, so that the persistent variables can be made.
    static const bool statics = (weInitWorldStatics(), true);
    (void)statics;
    const std::string& path = ScriptPath();
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    else
        return 0;

    mscEngine engine;
    ascScriptAPIManager api;
    api.Init(nullptr);
    api.RegisterAll();
    engine.types.AddAlias(kxString("s32"), kxString("EntityID"));
    engine.compiler.SetHooks(Ignore, Ignore);
    engine.decoder.SetInstructionBudget(BUDGET);
    if (engine.compiler.Compile(kxString(path.c_str())))
        for (int32_t i = 0; i < engine.functions.GetCount(); ++i)
            if (engine.functions.GetEntry(i).kind == mscFUNC_SCRIPT)
                engine.decoder.Call(i);
    std::remove(path.c_str());
    return 0;
}
