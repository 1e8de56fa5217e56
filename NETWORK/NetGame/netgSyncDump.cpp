/*
 * Finds the first block in which two simulation dumps differ. netgCompareDumps moves two
 * netgDumpWalkers forward in step, and netgKnownDumpBlock swaps each name read from a dump for the
 * table's own string, so a result never points into the compared bytes. A malformed block puts its
 * walker in a failed state that lasts, and the comparison then ends without naming a block.
 */
#include "NETWORK/NetGame/netgSyncDump.h"

#include <cstring>

namespace
{
uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
} // namespace

bool netgDumpWalker::Next(netgDumpBlock& block)
{
    if (m_failed || m_at >= m_size)
        return false;
    const uint32_t left = m_size - m_at;
    if (left < 8)
    {
        m_failed = true;
        return false;
    }
    const uint32_t crc = ReadU32(m_bytes + m_at);
    const uint32_t length = ReadU32(m_bytes + m_at + 4);
    // The test above guarantees left >= 8, so left - 8 cannot wrap. With 20 bytes left, a length
    // of 13 is refused because only 12 follow the two u32 fields.
    if (length == 0 || length > MAX_NAME || length > left - 8)
    {
        m_failed = true;
        return false;
    }
    const char* name = reinterpret_cast<const char*>(m_bytes + m_at + 8);
    if (name[length - 1] != '\0')
    {
        m_failed = true;
        return false;
    }
    for (uint32_t i = 0; i + 1 < length; ++i)
    {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c > 0x7E)
        {
            m_failed = true;
            return false;
        }
    }
    block.crc = crc;
    block.name = name;
    block.nameLength = length - 1;
    // "RANDOM" is stored with length 7, so its block takes 15 bytes.
    m_at += 8 + length;
    return true;
}

const char* const netgDUMP_BLOCKS[] = {"RANDOM",          "ACTOR/UNIT_POS", "ACTOR/CAPACITIES", "ACTOR/DAMAGE",
                                      "ACTOR/CIVIL_POS", "FIRE/HP",        "FIRE/SMOKE",       nullptr};

const char* netgKnownDumpBlock(const char* name, uint32_t nameLength)
{
    for (const char* const* known = netgDUMP_BLOCKS; *known; ++known)
        if (std::strlen(*known) == nameLength && std::memcmp(*known, name, nameLength) == 0)
            return *known;
    return nullptr;
}

netgDumpDifference netgCompareDumps(const uint8_t* reference, uint32_t referenceSize, const uint8_t* other,
                                    uint32_t otherSize)
{
    netgDumpDifference result;
    if (referenceSize == otherSize && (referenceSize == 0 || std::memcmp(reference, other, referenceSize) == 0))
        return result;
    netgDumpWalker a(reference, referenceSize);
    netgDumpWalker b(other, otherSize);
    netgDumpBlock ba, bb;
    while (a.Next(ba) && b.Next(bb))
    {
        const char* known = netgKnownDumpBlock(ba.name, ba.nameLength);
        // Comparing pointers is enough, since both calls return entries of the same table.
        if (!known || known != netgKnownDumpBlock(bb.name, bb.nameLength))
            break; // a block this game does not write, or the two dumps disagree on the order
        if (ba.crc != bb.crc)
        {
            result.kind = netgDumpDifference::BLOCK;
            result.block = known;
            return result;
        }
    }
    // Also reached when the blocks both dumps hold agree and one dump simply has more.
    result.kind = netgDumpDifference::UNKNOWN;
    return result;
}
