/*
 * Builds the climb as a task list whose shape depends on the direction and on whether the climber
 * is already on the ladder. Create resolves the actor, ladder and dummies, fixes m_up, then adds
 * an approach, the climb kept in m_climb and, going up, the exit at the top. Process and Stop keep
 * the navigator in step by watching m_climb alone. When an AddTask fails, Create returns and
 * removes none of the tasks already added.
 */
#include "IA/IACommand/iacCommandStaticLadder.h"

#include "IA/IACommand/iacNavigator.h"
#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
constexpr int32_t BLOCKING = 1;
constexpr int32_t NON_BLOCKING = 0;

// Passes null through, so the caller can still test for a failed AddTask.
sbTask* Uninterruptible(sbTask* task)
{
    if (task)
        task->SetFlags(sbTASK_UNINTERRUPTIBLE);
    return task;
}
} // namespace

// Calls sbCommand::Stop directly, so this class's own Stop does not run and the navigator's ladder
// state is left as it was.
void iacCommandStaticLadder::Refuse(const char* text)
{
    kxERROR(kxERR_FAILED, "%s", text);
    sbCommand::Stop();
}

void iacCommandStaticLadder::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    // Tested ahead of the error code so that a missing actor gets its own message.
    if (!m_actor)
        return Refuse("iacCommandStaticLadder: Create Failed => Actor = NULL"); // the base's error 1 stays
    if (GetError() != 0)
        return;
    int32_t snap = 0, force = 0, feedback = 0;
    args.ReadUID(m_ladder);
    args.ReadInt(snap);
    args.ReadInt(force);
    if (args.ReadInt(feedback) && feedback == 1)
        SetFlags(sbTASK_PLAYER_FEEDBACK);
    weEntity* ladder = iacTask::s_FindEntity(m_ladder);
    if (!ladder)
        return Refuse("iacCommandStaticLadder: Create Failed =>  => Ladder = NULL");
    m_navigator = iacNavigator::s_Of(m_actor);
    if (!m_navigator)
        return Refuse("iacCommandStaticLadder: Create Failed => Actor has no navigator");
    // dynamic_cast turns a null component into null, so an absent component and one of another
    // type are refused alike, here and below.
    auto* capacity = dynamic_cast<sacCoCapacity*>(m_actor->GetComponent(weCOMP_SAC_CAPACITY));
    const sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
    if (!set)
        return Refuse("iacCommandStaticLadder: Create Failed => Actor has no capacities");
    auto* position = dynamic_cast<sbCoSimplePosition*>(m_actor->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!position)
        return Refuse("iacCommandStaticLadder: Create Failed => Actor has no position");
    auto* dummies = dynamic_cast<sbCoCommunEntity*>(ladder->GetComponent(weCOMP_SB_COMMUN_ENTITY));
    if (!dummies)
        return Refuse("iacCommandStaticLadder: Create Failed => Ladder has no dummy manager");
    sbDummy* down = dummies->FindDummy(kxString("climbdown"));
    sbDummy* up = dummies->FindDummy(kxString("climbup"));
    sbDummy* out = dummies->FindDummy(kxString("climbout"));
    if (!down || !up || !out)
        return Refuse("iacCommandStaticLadder: Create Failed => Missing dummy");
    if (force != 0 && !m_navigator->IsOnStaticLadder())
        return Refuse("iacCommandStaticLadder : trying to force a command, but i am not on a ladder...");

    mmPnt3<float> upPoint, downPoint, outPoint;
    up->GetWorldPosition(upPoint);
    down->GetWorldPosition(downPoint);
    out->GetWorldPosition(outPoint);
    // The reach test takes whole units of 100, cut toward zero: a foot at x 1250 is asked as 12.
    if (force == 0)
        m_up = m_navigator->CanReachLink(ladder, int32_t(upPoint.x / 100.0f), int32_t(upPoint.y / 100.0f));
    else
        m_up = force == 1;
    // "climbup" is the foot, where a climb up starts, and "climbdown" the top, where it ends. A
    // descent starts at "climbout" and ends at "climbup": with the foot at height 0 and the top at
    // 400, going up aims at 400 and going down at 0.
    const mmPnt3<float>& start = m_up ? upPoint : outPoint;
    const mmPnt3<float>& far = m_up ? downPoint : upPoint;
    // The dummies turn with the ladder: the climber faces the ladder's own heading.
    sbSPosition ladderPose;
    if (auto* ladderPosition = dynamic_cast<sbCoSimplePosition*>(ladder->GetComponent(weCOMP_SB_ENTITY_POSITION)))
        ladderPosition->GetPosition(ladderPose);
    const float heading = ladderPose.heading;

    if (force == 0)
    {
        sbTask* approach = nullptr;
        if (snap != 0)
        {
            // The actor's own pose is read first so that the fields not overwritten here keep
            // their values; x, y and position are set together so that they agree.
            sbSPosition pose;
            position->GetPosition(pose);
            pose.x = start.x;
            pose.y = start.y;
            pose.position = start;
            approach = AddTask("TskTeleport", sbArgList::Make(m_actorUID, pose, 0, BLOCKING));
        }
        else
            approach = AddTask("TskMoveToPosition", sbArgList::Make(m_actorUID, double(start.x), double(start.y),
                                                                    double(heading), BLOCKING));
        if (!approach)
            return;
        if (IsPlayerFeedback())
            approach->SetFlags(sbTASK_PLAYER_FEEDBACK);
        if (!AddTask("TskRotate", sbArgList::Make(m_actorUID, 0.0f, 0.0f, heading, 4, 0, BLOCKING)))
            return;
        // Going down, he must first get onto the ladder from the top, and the climb waits for that
        // step.
        if (!m_up &&
            (!Uninterruptible(AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "SingleChar\\sc_vertical_ladder_get_on_top",
                                                                         0, 0, 0, 1, BLOCKING))) ||
             !AddTask("TskResetSkin", sbArgList::Make(m_actorUID, "SingleChar\\sc_vertical_ladder_descend", BLOCKING))))
            return;
    }
    const char* climbAnim = m_up ? "SingleChar\\sc_vertical_ladder_climb" : "SingleChar\\sc_vertical_ladder_descend";
    // Non-blocking, so that TskClimb below moves him while the animation plays.
    if (!AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, climbAnim, 1, 0, 0, 1, NON_BLOCKING)))
        return;
    m_climb = AddTask("TskClimb", sbArgList::Make(m_actorUID, double(far.x), double(far.y), double(far.z),
                                                  double(set->climbStaticLadderSpeed), m_up ? 1 : 0, 1, BLOCKING));
    if (!m_climb || !m_up)
        return;
    if (!Uninterruptible(AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "SingleChar\\sc_vertical_ladder_get_out_top",
                                                                    0, 0, 0, 1, BLOCKING))) ||
        !Uninterruptible(AddTask("TskWaiting", sbArgList::Make(m_actorUID, 0.4, BLOCKING))))
        return;
    Uninterruptible(AddTask("TskResetSkin", sbArgList::Make(m_actorUID, nullptr, BLOCKING)));
}

void iacCommandStaticLadder::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    // Marked only once the climb itself runs, so a command cut during the approach leaves the
    // navigator untouched.
    if (m_climb && m_climb->IsRunning() && m_navigator)
    {
        m_navigator->SetOnStaticLadder(true);
        m_navigator->SetLinkEntity(m_ladder);
    }
}

void iacCommandStaticLadder::Stop()
{
    iacCommand::Stop();
    // The mark outlasts the climb task: going up, it stays through the exit animation and goes
    // when the command stops.
    if (m_climb && m_navigator && m_climb->IsFinished() && m_climb->GetError() == 0)
    {
        m_navigator->SetOnStaticLadder(false);
        m_navigator->SetLinkEntity(0);
    }
}
