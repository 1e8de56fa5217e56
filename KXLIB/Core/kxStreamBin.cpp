/*
 * Implements a stream over one memory block, with a single position shared by reading and writing.
 * Reads stop at m_size, the end of the valid data, while writes may run on to m_capacity and then
 * grow an owned block. The order m_position <= m_size <= m_capacity holds between calls, and the
 * unsigned subtractions rely on it. Allocate, CopyFrom, Attach and Open each replace whatever the
 * stream held before.
 */
#include "KXLIB/Core/kxStreamBin.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxPath.h"
#include "PLATFORM/System/plFileSystem.h"

#include <cstring>

kxStreamBin::kxStreamBin()
    : m_buffer(nullptr)
    , m_capacity(0)
    , m_position(0)
    , m_size(0)
    , m_ownsBuffer(true)
    , m_growable(true)
{
}

kxStreamBin::~kxStreamBin()
{
    FreeBuffer();
}

void kxStreamBin::FreeBuffer()
{
    if (m_buffer && m_ownsBuffer)
        kxFREE(m_buffer, kxMEM_RAW);
    // Going back to owned and growable lets a stream that had borrowed a buffer allocate its own
    // on the next write. m_state is left to the caller.
    m_buffer = nullptr;
    m_capacity = m_position = m_size = 0;
    m_ownsBuffer = true;
    m_growable = true;
}

bool kxStreamBin::Allocate(uint32_t n)
{
    // The old block goes first, so a refused allocation leaves an empty stream, not the former
    // contents.
    FreeBuffer();
    // A zero-byte request still gets a block, so that "a buffer is present" holds.
    m_buffer = static_cast<uint8_t*>(kxALLOC(n ? n : 1, 1, kxHEAP_DEFAULT, kxMEM_RAW));
    if (!m_buffer)
    {
        m_state = kxSTREAM_CLOSED;
        return false;
    }
    if (n >= (8u << 20))
        plAdviseLargeBuffer(m_buffer, n); // a whole large file or entry is about to be written in
    m_capacity = m_size = n;
    m_position = 0;
    m_state = kxSTREAM_MEMORY;
    return true;
}

bool kxStreamBin::CopyFrom(const void* data, uint32_t n, uint32_t size)
{
    // Allocate frees the current block before the copy, so data must not point into this stream's
    // own buffer.
    if (!Allocate(n))
        return false;
    if (n && data)
        std::memcpy(m_buffer, data, n);
    // With n = 100, size 40 leaves 40 valid bytes in a capacity of 100; size 0 or 200 gives 100.
    m_size = (size != 0 && size <= n) ? size : n;
    return true;
}

// The caller keeps ownership and must keep the memory alive while the stream uses it. Null data
// forces the capacity to 0, so reads and writes move nothing.
bool kxStreamBin::Attach(void* data, uint32_t capacity, uint32_t size)
{
    FreeBuffer();
    m_buffer = static_cast<uint8_t*>(data);
    m_capacity = data ? capacity : 0;
    m_size = (size != 0 && size <= m_capacity) ? size : m_capacity;
    m_position = 0;
    m_ownsBuffer = false;
    m_growable = false;
    m_state = kxSTREAM_MEMORY;
    return true;
}

bool kxStreamBin::Open(const kxString& name)
{
    kxPakRegistry* paks = kxPakRegistry::s_GetInstance();
    // A pak entry hides a disk file of the same name, and a failed pak load does not fall back to
    // the disk.
    if (paks && paks->Exists(name))
        return paks->Load(name, *this, true);

    kxFile file;
    if (!file.Open(name, "rb"))
    {
        kxERROR(kxERR_STREAM, "failed to open file <%s>", name.GetText());
        kxString cwd;
        kxGetCurrentDirectory(cwd);
        kxERROR(kxERR_FAILED, "file not opened <%s> <%s>", name.GetText(), cwd.GetText());
        return false;
    }
    uint32_t n = file.GetSize();
    if (!Allocate(n))
        return false;
    // The file is read as one element of n bytes, so the result is 1 only when all of it arrived.
    // An empty file skips the read and opens with size 0.
    if (n && file.Read(m_buffer, n, 1) != 1)
    {
        // A file that shrank while read: keep what is certain, nothing.
        kxERROR(kxERR_STREAM, "failed to read file <%s>", name.GetText());
        FreeBuffer();
        m_state = kxSTREAM_CLOSED;
        return false;
    }
    return true;
}

