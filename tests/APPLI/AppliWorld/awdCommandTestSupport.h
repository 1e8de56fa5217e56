#pragma once
// What the game-command tests and fuzz target share to build units that take orders.
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IADecision/iadCoActor.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cstdint>

// The names of the unit commands the game-command manager pushes: a command factory entry is
// registered under each, so that every order reaches its units.
inline constexpr const char* awdTEST_COMMAND_NAMES[] = {
    "CmdMoveTo", "CmdUse", "CmdBreak", "CmdAttackFire", "CmdResupply", "CmdResupplyVehicle",
    "CmdForceWatering", "CmdHeal", "CmdRescue", "CmdLadder", "CmdGrapplin", "CmdDeployLadder",
    "CmdStaticLadder", "CmdMoveToAmbulance", "CmdDrop", "CmdEmbark", "CmdDebark", "CmdTeleport",
    "CmdDeployCanon", "CmdRepair", "CmdExtricate", "CmdDeployWaterWall", "CmdDemolish",
    "CmdStopWaterTower", "CmdDetoxify", "CmdSenseVictim"};

// A new component of class C, initialised for the entity under the id and stored in it (the entity
// owns it from then on).
template <class C>
C* Add(weEntity* entity, uint16_t id)
{
    auto* c = new C;
    c->Init(entity, nullptr, id);
    entity->AddComponent(c);
    return c;
}

// Gives the entity what takes orders, as the AI manager would: a command stack, a capacity component
// whose unit set allows every action (so that the capacity gate lets each order through), and an AI
// actor made for the entity's type on the context (its command factory), with its first behaviour
// current. The actor, last made, is returned.
inline iadCoActor* awdTestGiveActor(weEntity* entity, const iacTaskCreationContext* context)
{
    Add<iacCoCommandStack>(entity, weCOMP_IAC_COMMAND_STACK);
    auto* capacity = Add<sacCoCapacity>(entity, weCOMP_SAC_CAPACITY);
    if (sacUnitCapacitiesSet* set = capacity->GetUnitSet())
    {
        sacCapacityActions& a = set->actions;
        a.canAttackFire = a.canMove = a.canCarry = a.canBreak = a.canUse = a.canGrapplin = a.canResupply = true;
        a.canHeal = a.canRescue = a.canLadder = a.canRepair = a.canExtricate = a.canDemolish = true;
        a.canDetoxify = a.canSenseVictim = true;
    }
    auto* actor = new iadCoActor;
    actor->InitActor(entity, nullptr, weCOMP_IAD_ACTOR, context);
    entity->AddComponent(actor);
    return actor;
}
