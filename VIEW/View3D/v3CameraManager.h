#pragma once
// The camera manager of the 3D view: owns every camera and decides which one is current. Fixed
// slots 0 free, 1 development, 2 play, 3 selection target, 4 pursuit, 5 track, 6 cinematic; slot 7
// stands for a dynamic pursuit camera chosen by name. It loads the cameras' ".cfg" files from
// "Data/Design/Camera", routes the ten camera key actions, the wheel, the middle-button drag and
// edge scrolling to the current camera (pushing the interface events 18 moved, 19 rotated and 20
// zoomed), updates the current camera once a frame, and saves the camera state with the game. The
// main interface creates it; it is also found through a global pointer. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/View3D/v3CamCinematic.h"
#include "VIEW/View3D/v3CamFree.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CamPlayDev.h"
#include "VIEW/View3D/v3CamPursuit.h"
#include "VIEW/View3D/v3CamSelectionTarget.h"
#include "VIEW/View3D/v3CamTrack.h"

#include <cstdint>
#include <memory>
#include <vector>

class ckKeyMapper;
class swSimuManager;
class vbaServices;
struct T_MO_INPUT_STATE;

// The camera key actions, in the order of their callbacks.
enum v3EKeyAction : int32_t
{
    v3KEY_LEFT = 0,
    v3KEY_RIGHT,
    v3KEY_UP,
    v3KEY_DOWN,
    v3KEY_ROTATE_LEFT,
    v3KEY_ROTATE_RIGHT,
    v3KEY_ROTATE_UP,
    v3KEY_ROTATE_DOWN,
    v3KEY_ZOOM_IN,
    v3KEY_ZOOM_OUT,
    v3KEY_ACTION_COUNT,
};

class v3CameraManager
{
public:
    static constexpr int32_t CAMERA_COUNT = 7; // fixed cameras chosen by number: 0 to 6
    static constexpr int32_t SLOT_COUNT = 8;   // with slot 7, a dynamic camera chosen by name
    static constexpr int32_t FREE_INDEX = 0;
    static constexpr int32_t DEV_INDEX = 1;
    static constexpr int32_t PLAY_INDEX = 2;
    static constexpr int32_t SELECTION_INDEX = 3;
    static constexpr int32_t PURSUIT_INDEX = 4;
    static constexpr int32_t TRACK_INDEX = 5;
    static constexpr int32_t CINEMATIC_INDEX = 6;
    static constexpr int32_t DYNAMIC_INDEX = 7;
    static constexpr float MAX_FRAME_TIME = 0.2f; // s: the amounts of one update never exceed this frame
    static constexpr float MOVE_FACTOR = 1500.0f; // cm/s
    static constexpr float ROTATE_FACTOR = 1000.0f;
    static constexpr float ZOOM_FACTOR = 1500.0f;
    static constexpr float WHEEL_FACTOR = 0.2f; // zoom amount per unit of wheel delta (120 a notch)
    static constexpr uint8_t BLOCK_VERSION = 2;
    static constexpr int32_t EVENT_CAMERA_MOVE = 18; // interface events pushed with a null payload
    static constexpr int32_t EVENT_CAMERA_ROTATE = 19;
    static constexpr int32_t EVENT_CAMERA_ZOOM = 20;
    static constexpr const char* CAMERA_FOLDER = "Data/Design/Camera";

    v3CameraManager();  // no camera yet (Init makes them), camera 0 the index; becomes the global manager
    ~v3CameraManager(); // Release; clears the global pointer when it is this one
    v3CameraManager(const v3CameraManager&) = delete;
    v3CameraManager& operator=(const v3CameraManager&) = delete;

    static v3CameraManager* s_GetInstance() { return s_instance; } // null when none exists
    // True exactly while camera 2 is current (the level display reads it).
    static bool s_IsPlayCameraActive() { return s_PlayCameraActive; }

    // Keeps both (either may be null: no key bindings, events to the global services), binds the ten
    // key actions, creates the cameras once, loads their files and makes camera 1 current. True.
    bool Init(ckKeyMapper* keys, vbaServices* services);
    // Unbinds the key actions, clears the explosion listener and forgets the key mapper.
    void Release();
    // Mission start: the cinematic camera back to its first view with its file read again, then
    // every fixed camera's Reset.
    void Reset();
    // Once a frame: the frame time (capped at 0.2 s) for the amounts, the held keys cleared, the
    // current camera's update, the sound listener, edge scrolling (full screen only).
    void Update(const cglSFrameInfo& frame);
    // A mouse move or wheel turn over the 3D view: the wheel zooms (delta x 0.2, event 20); with the
    // middle button held, horizontal motion turns (event 19) and vertical motion tilts.
    void UpdateMouse(const T_MO_INPUT_STATE& input);
    // The fixed files in index order (a missing one reported, its camera keeping its defaults), then
    // the dynamic cameras.
    void LoadConfigs();
    // The ".cfg" files under the folder in sorted path order: every one whose title does not begin
    // with "camera" (any case) and whose [CAMERA] Type is "dynamic" (exactly) becomes a dynamic
    // pursuit camera named by its title. The previous dynamic cameras are freed.
    void LoadDynamicCameras(const char* folder = CAMERA_FOLDER);

