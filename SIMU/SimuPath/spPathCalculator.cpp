/*
 * Runs moving components from request to arrival or stop. ComputePath makes a path data record,
 * files it by slot and starts a search: people get a sector route whose cells WalkStep then
 * fetches one waypoint at a time, while fire vehicles get a list of manoeuvres from the one
 * planning search they all share. Move then runs once per step and component, going through
 * ContinuePath to WalkStep or VehicleStep before it drives any manoeuvres. LevelCreate must come
 * before path requests, since the grid and sectors come from it. The strap methods edit the same
 * graph that live routes point into.
 */
#include "SIMU/SimuPath/spPathCalculator.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/proScope.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spDataPath.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spVehicleKinematics.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace
{
// Gives null for uid 0, for a missing controller and, through the cast, for an object that is not
// an entity.
weEntity* FindEntity(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids || uid == 0)
        return nullptr;
    return dynamic_cast<weEntity*>(uids->FindObject(2, uid));
}

// Height is left out, so a sloping leg counts with its ground length only.
float PlanarDistance(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The direction code of the move between two neighbouring cells; -1 when they are not neighbours.
int32_t DirectionCode(const sbSectorManager* sectors, int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    const int32_t dx = bx - ax, dy = by - ay;
    // The range test also keeps both table indices within 0 to 2: from (5,5) to (6,4) the move is
    // (1,-1) and reads entry [2][0].
    if (!sectors || dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0))
        return -1;
    return sectors->GetNeighbourDirections()[dx + 1][dy + 1];
}
} // namespace

spPathCalculator::spPathCalculator() = default;

spPathCalculator::~spPathCalculator()
{
    Release();
}

void spPathCalculator::Init(uint32_t slotCount)
{
    m_slotCount = slotCount;
    // Entries that exist already are kept; only added ones start as null.
    m_dataPaths.resize(slotCount, nullptr);
    m_planning.SetGrid(m_grid);
    // The settings hold a bare pointer to this object, so Release has to withdraw it before the
    // object goes.
    if (sbMissionSettings* settings = sbMissionSettings::s_GetInstance())
        settings->SetGridListener(&s_OnTwoMetersGrid, this);
}

// The route graphs and the level pointers stay as they are here; LevelRelease is what clears
// those.
void spPathCalculator::Release()
{
    for (spDataPath*& data : m_dataPaths)
    {
        delete data;
        data = nullptr;
    }
    m_planning.Cancel();
    if (sbMissionSettings* settings = sbMissionSettings::s_GetInstance())
        settings->SetGridListener(nullptr, nullptr);
}

void spPathCalculator::s_OnTwoMetersGrid(bool twoMeters, void* user)
{
    // The user pointer is the calculator that Init registered.
    static_cast<spPathCalculator*>(user)->m_planning.Set2MetersGrid(twoMeters);
}

bool spPathCalculator::LevelCreate(uint32_t levelType, wpPropertySet* levelProps, sbSectorManager* sectors)
{
    m_sectors = sectors;
    // Without sectors there is no grid either; the planning and both route searches are then
    // handed null, and the level still counts as created.
    m_grid = sectors ? sectors->GetCellGrid() : nullptr;
    m_planning.SetGrid(m_grid);
    m_cellRoutes.Init(levelType, levelProps, sectors);
    m_sectorRoutes.Init(levelType, levelProps, sectors);
    m_sectorRoutes.SetStrapRemovalNotice(&s_OnStrapRemoved, this);
    return true;
}

void spPathCalculator::s_OnStrapRemoved(const spGraphStrap& strap, void* user)
{
    // A live route through the strap would walk on into nodes that are gone: it loses its route, so
    // that its next leg fails and the walker stops (the AI's navigation may stop it first).
    auto* self = static_cast<spPathCalculator*>(user);
    // The table by slot reaches each filed record, whichever component owns it.
    for (spDataPath* data : self->m_dataPaths)
    {
        if (!data)
            continue;
        for (const spPathNode* node : data->route)
            if (node == strap.nodeA || node == strap.nodeB)
            {
                data->route.clear();
                data->strapGroups.clear();
                data->routeCursor = 0;
                data->strapReached = false; // that strap is no more
                // Clearing the route has invalidated the iterators of the inner loop, so it must
                // be left at once.
                break;
            }
    }
}

