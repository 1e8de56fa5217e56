/*
 * Implements surfaces that either own their storage or stand for one level of a container texture.
 * LockRect hands out a pointer into the CPU copy when there is one, otherwise into a staging
 * buffer filled from GL; UnlockRect then sends the remembered rectangle back through WriteToGL.
 * The lock flag, flags and rectangle saved by LockRect are what UnlockRect works from, so the two
 * calls must pair up, one lock at a time. Levels pass reference counting and CPU memory requests
 * to their container.
 */
#include "PLATFORM/Device3D/pl3DSurface.h"

#include "PLATFORM/Device3D/pl3DBaseTexture.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DDriverWork.h"
#include "PLATFORM/Device3D/pl3DFormats.h"
#include "PLATFORM/Device3D/pl3DGL.h"

#include <cstring>

pl3DSurface::pl3DSurface(pl3DDevice* device, uint32_t width, uint32_t height, uint32_t format, uint32_t usage,
                         uint32_t pool, bool implicit)
    : pl3DResource(device, pl3DRTYPE_SURFACE, usage, pool, implicit), m_width(width), m_height(height), m_format(format)
{
}

// The level borrows the container's GL name and leaves m_ownsTexture false. For a cube the target
// is the face's own: GL numbers its six face targets consecutively, so face 3 is
// GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3.
pl3DSurface::pl3DSurface(pl3DDevice* device, pl3DBaseTexture* container, uint32_t face, uint32_t level,
                         uint32_t width, uint32_t height)
    : pl3DResource(device, pl3DRTYPE_SURFACE, container->GetUsage(), container->GetPool(), true),
      m_container(container), m_face(face), m_level(level), m_width(width), m_height(height),
      m_format(container->GetFormat())
{
    m_glTexture = container->GLTexture();
    m_glTarget = container->IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

pl3DSurface* pl3DSurface::CreateStandalone(pl3DDevice* device, uint32_t width, uint32_t height, uint32_t format,
                                           uint32_t usage, uint32_t pool, bool implicit)
{
    // An unknown format is refused before anything is allocated, so callers must handle a null
    // result.
    const pl3DFormatInfo* info = pl3DFindFormat(format);
    if (!info)
        return nullptr;
    pl3DSurface* surface = new pl3DSurface(device, width, height, format, usage, pool, implicit);
    if (pool == pl3DPOOL_DEFAULT)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        glActiveTexture(GL_TEXTURE0 + 15); // a unit no stage uses
        glBindTexture(GL_TEXTURE_2D, name);
        // There is no level beyond 0, so the limit keeps GL from expecting a mip chain.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (info->block)
            glCompressedTexImage2D(GL_TEXTURE_2D, 0, info->internalFormat, width, height, 0,
                                   pl3DRowPitch(format, width) * pl3DRowCount(format, height), nullptr);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, info->internalFormat, width, height, 0, info->glFormat, info->glType, nullptr);
        surface->m_glTexture = name;
        surface->m_glTarget = GL_TEXTURE_2D;
        surface->m_ownsTexture = true;
        surface->SetHeldBytes(uint64_t(pl3DRowPitch(format, width)) * pl3DRowCount(format, height));
    }
    else
        surface->m_memory.assign(size_t(pl3DRowPitch(format, width)) * pl3DRowCount(format, height), 0);
    return surface;
}

pl3DSurface::~pl3DSurface()
{
    m_device->Forget(this);
    // CreateStandalone sets m_ownsTexture for the name it generates. A level must not delete the
    // name here, because it belongs to the container.
    if (m_ownsTexture && m_glTexture)
    {
        GLuint name = m_glTexture;
        glDeleteTextures(1, &name);
    }
}

uint32_t pl3DSurface::AddRef()
{
    // The count lives on the texture, so holding a level keeps the whole texture alive, and
    // Release must go to the same place.
    return m_container ? m_container->AddRef() : pl3DResource::AddRef();
}

uint32_t pl3DSurface::Release()
{
    return m_container ? m_container->Release() : pl3DResource::Release();
}

