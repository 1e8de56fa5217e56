/*
 * Floods the route graph outward from one sector and records the sectors it gets to, with their
 * accumulated link costs. FindCellsNotTooFarFromSrc picks the layer from the entity's type, runs
 * the flood into a sector set and marks the window's cells whose sector is in it.
 * GetSectorDistance looks a position's sector up in a distance table such as the flood fills. A
 * cell has a separate sector for each layer, so a lookup must use the layer the flood ran on.
 */
#include "SIMU/SimuPath/spSectorReach.h"

#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cfloat>
#include <deque>
#include <unordered_set>

namespace
{
struct FloodItem
{
    const spPathNode* node;
    uint16_t sector;
    float distance;
};

uint16_t CellSectorOf(const sbCell* cell, uint32_t layer)
{
    if (!cell)
        return 0;
    return layer == 0 ? cell->humanSector : cell->vehicleSector;
}

bool Counts(const spPathNode* node, uint8_t strapMask)
{
    return node->kind == 0 || (node->kind & strapMask) != 0;
}

// Compares squares, which spares the root, and counts a node exactly on the rim: offsets 300 and
// 400 with radius 500 give 250000 on both sides.
bool WithinRadius(const spPathNode* node, const mmPnt3<float>& point, float radius)
{
    const float dx = node->position.x - point.x;
    const float dy = node->position.y - point.y;
    return dx * dx + dy * dy <= radius * radius;
}

// The sector on the far side of a node seen from sector `from`.
uint16_t FarSide(const spPathNode* node, uint32_t layer, uint16_t from)
{
    if (!node->cells)
        return 0;
    const uint16_t a = CellSectorOf(node->cells->cellA, layer);
    // With sides 4 and 7, coming from 4 gives 7 and coming from 7 gives 4. A null cell counts as
    // sector 0.
    return a == from ? CellSectorOf(node->cells->cellB, layer) : a;
}

void Record(spSectorReach::DistanceTable* table, spSectorReach::SectorSet* set, uint16_t sector, float distance)
{
    if (table)
    {
        // emplace leaves an existing entry alone, so a sector reached again keeps the smaller
        // distance.
        auto [it, added] = table->emplace(sector, distance);
        if (!added && distance < it->second)
            it->second = distance;
    }
    if (set)
        set->insert(sector);
}
} // namespace

uint16_t spSectorReach::s_CellSector(const sbCellManager& grid, int32_t x, int32_t y, uint32_t layer)
{
    if (layer > 1)
        kxERROR(-1, "ERRRROORRRR!!!");
    return CellSectorOf(grid.GetCell(x, y), layer == 0 ? 0 : 1);
}

void spSectorReach::CollectSectorsInRadius(const spSectorRouteCalculator& routes, const mmPnt3<float>& point,
                                           float radius, uint32_t layer, uint16_t sector, DistanceTable* table,
                                           SectorSet* set, uint8_t strapMask)
{
    // Returning before the first Record leaves both outputs as they came, without even the start
    // sector.
    if (!routes.HasGraph())
        return;
    layer = layer == 0 ? 0 : 1;
    Record(table, set, sector, 0.0f);
    std::deque<FloodItem> queue;
    if (const kxVector<spPathNode*>* first = routes.GetSectorNodes(layer, sector))
        for (const spPathNode* node : *first)
        {
            if (!node || !Counts(node, strapMask) || !WithinRadius(node, point, radius))
                continue;
            const uint16_t far = FarSide(node, layer, sector);
            // The way from the point to its first node is not counted, so sectors directly behind
            // these nodes get 0 as well.
            Record(table, set, far, 0.0f);
            queue.push_back({node, far, 0.0f});
        }
    std::unordered_set<const spPathNode*> taken;
    while (!queue.empty())
    {
        const FloodItem item = queue.front();
        queue.pop_front();
        for (const spPathLink* link : item.node->links)
        {
            const spPathNode* next = link ? link->target : nullptr;
            // Entering the node in taken ends the flood on a graph with cycles. It happens before
            // the tests below because their answer does not depend on the route, so a rejected
            // node needs no second look.
            if (!next || !taken.insert(next).second)
                continue;
            if (!Counts(next, strapMask) || !WithinRadius(next, point, radius))
                continue;
            const uint16_t far = FarSide(next, layer, item.sector);
            // Costs add up along the links: after a first node at 0, links of 300 and then 200
            // give 300 and 500.
            const float distance = link->cost + item.distance;
            Record(table, set, far, distance);
            queue.push_back({next, far, distance});
        }
    }
}