// The components are not told that their records are gone; the path manager sets their pointers to
// null after this call.
void spPathCalculator::LevelRelease(uint32_t levelType)
{
    for (spDataPath*& data : m_dataPaths)
    {
        delete data;
        data = nullptr;
    }
    m_cellRoutes.Release();
    m_sectorRoutes.Release(levelType);
    m_planning.Cancel();
    m_sectors = nullptr;
    m_grid = nullptr;
    m_planning.SetGrid(nullptr);
}

void spPathCalculator::LevelSerialize()
{
    m_sectorRoutes.RebuildGraphs();
}

// Blanks the record without freeing it; ComputePath uses it to prepare a new one. The freeing is
// done by DropPathData.
void spPathCalculator::DeletePathData(spDataPath* data)
{
    if (!data)
        return;
    data->Reset();
    data->grid = m_grid;
}

void spPathCalculator::DropPathData(spCoPath* path)
{
    spDataPath* data = path->GetDataPath();
    // The entry is cleared only if it still holds this very record. A component without a slot
    // carries an index beyond the table, which the size test catches.
    if (path->GetSlot() < m_dataPaths.size() && m_dataPaths[path->GetSlot()] == data)
        m_dataPaths[path->GetSlot()] = nullptr;
    delete data;
    // Without this the component would keep a pointer to freed memory, and a later drop would
    // delete it twice.
    path->SetDataPath(nullptr);
}

bool spPathCalculator::ComputePath(spCoPath* path, const kxVector<spCoPath*>& registered)
{
    if (!path)
        return false;
    path->RefreshCosts(); // class values may have been applied since the component was made
    auto* data = new spDataPath();
    DeletePathData(data);
    const uint16_t type = path->GetEntityType();
    // Firemen and civilians walk, fire vehicles are planned. Another type is routed like a person
    // but is given no mode here.
    if (type == sbENTITY_FIREMAN || type == sbENTITY_CIVIL)
    {
        data->mode = spMODE_PEOPLE;
        data->kind = spKIND_PERSON;
    }
    else if (type == sbENTITY_FIREVEHICLE)
    {
        data->mode = spMODE_VEHICLE;
        data->kind = spKIND_VEHICLE;
    }
    else
        data->kind = spKIND_PERSON;
    // The record points into the component's own costs, so it must not outlive the component.
    data->costSet = &path->GetCostSet();
    // The record is attached before the search because the searches are handed only the component.
    path->SetDataPath(data);
    if (path->GetSlot() < m_dataPaths.size())
        m_dataPaths[path->GetSlot()] = data;

    if (data->kind == spKIND_PERSON)
    {
        if (!m_sectorRoutes.ComputeRoute(path))
        {
            DropPathData(path);
            return false;
        }
        path->SetPosition(path->GetPathPosition());
        // Start and target are now the same point, so the first leg has no length and the walker
        // stays put until WalkStep fetches a waypoint.
        path->SetStartPosition(path->GetPathPosition());
    }
    else if (!NewPath(path, registered))
    {
        path->SetPathState(spPATH_NO_ROUTE);
        DropPathData(path);
        return false;
    }
    if (data->mode == spMODE_PEOPLE)
        path->SetLeftover(PEOPLE_START);
    else if (data->mode == spMODE_VEHICLE)
        path->SetLeftover(0.0f);
    else
        kxERROR(kxERR_FAILED, "Type non reconnu");
    m_sectorRoutes.BuildSectorList(data);
    return true;
}

