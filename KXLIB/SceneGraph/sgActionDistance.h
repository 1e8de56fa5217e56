#pragma once
// The render list's priority: the distance (cm) from the camera to a graphic's world sphere centre.
// Graphic (4): hidden -1 and its subtree skipped; not renderable -1; in view the distance; children
// evaluated. Dummy (24): 0. Actor (9): hidden -1 and skipped; in view the distance, else -1 and
// its children skipped.
#include "KXLIB/SceneGraph/sgIActionPriority.h"
#include "KXLIB/math/mmPnt3.h"

class sgActionDistance : public sgIActionPriority
{
public:
    explicit sgActionDistance(int32_t maxClassId) : sgIActionPriority(maxClassId) {}

    void SetCameraPosition(const mmPnt3<float>& position) { m_camera = position; } // cm
    const mmPnt3<float>& GetCameraPosition() const { return m_camera; }

    static bool GraphicDistance(float& value, sgINode& node, sgIActionPriority& action);
    static bool DummyDistance(float& value, sgINode& node, sgIActionPriority& action);
    static bool ActorDistance(float& value, sgINode& node, sgIActionPriority& action);

private:
    mmPnt3<float> m_camera;
};
