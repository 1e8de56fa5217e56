/*
 * Builds a rope climb over one wall edge as a chain of tasks, all laid out in Create. After
 * checking the actor, the cell and the edge it picks a direction, then adds the approach, the turn
 * and rope set-up, the climb and the landing. A forced order has no approach, and the set-up falls
 * away when the navigator is already on the grapnel. Process marks the navigator as on the rope
 * while the climb runs; Stop clears the mark only after the whole chain has ended well, so a cut
 * climb can be resumed.
 */
#include "IA/IACommand/iacCommandGrapplin.h"

#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacNavigator.h"
#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int32_t BLOCKING = 1;
constexpr int32_t NON_BLOCKING = 0;

// Passes null through, so it can wrap AddTask inside the chained tests below. The approach, the
// turn and the climb are added without it and stay interruptible.
sbTask* Uninterruptible(sbTask* task)
{
    if (task)
        task->SetFlags(sbTASK_UNINTERRUPTIBLE);
    return task;
}

// Gives the centre of a cell that is 100 units wide: cell (3, 7) becomes (350, 750). A missing
// cell gets height 0, but the grid itself must exist.
mmPnt3<float> CellPoint(const sbGridManager* grid, const int32_t cell[2])
{
    const sbCell* c = grid->GetCell(cell[0], cell[1]);
    return mmPnt3<float>((cell[0] + 0.5f) * 100.0f, (cell[1] + 0.5f) * 100.0f, c ? c->height : 0.0f);
}
} // namespace

void iacCommandGrapplin::Refuse(const char* text)
{
    // The text goes through "%s" so that a percent sign in it is not taken for a format.
    kxERROR(kxERR_FAILED, "%s", text);
    // Calls the sbCommand level directly, past this class's Stop. Create refuses before any task
    // is added, so there is no climb to judge.
    sbCommand::Stop();
}