// Ends in one of three ways: true with manoeuvres, true with the waiting mark set, or false when
// no way was found. It is called first by ComputePath, then by VehicleStep for as long as the
// vehicle waits without manoeuvres.
bool spPathCalculator::NewPath(spCoPath* path, const kxVector<spCoPath*>& registered)
{
    proScope scope("spPathCalculator::NewPath");
    // One search per step at most; the path manager clears the flag at the start of each update. A
    // vehicle still braking from a stopped path waits too, until Move has taken its stopping mark
    // away.
    if (m_planning.HasSearchedThisStep() || path->IsStopping())
    {
        path->SetWaitingForPath(true);
        return true;
    }
    // The vehicles' own footprints leave the grid while it is searched.
    kxVector<sbCoEntityPosition*> lifted;
    auto lift = [&lifted](sbCoEntityPosition* position) {
        // Only active footprints are switched off and noted, so that restore does not switch on
        // one that was already off.
        if (position && position->IsOccupationActive())
        {
            position->SetOccupationActive(false);
            lifted.push_back(position);
        }
    };
    // Each return after the first lift must run this, or the lifted vehicles would stay missing
    // from the grid.
    auto restore = [&lifted]() {
        for (sbCoEntityPosition* position : lifted)
            position->SetOccupationActive(true);
        lifted.clear();
    };
    // Its own footprint would otherwise block the cells the vehicle starts from.
    lift(path->GetPositionComponent());

    if (m_planning.GetState() == spPFVManager::SEARCHING)
    {
        path->SetWaitingForPath(true);
        bool ok = true;
        // A search left unfinished in an earlier step is resumed only by the component it belongs
        // to. Others return true and keep waiting, because starting their own would disturb it.
        if (m_planning.GetSearchedPath() == path)
        {
            const int32_t result = m_planning.Compute(path);
            if (result == spPFVManager::FOUND)
            {
                path->SetPathStartTime(m_gameTime);
                // An arrival time still at zero becomes FLT_MAX, which stands until Move records
                // the real one.
                if (path->GetArrivalTime() == 0.0f)
                    path->SetArrivalTime(FLT_MAX);
                path->SetStopping(false);
                if (m_postTreatment)
                    spVehicleKinematics::ApplyNewEnding(*path, m_planning);
                path->SetWaitingForPath(false);
            }
            else if (result != spPFVManager::RUNNING)
            {
                // The search ended without a path: the waiting mark goes, so that the vehicle does
                // not ask again, and VehicleStep reports that there is no route.
                path->SetWaitingForPath(false);
                ok = false;
            }
        }
        restore();
        return ok;
    }

    kxERROR(kxERR_TRACE, "--------------------------- New Path --------------------------- ");
    // Vehicles that have manoeuvres are about to drive off, so their present places count as free.
    // Parked ones, and those in emergency status, remain obstacles.
    for (spCoPath* other : registered)
        if (other && other != path && other->GetEntityType() == sbENTITY_FIREVEHICLE && other->HasManoeuvres() &&
            other->GetMotionStatus() != spMOTION_EMERGENCY)
            lift(other->GetPositionComponent());
    path->ClearPrediction();
    m_planning.Prepare(path);

    // A near goal is reached with one manoeuvre when it is free.
    const mmPnt3<float>& at = path->GetPathPosition();
    const float gx = path->GetGoal().x - at.x, gy = path->GetGoal().y - at.y;
    spManoeuvre direct;
    // Squares are compared to spare a root: with radius 500 and a goal 300 and 400 away, 250000 >=
    // 250000 still passes. The costlier manoeuvre test comes last and runs only for a near goal
    // without offset.
    if (path->GetThinMoveRadius() * path->GetThinMoveRadius() >= gx * gx + gy * gy && path->GetGoalOffset() == 0.0f &&
        spVehicleKinematics::TryDirectManoeuvre(*path, m_planning, direct))
    {
        path->SetPathStartTime(m_gameTime);
        if (path->GetArrivalTime() == 0.0f)
            path->SetArrivalTime(FLT_MAX);
        path->SetStopping(false);
        path->SetProgress(0.0f);
        path->GetManoeuvres().push_back(direct);
        kxERROR(kxERR_TRACE, "===> Use Direct PointToPoint");
        kxERROR(kxERR_TRACE, "---------------------------------------------------------------------------------");
        restore();
        return true;
    }

    // Search, then again from past poses of the trail ("Antibug") while the search fails.
    const int32_t cellX = path->GetPathCellX(), cellY = path->GetPathCellY();
    const float heading = path->GetHeading();
    uint32_t pass = 0;
    bool ok = false;
    // Each turn makes one attempt. The loop is bounded by the trail: with 3 entries there are at
    // most 4 attempts, one from the present pose and one from each entry.
    for (;;)
    {
        const int32_t result = m_planning.Compute(path);
        if (result == spPFVManager::FOUND)
        {
            path->SetPathStartTime(m_gameTime);
            if (path->GetArrivalTime() == 0.0f)
                path->SetArrivalTime(FLT_MAX);
            path->SetStopping(false);
            if (m_postTreatment)
                spVehicleKinematics::ApplyNewEnding(*path, m_planning);
            if (pass > 0)
                path->SetPathState(spPATH_LIVE);
            ok = true;
            break;
        }
        // The search needs more steps. Later calls resume it in the SEARCHING branch above, so the
        // start pose in use now must be left alone.
        if (result == spPFVManager::RUNNING)
        {
            path->SetWaitingForPath(true);
            ok = true;
            break;
        }
        const uint32_t iterations = m_planning.GetIterations();
        // Gives up when a failed search took more than m_antibugLimit iterations, or when the
        // trail is used up. With the limit at 20, a failure after 25 iterations ends here, while
        // one after 8 is tried again from the next trail entry.
        if ((result == spPFVManager::FAILED && iterations > uint32_t(m_antibugLimit)) || pass >= path->GetTrailCount())
        {
            if (result == spPFVManager::FAILED)
                kxERROR(kxERR_TRACE, " Antibug Has Failed (NbPasse=%u)", iterations);
            path->SetPathCell(cellX, cellY);
            path->SetHeading(heading);
            break;
        }
        if (result == spPFVManager::FAILED)
            kxERROR(kxERR_TRACE, " Antibug Should Have Failed (NbPasse=%u)", iterations);
        kxERROR(kxERR_TRACE, " ====> Using Antibug");
        const spCoPath::TrailEntry& entry = path->GetTrail()[pass];
        // Trail points are in cm and cells are 100 cm wide: 1250 gives cell 12.
        path->SetPathCell(static_cast<int32_t>(entry.x / 100.0f), static_cast<int32_t>(entry.y / 100.0f));
        path->SetHeading(entry.heading);
        ++pass;
    }
    kxERROR(kxERR_TRACE, "---------------------------------------------------------------------------------");
    restore();
    return ok;
}

