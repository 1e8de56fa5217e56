// Fuzz target: the grid-file reader on an untrusted file (save games and level files travel between
// players): header, version texts, grid size, the grid manager's block and the muted path node, read
// into a grid of 12 x 10 cells.
#include "APPLI/AppliWorld/awdGridFile.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbGridManager.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    sbGridManager grid;
    if (!grid.Init(12, 10))
        return 0;
    kxStreamBin stream;
    if (size > 0)
        stream.CopyFrom(data, static_cast<uint32_t>(size), 0);
    awdGridFile::MutedNode muted;
    bool hasMuted = false;
    (void)awdGridFile::Load(kxString("fuzz.grid"), &stream, grid, nullptr, &muted, &hasMuted); // the result of untrusted input is of no interest
    return 0;
}
