#pragma once
// The cinematic camera (slot 6): placed by mission scripts on way-point entities, reaching each in
// the time given. What exists so far is the placement; the travel comes with the 3D view.
#include "VIEW/View3D/v3Camera.h"

class v3CamCinematic : public v3Camera
{
public:
    v3CamCinematic() : v3Camera(true) {}

    // Goes to the way-point entity (its pose), arriving after time seconds; nothing when the entity
    // or its position is missing.
    void SetToWayPoint(uint32_t uid, float time);
    float GetTravelTime() const { return m_travelTime; }

private:
    float m_travelTime = 0.0f;
};
