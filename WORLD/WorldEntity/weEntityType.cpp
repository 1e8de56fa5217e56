/*
 * Turns an entity type number into its display name through a table indexed by enumeration value,
 * so the entries must keep the enumeration's order.
 */
#include "WORLD/WorldEntity/weEntityType.h"

namespace
{
const char* const s_names[sbENTITY_TYPE_COUNT] = {
    "INVALID",  "CHARACTER",  "ITEM",    "ROOM",        "OPENING", "CAMERA",  "SETTINGS",
    "LEVEL",    "WAYPOINT",   "CONTACT", "CLONE",       "HOTPOINT", "SMOKEPOINT", "FIREMAN",
    "FIREVEHICLE", "GROUP",   "TRIGGER", "LIGHT",       "CIVIL",   "STATIC_ITEM", "SOUND",
};
} // namespace

const char* weGetEntityTypeName(uint32_t type)
{
    return type < sbENTITY_TYPE_COUNT ? s_names[type] : "Unknown";
}
