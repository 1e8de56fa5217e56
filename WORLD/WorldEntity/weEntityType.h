#pragma once
// The kinds of entity (u16 in the entity). The entity carries its kind from the world object model
// up, so the table lives with the entity although the simulation names it. The names are those the
// entity statistics show.
#include <cstdint>

enum sbEEntityType : uint16_t
{
    sbENTITY_INVALID = 0,
    sbENTITY_CHARACTER = 1,
    sbENTITY_ITEM = 2,
    sbENTITY_ROOM = 3,
    sbENTITY_OPENING = 4,
    sbENTITY_CAMERA = 5,
    sbENTITY_SETTINGS = 6,
    sbENTITY_LEVEL = 7,
    sbENTITY_WAYPOINT = 8,
    sbENTITY_CONTACT = 9,
    sbENTITY_CLONE = 10,
    sbENTITY_HOTPOINT = 11,
    sbENTITY_SMOKEPOINT = 12,
    sbENTITY_FIREMAN = 13,
    sbENTITY_FIREVEHICLE = 14,
    sbENTITY_GROUP = 15,
    sbENTITY_TRIGGER = 16,
    sbENTITY_LIGHT = 17,
    sbENTITY_CIVIL = 18,
    sbENTITY_STATIC_ITEM = 19,
    sbENTITY_SOUND = 20,
    sbENTITY_TYPE_COUNT = 21,
};

// "INVALID" .. "SOUND" for 0 .. 20, "Unknown" for any other value. Never null.
const char* weGetEntityTypeName(uint32_t type);
