#pragma once
// The game's main interface: the one object through which the rest of the program talks to the user
// interface. It owns the interface services (with the interface event stack), the view-state manager
// and the camera manager of the 3D view; the main controller switches it between menu mode and game
// mode, calls its per-frame update and render (tasks "ViewUpdate" and "ViewRender"), hands it every
// interface event it reads, and saves and loads it inside save games and level files. The application
// feeds it the main window's messages.
//
// What exists so far: the mode switches and the view states they set, the event stack's upkeep and
// the change-state requests in the update, the interface's save block, and the hook on the window
// messages. Pages, panels and widgets come with the interface. One instance (s_CreateInstance).
// Main thread only.
#include "PLATFORM/Window/plWindowMessage.h"

#include <cstdint>

class cglScheduler;
class ckKeyMapper;
class kxStreamIO;
class v3CameraManager;
class vbaServices;
class vgGameInterface;
class vwStateManager;
class wbEvent;
struct cglSFrameInfo;

class vwMainInterface
{
public:
    static constexpr uint8_t VERSION = 1; // version of the save block written

    // Modes of the interface.
    enum : int32_t
    {
        MODE_NONE = 0,
        MODE_MENU = 1,
        MODE_GAME = 2,
    };

    static constexpr const char* KEY_MAPPER_FILE = "Data/Config/KeyMapper.ini";

    // The singleton, created on the first call with its services (and their event stack), its state
    // manager (which reads the event stack), its camera manager and the key mapper with the bindings
    // of KEY_MAPPER_FILE.
    static vwMainInterface* s_CreateInstance();
    static vwMainInterface* s_GetInstance() { return s_instance; } // null before s_CreateInstance
    static void s_DestroyInstance();                               // nothing when there is none

    // Keeps the scheduler (not owned) and sets the view state 8 (none).
    void LoadInterfaceData(cglScheduler* scheduler);

    // Menu mode with the generic page state on the page. True.
    bool StartMenuInterface(const char* page);
    // Mode none; unless keepState, view state 8.
    void StopMenuInterface(int32_t keepState);
    // Game mode; unless the state is 8 (none), that view state. True.
    bool StartGameInterface(int32_t viewState);
    // View state 8, mode none.
    void StopGameInterface();
    int32_t GetMode() const { return m_mode; } // MODE_*
    // The state manager's reset (back to the default state).
    void ResetInterface();
    // The mission start, forwarded to the game interface (its game panels become active); counted.
    void InitMission();

    // "ViewUpdate": the key mapper's per-frame update (held repeat keys), the event stack's upkeep
    // (purge and ageing), then in menu and game mode the state manager's requests; entering the
    // scoring state scores the mission and plays its music; the cinematics panel is active while the
    // cinematic state is current.
    void Update(const cglSFrameInfo* frame);
    // "ViewRender": counted; the display manager draws the frame with the overlay below.
    void Render(const cglSFrameInfo* frame);
    // The overlay the display manager calls inside the frame: the console, the on-screen log and,
    // while shown, the scheduler's raster bars.
    static void s_DrawOverlay(void* context);
    void SetShowRasters(bool show) { m_showRasters = show; }
    bool GetShowRasters() const { return m_showRasters; }
    // Every event the main controller reads comes here; counted, the last type kept.
    void HandleControllerEvent(wbEvent* event);

    // The interface's block of save games and level files: BEGIN, version 1, the state manager's
    // block, END. False when the stream ended.
    [[nodiscard]] virtual bool Serialize(kxStreamIO& stream, uint32_t version);

    // Two flags of the 3D view objects, set when a loaded mission came from a save game.
    void SetView3DRestored(bool restored) { m_view3DFlags[0] = m_view3DFlags[1] = restored; }
    bool GetView3DFlag(int32_t index) const { return index >= 0 && index < 2 && m_view3DFlags[index]; }

    vbaServices* GetServices() const { return m_services; }
    vwStateManager* GetStateManager() const { return m_stateManager; }
    v3CameraManager* GetCameraManager() const { return m_cameraManager; }
    vgGameInterface* GetGameInterface() const { return m_gameInterface; } // the in-game panels
    ckKeyMapper* GetKeyMapper() const { return m_keyMapper; }
    cglScheduler* GetScheduler() const { return m_scheduler; }
    uint32_t GetControllerEventCount() const { return m_controllerEvents; }
    int32_t GetLastControllerEvent() const { return m_lastControllerEvent; } // -1: none yet
    uint32_t GetMissionStarts() const { return m_missionStarts; }
    uint32_t GetRenderCount() const { return m_renders; }

    // Every message of the main window passes here first (the application's window procedure). A
    // WM_KEYDOWN goes to the console (ccConsole::OnKeyDown) when there is one; while the console is
    // hidden, key-down and key-up messages go on to the key mapper with the Shift, Alt and Control
    // states of the keyboard. Key-ups always reach the mapper, so no key stays held in it.
    static void s_OnWindowMessage(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);

    virtual ~vwMainInterface();
    vwMainInterface(const vwMainInterface&) = delete;
    vwMainInterface& operator=(const vwMainInterface&) = delete;

private:
    vwMainInterface();

    int32_t m_mode = MODE_NONE;
    vbaServices* m_services = nullptr;         // owned
    vwStateManager* m_stateManager = nullptr;  // owned
    v3CameraManager* m_cameraManager = nullptr;// owned
    vgGameInterface* m_gameInterface = nullptr; // owned
    ckKeyMapper* m_keyMapper = nullptr;        // owned
    cglScheduler* m_scheduler = nullptr;
    bool m_view3DFlags[2] = {false, false};
    uint32_t m_controllerEvents = 0;
    int32_t m_lastControllerEvent = -1;
    uint32_t m_missionStarts = 0;
    uint32_t m_renders = 0;
    uint32_t m_seenEnters = 0; // the state manager's enter count at the last update
    bool m_showRasters = false;

    static inline vwMainInterface* s_instance = nullptr;
};
