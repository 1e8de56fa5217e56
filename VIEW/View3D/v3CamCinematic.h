#pragma once
// The cinematic camera (index 6): placed by mission scripts on way-point entities, at once or in a
// timed straight move from its present view to the way-point's view (the eye on the entity, looking
// 1000 cm along its -y axis). The player cannot move it.
#include "VIEW/View3D/v3Camera.h"

class v3CamCinematic : public v3Camera
{
public:
    void MoveSide(float) override {}
    void MoveForward(float) override {}
    void Update(const cglSFrameInfo& frame) override; // the timed move (game time), then the glide
    void GoToEntity(uint32_t uid) override;           // the destination becomes the way-point's view
    void TeleportToEntity(uint32_t uid) override;     // the same without glide

    // From the displayed view to the way-point's view in duration seconds of game time (0: the
    // fields are set, no move runs). Nothing when the entity or its position is missing.
    void SetToWayPoint(uint32_t uid, float duration);
    // The construction view and projection, every move field 0.
    void ResetView();

    float GetMoveDuration() const { return m_duration; } // 0: no move under way

private:
    static bool WayPointView(uint32_t uid, mmPnt3<float>& eye, mmPnt3<float>& target);

    mmPnt3<float> m_startTarget{0.0f, 0.0f, 0.0f};
    mmPnt3<float> m_startEye{0.0f, 0.0f, 0.0f};
    mmPnt3<float> m_endEye{0.0f, 0.0f, 0.0f};
    mmPnt3<float> m_endTarget{0.0f, 0.0f, 0.0f};
    float m_startTime = 0.0f; // s of game time; 0 until the move's first update
    float m_duration = 0.0f;  // s
};
