/*
 * Turns a destination into commands on a unit's path stack and answers questions about routes.
 * GoTo empties the stack, queues a command to leave the ladder or rope the unit is on, then queues
 * the walk. The link flags and m_linkEntity record what the unit is on; they steer GoTo, are
 * saved, and are used after a load to rebuild what the save block does not hold. CanReachLink,
 * GetLinkDirection and ComputePathLength all borrow the unit's own path component, so each
 * replaces the request held there: request, strap mask, RequestPath, then the result is read at
 * once.
 */
#include "IA/IAPath/iapCoNavigator.h"

#include "KXLIB/Core/Base/kxMem.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "IA/IACommand/iacTask.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IAPath/iapCoPathCommandStack.h"
#include "GRAPHIC/GraphicElement/geRope.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoTeleport.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSpiralGridSearch.h"
#include "SIMU/SimuBase/sbSpiralSearchFlag.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spDataPath.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cmath>
#include <limits>

#include <new>

void iapCoNavigator::InitNavigator(weEntity* entity, wpPropertySet* props, uint16_t typeId,
                                   const iacTaskCreationContext* context)
{
    weComponent::Init(entity, props, typeId);
    // Must be set before BindComponents, which starts from m_entity and does nothing without it.
    m_entity = entity;
    m_context = context;
    BindComponents();
}

void iapCoNavigator::BindComponents()
{
    weEntity* entity = m_entity;
    if (!entity)
        return;
    // These casts are unchecked and rely on the type id naming the right class. A missing
    // component stays null, which is why the methods test each pointer before use.
    m_stack = static_cast<iapCoPathCommandStack*>(entity->GetComponent(weCOMP_IAP_PATH_COMMAND_STACK));
    m_path = static_cast<spCoPath*>(entity->GetComponent(weCOMP_SP_PATH));
    m_position = static_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
}

void iapCoNavigator::Release()
{
    weComponent::Release();
}

bool iapCoNavigator::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // A higher number is handled as this code's own version, so only the fields known here are
    // read.
    if (stored > VERSION)
        stored = VERSION;
    // Fields are gated by the version that brought them in, and their order in the stream is not
    // version order: the link, from version 4, sits before the flags, from version 3. A version 3
    // block therefore holds the base data and the four flags, and m_linkEntity keeps its value.
    if (stored > 1 && !weComponent::Serialize(stream, version))
        return false;
    if (stored > 3 && !stream.Move(m_linkEntity))
        return false;
    if (stored > 2 && !(stream.MoveBool(m_onAerialLadder) && stream.MoveBool(m_onGrapplin) &&
                        stream.MoveBool(m_onStaticLadder) && stream.MoveBool(m_inTeleport)))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

bool iapCoNavigator::IsVehicle() const
{
    const weEntity* entity = GetEntity();
    return entity && entity->GetType() == sbENTITY_FIREVEHICLE;
}

