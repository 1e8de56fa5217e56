#pragma once
// The development camera (index 1): an orbit camera without ground tests that looks at the plane
// z = -100, current when the camera manager starts; the base of the play camera.
#include "VIEW/View3D/v3Camera.h"

class v3CamPlayDev : public v3Camera
{
public:
    static constexpr uint8_t BLOCK_VERSION = 1;
    static constexpr float TARGET_PLANE_Z = -100.0f; // cm

    bool RotateH(float d) override; // the eye turns about the vertical through the target
    void RotateV(float d) override; // the eye turns over the target about the side axis
    void Zoom(float d) override;    // along the view, stopped before the near plane, eye z in the altitude band
    void Update(const cglSFrameInfo& frame) override;
    // BEGIN, version 1, the base block, END.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // On the entity, looking along its -y axis down to the plane z = -100; nothing when that axis
    // does not point down (z >= -0.01).
    void GoToEntity(uint32_t uid) override;
    void TeleportToEntity(uint32_t uid) override;

protected:
    bool SerializeDev(kxStreamIO& stream); // the block above
};
