/*
 * Reads or writes a portal's two cell coordinates as one tagged block, with the same code for both
 * directions. The cell pointers are not part of the block, so the owner resolves them after a
 * read.
 */
#include "SIMU/SimuBase/sbPortal.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"

bool sbPortal::Serialize(kxStreamIO& stream)
{
    uint8_t version = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &version))
        return false;
    if (stream.Serialize(&ax, sizeof ax, 1) != 1 || stream.Serialize(&ay, sizeof ay, 1) != 1 ||
        stream.Serialize(&bx, sizeof bx, 1) != 1 || stream.Serialize(&by, sizeof by, 1) != 1)
        return false;
    // These 12 bytes have to be consumed, or the END tag would be looked for too early.
    if (version == 2)
    {
        uint32_t unused[3] = {0, 0, 0};
        if (stream.Serialize(unused, sizeof unused[0], 3) != 3)
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}
