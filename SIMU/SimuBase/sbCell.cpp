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
    else
    {
        // A walk's hold on its goal cell is no level data: the walks going on after a load hold their
        // goals again. Kept in the file, a hold read back had no walk left to release it.
        uint16_t kept = static_cast<uint16_t>(flags & ~sbCELL_WALKER);
        if (stream.Serialize(&kept, sizeof kept, 1) != 1)
            return false;
        if (stream.GetDirection() == kxSTREAM_READ)
            flags = static_cast<uint16_t>(kept & ~sbCELL_WALKER);
    }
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