bool spPathCalculator::ContinuePath(spCoPath* path, const cglSFrameInfo& step, const kxVector<spCoPath*>& registered)
{
    spDataPath* data = path->GetDataPath();
    if (!data)
    {
        kxERROR(kxERR_FAILED, "ContinePath error : invalid DataPath");
        return false;
    }
    // Leftover is the time since the walker left its last waypoint, so it grows until WalkStep
    // uses it up.
    path->SetLeftover(path->GetLeftover() + step.dt);
    // The movement class is shared state of the sector manager, so it is set anew for each mover
    // before its sector queries.
    if (m_sectors)
        m_sectors->SetMovementClass(data->kind == spKIND_VEHICLE ? sbMOVEMENT_VEHICLES : sbMOVEMENT_PEOPLE);
    // Arrival (2) and waiting at a strap (4) count as going on too; only 0 and -1 give false.
    if (data->kind == spKIND_PERSON)
        return WalkStep(path, step) > 0;
    if (data->kind == spKIND_VEHICLE)
        return VehicleStep(path, registered) > 0;
    return false;
}

// Moves the walker between two fixed points, the start position and the path position, by elapsed
// time. The step speed is in waypoints per second. Once the leg's time is up, the next cell is
// fetched and becomes the new target.
int32_t spPathCalculator::WalkStep(spCoPath* path, const cglSFrameInfo& step)
{
    spDataPath* data = path->GetDataPath();
    if (!data)
        return 0;
    auto interpolate = [path](float speed) {
        const mmPnt3<float> previous = path->GetStartPosition();
        const mmPnt3<float> target = path->GetPathPosition();
        // Speed times leftover is the fraction of the leg done: at speed 2 after 0.25 s it is 0.5,
        // so from x 50 to x 150 the walker stands at 100.
        const mmPnt3<float> position = previous + (target - previous) * (speed * path->GetLeftover());
        path->SetPosition(position);
        const float dx = target.x - position.x, dy = target.y - position.y;
        // On the target itself there is no direction left, so the former heading is kept.
        if (dx != 0.0f || dy != 0.0f)
        {
            // atan2 gives -pi to pi; negative angles are shifted by a full turn, so that a quarter
            // turn below zero becomes three quarters.
            float heading = std::atan2(dy, dx);
            if (heading < 0.0f)
                heading += 6.28318530717958647692f;
            path->SetHeading(heading);
        }
    };
    // Centres of side neighbours lie 100 cm apart, those of diagonal ones about 141 cm; the limit
    // of 101 separates the two.
    data->longStep = PlanarDistance(path->GetStartPosition(), path->GetPathPosition()) > LONG_STEP;
    const float speed = path->GetStepSpeed(data->longStep);
    // A step lasts 1 / speed seconds: at speed 0 it never ends, and the walker holds its place (it
    // does not skip on to the next cell at every step).
    if (speed == 0.0f || 1.0f / speed > path->GetLeftover())
    {
        interpolate(speed);
        return 1;
    }
    path->SetLeftover(0.0f);
    int32_t code = spNEXT_FAILED;
    spCellNode cell;
    const int32_t result = m_cellRoutes.NextCell(path, code, cell);
    if (code == spNEXT_FAILED)
    {
        // The failure is added to the state bits already set rather than replacing them.
        path->SetPathState(path->GetPathState() | spPATH_FAILED);
        return 0;
    }
    if (code == spNEXT_ARRIVED)
    {
        mmPnt3<float> position = path->GetPosition();
        mmPnt3<float> goal = path->GetGoal();
        // Both heights are set to zero, so the goal snapped to, or walked to last, lies at height
        // 0.
        position.z = 0.0f;
        goal.z = 0.0f;
        path->SetGoal(goal);
        path->SetPosition(position);
        const float dx = position.x - goal.x, dy = position.y - goal.y;
        // Within 25 cm the walker is put on the goal and is done. Further away it falls through to
        // the code below for another leg.
        if (std::sqrt(dx * dx + dy * dy) < SNAP_DISTANCE)
        {
            path->SetPosition(goal);
            path->SetPathState(spPATH_FINISHED);
            return 2;
        }
        // With a one-cell leg, a cursor of 1 meets the test below that picks the goal point
        // instead of a cell centre.
        if (data->cellCursor < 1)
            data->cellCursor = 1;
    }
    else if (code == spNEXT_STRAP)
    {
        path->SetPathState(spPATH_AT_STRAP);
        const int32_t index = data->strapRouteIndex;
        // The index can outlast its route, since s_OnStrapRemoved empties routes; the bounds test
        // turns that case into -1 below.
        const spPathNode* node = index >= 0 && size_t(index) < data->route.size() ? data->route[size_t(index)] : nullptr;
        const spGraphStrap* strap = node ? m_sectorRoutes.GetStrap(node->strapId) : nullptr;
        if (!strap)
            return -1;
        if (strap->kind == spSTRAP_GRAPNEL)
        {
            // A grapnel strap is passed on as the cells of its two ends, with no entity.
            path->SetGrapnelCells(strap->nodeA->cells->ax, strap->nodeA->cells->ay, strap->nodeB->cells->ax,
                                  strap->nodeB->cells->ay);
            path->SetStrapEntity(nullptr);
        }
        else if (strap->kind == spSTRAP_OPEN_DOOR || strap->kind == spSTRAP_CLOSED_DOOR)
        {
            uint32_t uid = strap->entity;
            // Of a door's two straps only the first carries the entity; the other has 0 and finds
            // it through its pair.
            if (uid == 0)
                if (const spGraphStrap* pair = m_sectorRoutes.GetStrap(strap->paired))
                    uid = pair->entity;
            path->SetStrapEntity(FindEntity(uid));
        }
        else
            path->SetStrapEntity(FindEntity(strap->entity));
        return 4;
    }
    (void)result;
    // The waypoint is reached: the next one is the cell's centre, or the goal point itself at the end.
    path->SetStartPosition(path->GetPathPosition());
    path->SetPosition(path->GetPathPosition());
    mmPnt3<float> target;
    if (data->goalReached && data->cellCursor >= static_cast<int32_t>(data->leg.size()))
        target = path->GetGoal();
    else
        target = mmPnt3<float>(cell.x * 100.0f + 50.0f, cell.y * 100.0f + 50.0f, cell.cell ? cell.cell->height : 0.0f);
    // A cell's centre is half a cell past its corner: cell (3,7) gives (350,750).
    path->SetPathPosition(target);
    path->SetPathCell(static_cast<int32_t>(target.x / 100.0f), static_cast<int32_t>(target.y / 100.0f));
    // The new leg starts with this step's time, so the walker moves at once. Time beyond the
    // finished leg is dropped: with a leg of 0.5 s and 0.52 s gone, the next one still starts at
    // one dt.
    path->SetLeftover(step.dt);
    data->longStep = PlanarDistance(path->GetStartPosition(), target) > LONG_STEP;
    interpolate(path->GetStepSpeed(data->longStep));
    return 1;
}

