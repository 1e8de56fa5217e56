#pragma once
// The selection-target camera (index 3): each frame its look-at point goes to the selected unit, or
// to the middle of the selected units, and the player turns and moves the eye around that point.
// The camera manager gives it the interface selection (unique ids) and the left button's state.
#include "VIEW/View3D/v3Camera.h"

#include <vector>

class v3CamSelectionTarget : public v3Camera
{
public:
    static constexpr uint8_t BLOCK_VERSION = 1;

    void LoadConfig(weConfigINI& config) override; // the base, then "SEL_TARGET" MaxVerticalAngle
    void MoveSide(float d) override;    // with a selection the eye circles it
    void MoveForward(float d) override; // with a selection the eye nears it, never past it
    bool RotateH(float d) override;     // about the vertical through the target
    void RotateV(float d) override;     // over the target, never past the top
    void Zoom(float d) override;        // along the view, stopped before the near plane
    void Update(const cglSFrameInfo& frame) override;
    bool Serialize(kxStreamIO& stream, uint32_t version) override; // BEGIN, 1, the base block, END

    void SetSelection(const std::vector<uint32_t>& uids) { m_selection = uids; }
    const std::vector<uint32_t>& GetSelection() const { return m_selection; }
    void SetLeftButtonHeld(bool held) { m_leftHeld = held; }

    float MaxVerticalAngle = 89.5f; // degrees

private:
    // Whether (target - newEye) and (target - eye), in x and y, point the same way.
    bool SameSide(const mmPnt3<float>& newEye) const;

    std::vector<uint32_t> m_selection;
    bool m_leftHeld = false;
};
