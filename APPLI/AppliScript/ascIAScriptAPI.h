#pragma once
// The order natives of the mission scripts ("IA_"): a script gives one unit at a time the orders a
// player gives, through the game-command manager's order operations, so that its order takes the
// player's road (in a network game, the command stream every peer carries out at the same frame).
// The last argument of an order, force, is true when not 0: the unit then takes the forced path
// costs. An actor (the first argument) that is 0 or no level entity is reported and nothing is
// ordered; natives with a checked target report an unknown target the same way.
//
//   kxString IA_GetCurrentCmd(s32 actor)   the name of its current command; "" when none
//   s32 IA_CmdStop(s32 actor)
//   s32 IA_CmdMoveTo(s32 actor, f32 x, f32 y, s32 force)          to (x, y, 0)
//   s32 IA_CmdUse / IA_CmdBreak / IA_CmdAttackFire / IA_CmdResupply / IA_CmdHeal / IA_CmdRescue /
//       IA_CmdLadder / IA_CmdStaticLadder / IA_CmdEmbark / IA_CmdTeleport (s32 actor, s32 target, s32 force)
//   s32 IA_CmdForceWatering(s32 actor, f32 x, f32 y, f32 z, s32 force)
//   s32 IA_CmdGrapplin(s32 actor, s32 cellX, s32 cellY, s32 force)
//   s32 IA_CmdDeployLadder(s32 actor, s32 ladderUnit, s32 cellX, s32 cellY, s32 force)
//   s32 IA_CmdMoveToAmbulance / IA_CmdDebark (s32 actor, s32 target, s32 force)   target unchecked
//   s32 IA_CmdDrop(s32 actor, s32 force)
// Every peer of a network game runs the mission scripts in the same step: only the machine in the
// manager's script-host slot sends the order, which then reaches every peer once.
#include "APPLI/AppliScript/ascScriptAPIBase.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class ascIAScriptAPI : public ascScriptAPIBase
{
public:
    ascIAScriptAPI();
    ~ascIAScriptAPI() override;

    void RegisterNatives() override;

    static ascIAScriptAPI* s_GetInstance() { return s_instance; }
    // The unit list handed to the last order: the actor's UID alone.
    const kxVector<uint32_t>& GetUnits() const { return m_units; }
    kxVector<uint32_t>& Units() { return m_units; }

private:
    kxVector<uint32_t> m_units;
    static inline ascIAScriptAPI* s_instance = nullptr;
};