// Does not move the vehicle; it only sees to it that there are manoeuvres for Move to drive.
// Returns 1 while there are some or the vehicle waits, and 3 when neither holds and the path is
// finished.
int32_t spPathCalculator::VehicleStep(spCoPath* path, const kxVector<spCoPath*>& registered)
{
    if (!path->GetDataPath())
    {
        kxERROR(kxERR_FAILED, "ContinePath error : invalid handle");
        return 0;
    }
    if (!path->HasManoeuvres() && path->IsWaitingForPath())
    {
        if (!NewPath(path, registered))
        {
            path->SetPathState(spPATH_NO_ROUTE);
            path->SetWaitingForPath(false);
            return 0;
        }
    }
    else if (!path->HasManoeuvres())
    {
        path->SetPathState(spPATH_FINISHED);
        path->SetLeftover(0.0f);
    }
    return (path->HasManoeuvres() || path->IsWaitingForPath()) ? 1 : 3;
}

bool spPathCalculator::Move(spCoPath* path, const cglSFrameInfo& step, const kxVector<spCoPath*>& registered)
{
    if (!path)
        return false;
    // Set before anything else, because NewPath stamps the path's start time with it.
    m_gameTime = step.simulatedTime;
    bool continued = false;
    if (path->GetDataPath() || path->IsWaitingForPath())
        continued = ContinuePath(path, step, registered);
    if (path->HasManoeuvres())
    {
        // A zero step keeps the last positive value, since the driving and the prediction both
        // work with it.
        if (step.step > 0.0f)
            m_fixedStep = step.step;
        spMotionState state;
        path->SaveMotionState(state);
        // Works on a copy of the motion state, loaded back below, and on the component's own
        // manoeuvre list, which is why HasManoeuvres is asked again further down.
        spVehicleKinematics::AdvanceStep(step.dt, *path, state, path->GetManoeuvres(), m_fixedStep);
        state.leftover = 0.0f; // the step's time is used up; a growing base would only cost precision
        path->LoadMotionState(state);
        path->PlaceEntity(); // before the arrival below reads the pose back from the entity
        spMotionState dropped;
        // One predicted state is used up per step; when none is left, the prediction is made anew.
        if (!path->PopPrediction(dropped))
            spVehicleKinematics::Predict(*path, -1, m_fixedStep);
        const float h = path->GetHeading();
        const mmPnt3<float>& p = path->GetPosition();
        // The trail keeps the back wheel point: at (1000,500) with heading 0 and distance 150 it
        // is (850,500). NewPath takes its retry poses from here.
        path->AddTrail(p.x - path->GetBackWheelDistance() * std::cos(h), p.y - path->GetBackWheelDistance() * std::sin(h), h);
        // Running out of manoeuvres while a new path is awaited is not an arrival.
        if (path->HasManoeuvres() || path->IsWaitingForPath())
            return true;
        path->SetPathState(spPATH_FINISHED);
        path->SetLeftover(0.0f);
        path->SetArrivalTime(m_gameTime);
        path->SetStopping(false);
        path->ReleaseReservedCells();
    }
    else if (path->GetEntityType() == sbENTITY_FIREVEHICLE)
    {
        // This frees a queued vehicle: NewPath refuses to search for as long as the mark is set.
        if (path->IsStopping())
            path->SetStopping(false);
        path->SetSpeedStatus(0);
        // After a failed step the state stays as VehicleStep left it, so a missing route is not
        // reported as an arrival.
        if (!path->IsWaitingForPath() && continued)
            path->SetPathState(spPATH_FINISHED);
    }
    return true;
}

