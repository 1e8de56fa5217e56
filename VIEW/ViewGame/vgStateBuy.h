#pragma once
// The buy state of the designers: the game stopped, the grab cursor placing objects. Any entity under
// the pointer is highlighted, whatever its type. Main thread only.
#include "VIEW/ViewGame/vgState.h"

class vgStateBuy : public vgState
{
public:
    vgStateBuy() : vgState(vbaSTATE_BUY) {}
    ~vgStateBuy() override; // gives its consumer bit back

    // Entering: a consumer bit, cursor mode 2, the clock paused, argument 0. Leaving: the bit freed,
    // argument 0 (the clock stays as it is: the next state decides).
    void Activate(bool on) override;
    // Each unread event: 4 the entity under the pointer becomes the hover entity; 5 none.
    void Update(const cglSFrameInfo* frame) override;

    uint32_t GetConsumer() const { return m_consumer; }

private:
    uint32_t m_consumer = 0;
};
