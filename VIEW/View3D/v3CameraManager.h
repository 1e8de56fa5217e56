#pragma once
// The camera manager of the 3D view: its cameras by index (0 to 6) or by name, the one active now,
// and the play camera. The main interface creates it with itself; it is also found through a global
// pointer. What exists so far is the choice of the active camera and the play camera's settings.
// Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/View3D/v3CamPlay.h"

#include <cstdint>

class v3CameraManager
{
public:
    static constexpr int32_t CAMERA_COUNT = 7; // indexes 0 to 6

    v3CameraManager();  // camera 0 active; becomes the global camera manager
    ~v3CameraManager(); // clears the global pointer when it is this one
    v3CameraManager(const v3CameraManager&) = delete;
    v3CameraManager& operator=(const v3CameraManager&) = delete;

    static v3CameraManager* s_GetInstance() { return s_instance; } // null when none exists

    v3CamPlay* GetPlayCamera() { return &m_playCamera; }
    // Activates camera index (0 to 6) when name is null or empty, else the extra camera of that name.
    // The third argument is the activation flag the callers pass (1). False, nothing changed, for an
    // index out of range.
    bool SetCamera(int32_t index, const char* name, int32_t flag);
    int32_t GetCurrentIndex() const { return m_currentIndex; }
    const kxString& GetCurrentName() const { return m_currentName; } // empty for an indexed camera

private:
    v3CamPlay m_playCamera;
    int32_t m_currentIndex = 0;
    kxString m_currentName;

    static inline v3CameraManager* s_instance = nullptr;
};
