#pragma once
// The interface's event stack: the world event stack with typed pushes for the interface's events.
// The main controller, the view states and the services read it. What exists so far is the push of
// a deselection (type 2), which the entity manager sends when an entity leaves the world.
#include "WORLD/WorldBase/wbEventStack.h"

#include <cstdint>

enum vbaEInterfaceEvent : int32_t
{
    vbaEVENT_ENTITY_SELECTED = 1,
    vbaEVENT_ENTITY_DESELECTED = 2,
};

class vbaInterfaceEventStack : public wbEventStack
{
public:
    // An event of type 2 whose first argument is the entity's UID.
    void PushEntityDeselected(uint32_t uid);
};
