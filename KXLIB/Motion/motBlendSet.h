#pragma once
// What a play list decided for one frame: the current motion at its time (slot 0) and up to three
// motions mixed into it with their times and weights.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Motion/motActorMotion.h"

#include <memory>

class motBlendSet
{
public:
    static constexpr int SLOTS = 4;
    struct Slot
    {
        float weight = 0.0f;
        float time = 0.0f; // ms
        std::shared_ptr<motActorMotion> motion;
    };

    // Clears the blend list of slot 0's motion and empties every slot.
    void Reset();
    // Fills the next slot; false when all are taken.
    bool Add(const std::shared_ptr<motActorMotion>& motion, float timeMs, float weight);
    // Slot 0's motion timed at its slot, with every other slot's motion as blend source. Slot 0's own
    // weight is not used: the base keeps what the sources leave.
    void Apply();
    // "motion = %p t = %6.1f W = %1.2f\t" per filled slot.
    void Dump(kxString& text) const;

    int GetCount() const { return m_count; }
    const Slot& GetSlot(int i) const { return m_slots[i]; }

private:
    Slot m_slots[SLOTS];
    int m_count = 0;
};
