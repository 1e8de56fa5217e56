#pragma once
// A stream over a memory buffer: owned and growable (the default, from the first write or from
// Allocate, CopyFrom, Open), or borrowed from the caller (Attach: never freed, never grown). It can
// load a whole file, from the pak archives first and from the disk otherwise. One thread at a time.
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxStringBasic.h"

class kxStreamBin : public kxStreamIO
{
public:
    kxStreamBin();           // no buffer, position 0, size 0, direction read
    ~kxStreamBin() override; // frees an owned buffer

    // Takes a new owned, growable buffer of n bytes (contents undefined): capacity and size n,
    // position 0. False only when the memory manager refused (the stream is then empty).
    bool Allocate(uint32_t n);
    // Loads a whole file into a new owned buffer: a pak entry when the registry holds the name, else
    // the disk file. False (reported) when neither can be read.
    bool Open(const kxString& name);
    // Owned copy of n bytes of data; the size is size when not 0, else n. Position 0.
    bool CopyFrom(const void* data, uint32_t n, uint32_t size);
    // Uses the caller's buffer without owning or growing it; the size is size when not 0, else
    // capacity. Position 0.
    bool Attach(void* data, uint32_t capacity, uint32_t size);

    // Whole elements only: reading 3 elements of 4 bytes with 10 bytes left reads 2.
    uint32_t Read(void* data, uint32_t elementSize, uint32_t count) override;
    // Past the capacity an owned buffer grows (doubling, rounded down to 16 bytes, or to fit a large
    // write); a borrowed one takes the whole elements that fit.
    uint32_t Write(const void* data, uint32_t elementSize, uint32_t count) override;
    // 0 moved; 1 target past the size (not moved); -1 target before the start or unknown origin.
    int32_t Seek(int32_t offset, int32_t origin) override;
    uint32_t GetSize() override { return m_size; } // bytes of valid data

    uint32_t GetPosition() const { return m_position; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetRemaining() override { return m_size - m_position; } // bytes left to read
    const uint8_t* GetBuffer() const { return m_buffer; }         // null before any buffer
    uint8_t* GetBuffer() { return m_buffer; }
    // Cuts the valid data to n bytes (n above the size changes nothing); the position follows.
    void SetSize(uint32_t n);

private:
    void FreeBuffer();
    bool Grow(uint64_t needed); // owned buffers only; false when the memory manager refused

    uint8_t* m_buffer;
    uint32_t m_capacity;
    uint32_t m_position;
    uint32_t m_size;
    bool m_ownsBuffer;
    bool m_growable;
};
