#include "SIMU/SimuBase/sbCell.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"

bool sbCell::Serialize(kxStreamIO& stream)
{
    if (!wbSerializeTag(stream, wbTAG_BEGIN))
        return false;
    uint8_t version = 0;
    if (!wbSerializeVersion(stream, VERSION, &version))
        return false;
    if (version <= 1)
    {
        uint8_t oldFlags = 0;
        if (stream.Serialize(&oldFlags, 1, 1) != 1)
            return false;
    }
    else if (stream.Serialize(&flags, sizeof flags, 1) != 1)
        return false;
    if (version <= 3)
    {
        uint8_t oldSector = 0;
        if (stream.Serialize(&oldSector, 1, 1) != 1)
            return false;
    }
    else if (stream.Serialize(&humanSector, sizeof humanSector, 1) != 1)
        return false;
    if (version >= 5 && stream.Serialize(&vehicleSector, sizeof vehicleSector, 1) != 1)
        return false;
    if (stream.Serialize(&height, sizeof height, 1) != 1)
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
