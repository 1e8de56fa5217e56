#pragma once
// The game's picking action, one process-wide instance shared by every picker (the ground picker of
// the simulation among them). Quadtree cells are entered when the ray origin lies over them
// (vertical picking); a visible graphic node is hit where the ray enters its local box, the hit
// point and the face normal being given in the node's own space. Hidden graphics are skipped with
// their subtrees.
#include "KXLIB/SceneGraph/sgActionPicking.h"

class sgGraphic;

class geActionLinksPicking : public sgActionPicking
{
public:
    static constexpr int32_t MAX_CLASS_ID = 41; // the game's classes go up to 41

    geActionLinksPicking(); // callbacks for the graphic classes and the quadtree cells
    static geActionLinksPicking& s_GetInstance();

    // The ray test of a graphic node's local box: the ray is taken into the node's space; a box that
    // the ray enters at a parameter t >= 0 gives the entry point and the outward normal of the entry
    // face. False for a missing box (all corners 0), a box the ray misses or one it starts inside.
    static bool IntersectLocalBox(sgGraphic& node, const mmPnt3<float>& origin, const mmPnt3<float>& direction,
                                  mmPnt3<float>& point, mmPnt3<float>& normal);

private:
    static bool PickGraphic(sgINode& node, sgIActionDepthFirst& action);
};
