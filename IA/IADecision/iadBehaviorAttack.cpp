/*
 * Names the behaviour once the base has looked up the components.
 */
#include "IA/IADecision/iadBehaviorAttack.h"

void iadBehaviorAttack::Init(wpPropertySet* props, weEntity* entity, const iacTaskCreationContext* link)
{
    iadBehavior::Init(props, entity, link);
    m_name = "BehaviorAttack";
}
