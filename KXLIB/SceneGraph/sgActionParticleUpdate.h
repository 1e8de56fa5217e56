#pragma once
// Advances particle systems by a frame time.
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"

class sgActionParticleUpdate : public sgIActionDepthFirst
{
public:
    explicit sgActionParticleUpdate(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}
    void SetFrameTime(float value) { m_frameTime = value; } // the frame's time, milliseconds
    float GetFrameTime() const { return m_frameTime; }
    void SetCurrentTime(double value) { m_currentTime = value; } // the current time
    double GetCurrentTime() const { return m_currentTime; }

private:
    float m_frameTime = 0.0f;
    double m_currentTime = 0.0;
};
