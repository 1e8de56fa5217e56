/*
 * Fills a camera record from a file, from the node and its target, and from roll and field of view
 * controllers. Within a frame EvalController has to come before Update for its values to be in the
 * record when Apply runs.
 */
#include "KXLIB/SceneObject/sgCamera.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Motion/motController.h"

bool sgCamera::Load(const kxString& path)
{
    kxFile file(path, "rb");
    if (!file.IsOpen())
    {
        kxERROR(kxERR_ASSERT, "kxFile CameraFile(_Filename<%s>, \"rb\");", path.GetText());
        return false;
    }
    (void)m_camera.Serialize(file); // a short file leaves the fields it lacks as they were
    file.Close();
    return true;
}

void sgCamera::Update()
{
    m_camera.position = GetWorldPosition();
    // With no target node the record's last target point stays in use.
    if (m_target)
        m_camera.target = m_target->GetWorldPosition();
    m_camera.Apply();
}

void sgCamera::SetController(const std::shared_ptr<motController>& controller)
{
    // Null detaches nothing; ClearController does that.
    if (!controller)
        return;
    if (controller->GetKind() == motCONTROLLER_FLOAT1)
        m_rollController = controller;
    else if (controller->GetKind() == motCONTROLLER_FLOAT2)
        m_fovController = controller;
    else
        sgNode::SetController(controller);
}

void sgCamera::EvalController()
{
    sgNode::EvalController();
    if (m_fovController)
        m_camera.fov = m_fovController->GetValue();
    if (m_rollController)
        m_camera.roll = m_rollController->GetValue();
}

void sgCamera::ClearController()
{
    // Roll and field of view keep the values last evaluated.
    sgNode::ClearController();
    m_rollController.reset();
    m_fovController.reset();
}
