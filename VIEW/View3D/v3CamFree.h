#pragma once
// The free camera (index 0): a flying first-person camera for designers. The eye moves in any
// direction and the view turns around the eye; it never looks down more steeply than 80 degrees.
// Locked (during a cinematic), it ignores its moves, turns and zoom.
#include "VIEW/View3D/v3Camera.h"

class v3CamFree : public v3Camera
{
public:
    static constexpr float MAX_PITCH_DEG = 80.0f;

    // The base section, then "FREE": RotationSpeed (stored x 0.001) and InvertMouse.
    void LoadConfig(weConfigINI& config) override;
    void MoveSide(float d) override;
    void MoveForward(float d) override; // along the view direction, not flattened
    bool RotateH(float d) override;     // the target turns about the eye; the locked flag when locked
    void RotateV(float d) override;
    void Zoom(float d) override;        // along the camera's own up axis (in: down)
    void Update(const cglSFrameInfo& frame) override; // the pitch limit, then the glide
    bool Serialize(kxStreamIO& stream, uint32_t version) override; // an empty block: no view saved
    void GoToEntity(uint32_t uid) override;      // on the entity, looking along its -y axis
    void TeleportToEntity(uint32_t uid) override;

    float RotationSpeed = 5.0f; // radians per unit of turn amount (x 0.001 when loaded)
    uint8_t InvertMouse = 1;

private:
    mmPnt3<float> CameraUp() const; // cross(V, normalise(up x V)) of the destination camera
};
