// Benchmarks print their tables and nothing else: every report channel (traces of the mission
// settings, the clocks and the script compiler, warnings, failures) goes to a quiet handler, set up
// after the library has registered its own. Failures and assertions are counted, and their number
// with the first text is printed on the error output when the program ends, since a benchmark that
// fails along the way measures something else than it says.
#include "KXLIB/Core/kxError.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
int32_t s_failures = 0;
char s_first[256] = {};

bool QuietHandler(kxErrorReport* report)
{
    if (report->code == kxERR_FAILED || report->code == kxERR_ASSERT)
    {
        if (s_failures++ == 0)
            std::snprintf(s_first, sizeof s_first, "%s", report->text);
    }
    return true;
}

struct QuietReports
{
    QuietReports()
    {
        kxErrorRegistry* registry = kxGetErrorRegistry();
        if (!registry)
            return;
        registry->SetDefaultCallback(&QuietHandler);
        const int32_t codes[] = {kxERR_ASSERT,
                                 kxERR_WARNING_SILENT,
                                 kxERR_TRACE,
                                 kxERR_FAILED,
                                 kxERR_WARNING,
                                 static_cast<int32_t>(0x80000006u), // memory leaks at the end
                                 static_cast<int32_t>(0x80000021u),
                                 static_cast<int32_t>(0x80000022u),
                                 static_cast<int32_t>(0x80000024u),
                                 static_cast<int32_t>(0x80000025u),
                                 static_cast<int32_t>(0x80000026u)};
        for (int32_t code : codes)
        {
            kxErrorEntry entry;
            registry->Lookup(code, &entry);
            registry->Register(code, entry.name, &QuietHandler);
        }
    }
    ~QuietReports()
    {
        if (s_failures)
            std::fprintf(stderr, "%d failure reports while benchmarking; the first: %s\n", int(s_failures), s_first);
    }
};

// Default priority: built after the library's globals, which register the library's handlers.
QuietReports s_quiet;
} // namespace
