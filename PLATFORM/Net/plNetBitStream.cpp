/*
 * Packs integers, strings and raw bytes into a byte vector at any bit offset and reads them back
 * in the same order. A write that carries bits first passes Reserve, which checks the capacity and
 * adds zeroed bytes, so the copying code after it needs no bounds checks. Reads compare their
 * width with the bits left instead. One cursor serves both directions. The error flag stays set
 * until Reset, so operations made of several steps can ignore the result of the early ones and
 * report at the end.
 */
#include "PLATFORM/Net/plNetBitStream.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the word copies assume little-endian words");

// The capacity is the hard limit that Reserve enforces; the reservation is only the first
// allocation, and the vector may grow past it.
plNetBitStream::plNetBitStream(size_t capacityBytes) : m_capacity(capacityBytes)
{
    m_data.reserve(capacityBytes < 256 ? capacityBytes : 256); // most streams are short
}

// The size is taken from m_data, not from bytes, which is empty after the move. This relies on
// m_data being declared before m_capacity and m_bitSize. The capacity equals the size, so writes
// can replace bits but not append bytes.
plNetBitStream::plNetBitStream(std::vector<uint8_t>&& bytes)
    : m_data(std::move(bytes)), m_capacity(m_data.size()), m_bitSize(m_data.size() * 8)
{
}

plNetBitStream::plNetBitStream(const uint8_t* data, size_t sizeBytes)
    : m_data(data, data + sizeBytes), m_capacity(sizeBytes), m_bitSize(sizeBytes * 8)
{
}

// The capacity limit stays, and clearing a vector keeps its allocation, so a stream that is reused
// for every packet need not allocate again.
void plNetBitStream::Reset()
{
    m_data.clear();
    m_bitPos = 0;
    m_bitSize = 0;
    m_error = false;
}

// Makes room for the given bits from the cursor on, without moving the cursor. At position 13, 10
// more bits end at bit 23 and need 3 bytes. After an error it refuses until Reset.
bool plNetBitStream::Reserve(size_t bits)
{
    if (m_error)
        return false;
    const size_t endBits = m_bitPos + bits;
    const size_t endBytes = (endBits + 7) >> 3;
    if (endBytes > m_capacity)
    {
        m_error = true;
        return false;
    }
    if (endBytes > m_data.size())
    {
        // Most writes append a few bits: a byte or two more, within the room already there.
        if (endBytes - m_data.size() <= 8 && endBytes <= m_data.capacity())
            while (m_data.size() < endBytes)
                m_data.push_back(0);
        else
            m_data.resize(endBytes, 0);
    }
    // A rewrite at an earlier mark leaves m_bitSize at the furthest bit ever written.
    if (endBits > m_bitSize)
        m_bitSize = endBits;
    return true;
}

bool plNetBitStream::WriteBits(uint32_t value, uint32_t bitCount)
{
    if (bitCount > 32)
    {
        m_error = true;
        return false;
    }
    if (bitCount == 0)
        return !m_error;
    if (!Reserve(bitCount))
        return false;
    // Bits above bitCount are dropped, as they would otherwise be ORed into later bits: 0x1F in 4
    // bits becomes 0xF. Width 32 is taken apart because shifting a 32-bit value by 32 is
    // undefined.
    uint64_t v = bitCount == 32 ? value : (value & ((1u << bitCount) - 1u));
    size_t pos = m_bitPos;
    if ((pos >> 3) + 8 <= m_data.size())
    {
        // The bits (at most 39 with their offset) fit one little-endian word: one load and one store.
        const uint32_t shift = pos & 7;
        // Clears just the target bits, so rewriting at a mark keeps its neighbours. Three bits at
        // offset 6 give 0x1C0, which spans two bytes.
        const uint64_t mask = ((uint64_t(1) << bitCount) - 1u) << shift;
        uint64_t word;
        std::memcpy(&word, &m_data[pos >> 3], 8);
        word = (word & ~mask) | (v << shift);
        std::memcpy(&m_data[pos >> 3], &word, 8);
        m_bitPos = pos + bitCount;
        return true;
    }
    // Near the end (where appends write): the same word, gathered from and put back into only the bytes
    // the bits touch (at most five, all there after Reserve).
    uint8_t* at = m_data.data() + (pos >> 3);
    const uint32_t shift = pos & 7;
    // The worst case is 32 bits at offset 7: (7 + 32 + 7) >> 3 gives 5 bytes.
    const uint32_t touched = (shift + bitCount + 7) >> 3;
    const uint64_t mask = ((uint64_t(1) << bitCount) - 1u) << shift;
    uint64_t word = 0;
    for (uint32_t i = 0; i < touched; ++i)
        word |= static_cast<uint64_t>(at[i]) << (8 * i);
    word = (word & ~mask) | (v << shift);
    for (uint32_t i = 0; i < touched; ++i)
        at[i] = static_cast<uint8_t>(word >> (8 * i));
    m_bitPos = pos + bitCount;
    return true;
}

