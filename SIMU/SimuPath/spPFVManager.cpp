/*
 * Drives one shared lattice search on behalf of several vehicles, keeping between calls which
 * vehicle owns it and the start and goal cells it began with. Prepare has to run before Compute,
 * because it builds the rasters that the goal choice, the search and the manoeuvre check read;
 * Compute itself refreshes only the cost table. A first Compute picks the goal states and starts
 * the search, later ones for the same vehicle resume it, and other vehicles get RUNNING meanwhile.
 * A found path passes through the smoother's three stages and ends as straight manoeuvres in the
 * vehicle's path component.
 */
#include "SIMU/SimuPath/spPFVManager.h"

#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spManoeuvre.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kCell = 100.0f; // planning cell, world units
} // namespace

// The search is handed the raw pointer held by m_data, so m_data has to stay declared before
// m_search: members are built in declaration order and destroyed in reverse.
spPFVManager::spPFVManager()
    : m_data(std::make_unique<spPFVData>()), m_smoother(std::make_unique<spPFVSmoother>()),
      m_search(std::make_unique<spPFV>(m_data.get()))
{
    m_smoother->SetData(m_data.get());
}

spPFVManager::~spPFVManager() = default;

void spPFVManager::SetGrid(sbCellManager* grid)
{
    // A search under way belongs to the old grid, so a change of grid ends it; setting the same
    // grid again lets it go on.
    if (grid != m_grid)
        Cancel();
    m_grid = grid;
    // Not owned: the grid has to stay alive until SetGrid replaces it. With null, Prepare does
    // nothing and a new request fails in Compute.
    m_raster = grid ? &grid->GetOccupancyImage() : nullptr;
}

int32_t spPFVManager::HeadingSector(float angle)
{
    // Adding half a sector before the cut to an integer rounds to the nearest heading: an angle of
    // 0.7 gives (0.7 + 0.393) * 8 / 6.283 = 1.39, so sector 1. The modulo below folds sector 8,
    // just short of a full turn, back to 0.
    const int32_t sector = int32_t((angle + kPi / 8.0f) * 8.0f / kTwoPi);
    return ((32 + sector) % 8 + 8) % 8;
}

// m_current may dangle once its entity is gone, so it is only compared here, not dereferenced. The
// UID kept beside it finds the entity, whose path component must still be the same object.
bool spPFVManager::IsCurrentAlive() const
{
    if (!m_current)
        return false;
    if (m_currentUID == 0)
        return true; // a vehicle without entity cannot be looked up: trust its path component
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids)
        return true;
    auto* entity = dynamic_cast<weEntity*>(uids->FindObject(2, m_currentUID));
    return entity && entity->GetComponent(weCOMP_SP_PATH) == m_current;
}

void spPFVManager::Prepare(spCoPath* vehicle)
{
    if (!vehicle || !m_raster)
        return;
    // The planning cell is the grid cell (factor 1); the rasters of the last request are kept where
    // the occupancy did not change since.
    m_data->PrepareImage(m_raster->GetImage(), vehicle->GetCellWidth(), vehicle->GetCellLength());
    // Has to follow PrepareImage, which leaves the rasters without the blocked border.
    m_data->BorderBlock();
    m_data->SetHeuristic(&spPFVData::EuclideanHeuristic);
    m_smoother->SetData(m_data.get());
    m_data->SetCosts(vehicle->GetBackwardMultiplierCost(), vehicle->GetChangeDirCost());
}

void spPFVManager::SetCostTable(uint32_t width, uint32_t length, const spCostSet& costs)
{
    m_data->SetCostTable(width, length, costs);
}

