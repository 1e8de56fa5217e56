/*
 * Binds a waypoint's flags, type and drawing size to editable properties, and moves them through
 * one tagged, versioned block that encloses the base component's block.
 */
#include "SIMU/SimuBase/sbCoWaypoint.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cstring>

sbCoWaypoint::sbCoWaypoint()
    : m_flags(0), m_type(TYPE_WAYPOINT), m_size(500.0f), m_position(nullptr)
{
    std::memset(m_old, 0, sizeof m_old);
}

void sbCoWaypoint::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    if (props)
    {
        props->DeclareU32("WAYPOINT", "Flags", &m_flags, wpFLAG_HIDDEN, "Waypoint flags");
        props->DeclareEnum("WAYPOINT", "WaypointType", &m_type, wpFLAG_NONE,
                           "Waypoint type (waypoint, or wind)");
        props->DeclareF32("WAYPOINT", "Size", &m_size, wpFLAG_NONE, "Waypoint size (just for drawing)");
    }
    // Looked up only here, so a position component the entity gains later stays unknown until Init
    // runs again.
    m_position = entity ? entity->GetComponent(weCOMP_SB_ENTITY_POSITION) : nullptr;
    weComponent::Init(entity, props, typeId);
}

bool sbCoWaypoint::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (!weComponent::Serialize(stream, version))
        return false;
    // Version 2 matches neither branch: its flags follow the base block directly, and type and
    // size keep their present values, 0 and 500 on a new component.
    if (stored >= 3)
    {
        if (stream.Serialize(&m_type, sizeof m_type, 1) != 1 || stream.Serialize(&m_size, sizeof m_size, 1) != 1)
            return false;
    }
    else if (stored <= 1)
    {
        // These twelve bytes must be consumed although unused, or the flags would be read from the
        // wrong place.
        if (stream.Serialize(m_old, 1, sizeof m_old) != sizeof m_old)
            return false;
    }
    if (stream.Serialize(&m_flags, sizeof m_flags, 1) != 1)
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
