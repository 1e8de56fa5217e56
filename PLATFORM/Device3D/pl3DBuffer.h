#pragma once
// Vertex and index buffers. A GL buffer object holds what draws read; MANAGED and SYSTEMMEM buffers
// keep a CPU copy as well. Index buffers always keep one, so that a draw can check its indices
// against the vertices it may reach. A lock of a DEFAULT buffer is a staging range, uploaded at
// unlock (DISCARD first orphans the whole buffer, NOOVERWRITE writes behind draws in flight).
#include "PLATFORM/Device3D/pl3DResource.h"

#include <vector>

class pl3DBuffer : public pl3DResource
{
public:
    // `size` 0 with `offset` 0: the whole buffer. pl3DERR_INVALIDCALL beyond the end or when locked.
    pl3DResult Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags);
    pl3DResult Unlock();
    pl3DResult GetDesc(pl3DBufferDesc* out) const;

    // For the device.
    uint32_t GLBuffer() const { return m_glBuffer; }
    uint32_t Size() const { return m_size; }
    const uint8_t* CPU() const { return m_cpu.empty() ? nullptr : m_cpu.data(); }
    bool IsLocked() const { return m_locked; }
    uint32_t Version() const { return m_version; } // grows with each unlock

protected:
    pl3DBuffer(pl3DDevice* device, uint32_t type, uint32_t size, uint32_t usage, uint32_t format, uint32_t fvf,
               uint32_t pool, bool keepCopy);
    ~pl3DBuffer() override;

    uint32_t m_size;
    uint32_t m_format;
    uint32_t m_fvf;
    uint32_t m_glBuffer = 0;
    std::vector<uint8_t> m_cpu;
    std::vector<uint8_t> m_staging;
    bool m_locked = false;
    uint32_t m_version = 1;
    uint32_t m_lockOffset = 0;
    uint32_t m_lockSize = 0;
    uint32_t m_lockFlags = 0;
};

class pl3DVertexBuffer : public pl3DBuffer
{
private:
    pl3DVertexBuffer(pl3DDevice* device, uint32_t size, uint32_t usage, uint32_t fvf, uint32_t pool)
        : pl3DBuffer(device, pl3DRTYPE_VERTEXBUFFER, size, usage, pl3DFMT_VERTEXDATA, fvf, pool, pool != pl3DPOOL_DEFAULT)
    {
    }
    friend class pl3DDevice;
};

class pl3DIndexBuffer : public pl3DBuffer
{
public:
    uint32_t IndexSize() const { return m_format == pl3DFMT_INDEX32 ? 4 : 2; } // bytes
    // The lowest and highest of `count` indices from `start` (within the buffer, which is not empty),
    // remembered for the last ranges asked until the contents change.
    void IndexRange(uint32_t start, uint32_t count, uint32_t& low, uint32_t& high);

private:
    struct Range
    {
        uint32_t version = 0; // of the contents when found; 0: unused
        uint32_t start = 0, count = 0, low = 0, high = 0;
    };
    Range m_ranges[8];
    uint32_t m_nextRange = 0;

    pl3DIndexBuffer(pl3DDevice* device, uint32_t size, uint32_t usage, uint32_t format, uint32_t pool)
        : pl3DBuffer(device, pl3DRTYPE_INDEXBUFFER, size, usage, format, 0, pool, true)
    {
    }
    friend class pl3DDevice;
};
