// Fuzz target: the mission script compiler on untrusted text (mods and mission paks carry scripts):
// scanner, parser and its error recovery, type checking and code generation, on a fresh engine each
// time with the built-in types and natives.
#include "KXLIB/script/mscEngine.h"

#include "tests/fuzz/fuzzSilence.h"
#include "tests/fuzz/fuzzTempFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
void Ignore(const kxString&, int32_t, const char*) {}

// The compiler reads files: each input is written to one file of this process.
const std::string& ScriptPath()
{
    static const std::string path = (fuzzTempFolder() / "input.scp").string();
    return path;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    const std::string& path = ScriptPath();
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    else
        return 0;

    mscEngine engine;
    mscCompilator& compiler = engine.compiler;
    compiler.SetHooks(Ignore, Ignore);

    // Twice: the second compilation meets the first one's globals and functions, as a mission's
    // files do.
    compiler.Compile(kxString(path.c_str()));
    compiler.Compile(kxString(path.c_str()));

    std::remove(path.c_str());
    return 0; // each singleton forgets its global as it is destroyed
}
