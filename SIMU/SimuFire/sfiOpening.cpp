/*
 * Answers questions about doors and windows and passes fire and smoke notifications on to them.
 * Find turns an entity UID into an item component, which callers hand to the other functions. The
 * open state, the crossing state and the notifications go through one file-wide hook set first,
 * and to the actor calls where a hook is null; identity, type and damage bypass the hooks. A null
 * item gives false or does nothing.
 */
#include "SIMU/SimuFire/sfiOpening.h"

#include "SIMU/SimuFire/sfiActorCalls.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
sfiOpeningHooks s_hooks;
}

void sfiOpening::SetHooks(const sfiOpeningHooks& hooks)
{
    // The whole set is replaced: a hook left null here goes back to asking the item, even if the
    // previous set had one.
    s_hooks = hooks;
}

const sfiOpeningHooks& sfiOpening::GetHooks()
{
    // This refers to the live set, so a caller that wants to restore it later must copy it before
    // calling SetHooks.
    return s_hooks;
}

bool sfiOpening::Exists(uint32_t entityUID)
{
    return sfiFireManager::s_FindEntity(entityUID) != nullptr;
}

sacCoItem* sfiOpening::Find(uint32_t entityUID)
{
    weEntity* entity = sfiFireManager::s_FindEntity(entityUID);
    if (!entity || entity->GetType() != sbENTITY_ITEM)
        return nullptr;
    sacCoItem* item = sfiItemOf(entity);
    if (!item || (sfiGetActorCalls().itemType(item) != 1 && sfiGetActorCalls().itemType(item) != 2))
        return nullptr;
    return item;
}

bool sfiOpening::IsDoor(const sacCoItem* item)
{
    return item && sfiGetActorCalls().itemType(item) == 1;
}

bool sfiOpening::IsOpen(sacCoItem* item)
{
    if (!item)
        return false;
    return s_hooks.isOpen ? s_hooks.isOpen(item) : sfiGetActorCalls().isOpen(item);
}

bool sfiOpening::IsDestroyed(const sacCoItem* item)
{
    weEntity* entity = item ? sfiGetActorCalls().itemEntity(item) : nullptr;
    const sacCoDamageState* damage = sfiDamageOf(entity);
    // An item without a damage state counts as not destroyed; life points of exactly 0 count as
    // destroyed, 0.5 do not.
    return damage && sfiGetActorCalls().lifePoints(damage) <= 0.0f;
}

bool sfiOpening::HasCrossed(sacCoItem* item)
{
    if (!item)
        return false;
    return s_hooks.hasCrossed ? s_hooks.hasCrossed(item) : sfiGetActorCalls().hasNotifiedCrossing(item);
}

void sfiOpening::NotifyCrossing(sacCoItem* item, uint32_t hotPointUID)
{
    // The hook replaces the item's own notification rather than adding to it, so exactly one of
    // the two runs.
    if (item && s_hooks.notifyCrossing)
        s_hooks.notifyCrossing(item, hotPointUID);
    else if (item)
        sfiGetActorCalls().notifyCrossing(item, hotPointUID);
}

void sfiOpening::NotifyBurst(sacCoItem* item)
{
    if (item && s_hooks.notifyBurst)
        s_hooks.notifyBurst(item);
    else if (item)
        sfiGetActorCalls().notifyBurst(item);
}

void sfiOpening::NotifySmoke(sacCoItem* item, uint32_t smokePointUID)
{
    if (item && s_hooks.notifySmoke)
        s_hooks.notifySmoke(item, smokePointUID);
    else if (item)
        sfiGetActorCalls().notifySmoke(item, smokePointUID);
}

void sfiOpening::NotifySmokeFlow(sacCoItem* item, float ratio)
{
    if (item && s_hooks.notifySmokeFlow)
        s_hooks.notifySmokeFlow(item, ratio);
    else if (item)
        sfiGetActorCalls().notifySmokeFlow(item, ratio);
}
