#include "IA/IAPath/iapTaskWalk.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "IA/IACommand/iacTask.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "IA/IAPath/iapCoPathCommandStack.h"
#include "IA/IAPath/iapCommandWalk.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float HALF_PI = 1.57079632679f;
// Item kinds a walk may stop at.
constexpr uint32_t ITEM_TELEPORT = 5;
constexpr uint32_t ITEM_STATIC_LADDER = 3;
// Strap mask of the reachability test of the free-cell search: open doors only.
constexpr uint32_t SEARCH_STRAPS = 8;
} // namespace

iapTaskWalk::~iapTaskWalk()
{
    ReleaseReservation();
}

sbGridManager* iapTaskWalk::GetGrid() const
{
    return m_context && m_context->simu ? m_context->simu->GetCellManager() : nullptr;
}

void iapTaskWalk::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iapTask::Create(context, args);
    int32_t reserve = 0, blocking = 0;
    args.ReadUID(m_actorUID);
    iapCommandWalk::s_ReadGoal(args, m_goal);
    args.ReadInt(reserve);
    m_reserve = reserve != 0;
    if (args.ReadInt(blocking) && blocking != 0)
        SetFlags(sbTASK_BLOCKING);

    weEntity* entity = iacTask::s_FindEntity(m_actorUID);
    if (entity)
    {
        m_actorType = entity->GetType();
        m_actor = static_cast<sacCoSimuActor*>(
            entity->GetComponent(m_actorType == sbENTITY_CIVIL ? weCOMP_SAC_CIVIL : weCOMP_SAC_UNIT));
        m_capacity = static_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
        m_navigator = static_cast<iapCoNavigator*>(entity->GetComponent(weCOMP_IAP_NAVIGATOR));
    }
    if (m_navigator)
    {
        m_position = m_navigator->GetPosition();
        m_path = m_navigator->GetPath();
    }
    if (!m_actor || !m_navigator || !m_position || !m_path || !m_path->GetOwner())
        SetError(ERROR_FAILED, "iapTaskWalk::Create - failed");
}

void iapTaskWalk::Start()
{
    sbTask::Start();
    sbSPosition pose;
    m_position->GetPosition(pose);

    float speed = m_path->GetWalkSpeed();
    if (m_actorType == sbENTITY_FIREMAN && static_cast<sacCoUnit*>(m_actor)->GetCarriedEntity() != 0)
        if (const sacUnitCapacitiesSet* set = m_capacity ? m_capacity->GetUnitSet() : nullptr)
            speed = set->carryWalkSpeed;

    mmPnt3<float> goal = m_goal.position;
    if (m_reserve && !ReserveDestination(goal, m_goal.position))
    {
        Stop(); // nowhere free to stand: the walk ends where it is, without error
        return;
    }
    m_path->SetRequest(pose, goal, speed);
    m_path->SetStrapMask(m_navigator->GetStrapMask());
    m_path->GetOwner()->RequestPath(m_path);

    m_navigator->SetWalking(true);
    m_navigator->SetArrived(false);
    const uint8_t state = m_path->GetPathState();
    if (state == spPATH_NO_ROUTE || state == spPATH_FAILED)
    {
        SetError(ERROR_FAILED, nullptr);
        Stop();
        return;
    }
    m_movedOffStart = true;
}

void iapTaskWalk::Process(const cglSFrameInfo* /*step*/)
{
    if (!IsRunning())
        return;
    const uint8_t state = m_path->GetPathState();
    if (state == spPATH_NO_ROUTE || state == spPATH_FAILED)
    {
        m_navigator->SetArrived(false);
        SetError(ERROR_FAILED, nullptr);
        Stop();
        return;
    }
    if (state == spPATH_FINISHED && m_actorType == sbENTITY_FIREVEHICLE)
    {
        PoseStep(); // laid on the ground where the path stopped it
        if (!m_interrupted)
            m_navigator->SetArrived(true);
        Stop();
        return;
    }
    if (state == spPATH_AT_STRAP)
    {
        CrossStrap();
        return;
    }
    PoseStep();
    if (m_path->GetPathState() == spPATH_FINISHED)
    {
        if (!m_interrupted)
            m_navigator->SetArrived(true);
        Stop();
    }
}

