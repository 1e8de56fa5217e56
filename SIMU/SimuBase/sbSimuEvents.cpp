/*
 * Keeps one event queue in engine memory and feeds it heap-allocated events, which the stack owns
 * once they are pushed.
 */
#include "SIMU/SimuBase/sbSimuEvents.h"

#include "KXLIB/Core/Base/kxMem.h"

#include <new>

bool sbSimuEvents::s_Create()
{
    if (s_instance)
        return true;
    void* memory = kxALLOC(sizeof(sbSimuEvents), 1, kxHEAP_MAIN, kxMEM_OBJECT);
    if (!memory)
        return false; // the memory manager has reported
    s_instance = new (memory) sbSimuEvents();
    return true;
}

void sbSimuEvents::s_Destroy()
{
    if (!s_instance)
        return;
    s_instance->~sbSimuEvents(); // the stack deletes its queued events
    kxFREE(s_instance, kxMEM_OBJECT);
    s_instance = nullptr;
}

void sbSimuEvents::Update(const cglSFrameInfo* /*frame*/)
{
    m_stack.Update();
}

void sbSimuEvents::PushEvent(int32_t type, int32_t argument1, int32_t argument2, const char* name)
{
    // The text must be set before Push, because listeners can receive the event during that call
    // and it may be gone afterwards.
    wbEvent* event = new wbEvent(type, argument1, argument2);
    if (name)
        event->text1 = name;
    m_stack.Push(event);
}
