#pragma once
// A cube texture: six square faces (pl3DCUBEMAP_FACE_*) with their mip levels.
#include "PLATFORM/Device3D/pl3DBaseTexture.h"

class pl3DCubeTexture : public pl3DBaseTexture
{
public:
    pl3DResult GetLevelDesc(uint32_t level, pl3DSurfaceDesc* out) const;
    pl3DResult GetCubeMapSurface(uint32_t face, uint32_t level, pl3DSurface** out);
    pl3DResult LockRect(uint32_t face, uint32_t level, pl3DLockedRect* out, const pl3DRect* rect, uint32_t flags);
    pl3DResult UnlockRect(uint32_t face, uint32_t level);

private:
    using pl3DBaseTexture::pl3DBaseTexture;
    friend class pl3DDevice;
};
