/*
 * Exposes the mip levels of a 2D texture by passing face 0 to the face-and-level helpers inherited
 * from pl3DBaseTexture.
 */
#include "PLATFORM/Device3D/pl3DTexture.h"

#include "PLATFORM/Device3D/pl3DSurface.h"

pl3DResult pl3DTexture::GetLevelDesc(uint32_t level, pl3DSurfaceDesc* out) const
{
    pl3DSurface* surface = Surface(0, level);
    return surface ? surface->GetDesc(out) : pl3DERR_INVALIDCALL;
}

pl3DResult pl3DTexture::GetSurfaceLevel(uint32_t level, pl3DSurface** out)
{
    pl3DSurface* surface = Surface(0, level);
    if (!surface || !out)
        return pl3DERR_INVALIDCALL;
    // The reference belongs to the caller, who must Release the surface when done with it.
    surface->AddRef();
    *out = surface;
    return pl3D_OK;
}

pl3DResult pl3DTexture::LockRect(uint32_t level, pl3DLockedRect* out, const pl3DRect* rect, uint32_t flags)
{
    return LockLevel(0, level, out, rect, flags);
}

pl3DResult pl3DTexture::UnlockRect(uint32_t level)
{
    return UnlockLevel(0, level);
}
