/*
 * Supplies the direction-neutral half of the streams, plus a CRC-32, a power-of-two helper and a
 * thousands formatter. Fields pass through Serialize, which picks the derived class's Read or
 * Write, so one routine serves loading and saving. Lengths taken from the stream are checked
 * against GetRemaining before memory is allocated or bytes are skipped.
 */
#include "KXLIB/Core/kxStreamIO.h"

#include "KXLIB/Core/kxError.h"

#include <array>
#include <cstdio>
#include <string>

kxStreamIO::kxStreamIO()
    : m_state(kxSTREAM_CLOSED)
    , m_direction(kxSTREAM_READ)
{
}

kxStreamIO::~kxStreamIO() = default;

uint32_t kxStreamIO::Serialize(void* data, uint32_t elementSize, uint32_t count)
{
    if (m_direction == kxSTREAM_READ)
        return Read(data, elementSize, count);
    return Write(data, elementSize, count);
}

void kxStreamIO::SetDirection(int32_t direction)
{
    m_direction = direction;
}

int32_t kxStreamIO::GetDirection() const
{
    return m_direction;
}

uint32_t kxStreamIO::GetRemaining()
{
    // The largest value makes the checks in CanRead and Skip pass for such a stream; a short Read
    // then reports the end.
    return 0xFFFFFFFFu;
}

bool kxStreamIO::CanRead(uint32_t elementSize, uint32_t count, const char* name)
{
    if (GetDirection() != kxSTREAM_READ)
        return true;
    // In 32 bits 0x40000000 elements of 4 bytes would wrap to 0 and pass the check.
    uint64_t bytes = static_cast<uint64_t>(elementSize) * count;
    uint32_t left = GetRemaining();
    if (bytes <= left)
        return true;
    kxERROR(kxERR_STREAM, "Serialize Error : <%s> announces %llu bytes, %u left in the stream", name ? name : "",
            static_cast<unsigned long long>(bytes), left);
    return false;
}

bool kxStreamIO::MoveBool(bool& value)
{
    // Going through a local byte leaves value untouched when the read fails.
    uint8_t byte = value ? 1 : 0;
    if (Serialize(&byte, 1, 1) != 1)
        return false;
    value = byte != 0;
    return true;
}

bool kxStreamIO::Skip(uint32_t bytes)
{
    // One block serves both directions: a dump for bytes read, a source of zeros when writing.
    // Skipping 600 bytes takes steps of 256, 256 and 88.
    uint8_t chunk[256] = {};
    if (GetDirection() == kxSTREAM_READ)
    {
        if (bytes > GetRemaining())
            return false;
        while (bytes > 0)
        {
            const uint32_t step = bytes < sizeof(chunk) ? bytes : static_cast<uint32_t>(sizeof(chunk));
            if (Read(chunk, 1, step) != step)
                return false;
            bytes -= step;
        }
        return true;
    }
    while (bytes > 0)
    {
        const uint32_t step = bytes < sizeof(chunk) ? bytes : static_cast<uint32_t>(sizeof(chunk));
        if (Write(chunk, 1, step) != step)
            return false;
        bytes -= step;
    }
    return true;
}

bool kxStreamIO::MoveText(kxString& text, uint32_t maxBytes, const char* name)
{
    // maxBytes and name matter to a reader only; the writer's text is not checked against the
    // limit.
    if (GetDirection() != kxSTREAM_READ)
        return text.Write(*this);
    uint32_t length = 0;
    if (!Move(length))
        return false;
    if (length == 0 || length > maxBytes)
    {
        kxERROR(kxERR_STREAM, "Serialize Error : <%s> announces a text of %u bytes (1 to %u allowed)", name ? name : "",
                length, maxBytes);
        return false;
    }
    // This must come before the allocation below, so that a false length cannot claim memory the
    // stream has no data for.
    if (!CanRead(1, length, name))
        return false;
    // The length includes the stored zero: "abc" has length 4. std::string keeps a zero of its own
    // behind these bytes, so the copy below ends even if the stored one is absent.
    std::string bytes(length, '\0');
    if (Read(bytes.data(), 1, length) != length)
        return false;
    text = bytes.c_str(); // up to the stored zero
    return true;
}

