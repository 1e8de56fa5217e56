// Fuzzes the localisation tables: a ".loc" file of either version (UTF-16, either byte order) with
// the files it includes served from the same input (see fuzzFileSet.h), loaded twice into one
// manager, its sub-keys resolved as a language load does, and every field looked up.
#include "KXLIB/Overlay/Loc/lcManager.h"
#include "tests/fuzz/fuzzFileSet.h"
#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    const std::string path = fuzzWriteFileSet(data, size, "loc");

    lcManager manager;
    if (!manager.Load(path.c_str()))
        return 0;
    manager.ResolveSubKeys();
    manager.ResolveSubKeys();
    lcFileL* table = manager.GetCurrent();
    if (!table)
        __builtin_trap(); // a successful load makes its table current
    size_t total = 0;
    for (const std::string& name : table->GetOrder())
    {
        const kxWString& text = manager.GetText(name.c_str());
        total += static_cast<size_t>(text.GetLength());
        if (!table->FindField(name.c_str()))
            __builtin_trap(); // every listed name has its field
    }
    (void)total;
    // Loading the same path again replaces the table instead of adding one.
    if (manager.Load(path.c_str()) && manager.GetTableCount() != 1)
        __builtin_trap();
    manager.SetText("&fuzz", kxWString(u"x"));
    manager.ResolveSubKeys();
    return 0;
}
