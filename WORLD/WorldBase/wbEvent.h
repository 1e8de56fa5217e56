#pragma once
// One event of an event stack (wbEventStack): a type and two arguments, two spare words and two texts
// whose meaning belongs to the pushers (the simulation's events, the interface's events), the age in
// stack updates, and the mask of the consumers that have read it. Events are created by the pusher
// with new and owned by the stack from wbEventStack::Push on.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class kxStreamIO;

class wbEvent
{
public:
    // The two spare words, the seen mask and the consumed flag 0; age 1; empty texts.
    wbEvent(int32_t type, int32_t argument1, int32_t argument2);
    virtual ~wbEvent() = default; // derived events are deleted by the stack through this class
    wbEvent(const wbEvent&) = delete;
    wbEvent& operator=(const wbEvent&) = delete;

    virtual void Serialize(kxStreamIO& stream, uint32_t version); // events are not saved: nothing

    int32_t type;
    int32_t argument1;
    int32_t argument2;
    int32_t data1;      // spare word of the pushers
    int32_t age;        // stack updates survived, plus one
    bool consumed;      // set by an immediate listener to keep the event out of the queue
    int32_t data2;      // spare word of the pushers
    kxString text1;     // filled by the pushers that need them
    kxString text2;
    uint32_t seenMask;  // one bit per consumer that has read the event
};
