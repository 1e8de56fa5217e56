#pragma once
// "BehaviorWaiting": the behaviour of a fireman or vehicle without orders. It remembers an automatic
// fire target of its own choice (two 32-bit words), which a player's order clears so that the unit is
// not sent back to it, and it finds attack positions for fire orders. Saves the base block so far.
// Main thread only.
#include "IA/IADecision/iadBehavior.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class weEntity;

class iadBehaviorWaiting : public iadBehavior
{
public:
    void Init(wpPropertySet* props, weEntity* entity, const iacTaskCreationContext* link) override;

    // A reachable point from which the unit can attack the target fire, or water the forced point
    // (target null). mode 0: the unit still has fire-resistance points, 2: it has none. So far the
    // point is the target's position (its position component 0xA001, else 0xA000) or the forced
    // point itself; false with reason 1 when there is neither. World units (cm).
    virtual bool FindAttackPosition(weEntity* target, mmPnt3<float>& attackPoint, int32_t mode, int32_t a, int32_t b,
                                    const mmPnt3<float>* forcedPoint, int32_t* reason);

    void ClearAutoTarget()
    {
        m_autoTarget[0] = 0;
        m_autoTarget[1] = 0;
    }
    void SetAutoTarget(uint32_t first, uint32_t second)
    {
        m_autoTarget[0] = first;
        m_autoTarget[1] = second;
    }
    uint32_t GetAutoTarget(int32_t i) const { return m_autoTarget[i & 1]; }

private:
    uint32_t m_autoTarget[2] = {0, 0};
};
