#include "SIMU/SimuActor/sacUnitHelico.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"

bool sacUnitHelico::Serialize(kxStreamIO& stream)
{
    if (!wbSerializeTag(stream, wbTAG_BEGIN))
        return false;
    uint8_t version = VERSION;
    if (!stream.Move(version))
        return false;
    // Only version 0 exists: a reader meets no older block, so any other byte is out of place.
    if (stream.GetDirection() == kxSTREAM_READ && version != VERSION)
        kxERROR(kxERR_FAILED, "Incompatible file version. Unable to load file");
    return wbSerializeTag(stream, wbTAG_END);
}
