#pragma once
// A level at mission scale, for measuring what a simulation step costs: at scale 1 a grid of 320 x 320
// cells, 8 buildings of 2 to 4 rooms with doors and windows, 400 hot points (a quarter of them
// burning) and 100 smoke points, a wind, 40 units (firemen, fire engines, a ladder truck, an
// ambulance) and 100 civilians. A scale gives as many of everything times the scale on a grid of
// that much more area (0.25, 0.5, 2: a quarter, half and double the level).
//
// The level is written in a working folder made by mrPrepareWorkFolder (a copy of the data): its
// classes under "Data/Design/", the mission "Data/Design/Mission/mission_scale.mis" and the level
// saved from it, "mission_scale.level" and ".grid" beside it. The units' orders are not part of a
// level: they are given once it is loaded (lgMissionScaleOrders). Main thread only; the working
// folder must be the current folder.
#include "tools/missionrun/mrMissionRun.h"

#include <string>
#include <vector>

inline constexpr const char* lgMISSION_SCALE_LEVEL = "Data\\Design\\Mission\\mission_scale.level";

struct lgMissionScaleCounts
{
    int32_t gridSide = 0;
    int32_t buildings = 0, rooms = 0, doors = 0, windows = 0;
    int32_t hotPoints = 0, burning = 0, smokePoints = 0;
    int32_t units = 0, civilians = 0;
};

// What a level of the scale holds (the same arithmetic the writer follows).
lgMissionScaleCounts lgMissionScaleCountsFor(double scale);

// Writes the classes, the mission and the level in the current folder and loads the level back; false
// with the reason in error.
bool lgWriteMissionScale(double scale, std::string& error);

// The units' orders, every one at step 0: firemen attack the burning points near them or water a
// room, vehicles drive across the level.
std::vector<mrOrder> lgMissionScaleOrders(double scale);
