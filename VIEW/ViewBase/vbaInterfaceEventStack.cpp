#include "VIEW/ViewBase/vbaInterfaceEventStack.h"

void vbaInterfaceEventStack::PushEntityDeselected(uint32_t uid)
{
    Push(new wbEvent(vbaEVENT_ENTITY_DESELECTED, static_cast<int32_t>(uid), 0));
}
