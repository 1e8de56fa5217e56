#pragma once
// What the game-command tests and fuzz target share to build units that take orders.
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
