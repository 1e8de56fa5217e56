/*
 * Hands a walker the cells of its route one at a time and computes a new leg when the current one
 * is used up or, for a person, when its replan index is passed. NextCell reads the leg and its
 * cursor from the walker's path data. ComputeLeg picks the route entry the leg runs to, lets the
 * cell search fill the leg, then sets the replan index and the flags that later NextCell calls
 * read. Before Init there is no search, and both calls answer with a negative value.
 */
#include "SIMU/SimuPath/spCellRouteCalculator.h"

#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spDataPath.h"
#include "SIMU/SimuPath/spGraphStrap.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spPathSettings.h"

bool spCellRouteCalculator::Init(uint32_t, wpPropertySet*, sbSectorManager* sectors)
{
    Release();
    m_grid = sectors ? sectors->GetCellGrid() : nullptr;
    m_data = std::make_unique<spCellAStarData>(m_grid, sectors);
    m_search = std::make_unique<spCellAStar>(m_data.get());
    return true;
}

void spCellRouteCalculator::Release()
{
    if (m_search)
        m_search->Clear();
    // The search was built on a pointer to the data, so it is destroyed before the data.
    m_search.reset();
    m_data.reset();
    m_grid = nullptr;
}

namespace
{
// The sector of a cell in the layer of a request kind; reports an unknown kind and answers fallback.
int32_t KindSector(const sbCell* cell, int32_t kind, const char* unknown, int32_t fallback)
{
    // A null cell counts as sector 0 for both known kinds; the fallback is kept for an unknown
    // kind.
    if (kind == spKIND_PERSON)
        return cell ? cell->humanSector : 0;
    if (kind == spKIND_VEHICLE)
        return cell ? cell->vehicleSector : 0;
    kxERROR(kxERR_FAILED, "%s", unknown);
    return fallback;
}
} // namespace

int32_t spCellRouteCalculator::NextCell(spCoPath* walker, int32_t& code, spCellNode& cell)
{
    spDataPath* data = walker ? walker->GetDataPath() : nullptr;
    if (!data || !m_search)
    {
        code = spNEXT_FAILED;
        return -1;
    }
    code = spNEXT_CELL;
    const bool exhausted = data->cellCursor >= static_cast<int32_t>(data->leg.size());
    // The cursor is the index of the next cell to hand out. With replanIndex 45 in a 60-cell leg,
    // cell 45 is still handed out and the call after it computes a new leg.
    const bool early = data->kind == spKIND_PERSON && data->cellCursor > data->replanIndex;
    if (exhausted)
    {
        if (data->strapReached)
        {
            code = spNEXT_STRAP;
            return data->cellCursor;
        }
        if (data->goalReached)
        {
            code = spNEXT_ARRIVED;
            return data->cellCursor;
        }
    }
    if (exhausted || early)
    {
        code = spNEXT_CELL;
        // The new leg starts at the cell under the walker's path position, not at the last cell
        // handed out. Cells are 100 units wide, so x = 1234 gives cell 12.
        const int32_t result = ComputeLeg(walker, static_cast<int32_t>(walker->GetPathPosition().x / 100.0f),
                                          static_cast<int32_t>(walker->GetPathPosition().y / 100.0f), code);
        if (result < 0)
        {
            code = spNEXT_FAILED;
            return result;
        }
    }
    cell = data->leg[static_cast<size_t>(data->cellCursor)];
    return ++data->cellCursor;
}