// A vehicle does not halt on the spot: its manoeuvres are cut to the braking distance, and Move
// drives what remains without path data.
void spPathCalculator::StopPath(spCoPath* path)
{
    if (!path)
        return;
    // An abandoned search would otherwise keep the planning busy and the other vehicles waiting. A
    // search for another component is left running.
    if (m_planning.GetState() == spPFVManager::SEARCHING && m_planning.GetSearchedPath() == path)
        m_planning.Cancel();
    if (path->HasManoeuvres())
    {
        const float decelerate = path->GetDeceleratePower() * 100.0f;
        const float speed = path->GetCurrentSpeed();
        // Braking distance is v² / 2a: speed 1000 with a power of 5 gives 1000000 * 0.5 / 500 =
        // 1000.
        const float braking = decelerate > 0.0f ? speed * speed * 0.5f / decelerate : 0.0f;
        // Distances up to about 0.02 count as standing still, as does a zero deceleration, and the
        // manoeuvres are then removed.
        if (std::fabs(0.01f - braking) > 0.01f)
            spVehicleKinematics::CutToDistance(*path, braking);
        else
        {
            path->SetPathState(spPATH_FINISHED);
            path->GetManoeuvres().clear();
        }
    }
    else
    {
        path->SetPathState(spPATH_FINISHED);
        path->ReleaseReservedCells();
    }
    // Read after the cut, so the mark is set only if there is still something to drive.
    path->SetStopping(path->HasManoeuvres());
    path->ClearPrediction();
    path->SetWaitingForPath(false);
    if (path->GetDataPath())
        DropPathData(path);
}

