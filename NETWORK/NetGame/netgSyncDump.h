#pragma once
// The desynchronisation dump that every machine sends after each executed frame: a sequence of
// blocks, each a u32 CRC-32 of the block's data and its name in string form (u32 length including the
// terminating zero, then the characters and the zero). The walker reads blocks from bytes that came
// over the network: every length is checked against what remains, names are short printable texts.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

struct netgDumpBlock
{
    uint32_t crc = 0;
    const char* name = nullptr; // inside the walked bytes, zero-terminated
    uint32_t nameLength = 0;    // characters, the terminator excluded
};

class netgDumpWalker
{
public:
    static constexpr uint32_t MAX_NAME = 64; // bytes of a block name, terminator included

    netgDumpWalker(const uint8_t* bytes, uint32_t size) : m_bytes(bytes), m_size(size) {}
    // The next block; false at the end of the bytes or at a malformed block (then Failed()).
    bool Next(netgDumpBlock& block);
    bool Failed() const { return m_failed; }
    bool AtEnd() const { return m_at >= m_size; }

private:
    const uint8_t* m_bytes;
    uint32_t m_size;
    uint32_t m_at = 0;
    bool m_failed = false;
};

// The blocks a dump may hold, in the order the simulation writes them; null after the last.
extern const char* const netgDUMP_BLOCKS[];
// The block's own name from the table above when `name` (nameLength characters) is one of them;
// null otherwise.
const char* netgKnownDumpBlock(const char* name, uint32_t nameLength);

struct netgDumpDifference
{
    enum Kind
    {
        EQUAL,   // same size and bytes
        BLOCK,   // a known block's CRC differs: block is its name, from netgDUMP_BLOCKS
        UNKNOWN, // the dumps differ but no known block tells where (lengths, malformed or unknown
                 // blocks, names that differ)
    };
    Kind kind = EQUAL;
    const char* block = nullptr; // never text from the dumps: a peer's dump cannot choose what is shown
};

// Compares two dumps block by block over the blocks both hold; only blocks of the table above are
// compared, a block of another name ends the comparison as UNKNOWN.
netgDumpDifference netgCompareDumps(const uint8_t* reference, uint32_t referenceSize, const uint8_t* other,
                                    uint32_t otherSize);
