#pragma once
// Fuzz targets report bad input by the thousand: every channel and the default answer silently,
// so that the fuzzer spends its time in the code under test.
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"

inline bool kxFuzzSilenceReports()
{
    kxErrorRegistry* registry = kxGetErrorRegistry();
    registry->SetDefaultCallback(&kxErrorHandlerSilent);
    const int32_t codes[] = {kxERR_ASSERT, kxERR_WARNING_SILENT, kxERR_TRACE, kxERR_FAILED, kxERR_WARNING,
                             kxERR_FILE, static_cast<int32_t>(0x80000022u), kxERR_FILE_WRITE,
                             static_cast<int32_t>(0x80000025u), static_cast<int32_t>(0x80000026u)};
    for (int32_t code : codes)
    {
        kxErrorEntry entry;
        registry->Lookup(code, &entry);
        registry->Register(code, entry.name, &kxErrorHandlerSilent);
    }
    return true;
}
