#include "VIEW/View3D/v3CameraManager.h"

v3CameraManager::v3CameraManager()
{
    s_instance = this;
}

v3CameraManager::~v3CameraManager()
{
    if (s_instance == this)
        s_instance = nullptr;
}

v3Camera* v3CameraManager::GetCamera(int32_t index)
{
    v3Camera* cameras[CAMERA_COUNT] = {&m_freeCamera,    &m_devPlayCamera,  &m_playCamera,     &m_targetCamera,
                                       &m_pursuitCamera, &m_trackingCamera, &m_cinematicCamera};
    return index >= 0 && index < CAMERA_COUNT ? cameras[index] : nullptr;
}

bool v3CameraManager::SetCamera(int32_t index, const char* name, int32_t)
{
    if (name && *name)
    {
        m_currentName = name;
        return true;
    }
    if (index < 0 || index >= CAMERA_COUNT)
        return false;
    m_currentIndex = index;
    m_currentName = "";
    return true;
}

void v3CameraManager::KeyAction(void* manager, v3EKeyAction action)
{
    if (v3Camera* camera = manager ? static_cast<v3CameraManager*>(manager)->GetCurrentCamera() : nullptr)
        camera->KeyStep(action);
}

void v3CameraManager::s_OnCamLeft(int32_t, void* manager)
{
    KeyAction(manager, v3KEY_LEFT);
}
void v3CameraManager::s_OnCamRight(int32_t, void* manager)
{
    KeyAction(manager, v3KEY_RIGHT);
}
void v3CameraManager::s_OnCamUp(int32_t, void* manager)
{
    KeyAction(manager, v3KEY_UP);
}
void v3CameraManager::s_OnCamDown(int32_t, void* manager)
{
    KeyAction(manager, v3KEY_DOWN);
}
void v3CameraManager::s_OnCamRotateLeft(int32_t, void* manager)
{
    KeyAction(manager, v3KEY_ROTATE_LEFT);
}
void v3CameraManager::s_OnCamRotateRight(int32_t, void* manager)
{
    KeyAction(manager, v3KEY_ROTATE_RIGHT);
}
void v3CameraManager::s_OnCamRotateUp(int32_t, void* manager)
{
    KeyAction(manager, v3KEY_ROTATE_UP);
}
void v3CameraManager::s_OnCamRotateDown(int32_t, void* manager)
{
    KeyAction(manager, v3KEY_ROTATE_DOWN);
}
