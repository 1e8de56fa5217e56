#pragma once
// "BehaviorAttack": a behaviour without automatic decisions, so that a fireman or a vehicle can be
// switched to one in which it only carries out its orders. Saves the base block.
#include "IA/IADecision/iadBehavior.h"

class iadBehaviorAttack : public iadBehavior
{
public:
    void Init(wpPropertySet* props, weEntity* entity, const iacTaskCreationContext* link) override;
};
