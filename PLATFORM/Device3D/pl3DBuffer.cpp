/*
 * Keeps vertex and index data for draws in a GL buffer object and serves locks on it. Lock hands
 * out a pointer into the CPU copy when there is one, otherwise into a staging vector, and
 * remembers offset, size and flags. Unlock uses those to upload the locked bytes, so the two calls
 * must pair up. Unlock also raises a version number, by which IndexRange tells whether a
 * remembered index range still holds.
 */
#include "PLATFORM/Device3D/pl3DBuffer.h"

#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DDriverWork.h"
#include "PLATFORM/Device3D/pl3DGL.h"

#include <algorithm>
#include <cstring>
#include <iterator>

pl3DBuffer::pl3DBuffer(pl3DDevice* device, uint32_t type, uint32_t size, uint32_t usage, uint32_t format, uint32_t fvf,
                       uint32_t pool, bool keepCopy)
    : pl3DResource(device, type, usage, pool), m_size(size), m_format(format), m_fvf(fvf)
{
    if (keepCopy)
        m_cpu.assign(size, 0);
    if (pool != pl3DPOOL_SCRATCH)
    {
        GLuint name = 0;
        glGenBuffers(1, &name);
        m_glBuffer = name;
        // Uploads and reads go through the copy targets because binding an index buffer to its own
        // target would alter the bound vertex array object.
        glBindBuffer(GL_COPY_WRITE_BUFFER, name);
        glBufferData(GL_COPY_WRITE_BUFFER, size, nullptr, (usage & pl3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        if (pool == pl3DPOOL_DEFAULT)
            SetHeldBytes(size);
    }
}

pl3DBuffer::~pl3DBuffer()
{
    m_device->Forget(this);
    if (m_glBuffer)
    {
        GLuint name = m_glBuffer;
        glDeleteBuffers(1, &name);
    }
}

pl3DResult pl3DBuffer::GetDesc(pl3DBufferDesc* out) const
{
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = {m_format, m_type, m_usage, m_pool, m_size, m_fvf};
    return pl3D_OK;
}

pl3DResult pl3DBuffer::Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags)
{
    if (!m_device->Enter(m_type == pl3DRTYPE_VERTEXBUFFER ? "pl3DVertexBuffer::Lock" : "pl3DIndexBuffer::Lock"))
        return pl3DERR_INVALIDCALL;
    if (!out || m_locked)
        return pl3DERR_INVALIDCALL;
    if (size == 0 && offset == 0)
        size = m_size;
    // Compares with what is left after the offset, as offset + size could wrap: in a buffer of 100
    // bytes, offset 90 with size 20 fails because 20 > 10.
    if (offset > m_size || size > m_size - offset || size == 0)
        return pl3DERR_INVALIDCALL;
    m_locked = true;
    m_lockOffset = offset;
    m_lockSize = size;
    m_lockFlags = flags;
    if (!m_cpu.empty())
    {
        *out = m_cpu.data() + offset;
        return pl3D_OK;
    }
    m_staging.resize(size);
    // GL is read back just when the caller may rely on the old bytes; otherwise the staging bytes
    // are whatever resize left there.
    if (!(flags & (pl3DLOCK_DISCARD | pl3DLOCK_NOOVERWRITE)) && !(m_usage & pl3DUSAGE_WRITEONLY) && m_glBuffer)
    {
        glBindBuffer(GL_COPY_READ_BUFFER, m_glBuffer);
        glGetBufferSubData(GL_COPY_READ_BUFFER, offset, size, m_staging.data());
    }
    *out = m_staging.data();
    return pl3D_OK;
}

pl3DResult pl3DBuffer::Unlock()
{
    if (!m_device->Enter(m_type == pl3DRTYPE_VERTEXBUFFER ? "pl3DVertexBuffer::Unlock" : "pl3DIndexBuffer::Unlock"))
        return pl3DERR_INVALIDCALL;
    if (!m_locked)
        return pl3DERR_INVALIDCALL;
    m_locked = false;
    // Zero is skipped when the counter wraps, because Range uses version 0 for an unused slot.
    if (++m_version == 0) // the contents may have changed (a read-only lock of the copy too)
        m_version = 1;
    if ((m_lockFlags & pl3DLOCK_READONLY) || !m_glBuffer)
        return pl3D_OK;
    const uint8_t* data = m_cpu.empty() ? m_staging.data() : m_cpu.data() + m_lockOffset;
    glBindBuffer(GL_COPY_WRITE_BUFFER, m_glBuffer);
    pl3DDriverWork driver;
    if (m_lockFlags & pl3DLOCK_DISCARD)
        glBufferData(GL_COPY_WRITE_BUFFER, m_size, nullptr,
                     (m_usage & pl3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBufferSubData(GL_COPY_WRITE_BUFFER, m_lockOffset, m_lockSize, data);
    return pl3D_OK;
}

void pl3DIndexBuffer::IndexRange(uint32_t start, uint32_t count, uint32_t& low, uint32_t& high)
{
    for (const Range& r : m_ranges)
        if (r.version == m_version && r.start == start && r.count == count)
        {
            low = r.low;
            high = r.high;
            return;
        }
    const uint32_t size = IndexSize();
    const uint8_t* at = m_cpu.data() + size_t(start) * size;
    // Starting from the opposite extremes lets the first index replace both; a count of 0 leaves
    // low above high.
    low = 0xFFFFFFFFu;
    high = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t index;
        if (size == 2)
        {
            uint16_t v;
            std::memcpy(&v, at + size_t(i) * 2, 2);
            index = v;
        }
        else
            std::memcpy(&index, at + size_t(i) * 4, 4);
        low = std::min(low, index);
        high = std::max(high, index);
    }
    // The slots are used in a ring: the ninth new range overwrites the first.
    m_ranges[m_nextRange] = {m_version, start, count, low, high};
    m_nextRange = (m_nextRange + 1) % uint32_t(std::size(m_ranges));
}
