#pragma once
// In-memory stream for the math stream-form tests: writes append bytes, reads consume them from the
// front, and an optional byte budget makes a transfer come up short like a full disk or a cut file.
#include "KXLIB/Core/kxStreamIO.h"

#include <cstdint>
#include <cstring>
#include <vector>

class mmTestStream : public kxStreamIO
{
public:
    explicit mmTestStream(int32_t direction) { SetDirection(direction); }

    void SetBudget(uint32_t bytes) { m_budget = bytes; } // bytes that may still move

    int32_t Seek(int32_t, int32_t) override { return 0; }
    uint32_t GetSize() override { return static_cast<uint32_t>(bytes.size()); }

    uint32_t Read(void* data, uint32_t elementSize, uint32_t count) override
    {
        uint32_t moved = 0;
        while (moved < count && Allowed(elementSize) && m_readPos + elementSize <= bytes.size())
        {
            std::memcpy(static_cast<uint8_t*>(data) + moved * elementSize, bytes.data() + m_readPos, elementSize);
            m_readPos += elementSize;
            m_budget -= elementSize;
            ++moved;
        }
        return moved;
    }

    uint32_t Write(const void* data, uint32_t elementSize, uint32_t count) override
    {
        uint32_t moved = 0;
        while (moved < count && Allowed(elementSize))
        {
            const uint8_t* p = static_cast<const uint8_t*>(data) + moved * elementSize;
            bytes.insert(bytes.end(), p, p + elementSize);
            m_budget -= elementSize;
            ++moved;
        }
        return moved;
    }

    std::vector<uint8_t> bytes;

private:
    bool Allowed(uint32_t elementSize) const { return elementSize <= m_budget; }

    size_t m_readPos = 0;
    uint32_t m_budget = UINT32_MAX;
};
