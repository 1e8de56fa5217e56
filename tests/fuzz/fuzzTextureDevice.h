#pragma once
// One graphics device for the texture fuzz targets, opened on first use and kept for the process
// (Mesa's llvmpipe under SDL's offscreen driver), handed to the texture code.
#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Window/plWindow.h"

inline bool fuzzOpenTextureDevice()
{
    static const bool opened = [] {
        pl3DInterface* d3d = pl3DInterface::Create();
        if (!d3d)
            return false;
        plWindowDesc desc;
        desc.title = "fuzz";
        desc.width = 16;
        desc.height = 16;
        const uint32_t window = plCreateWindow(desc);
        if (!window)
            return false;
        pl3DPresentParameters params;
        params.backBufferWidth = 16;
        params.backBufferHeight = 16;
        params.backBufferFormat = pl3DFMT_A8R8G8B8;
        params.deviceWindow = window;
        pl3DDevice* device = nullptr;
        if (d3d->CreateDevice(0, pl3DDEVTYPE_HAL, window, pl3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device) != pl3D_OK)
            return false;
        mgTextureDevice::Set(d3d, device, nullptr);
        return true;
    }();
    return opened;
}