bool kxStreamIO::SerializeHeader(uint32_t& version, uint32_t minimumVersion, char c0, char c1, char c2, char c3,
                                 const char* name)
{
    // c0 lands in the lowest byte: 'A', 'B', 'C', 'D' give 0x44434241. The cast through uint8_t
    // stops a negative char from spreading ones into the upper bytes.
    const uint32_t tag = static_cast<uint32_t>(static_cast<uint8_t>(c0)) |
                         (static_cast<uint32_t>(static_cast<uint8_t>(c1)) << 8) |
                         (static_cast<uint32_t>(static_cast<uint8_t>(c2)) << 16) |
                         (static_cast<uint32_t>(static_cast<uint8_t>(c3)) << 24);
    // Preset to the tag, so a writer sends it and then passes the comparison trivially; a reader
    // has it overwritten.
    uint32_t stored = tag;
    if (Serialize(&stored, 4, 1) != 1 || stored != tag)
    {
        kxERROR(kxERR_STREAM, "Serialize Error : Stream content is not a <%s>", name ? name : "");
        return false;
    }
    if (Serialize(&version, 4, 1) != 1)
    {
        kxERROR(kxERR_STREAM, "Serialize Error : module <%s> version is too old (%d) expected (%d)", name ? name : "",
                -1, static_cast<int>(minimumVersion));
        return false;
    }
    // This test runs in both directions, so a writer too must pass at least minimumVersion.
    if (version < minimumVersion)
    {
        kxERROR(kxERR_STREAM, "Serialize Error : module <%s> version is too old (%d) expected (%d)", name ? name : "",
                static_cast<int>(version), static_cast<int>(minimumVersion));
        return false;
    }
    return true;
}

namespace
{
constexpr uint32_t kCrcPolynomial = 0xEDB88320u;

// Entry i is what the byte i becomes after eight steps, lowest bit first. Byte 0x80 shifts down to
// 1 in seven steps and the eighth turns it into the polynomial itself.
constexpr std::array<uint32_t, 256> BuildCrcTable(uint32_t polynomial)
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (polynomial ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

// Constant-initialised, so a CRC computed during another unit's static start-up is already right.
std::array<uint32_t, 256> s_crcTable = BuildCrcTable(kCrcPolynomial);
} // namespace

void kxCrc32BuildTable(uint32_t polynomial)
{
    s_crcTable = BuildCrcTable(polynomial);
}

uint32_t kxCrc32(const uint8_t* data, uint32_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    if (data) // null counts as empty
    {
        for (uint32_t i = 0; i < length; ++i)
            crc = s_crcTable[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    }
    // With no data the start value is complemented to 0.
    return ~crc;
}

uint32_t kxNextPowerOfTwo(uint32_t n)
{
    if (n == 0)
        return 2;
    // The early return also keeps the loop finite: above 0x80000000 the shift would drop p to 0.
    // Below it, 5 gives 8 and 16 stays 16.
    if (n >= 0x7FFFFFFFu) // no power of two above it fits the callers' signed sizes
        return n;
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// out must hold 13 bytes. The padded groups keep inner zeros, so 1005 gives "1.005"; the largest
// value, "2147.483.647", uses all 12 characters.
void kxFormatThousands(char* out, int32_t n)
{
    if (n < 1000)
        std::snprintf(out, 13, "%d", n);
    else if (n < 1000000)
        std::snprintf(out, 13, "%d.%03d", n / 1000, n % 1000);
    else
        std::snprintf(out, 13, "%d.%03d.%03d", n / 1000000, (n / 1000) % 1000, n % 1000);
}
