#pragma once
// The play camera (slot 2): the camera the player steers over the level. It looks at a ground point
// (its target) from its eye position; the offset between them is its viewing offset. Its limits
// come from the mission settings' CAMERA group. Positions in cm, angles in radians.
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "VIEW/View3D/v3Camera.h"

#include <cstdint>

class v3CamPlay : public v3Camera
{
public:
    v3CamPlay() : v3Camera(true) {}

    // The mission's start camera: the eye and its turn become the entity's pose (the grid position
    // component's, 0xA000 or 0xA001), the target the entity's ground point. False, the camera
    // unchanged, when no entity has that unique id or it has no position.
    bool MoveToEntity(uint32_t uid);
    // Looks at the entity's ground point from that distance, turned to the entity's heading
    // (FullTeleport); the third value is not used. Nothing when the entity or its position is missing.
    void MoveToEntity(uint32_t uid, float distance, float unused);
    // Teleport to the entity's ground point; nothing when the entity or its position is missing.
    void CenterOnEntity(uint32_t uid);
    // Looks at the ground point (x, y), keeping the viewing offset.
    void Teleport(float x, float y);
    // Looks at the ground point (x, y) from distance cm, the eye behind the point along the heading
    // angle (0 looks along +x) at the present pitch (45 degrees when the offset is flat or empty).
    void FullTeleport(float x, float y, float distance, float angle);
    void KeyStep(v3EKeyAction action) override; // the target moves with the eye

    float minAltitude = 0.0f;     // cm
    float maxAltitude = 0.0f;     // cm
    float maxJumpDistance = 0.0f; // cm
    bool followGround = false;    // the camera keeps its height above the ground
    float groundHeight = 0.0f;    // cm

    const mmPnt3<float>& GetTarget() const { return m_target; }

    static constexpr float RENDER_PITCH_DEG = 20.0f; // the view looks this far below the horizon
    static constexpr float RENDER_FOV_DEG = 40.0f;   // horizontal
    static constexpr float RENDER_NEAR = 10.0f;      // cm
    static constexpr float RENDER_FAR = 200000.0f;   // cm
    // The camera the display draws the level with: the eye at the camera's position, looking along
    // its heading RENDER_PITCH_DEG below the horizon, up +z. The display sets its aspect.
    mgCamera* GetRenderCamera();

private:
    mmPnt3<float> m_target{0.0f, 0.0f, 0.0f};
    mgCamera m_render;
};
