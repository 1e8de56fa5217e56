#pragma once
// The network bit stream: values packed least significant bit first into a byte array, the way every
// packet of the network layer is written and read. A read past the end, a length above its maximum or
// a value out of its range sets the error flag and gives zeros; once the flag is set every later read
// gives zeros too, so a reader checks the flag once at the end. Writes grow the array up to the
// stream's capacity (bytes); a write that would pass it sets the error flag and writes nothing.
// Main thread only (no shared state).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A byte buffer as it travels: a 10-bit byte count, then the bytes. At most 1023 bytes.
constexpr uint32_t plNetMaxByteBuffer = 1023;

class plNetBitStream
{
public:
    explicit plNetBitStream(size_t capacityBytes = 1500);       // an empty stream for writing
    plNetBitStream(const uint8_t* data, size_t sizeBytes);       // reads a copy of these bytes
    explicit plNetBitStream(std::vector<uint8_t>&& bytes);       // reads these bytes, taken over

    // Writing. Each returns false (and sets the error flag) when the value does not fit the capacity,
    // or for a byte buffer above 1023 bytes or a string above its maximum.
    bool WriteBits(uint32_t value, uint32_t bitCount);  // bitCount 0..32, low bits of value
    bool WriteFlag(bool flag) { WriteBits(flag ? 1u : 0u, 1); return flag; } // returns the flag
    bool WriteU64(uint64_t value);
    // A sign bit, then bitCount - 1 bits of magnitude (-1 travels as sign 1, magnitude 1).
    bool WriteSignedInt(int32_t value, uint32_t bitCount);
    bool WriteBytes(const void* bytes, size_t count);   // raw bytes, no count
    bool WriteBitsFrom(const uint8_t* bits, size_t bitCount); // the first bitCount bits of another stream
    bool WriteByteBuffer(const void* bytes, size_t count); // 10-bit count, then the bytes
    bool WriteByteBuffer(const std::vector<uint8_t>& bytes) { return WriteByteBuffer(bytes.data(), bytes.size()); }
    // A narrow string: an 8-bit length, then the characters. maxLength at most 255.
    bool WriteString(const std::string& text, uint32_t maxLength = 255);

    // Reading. Past the end or on a bad length: zeros, empty results, the error flag set.
    uint32_t ReadBits(uint32_t bitCount);
    bool ReadFlag() { return ReadBits(1) != 0; }
    uint64_t ReadU64();
    int32_t ReadSignedInt(uint32_t bitCount);
    bool ReadBytes(void* out, size_t count); // false (out zeroed) when they are not all there
    // The byte buffer: false (out empty) past the end or above maxBytes (at most 1023).
    bool ReadByteBuffer(std::vector<uint8_t>& out, uint32_t maxBytes = plNetMaxByteBuffer);
    // A string of at most maxLength characters: false (out empty) when longer or past the end.
    bool ReadString(std::string& out, uint32_t maxLength = 255);

    bool IsValid() const { return !m_error; } // no read or write failed so far
    void SetError() { m_error = true; }
    size_t GetBitPosition() const { return m_bitPos; }  // bits written or read so far
    size_t GetBytePosition() const { return (m_bitPos + 7) >> 3; } // whole bytes the bits touch
    size_t GetBitsLeft() const { return m_bitPos < m_bitSize ? m_bitSize - m_bitPos : 0; } // reading
    void SetBitPosition(size_t bit) { m_bitPos = bit; } // back to a mark (reading or rewriting)
    const uint8_t* GetData() const { return m_data.data(); }
    const std::vector<uint8_t>& GetBytes() const { return m_data; } // written so far, whole bytes
    std::vector<uint8_t> TakeBytes() { return std::move(m_data); }   // the bytes; the stream is spent
    void Reset();                        // empty again for writing, error flag cleared

private:
    bool Reserve(size_t bits);

    std::vector<uint8_t> m_data;
    size_t m_capacity = 0;  // bytes a writer may fill
    size_t m_bitPos = 0;
    size_t m_bitSize = 0;   // bits a reader may read; bits written so far for a writer
    bool m_error = false;
};
