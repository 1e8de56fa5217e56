#pragma once
// Selects the active level of level-of-detail nodes by camera distance.
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"
#include "KXLIB/math/mmPnt3.h"

class sgActionLod : public sgIActionDepthFirst
{
public:
    explicit sgActionLod(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}
    void SetCameraPosition(const mmPnt3<float>& value) { m_cameraPosition = value; } // cm
    const mmPnt3<float>& GetCameraPosition() const { return m_cameraPosition; }
    void SetSquaredScale(float value) { m_squaredScale = value; } // the square of the distance scale
    float GetSquaredScale() const { return m_squaredScale; }

private:
    mmPnt3<float> m_cameraPosition;
    float m_squaredScale = 1.0f;
};