void iapTaskWalk::CrossStrap()
{
    weEntity* strap = m_path->GetStrapEntity();
    const int32_t* grapnel = m_path->GetGrapnelCells();
    const int32_t gx = grapnel[0], gy = grapnel[1];
    iapCoNavigator* navigator = m_navigator;
    const uint32_t actor = m_actorUID;
    const sbSPosition goal = m_goal;
    const int32_t reserve = m_reserve ? 1 : 0;
    const iacTaskCreationContext* context = m_context;

    Stop();
    // Clearing the path command stack stops the walk command that owns this task; the command is
    // kept in the stack's history, so this task lives on until the call returns. Nothing of the
    // task is used after this point.
    navigator->Stop();
    iapCoPathCommandStack* stack = navigator->GetPathCommandStack();
    sbCommandFactory* factory = context ? context->commands : nullptr;
    if (!stack || !factory)
        return;

    iacCommandOwner crossing;
    if (!strap)
        crossing = factory->Create("CmdGrapplin", sbArgList::Make(actor, gx, gy, 1, 0, 0, -1));
    else if (strap->GetType() == sbENTITY_FIREVEHICLE)
        crossing = factory->Create("CmdLadder", sbArgList::Make(actor, strap->GetUID(), 1, 0, 0, -1));
    else if (const auto* item = static_cast<const sacCoItem*>(strap->GetComponent(weCOMP_SAC_ITEM)))
    {
        if (item->GetItemType() == ITEM_TELEPORT)
            crossing = factory->Create("CmdTeleport", sbArgList::Make(actor, strap->GetUID(), 1, 0, -1));
        else if (item->GetItemType() == ITEM_STATIC_LADDER)
            crossing = factory->Create("CmdStaticLadder", sbArgList::Make(actor, strap->GetUID(), 1, 0, 0, -1));
        else if (item->IsDoor())
        {
            // A closed door is opened on the way (teleport mode: the unit passes at once); an open
            // one needs nothing.
            const auto* states = static_cast<const sacCoLogicalState*>(strap->GetComponent(weCOMP_SAC_LOGICAL_STATE));
            if (states && states->GetCurrentStateName().EqualsNoCase("CLOSE"))
                crossing = factory->Create("CmdUse", sbArgList::Make(actor, strap->GetUID(), 1, 0, -1));
        }
    }
    if (crossing)
    {
        crossing->SetFlags(sbTASK_BLOCKING);
        stack->PushBack(std::move(crossing));
    }
    sbArgList walk;
    walk.Add(actor);
    iapCommandWalk::s_AddGoal(walk, goal);
    walk.Add(reserve).Add(0).Add(-1);
    if (iacCommandOwner again{factory->Create("CmdWalk", walk)})
        if (stack->PushBack(std::move(again)))
            navigator->SetWalking(true);
}

void iapTaskWalk::PoseStep()
{
    sbSPosition pose;
    m_position->GetPosition(pose);
    // A vehicle's path point is its rear axle where the path was asked for; where the path has
    // driven it to is the path's position.
    const mmPnt3<float>& at =
        m_actorType == sbENTITY_FIREVEHICLE ? m_path->GetPosition() : m_path->GetPathPosition();
    if (sbWorldToCell(at.x) != sbWorldToCell(pose.x) || sbWorldToCell(at.y) != sbWorldToCell(pose.y))
        m_movedOffStart = false;
    if (m_actorType == sbENTITY_FIREVEHICLE)
    {
        // The path places the vehicle's x, y and heading itself as it drives it: what is compared is
        // where this walk last laid it on the ground.
        const float heading = m_path->GetHeading() + HALF_PI;
        if (m_rested && at.x == m_restedAt[0] && at.y == m_restedAt[1] && heading == m_restedAt[2])
            return;
        m_rested = true;
        m_restedAt[0] = at.x;
        m_restedAt[1] = at.y;
        m_restedAt[2] = heading;
    }
    sbSPosition next = pose;
    next.x = at.x;
    next.y = at.y;
    UpdatePose(next);
    m_position->Move(next, false);
}

