/*
 * Opens the faces and mip levels of a cube texture to callers, leaving look-up and locking to the
 * base texture.
 */
#include "PLATFORM/Device3D/pl3DCubeTexture.h"

#include "PLATFORM/Device3D/pl3DSurface.h"

// Face 0 answers for all six, since a cube is created with one edge length and one format.
pl3DResult pl3DCubeTexture::GetLevelDesc(uint32_t level, pl3DSurfaceDesc* out) const
{
    pl3DSurface* surface = Surface(0, level);
    return surface ? surface->GetDesc(out) : pl3DERR_INVALIDCALL;
}

pl3DResult pl3DCubeTexture::GetCubeMapSurface(uint32_t face, uint32_t level, pl3DSurface** out)
{
    pl3DSurface* surface = Surface(face, level);
    if (!surface || !out)
        return pl3DERR_INVALIDCALL;
    // The caller owns this reference and must release it.
    surface->AddRef();
    *out = surface;
    return pl3D_OK;
}

pl3DResult pl3DCubeTexture::LockRect(uint32_t face, uint32_t level, pl3DLockedRect* out, const pl3DRect* rect,
                                     uint32_t flags)
{
    return LockLevel(face, level, out, rect, flags);
}

pl3DResult pl3DCubeTexture::UnlockRect(uint32_t face, uint32_t level)
{
    return UnlockLevel(face, level);
}
