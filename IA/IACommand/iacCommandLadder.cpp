/*
 * Plans a climb on a vehicle's aerial ladder, in either direction, as one queue of tasks built
 * entirely while the command is created. Create checks the climber, the vehicle and its dummies,
 * picks the direction, then appends the approach, the getting on, the climb, the getting off and
 * the release of the ladder, in that order. The direction, the state of the window, the carried
 * entity and the network mode are therefore read once, and later changes do not alter the queue.
 * The pose helpers need m_vehicle to be set first. When a task cannot be added, Create returns and
 * queues nothing more.
 */
#include "IA/IACommand/iacCommandLadder.h"

#include "IA/IACommand/iacTaskCondition.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacNavigator.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cmath>

namespace
{
// Last argument of the task lists below: a blocking task holds back the ones queued after it, a
// non-blocking one lets them start beside it.
constexpr int32_t BLOCKING = 1;
constexpr int32_t NON_BLOCKING = 0;
constexpr int32_t WINDOW_ITEM = 2;

// Lets a null task through unchanged, so a failed AddTask can be tested in the same expression
// that sets the flag.
sbTask* Uninterruptible(sbTask* task)
{
    if (task)
        task->SetFlags(sbTASK_UNINTERRUPTIBLE);
    return task;
}

// Angles of a rotation built as the position component builds its node (z, then x, then y).
mmPnt3<float> Angles(const mmMatrix44& m)
{
    // Rounding can push the sine just past 1, for instance to 1.0000001, and asin would then
    // return NaN; the clamp prevents that.
    const float sx = std::fmax(-1.0f, std::fmin(1.0f, -m.m[2][1]));
    // When x comes near plus or minus 90 degrees both arguments of each atan2 approach zero, so y
    // and z are no longer reliable there.
    return mmPnt3<float>(std::asin(sx), std::atan2(m.m[2][0], m.m[2][2]), std::atan2(m.m[0][1], m.m[1][1]));
}

// A position carries the place twice (position and x, y) and the heading twice (rotation.z and
// heading). Both copies are filled here so that they agree whichever one a task reads.
sbSPosition Pose(const mmPnt3<float>& at, const mmPnt3<float>& rotation)
{
    sbSPosition pose;
    pose.position = at;
    pose.x = at.x;
    pose.y = at.y;
    pose.rotation = rotation;
    pose.heading = rotation.z;
    return pose;
}

// Cells are 100 units wide and the half cell leads to the middle: cell (3, 5) gives x 350 and y
// 550. A cell the grid does not have gives height 0; the grid itself must not be null.
mmPnt3<float> CellCentre(const sbGridManager* grid, const int32_t cell[2])
{
    const sbCell* c = grid->GetCell(cell[0], cell[1]);
    return mmPnt3<float>((cell[0] + 0.5f) * 100.0f, (cell[1] + 0.5f) * 100.0f, c ? c->height : 0.0f);
}

// Heading 0 looks towards negative y and grows towards positive x: from (0, 0) to (0, -100) gives
// 0, to (100, 0) gives a quarter turn. Swapping the two points turns the result round, which the
// two ends of the climb rely on.
float Heading(const mmPnt3<float>& from, const mmPnt3<float>& to)
{
    return std::atan2(to.x - from.x, -(to.y - from.y));
}
} // namespace

// Sets no error, so whoever waits on the command sees a normal end. Channel -2 is logged as a mere
// trace, any other value as a failure. It calls sbCommand::Stop by name and so does not go through
// the virtual Stop.
void iacCommandLadder::Refuse(const char* text, int32_t channel)
{
    kxERROR(channel == -2 ? kxERR_TRACE : kxERR_FAILED, "%s", text);
    sbCommand::Stop();
}

// Returns void, as Refuse does, so that Create can leave with "return Fail(...)" in a single
// statement.
void iacCommandLadder::Fail(const char* text)
{
    SetError(ERROR_FAILED, text);
    sbCommand::Stop();
}