float iapTaskWalk::CellHeight(float x, float y) const
{
    const sbCellManager* grid = GetGrid();
    const sbCell* cell = grid ? grid->GetCell(sbWorldToCell(x), sbWorldToCell(y)) : nullptr;
    // A cell whose height was never found holds the most negative float.
    if (!cell || cell->height == -std::numeric_limits<float>::max())
        return 0.0f;
    return cell->height;
}

float iapTaskWalk::PickGround(const mmPnt3<float>& point, mmPnt3<float>& normal) const
{
    normal = mmPnt3<float>(0.0f, 0.0f, 1.0f);
    sbGridManager* grid = GetGrid();
    sbScenePicker* picker = grid ? grid->GetGroundPicker() : nullptr;
    if (!picker || !picker->GetScene())
        return 0.0f; // no level scene handed to the grid: nothing to stand on
    // Only ground nodes (kind 0x01: an odd word below the entity words) are stood on: neither the
    // vehicle's own body nor another unit, nor a building's walls and roofs.
    mmPnt3<float> found(0.0f, 0.0f, 1.0f);
    const float height = picker->PickHeight(point, found, sbPICK_KIND_01);
    if (height == -std::numeric_limits<float>::max())
        return 0.0f; // hits, but none of them ground
    normal = found;
    return height;
}

void iapTaskWalk::UpdatePose(sbSPosition& pose) const
{
    if (m_actorType == sbENTITY_FIREVEHICLE)
    {
        pose.heading = m_path->GetHeading() + HALF_PI;
        pose.rotation.z = pose.heading;
        if (m_path->HasNoGroundContact())
        {
            // Off the ground (a boat, a helicopter): no height, the tilt it had.
            pose.position = mmPnt3<float>(pose.x, pose.y, 0.0f);
            return;
        }
        RestOnGround(pose);
        return;
    }
    sbSPosition current;
    m_position->GetPosition(current);
    const float dx = pose.x - current.x;
    const float dy = pose.y - current.y;
    if (dx != 0.0f || dy != 0.0f)
        pose.heading = std::atan2(dx, -dy);
    pose.rotation = mmPnt3<float>(0.0f, 0.0f, pose.heading);
    pose.position = mmPnt3<float>(pose.x, pose.y, CellHeight(pose.x, pose.y));
}

void iapTaskWalk::RestOnGround(sbSPosition& pose) const
{
    // Every ground pick starts the vehicle's height above its cell, so that a rise under it is found
    // from above.
    const mmAABB& box = m_position->GetNodeBoundingBox();
    const float boxHeight = box.max.z - box.min.z;
    const auto* unit = static_cast<const sacCoUnit*>(m_actor);
    const kxVector<mmPnt3<float>>& wheels = unit->GetWheelPositions();
    mmPnt3<float> normal(0.0f, 0.0f, 1.0f);
    float height = 0.0f;
    if (wheels.size() < 4)
    {
        // No wheels (or too few to stand on, as a model whose wheel names break the rules leaves):
        // the ground under the vehicle's origin.
        height = PickGround(mmPnt3<float>(pose.x, pose.y, CellHeight(pose.x, pose.y) + boxHeight), normal);
    }
    else
    {
        // The first four wheels (front right, front left, then the first rear pair) placed by the
        // vehicle's heading and position, each on the ground under it (to the hundredth of a cm, so
        // that every peer rests on the same three).
        mmMatrix44 place;
        place.SetIdentity();
        place.RotateZ(pose.heading);
        place.SetTranslation(mmPnt3<float>(pose.x, pose.y, 0.0f));
        mmPnt3<float> at[4];
        for (int32_t i = 0; i < 4; ++i)
        {
            mmTransformPoint(at[i], place, wheels[size_t(i)]);
            mmPnt3<float> ignored;
            const float ground = PickGround(mmPnt3<float>(at[i].x, at[i].y, CellHeight(at[i].x, at[i].y) + boxHeight),
                                            ignored);
            at[i].z = std::trunc(ground * 100.0f) * 0.01f;
        }
        // The vehicle rests on the three wheels other than the lowest (the first of equals).
        int32_t lowest = 0;
        for (int32_t i = 1; i < 4; ++i)
            if (at[i].z < at[lowest].z)
                lowest = i;
        const mmPnt3<float>& a = at[(lowest + 1) % 4];
        const mmPnt3<float>& b = at[(lowest + 2) % 4];
        const mmPnt3<float>& c = at[(lowest + 3) % 4];
        mmPnt3<float> n;
        mmPnt3<float>::Cross(n, b - a, c - a);
        if (n.z < 0.0f)
            n = n * -1.0f;
        // Three wheels in a line (a broken model) span no plane: the vehicle stands level on them.
        if (n.z > 0.0f)
        {
            normal = mmNormalize(n);
            height = (mmPnt3<float>::Dot(normal, a) - normal.x * pose.x - normal.y * pose.y) / normal.z;
        }
        else
            height = a.z;
    }
    const mmPnt3<float> angles = geVectorToAngles(normal);
    pose.rotation.x = angles.x;
    pose.rotation.y = angles.y;
    pose.position = mmPnt3<float>(pose.x, pose.y, height);
}

