/*
 * Puts the entity types into groups of one bit each and tests an entity's bit against the filter's
 * mask, so a single AND decides whether a cursor may pick it.
 */
#include "VIEW/View3D/v3PickFilter.h"

#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

uint32_t v3PickFilter::s_BitOfType(uint16_t type)
{
    switch (type)
    {
    case sbENTITY_CHARACTER:
    case sbENTITY_CONTACT:
    case sbENTITY_CLONE:
    case sbENTITY_FIREMAN:
    case sbENTITY_FIREVEHICLE:
        return BIT_UNITS;
    case sbENTITY_ITEM:
    case sbENTITY_ROOM:
    case sbENTITY_OPENING:
        return BIT_STRUCTURES;
    case sbENTITY_HOTPOINT:
        return BIT_HOT_POINTS;
    case sbENTITY_SMOKEPOINT:
        return BIT_SMOKE_POINTS;
    case sbENTITY_CIVIL:
        return BIT_CIVILIANS;
    case sbENTITY_STATIC_ITEM:
        return BIT_STATIC_ITEMS;
    default:
        // A type without a case still gets a bit, so the result is never 0 and clearing BIT_OTHERS
        // shuts such types out.
        return BIT_OTHERS;
    }
}

bool v3PickFilter::Accepts(const weEntity* entity) const
{
    return entity && (m_bits & s_BitOfType(entity->GetType())) != 0;
}
