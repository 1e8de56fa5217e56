#pragma once
// The route search over the route graph: AStar<spPathNode*> follows a node's outgoing links, never
// enters the muted node nor a strap node whose kind shares no bit with the walker's strap mask, costs
// a link with the sector route calculator's GetLinkCost and estimates with the Manhattan distance of
// the positions (height ignored).
#include "SIMU/SimuPath/AStar.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"

#include <cmath>

// What the route search needs to know of its user.
struct spRouteSearchUser
{
    const spSectorRouteCalculator* calculator;
    const spCoPath* path;
};

template <>
struct AStarTraits<spPathNode*>
{
    using User = const spRouteSearchUser*;
    static size_t LinkCount(spPathNode* n) { return n->links.size(); }
    static spPathNode* LinkTarget(spPathNode* n, size_t i) { return n->links[i]->target; }
    static bool Accept(spPathNode* t, User user)
    {
        if (t == spSectorRouteCalculator::s_GetMutedNode())
            return false;
        return t->kind == 0 || (t->kind & user->path->GetStrapMask()) != 0;
    }
    static float Cost(spPathNode* from, spPathNode* to, User user)
    {
        return user->calculator->GetLinkCost(from, to, user->path);
    }
    static float Estimate(spPathNode* n, spPathNode* goal)
    {
        return std::fabs(goal->position.x - n->position.x) + std::fabs(goal->position.y - n->position.y);
    }
};
