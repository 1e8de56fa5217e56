/*
 * Holds what every component shares: its identity, owner, life-cycle state and the block that
 * saves them. Serialize runs one field order for both directions, and the stream's direction
 * decides whether a field is stored or loaded.
 */
#include "WORLD/WorldEntity/weComponent.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weEntity.h"

weComponent::weComponent()
    : m_typeId(0)
    , m_entityType(0)
    , m_ownerUID(0)
    , m_state(weCOMPONENT_RELEASED)
    , m_save(true)
    , m_props(nullptr)
{
}

void weComponent::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    m_typeId = typeId;
    m_entityType = entity ? entity->GetType() : 0;
    m_props = props;
    m_state = weCOMPONENT_INITIALISED;
}

void weComponent::Release()
{
    m_state = weCOMPONENT_RELEASED;
}

void weComponent::Link(uint32_t ownerUID)
{
    m_ownerUID = ownerUID;
    m_state = weCOMPONENT_LINKED;
}

bool weComponent::Serialize(kxStreamIO& stream, uint32_t /*version*/)
{
    // weEntity::Serialize calls Link only on components that are not in this state, so a loaded
    // component keeps the owner UID it read from the stream.
    if (stream.GetDirection() == kxSTREAM_READ)
        m_state = weCOMPONENT_LINKED;

    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (stored <= 1)
    {
        // The older layout carried an inner block of two words that nothing uses any more.
        uint8_t innerStored = 1;
        uint32_t discarded[2] = {0, 0};
        if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, 1, &innerStored) ||
            stream.Serialize(discarded, sizeof(uint32_t), 2) != 2 || !wbSerializeTag(stream, wbTAG_END))
            return false;
    }
    // The stored id goes into a local copy because the entity's index finds this component under
    // m_typeId, which a load must not change.
    uint16_t typeId = m_typeId;
    if (stream.Serialize(&typeId, sizeof typeId, 1) != 1)
        return false;
    if (stream.Serialize(&m_ownerUID, sizeof m_ownerUID, 1) != 1)
        return false;
    if (stream.Serialize(&m_entityType, sizeof m_entityType, 1) != 1)
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

bool weComponent::s_BareBlockFollows(kxStreamIO& stream)
{
    // Offset 5 lies just past the opening tag and the version byte.
    return wbNextIsTag(stream, wbTAG_BEGIN) && !wbNextIsTag(stream, wbTAG_BEGIN, 5);
}