// The low half goes first, as ReadU64 expects. The first result can be ignored because a failure
// there makes the second write fail too.
bool plNetBitStream::WriteU64(uint64_t value)
{
    WriteBits(static_cast<uint32_t>(value), 32);
    return WriteBits(static_cast<uint32_t>(value >> 32), 32);
}

bool plNetBitStream::WriteSignedInt(int32_t value, uint32_t bitCount)
{
    if (bitCount < 2 || bitCount > 32)
    {
        m_error = true;
        return false;
    }
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // The sign takes one of the bits, so a bitCount of 8 carries -127 to 127 and refuses -128.
    if (bitCount < 32 && magnitude >= (1u << (bitCount - 1)))
    {
        m_error = true; // the magnitude does not fit
        return false;
    }
    WriteFlag(value < 0);
    return WriteBits(magnitude, bitCount - 1);
}

bool plNetBitStream::WriteBytes(const void* bytes, size_t count)
{
    // Returns before m_data is indexed, since an aligned cursor at the end has no byte to point
    // at.
    if (count == 0)
        return !m_error;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    if (!Reserve(count * 8))
        return false;
    const uint32_t shift = m_bitPos & 7;
    uint8_t* out = &m_data[m_bitPos >> 3];
    if (shift == 0)
    {
        std::memcpy(out, in, count);
    }
    else
    {
        // Each byte straddles two: its low bits above the bits already in the first. Eight bytes at a
        // time as one little-endian word (the stream's bit order is the word's).
        uint64_t carry = out[0] & ((1u << shift) - 1u);
        size_t i = 0;
        for (; i + 8 <= count; i += 8)
        {
            uint64_t word;
            std::memcpy(&word, in + i, 8);
            // With a shift of 3, the low 61 bits of the word go above the 3 carried bits, and its
            // top 3 bits become the next carry.
            const uint64_t shifted = (word << shift) | carry;
            std::memcpy(out + i, &shifted, 8);
            carry = word >> (64 - shift);
        }
        for (; i < count; ++i)
        {
            out[i] = static_cast<uint8_t>(carry | (static_cast<uint32_t>(in[i]) << shift));
            carry = in[i] >> (8 - shift);
        }
        // The byte after the last whole one exists because a nonzero shift made Reserve count it.
        // Its bits above the carry are kept for rewrites.
        out[count] = static_cast<uint8_t>((out[count] & ~((1u << shift) - 1u)) | carry);
    }
    m_bitPos += count * 8;
    return true;
}

// For 19 bits, two whole bytes are copied and then the low 3 bits of bits[2]. With no bits over,
// bits[whole] is not touched, so the source may end there.
bool plNetBitStream::WriteBitsFrom(const uint8_t* bits, size_t bitCount)
{
    const size_t whole = bitCount >> 3;
    WriteBytes(bits, whole);
    const uint32_t rest = static_cast<uint32_t>(bitCount & 7);
    if (rest)
        WriteBits(bits[whole], rest);
    return !m_error;
}

bool plNetBitStream::WriteByteBuffer(const void* bytes, size_t count)
{
    // Tested before anything is written, because a 10-bit field would carry a count of 1024 as 0.
    if (count > plNetMaxByteBuffer)
    {
        m_error = true;
        return false;
    }
    WriteBits(static_cast<uint32_t>(count), 10);
    return WriteBytes(bytes, count);
}

bool plNetBitStream::WriteString(const std::string& text, uint32_t maxLength)
{
    if (maxLength > 255 || text.size() > maxLength)
    {
        m_error = true;
        return false;
    }
    WriteBits(static_cast<uint32_t>(text.size()), 8);
    return WriteBytes(text.data(), text.size());
}

