#pragma once
// Which places near a point a unit can walk to without a long detour: a bounded breadth-first flood
// over the sector route graph from the point's sector, through route nodes (portals, strap ends)
// that lie within a radius of the point. The grid's free-position search turns the flood into a mask
// of reachable cells (FindCellsNotTooFarFromSrc), and the waiting units compare the route distance
// of candidate places with GetSectorDistance. Stateless; simulation step only. Positions in cm.
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <map>
#include <set>

class sbCellManager;
class spPathCalculator;
class spSectorRouteCalculator;

class spSectorReach
{
public:
    using DistanceTable = std::map<uint16_t, float>; // sector id -> route distance (cm)
    using SectorSet = std::set<uint16_t>;

    // The flood from the point's sector (layer 0 people, 1 vehicles): the sector itself at distance
    // 0, then every sector behind a counted route node within radius (planar) of the point, reached
    // through such nodes, with the smallest accumulated link cost found (each node taken once). A
    // node counts when it is no strap end or its strap kind shares a bit with strapMask. Either
    // output may be null. Nothing without a route graph.
    static void CollectSectorsInRadius(const spSectorRouteCalculator& routes, const mmPnt3<float>& point, float radius,
                                       uint32_t layer, uint16_t sector, DistanceTable* table, SectorSet* set,
                                       uint8_t strapMask);

    // The reach mask of the free-position search around the source cell: cleared, then every cell
    // within r cells whose sector (the entity's layer: vehicles for fire vehicles, else people) the
    // flood of radius r x 100 from the cell's centre reaches is marked, at
    // sbCellManager::ReachMaskIndex (rows of 2r + 1). maskSize bytes are available.
    static void FindCellsNotTooFarFromSrc(int32_t sx, int32_t sy, uint32_t entityUID, uint8_t* mask, size_t maskSize,
                                          int32_t r, spPathCalculator* calculator, uint8_t strapMask);

    // The table's distance of the position's sector (vehicle layer when asked); false and FLT_MAX
    // when the sector is not in the table, false alone outside the grid.
    static bool GetSectorDistance(const sbCellManager& grid, const mmPnt3<float>& position, const DistanceTable& table,
                                  float& out, bool vehicleLayer);

    // A cell's sector in a layer (0 people, 1 vehicles); a layer above 1 is reported and reads the
    // vehicle layer.
    static uint16_t s_CellSector(const sbCellManager& grid, int32_t x, int32_t y, uint32_t layer);
};
