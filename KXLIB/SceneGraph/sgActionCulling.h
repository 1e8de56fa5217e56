#pragma once
// Tests the world bounding spheres of graphics against a camera frustum and stores the answer in
// each graphic's in-view byte, which the distance action and the drawing callbacks read.
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"
#include "KXLIB/math/mmFrustum.h"

class sgActionCulling : public sgIActionDepthFirst
{
public:
    explicit sgActionCulling(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}

    void SetFrustum(const mmFrustum& frustum) { m_frustum = frustum; } // copied
    const mmFrustum& GetFrustum() const { return m_frustum; }
    // The callback of the node's class (true, descend, without one); with cull tracing on, one trace
    // line per node and the visit counted.
    bool Action(sgINode& node) override;

    // Graphic culling (class 4): a hidden graphic answers false and keeps its old in-view byte; any
    // other gets in view = the frustum holds its world sphere (touching counts) and answers true.
    static bool CullGraphic(sgINode& node, sgIActionDepthFirst& action);
    // Tree culling (class 23): with the tree controller's trees hidden the node leaves the view and
    // the traversal goes on; otherwise the graphic culling.
    static bool CullSpeedTree(sgINode& node, sgIActionDepthFirst& action);

private:
    mmFrustum m_frustum;
};
