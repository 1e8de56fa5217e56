/*
 * Writes and checks the markers that frame stored blocks, with the stream's direction choosing
 * between the two. The serializing functions return only whether the bytes moved. A refused layout
 * travels beside those results in one shared flag, set by wbRefuseLayout and collected by
 * wbTakeLayoutRefusal.
 */
#include "WORLD/WorldBase/wbTag.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"

uint32_t wbGetTag(int32_t kind)
{
    switch (kind)
    {
    case wbTAG_BEGIN:
        return 0xFFFFAAAAu;
    case wbTAG_END:
        return 0xBBBBCCCCu;
    default:
        return 0xDDDDEEEEu;
    }
}

bool wbSerializeTag(kxStreamIO& stream, int32_t kind)
{
    const uint32_t expected = wbGetTag(kind);
    if (stream.GetDirection() != kxSTREAM_READ)
    {
        uint32_t tag = expected;
        return stream.Serialize(&tag, sizeof(tag), 1) == 1;
    }
    uint32_t tag = 0;
    const bool moved = stream.Serialize(&tag, sizeof(tag), 1) == 1;
    // A short read is reported here too, but only that makes the result false.
    if (!moved || tag != expected)
    {
        const char* name = kind == wbTAG_BEGIN ? "BEGIN" : kind == wbTAG_END ? "END" : "CHECK";
        kxERROR(kxERR_FAILED, "File Error : Invalid %s Tag", name);
    }
    return moved;
}

bool wbNextIsTag(kxStreamIO& stream, int32_t kind, uint32_t offset)
{
    if (stream.GetDirection() != kxSTREAM_READ)
        return false;
    // Ahead only within what the stream holds, so that the position comes back to where it was.
    const uint32_t remaining = stream.GetRemaining();
    // The order of the tests keeps the subtraction from wrapping: with 6 bytes left, offset 8 is
    // stopped before it, and offset 4 leaves 2, too few for a tag. With offset 0 the count read
    // below decides.
    if (offset != 0 && (remaining == 0xFFFFFFFFu || offset > remaining || remaining - offset < sizeof(uint32_t)))
        return false;
    if (offset != 0)
        stream.Seek(static_cast<int32_t>(offset), 1);
    uint32_t tag = 0;
    const uint32_t read = stream.Read(&tag, 1, sizeof(tag));
    // Steps back over what was really read: offset 8 and a full tag give -12, a 2-byte read gives
    // -10.
    stream.Seek(-static_cast<int32_t>(offset + read), 1);
    return read == sizeof(tag) && tag == wbGetTag(kind);
}

bool wbSerializeVersion(kxStreamIO& stream, uint8_t current, uint8_t* stored)
{
    uint8_t version = current;
    if (stream.Serialize(&version, sizeof(version), 1) != 1)
        return false;
    if (stream.GetDirection() == kxSTREAM_READ && version > current)
        kxERROR(kxERR_FAILED, "Incompatible file version. Unable to load file");
    if (stored)
        *stored = version;
    return true;
}

namespace
{
bool g_layoutRefused = false; // loads run on the main thread
} // namespace

void wbRefuseLayout()
{
    kxERROR(kxERR_FAILED, "Incompatible file version. Unable to load file");
    g_layoutRefused = true;
}

bool wbTakeLayoutRefusal()
{
    // Copied before clearing, so one refusal is told once and doesn't carry over to the next load.
    const bool refused = g_layoutRefused;
    g_layoutRefused = false;
    return refused;
}