uint32_t iapCoNavigator::s_GetStrapMask(const weEntity* unit)
{
    uint32_t mask = STRAP_OPEN_DOOR;
    const auto* capacity = unit ? static_cast<const sacCoCapacity*>(unit->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    const sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
    // A unit with no capacity set may pass open doors only.
    if (!set)
        return mask;
    // This assigns instead of adding, so it has to stay ahead of the two tests below or it would
    // wipe their bits. It repeats STRAP_OPEN_DOOR for the same reason. With canLadder and canUse
    // the result is both ladders, teleports, and open and closed doors.
    if (set->actions.canLadder)
        mask = STRAP_STATIC_LADDER | STRAP_AERIAL_LADDER | STRAP_OPEN_DOOR | STRAP_TELEPORT;
    if (set->actions.canGrapplin)
        mask |= STRAP_GRAPPLIN;
    if (set->actions.canUse)
        mask |= STRAP_CLOSED_DOOR;
    return mask;
}

bool iapCoNavigator::GoTo(const sbSPosition& target, bool reserve)
{
    // False is returned only here, for a unit inside a teleport. True does not promise a walk: it
    // is also the result when the factory or stack is missing or the walk is refused.
    if (m_inTeleport)
        return false;
    // Has to run before anything is queued below, as it would remove the leave command and the
    // walk too. It also resets m_walking, which is set again only if the stack accepts the walk.
    Stop(); // the current path commands give way to the new walk
    const weEntity* entity = GetEntity();
    const uint32_t uid = entity ? entity->GetUID() : 0;
    sbCommandFactory* factory = m_context ? m_context->commands : nullptr;
    if (!factory || !m_stack)
        return true;
    // Off the link first, at the end the rest of the way needs (2, either, when that is unknown).
    int32_t direction = 2;
    // Zero means the link's lower cell could not be found, and the default 2 is kept.
    if (m_onGrapplin || m_onStaticLadder || m_onAerialLadder)
        if (const int32_t way = GetLinkDirection(target.position); way != 0)
            direction = way;
    iacCommandOwner leave;
    // At most one leave command is made, the rope being tested first. The rope command is given
    // the unit's cell, while the ladder commands are given m_linkEntity.
    if (m_onGrapplin)
    {
        sbSPosition pose;
        if (m_position)
            m_position->GetPosition(pose);
        const mmPnt3<float>& p = pose.position;
        leave = factory->Create("CmdGrapplin", sbArgList::Make(uid, int32_t(sbWorldToCell(p.x)),
                                                           int32_t(sbWorldToCell(p.y)), 1, direction, 0, -1));
    }
    else if (m_onStaticLadder)
        leave = factory->Create("CmdStaticLadder", sbArgList::Make(uid, m_linkEntity, 1, direction, 0, -1));
    else if (m_onAerialLadder)
        leave = factory->Create("CmdLadder", sbArgList::Make(uid, m_linkEntity, 1, direction, 0, -1));
    if (leave)
    {
        // Queued ahead of the walk, so the unit is off the link before it sets out.
        leave->SetFlags(sbTASK_BLOCKING);
        m_stack->PushBack(std::move(leave));
    }
    // The arguments are positional: UID, nine floats widened to double, the reserve flag, 0 and
    // the closing -1. Reordering them would change what CmdWalk reads.
    sbArgList args;
    args.Add(uid);
    for (float v : {target.x, target.y, target.heading, target.position.x, target.position.y, target.position.z,
                    target.rotation.x, target.rotation.y, target.rotation.z})
        args.Add(static_cast<double>(v));
    // A vehicle's walk is sent with 0 here even when the caller asks to reserve.
    args.Add(int32_t(reserve && !IsVehicle() ? 1 : 0)).Add(0).Add(-1);
    if (iacCommandOwner walk{factory->Create("CmdWalk", args)})
    {
        if (m_stack->PushBack(std::move(walk)))
            m_walking = true;
    }
    return true;
}

void iapCoNavigator::Stop()
{
    // Inside a teleport the commands and both flags are left alone, so the passage can finish.
    if (m_inTeleport)
        return;
    if (m_stack)
    {
        if (IsVehicle())
            m_stack->InterruptAll();
        else
            m_stack->Clear();
    }
    m_walking = false;
    m_arrived = false;
}

bool iapCoNavigator::IsInterruptible() const
{
    const sbCommand* head = m_stack ? m_stack->GetCurrent() : nullptr;
    // An empty or missing stack counts as interruptible. Only the head is looked at, so an
    // uninterruptible command further back does not matter.
    return !head || !head->IsUninterruptible();
}

void iapCoNavigator::Update(const cglSFrameInfo* /*step*/)
{
    // A snapshot taken once per step: commands pushed or cleared afterwards show in m_busy only at
    // the next Update.
    m_busy = m_stack && !m_stack->IsEmpty();
    m_speedStatus = m_path ? m_path->GetSpeedStatus() : 0;
}

// Finds the foot of a grapnel edge: edge receives the cell flagged sbCELL_GRAPPLIN at or near (x,
// y), and low the lowest of its four direct neighbours. On failure low is not written, so callers
// must check the result.
bool iapCoNavigator::s_FindGroundCell(const sbCellManager* grid, int32_t x, int32_t y, int32_t low[2], int32_t edge[2])
{
    if (!grid || !grid->IsInside(x, y))
        return false;
    if (!(grid->GetCell(x, y)->flags & sbCELL_GRAPPLIN))
    {
        sbSpiralSearchFlag predicate(const_cast<sbCellManager*>(grid), sbCELL_GRAPPLIN, false);
        // Starting from -1 lets the test below also reject a search that returns without having
        // set a cell.
        int32_t fx = -1, fy = -1;
        if (!sbSpiralGridSearch(x, y, predicate, 3, grid->GetWidth(), grid->GetHeight(), fx, fy) || fx < 0)
            return false;
        x = fx;
        y = fy;
    }
    edge[0] = x;
    edge[1] = y;
    const int32_t around[4][2] = {{x, y + 1}, {x, y - 1}, {x + 1, y}, {x - 1, y}};
    bool found = false;
    float lowest = 0.0f;
    for (const auto& n : around)
    {
        const sbCell* cell = grid->GetCell(n[0], n[1]);
        // The found test comes first because lowest starts at 0, which is not a real height;
        // without it, neighbours above 0 would all be passed over. The comparison is strict, so
        // ties go to the earlier entry: heights 300, 0, 300, 0 select (x, y - 1).
        if (!cell || (found && !(cell->height < lowest)))
            continue;
        found = true;
        lowest = cell->height;
        low[0] = n[0];
        low[1] = n[1];
    }
    return found;
}

// Plans a route to the link's near side and returns false when one of its last two nodes is itself
// a ladder, rope or teleport, meaning the unit would have to cross a link to get there. With no
// path component, position, path owner or route data the answer is true.
bool iapCoNavigator::CanReachLink(const weEntity* link, int32_t cellX, int32_t cellY)
{
    if (!m_path || !m_position || !m_path->GetOwner())
        return true;
    sbSPosition target;
    // The centre of the cell: cell 12 becomes 1250. A teleport replaces this with its lower end
    // just below.
    target.position = mmPnt3<float>(cellX * 100.0f + 50.0f, cellY * 100.0f + 50.0f, 0.0f);
    const auto* teleport =
        link ? dynamic_cast<const sacCoTeleport*>(link->GetComponent(weCOMP_SAC_TELEPORT)) : nullptr;
    if (teleport)
        teleport->GetLowerEnd(target);
    target.x = target.position.x;
    target.y = target.position.y;
    sbSPosition pose;
    m_position->GetPosition(pose);
    m_path->SetRequest(pose, target.position, 0.0f);
    m_path->SetStrapMask(GetStrapMask());
    m_path->GetOwner()->RequestPath(m_path);
    bool reached = true;
    if (const spDataPath* data = m_path->GetDataPath())
    {
        const size_t count = data->route.size();
        // Five nodes give indexes 3 and 4, a single node gives index 0, and an empty route skips
        // the loop. The test on count keeps the unsigned subtraction from wrapping.
        for (size_t i = count >= 2 ? count - 2 : 0; i < count; ++i)
        {
            const spPathNode* node = data->route[i];
            constexpr uint8_t links = STRAP_STATIC_LADDER | STRAP_AERIAL_LADDER | STRAP_GRAPPLIN | STRAP_TELEPORT;
            if (node && (node->kind & links) != 0)
                reached = false;
        }
    }
    // Called only once the route has been read, since data belongs to the path component.
    m_path->GetOwner()->StopPath(m_path);
    return reached;
}

sbCellManager* iapCoNavigator::Grid() const
{
    return m_context && m_context->simu ? m_context->simu->GetCellManager() : nullptr;
}

bool iapCoNavigator::GetLinkCell(uint32_t link, int32_t cell[2]) const
{
    // Link 0 stands for a rope, which has no strap to look up; its foot is worked out from the
    // grid around the unit's position.
    if (link == 0)
    {
        sbCellManager* grid = Grid();
        if (!grid || !m_position)
            return false;
        sbSPosition pose;
        m_position->GetPosition(pose);
        int32_t edge[2] = {0, 0};
        return s_FindGroundCell(grid, sbWorldToCell(pose.position.x), sbWorldToCell(pose.position.y), cell, edge);
    }
    spPathManager* paths = m_context && m_context->simu ? m_context->simu->GetPathManager() : nullptr;
    const spGraphStrap* strap =
        paths && paths->GetCalculator() ? paths->GetSectorRouteCalculator().FindStrap(link) : nullptr;
    if (!strap || !strap->nodeA || !strap->nodeB)
        return false;
    // The strap's ends come in no fixed height order, so they are compared: with nodeA at 500 and
    // nodeB at 200, nodeB is taken. Equal heights give nodeA.
    const spPathNode* lower = strap->nodeB->position.z < strap->nodeA->position.z ? strap->nodeB : strap->nodeA;
    cell[0] = sbWorldToCell(lower->position.x);
    cell[1] = sbWorldToCell(lower->position.y);
    return true;
}

// Chooses the end at which to leave a link by planning from its lower cell to the target. If that
// route climbs within its first two nodes, the way on starts at the upper end and the result is 1;
// otherwise it is 2. Zero means the lower cell is unknown.
int32_t iapCoNavigator::GetLinkDirection(const mmPnt3<float>& target)
{
    int32_t cell[2] = {0, 0};
    if (!GetLinkCell(m_linkEntity, cell))
        return 0;
    if (!m_path || !m_path->GetOwner())
        return 2;
    sbSPosition from;
    from.x = cell[0] * 100.0f;
    from.y = cell[1] * 100.0f;
    from.position = mmPnt3<float>(from.x, from.y, 0.0f);
    // The height comes from the grid when the cell exists there; otherwise the start stays at 0.
    if (const sbCellManager* grid = Grid())
        if (const sbCell* c = grid->GetCell(cell[0], cell[1]))
            from.position.z = c->height;
    m_path->SetRequest(from, target, 0.0f);
    m_path->SetStrapMask(GetStrapMask());
    m_path->GetOwner()->RequestPath(m_path);
    int32_t direction = 2;
    const spDataPath* data = m_path->GetDataPath();
    const uint8_t state = m_path->GetPathState();
    // Data may be present even when the search found no way, so the state is checked before the
    // route is trusted to say anything.
    if (data && state != spPATH_NO_ROUTE && state != spPATH_FAILED)
    {
        // Teleports are left out here, unlike in CanReachLink, so a route that begins with one
        // still gives 2.
        constexpr uint8_t climbs = STRAP_STATIC_LADDER | STRAP_AERIAL_LADDER | STRAP_GRAPPLIN;
        for (size_t i = 0; i < data->route.size() && i < 2; ++i)
            if (data->route[i] && (data->route[i]->kind & climbs) != 0)
                direction = 1;
    }
    m_path->GetOwner()->StopPath(m_path);
    return direction;
}

// Needs the entity's components and the simulation's grid and path managers in place, so it runs
// after the load. It puts back the route link of a deployed vehicle ladder, then either finishes
// an interrupted teleport or hangs the rope again.
void iapCoNavigator::RestoreLinksAfterLoad()
{
    weEntity* entity = GetEntity();
    if (!entity)
        return;
    sbCellManager* grid = Grid();
    spPathManager* paths = m_context && m_context->simu ? m_context->simu->GetPathManager() : nullptr;
    auto* unit = dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT));
    if (IsVehicle() && unit && unit->HasLadder() && !unit->GetSprinklerNode() && unit->IsLadderDeployed())
    {
        auto* commun = dynamic_cast<sbCoCommunEntity*>(entity->GetComponent(weCOMP_SB_COMMUN_ENTITY));
        sbDummy* dummy = commun ? commun->FindDummy(kxString("ladder_climbup")) : nullptr;
        const mmPnt3<float>& target = unit->GetLadderTarget();
        int32_t low[2] = {0, 0}, high[2] = {0, 0};
        const sbCell* top = nullptr;
        if (grid && iapCoNavigator::s_FindSlopeCells(grid, sbWorldToCell(target.x), sbWorldToCell(target.y), low, high))
            top = grid->GetCell(high[0], high[1]);
        // The strap is registered under the vehicle's UID, the key by which GetLinkCell later
        // finds it. It joins the ladder dummy's position to the centre of the upper slope cell, at
        // that cell's height.
        if (dummy && top && paths && paths->GetCalculator())
            paths->GetCalculator()->AddAerialLadderStrap(
                entity->GetUID(), unit->DummyPositionAtLadderTarget(*dummy),
                mmPnt3<float>(sbCellCentre(high[0]), sbCellCentre(high[1]), top->height));
    }
    if (m_inTeleport)
    {
        const weEntity* link = iacTask::s_FindEntity(m_linkEntity);
        const auto* teleport = link ? dynamic_cast<const sacCoTeleport*>(link->GetComponent(weCOMP_SAC_TELEPORT)) : nullptr;
        sbSPosition lower, higher;
        if (teleport && m_position && teleport->GetLowerEnd(lower) && teleport->GetHigherEnd(higher))
        {
            // The save does not say which way the unit went: from the higher end's cell it goes down;
            // from elsewhere (the entry below, or parked out of the grid) up, as the order decides.
            sbSPosition pose;
            m_position->GetPosition(pose);
            // Cells are compared instead of exact coordinates, so a unit standing anywhere in the
            // higher end's cell counts as being there.
            const bool atHigher = sbWorldToCell(pose.position.x) == sbWorldToCell(higher.position.x) &&
                                  sbWorldToCell(pose.position.y) == sbWorldToCell(higher.position.y);
            m_position->Move(atHigher ? lower : higher, true);
        }
        auto* capacity = dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
        // Without canLadder, s_GetStrapMask leaves out ladders and teleports, and the unit's
        // routes could not use them.
        if (sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr)
            set->actions.canLadder = true;
        // Cleared even when the teleport was not found. Left set, it would make GoTo refuse every
        // order and Stop do nothing.
        m_inTeleport = false;
        m_linkEntity = 0;
    }
    else if (m_onGrapplin && unit && unit->GetScoutPart() && unit->GetScoutPart()->GetRope() && m_position)
        RestoreRope(*unit->GetScoutPart()->GetRope());
}