void iacCommandGrapplin::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    // Tested ahead of the error code so that a missing actor is reported with a text; other errors
    // of the base return silently.
    if (!m_actor)
        return Refuse("iacCommandGrapplin: Create Failed => Invalid Actor"); // the base's error 1 stays
    if (GetError() != 0)
        return;
    int32_t x = 0, y = 0, snap = 0, force = 0, feedback = 0;
    args.ReadInt(x);
    args.ReadInt(y);
    args.ReadInt(snap);
    args.ReadInt(force);
    // The flag needs both a successful read and the value 1, so a short argument list simply means
    // no feedback.
    if (args.ReadInt(feedback) && feedback == 1)
        SetFlags(sbTASK_PLAYER_FEEDBACK);
    // Only the snap branch uses the position, yet every order is refused without one. The cast
    // gives null for a missing component as well as for one of another type.
    auto* position = dynamic_cast<sbCoSimplePosition*>(m_actor->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!position)
        return Refuse("iacCommandGrapplin: Create Failed => Actor has no position");
    m_navigator = iacNavigator::s_Of(m_actor);
    if (!m_navigator)
        return Refuse("iacCommandGrapplin: Create Failed => Actor has no navigator");
    auto* capacity = dynamic_cast<sacCoCapacity*>(m_actor->GetComponent(weCOMP_SAC_CAPACITY));
    const sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
    if (!set)
        return Refuse("iacCommandGrapplin: Create Failed => Actor has no capacities");
    // A forced order builds neither approach nor rope set-up, so it makes sense only for a scout
    // who is already hanging on the rope.
    if (force != 0 && !m_navigator->IsOnGrapplin())
        return Refuse("CommandGrapplin : trying to force a command, but i am not on a grapplin...");
    // Without a simulation the grid is null and the order is refused as a missing cell. Past that
    // test the grid is known to exist, which CellPoint relies on.
    sbGridManager* grid = context && context->simu ? context->simu->GetCellManager() : nullptr;
    const sbCell* cell = grid ? grid->GetCell(x, y) : nullptr;
    char text[160];
    if (!cell)
    {
        std::snprintf(text, sizeof text, "iacCommandGrapplin: Create Failed => Given cell (%d,%d) does not exists", x, y);
        return Refuse(text);
    }
    // The grapnel edge is sbCELL_GRAPPLIN; 0x40 marks a vehicle and would refuse every wall.
    if (force == 0 && (cell->flags & sbCELL_GRAPPLIN) == 0)
    {
        std::snprintf(text, sizeof text,
                      "iacCommandGrapplin: Create Failed => Given cell (%d,%d) is not flagged \"Grapplin\"", x, y);
        return Refuse(text);
    }
    // Fills m_low and m_high, the two ends of the climb. A forced order gets here without the flag
    // test above.
    if (!iacNavigator::s_FindSlopeCells(grid, x, y, m_low, m_high))
        return Refuse("iacCommandGrapplin: Create Failed => Unable to find cells");

    if (force == 0)
        m_up = m_navigator->CanReachLink(nullptr, m_low[0], m_low[1]);
    else
        m_up = force == 1;
    const mmPnt3<float> lowPoint = CellPoint(grid, m_low);
    const mmPnt3<float> highPoint = CellPoint(grid, m_high);
    // m_up decides everything from here on: the ends, the set-up, the climb animation and the
    // landing. Going up, start is the low cell's centre and far the high one's; going down they
    // change places.
    const mmPnt3<float>& start = m_up ? lowPoint : highPoint;
    const mmPnt3<float>& far = m_up ? highPoint : lowPoint;
    // The rope hangs from the top of the wall's face, as a rope restored after a load does.
    mmPnt3<float> anchor;
    if (!iacNavigator::s_GrapnelAnchor(grid, x, y, anchor))
        return Refuse("iacCommandGrapplin: Create Failed => Unable to find cells");

    if (force == 0)
    {
        sbTask* approach = nullptr;
        if (snap != 0)
        {
            // Starts from the present pose so that the heading survives the jump. The place is
            // stored twice in the pose, as x and y and as position, and both are rewritten.
            sbSPosition pose;
            position->GetPosition(pose);
            pose.x = start.x;
            pose.y = start.y;
            pose.position = start;
            approach = AddTask("TskTeleport", sbArgList::Make(m_actorUID, pose, 0, BLOCKING));
        }
        else
            approach = AddTask("TskMoveToPosition",
                               sbArgList::Make(m_actorUID, double(start.x), double(start.y), 0.0, BLOCKING));
        if (!approach)
            return;
        if (IsPlayerFeedback())
            approach->SetFlags(sbTASK_PLAYER_FEEDBACK);
    }
    // Judged while the chain is built, not when it runs: a scout already on the rope goes straight
    // to the climb.
    if (!m_navigator->IsOnGrapplin())
    {
        // Facing the wall: towards the far side of the edge.
        const float heading = std::atan2(far.x - start.x, -(far.y - start.y));
        // From start (350, 750) to far (450, 750) the heading is atan2(100, 0) = pi/2, which looks
        // along +x.
        if (!AddTask("TskRotate", sbArgList::Make(m_actorUID, 0.0f, 0.0f, heading, 4, 0, BLOCKING)))
            return;
        if (m_up)
        {
            // The tests run left to right, so the tasks are added in playing order and building
            // ends at the first that fails. The waiting animation is non-blocking so that it plays
            // beside the blocking rope task that follows it.
            if (!Uninterruptible(AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "SingleChar\\sc_grappling_hook_launch",
                                                                             0, 0, 0, 1, BLOCKING))) ||
                !Uninterruptible(AddTask("TskPlayAnimFile",
                                         sbArgList::Make(m_actorUID, "SingleChar\\sc_grappling_hook_launch_wait", 1, 0, 0,
                                                         1, NON_BLOCKING))) ||
                !Uninterruptible(AddTask("TskGrapplin", sbArgList::Make(m_actorUID, 0, anchor, BLOCKING))) ||
                !Uninterruptible(AddTask("TskGrapplin", sbArgList::Make(m_actorUID, 1, anchor, NON_BLOCKING))) ||
                !Uninterruptible(AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID,
                                                                            "SingleChar\\sc_grappling_hook_get_start", 0,
                                                                            0, 0, 1, BLOCKING))))
                return;
        }
        else if (!Uninterruptible(AddTask("TskGrapplin", sbArgList::Make(m_actorUID, 1, anchor, NON_BLOCKING))) ||
                 !Uninterruptible(AddTask("TskPlayAnimFile",
                                          sbArgList::Make(m_actorUID, "SingleChar\\sc_grappling_hook_get_on_top", 0, 0, 0,
                                                          1, BLOCKING))) ||
                 !Uninterruptible(AddTask("TskResetSkin", sbArgList::Make(m_actorUID,
                                                                          "SingleChar\\sc_grappling_hook_descend",
                                                                          BLOCKING))))
            return;
    }
    // Non-blocking, so that the animation accompanies the climb task added next instead of
    // delaying it.
    const char* climbAnim = m_up ? "SingleChar\\sc_grappling_hook_climb" : "SingleChar\\sc_grappling_hook_descend";
    if (!AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, climbAnim, 1, 0, 0, 1, NON_BLOCKING)))
        return;
    // Kept in m_climb because Process watches this task to know when the scout is on the rope. The
    // speed comes from the unit's own capacities.
    m_climb = AddTask("TskClimb", sbArgList::Make(m_actorUID, double(far.x), double(far.y), double(far.z),
                                                  double(set->climbGrapplinSpeed), m_up ? 1 : 0, 1, BLOCKING));
    if (!m_climb)
        return;
    if (m_up)
    {
        if (!Uninterruptible(AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID,
                                                                        "SingleChar\\sc_grappling_hook_get_out_top", 0, 0,
                                                                        0, 1, BLOCKING))) ||
            !Uninterruptible(AddTask("TskWaiting", sbArgList::Make(m_actorUID, 0.6, BLOCKING))) ||
            !Uninterruptible(AddTask("TskResetSkin", sbArgList::Make(m_actorUID, nullptr, BLOCKING))))
            return;
        // m_last is set only when the chain is complete. After an early return it stays null, and
        // Stop then leaves the navigator's mark alone.
        m_last = Uninterruptible(AddTask("TskPlayAnim", sbArgList::Make(m_actorUID, m_actorUID, "WAIT1", 0, NON_BLOCKING)));
        return;
    }
    // The descent needs more at the bottom than the ascent at the top: the waiting animation is
    // non-blocking so that it covers the two closing rope tasks.
    if (!Uninterruptible(AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID,
                                                                    "SingleChar\\sc_grappling_hook_descend_jump", 0, 0, 0,
                                                                    1, BLOCKING))) ||
        !Uninterruptible(AddTask("TskResetSkin", sbArgList::Make(m_actorUID,
                                                                 "SingleChar\\sc_grappling_hook_descend_wait", BLOCKING))) ||
        !Uninterruptible(AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID,
                                                                    "SingleChar\\sc_grappling_hook_descend_wait", 1, 0, 0,
                                                                    1, NON_BLOCKING))) ||
        !Uninterruptible(AddTask("TskGrapplin", sbArgList::Make(m_actorUID, 2, anchor, BLOCKING))))
        return;
    m_last = Uninterruptible(AddTask("TskGrapplin", sbArgList::Make(m_actorUID, 3, anchor, BLOCKING)));
}

void iacCommandGrapplin::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    // Set again in each step of the climb. The mark outlasts the climb task itself, through the
    // landing, until Stop decides about it.
    if (m_climb && m_climb->IsRunning() && m_navigator)
        m_navigator->SetOnGrapplin(true);
}

void iacCommandGrapplin::Stop()
{
    // Only a plan whose last task has ended by itself takes the scout off the rope; a climb cut on
    // the way (its tasks stopped here) leaves him on it, for a forced command to resume.
    const bool done = m_last && m_last->IsFinished() && m_last->GetError() == 0;
    // The outcome of m_last has to be read before this call, because stopping the tasks could
    // change what it reports.
    iacCommand::Stop();
    if (done && m_navigator)
        m_navigator->SetOnGrapplin(false);
}