int32_t spCellRouteCalculator::ComputeLeg(spCoPath* walker, int32_t sx, int32_t sy, int32_t& code)
{
    spDataPath* data = walker ? walker->GetDataPath() : nullptr;
    if (!data || !m_search || data->route.empty() || !m_grid)
        return -2;
    const sbCell* startCell = m_grid->GetCell(sx, sy);
    if (!startCell) // the walker stands outside the grid: no leg starts there
        return -2;
    const int32_t kind = data->kind;
    const int32_t startSector = KindSector(startCell, kind, "Unitée non supportée!!!", -1);
    const auto& route = data->route;
    const int32_t e = static_cast<int32_t>(route.size()) - 1;
    data->strapReached = false;
    // A cursor outside the route falls back to the last entry, as when a vehicle's cursor has
    // stepped past the end.
    if (data->routeCursor < 0 || data->routeCursor > e)
        data->routeCursor = e;

    // L is the route entry the leg runs to: the last one for a vehicle, possibly an earlier one
    // for the other kinds.
    int32_t L = e;
    if (kind != spKIND_VEHICLE)
    {
        uint32_t count = 0;
        const sbCell* previous = route[size_t(data->routeCursor)]->cells->cellA;
        for (int32_t i = data->routeCursor + 1; i <= e; ++i)
        {
            const sbCell* first = route[size_t(i)]->cells->cellA;
            // Consecutive entries with the same cellA count as one portal towards the look-ahead
            // limit.
            if (first != previous)
                ++count;
            previous = first;
            if (count >= spPathSettings::cellRouteHumanAhead)
            {
                L = i;
                break;
            }
        }
        for (int32_t i = data->routeCursor; i < L; ++i)
        {
            const spPathNode* node = route[size_t(i)];
            if (node->kind == 0 || node->kind == spSTRAP_OPEN_DOOR)
                continue;
            if (i == e)
            {
                data->goalReached = true;
                data->strapReached = false;
            }
            else if (route[size_t(i) + 1]->strapId == node->strapId)
            {
                // Two consecutive entries with the same strap id mark a strap to cross, so the leg
                // ends at the first of them.
                data->strapReached = true;
                data->strapRouteIndex = i;
                L = i;
                break;
            }
            else
                data->strapReached = false;
        }
    }

    const sbPortal* portal = route[size_t(L)]->cells;
    const int32_t firstSector = KindSector(portal->cellA, kind, "Type d'unité non connu", 0);
    // The leg aims at the side of the portal away from the start sector: the b cell when cellA
    // lies in that sector, otherwise the a cell.
    if (firstSector == startSector)
    {
        data->legGoalX = portal->bx;
        data->legGoalY = portal->by;
    }
    else
    {
        data->legGoalX = portal->ax;
        data->legGoalY = portal->ay;
    }

    // After a leg cut by the look-ahead the cursor stays one entry before L, so the next scan
    // covers L too and finds a strap that begins there: L = 4 leaves the cursor at 3.
    if (kind == spKIND_VEHICLE)
        ++data->routeCursor;
    else
        data->routeCursor = (L > 0 && L != e && !data->strapReached) ? L - 1 : L;

    m_search->Search(data->leg, sx, sy, data->legGoalX, data->legGoalY, *data,
                     m_recording ? &walker->MakeAStarRecord() : nullptr);
    if (data->leg.empty())
        return -2;
    data->replanIndex = -1;
    data->cellCursor = 0;
    const int32_t last = static_cast<int32_t>(data->leg.size()) - 1;
    if (L == e || data->strapReached)
        data->replanIndex = last;
    else
        for (int32_t i = 0; i <= last; ++i)
        {
            const int32_t sector = KindSector(data->leg[size_t(i)].cell, kind, "Unit mode inconnu", 0);
            if (sector != startSector && sector == firstSector)
            {
                data->replanIndex = i > 0 ? i - 1 : 0;
                break;
            }
        }
    // Without a crossing into the portal's sector the whole leg is walked. Otherwise a leg over 40
    // cells replaces the index found above by 75 % of its size: 60 cells give 45.
    if (data->replanIndex < 0)
        data->replanIndex = last;
    else if (data->leg.size() > LONG_LEG)
        data->replanIndex = static_cast<int32_t>(static_cast<float>(data->leg.size()) * EARLY_FRACTION);

    const spCellNode& end = data->leg.back();
    data->goalReached = end.x == walker->GetGoalCellX() && end.y == walker->GetGoalCellY();
    // Cell 0 is the start cell, so a longer leg is handed out from cell 1. In a one-cell leg the
    // cursor stays at 0 and NextCell returns that cell together with the arrival code.
    if (data->leg.size() == 1)
        code = spNEXT_ARRIVED;
    else
        data->cellCursor = 1;
    return 1;
}
