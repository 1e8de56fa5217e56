/*
 * Registers a component without data under its own type and streams just an empty versioned block,
 * stopping at the first step that fails.
 */
#include "DISPLAY/DisplayLevel/dlCoStaticItem.h"

#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"

bool dlCoStaticItem::Setup(weEntity* entity, wpPropertySet* props)
{
    weComponent::Init(entity, props, weCOMP_DL_STATIC_ITEM);
    return true;
}

bool dlCoStaticItem::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t v = VERSION;
    return weComponent::Serialize(stream, version) && wbSerializeTag(stream, wbTAG_BEGIN) &&
           wbSerializeVersion(stream, VERSION, &v) && wbSerializeTag(stream, wbTAG_END);
}
