#pragma once
// The play camera: the camera the player steers over the level. What exists so far is what the game
// frame sets on it: its limits from the mission settings' CAMERA group and its move to an entity (the
// mission's start camera). Positions in cm, angles in radians.
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class v3CamPlay
{
public:
    v3CamPlay() = default;

    // Moves the camera to the entity with the entity's orientation: its position and heading become
    // the entity's pose (the grid position component's, 0xA000 or 0xA001). False, the camera
    // unchanged, when no entity has that unique id or it has no position.
    bool MoveToEntity(uint32_t uid);

    float minAltitude = 0.0f;     // cm
    float maxAltitude = 0.0f;     // cm
    float maxJumpDistance = 0.0f; // cm
    bool followGround = false;    // the camera keeps its height above the ground
    float groundHeight = 0.0f;    // cm

    const mmPnt3<float>& GetPosition() const { return m_position; }
    const mmPnt3<float>& GetRotation() const { return m_rotation; }

private:
    mmPnt3<float> m_position{0.0f, 0.0f, 0.0f};
    mmPnt3<float> m_rotation{0.0f, 0.0f, 0.0f};
};
