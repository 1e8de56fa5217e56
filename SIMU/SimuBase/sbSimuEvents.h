#pragma once
// The queue of simulation events: a world event stack that the simulation ticks once per step and
// that consumers (the entity manager) read at their own pace. The only event pushed so far is the
// request to remove an entity: type sbSIMU_EVENT_REMOVE_ENTITY, arguments (0, entity UID), name
// "NONAME". Created by the simulation manager's Init and destroyed by its Release. Main thread only.
#include "WORLD/WorldBase/wbEventStack.h"

#include <cstdint>

struct cglSFrameInfo;

enum : int32_t
{
    sbSIMU_EVENT_REMOVE_ENTITY = 1, // second argument: the UID of the entity to remove
};

class sbSimuEvents
{
public:
    // The queue; false (reported) when no memory could be had. A second call keeps the queue.
    static bool s_Create();
    static void s_Destroy(); // deletes every queued event first; nothing when there is none
    static sbSimuEvents* s_Get() { return s_instance; } // null outside s_Create .. s_Destroy

    // Once per simulation tick: purges the events that every consumer has seen, ages the rest.
    void Update(const cglSFrameInfo* frame);
    // Creates an event (type, arguments), gives it the name as its first text when one is given, and
    // pushes it: immediate listeners first, then the queue unless one consumed it.
    void PushEvent(int32_t type, int32_t argument1, int32_t argument2, const char* name);
    uint32_t AllocConsumer() { return m_stack.AllocConsumer(); } // a consumer bit; 0 when all 32 are taken

    wbEventStack& GetStack() { return m_stack; } // consumers read with GetNext; listeners register here

private:
    sbSimuEvents() = default;
    ~sbSimuEvents() = default;

    wbEventStack m_stack;

    static inline sbSimuEvents* s_instance = nullptr;
};
