#pragma once
// What 2D and cube textures share: levels of one format, each with a CPU copy in the MANAGED,
// SYSTEMMEM and SCRATCH pools (taken through pl3DHostMemory), a GL texture unless SCRATCH, and the
// level surfaces.
#include "PLATFORM/Device3D/pl3DHostMemory.h"
#include "PLATFORM/Device3D/pl3DResource.h"

#include <vector>

class pl3DSurface;

class pl3DBaseTexture : public pl3DResource
{
public:
    uint32_t GetLevelCount() const { return m_levels; }
    uint32_t GetFormat() const { return m_format; }
    pl3DResult SetLOD(uint32_t) { return pl3D_OK; }
    void GenerateMipSubLevels();

    // For the device and the surfaces.
    uint32_t GLTexture() const { return m_glTexture; }
    bool IsCube() const { return m_faces == 6; }
    // A depth format: sampled as a shadow map (compared with the coordinate's depth).
    bool IsDepth() const { return m_depth; }
    uint8_t* LevelMemory(uint32_t face, uint32_t level);    // null without a CPU copy
    pl3DSurface* Surface(uint32_t face, uint32_t level) const; // null out of range
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;
    void LevelWritten(uint32_t level); // after a level-0 write of an AUTOGENMIPMAP texture

protected:
    pl3DBaseTexture(pl3DDevice* device, uint32_t type, uint32_t faces, uint32_t width, uint32_t height,
                    uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool);
    ~pl3DBaseTexture() override;
    pl3DResult LockLevel(uint32_t face, uint32_t level, pl3DLockedRect* out, const pl3DRect* rect, uint32_t flags);
    pl3DResult UnlockLevel(uint32_t face, uint32_t level);

    uint32_t m_faces;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_levels;
    uint32_t m_format;
    bool m_depth = false;
    uint32_t m_glTexture = 0;
    using LevelBytes = std::vector<uint8_t, pl3DHostAllocator<uint8_t>>;
    std::vector<LevelBytes> m_memory;     // face * levels + level
    std::vector<pl3DSurface*> m_surfaces; // face * levels + level
    friend class pl3DDevice;
};
