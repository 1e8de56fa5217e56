/*
 * Builds the interface's events and hands them to the stack. The push helpers differ only in which
 * type, payload, argument and text they fill in; NewEvent allocates the event on the view heap,
 * and Push then takes it over. Readers get the typed event back from the plain world event through
 * s_From.
 */
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/OverlayWidget/moWidget.h"

#include <new>

// The base event receives the payload cut to 32 bits, while m_payload keeps the full width; a
// value wider than 32 bits is whole only through GetPayload.
vbaInterfaceEvent::vbaInterfaceEvent(int32_t type, intptr_t payload)
    : wbEvent(type, static_cast<int32_t>(payload), 0)
    , m_payload(payload)
{
}

void* vbaInterfaceEvent::operator new(std::size_t size)
{
    if (void* block = kxALLOC(static_cast<uint32_t>(size), 1, kxHEAP_VIEW, kxMEM_OBJECT))
        return block;
    // A new expression does not test the result of a throwing operator new, so returning null here
    // would run the constructor on a null block.
    throw std::bad_alloc();
}

void vbaInterfaceEvent::operator delete(void* block) noexcept
{
    if (block)
        kxFREE(block, kxMEM_OBJECT);
}

vbaInterfaceEvent* vbaInterfaceEvent::s_From(wbEvent* event)
{
    // The cast checks the real type at run time, so null and events of another class both give
    // null.
    return dynamic_cast<vbaInterfaceEvent*>(event);
}

const vbaInterfaceEvent* vbaInterfaceEvent::s_From(const wbEvent* event)
{
    return dynamic_cast<const vbaInterfaceEvent*>(event);
}

namespace
{
// Until the result is passed to Push, the caller owns it. A null text becomes an empty one.
vbaInterfaceEvent* NewEvent(int32_t type, intptr_t payload, int32_t argument, const char* text)
{
    auto* event = new vbaInterfaceEvent(type, payload);
    event->SetArgument(argument);
    event->SetText(text);
    return event;
}
} // namespace

void vbaInterfaceEventStack::PushEvent(int32_t type, intptr_t payload)
{
    Push(NewEvent(type, payload, 0, nullptr));
}

void vbaInterfaceEventStack::PushEntitySelected(uint32_t uid)
{
    Push(NewEvent(vbaEVENT_ENTITY_SELECTED, uid, 0, nullptr));
}

void vbaInterfaceEventStack::PushEntityDeselected(uint32_t uid)
{
    Push(NewEvent(vbaEVENT_ENTITY_DESELECTED, uid, 0, nullptr));
}

void vbaInterfaceEventStack::PushTargetHovered(uint32_t uid)
{
    Push(NewEvent(vbaEVENT_TARGET_HOVERED, uid, 0, nullptr));
}

void vbaInterfaceEventStack::PushTargetUnhovered()
{
    Push(NewEvent(vbaEVENT_TARGET_UNHOVERED, 0, 0, nullptr));
}

void vbaInterfaceEventStack::PushChangeState(int32_t state, const char* page, int32_t argument)
{
    Push(NewEvent(vbaEVENT_CHANGE_STATE, state, argument, page));
}

void vbaInterfaceEventStack::PushBriefingDone(const char* camera)
{
    Push(NewEvent(vbaEVENT_BRIEFING_DONE, 0, 0, camera));
}

void vbaInterfaceEventStack::PushLevelLoaded()
{
    Push(NewEvent(vbaEVENT_LEVEL_LOADED, 0, 0, nullptr));
}

void vbaInterfaceEventStack::PushQuitApplication()
{
    Push(NewEvent(vbaEVENT_QUIT, 0, 0, nullptr));
}

void vbaInterfaceEventStack::PushWidgetEvent(int32_t type, const moWidget* widget)
{
    // Only the name travels, so the widget is not needed once this call returns.
    Push(NewEvent(type, 0, 0, widget ? widget->GetName().GetText() : nullptr));
}

void vbaInterfaceEventStack::PushWidgetPressed(const moWidget* widget)
{
    PushWidgetEvent(vbaEVENT_WIDGET_ACTION_DOWN, widget);
}

void vbaInterfaceEventStack::PushLoad(const char* file, int32_t difficulty, int32_t missionIndex)
{
    // The mission index is the payload and the difficulty the argument, the reverse of the
    // parameter order: difficulty 2 and mission 5 give payload 5, argument 2.
    Push(NewEvent(vbaEVENT_LOAD, missionIndex, difficulty, file));
}

void vbaInterfaceEventStack::PushSave(const char* file)
{
    Push(NewEvent(vbaEVENT_SAVE, 0, 0, file));
}

void vbaInterfaceEventStack::PushAbandonGame()
{
    Push(NewEvent(vbaEVENT_ABANDON, 0, 0, nullptr));
}

void vbaInterfaceEventStack::PushBackToPlay()
{
    Push(NewEvent(vbaEVENT_BACK_TO_PLAY, 0, 0, nullptr));
}

void vbaInterfaceEventStack::PushScoringDone()
{
    Push(NewEvent(vbaEVENT_SCORING_DONE, 0, 0, nullptr));
}

void vbaInterfaceEventStack::PushChatLine(const kxWString& line)
{
    auto* event = NewEvent(vbaEVENT_CHAT_LINE, 0, 0, nullptr);
    // Set before Push, because immediate listeners read the event inside that call.
    event->wideText = line;
    Push(event);
}