void spSectorReach::FindCellsNotTooFarFromSrc(int32_t sx, int32_t sy, uint32_t entityUID, uint8_t* mask,
                                              size_t maskSize, int32_t r, spPathCalculator* calculator,
                                              uint8_t strapMask)
{
    if (!mask || r < 0)
        return;
    // Cleared before the lookups, so each early return below leaves a mask with nothing marked.
    std::fill(mask, mask + maskSize, uint8_t(0));
    uint32_t layer = 0;
    const wbUIDController* uids = wbUIDController::s_Get();
    const weEntity* entity = uids ? dynamic_cast<weEntity*>(uids->FindObject(2, entityUID)) : nullptr;
    const uint16_t type = entity ? entity->GetType() : 0;
    if (type == sbENTITY_FIREVEHICLE)
        layer = 1;
    else if (type != sbENTITY_FIREMAN && type != sbENTITY_CIVIL)
        kxERROR(-1, "Type non reconnu (f:FindCellsNotTooFarFromSrc)");
    if (!calculator)
        return;
    spSectorRouteCalculator& routes = calculator->GetSectorRoutes();
    const sbSectorManager* sectors = routes.GetSectorManager();
    const sbCellManager* grid = sectors ? sectors->GetCellGrid() : nullptr;
    if (!grid || !grid->GetCell(sx, sy))
        return;
    const uint16_t sector = s_CellSector(*grid, sx, sy, layer);
    // The window is clipped to the grid: with sx 3 and r 5, x starts at 0 instead of -2.
    const int32_t x0 = std::max(0, sx - r), x1 = std::min(int32_t(grid->GetWidth()) - 1, sx + r);
    const int32_t y0 = std::max(0, sy - r), y1 = std::min(int32_t(grid->GetHeight()) - 1, sy + r);
    SectorSet reached;
    // Cells are 100 units wide and the flood starts from the middle of one: cell 3 gives 350.
    const mmPnt3<float> centre((float(sx) + 0.5f) * 100.0f, (float(sy) + 0.5f) * 100.0f, 0.0f);
    CollectSectorsInRadius(routes, centre, float(r) * 100.0f, layer, sector, nullptr, &reached, strapMask);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
        {
            // The sector decides, not the cell's own distance, so a window corner outside the
            // flood's circle is marked too if its sector was reached. Sector 0 is skipped because
            // the flood can record it for a node without a cell on its far side.
            const uint16_t s = s_CellSector(*grid, x, y, layer);
            if (s == 0 || !reached.count(s))
                continue;
            // Rows of 2r + 1 bytes, the width of the window: with rows of 2r the last cell of one row
            // and the first of the next share a byte, and a cell reads its neighbour's answer. The
            // free-position search reads the mask through the same index.
            const int32_t index = sbCellManager::ReachMaskIndex(x - sx, y - sy, r);
            if (index < 0 || size_t(index) >= maskSize)
            {
                kxERROR(-2, "%d is out of bound size is %d", index, int32_t(maskSize));
                continue;
            }
            mask[index] = 1;
        }
}

bool spSectorReach::GetSectorDistance(const sbCellManager& grid, const mmPnt3<float>& position,
                                      const DistanceTable& table, float& out, bool vehicleLayer)
{
    const int32_t x = int32_t(position.x / 100.0f);
    const int32_t y = int32_t(position.y / 100.0f);
    // The sign needs its own test because the cast truncates towards zero: -50 would become cell 0
    // and pass as inside the grid. On this path out is not written.
    if (position.x < 0.0f || position.y < 0.0f || !grid.GetCell(x, y))
        return false;
    const auto it = table.find(s_CellSector(grid, x, y, vehicleLayer ? 1 : 0));
    if (it == table.end())
    {
        out = FLT_MAX;
        return false;
    }
    out = it->second;
    return true;
}
