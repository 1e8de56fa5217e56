#pragma once
// The path component (type 0xCB00) of a moving unit. So far only the vehicle's current speed and its
// "ForwardSpeed", which a fire station uses to start a vehicle at full speed when it appears.
#include "WORLD/WorldEntity/weComponent.h"

class spCoPath : public weComponent
{
public:
    spCoPath() = default;

    float GetCurrentSpeed() const { return m_currentSpeed; } // centimetres per second
    void SetCurrentSpeed(float cmPerSecond) { m_currentSpeed = cmPerSecond; }
    float GetForwardSpeed() const { return m_forwardSpeed; } // "ForwardSpeed", metres per second
    void SetForwardSpeed(float metresPerSecond) { m_forwardSpeed = metresPerSecond; }
    // The vehicle runs at full speed at once: current speed = ForwardSpeed x 100.
    void StartAtFullSpeed() { m_currentSpeed = m_forwardSpeed * 100.0f; }

private:
    float m_currentSpeed = 0.0f;
    float m_forwardSpeed = 0.0f;
};
