#pragma once
// The camera manager of the 3D view: eight camera slots (0 free, 1 developer play, 2 play,
// 3 selection target, 4 pursuit, 5 tracking, 6 cinematic, 7 the named extra camera), the one
// current now, and the camera key actions. The main interface creates it with itself; it is also
// found through a global pointer. What exists so far is the choice of the current camera, the
// cameras' poses and inertia, and the key actions' steps. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/View3D/v3CamCinematic.h"
#include "VIEW/View3D/v3CamPlay.h"

#include <cstdint>
#include <memory>

class v3CameraManager
{
public:
    static constexpr int32_t CAMERA_COUNT = 7; // indexes chosen by number: 0 to 6
    static constexpr int32_t SLOT_COUNT = 8;   // with slot 7, the named extra camera
    static constexpr int32_t PLAY_INDEX = 2;
    static constexpr int32_t CINEMATIC_INDEX = 6;

    v3CameraManager();  // camera 0 current; becomes the global camera manager
    ~v3CameraManager(); // clears the global pointer when it is this one
    v3CameraManager(const v3CameraManager&) = delete;
    v3CameraManager& operator=(const v3CameraManager&) = delete;

    static v3CameraManager* s_GetInstance() { return s_instance; } // null when none exists

    v3CamPlay* GetPlayCamera() { return &m_playCamera; }                // slot 2
    v3CamCinematic* GetCinematicCamera() { return &m_cinematicCamera; } // slot 6
    v3Camera* GetCamera(int32_t index);                                 // null outside 0 to 6
    v3Camera* GetCurrentCamera() { return GetCamera(m_currentIndex); }
    // Makes camera index (0 to 6) current when name is null or empty, else the extra camera of that
    // name. The third argument is the keep-view flag the callers pass (1). False, nothing changed,
    // for an index out of range.
    bool SetCamera(int32_t index, const char* name, int32_t flag);
    int32_t GetCurrentIndex() const { return m_currentIndex; }
    const kxString& GetCurrentName() const { return m_currentName; } // empty for an indexed camera

    // The camera key actions (value: ignored; manager: the camera manager): one step of the current
    // camera's action each.
    static void s_OnCamLeft(int32_t value, void* manager);
    static void s_OnCamRight(int32_t value, void* manager);
    static void s_OnCamUp(int32_t value, void* manager);
    static void s_OnCamDown(int32_t value, void* manager);
    static void s_OnCamRotateLeft(int32_t value, void* manager);
    static void s_OnCamRotateRight(int32_t value, void* manager);
    static void s_OnCamRotateUp(int32_t value, void* manager);
    static void s_OnCamRotateDown(int32_t value, void* manager);

private:
    static void KeyAction(void* manager, v3EKeyAction action);

    v3Camera m_freeCamera{true};
    v3Camera m_devPlayCamera{true};
    v3CamPlay m_playCamera;
    v3Camera m_targetCamera{false};
    v3Camera m_pursuitCamera{true};
    v3Camera m_trackingCamera{false};
    v3CamCinematic m_cinematicCamera;
    int32_t m_currentIndex = 0;
    kxString m_currentName;

    static inline v3CameraManager* s_instance = nullptr;
};
