#pragma once
// The path settings of group "PATH" that the simulation manager shows in its property set; the
// route searches read them here.
#include <cstdint>

struct spPathSettings
{
    static inline uint32_t sectorRouteMaxNodes = 5000; // "SectorRoute_MaxNodes": node budget of a route search
    static inline uint32_t cellRouteMaxNodes = 15000;  // "CellRoute_MaxNodes": declared; the cell search has no limit
    static inline uint32_t cellRouteHumanAhead = 10;   // "CellRoute_HumanAhead": portals looked ahead by a leg
};
