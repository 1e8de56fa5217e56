/*
 * Backs a kxStreamIO with a plain byte vector, so a test can hand over file content and look at
 * the result without touching a disk. Read, Write and Seek share one position, so checking written
 * data through Read needs a Seek back first.
 */
#pragma once
// A memory stream for tests: bytes in a std::vector, reads of whole elements only, and an optional
// write limit to make short writes happen.
#include "KXLIB/Core/kxStreamIO.h"

#include <algorithm>
#include <cstring>
#include <vector>

class kxTestStream : public kxStreamIO
{
public:
    kxTestStream() = default;
    explicit kxTestStream(std::vector<uint8_t> content)
        : bytes(std::move(content))
    {
    }

    int32_t Seek(int32_t offset, int32_t origin) override
    {
        // An unknown origin takes the last base here and is turned down below, before the test
        // against the end. A failed seek leaves the position alone: with 10 bytes, offset -4 from
        // origin 2 moves to 6, while offset 11 from origin 0 returns 1.
        const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(position) : static_cast<int64_t>(bytes.size());
        const int64_t target = base + offset;
        if (origin < 0 || origin > 2 || target < 0)
            return -1;
        if (target > static_cast<int64_t>(bytes.size()))
            return 1;
        position = static_cast<size_t>(target);
        return 0;
    }

    uint32_t Read(void* data, uint32_t elementSize, uint32_t count) override
    {
        ++reads;
        if (elementSize == 0)
            return 0;
        // Unsigned, so the position must not lie beyond the end: a test that shortens the bytes
        // has to lower it too.
        const size_t left = bytes.size() - position;
        // With 10 bytes left, three elements of 4 give n = 2, and 2 bytes stay unread.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, left / elementSize));
        if (n)
            std::memcpy(data, bytes.data() + position, static_cast<size_t>(n) * elementSize);
        position += static_cast<size_t>(n) * elementSize;
        return n;
    }

    uint32_t Write(const void* data, uint32_t elementSize, uint32_t count) override
    {
        if (elementSize == 0)
            return 0;
        // The comparison keeps the subtraction from wrapping once the position has reached the
        // limit. Limit 10 at position 4 leaves room for one element of 4.
        const size_t room = writeLimit > position ? writeLimit - position : 0;
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, room / elementSize));
        const size_t size = static_cast<size_t>(n) * elementSize;
        if (position + size > bytes.size())
            bytes.resize(position + size);
        if (n)
            std::memcpy(bytes.data() + position, data, size);
        position += size;
        return n;
    }

    uint32_t GetSize() override { return static_cast<uint32_t>(bytes.size()); }

    std::vector<uint8_t> bytes;
    size_t position = 0;
    size_t writeLimit = static_cast<size_t>(-1); // bytes the stream accepts in all
    int reads = 0;                               // Read calls made
};
