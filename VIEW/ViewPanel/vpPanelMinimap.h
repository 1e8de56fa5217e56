#pragma once
// The minimap panel (panel 39685, "PANEL_MINIMAP"): frames the minimap in the play view. It owns the
// minimap's view, carries the camera's zoom and rotate buttons and the buttons that open the
// objectives and the game menu, pulses a highlight for five seconds whenever the mission gains an
// objective, and serves the simulation's two minimap hooks (a fire attacked, a map focus order) with
// markers. Its view's markers are the only interface state of a save game besides the cameras.
// Main thread only.
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/math/mmPnt3.h"
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewPanel/vpMinimapRenderView.h"

#include <cstdint>
#include <memory>

class kxStreamIO;
class moWidgetEffectShowBlink;
class v3CameraManager;
class vpPanelGameMenu;
class vpPanelObjectives;

class vpPanelMinimap : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39685;
    static constexpr uint8_t VERSION = 1;
    static constexpr const char* MAP_AREA = "WID_MAP_AREA";
    static constexpr const char* HIGHLIGHT = "WID_OBJECTIVES_HIGHLIGHT";
    static constexpr const char* ZOOM_IN = "BUT_CAMERA_ZOOM_IN";
    static constexpr const char* ZOOM_OUT = "BUT_CAMERA_ZOOM_OUT";
    static constexpr const char* ROTATE_LEFT = "BUT_CAMERA_ROTATE_LEFT";
    static constexpr const char* ROTATE_RIGHT = "BUT_CAMERA_ROTATE_RIGHT";
    static constexpr const char* INFO = "BUT_INFO";
    static constexpr const char* MENU = "BUT_MENU";
    static constexpr float ZOOM_SPEED = 1000.0f;  // units a second while a zoom button is held
    static constexpr float PULSE_DURATION = 5.0f; // seconds the highlight pulses after a new objective
    static constexpr float PULSE_PERIOD = 1.0f;

    vpPanelMinimap();
    ~vpPanelMinimap() override;

    // Keeps the three, finds the map area (hidden; presses on it stop there), the buttons and the
    // highlight (hidden, its pulse made), installs the minimap hooks, initialises the view and takes
    // the quarter-turn value from the play camera. True.
    bool Init(v3CameraManager* cameras, vpPanelObjectives* objectives, vpPanelGameMenu* gameMenu);
    void Release() override; // the pulse goes, the hooks are removed, the view released
    // The active flag, the map area shown or hidden, the view; off: the pulse stops, and so do a zoom
    // and a turn whose button is held.
    void Activate(bool on) override;
    // Every frame of play, shown or hidden: zoom and quarter turns of the current camera, the
    // objectives' highlight (pulsed only while shown), the view's update (its markers age).
    void Update(const cglSFrameInfo* frame) override;
    bool InitMission(); // the view's mission start
    void Reset();       // mission start: no zoom, no turn, no pulse
    // BEGIN, version 1, the view's block, END. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version);

    vpMinimapRenderView* GetView() const { return m_view.get(); }
    float GetZoomSpeed() const { return m_zoomSpeed; }
    float GetRotationStep() const { return m_rotationStep; }
    bool IsRotationHeld() const { return m_rotationHeld; }
    moWidget* GetHighlight() const { return m_highlight; }
    moWidgetEffectShowBlink* GetPulse() const { return m_pulse.get(); }
    static float s_GetQuarterTurn() { return s_quarterTurn; }

    // The buttons' handlers (user data: none; the panel is the process-wide one that Init set).
    static bool s_OnPress(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_OnRelease(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    // The simulation's hooks (context: the panel).
    static void s_OnPing(const mmPnt3<float>& point, float lifetime, void* context);
    static int32_t s_OnPingOrder(const mmPnt3<float>& point, float lifetime, void* context);

private:
    void StopPulse();

    moWidget* m_mapArea = nullptr;   // not owned
    moWidget* m_highlight = nullptr; // not owned
    float m_zoomSpeed = 0.0f;
    float m_rotationStep = 0.0f;
    uint32_t m_objectiveCounter = 0;
    std::unique_ptr<moWidgetEffectShowBlink> m_pulse;
    bool m_rotationHeld = false;
    v3CameraManager* m_cameras = nullptr;
    vpPanelObjectives* m_objectives = nullptr;
    std::unique_ptr<vpMinimapRenderView> m_view;
    vpPanelGameMenu* m_gameMenu = nullptr;

    static inline float s_quarterTurn = 0.0f;
    static inline vpPanelMinimap* s_panel = nullptr; // the panel the buttons act on
};
