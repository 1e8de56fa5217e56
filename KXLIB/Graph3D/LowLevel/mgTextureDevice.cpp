/*
 * Keeps the Direct3D interface, device and render states in static members and answers from them
 * which texture sizes and formats the hardware takes. Set must supply the pointers first: until
 * then the size limits read 0 and every format counts as unsupported. The fallback search and the
 * DXT test both rest on the single-format check.
 */
#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"

#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"

namespace
{
// Fallback rows of the uncompressed formats 0 to 13: the formats tried, in order, for a wanted one.
const int32_t kFallbacks[14][13] = {
    {3, 2, 7, 10, -1},
    {2, 4, 6, 5, 3, 8, 7, 9, 11, 10, 13, 12, -1},
    {7, 3, 10, -1},
    {7, 2, 10, -1},
    {6, 5, 8, 7, 9, 11, 10, 13, 12, -1},
    {7, 10, 12, -1},
    {5, 8, 7, 9, 11, 10, 13, 12, -1},
    {10, -1},
    {7, 4, 6, 5, 9, 11, 10, 13, 12, -1},
    {11, 10, 4, 6, 5, 8, 7, 13, 12, -1},
    {7, -1},
    {9, 10, 4, 6, 5, 8, 7, 13, 12, -1},
    {7, 10, -1},
    {4, 6, 5, 8, 7, 9, 11, 10, -1},
};
} // namespace

void mgTextureDevice::SetRendering(bool rendering)
{
    // The flag is kept even when no engine exists to be told.
    s_rendering = rendering;
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->SetInFrame(rendering);
}

void mgTextureDevice::Set(pl3DInterface* d3d, pl3DDevice* device, mgIRenderStates* states)
{
    s_d3d = d3d;
    s_device = device;
    s_states = states;
}

uint32_t mgTextureDevice::GetMaxTextureWidth()
{
    pl3DCaps caps{};
    // 0 also stands for a failed caps query, so test for it before using it as a limit.
    return s_device && s_device->GetDeviceCaps(&caps) == pl3D_OK ? caps.maxTextureWidth : 0;
}

uint32_t mgTextureDevice::GetMaxTextureHeight()
{
    pl3DCaps caps{};
    return s_device && s_device->GetDeviceCaps(&caps) == pl3D_OK ? caps.maxTextureHeight : 0;
}

bool mgTextureDevice::IsTextureFormatSupported(int32_t id)
{
    if (!s_d3d || id < 0 || id >= 37 || id == 12 || id == 13 || id == 19)
        return false;
    // Direct3D judges a format per usage, so depth formats 28 to 30 must be asked about as
    // depth-stencil.
    const uint32_t usage = id >= 28 && id <= 30 ? uint32_t(pl3DUSAGE_DEPTHSTENCIL) : 0u;
    return s_d3d->CheckDeviceFormat(0, pl3DDEVTYPE_HAL, pl3DFMT_X8R8G8B8, usage, pl3DRTYPE_TEXTURE,
                                    mgColorTypeDx::ToD3DFormat(id)) == pl3D_OK;
}

// The wanted format itself is not tested. For id 3 with 7 refused and 2 accepted, the answer is 2;
// 37 means none.
int32_t mgTextureDevice::FindTextureFormat(int32_t id)
{
    if (id < 0 || id >= 14)
        return 37;
    for (int32_t entry : kFallbacks[id])
    {
        // Short rows are padded with zeros, which would otherwise be tried as format 0.
        if (entry < 0)
            break;
        if (IsTextureFormatSupported(entry))
            return entry;
    }
    return 37;
}

bool mgTextureDevice::IsDXTSupported()
{
    return IsTextureFormatSupported(23) && IsTextureFormatSupported(25) && IsTextureFormatSupported(27);
}
