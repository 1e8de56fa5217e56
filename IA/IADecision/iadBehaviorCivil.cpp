/*
 * Decides each step what a civilian does without orders from the player. Update reads the head of
 * the command stack once, drops the orders of a civilian who is down, offers him the way to an
 * ambulance, then either starts following his leader or checks whether a running walk should end.
 * The leader is looked up again by UID at each call, so no pointer to him is kept between steps.
 * PlayIdleAnimation runs last and does nothing while a command is queued. Init must have run
 * first, since without civilian component or stack Update returns at once.
 */
#include "IA/IADecision/iadBehaviorCivil.h"

#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacNavigator.h"
#include "KXLIB/Core/kxRandom.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cstdio>

namespace
{
// False without an entity or a position component, and out is then left as it was, so callers must
// test the result before reading it.
bool PoseOf(const weEntity* entity, sbSPosition& out)
{
    const auto* position =
        entity ? static_cast<const sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    if (!position)
        return false;
    position->GetPosition(out);
    return true;
}

float DistanceSq(const sbSPosition& a, const sbSPosition& b)
{
    const float dx = a.position.x - b.position.x, dy = a.position.y - b.position.y, dz = a.position.z - b.position.z;
    return dx * dx + dy * dy + dz * dz;
}

// Whether the leader hangs on a grapnel rope or stands on a static or aerial ladder: the civilian
// cannot follow him there and waits until he is down. A leader without navigator is on no link.
bool IsOnLink(const sacCoSimuActor* leader)
{
    const iacNavigator* navigator = iacNavigator::s_Of(leader->GetEntity());
    return navigator &&
           (navigator->IsOnGrapplin() || navigator->IsOnStaticLadder() || navigator->IsOnAerialLadder());
}

bool IsDown(const sacCoSimuActor* actor)
{
    const int32_t state = actor->GetVitalState();
    return state == sacVITAL_FAINTED || state == sacVITAL_DEAD;
}

// Maps 0..32767 onto 1..3 in equal thirds: 0 gives 1, 10923 gives 1 + 32769 / 32768 = 2, and 32767
// gives 1 + 98301 / 32768 = 3.
int32_t IdleNumber(int32_t r)
{
    return 1 + (3 * r) / 32768;
}
} // namespace

void iadBehaviorCivil::Init(wpPropertySet* props, weEntity* entity, const iacTaskCreationContext* link)
{
    iadBehavior::Init(props, entity, link);
    m_name = "BehaviorCivil";
    if (!entity)
        return;
    m_position = static_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    m_navigator = iacNavigator::s_Of(entity);
    m_player = static_cast<sanCoAnimPlayer*>(entity->GetComponent(weCOMP_SAN_ANIM_PLAYER));
}

bool iadBehaviorCivil::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = 0;
    // The base block is nested inside this one, and the chain stops at the first failure. The
    // started flag and the idle animation are not part of the block.
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           iadBehavior::Serialize(stream, version) && wbSerializeTag(stream, wbTAG_END);
}

sacCoSimuActor* iadBehaviorCivil::Leader() const
{
    const uint32_t uid = m_civil ? m_civil->GetAttachedUnit() : 0;
    wbUIDController* uids = wbUIDController::s_Get();
    auto* entity = uid && uids ? dynamic_cast<weEntity*>(uids->FindObject(2, uid)) : nullptr;
    if (!entity)
        return nullptr;
    // A unit component is preferred; the civilian one is the fallback, so a civilian can lead too.
    if (auto* unit = static_cast<sacCoSimuActor*>(entity->GetComponent(weCOMP_SAC_UNIT)))
        return unit;
    return static_cast<sacCoSimuActor*>(entity->GetComponent(weCOMP_SAC_CIVIL));
}

void iadBehaviorCivil::Update(const cglSFrameInfo* /*step*/)
{
    if (!m_civil || !m_stack)
        return;
    sbCommand* head = m_stack->GetCurrent();
    if (IsDown(m_civil))
    {
        if (head)
            m_stack->Clear();
        return;
    }
    // The animation tag is searched once, at the first update that finds him on his feet; until
    // then m_hasShocked keeps its initial true.
    if (!m_started)
    {
        m_started = true;
        sanSAnimDscr found;
        m_hasShocked = m_player && m_player->FindAnimTag("WAITSHOCKED", found);
    }
    if (!head || !head->GetName().EqualsNoCase("CmdMoveToAmbulance"))
        GoToNearestAmbulance();

    sbSPosition own, lead;
    sacCoSimuActor* leader = Leader();
    // own and lead hold real poses only when this is true.
    const bool placed = leader && PoseOf(m_entity, own) && PoseOf(leader->GetEntity(), lead);
    if (!head)
    {
        // At exactly 300 cm the square is 90000 and he stays; at 301 cm it is 90601 and he
        // follows.
        if (placed && DistanceSq(own, lead) > FOLLOW_RANGE_SQ && !IsOnLink(leader))
            PushCommand("CmdMoveTo", sbArgList::Make(m_entity->GetUID(), double(lead.position.x),
                                                     double(lead.position.y), double(lead.heading), int32_t(0),
                                                     int32_t(-1)));
        // An order pushed just above leaves the stack non-empty, which keeps the idle animation
        // from starting.
        PlayIdleAnimation();
        return;
    }
    if (!leader || !head->GetName().EqualsNoCase("CmdMoveTo"))
        return;
    if (IsDown(leader))
    {
        head->Stop();
        // Both ends of the link are undone, the leader's set and the civilian's own UID; otherwise
        // he would set off again towards the fallen leader.
        leader->GetAttachedCivilians().erase(m_entity->GetUID());
        m_civil->SetAttachedUnit(0);
    }
    else if (placed && DistanceSq(own, lead) <= FOLLOW_RANGE_SQ)
        head->Stop(); // caught up
}

void iadBehaviorCivil::PlayIdleAnimation()
{
    if (!m_civil || !m_stack || !m_stack->IsEmpty() || m_civil->GetEntityType() != sbENTITY_CIVIL || !m_player)
        return;
    kxRandom& random = s_GetRunTimeRandom();
    // Drawn before the player is looked at, so a number is used up even when no animation starts.
    int32_t n = IdleNumber(random.Next());
    const bool led = m_civil->GetAttachedUnit() != 0;
    char name[16];
    const bool pending = m_player->HasPendingRequest();
    if (m_player->GetEntries().empty() && !pending)
    {
        if (!led && m_hasShocked && m_civil->GetVitalState() == sacVITAL_SHOCKED)
            std::snprintf(name, sizeof name, "WAITSHOCKED");
        else
            std::snprintf(name, sizeof name, "WAIT%d", n);
        m_player->CancelAnim();
        m_idleAnim = name;
        m_player->PlayTag(name);
        return;
    }
    if (pending)
        return;
    kxString tag;
    // A civilian who has just been given a leader stops looking shocked without waiting for that
    // animation to end.
    if (led && m_player->GetCurrentAnimTag(tag) && tag.EqualsNoCase("WAITSHOCKED"))
    {
        n = IdleNumber(random.Next());
        std::snprintf(name, sizeof name, "WAIT%d", n);
        m_player->CancelAnim();
        m_idleAnim = name;
        m_player->PlayTag(name);
    }
}
