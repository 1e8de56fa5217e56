/*
 * Keeps the property set of an entity and moves the base block of its capacity set, passing over
 * words that only older records carry.
 */
#include "SIMU/SimuActor/sacCapacitiesSet.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weEntity.h"

void sacCapacitiesSet::Declare(weEntity* entity, wpPropertySet* props, uint16_t)
{
    m_props = entity ? entity->GetPropertySet() : props;
}

bool sacCapacitiesSet::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // The tests add up: version 1 skips 2 + 1 + 1 = 4 words, version 2 skips 2, version 3 skips 1
    // and version 4 none.
    uint32_t words = 0;
    if (stored == 1)
        words += 2;
    if (stored <= 3)
        words += 1;
    if (stored <= 2)
        words += 1;
    return stream.Skip(4 * words) && wbSerializeTag(stream, wbTAG_END);
}
