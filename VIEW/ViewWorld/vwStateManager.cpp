#include "VIEW/ViewWorld/vwStateManager.h"

#include "CORE/CoreGameLoop/cglGameClock.h"

#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "WORLD/WorldBase/wbTag.h"

vwStateManager::~vwStateManager()
{
    if (m_events && m_consumer)
        m_events->FreeConsumer(m_consumer);
}

void vwStateManager::Init(vbaInterfaceEventStack* events)
{
    if (m_events && m_consumer)
        m_events->FreeConsumer(m_consumer);
    m_events = events;
    m_consumer = events ? events->AllocConsumer() : 0;
}

bool vwStateManager::SetState(int32_t index, const char* page, int32_t argument)
{
    if (index == m_index && index != vbaSTATE_GENERIC_PAGE && argument == 0)
        return true;
    m_index = vbaSTATE_NONE; // the current state is left
    if (index >= vbaSTATE_NONE || index < 0)
        return true;
    if (index == vbaSTATE_GENERIC_PAGE)
        m_page = page ? page : "";
    if (argument != 0)
        m_argument = argument;
    m_index = index;
    ++m_enters;
    if (index == vbaSTATE_PLAY && m_clock)
        m_clock->Resume();
    return true;
}

void vwStateManager::ResetState()
{
    if (m_index == vbaSTATE_PLAY || m_index == vbaSTATE_NONE)
        return;
    if (m_index == vbaSTATE_GENERIC_PAGE)
    {
        if (!m_page.EqualsNoCase("PAGE_LOADING"))
            SetState(vbaSTATE_GENERIC_PAGE, "PAGE_HOME", 0);
        return;
    }
    SetState(vbaSTATE_BUY, nullptr, 0);
}

void vwStateManager::Update(const cglSFrameInfo*)
{
    if (!m_events || !m_consumer)
        return;
    for (wbEvent* event = m_events->GetNext(m_consumer, nullptr); event;
         event = m_events->GetNext(m_consumer, event))
        if (event->type == vbaEVENT_CHANGE_STATE)
            SetState(event->argument1, event->text1.GetText(), event->argument2);
}

bool vwStateManager::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}