uint32_t kxStreamBin::Read(void* data, uint32_t elementSize, uint32_t count)
{
    // The product is formed in 64 bits; in 32 bits large counts could wrap to a small size.
    uint64_t bytes = static_cast<uint64_t>(elementSize) * count;
    if (bytes == 0 || !m_buffer || m_position >= m_size)
        return 0;
    uint32_t left = m_size - m_position;
    if (bytes > left)
    {
        count = left / elementSize; // whole elements only
        if (count == 0)
            return 0;
        bytes = static_cast<uint64_t>(count) * elementSize;
    }
    std::memcpy(data, m_buffer + m_position, static_cast<size_t>(bytes));
    m_position += static_cast<uint32_t>(bytes);
    return count;
}

bool kxStreamBin::Grow(uint64_t needed)
{
    uint64_t capacity = m_capacity;
    // Position plus write size is needed, so this is the size of the write. Capacity 100 with a
    // 10-byte write doubles to 208; with a 300-byte write it becomes 400, both multiples of 16.
    uint64_t bytes = needed - m_position;
    uint64_t grown = (bytes < capacity) ? ((2 * capacity + 15) & ~uint64_t(15)) : ((capacity + bytes + 15) & ~uint64_t(15));
    if (grown < needed)
        grown = needed; // a position far into the buffer still needs room for the whole write
    if (grown > 0xFFFFFFFFu)
        return false;
    void* p = kxREALLOC(m_buffer, static_cast<uint32_t>(grown), kxHEAP_DEFAULT);
    // Members change only after success, so a refusal keeps the old block and its data.
    if (!p)
        return false;
    m_buffer = static_cast<uint8_t*>(p);
    m_capacity = static_cast<uint32_t>(grown);
    return true;
}

uint32_t kxStreamBin::Write(const void* data, uint32_t elementSize, uint32_t count)
{
    uint64_t bytes = static_cast<uint64_t>(elementSize) * count;
    if (bytes == 0)
        return 0;
    if (!m_buffer)
    {
        if (bytes > 0xFFFFFFFFu || !Allocate(static_cast<uint32_t>(bytes)))
            return 0;
        // Allocate declares the whole block valid, which would let a reader see bytes not yet
        // written.
        m_size = 0; // nothing valid until written
    }
    uint64_t end = static_cast<uint64_t>(m_position) + bytes;
    if (end > m_capacity)
    {
        if (!m_growable)
        {
            if (m_position >= m_capacity)
                return 0;
            // Capacity 10 at position 4 leaves 6 bytes: of two 4-byte elements one is written.
            count = (m_capacity - m_position) / elementSize;
            if (count == 0)
                return 0;
            bytes = static_cast<uint64_t>(count) * elementSize;
        }
        else if (!Grow(end))
            return 0;
    }
    std::memcpy(m_buffer + m_position, data, static_cast<size_t>(bytes));
    m_position += static_cast<uint32_t>(bytes);
    // Overwriting in the middle keeps the size; only writing past the end extends it.
    if (m_position > m_size)
        m_size = m_position;
    return count;
}

int32_t kxStreamBin::Seek(int32_t offset, int32_t origin)
{
    int64_t base;
    switch (origin)
    {
    case 0: base = 0; break;
    case 1: base = m_position; break;
    case 2: base = m_size; break;
    default: return -1;
    }
    // 64-bit arithmetic keeps the sum from overflowing. With size 100, offset -10 from origin 2
    // lands on 90, and offset 0 lands on 100, where a write appends.
    int64_t target = base + offset;
    if (target < 0)
        return -1;
    if (target > m_size)
        return 1;
    m_position = static_cast<uint32_t>(target);
    return 0;
}

void kxStreamBin::SetSize(uint32_t n)
{
    if (n >= m_size)
        return;
    // The capacity stays, so later writes can reuse the space cut off.
    m_size = n;
    if (m_position > m_size)
        m_position = m_size;
}
