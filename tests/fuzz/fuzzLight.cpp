// Light files of every version: read, turned into a device light and a shadow camera, then written
// and read again.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Light/lgtLightMdl.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "tests/fuzz/fuzzSilence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silent = kxFuzzSilenceReports();
    (void)silent;
    kxStreamBin in;
    in.CopyFrom(data, uint32_t(size), 0);
    in.SetDirection(kxSTREAM_READ);
    lgtLightMdl light;
    light.Serialize(in);
    pl3DLight record{};
    light.GetD3DLight(record);
    mgCamera camera;
    light.GetShadowCamera(camera);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    light.Serialize(out);
    kxStreamBin back;
    back.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
    back.SetDirection(kxSTREAM_READ);
    lgtLightMdl again;
    again.Serialize(back);
    return 0;
}
