// Fuzz target: a scene file (".sg") from untrusted bytes: the graph and node records, the name index
// and its level-of-detail list, then the graph written back. Nesting is capped and child counts are
// bounded by the bytes left, so memory stays bounded by the input.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneImport/siGraph.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    kxStreamBin stream;
    if (size > 0)
        stream.CopyFrom(data, static_cast<uint32_t>(size), 0);
    siGraph graph;
    (void)graph.Serialize(stream, true); // the result of untrusted input is of no interest
    for (const char* name : {"GROUND", "ground", "Ground", "Root", "Bip01"})
        (void)graph.FindNode(name);
    for (const siNode* lod : graph.GetLodNodes())
        (void)lod->children.size();
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    (void)graph.Serialize(out, false);
    return 0;
}
