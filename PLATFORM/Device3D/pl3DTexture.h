#pragma once
// A 2D texture with its mip levels.
#include "PLATFORM/Device3D/pl3DBaseTexture.h"

class pl3DTexture : public pl3DBaseTexture
{
public:
    pl3DResult GetLevelDesc(uint32_t level, pl3DSurfaceDesc* out) const;
    pl3DResult GetSurfaceLevel(uint32_t level, pl3DSurface** out); // the level's surface, with a reference
    pl3DResult LockRect(uint32_t level, pl3DLockedRect* out, const pl3DRect* rect, uint32_t flags);
    pl3DResult UnlockRect(uint32_t level);
    pl3DResult AddDirtyRect(const pl3DRect*) { return pl3D_OK; }

private:
    using pl3DBaseTexture::pl3DBaseTexture;
    friend class pl3DDevice;
};
