/*
 * Empties and frees a path request's work record; the destructor and the constructor in the header
 * both run the same Reset.
 */
#include "SIMU/SimuPath/spDataPath.h"

#include "SIMU/SimuPath/spPathNode.h"

spDataPath::~spDataPath()
{
    Reset();
}

void spDataPath::Reset()
{
    delete startNode;
    delete goalNode;
    startNode = nullptr;
    goalNode = nullptr;
    // Holds raw pointers, also to the two nodes just deleted; other route nodes are not freed
    // here.
    route.clear();
    strapGroups.clear();
    routeCursor = 0;
    leg.clear();
    cellCursor = 0;
    replanIndex = -1;
    goalReached = false;
    longStep = false;
    legGoalX = legGoalY = 0;
    sectors.clear();
    mode = spMODE_UNSET;
    kind = spKIND_UNSET;
    strapReached = false;
    strapRouteIndex = -1;
    costSet = nullptr;
    startX = startY = goalX = goalY = 0;
    startSector = goalSector = 0;
}
