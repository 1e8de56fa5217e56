/*
 * Moves one sector record between memory and a stream as a tagged block, taking the fields of
 * later versions only when the block has them.
 */
#include "SIMU/SimuBase/sbSector.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"

bool sbSector::Serialize(kxStreamIO& stream)
{
    uint8_t version = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &version))
        return false;
    if (stream.Serialize(&word, sizeof word, 1) != 1)
        return false;
    // A version 1 block ends after the word. Fields a block lacks keep what the object held, in a
    // new sector link -1, group 0 and value 1.
    if (version >= 2 && stream.Serialize(&link, sizeof link, 1) != 1)
        return false;
    if (version >= 3 && stream.Serialize(&group, sizeof group, 1) != 1)
        return false;
    if (version >= 4 && stream.Serialize(&value, sizeof value, 1) != 1)
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
