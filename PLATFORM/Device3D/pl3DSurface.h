#pragma once
// A surface: one level (of one face) of a texture, a render target, a depth-stencil surface, an
// offscreen plain surface or the back buffer. Rows are stored top row first everywhere, in the GL
// objects as in locks.
// A lock gives the caller the rectangle's memory: the CPU copy of a MANAGED, SYSTEMMEM or SCRATCH
// surface, or for a surface that lives only in GL (DEFAULT pool) a staging copy read back with
// glReadPixels unless the lock discards; unlocking after a write uploads the rectangle.
#include "PLATFORM/Device3D/pl3DResource.h"

#include <vector>

class pl3DBaseTexture;

class pl3DSurface : public pl3DResource
{
public:
    uint32_t AddRef() override;  // a texture's level counts on its texture
    uint32_t Release() override;
    pl3DResult GetDesc(pl3DSurfaceDesc* out) const;
    // `rect` null: the whole surface. pl3DERR_INVALIDCALL for a rectangle beyond the surface (or not
    // on 4 x 4 block edges for DXT), a surface already locked, or a depth surface.
    pl3DResult LockRect(pl3DLockedRect* out, const pl3DRect* rect, uint32_t flags);
    pl3DResult UnlockRect();
    pl3DBaseTexture* GetContainer() const { return m_container; }

    // For the device.
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t Format() const { return m_format; }
    uint32_t GLTexture() const { return m_glTexture; }
    uint32_t GLTarget() const { return m_glTarget; } // GL_TEXTURE_2D or a cube face
    uint32_t Level() const { return m_level; }
    uint8_t* CPU() const;          // null when the surface lives only in GL
    uint32_t Pitch() const;        // of the CPU copy
    bool IsLocked() const { return m_locked; }
    // Copies a rectangle between GL and memory (rows `pitch` bytes apart); false when the format cannot.
    bool ReadFromGL(const pl3DRect& rect, void* bits, uint32_t pitch) const;
    bool WriteToGL(const pl3DRect& rect, const void* bits, uint32_t pitch) const;

    // A surface with storage of its own: GL for DEFAULT, memory for SYSTEMMEM and SCRATCH.
    static pl3DSurface* CreateStandalone(pl3DDevice* device, uint32_t width, uint32_t height, uint32_t format,
                                         uint32_t usage, uint32_t pool, bool implicit);
    // A level of a texture (created by the texture, which owns it).
    pl3DSurface(pl3DDevice* device, pl3DBaseTexture* container, uint32_t face, uint32_t level, uint32_t width,
                uint32_t height);

private:
    pl3DSurface(pl3DDevice* device, uint32_t width, uint32_t height, uint32_t format, uint32_t usage, uint32_t pool,
                bool implicit);
    ~pl3DSurface() override;

    pl3DBaseTexture* m_container = nullptr;
    uint32_t m_face = 0;
    uint32_t m_level = 0;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_format;
    uint32_t m_glTexture = 0;
    uint32_t m_glTarget = 0;
    bool m_ownsTexture = false;
    std::vector<uint8_t> m_memory; // standalone SYSTEMMEM and SCRATCH surfaces

    bool m_locked = false;
    uint32_t m_lockFlags = 0;
    pl3DRect m_lockRect = {0, 0, 0, 0};
    std::vector<uint8_t> m_staging; // the locked rectangle of a GL-only surface
    friend class pl3DBaseTexture;
    friend class pl3DDevice;
};
