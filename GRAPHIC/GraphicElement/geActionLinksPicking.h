#pragma once
// The picking action of whole models: it passes through graphics and actors that are not hidden
// without testing them and reports the triangles of every mesh it reaches, shown or hidden. It has
// no quadtree entry, so it enters every cell. geRayPickActor casts its rays with it; the world display
// makes the one process-wide instance and geRegisterSceneClasses fills its table.
#include "KXLIB/SceneGraph/sgActionPicking.h"

class geActionLinksPicking : public sgActionPicking
{
public:
    static constexpr int32_t MAX_CLASS_ID = 42;

    geActionLinksPicking(); // an empty table for ids 0 to 42

    // The process-wide instance (null until the display makes one; not owned here).
    static geActionLinksPicking* s_Get() { return s_instance; }
    static void s_Set(geActionLinksPicking* instance) { s_instance = instance; }

    // A mesh, shown or not: its triangles (bounding-sphere pre-test first), the hit's impact added.
    static bool MeshPicking(sgINode& node, sgIActionDepthFirst& action);

private:
    static geActionLinksPicking* s_instance;
};
