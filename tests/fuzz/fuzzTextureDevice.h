#pragma once
// One graphics device for the texture fuzz targets (the shared device fixture), opened on first use
// and kept for the process (Mesa's llvmpipe under SDL's offscreen driver), handed to the texture code.
#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"
#include "tests/support/tsDeviceFixture.h"

inline bool fuzzOpenTextureDevice()
{
    static const bool opened = [] {
        auto* device = new tsDeviceFixture; // kept for the process
        if (!device->OpenDevice({.width = 16, .height = 16, .title = "fuzz", .backBufferFormat = pl3DFMT_A8R8G8B8}))
            return false;
        mgTextureDevice::Set(device->GetInterface(), device->GetDevice(), nullptr);
        return true;
    }();
    return opened;
}
