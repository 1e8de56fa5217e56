/*
 * Gives a new event its starting state; Serialize is empty, so nothing is saved.
 */
#include "WORLD/WorldBase/wbEvent.h"

wbEvent::wbEvent(int32_t type, int32_t argument1, int32_t argument2)
    : type(type)
    , argument1(argument1)
    , argument2(argument2)
    , data1(0)
    , age(1)
    , consumed(false)
    , data2(0)
    , seenMask(0)
{
}

void wbEvent::Serialize(kxStreamIO& /*stream*/, uint32_t /*version*/)
{
}