// Multiplies the local matrices from the dummy up to the vehicle's node, then applies the
// vehicle's pose from its position component. Only the orientation of that product survives, since
// the translation is replaced at the end. A dummy without a node gives the identity matrix, which
// means a pose at the world's origin.
mmMatrix44 iacCommandLadder::DummyMatrix(const sbDummy& dummy) const
{
    mmMatrix44 m;
    m.SetIdentity();
    sgINode* node = dummy.GetNode();
    if (!node)
        return m;
    m = node->GetLocalMatrix();
    const sbCoSimplePosition* position = dummy.GetPositionComponent();
    const sgINode* entityNode = position ? position->GetNode() : nullptr;
    // The walk stops below the entity's own node because the pose matrix applied afterwards stands
    // for it; including both would turn the dummy twice by the vehicle's rotation. Without a
    // position component the walk goes on to the root.
    for (sgINode* parent = node->GetParent(); parent && parent != entityNode; parent = parent->GetParent())
        m.SetProduct(parent->GetLocalMatrix(), m);
    if (position)
    {
        sbSPosition pose;
        position->GetPosition(pose);
        mmMatrix44 poseMatrix;
        sbCoSimplePosition::s_BuildNodeMatrix(poseMatrix, pose.position, pose.rotation);
        m.SetProduct(poseMatrix, m);
    }
    // The nodes show where the ladder is now, which may be halfway through a move, so the place is
    // asked of the vehicle for the ladder's target instead.
    m.SetTranslation(m_vehicle->DummyPositionAtLadderTarget(dummy));
    return m;
}

sbSPosition iacCommandLadder::DummyPose(const sbDummy& dummy) const
{
    // Row 3 of the matrix holds the translation, the first three rows the rotation that Angles
    // takes apart.
    const mmMatrix44 m = DummyMatrix(dummy);
    return Pose(mmPnt3<float>(m.m[3][0], m.m[3][1], m.m[3][2]), Angles(m));
}

// The first window item met in the cell decides. If it has no damage state or no life points left
// the answer is 0, even if another window should stand in the same cell.
uint32_t iacCommandLadder::WholeWindow(int32_t cellX, int32_t cellY) const
{
    sbGridManager* grid = m_simu ? m_simu->GetCellManager() : nullptr;
    const sbCell* cell = grid ? grid->GetCell(cellX, cellY) : nullptr;
    // Without the raised opening flag the cell is answered at once, and its entities are not
    // collected.
    if (!cell || (cell->flags & sbCELL_OPENING_RAISED) == 0)
        return 0;
    sbEntitySet entities;
    grid->CollectEntities(cellX, cellY, cellX, cellY, entities, 0xFFFF);
    for (weEntity* entity : entities)
    {
        const auto* item = dynamic_cast<const sacCoItem*>(entity->GetComponent(weCOMP_SAC_ITEM));
        if (entity->GetType() != sbENTITY_ITEM || !item || item->GetItemType() != WINDOW_ITEM)
            continue;
        const auto* damage = dynamic_cast<const sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
        return damage && damage->GetLifePoints() > 0.0f ? entity->GetUID() : 0;
    }
    return 0;
}

// Returns true when nothing is carried, so it can stand in a chain of conditions where false means
// a task could not be added. The task blocks, so the body is hidden before the animation queued
// behind it begins.
bool iacCommandLadder::HideCarried(bool hide)
{
    if (m_carried == 0)
        return true;
    return Uninterruptible(AddTask("TskHide", sbArgList::Make(m_carried, hide ? 1 : 0, BLOCKING))) != nullptr;
}