uint32_t plNetBitStream::ReadBits(uint32_t bitCount)
{
    // A failed read leaves the cursor where it was.
    if (m_error || bitCount > 32 || bitCount > GetBitsLeft())
    {
        m_error = true;
        return 0;
    }
    size_t pos = m_bitPos;
    if ((pos >> 3) + 8 <= m_data.size())
    {
        uint64_t word;
        std::memcpy(&word, &m_data[pos >> 3], 8);
        m_bitPos = pos + bitCount;
        return static_cast<uint32_t>((word >> (pos & 7)) & ((uint64_t(1) << bitCount) - 1u));
    }
    uint64_t result = 0;
    uint32_t got = 0;
    // The last bytes are read piecewise so that no load passes the end. Ten bits at offset 6 come
    // as 2 bits, then 8.
    while (got < bitCount)
    {
        const uint32_t shift = pos & 7;
        const uint32_t room = 8 - shift;
        const uint32_t want = bitCount - got;
        const uint32_t take = want < room ? want : room;
        const uint32_t bits = (m_data[pos >> 3] >> shift) & ((1u << take) - 1u);
        result |= static_cast<uint64_t>(bits) << got;
        got += take;
        pos += take;
    }
    m_bitPos = pos;
    return static_cast<uint32_t>(result);
}

// The halves are read in separate statements because the order in which the operands of one
// expression are evaluated is not fixed.
uint64_t plNetBitStream::ReadU64()
{
    const uint64_t low = ReadBits(32);
    const uint64_t high = ReadBits(32);
    return m_error ? 0 : (low | (high << 32));
}

int32_t plNetBitStream::ReadSignedInt(uint32_t bitCount)
{
    if (bitCount < 2 || bitCount > 32)
    {
        m_error = true;
        return 0;
    }
    const bool negative = ReadFlag();
    const uint32_t magnitude = ReadBits(bitCount - 1);
    if (m_error)
        return 0;
    // A set sign with magnitude 0 reads as plain 0.
    return negative ? static_cast<int32_t>(0u - magnitude) : static_cast<int32_t>(magnitude);
}

bool plNetBitStream::ReadBytes(void* out, size_t count)
{
    uint8_t* o = static_cast<uint8_t*>(out);
    if (m_error || count * 8 > GetBitsLeft())
    {
        m_error = true;
        // Zeroed so that a caller who tests the error flag only later does not work on
        // uninitialised bytes.
        if (count)
            std::memset(o, 0, count);
        return false;
    }
    if (count == 0)
        return true;
    const uint32_t shift = m_bitPos & 7;
    const uint8_t* in = &m_data[m_bitPos >> 3];
    if (shift == 0)
    {
        std::memcpy(o, in, count);
    }
    else
    {
        // The last byte's high bits lie in the byte after it, which is there: the bits are left.
        size_t i = 0;
        for (; i + 8 <= count; i += 8)
        {
            uint64_t word;
            std::memcpy(&word, in + i, 8);
            // With a shift of 3, the word supplies 61 bits and the low 3 bits of the ninth byte
            // become the top ones.
            const uint64_t value = (word >> shift) | (static_cast<uint64_t>(in[i + 8]) << (64 - shift));
            std::memcpy(o + i, &value, 8);
        }
        for (; i < count; ++i)
            o[i] = static_cast<uint8_t>((in[i] >> shift) | (in[i + 1] << (8 - shift)));
    }
    m_bitPos += count * 8;
    return true;
}

bool plNetBitStream::ReadByteBuffer(std::vector<uint8_t>& out, uint32_t maxBytes)
{
    out.clear();
    const uint32_t count = ReadBits(10);
    // The count comes from the sender, so it is held against the limit and the bits really present
    // before the buffer is sized by it.
    if (m_error || count > maxBytes || count > plNetMaxByteBuffer || count * 8ull > GetBitsLeft())
    {
        m_error = true;
        return false;
    }
    out.resize(count);
    return ReadBytes(out.data(), count);
}

bool plNetBitStream::ReadString(std::string& out, uint32_t maxLength)
{
    out.clear();
    const uint32_t length = ReadBits(8);
    if (m_error || length > maxLength || length * 8ull > GetBitsLeft())
    {
        m_error = true;
        return false;
    }
    out.resize(length);
    if (!ReadBytes(out.data(), length))
    {
        out.clear();
        return false;
    }
    return true;
}
