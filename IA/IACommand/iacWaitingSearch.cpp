/*
 * Gives tasks the AI actor of an entity as an interface, or null if its component does not
 * implement it.
 */
#include "IA/IACommand/iacWaitingSearch.h"

#include "WORLD/WorldEntity/weComponent.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

iacActorBehaviors* iacActorBehaviors::s_Of(const weEntity* entity)
{
    return entity ? dynamic_cast<iacActorBehaviors*>(entity->GetComponent(weCOMP_IAD_ACTOR)) : nullptr;
}