uint32_t spPFVManager::SetGoals(spCoPath* vehicle, int32_t& goalX, int32_t& goalY, bool retry)
{
    const int32_t w = m_data->GetWidth(), h = m_data->GetHeight();
    uint32_t count = 0;
    // Goal states stay off the outermost ring of cells, and the negated comparison also turns down
    // a cost that is not a number. The count is of accepted calls, so a state reached twice counts
    // twice.
    auto accept = [&](int32_t x, int32_t y, int32_t heading, float limit) {
        if (x <= 0 || y <= 0 || x >= w - 1 || y >= h - 1)
            return false;
        if (!(m_data->GetStateCost(x, y, heading) < limit))
            return false;
        m_search->SetGoalState(x, y, heading);
        ++count;
        return true;
    };

    auto& approach = vehicle->GetApproachPoints();
    // Approach points take precedence over the other two ways of choosing goals. They are used up
    // by this request even when none of them gives a goal, and there is then no fallback within
    // the call.
    if (!approach.empty())
    {
        const float d = vehicle->GetApproachDistance();
        double sumX = 0.0, sumY = 0.0;
        for (const auto& p : approach)
            for (int32_t heading = 0; heading < 8; ++heading)
            {
                // heading + 4 is the opposite direction, so the vehicle stands the approach
                // distance back from the point and faces it: heading 0 at distance 500 gives an x
                // 5 cells lower.
                const float a = float(heading + 4) * kPi / 4.0f;
                const int32_t x = p.x + int32_t(std::floor(d * std::cos(a) / kCell));
                const int32_t y = p.y + int32_t(std::floor(d * std::sin(a) / kCell));
                if (accept(x, y, heading, 2.01f))
                {
                    sumX += x + 0.5;
                    sumY += y + 0.5;
                }
            }
        approach.clear();
        if (count > 0)
        {
            // The search takes a single goal cell for its heuristic, so the mean of the accepted
            // cells serves: x of 10 and 13 give (10.5 + 13.5) / 2 = 12.
            goalX = int32_t(sumX / count);
            goalY = int32_t(sumY / count);
        }
        return count;
    }

    const float offset = vehicle->GetGoalOffset();
    if (std::fabs(offset) > 0.001f)
    {
        vehicle->SetGoalOffset(0.0f); // serves this request only
        const mmPnt3<float>& goal = vehicle->GetGoal();
        static const float kAlong[4] = {-1.0f, 0.0f, 1.0f, 0.0f};
        for (int32_t i = 0; i < 4; ++i)
        {
            const int32_t x = int32_t((goal.x + kAlong[i] * offset) / kCell);
            const int32_t y = int32_t(goal.y / kCell);
            accept(x, y, i * 2, 100.0f);
        }
        return count;
    }

    // Candidates lie on two rings around the goal, each facing inward, at radius D and D - s. A
    // vehicle of 7 x 3 cells has D = 9 and s = 3, so radii 9 and 6; capping s at D keeps the inner
    // radius from going negative for small vehicles.
    const int32_t D = int32_t(vehicle->GetCellLength()) + int32_t(vehicle->GetCellWidth()) - 1;
    const int32_t s = D < 3 ? D : 3;
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t heading = 0; heading < 8; ++heading)
                for (int32_t i = 0; i < 2; ++i)
                {
                    const float r = float(D - i * s);
                    const float a = float(heading + 4) * kPi / 4.0f;
                    accept(goalX + dx + int32_t(r * std::cos(a)), goalY + dy + int32_t(r * std::sin(a)), heading, 100.0f);
                }
    // One wider attempt around the nine cells of the goal's neighbourhood. Passing false keeps the
    // recursion one level deep, and the local copies leave the caller's goal cell as it was.
    if (count == 0 && retry)
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t dy = -1; dy <= 1; ++dy)
            {
                int32_t x = goalX + dx, y = goalY + dy;
                count += SetGoals(vehicle, x, y, false);
            }
    return count;
}

