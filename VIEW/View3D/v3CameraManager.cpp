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