uint8_t* pl3DSurface::CPU() const
{
    if (m_container)
        return m_container->LevelMemory(m_face, m_level);
    // Empty memory marks a standalone surface that lives only in GL; LockRect and UnlockRect
    // choose their path by this null.
    return m_memory.empty() ? nullptr : const_cast<uint8_t*>(m_memory.data());
}

uint32_t pl3DSurface::Pitch() const
{
    return pl3DRowPitch(m_format, m_width);
}

pl3DResult pl3DSurface::GetDesc(pl3DSurfaceDesc* out) const
{
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = {m_format, pl3DRTYPE_SURFACE, m_usage, m_pool, 0, 0, m_width, m_height};
    return pl3D_OK;
}

pl3DResult pl3DSurface::LockRect(pl3DLockedRect* out, const pl3DRect* rect, uint32_t flags)
{
    if (!m_device->Enter("pl3DSurface::LockRect"))
        return pl3DERR_INVALIDCALL;
    const pl3DFormatInfo* info = pl3DFindFormat(m_format);
    if (!out || m_locked || !info || info->depth)
        return pl3DERR_INVALIDCALL;
    // Right and bottom are exclusive. An empty or inverted rectangle is refused below.
    pl3DRect r = rect ? *rect : pl3DRect{0, 0, int32_t(m_width), int32_t(m_height)};
    if (r.left < 0 || r.top < 0 || r.right > int32_t(m_width) || r.bottom > int32_t(m_height) || r.left >= r.right ||
        r.top >= r.bottom)
        return pl3DERR_INVALIDCALL;
    // OR-ing the two tests both for a multiple of 4 at once, since either one's low bits survive.
    if (info->block && ((r.left | r.top) & 3))
        return pl3DERR_INVALIDCALL;
    // The far edges may leave the 4-pixel grid only at the surface's own edge: with width 10,
    // right may be 8 or 10 but not 9.
    if (info->block && (((r.right & 3) && r.right != int32_t(m_width)) || ((r.bottom & 3) && r.bottom != int32_t(m_height))))
        return pl3DERR_INVALIDCALL;
    const uint32_t blockRow = info->block ? 4 : 1;
    if (uint8_t* cpu = CPU())
    {
        out->pitch = int32_t(Pitch());
        // For block formats the steps count blocks, with info->bytes per block: top 8, left 4
        // gives two pitches plus one block.
        out->bits = cpu + size_t(r.top / blockRow) * Pitch() + size_t(r.left / blockRow) * info->bytes;
    }
    else
    {
        const uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
        const uint32_t pitch = pl3DRowPitch(m_format, w);
        m_staging.assign(size_t(pitch) * pl3DRowCount(m_format, h), 0);
        // With DISCARD the caller gets zeroed bytes and should fill the whole rectangle, since
        // unlocking uploads all of it.
        if (!(flags & pl3DLOCK_DISCARD))
            ReadFromGL(r, m_staging.data(), pitch);
        out->pitch = int32_t(pitch);
        out->bits = m_staging.data();
    }
    m_locked = true;
    m_lockFlags = flags;
    m_lockRect = r;
    return pl3D_OK;
}

pl3DResult pl3DSurface::UnlockRect()
{
    if (!m_device->Enter("pl3DSurface::UnlockRect"))
        return pl3DERR_INVALIDCALL;
    if (!m_locked)
        return pl3DERR_INVALIDCALL;
    m_locked = false;
    // A read-only lock ends without an upload and without telling the container that the level
    // changed.
    if (m_lockFlags & pl3DLOCK_READONLY)
    {
        m_staging.clear();
        return pl3D_OK;
    }
    if (uint8_t* cpu = CPU())
    {
        if (m_glTexture)
        {
            const pl3DFormatInfo* info = pl3DFindFormat(m_format);
            const uint32_t blockRow = info->block ? 4 : 1;
            // Rebuilds the pointer LockRect gave out, using the saved rectangle, so only the
            // locked part is uploaded. The row step is the whole surface's pitch.
            WriteToGL(m_lockRect, cpu + size_t(m_lockRect.top / blockRow) * Pitch() + size_t(m_lockRect.left / blockRow) * info->bytes,
                      Pitch());
        }
    }
    else
    {
        // The pitch is derived from the rectangle's width exactly as in LockRect; the two must
        // agree or rows would shear.
        WriteToGL(m_lockRect, m_staging.data(), pl3DRowPitch(m_format, uint32_t(m_lockRect.right - m_lockRect.left)));
        m_staging.clear();
        m_staging.shrink_to_fit();
    }
    if (m_container)
        m_container->LevelWritten(m_level);
    return pl3D_OK;
}

