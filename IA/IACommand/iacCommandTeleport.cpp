/*
 * Builds the whole passage through a teleport as a queue of child tasks at creation, then brackets
 * its run with a change to the unit's state. Create finds the navigator, the capacity set, the
 * teleport and its two ends, and gives up at the first one that is lacking. Start works on the two
 * pointers Create left in the members, and Stop undoes what Start did. m_inTransit ties the two
 * together, so the old state comes back once and only after a matching Start.
 */
#include "IA/IACommand/iacCommandTeleport.h"

#include "IA/IACommand/iacNavigator.h"
#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoTeleport.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
constexpr int32_t BLOCKING = 1;
constexpr int32_t NON_BLOCKING = 0;

// Null comes back for a null entity as well as for one without the component, so the result of a
// lookup can be passed in unchecked.
sacCoTeleport* TeleportOf(weEntity* entity)
{
    return entity ? dynamic_cast<sacCoTeleport*>(entity->GetComponent(weCOMP_SAC_TELEPORT)) : nullptr;
}
} // namespace

// Stops through sbCommand, past this class's own Stop: during Create nothing has been marked in
// transit yet, so there is nothing to restore.
void iacCommandTeleport::Fail(const char* text)
{
    SetError(ERROR_FAILED, text);
    sbCommand::Stop();
}

void iacCommandTeleport::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    uint32_t target = 0;
    int32_t atEntry = 0, feedback = 0;
    args.ReadUID(target);
    args.ReadInt(atEntry);
    if (args.ReadInt(feedback) && feedback == 1)
        SetFlags(sbTASK_PLAYER_FEEDBACK);
    weEntity* targetEntity = iacTask::s_FindEntity(target);
    if (!targetEntity)
        return Fail("Unknown target");
    m_navigator = iacNavigator::s_Of(m_actor);
    if (!m_navigator)
        return Fail("Actor has no navigator");
    auto* capacity = dynamic_cast<sacCoCapacity*>(m_actor->GetComponent(weCOMP_SAC_CAPACITY));
    m_set = capacity ? capacity->GetUnitSet() : nullptr;
    if (!m_set)
        return Fail("Actor has no unit capacity set");
    // Not a failure: the command ends without an error and queues nothing, and the running passage
    // keeps its navigator state.
    if (m_navigator->IsInTeleport())
    {
        sbCommand::Stop(); // already on the way through one
        return;
    }
    // The target, or the teleport its position is attached to.
    sacCoTeleport* teleport = TeleportOf(targetEntity);
    weEntity* teleportEntity = targetEntity;
    if (!teleport)
        if (auto* position = dynamic_cast<sbCoEntityPosition*>(targetEntity->GetComponent(weCOMP_SB_ENTITY_POSITION)))
        {
            // A parent UID of 0 or of an unknown entity gives null, which TeleportOf accepts.
            // teleportEntity may therefore be null here, but the check below returns before it is
            // used.
            teleportEntity = iacTask::s_FindEntity(position->GetParent());
            teleport = TeleportOf(teleportEntity);
        }
    if (!teleport)
        return Fail("Target is not a teleport");
    const uint32_t teleportUID = teleportEntity->GetUID();
    // The teleport takes the place of the ordered target, because Start hands GetTargetUID to the
    // navigator as the link entity.
    SetTargetUID(teleportUID);
    if (!teleport->IsActive())
    {
        kxERROR(kxERR_TRACE, "Teleport is inactive.");
        sbCommand::Stop();
        return;
    }
    sbSPosition lower, higher;
    if (!teleport->GetLowerEnd(lower) || !teleport->GetHigherEnd(higher))
        return Fail("Missing waypoints in teleport");
    // Positions are in cm and cells are 100 cm wide: a lower end at x 1250, y 830 is asked for as
    // cell (12, 8).
    const bool fromBelow = m_navigator->CanReachLink(teleportEntity, int32_t(lower.position.x / 100.0f),
                                                     int32_t(lower.position.y / 100.0f));
    const sbSPosition& entry = fromBelow ? lower : higher;
    const sbSPosition& exit = fromBelow ? higher : lower;

    // Reports whether the task was accepted, so that a refusal ends the queueing. The walk and the
    // first script task are queued without this flag.
    auto uninterruptible = [](sbTask* task) {
        if (task)
            task->SetFlags(sbTASK_UNINTERRUPTIBLE);
        return task != nullptr;
    };
    if (atEntry == 0)
    {
        sbTask* walk = AddTask("TskMoveToPosition", sbArgList::Make(m_actorUID, double(entry.position.x),
                                                                     double(entry.position.y), 0.0, BLOCKING));
        if (!walk)
            return;
        if (IsPlayerFeedback())
            walk->SetFlags(sbTASK_PLAYER_FEEDBACK);
    }
    if (!AddTask("TskCallTeleportScript", sbArgList::Make(m_actorUID, teleportUID, 1, NON_BLOCKING)))
        return;
    const float transit = teleport->GetDuration();
    if (transit != 0.0f)
    {
        // With a transit time the unit is parked first and the blocking wait holds back the exit;
        // with a time of 0 both are left out and it goes straight from the entry to the exit.
        sbSPosition park;
        park.x = PARK_X;
        park.y = PARK_Y;
        park.position = mmPnt3<float>(PARK_X, PARK_Y, PARK_Z);
        if (!uninterruptible(AddTask("TskTeleport", sbArgList::Make(m_actorUID, park, 1, NON_BLOCKING))) ||
            !uninterruptible(AddTask("TskWaiting", sbArgList::Make(m_actorUID, double(transit), BLOCKING))))
            return;
    }
    if (!uninterruptible(AddTask("TskTeleport", sbArgList::Make(m_actorUID, exit, 1, NON_BLOCKING))))
        return;
    uninterruptible(AddTask("TskCallTeleportScript", sbArgList::Make(m_actorUID, teleportUID, 0, BLOCKING)));
}

// The pointers are null when Create gave up early, and then only the base start runs. The
// m_inTransit test keeps a second start from saving the already cleared canLadder as the value to
// bring back.
void iacCommandTeleport::Start()
{
    // Recorded before the first tasks run: a transit without a walk may end within this start.
    if (m_navigator && m_set && !m_inTransit)
    {
        // The teleport is his link: a game saved in transit puts him out at its exit when loaded.
        m_navigator->SetInTeleport(true);
        m_navigator->SetLinkEntity(GetTargetUID());
        m_savedCanLadder = m_set->actions.canLadder;
        m_set->actions.canLadder = false;
        m_inTransit = true;
    }
    iacCommand::Start();
}

void iacCommandTeleport::Stop()
{
    iacCommand::Stop();
    // m_inTransit is set only where both pointers were checked, so they need no test here, and a
    // second stop changes nothing.
    if (m_inTransit)
    {
        m_navigator->SetInTeleport(false);
        m_navigator->SetLinkEntity(0);
        m_set->actions.canLadder = m_savedCanLadder;
        m_inTransit = false;
    }
}
