// Fuzz target: the graphics streams read from data files. The first byte chooses the reader, the
// rest is its stream:
//   0 a camera (versions 100 to 102)   1 a vertex buffer "MGVB"   2 a vertex declaration "decl"
// The buffers are made on one real device (OpenGL, offscreen under SDL), opened once per process.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgVBDeclaration.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"

#include "tests/fuzz/fuzzSilence.h"
#include "tests/support/tsDeviceFixture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
pl3DDevice* s_device = nullptr;

bool OpenDevice()
{
    kxFuzzSilenceReports();
    kxErrorRegistry* registry = kxGetErrorRegistry();
    for (int32_t code : {static_cast<int32_t>(0x80000020u), static_cast<int32_t>(0x80000100u)})
    {
        kxErrorEntry entry;
        registry->Lookup(code, &entry);
        registry->Register(code, entry.name, &kxErrorHandlerSilent);
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto* device = new tsDeviceFixture; // held for the whole process, as the device
    if (!device->OpenDevice({.width = 16, .height = 16}))
        std::abort();
    s_device = device->GetDevice();
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = OpenDevice();
    (void)ready;
    if (size < 1)
        return 0;
    kxStreamBin stream;
    if (size > 1)
        stream.CopyFrom(data + 1, static_cast<uint32_t>(size - 1), 0);
    stream.SetDirection(kxSTREAM_READ);
    switch (data[0] % 3)
    {
    case 0:
    {
        mgCamera camera;
        (void)camera.Serialize(stream);
        break;
    }
    case 1:
    {
        mgVBDx buffer(s_device);
        buffer.Init();
        (void)buffer.Serialize(stream);
        break;
    }
    default:
    {
        mgVBDeclaration declaration;
        (void)declaration.Serialize(stream);
        if (declaration.GetElements().size() > 1)
            (void)declaration.GetD3DDeclaration(s_device);
        break;
    }
    }
    return 0;
}
