#pragma once
// The work record of one live path request, created by the path calculator when the request is
// accepted and deleted when the path ends: the sector route (route nodes from start to goal), the
// current leg of cells, the cursors of the walk and the sectors the cell search may enter.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class sbCellManager;
struct sbCell;
struct spCostSet;
struct spPathNode;

// One cell of a leg.
struct spCellNode
{
    uint16_t x = 0;
    uint16_t y = 0;
    sbCell* cell = nullptr; // null outside the grid
};

enum spEPathKind : int32_t
{
    spKIND_PERSON = 0,  // firemen and civilians: the human layer
    spKIND_VEHICLE = 1, // fire vehicles: the vehicle layer
    spKIND_UNSET = 255,
};

enum spEPathMode : int32_t
{
    spMODE_PEOPLE = 1,
    spMODE_VEHICLE = 3,
    spMODE_UNSET = 255,
};

struct spDataPath
{
    spDataPath() { Reset(); }
    ~spDataPath(); // Reset
    spDataPath(const spDataPath&) = delete;
    spDataPath& operator=(const spDataPath&) = delete;

    // Frees the start and goal nodes, empties the route, the leg and the sector lists, cursors 0,
    // replan index -1, flags cleared, mode and kind unset, cells (0, 0).
    void Reset();

    spPathNode* startNode = nullptr; // owned: the request's start node S, with its temporary links
    spPathNode* goalNode = nullptr;  // owned: the goal node G
    kxVector<spPathNode*> route;      // S, portal and strap nodes, G
    kxVector<uint8_t> strapGroups;    // one per route node: 0, or the number shared by a strap's two ends
    int32_t routeCursor = 0;          // route node at which the current leg starts
    kxVector<spCellNode> leg;         // cells of the current leg, start first
    int32_t cellCursor = 0;           // index of the next leg cell to walk to
    int32_t replanIndex = -1;         // leg index after which the next leg is computed early; -1 none
    bool goalReached = false;         // the current leg ends at the goal cell
    bool longStep = false;            // the current step is diagonal
    int32_t legGoalX = 0, legGoalY = 0;
    kxVector<uint32_t> sectors;       // sectors the cell search may enter, ascending
    int32_t mode = spMODE_UNSET;
    int32_t kind = spKIND_UNSET;
    bool strapReached = false;        // the current leg ends at a strap
    int32_t strapRouteIndex = -1;     // route node index of that strap
    const spCostSet* costSet = nullptr; // the requester's current cost set
    int32_t startX = 0, startY = 0;   // start cell
    int32_t goalX = 0, goalY = 0;     // goal cell
    uint16_t startSector = 0, goalSector = 0;
    sbCellManager* grid = nullptr;
};
