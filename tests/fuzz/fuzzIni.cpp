// Fuzz target: the INI reader on an untrusted file (mods and mission paks carry INI files): the
// text as read (scrambled or plain), its sections and keys, "#DEFAULT" and "#DEFINE" expansion and
// the typed getters.
#include "KXLIB/Core/kxINI.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.empty() && (static_cast<uint8_t>(bytes[0]) & 0x80))
    {
        kxString text(bytes.c_str());
        kxINI::Unscramble(text, false);
        bytes.assign(text.GetText(), static_cast<size_t>(text.GetLength()));
    }
    kxINI ini;
    ini.ParseText(std::string_view(bytes), true);
    static const char* const sections[] = {"A", "B", "#DEFAULT", "#DEFINE", "#INCLUDE"};
    static const char* const keys[] = {"A", "B", "C", "FILE0", "A#TYPE"};
    // Kept from one input to the next: the getters fill them afresh, and the lists' texts need not be
    // allocated again for every input.
    static std::vector<int32_t> ints;
    static std::vector<float> floats;
    static kxVString words;
    for (const char* s : sections)
    {
        for (const char* k : keys)
        {
            ini.GetValue(s, k, "#A");
            ini.GetInt(s, k, 0);
            ini.GetFloat(s, k, 0);
            ini.GetBool(s, k, false);
            ini.GetIntList(s, k, ints);
            ini.GetFloatList(s, k, floats);
            ini.GetStringList(s, k, words);
            if (ini.GetType(s, k) == kxINI_TYPE_ENUM)
            {
                ini.GetEnumNames(words);
                ini.GetEnumIndex("A", -1);
            }
            ini.FindValueInHeritage(s, k);
        }
    }
    for (int32_t i = 0; i < ini.GetSectionCount(); ++i)
        ini.GetSectionName(i);
    return 0;
}
