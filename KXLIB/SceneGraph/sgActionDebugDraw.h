#pragma once
// Debug drawing of visible graphics (spheres, boxes) and lights.
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"

struct sgDebugDrawParams;

class sgActionDebugDraw : public sgIActionDepthFirst
{
public:
    explicit sgActionDebugDraw(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}
    void SetParams(sgDebugDrawParams* value) { m_params = value; } // what to draw and the drawer; not owned
    sgDebugDrawParams* GetParams() const { return m_params; }

private:
    sgDebugDrawParams* m_params = nullptr;
};