void spPathCalculator::AddStaticLadderStrap(uint32_t entity, const mmPnt3<float>& bottom, const mmPnt3<float>& top)
{
    if (!m_sectorRoutes.HasGraph())
        return;
    m_sectorRoutes.AddStrap(sbWorldToCell(bottom.x), sbWorldToCell(bottom.y), sbWorldToCell(top.x),
                            sbWorldToCell(top.y), entity, spSTRAP_STATIC_LADDER);
}

namespace
{
// 0 stands for no usable sector and is also the answer outside the grid or without one.
uint16_t HumanSector(const sbCellManager* grid, int32_t x, int32_t y)
{
    const sbCell* cell = grid ? grid->GetCell(x, y) : nullptr;
    return cell ? cell->humanSector : 0;
}
} // namespace

void spPathCalculator::AddAerialLadderStrap(uint32_t entity, const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    const int32_t ax = sbWorldToCell(a.x), ay = sbWorldToCell(a.y), bx = sbWorldToCell(b.x), by = sbWorldToCell(b.y);
    // Both ends must lie in a human sector, so a ladder whose far end nobody can stand on gets no
    // strap.
    if (m_sectorRoutes.HasGraph() && HumanSector(m_grid, ax, ay) && HumanSector(m_grid, bx, by))
        m_sectorRoutes.AddStrap(ax, ay, bx, by, entity, spSTRAP_AERIAL_LADDER);
}

void spPathCalculator::AddTeleportStrap(uint32_t entity, const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    const int32_t ax = sbWorldToCell(a.x), ay = sbWorldToCell(a.y), bx = sbWorldToCell(b.x), by = sbWorldToCell(b.y);
    if (m_sectorRoutes.HasGraph() && HumanSector(m_grid, ax, ay) && HumanSector(m_grid, bx, by))
        m_sectorRoutes.AddStrap(ax, ay, bx, by, entity, spSTRAP_TELEPORT);
}