bool iapTaskWalk::ReserveDestination(mmPnt3<float>& out, const mmPnt3<float>& goal)
{
    sbCellManager* grid = GetGrid();
    if (!grid)
        return false;
    out = goal;
    const sbCell* cell = grid->GetCell(sbWorldToCell(goal.x), sbWorldToCell(goal.y));
    if (cell && (cell->flags & sbCELL_WALKER))
    {
        // The free-cell filter floods the route graph through the level's path calculator.
        spPathManager* paths = m_context->simu->GetPathManager();
        if (!grid->FindFreePosition(out, goal, m_actorUID, SEARCH_MASK, &spPathManager::s_FreePositionFilter,
                                    paths ? paths->GetCalculator() : nullptr, SEARCH_RING, sbFREE_TEST_HEAT,
                                    SEARCH_STRAPS))
            return false;
    }
    ReleaseReservation();
    m_reservedCell[0] = sbWorldToCell(out.x);
    m_reservedCell[1] = sbWorldToCell(out.y);
    // Without the walker in the cell's list: a reservation is not a unit standing there, so a cell
    // reserved by one walker stays a goal another may also be sent to.
    grid->SetCellFlag(m_reservedCell[0], m_reservedCell[1], sbCELL_WALKER, nullptr);
    m_reserved = true;
    m_reservedGrid = grid;
    return true;
}

void iapTaskWalk::ReleaseReservation()
{
    if (!m_reserved)
        return;
    m_reserved = false;
    // The grid of the reservation may have gone with its level: only the current one is touched.
    sbCellManager* grid = GetGrid();
    if (grid && grid == m_reservedGrid)
        grid->UnsetCellFlag(m_reservedCell[0], m_reservedCell[1], sbCELL_WALKER, nullptr);
    m_reservedGrid = nullptr;
}

void iapTaskWalk::Stop()
{
    sbTask::Stop();
    // An entity being destroyed releases its components in id order: its navigator (and the path it
    // holds) may be gone before the command stack stops this task. It is asked for again by UID.
    weEntity* entity = iacTask::s_FindEntity(m_actorUID);
    if (!entity || entity->GetComponent(weCOMP_IAP_NAVIGATOR) != m_navigator)
    {
        m_navigator = nullptr;
        m_path = nullptr;
        m_position = nullptr;
    }
    if (m_path && m_path->GetOwner())
        m_path->GetOwner()->StopPath(m_path);
    if (m_navigator && !m_interrupted)
        m_navigator->SetWalking(false);
    ReleaseReservation();
}

void iapTaskWalk::Interrupt()
{
    if (!IsRunning())
    {
        Stop();
        return;
    }
    m_interrupted = true;
    if (m_path && m_path->GetOwner())
        m_path->GetOwner()->StopPath(m_path);
}
