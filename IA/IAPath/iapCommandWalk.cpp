#include "IA/IAPath/iapCommandWalk.h"

#include "IA/IACommand/iacTask.h"
#include "IA/IACommand/iacTaskPlayAnim.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

namespace
{
// Unit kinds that must be made ready before they drive.
constexpr int32_t KIND_CANON = 2;
constexpr int32_t KIND_WATER_TOWER = 15;
constexpr int32_t KIND_LADDER = 21;
} // namespace

bool iapCommandWalk::s_ReadGoal(sbArgList::Reader& args, sbSPosition& goal)
{
    float v[9] = {};
    for (float& f : v)
        if (!args.ReadReal(f))
            return false;
    goal.x = v[0];
    goal.y = v[1];
    goal.heading = v[2];
    goal.position = mmPnt3<float>(v[3], v[4], v[5]);
    goal.rotation = mmPnt3<float>(v[6], v[7], v[8]);
    return true;
}

void iapCommandWalk::s_AddGoal(sbArgList& args, const sbSPosition& goal)
{
    for (float v : {goal.x, goal.y, goal.heading, goal.position.x, goal.position.y, goal.position.z, goal.rotation.x,
                    goal.rotation.y, goal.rotation.z})
        args.Add(static_cast<double>(v));
}

void iapCommandWalk::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iapCommand::Create(name, context, args);
    int32_t feedback = 0;
    args.ReadUID(m_actorUID);
    s_ReadGoal(args, m_goal);
    args.ReadInt(m_reserve);
    if (args.ReadInt(feedback) && feedback != 0)
        SetFlags(sbTASK_PLAYER_FEEDBACK);

    weEntity* entity = iacTask::s_FindEntity(m_actorUID);
    const bool civil = entity && entity->GetType() == sbENTITY_CIVIL;
    if (entity)
        m_actor = static_cast<sacCoSimuActor*>(entity->GetComponent(civil ? weCOMP_SAC_CIVIL : weCOMP_SAC_UNIT));
    if (!m_actor)
    {
        SetError(ERROR_FAILED, nullptr);
        Stop();
        return;
    }

    if (!civil)
    {
        auto* unit = static_cast<sacCoUnit*>(m_actor);
        const int32_t kind = unit->GetKind();
        // A ladder still rising (or lowering) is not folded either: it folds before the truck drives.
        if (kind == KIND_LADDER && unit->HasLadder() && !unit->IsLadderFolded())
        {
            // No target and a negative cell: the ladder folds.
            if (!AddTask("TskDeployLadder", sbArgList::Make(m_actorUID, 0u, -1, -1, 1)))
                return;
        }
        else if (kind == KIND_WATER_TOWER)
        {
            // Target (0, 0, 0) and stop: the sprinkler is parked and the ladder folded.
            if (!AddTask("TskRotateSprinkler", sbArgList::Make(m_actorUID, 0.0, 0.0, 0.0, 1, 1)))
                return;
        }
        else if (kind == KIND_CANON && unit->IsWaterCanonDeployed())
        {
            // A canon unit folds its canon before it walks.
            if (!AddTask("TskPlayAnim", sbArgList::Make(m_actorUID, m_actorUID, "UNMOUNT", 1, 1)) ||
                !AddTask("TskDeployCanon", sbArgList::Make(m_actorUID, 0, 1)))
                return;
        }
    }

    const uint16_t type = entity->GetType();
    if (type == sbENTITY_CIVIL || type == sbENTITY_FIREMAN)
    {
        const bool carrying = type == sbENTITY_FIREMAN && static_cast<sacCoUnit*>(m_actor)->GetCarriedEntity() != 0;
        sbTask* walking = AddTask("TskPlayAnim", sbArgList::Make(m_actorUID, m_actorUID, carrying ? "CARRYWALK" : "WALK", 1, 0));
        if (!walking)
            return;
        // The legs move from the step after the walk starts, once it has its path.
        if (auto* animation = dynamic_cast<iacTaskPlayAnim*>(walking))
            animation->SetStartDelay(1);
    }

    sbArgList walk;
    walk.Add(m_actorUID);
    s_AddGoal(walk, m_goal);
    walk.Add(m_reserve).Add(1);
    AddTask("TskWalk", walk);
}
