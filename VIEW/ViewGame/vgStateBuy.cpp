/*
 * Stops the game for placing objects and turns hover events into the display's hover entity.
 * Activate takes a consumer bit from the event stack, Update reads the stack with that bit, and
 * leaving gives it back. A zero bit means that the state is not listening, which is what Update
 * tests instead of the active flag.
 */
#include "VIEW/ViewGame/vgStateBuy.h"

#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"

vgStateBuy::~vgStateBuy()
{
    // A state destroyed while still entered returns its bit here; the services must be alive or
    // already null at this point.
    if (m_consumer)
        if (vbaInterfaceEventStack* events = Events())
            events->FreeConsumer(m_consumer);
}

void vgStateBuy::Activate(bool on)
{
    vbaState::Activate(on);
    vbaInterfaceEventStack* events = Events();
    if (on)
    {
        // The test for a held bit keeps a repeated entry from taking a second one and losing the
        // first.
        if (events && !m_consumer)
            m_consumer = events->AllocConsumer();
        SetCursorMode(dwCURSOR_MODE_NO_FIRE_PICKING);
        PauseClock(true);
        // The gauges show the fire points the fire debug view chose.
        dwDisplayStatusManager::s_Get().firePointMode = true;
    }
    else
    {
        if (events && m_consumer)
            events->FreeConsumer(m_consumer);
        // Cleared even without an event stack, so the next entry asks for a new bit.
        m_consumer = 0;
    }
    SetArgument(0);
}

void vgStateBuy::Update(const cglSFrameInfo*)
{
    vbaInterfaceEventStack* events = Events();
    if (!events || !m_consumer)
        return;
    // Null starts the walk and the previous event continues it, until no event is left for this
    // consumer.
    for (wbEvent* event = events->GetNext(m_consumer, nullptr); event; event = events->GetNext(m_consumer, event))
    {
        const vbaInterfaceEvent* typed = vbaInterfaceEvent::s_From(event);
        // An event that is not of the interface's own type has no GetUid, so its first argument is
        // taken as the uid.
        if (event->type == vbaEVENT_TARGET_HOVERED)
            SetHoverEntity(sacCoUnit::s_FindEntity(typed ? typed->GetUid() : static_cast<uint32_t>(event->argument1)));
        else if (event->type == vbaEVENT_TARGET_UNHOVERED)
            SetHoverEntity(nullptr);
    }
}