// Expects a valid entity and m_position, both checked by RestoreLinksAfterLoad. If a dummy, the
// edge or the anchor cannot be found, the rope is left untouched.
void iapCoNavigator::RestoreRope(geRope& rope)
{
    auto* commun = dynamic_cast<sbCoCommunEntity*>(GetEntity()->GetComponent(weCOMP_SB_COMMUN_ENTITY));
    if (!commun)
        return;
    kxVector<sbDummy*> dummies;
    commun->FindDummies(kxString("corde"), dummies);
    sbDummy* hand = nullptr;
    sbDummy* hook = nullptr;
    // The search can return several dummies, and the first with each node name is kept.
    for (sbDummy* dummy : dummies)
    {
        if (!hand && dummy->GetNodeName().EqualsNoCase("dum_corde1"))
            hand = dummy;
        else if (!hook && dummy->GetNodeName().EqualsNoCase("dum_corde2"))
            hook = dummy;
    }
    sbSPosition pose;
    m_position->GetPosition(pose);
    int32_t low[2] = {0, 0}, edge[2] = {0, 0};
    const sbCellManager* grid = Grid();
    mmPnt3<float> anchor;
    // The order of these tests counts: s_FindGroundCell fills edge, which s_GrapnelAnchor then
    // uses to work out the anchor.
    if (!hand || !hook ||
        !s_FindGroundCell(grid, sbWorldToCell(pose.position.x), sbWorldToCell(pose.position.y), low, edge) ||
        !s_GrapnelAnchor(grid, edge[0], edge[1], anchor))
        return;
    rope.SetAnchor(anchor);
    rope.Attach(hook->GetNode(), hand->GetNode());
}

bool iapCoNavigator::ComputePathLength(const sbSPosition& target, float& length)
{
    // Set before any early return, so a caller picking the shortest way ranks a failed query last.
    length = std::numeric_limits<float>::max();
    if (!m_path || !m_position || !m_path->GetOwner())
        return false;
    sbSPosition pose;
    m_position->GetPosition(pose);
    m_path->SetRequest(pose, target.position, 0.0f);
    m_path->SetStrapMask(GetStrapMask());
    m_path->GetOwner()->RequestPath(m_path);
    const spDataPath* data = m_path->GetDataPath();
    if (!data)
        return false;
    // Measured before StopPath, while the route data is still held for this request.
    length = spPathCalculator::GetRouteLength(*data);
    m_path->GetOwner()->StopPath(m_path);
    return true;
}
