#include "VIEW/ViewBase/vbaInterfaceEventStack.h"

namespace
{
wbEvent* NewEvent(int32_t type, int32_t payload, int32_t argument, const char* text)
{
    auto* event = new wbEvent(type, payload, argument);
    if (text)
        event->text1 = text;
    return event;
}
} // namespace

void vbaInterfaceEventStack::PushEvent(int32_t type, int32_t payload)
{
    Push(NewEvent(type, payload, 0, nullptr));
}

void vbaInterfaceEventStack::PushEntityDeselected(uint32_t uid)
{
    Push(new wbEvent(vbaEVENT_ENTITY_DESELECTED, static_cast<int32_t>(uid), 0));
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

void vbaInterfaceEventStack::PushLoad(const char* file, int32_t difficulty, int32_t missionIndex)
{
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