int32_t spPFVManager::Compute(spCoPath* vehicle)
{
    m_iterations = 0;
    if (!vehicle)
        return FAILED;
    if (m_state == SEARCHING && !IsCurrentAlive())
        Cancel(); // the searched vehicle is gone: the others must not wait for it
    if (m_state == SEARCHING)
    {
        if (vehicle != m_current)
            return RUNNING;
        // The running search goes on from the start and goal cells it began with (the goal possibly
        // moved to the mean of the approach cells): taken again from the vehicle, the heuristic of the
        // entries still open would disagree with that of the new ones.
        m_searchedThisStep = true;
        const int32_t result = m_search->Run(m_lattice, m_start[0], m_start[1], m_start[2], m_goal[0], m_goal[1],
                                             vehicle->GetSearchBudget(), m_iterations);
        if (result == spPFV::RUNNING)
            return RUNNING;
        // The search has ended either way, so the vehicle is released here; m_state still says
        // SEARCHING and has to be changed by each exit below, or the next call would try to
        // resume.
        m_current = nullptr;
        m_currentUID = 0;
        if (result != spPFV::FOUND)
        {
            m_state = IDLE;
            return FAILED;
        }
    }
    else
    {
        if (!m_raster || m_data->GetWidth() == 0) // outside a level, or not prepared: nothing to plan on
        {
            m_state = IDLE;
            return FAILED;
        }
        m_start[0] = vehicle->GetPathCellX();
        m_start[1] = vehicle->GetPathCellY();
        m_start[2] = HeadingSector(vehicle->GetHeading());
        m_goal[0] = int32_t(vehicle->GetGoal().x / kCell);
        m_goal[1] = int32_t(vehicle->GetGoal().y / kCell);
        m_current = vehicle;
        m_currentUID = vehicle->GetEntity() ? vehicle->GetEntity()->GetUID() : 0;
        m_lattice.clear();
        // The costs must be in place before SetGoals and the start check, which both judge states
        // by them.
        SetCostTable(vehicle->GetCellWidth(), vehicle->GetCellLength(), vehicle->GetCostSet());
        m_search->Reset();
        if (SetGoals(vehicle, m_goal[0], m_goal[1], true) == 0)
        {
            m_current = nullptr;
            m_currentUID = 0;
            m_state = NO_GOAL;
            return NO_GOAL;
        }
        // A start outside the raster also costs BLOCKED, so it is reported in the same way.
        if (m_data->GetStateCost(m_start[0], m_start[1], m_start[2]) == spPFVData::BLOCKED)
        {
            m_current = nullptr;
            m_currentUID = 0;
            m_state = START_BLOCKED;
            return START_BLOCKED;
        }
        // Set only where the search really runs: waiting vehicles and requests refused above do
        // not use up the step.
        m_searchedThisStep = true;
        const int32_t result = m_search->Run(m_lattice, m_start[0], m_start[1], m_start[2], m_goal[0], m_goal[1],
                                             vehicle->GetSearchBudget(), m_iterations);
        if (result == spPFV::RUNNING)
        {
            m_state = SEARCHING;
            return RUNNING;
        }
        m_current = nullptr;
        m_currentUID = 0;
        if (result != spPFV::FOUND)
        {
            m_state = IDLE;
            return FAILED;
        }
    }

    // Smooth the lattice path from the vehicle's rear axle and write it out.
    const mmPnt3<float>& at = vehicle->GetPathPosition();
    // The smoother works with cell centres at whole numbers, as the lattice does, so half a cell
    // comes off here and BuildElements adds it back: x = 1250 becomes 1200, cell 12.0, and returns
    // as 12.5.
    const PFVPoint2 origin{at.x - kCell / 2.0f, at.y - kCell / 2.0f};
    const float angle = vehicle->GetHeading();
    const float length = float(vehicle->GetCellLength()) * kCell;
    m_smoother->BuildPointLists(m_lattice, origin, angle, kCell, length);
    m_smoother->Follow(origin, angle, kCell, length);
    m_smoother->BuildElements(kCell);
    // The second test catches a track whose elements were all dropped for having no length.
    if (!OutputTrajectory(vehicle) || !vehicle->HasManoeuvres())
    {
        m_state = IDLE;
        return FAILED;
    }
    m_state = DONE;
    return FOUND;
}

// The vehicle's old manoeuvres and progress are lost even when this returns false. Elements are
// consumed through the smoother's cursor, so a second call without a new BuildElements writes
// nothing and still returns true.
bool spPFVManager::OutputTrajectory(spCoPath* vehicle)
{
    vehicle->SetProgress(0.0f);
    vehicle->GetManoeuvres().clear();
    const std::vector<PFVSegment>& elements = m_smoother->GetElements();
    if (elements.empty())
        return false;
    const float z = vehicle->GetPathPosition().z;
    while (const PFVSegment* s = m_smoother->NextElement())
    {
        if (s->x0 == s->x1 && s->y0 == s->y1)
            continue;
        spManoeuvre m;
        const mmPnt3<float> a(s->x0 * kCell, s->y0 * kCell, z), b(s->x1 * kCell, s->y1 * kCell, z);
        if (spManoeuvre::Straight(m, a, b, s->direction == 1) && m.Length() != 0.0f)
            vehicle->GetManoeuvres().push_back(m);
    }
    return true;
}

// True means a conflict. With a vehicle, its costs replace those in the table that the search
// shares; with null the current table is used.
bool spPFVManager::CheckTrajectory(const spManoeuvre& m, spCoPath* vehicle, bool strict)
{
    const float limit = strict ? 1.0f : spPFVData::BLOCKED;
    if (vehicle)
        SetCostTable(vehicle->GetCellWidth(), vehicle->GetCellLength(), vehicle->GetCostSet());
    const float length = m.Length();
    if (!(length > 0.0f))
        return false; // an empty manoeuvre runs into nothing (and would give no step)
    // Samples lie a fifth of a cell, 20 units, apart, so that no cell is skipped lengthwise: a
    // length of 500 gives steps of 0.04. The loop stops short of t = 1.
    const float step = kCell * 0.2f / length;
    for (float t = 0.0f; t < 1.0f; t += step)
    {
        const spVehiclePose pose = m.PoseAt(t);
        const int32_t x = int32_t(pose.point.x / kCell), y = int32_t(pose.point.y / kCell);
        // Rounds to the nearest heading, with the modulo closing the circle: 6.2 gives 7.89 + 0.5,
        // cut to 8, so heading 0.
        const int32_t heading = int32_t(pose.heading * 8.0f / kTwoPi + 0.5f) % 8;
        if (!m_data->IsInside(x, y) || m_data->GetStateCost(x, y, heading) >= limit)
            return true;
    }
    return false;
}

void spPFVManager::Cancel()
{
    m_state = IDLE;
    m_current = nullptr;
    m_currentUID = 0;
    m_search->ClearOpen();
}
