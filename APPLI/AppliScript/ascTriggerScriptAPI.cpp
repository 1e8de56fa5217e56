/*
 * Turns the content of a trigger zone into members of a group entity. Both ids are resolved and
 * checked before anything is added, so a failed check leaves the group unchanged.
 */
#include "APPLI/AppliScript/ascTriggerScriptAPI.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliScript/ascGameAccess.h"
#include "KXLIB/script/mscWrapValue.h"
#include "SIMU/SimuActor/sacCoTrigger.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <set>

namespace
{
void FillGroupWithContent(void** top)
{
    const int32_t triggerId = mscArg<int32_t>(top, -2);
    const int32_t groupId = mscArg<int32_t>(top, -3);
    aenEntity* groupEntity = ascGame::Entity(groupId);
    if (!groupEntity)
    {
        ascReportNative("TRG_FillGroupWithContent: Invalid group %d", groupId);
        return;
    }
    // The cast runs only on entities of GROUP type; any other type takes the same report as a
    // failed cast.
    auto* group = groupEntity->GetType() == sbENTITY_GROUP ? dynamic_cast<aenEntityGroup*>(groupEntity) : nullptr;
    if (!group)
    {
        ascReportNative("TRG_FillGroupWithContent:Argument %d is not a group (it is entity \"%s\")", groupId,
                        groupEntity->GetName().GetText());
        return;
    }
    const aenEntity* triggerEntity = ascGame::Entity(triggerId);
    if (!triggerEntity)
    {
        ascReportNative("TRG_FillGroupWithContent: Invalid trigger %d", triggerId);
        return;
    }
    // The entity's type is not tested here: having the trigger component is what makes it a
    // trigger.
    const auto* trigger = dynamic_cast<const sacCoTrigger*>(triggerEntity->GetComponent(weCOMP_SAC_TRIGGER));
    if (!trigger)
    {
        ascReportNative("TRG_FillGroupWithContent: Entity %d is not a trigger. (It is entity \"%s\")", triggerId,
                        triggerEntity->GetName().GetText());
        return;
    }
    // A copy: the group's listeners may move entities, and with them the zone's content.
    const std::set<uint32_t> inside = trigger->GetInside();
    aenEntityManager* entities = aenEntityManager::s_Get();
    // The set runs in ascending order, so UIDs 7 and 3 are added as 3, then 7. Each is looked up
    // at its own turn, because an earlier addition may have removed a later entity.
    for (uint32_t uid : inside)
        if (aenEntity* entity = ascGame::Entity(static_cast<int32_t>(uid)))
            entities->AddToGroup(group, entity);
}
} // namespace

void ascTriggerScriptAPI::RegisterNatives()
{
    DeclareSimulationNative<&FillGroupWithContent>("TRG_FillGroupWithContent", "s32", {"s32", "s32"});
}
