#pragma once
// The picking of heights under a point: the ray enters only the quadtree cells whose rectangle holds
// the ray origin's x and y, passes through visible graphics and actors without testing them, and
// reports the triangles of visible meshes. The world display makes the one process-wide instance.
#include "KXLIB/SceneGraph/sgActionPicking.h"

class geActionVerticalPicking : public sgActionPicking
{
public:
    static constexpr int32_t MAX_CLASS_ID = 42;

    geActionVerticalPicking(); // an empty table for ids 0 to 42, filled by geRegisterSceneClasses

    // The process-wide instance (null until the display makes one; not owned here).
    static geActionVerticalPicking* s_Get() { return s_instance; }
    static void s_Set(geActionVerticalPicking* instance) { s_instance = instance; }

    // A visible mesh: its triangles, without the view test, impacts added; a hidden one: no descent.
    static bool MeshPicking(sgINode& node, sgIActionDepthFirst& action);
    // An actor is passed through unless hidden; it is never a hit itself.
    static bool ActorPicking(sgINode& node, sgIActionDepthFirst& action);

private:
    static geActionVerticalPicking* s_instance;
};

class sgActionCtrl;
// Writes the game's node classes into a scene's actions (a controller for ids 0 to 42) and the tables
// of the vertical and links picking actions (those that exist): the callbacks of the base, quadtree
// cell, fire, unit, item, marker and rope classes and their parents' entries. A second call writes
// the same entries again.
void geRegisterSceneClasses(sgActionCtrl& controller);
// Callbacks shared by several classes: never a hit, children not searched; drawn without any test.
bool geActionRejectPicking(sgINode& node, sgIActionDepthFirst& action);
bool geActionAlwaysDraw(sgINode& node, sgIActionDepthFirst& action);
