/*
 * Turns the mission scripts' unit orders into calls on the game-command manager. An order handler
 * reads its arguments from the script stack, resolves the actor, writes its UID into the unit list
 * of the ascIAScriptAPI instance, and asks OrderManager last whether this peer may send. Bad
 * actors and targets are therefore reported on peers that send nothing, too. Slot -1 holds the
 * result and the arguments run downwards from -2, so the offsets in a handler must match the type
 * list given to DeclareNative.
 */
#include "APPLI/AppliScript/ascIAScriptAPI.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliScript/ascGameAccess.h"
#include "APPLI/AppliScript/ascScriptAPIManager.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "KXLIB/script/mscWrapValue.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldEntity/weComponentType.h"

ascIAScriptAPI::ascIAScriptAPI()
{
    // The instance built last is the one the handlers find.
    s_instance = this;
}

ascIAScriptAPI::~ascIAScriptAPI()
{
    // Clears the pointer only if it still names this instance: destroying an older one after a
    // newer was built leaves the newer reachable.
    if (s_instance == this)
        s_instance = nullptr;
}

namespace
{
using Manager = awdGameCommandsManager;

// The manager that takes this peer's script orders: null without a game, and, in a network game, on
// every peer but the script host (the host's order reaches them through the command stream).
Manager* OrderManager()
{
    awdWorldManager* world = ascScriptAPIManager::s_GetWorld();
    Manager* manager = world ? world->GetGameCommandsManager() : nullptr;
    if (!manager || !manager->GetNetworkMode())
        return manager;
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    // Missing settings count as player slot 0, so such a peer sends only when the script host's
    // slot is 0 as well.
    const int32_t local = settings ? settings->localPlayer : 0;
    return local == manager->GetScriptHostSlot() ? manager : nullptr;
}

// The actor of an order, or null after "<native> : Invalid actor %d".
aenEntity* ResolveActor(int32_t id, const char* native)
{
    aenEntity* actor = ascGame::Entity(id);
    if (!actor)
        ascReportNative("%s : Invalid actor %d", native, id);
    return actor;
}

// The unit list of an order: the actor alone.
Manager::UnitList& UnitsOf(const aenEntity* actor)
{
    // The list is shared by all orders and overwritten by the next one, so the returned reference
    // names this actor only until then. The instance is used untested here: callers must check
    // s_GetInstance first.
    kxVector<uint32_t>& units = ascIAScriptAPI::s_GetInstance()->Units();
    units.clear();
    units.push_back(actor->GetUID());
    return units;
}

uint8_t Force(void** top, int32_t offset)
{
    // Comparing with 0 before narrowing matters: a plain cast to a byte would turn 256 into 0,
    // while here 256 and -1 both give 1.
    return mscArg<int32_t>(top, offset) != 0 ? 1 : 0;
}

using TargetOrder = void (Manager::*)(Manager::UnitList, uint32_t, uint8_t);

// The orders on a target entity (actor, target, force); checked: the target must be a level entity.
template <TargetOrder order, bool checked>
void OrderOnTarget(void** top, const char* native)
{
    aenEntity* actor = ResolveActor(mscArg<int32_t>(top, -2), native);
    if (!actor || !ascIAScriptAPI::s_GetInstance())
        return;
    // Filled before the target and host tests, so GetUnits names this actor even when no order is
    // sent.
    Manager::UnitList& units = UnitsOf(actor);
    const int32_t target = mscArg<int32_t>(top, -3);
    // With checked false the number goes to the manager as it is, 0 and unknown ids included; a -1
    // arrives there as 4294967295.
    if (checked && !ascGame::Entity(target))
    {
        ascReportNative("%s : Invalid target %d (actor is %s)", native, target, actor->GetName().GetText());
        return;
    }
    if (Manager* manager = OrderManager())
        (manager->*order)(units, static_cast<uint32_t>(target), Force(top, -4));
}

// One word yields both the manager's method and the name used in reports: CmdHeal gives
// Manager::CmdHeal and "IA_CmdHeal". Each handler it makes has the plain void(void**) form that
// DeclareNative is given.
#define ASC_TARGET_ORDER(Name, checked)                                                                              \
    void Name(void** top)                                                                                           \
    {                                                                                                               \
        OrderOnTarget<&Manager::Name, checked>(top, "IA_" #Name);                                                   \
    }

ASC_TARGET_ORDER(CmdUse, true)
ASC_TARGET_ORDER(CmdBreak, true)
ASC_TARGET_ORDER(CmdAttackFire, true)
ASC_TARGET_ORDER(CmdResupply, true)
ASC_TARGET_ORDER(CmdHeal, true)
ASC_TARGET_ORDER(CmdRescue, true)
ASC_TARGET_ORDER(CmdLadder, true)
ASC_TARGET_ORDER(CmdStaticLadder, true)
ASC_TARGET_ORDER(CmdMoveToAmbulance, false)
ASC_TARGET_ORDER(CmdEmbark, true)
ASC_TARGET_ORDER(CmdDebark, false)
ASC_TARGET_ORDER(CmdTeleport, true)
#undef ASC_TARGET_ORDER

void GetCurrentCmd(void** top)
{
    // Reads the unit's own command stack on this peer. OrderManager is not asked, since nothing is
    // ordered, so the answer does not depend on who is the script host.
    const int32_t id = mscArg<int32_t>(top, -2);
    kxString name;
    if (const aenEntity* actor = ResolveActor(id, "IA_GetCurrentCmd"))
    {
        const auto* stack = dynamic_cast<const iacCoCommandStack*>(actor->GetComponent(weCOMP_IAC_COMMAND_STACK));
        if (!stack)
            ascReportNative("IA_GetCurrentCmd : Invalid actor %s : no command stack", actor->GetName().GetText());
        else if (const sbCommand* current = stack->GetCurrent())
            name = current->GetName();
    }
    // Written on every path: after a bad actor, a missing stack or no current command, the name is
    // still empty.
    mscArg<kxString>(top, -1) = name;
}

// The one order here without a force argument: the actor at -2 is all it reads.
void CmdStop(void** top)
{
    aenEntity* actor = ResolveActor(mscArg<int32_t>(top, -2), "IA_CmdStop");
    if (!actor || !ascIAScriptAPI::s_GetInstance())
        return;
    Manager::UnitList& units = UnitsOf(actor);
    if (Manager* manager = OrderManager())
        manager->CmdStop(units);
}

void CmdMoveTo(void** top)
{
    aenEntity* actor = ResolveActor(mscArg<int32_t>(top, -2), "IA_CmdMoveTo");
    if (!actor || !ascIAScriptAPI::s_GetInstance())
        return;
    Manager::UnitList& units = UnitsOf(actor);
    // The script gives no height, so z is fixed at 0 and force follows y directly, at -5.
    if (Manager* manager = OrderManager())
        manager->CmdMoveTo(units, mmPnt3<float>(mscArg<float>(top, -3), mscArg<float>(top, -4), 0.0f), Force(top, -5));
}

void CmdForceWatering(void** top)
{
    aenEntity* actor = ResolveActor(mscArg<int32_t>(top, -2), "IA_CmdForceWatering");
    if (!actor || !ascIAScriptAPI::s_GetInstance())
        return;
    Manager::UnitList& units = UnitsOf(actor);
    // Here the script does give a height, at -5, which moves force down to -6.
    if (Manager* manager = OrderManager())
        manager->CmdForceWatering(
            units, mmPnt3<float>(mscArg<float>(top, -3), mscArg<float>(top, -4), mscArg<float>(top, -5)),
            Force(top, -6));
}

void CmdGrapplin(void** top)
{
    aenEntity* actor = ResolveActor(mscArg<int32_t>(top, -2), "IA_CmdGrapplin");
    if (!actor || !ascIAScriptAPI::s_GetInstance())
        return;
    Manager::UnitList& units = UnitsOf(actor);
    // The two cell coordinates are passed on as signed integers and are not checked against the
    // map here.
    if (Manager* manager = OrderManager())
        manager->CmdGrapplin(units, mscArg<int32_t>(top, -3), mscArg<int32_t>(top, -4), Force(top, -5));
}

void CmdDeployLadder(void** top)
{
    aenEntity* actor = ResolveActor(mscArg<int32_t>(top, -2), "IA_CmdDeployLadder");
    if (!actor || !ascIAScriptAPI::s_GetInstance())
        return;
    // The command below takes the actor's UID instead of a list, so the returned reference is not
    // needed; the call keeps GetUnits in step with the last order.
    UnitsOf(actor);
    // The ladder unit passes unchecked: the command fails unless it names a unit with a ladder.
    if (Manager* manager = OrderManager())
        manager->CmdDeployLadder(actor->GetUID(), static_cast<uint32_t>(mscArg<int32_t>(top, -3)),
                                 static_cast<uint32_t>(mscArg<int32_t>(top, -4)),
                                 static_cast<uint32_t>(mscArg<int32_t>(top, -5)), Force(top, -6));
}

void CmdDrop(void** top)
{
    aenEntity* actor = ResolveActor(mscArg<int32_t>(top, -2), "IA_CmdDrop");
    if (!actor || !ascIAScriptAPI::s_GetInstance())
        return;
    Manager::UnitList& units = UnitsOf(actor);
    // No target or position comes between, so force is the second argument, at -3.
    if (Manager* manager = OrderManager())
        manager->CmdDrop(units, Force(top, -3));
}
} // namespace

void ascIAScriptAPI::RegisterNatives()
{
    // The family's natives in their fixed order (it fixes their function indices).
    DeclareNative("IA_GetCurrentCmd", "kxString", {"s32"}, &GetCurrentCmd);
    DeclareNative("IA_CmdStop", "s32", {"s32"}, &CmdStop);
    // The type list fixes the offsets: actor at -2, x at -3, y at -4, force at -5. Adding or
    // moving a type here needs the same change in the handler, which reads by position alone.
    DeclareNative("IA_CmdMoveTo", "s32", {"s32", "f32", "f32", "s32"}, &CmdMoveTo);
    DeclareNative("IA_CmdUse", "s32", {"s32", "s32", "s32"}, &CmdUse);
    DeclareNative("IA_CmdBreak", "s32", {"s32", "s32", "s32"}, &CmdBreak);
    DeclareNative("IA_CmdAttackFire", "s32", {"s32", "s32", "s32"}, &CmdAttackFire);
    DeclareNative("IA_CmdResupply", "s32", {"s32", "s32", "s32"}, &CmdResupply);
    DeclareNative("IA_CmdForceWatering", "s32", {"s32", "f32", "f32", "f32", "s32"}, &CmdForceWatering);
    DeclareNative("IA_CmdHeal", "s32", {"s32", "s32", "s32"}, &CmdHeal);
    DeclareNative("IA_CmdRescue", "s32", {"s32", "s32", "s32"}, &CmdRescue);
    DeclareNative("IA_CmdLadder", "s32", {"s32", "s32", "s32"}, &CmdLadder);
    DeclareNative("IA_CmdGrapplin", "s32", {"s32", "s32", "s32", "s32"}, &CmdGrapplin);
    // Five arguments, so force lies at -6: actor -2, ladder unit -3, cell -4 and -5.
    DeclareNative("IA_CmdDeployLadder", "s32", {"s32", "s32", "s32", "s32", "s32"}, &CmdDeployLadder);
    DeclareNative("IA_CmdStaticLadder", "s32", {"s32", "s32", "s32"}, &CmdStaticLadder);
    DeclareNative("IA_CmdMoveToAmbulance", "s32", {"s32", "s32", "s32"}, &CmdMoveToAmbulance);
    DeclareNative("IA_CmdDrop", "s32", {"s32", "s32"}, &CmdDrop);
    DeclareNative("IA_CmdEmbark", "s32", {"s32", "s32", "s32"}, &CmdEmbark);
    DeclareNative("IA_CmdDebark", "s32", {"s32", "s32", "s32"}, &CmdDebark);
    DeclareNative("IA_CmdTeleport", "s32", {"s32", "s32", "s32"}, &CmdTeleport);
}
