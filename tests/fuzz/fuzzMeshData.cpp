// Triangle-mesh data files of every version (the packed chunk among them): read, then written and
// read again.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "tests/fuzz/fuzzSilence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silent = kxFuzzSilenceReports();
    (void)silent;
    kxStreamBin in;
    in.CopyFrom(data, uint32_t(size), 0);
    in.SetDirection(kxSTREAM_READ);
    mgTriMeshdata mesh;
    mesh.Serialize(in);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    mesh.Serialize(out);
    kxStreamBin back;
    back.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
    back.SetDirection(kxSTREAM_READ);
    mgTriMeshdata again;
    again.Serialize(back);
    return 0;
}
