// Level-of-detail files: read, then written and read again; the levels must come out sorted.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgLodBank.h"
#include "tests/fuzz/fuzzSilence.h"

#include <cmath>
#include <cstdlib>

// Reads a level-of-detail record, checks it, then writes it and reads the copy back, aborting when
// a rule is broken. Thresholds and level names must match in number, and thresholds may repeat but
// not decrease. The copy is compared by its number of thresholds only.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silent = kxFuzzSilenceReports();
    (void)silent;
    kxStreamBin in;
    in.CopyFrom(data, uint32_t(size), 0);
    in.SetDirection(kxSTREAM_READ);
    sgLodInstance lod;
    lod.Serialize(in);
    if (lod.thresholds.size() != lod.levelNames.size())
        std::abort();
    // A NaN on either side passes, so 5, NaN, 2 is accepted.
    for (size_t i = 1; i < lod.thresholds.size(); ++i)
        if (!std::isnan(lod.thresholds[i]) && lod.thresholds[i] < lod.thresholds[i - 1])
            std::abort();
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    lod.Serialize(out);
    kxStreamBin back;
    back.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
    back.SetDirection(kxSTREAM_READ);
    sgLodInstance again;
    again.Serialize(back);
    if (again.thresholds.size() != lod.thresholds.size())
        std::abort();
    return 0;
}