void iacCommandLadder::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    m_simu = context ? context->simu : nullptr;
    int32_t snap = 0, feedback = 0;
    // The reads must keep the order of the argument list: vehicle, snap, force, feedback. The
    // climber's UID that opens the list is not read here.
    args.ReadUID(m_vehicleUID);
    args.ReadInt(snap);
    args.ReadInt(m_force);
    if (args.ReadInt(feedback) && feedback == 1)
        SetFlags(sbTASK_PLAYER_FEEDBACK);
    // Just the value 1 asks for a teleport; anything else leaves the climber to walk.
    m_snap = snap == 1;
    SetTargetUID(m_vehicleUID);

    weEntity* vehicle = iacTask::s_FindEntity(m_vehicleUID);
    if (!vehicle)
        return Fail(nullptr);
    m_navigator = iacNavigator::s_Of(m_actor);
    m_position = dynamic_cast<sbCoSimplePosition*>(m_actor->GetComponent(weCOMP_SB_ENTITY_POSITION));
    m_vehicle = dynamic_cast<sacCoUnit*>(vehicle->GetComponent(weCOMP_SAC_UNIT));
    auto* dummies = dynamic_cast<sbCoCommunEntity*>(vehicle->GetComponent(weCOMP_SB_COMMUN_ENTITY));
    if (!m_navigator || !m_position || !m_vehicle || !dummies ||
        !vehicle->GetComponent(weCOMP_SB_ENTITY_POSITION))
        return Fail(nullptr);
    auto* capacity = dynamic_cast<sacCoCapacity*>(m_actor->GetComponent(weCOMP_SAC_CAPACITY));
    // The set supplies the breaking power and the climbing speed used in the tasks below, so a
    // climber without one fails before anything is queued.
    const sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
    if (!set)
        return Fail("iacCommandLadder::Create - failed");
    // A climber without a unit component is accepted: m_carried stays 0 and each HideCarried call
    // succeeds without adding a task.
    if (const auto* climber = dynamic_cast<const sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT)))
        m_carried = climber->GetCarriedEntity();

    // A forced command starts directly with the climb, so it makes sense only for a climber who
    // already stands on the ladder.
    if (m_force != 0 && !m_navigator->IsOnAerialLadder())
        return Refuse("iacCommandLadder : trying to force a command, but i am not on a ladder...", -1);
    if (!m_vehicle->HasLadder())
        return Refuse("iacCommandLadder : Target has no ladder...", -1);
    // A ladder still moving is accepted because the dummies are placed where it will settle, not
    // where it is at this moment.
    if (!m_vehicle->IsLadderDeployed() && !m_vehicle->IsLadderMoving())
        return Refuse("iacCommandLadder : Ladder not deployed - Aborting command...", -2);

    m_ladderClimbUp = dummies->FindDummy(kxString("ladder_climbup"));
    m_ladderClimbDown = dummies->FindDummy(kxString("ladder_climbdown"));
    m_climbUp = dummies->FindDummy(kxString("climbup"));
    m_climbDown = dummies->FindDummy(kxString("climbdown"));
    m_climbOut = dummies->FindDummy(kxString("climbout"));
    m_climbStart = dummies->FindDummy(kxString("climbstart"));
    // All six dummies are required whatever the direction, so the code below uses them without
    // testing them again.
    if (!m_ladderClimbUp || !m_ladderClimbDown || !m_climbUp || !m_climbDown || !m_climbOut || !m_climbStart)
        return Fail(nullptr);
    sbGridManager* grid = m_simu ? m_simu->GetCellManager() : nullptr;
    const mmPnt3<float>& target = m_vehicle->GetLadderTarget();
    // Rounded down rather than truncated, so that negative coordinates fall in the right cell:
    // 1250 gives cell 12 and -50 gives cell -1, where a plain cast would give 0.
    const int32_t targetX = int32_t(std::floor(target.x / 100.0f)), targetY = int32_t(std::floor(target.y / 100.0f));
    int32_t low[2], high[2];
    // The high cell is where the climber stands behind the window, the low one lies on the side he
    // faces when he starts down. Both are read only after this call has succeeded.
    if (!iacNavigator::s_FindSlopeCells(grid, targetX, targetY, low, high))
        return Fail("Failed to find correct windows cells");
    const mmPnt3<float> lowPoint = CellCentre(grid, low);
    const mmPnt3<float> highPoint = CellCentre(grid, high);

    const sbSPosition ladderFoot = DummyPose(*m_ladderClimbUp);
    if (m_force == 0)
    {
        const mmPnt3<float>& foot = ladderFoot.position;
        // The cell of the ladder's foot is tested from where the climber is now; the answer fixes
        // the direction for the rest of the command.
        m_up = m_navigator->CanReachLink(vehicle, int32_t(std::floor(foot.x / 100.0f)),
                                         int32_t(std::floor(foot.y / 100.0f)));
    }
    else
        m_up = m_force == 1;
    // The dummies are named after the climb that begins there, so each climb ends at the other's
    // dummy: going up ends at "climbdown", at the top, and going down ends at "climbup", at the
    // bottom. A climb down starts from the high cell, behind the window.
    const mmPnt3<float> start = m_up ? ladderFoot.position : highPoint;
    const mmPnt3<float> end = m_up ? DummyPose(*m_climbDown).position : DummyPose(*m_climbUp).position;
    const float facing = m_up ? ladderFoot.rotation.z : Heading(highPoint, lowPoint);
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    // Missing settings count as a local game, which plays the full transition animations.
    const bool network = settings && settings->networkGame;

    if (m_force == 0)
    {
        // Approach.
        sbTask* approach = nullptr;
        if (m_snap)
        {
            // Starts from the present pose so that the rotation is kept; just the place is
            // replaced, in both of its copies. The rotate task queued next does the turning.
            sbSPosition pose;
            m_position->GetPosition(pose);
            pose.x = start.x;
            pose.y = start.y;
            pose.position = start;
            approach = AddTask("TskTeleport", sbArgList::Make(m_actorUID, pose, 0, NON_BLOCKING));
        }
        else
            approach = AddTask("TskMoveToPosition",
                               sbArgList::Make(m_actorUID, double(start.x), double(start.y), 0.0, BLOCKING));
        if (!approach)
            return;
        if (IsPlayerFeedback())
            approach->SetFlags(sbTASK_PLAYER_FEEDBACK);
        // Queued behind the approach, so a climber who walks takes the ladder only once he has
        // arrived. The 1 given to the lock task is answered by the 0 in the last task of the
        // queue.
        if (!AddTask("TskRotate", sbArgList::Make(m_actorUID, 0.0f, 0.0f, facing, 4, 0, NON_BLOCKING)) ||
            !AddTask("TskLockAerial", sbArgList::Make(m_vehicleUID, m_actorUID, 1, NON_BLOCKING)))
            return;

        // Getting on.
        if (!m_up)
        {
            // The window is tested now, while the queue is built. The condition task waits until
            // its life points are down to 0, so that the climber does not pass through a pane that
            // is still whole.
            if (const uint32_t window = WholeWindow(targetX, targetY))
            {
                if (!AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "SingleChar\\sc_break_window", 1, 0, 0, 1,
                                                                NON_BLOCKING)) ||
                    !Uninterruptible(AddTask("TskBreak", sbArgList::Make(window, double(set->breakPower), BLOCKING))) ||
                    !Uninterruptible(AddTask("TskCondition", sbArgList::Make(iacTaskCondition::AT_MOST,
                                                                             iacTaskCondition::TYPE_LIFE_POINTS, window,
                                                                             0.0f, BLOCKING))))
                    return;
            }
            if (!HideCarried(true))
                return;
            // A network game skips the transition animation and puts the climber straight on the
            // "climbdown" dummy, the same place the local version leads to.
            if (!network)
            {
                // The transform task comes first and does not block, because the animation behind
                // it does: in the opposite order it would start only when the animation is over.
                // The skin reset names the animation that the following climb plays.
                if (!Uninterruptible(AddTask("TskTransfoAtFrame", sbArgList::Make(m_actorUID, 30, DummyMatrix(*m_climbDown),
                                                                                  nullptr, NON_BLOCKING))) ||
                    !Uninterruptible(AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID,
                                                                                "SingleChar\\sc_ladder_get_on_top", 0,
                                                                                0, 0, 1, BLOCKING))) ||
                    !Uninterruptible(AddTask("TskResetSkin", sbArgList::Make(m_actorUID, "SingleChar\\sc_ladder_descend",
                                                                             BLOCKING))))
                    return;
            }
            else if (!Uninterruptible(AddTask("TskTeleport", sbArgList::Make(m_actorUID, DummyPose(*m_climbDown), 1,
                                                                              NON_BLOCKING))))
                return;
        }
        else
        {
            // The way up begins with a vertical section, from the foot to the "ladder_climbdown"
            // dummy, before the leaning ladder is reached.
            if (!AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "SingleChar\\sc_vertical_ladder_climb", 1, 0, 0, 1,
                                                            NON_BLOCKING)))
                return;
            const mmPnt3<float> top = DummyPose(*m_ladderClimbDown).position;
            // Of the two flags before the last argument, the first is 1 for up and 0 for down; the
            // second is 1 on the vertical section and 0 on the leaning ladder. The carried body
            // stays visible during this climb and is hidden just for the step onto the ladder.
            if (!Uninterruptible(AddTask("TskClimb", sbArgList::Make(m_actorUID, double(top.x), double(top.y),
                                                                     double(top.z), double(set->climbAerialLadderSpeed),
                                                                     1, 1, BLOCKING))) ||
                !HideCarried(true) ||
                !Uninterruptible(AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID,
                                                                            "SingleChar\\sc_vertical_ladder_get_out_top",
                                                                            0, 0, 0, 1, BLOCKING))) ||
                !Uninterruptible(AddTask("TskResetSkin", sbArgList::Make(m_actorUID, "SingleChar\\sc_ladder_climb",
                                                                         BLOCKING))) ||
                !HideCarried(false) ||
                !Uninterruptible(AddTask("TskTeleport", sbArgList::Make(m_actorUID, DummyPose(*m_climbUp), 0,
                                                                        NON_BLOCKING))))
                return;
        }
        // On the ladder itself.
        const sbSPosition onLadder = DummyPose(*m_climbUp);
        // All three angles are needed here, unlike in the approach, because the ladder leans. Both
        // directions use the orientation of the "climbup" dummy.
        if (!Uninterruptible(AddTask("TskRotate", sbArgList::Make(m_actorUID, onLadder.rotation.x, onLadder.rotation.y,
                                                                  onLadder.rotation.z, 255, 1, NON_BLOCKING))))
            return;
        // On the way down the body reappears only after the climber has been placed and turned;
        // the way up has already shown it again.
        if (!m_up && !HideCarried(false))
            return;
    }

    // The climb.
    if (!AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID,
                                                    m_up ? "SingleChar\\sc_ladder_climb" : "SingleChar\\sc_ladder_descend",
                                                    1, 0, 0, 1, NON_BLOCKING)))
        return;
    // Blocks, so the getting off waits until the end of the ladder is reached. The task is kept
    // for GetClimbTask, which returns null when creation ended before this point.
    m_climb = AddTask("TskClimb", sbArgList::Make(m_actorUID, double(end.x), double(end.y), double(end.z),
                                                  double(set->climbAerialLadderSpeed), m_up ? 1 : 0, 0, BLOCKING));
    if (!m_climb)
        return;

    if (m_up)
    {
        // Getting off at the window.
        const sbSPosition exitPose = Pose(highPoint, mmPnt3<float>(0.0f, 0.0f, Heading(lowPoint, highPoint)));
        // The same sequence as for a climb down, but with the animation for breaking the window
        // from the ladder; it follows the climb, so the climber is at the top by then.
        if (const uint32_t window = WholeWindow(targetX, targetY))
        {
            if (!Uninterruptible(AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "SingleChar\\sc_ladder_break_window",
                                                                            1, 0, 0, 1, NON_BLOCKING))) ||
                !Uninterruptible(AddTask("TskBreak", sbArgList::Make(window, double(set->breakPower), BLOCKING))) ||
                !Uninterruptible(AddTask("TskCondition", sbArgList::Make(iacTaskCondition::AT_MOST,
                                                                         iacTaskCondition::TYPE_LIFE_POINTS, window, 0.0f,
                                                                         BLOCKING))))
                return;
        }
        if (!HideCarried(true))
            return;
        if (!network)
        {
            // The exit matrix is the centre of the high cell, turned away from the ladder. As in
            // the getting on, the transform is queued ahead of the blocking animation it goes
            // with. The skin reset has no animation name this time, since no climb follows.
            mmMatrix44 exit;
            sbCoSimplePosition::s_BuildNodeMatrix(exit, exitPose.position, exitPose.rotation);
            if (!Uninterruptible(AddTask("TskTransfoAtFrame", sbArgList::Make(m_actorUID, 43, exit,
                                                                              "SingleChar\\sc_vertical_ladder_descend",
                                                                              NON_BLOCKING))) ||
                !Uninterruptible(AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "SingleChar\\sc_ladder_get_out_top",
                                                                            0, 0, 0, 1, BLOCKING))) ||
                !Uninterruptible(AddTask("TskResetSkin", sbArgList::Make(m_actorUID, nullptr, BLOCKING))))
                return;
        }
        // Sets the exact final pose in both modes. In a network game this teleport is the whole
        // exit, as no animation was queued.
        if (!Uninterruptible(AddTask("TskTeleport", sbArgList::Make(m_actorUID, exitPose, 1, NON_BLOCKING))) ||
            !HideCarried(false))
            return;
    }
    else
    {
        // Getting off at the foot of the ladder.
        const mmMatrix44 footMatrix = DummyMatrix(*m_ladderClimbUp);
        const sbSPosition footPose = DummyPose(*m_ladderClimbUp);
        const float footZ = DummyPose(*m_climbStart).position.z;
        if (!network)
        {
            // Row 1 of the matrix is the dummy's y axis in the world, so this point lies 100 units
            // behind it, at a height taken from "climbstart". With an axis of (0, 1, 0), a foot at
            // (500, 800) and a footZ of 250, it is (500, 700, 250).
            const mmPnt3<float> back(footPose.position.x - footMatrix.m[1][0] * 100.0f,
                                     footPose.position.y - footMatrix.m[1][1] * 100.0f,
                                     footZ - footMatrix.m[1][2] * 100.0f);
            if (!Uninterruptible(AddTask("TskTeleport", sbArgList::Make(m_actorUID, Pose(back, footPose.rotation), 0,
                                                                        NON_BLOCKING))) ||
                !HideCarried(true) ||
                !Uninterruptible(AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID,
                                                                            "SingleChar\\sc_vertical_ladder_get_on_top",
                                                                            0, 0, 0, 1, BLOCKING))) ||
                !Uninterruptible(AddTask("TskResetSkin", sbArgList::Make(m_actorUID,
                                                                         "SingleChar\\sc_vertical_ladder_descend",
                                                                         BLOCKING))))
                return;
        }
        else
        {
            // Without the animation the climber is put directly under the foot dummy's x and y,
            // 100 units lower than "climbstart": a footZ of 250 gives 150.
            const mmPnt3<float> below(footPose.position.x, footPose.position.y, footZ - 100.0f);
            if (!Uninterruptible(AddTask("TskTeleport", sbArgList::Make(m_actorUID, Pose(below, footPose.rotation), 0,
                                                                        NON_BLOCKING))))
                return;
        }
        // Joins the two modes for the vertical section down to the foot. In a network game the
        // body was not hidden for this step, and showing it again changes nothing.
        if (!HideCarried(false) ||
            !Uninterruptible(AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID,
                                                                        "SingleChar\\sc_vertical_ladder_descend", 1, 0, 0,
                                                                        1, NON_BLOCKING))) ||
            !Uninterruptible(AddTask("TskClimb", sbArgList::Make(m_actorUID, double(footPose.position.x),
                                                                 double(footPose.position.y),
                                                                 double(footPose.position.z),
                                                                 double(set->climbAerialLadderSpeed), 0, 1, BLOCKING))))
            return;
    }
    // Must stay last, so that the ladder is held until the climber is off it. A forced command
    // queues it as well, although it took no lock itself. The result is not tested because nothing
    // follows.
    AddTask("TskLockAerial", sbArgList::Make(m_vehicleUID, m_actorUID, 0, NON_BLOCKING));
}