    // Makes camera index (0 to 6), or with index 7 the dynamic camera of that name (any case),
    // current: the old camera's Leave, the new one's Enter, the previous view copied in when keepView
    // and the new camera's KeepView are set (not from the track or a dynamic camera), then its
    // OnActivated. False, the current camera kept, for an index outside 0 to 7 or an unknown name
    // (both reported).
    bool SetCamera(int32_t index, const char* name, bool keepView);
    int32_t GetCurrentIndex() const { return m_currentIndex; }
    const kxString& GetCurrentName() const { return m_currentName; } // empty unless a dynamic camera

    v3Camera* GetCamera(int32_t index) const; // fixed slot 0 to 6; null outside or before Init
    v3Camera* GetCurrentCamera() const { return m_current; }
    v3CamFree* GetFreeCamera() const;
    v3CamPlayDev* GetDevCamera() const;
    v3CamPlay* GetPlayCamera() const;
    v3CamSelectionTarget* GetSelectionTargetCamera() const;
    v3CamPursuit* GetPursuitCamera() const;
    v3CamCinematic* GetCinematicCamera() const;
    const std::vector<std::unique_ptr<v3CamPursuitDynamic>>& GetDynamicCameras() const { return m_dynamic; }
    // The play-kind cameras find the level ground through the simulation manager (null: none).
    void SetSimuManager(swSimuManager* simu);

    // The save block: BEGIN, version 2, the play, free and development cameras' blocks, the
    // selection-target camera's (version 2 on), the current index (0 to 3; any other written as
    // 2), END. Read, the index goes to SetCamera without keep-view. False when the stream ended.
    bool Serialize(kxStreamIO& stream, uint32_t version);

    void SetEdgeScrolling(bool enabled) { m_edgeScrolling = enabled ? 1 : 0; }
    bool GetEdgeScrolling() const { return m_edgeScrolling != 0; }
    float GetFrameTime() const { return m_frameTime; }
    uint32_t GetHeldActions() const { return m_held; }
    // Key callbacks received per action (whether or not they moved the camera).
    uint32_t GetKeyCalls(v3EKeyAction action) const { return m_keyCalls[action]; }
    // Edge scrolling for the mouse at (x, y) on a screen of width x height pixels; true when it
    // moved the camera.
    bool EdgeScroll(int32_t x, int32_t y, int32_t width, int32_t height);

    // The ten key actions (key code: ignored; manager: the camera manager).
    static void s_OnCamLeft(uint32_t key, void* manager);
    static void s_OnCamRight(uint32_t key, void* manager);
    static void s_OnCamUp(uint32_t key, void* manager);
    static void s_OnCamDown(uint32_t key, void* manager);
    static void s_OnCamRotateLeft(uint32_t key, void* manager);
    static void s_OnCamRotateRight(uint32_t key, void* manager);
    static void s_OnCamRotateUp(uint32_t key, void* manager);
    static void s_OnCamRotateDown(uint32_t key, void* manager);
    static void s_OnCamZoomIn(uint32_t key, void* manager);
    static void s_OnCamZoomOut(uint32_t key, void* manager);

private:
    void KeyAction(v3EKeyAction action);
    void PushEvent(int32_t type);
    void CreateCameras();

    int32_t m_currentIndex = 0;
    uint8_t m_edgeScrolling = 1;
    // Capped from the start: a key action before the first update moves by one capped frame, not by
    // the 200 seconds an uncapped first value would give (a jump far off the level).
    float m_frameTime = MAX_FRAME_TIME;
    uint32_t m_held = 0;
    std::vector<std::unique_ptr<v3Camera>> m_fixed; // SLOT_COUNT slots once made; slot 7 stays empty
    v3Camera* m_current = nullptr;
    ckKeyMapper* m_keys = nullptr;
    vbaServices* m_services = nullptr;
    std::vector<std::unique_ptr<v3CamPursuitDynamic>> m_dynamic;
    swSimuManager* m_simu = nullptr;
    kxString m_currentName;
    uint32_t m_keyCalls[v3KEY_ACTION_COUNT] = {};

    static inline v3CameraManager* s_instance = nullptr;
    static inline bool s_PlayCameraActive = false;
};