bool pl3DSurface::ReadFromGL(const pl3DRect& r, void* bits, uint32_t pitch) const
{
    // Refuses formats whose client bytes this path cannot produce, compressed, depth and the
    // widened A4L4, and leaves the caller's memory untouched.
    const pl3DFormatInfo* info = pl3DFindFormat(m_format);
    if (!m_glTexture || !info || info->block || info->depth || info->expandA4L4)
        return false;
    // Every drawing queued so far completes first, as a lock of a render target waits for it: Mesa's
    // llvmpipe, once a later pass into another target had sampled this one, was seen handing back
    // the texture's previous content (or its clear) while its own pass was still being drawn.
    pl3DDriverWork driver;
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_device->ReadFramebuffer());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, m_glTarget, m_glTexture, m_level);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts row length in pixels while pitch is in bytes: 1024 bytes at 4 per pixel is 256.
    glPixelStorei(GL_PACK_ROW_LENGTH, int(pitch / info->bytes));
    glReadPixels(r.left, r.top, r.right - r.left, r.bottom - r.top, info->glFormat, info->glType, bits);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Detaching keeps the shared read framebuffer from holding on to this texture after the read.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    return true;
}

bool pl3DSurface::WriteToGL(const pl3DRect& r, const void* bits, uint32_t pitch) const
{
    const pl3DFormatInfo* info = pl3DFindFormat(m_format);
    if (!m_glTexture || !info || info->depth)
        return false;
    const uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
    glActiveTexture(GL_TEXTURE0 + 15); // a unit no stage uses
    // Binding takes the whole cube map, while the upload calls below name the single face through
    // m_glTarget.
    glBindTexture(m_container && m_container->IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, m_glTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (info->block)
    {
        // Compressed rows go tight: the rectangle's blocks, row after row.
        const uint32_t rowBytes = pl3DRowPitch(m_format, w), rows = pl3DRowCount(m_format, h);
        // GL takes compressed data as one packed run, but a lock in the CPU copy has the full
        // surface's pitch between rows, so the blocks are gathered first.
        std::vector<uint8_t> tight(size_t(rowBytes) * rows);
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(tight.data() + size_t(y) * rowBytes, static_cast<const uint8_t*>(bits) + size_t(y) * pitch, rowBytes);
        pl3DDriverWork driver;
        glCompressedTexSubImage2D(m_glTarget, m_level, r.left, r.top, w, h, info->internalFormat, GLsizei(tight.size()),
                                  tight.data());
    }
    else if (info->expandA4L4)
    {
        // Low nibble luminance, high nibble alpha, widened to a byte each.
        std::vector<uint8_t> wide(size_t(w) * h * 2);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                const uint8_t v = static_cast<const uint8_t*>(bits)[size_t(y) * pitch + x];
                // Multiplying by 17 spreads 0..15 evenly over 0..255. For v = 0xA5 luminance is 5
                // * 17 = 85 and alpha 10 * 17 = 170.
                wide[(size_t(y) * w + x) * 2] = uint8_t((v & 0xF) * 17);
                wide[(size_t(y) * w + x) * 2 + 1] = uint8_t((v >> 4) * 17);
            }
        pl3DDriverWork driver;
        glTexSubImage2D(m_glTarget, m_level, r.left, r.top, w, h, GL_RG, GL_UNSIGNED_BYTE, wide.data());
    }
    else
    {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, int(pitch / info->bytes));
        pl3DDriverWork driver;
        glTexSubImage2D(m_glTarget, m_level, r.left, r.top, w, h, info->glFormat, info->glType, bits);
        // Row length is context-wide state; the two packed paths above rely on it being 0.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    return true;
}
