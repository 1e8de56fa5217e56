/*
 * Builds and tears down the storage behind a texture of one or six faces: per-level byte arrays in
 * host memory, a GL texture, or both, depending on the pool, plus one surface object per face and
 * level. Memory and surfaces share the index face * levels + level, so face 2, level 1 of a
 * four-level cube is entry 9. Locks are passed on to the surface concerned, and a level 0 write
 * can rebuild the smaller levels on the GL side.
 */
#include "PLATFORM/Device3D/pl3DBaseTexture.h"

#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DDriverWork.h"
#include "PLATFORM/Device3D/pl3DFormats.h"
#include "PLATFORM/Device3D/pl3DGL.h"
#include "PLATFORM/Device3D/pl3DSurface.h"

#include <algorithm>

pl3DBaseTexture::pl3DBaseTexture(pl3DDevice* device, uint32_t type, uint32_t faces, uint32_t width, uint32_t height,
                                 uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool)
    : pl3DResource(device, type, usage, pool), m_faces(faces), m_width(width), m_height(height), m_levels(levels),
      m_format(format)
{
    const pl3DFormatInfo* info = pl3DFindFormat(format);
    m_depth = info && info->depth;
    const bool cpu = pool != pl3DPOOL_DEFAULT;
    // Sized in every pool, so LevelMemory can index it even when the entries stay empty because
    // there is no CPU copy.
    m_memory.resize(size_t(faces) * levels);
    uint64_t bytes = 0;
    for (uint32_t f = 0; f < faces; ++f)
        for (uint32_t l = 0; l < levels; ++l)
        {
            // Pitch and row count come from the format rather than width times height, as block
            // formats store several texel rows in one row of blocks.
            const size_t size = size_t(pl3DRowPitch(format, LevelWidth(l))) * pl3DRowCount(format, LevelHeight(l));
            if (cpu)
                m_memory[f * levels + l].assign(size, 0);
            bytes += size;
        }
    if (pool != pl3DPOOL_SCRATCH && pool != pl3DPOOL_SYSTEMMEM)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        m_glTexture = name;
        const GLenum target = faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        glActiveTexture(GL_TEXTURE0 + 15); // a unit no stage uses
        glBindTexture(target, name);
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        // GL's default maximum level is far above a short chain, and a mipmapped texture missing
        // levels is incomplete and cannot be sampled properly.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, int(levels - 1));
        const GLint swizzle[4] = {info->swizzle[0], info->swizzle[1], info->swizzle[2], info->swizzle[3]};
        glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        // Null data only reserves storage; the GL contents are undefined until the first upload,
        // unlike the zeroed CPU copy.
        for (uint32_t f = 0; f < faces; ++f)
            for (uint32_t l = 0; l < levels; ++l)
            {
                const GLenum face = faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : GL_TEXTURE_2D;
                const uint32_t w = LevelWidth(l), h = LevelHeight(l);
                if (info->block)
                    glCompressedTexImage2D(face, l, info->internalFormat, w, h, 0,
                                           pl3DRowPitch(format, w) * pl3DRowCount(format, h), nullptr);
                else if (info->expandA4L4)
                    glTexImage2D(face, l, info->internalFormat, w, h, 0, GL_RG, GL_UNSIGNED_BYTE, nullptr);
                else
                    glTexImage2D(face, l, info->internalFormat, w, h, 0, info->glFormat, info->glType, nullptr);
            }
        SetHeldBytes(bytes);
    }
    m_surfaces.resize(size_t(faces) * levels);
    for (uint32_t f = 0; f < faces; ++f)
        for (uint32_t l = 0; l < levels; ++l)
            m_surfaces[f * levels + l] = new pl3DSurface(device, this, f, l, LevelWidth(l), LevelHeight(l));
}

pl3DBaseTexture::~pl3DBaseTexture()
{
    m_device->Forget(this);
    // The texture owns its surfaces and deletes them whatever their count says, so a surface
    // pointer must not outlive its texture.
    for (pl3DSurface* surface : m_surfaces)
    {
        m_device->Forget(surface);
        surface->m_container = nullptr;
        surface->m_refs = 0;
        delete surface;
    }
    if (m_glTexture)
    {
        GLuint name = m_glTexture;
        glDeleteTextures(1, &name);
    }
}

uint32_t pl3DBaseTexture::LevelWidth(uint32_t level) const
{
    // Clamped because the longer side needs more halvings: at 64 x 16, level 5 is 2 wide, while 16
    // >> 5 gives 0 and becomes 1.
    return std::max(1u, m_width >> level);
}

uint32_t pl3DBaseTexture::LevelHeight(uint32_t level) const
{
    return std::max(1u, m_height >> level);
}

uint8_t* pl3DBaseTexture::LevelMemory(uint32_t face, uint32_t level)
{
    if (face >= m_faces || level >= m_levels)
        return nullptr;
    LevelBytes& memory = m_memory[face * m_levels + level];
    // An empty entry means the pool keeps no CPU copy, so callers must handle null for valid
    // levels too.
    return memory.empty() ? nullptr : memory.data();
}

pl3DSurface* pl3DBaseTexture::Surface(uint32_t face, uint32_t level) const
{
    return face < m_faces && level < m_levels ? m_surfaces[face * m_levels + level] : nullptr;
}

void pl3DBaseTexture::LevelWritten(uint32_t level)
{
    if (level == 0 && (m_usage & pl3DUSAGE_AUTOGENMIPMAP))
        GenerateMipSubLevels();
}

void pl3DBaseTexture::GenerateMipSubLevels()
{
    // Without a GL texture, or with a single level, there is nothing to fill.
    if (!m_glTexture || m_levels < 2)
        return;
    const GLenum target = m_faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glActiveTexture(GL_TEXTURE0 + 15);
    glBindTexture(target, m_glTexture);
    pl3DDriverWork driver;
    // Derives level 1 up to the maximum level from level 0 inside GL only; CPU copies of those
    // levels keep their old bytes.
    glGenerateMipmap(target);
}

pl3DResult pl3DBaseTexture::LockLevel(uint32_t face, uint32_t level, pl3DLockedRect* out, const pl3DRect* rect,
                                      uint32_t flags)
{
    pl3DSurface* surface = Surface(face, level);
    if (!surface)
        return m_device->Enter("pl3DTexture::LockRect") ? pl3DERR_INVALIDCALL : pl3DERR_INVALIDCALL;
    return surface->LockRect(out, rect, flags);
}

pl3DResult pl3DBaseTexture::UnlockLevel(uint32_t face, uint32_t level)
{
    pl3DSurface* surface = Surface(face, level);
    return surface ? surface->UnlockRect() : pl3DERR_INVALIDCALL;
}
