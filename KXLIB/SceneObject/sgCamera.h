#pragma once
// A camera in the scene graph (class id 10): the camera follows the node and looks at its target
// node when it has one; kind 1 controllers drive its roll, kind 2 its field of view.
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneObject/sgNode.h"

class sgCamera : public sgNode
{
public:
    sgCamera() = default; // a default camera, no target, no controllers

    int32_t GetClassId() const override { return sgCLASS_CAMERA; }
    const char* GetClassName() const override { return "sgCamera"; }
    bool IsKindOf(int32_t classId) const override { return classId == sgCLASS_CAMERA || sgNode::IsKindOf(classId); }
    void SetController(const std::shared_ptr<motController>& controller) override;
    void EvalController() override;
    void ClearController() override;

    // Reads one camera record from a camera file; a file that does not open is reported and leaves
    // the camera as it was (false).
    bool Load(const kxString& path);
    void SetTarget(sgINode* target) { m_target = target; } // not owned
    // As a light model's, the camera record's name is the name of the node it looks at.
    const kxString& GetTargetName() const { return m_camera.GetName(); }
    bool HasTargetName() const { return !m_camera.GetName().IsEmpty(); }
    sgINode* GetTarget() const { return m_target; }
    // Position from the node, target from the target node, then the camera becomes the device's.
    void Update();

    mgCamera& GetCamera() { return m_camera; }

private:
    mgCamera m_camera;
    sgINode* m_target = nullptr;
    std::shared_ptr<motController> m_rollController; // kind 1
    std::shared_ptr<motController> m_fovController;  // kind 2
};