// Joins the door's cell to one cell on each side by two paired straps and opens the matching
// passages for people. Calling it again for a registered door replaces the former straps, which is
// how a door changes between open and closed.
void spPathCalculator::AddDoorStrap(uint32_t entity, const mmPnt3<float>& sideOne, const mmPnt3<float>& sideTwo,
                                    const mmPnt3<float>& door, bool open)
{
    if (!m_sectorRoutes.HasGraph())
        return;
    const uint8_t kind = open ? spSTRAP_OPEN_DOOR : spSTRAP_CLOSED_DOOR;
    const int32_t x1 = sbWorldToCell(sideOne.x), y1 = sbWorldToCell(sideOne.y);
    const int32_t x2 = sbWorldToCell(sideTwo.x), y2 = sbWorldToCell(sideTwo.y);
    const int32_t xd = sbWorldToCell(door.x), yd = sbWorldToCell(door.y);
    const uint16_t s1 = HumanSector(m_grid, x1, y1), s2 = HumanSector(m_grid, x2, y2), sd = HumanSector(m_grid, xd, yd);
    // All three cells share a sector, so they need no strap between them.
    if (s1 == sd && s2 == sd)
        return;
    // The cell beyond the door opposite a side; the other side when there is no such direction.
    auto beyond = [&](int32_t sx, int32_t sy, int32_t ox, int32_t oy, int32_t& bx, int32_t& by) {
        // With the door at (10,5) and the side at (9,5) the move is (1,0), which gives (11,5).
        const int32_t dx = xd - sx, dy = yd - sy;
        if ((sx == xd && sy == yd) || dx < -1 || dx > 1 || dy < -1 || dy > 1)
        {
            bx = ox;
            by = oy;
        }
        else
        {
            bx = xd + dx;
            by = yd + dy;
        }
    };
    int32_t ax = x1, ay = y1, bx = x2, by = y2;
    // A side in the door's own sector leads nowhere new, so it is replaced by the cell straight
    // across the door from the other side.
    if (s1 == sd)
    {
        ax = x2;
        ay = y2;
        beyond(x2, y2, x1, y1, bx, by);
    }
    else if (s2 == sd)
    {
        ax = x1;
        ay = y1;
        beyond(x1, y1, x2, y2, bx, by);
    }
    if ((ax == xd && ay == yd) || !HumanSector(m_grid, ax, ay) || !HumanSector(m_grid, bx, by) || sd == 0)
        return;
    auto passage = [&](int32_t tx, int32_t ty, bool on) {
        const int32_t code = DirectionCode(m_sectors, xd, yd, tx, ty);
        // Cells that are not neighbours have no direction code, so their passage is left
        // unchanged.
        if (code >= 0 && m_sectors)
            m_sectors->SetPassage(xd, yd, tx, ty, code, sbMOVEMENT_PEOPLE, on);
    };
    if (m_sectorRoutes.FindStrap(entity))
    {
        // The old straps and passages go first, or the door would end up registered twice.
        m_sectorRoutes.RemoveEntityStraps(entity);
        passage(ax, ay, false);
        passage(bx, by, false);
    }
    const uint32_t first = m_sectorRoutes.AddStrap(xd, yd, ax, ay, entity, kind);
    const uint32_t second = m_sectorRoutes.AddStrap(xd, yd, bx, by, 0, kind);
    passage(ax, ay, true);
    passage(bx, by, true);
    // Pairing needs the ids of both straps, so it comes last.
    m_sectorRoutes.PairStraps(first, second);
}

bool spPathCalculator::InvalidateStrapRoutes(uint32_t entity)
{
    return m_sectorRoutes.RemoveEntityStraps(entity);
}

bool spPathCalculator::IsConnectedToTrail(const mmPnt3<float>& position, spCoPath* path) const
{
    if (!path || !m_sectors)
        return false;
    // One connected entry is enough; an empty trail gives false. Entries hold no height, so they
    // are tested at 0.
    for (const spCoPath::TrailEntry& entry : path->GetTrail())
        if (m_sectors->ArePositionsConnected(mmPnt3<float>(entry.x, entry.y, 0.0f), position, path->GetOwnerUID()))
            return true;
    return false;
}

float spPathCalculator::GetRouteLength(const spDataPath& route)
{
    float length = 0.0f;
    // Starting at 1 covers empty and one-node routes without a special case.
    for (size_t i = 1; i < route.route.size(); ++i)
        length += (route.route[i]->position - route.route[i - 1]->position).Length();
    return length;
}
