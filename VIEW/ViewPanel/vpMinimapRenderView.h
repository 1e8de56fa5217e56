#pragma once
// The minimap's view (panel 39686, "PANEL_MINIMAP_RENDERVIEW"): draws the current mission's minimap
// inside the widget "WID_MINIMAP_DUMMY" of the minimap panel: the level's picture, the burning hot
// points as a pulsing layer, the ground area the play camera sees, the units, victims and supply items
// as small coloured marks, and the focus markers that scripts, radio messages and other players place.
// A left click moves the play camera there (with Shift: a map focus for every player), a right click
// moves the selection there.
//
// The map is a square of `side` cm whose lower-left corner is the world point (offset x, offset y):
// the level fills it along its longer dimension and is centred along the shorter one. Orientation 0
// shows north up, 1 to 3 turn the map by quarter turns clockwise (2 draws the level's lower-left corner
// at the top right). Marker ids count from 1 (0 means no marker); loaded markers keep theirs and new
// ids continue past them. Main thread only.
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPanel.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxStreamIO;
class mgTextureDx;
class mgVBDx;
class shdShader;
class v3CameraManager;

// One marker of the minimap.
struct vpMinimapFocus
{
    uint32_t id = 0;
    bool temporary = false; // expires once its lifetime has passed
    float lifetime = 0.0f;  // seconds
    float elapsed = 0.0f;   // seconds
    float mapX = 0.0f;      // pixels from the minimap's top-left corner
    float mapY = 0.0f;
    float x = 0.0f; // world cm
    float y = 0.0f;
    bool expired = false;
    bool tinted = false; // the corners take `colours` (else white)
    mgColor colours[4];
};

class vpMinimapRenderView : public vbaPanel
{
public:
    using Focus = vpMinimapFocus;

    static constexpr uint16_t ID = 39686;
    static constexpr uint8_t VERSION = 1;       // the view's block written
    static constexpr uint8_t FOCUS_VERSION = 1; // a marker's block written
    static constexpr const char* WIDGET = "WID_MINIMAP_DUMMY";
    static constexpr const char* INSTANT_TEXTURE = "Data\\Overlay\\Textures\\Focus_Instant.tga";
    static constexpr const char* OBJECTIVE_TEXTURE = "Data\\Overlay\\Textures\\Focus_Objective.tga";
    static constexpr uint32_t BATCH_RECTANGLES = 100; // marks per draw call (600 vertices)
    static constexpr float MARKER_PERIOD = 1.3f;      // seconds of a marker's growing or breathing

    vpMinimapRenderView();
    ~vpMinimapRenderView() override;

    // Once (nothing when the widget is known already): finds the widget, keeps the camera manager,
    // makes the marks' vertex buffer and shader. True.
    bool Init(v3CameraManager* cameras);
    // Mission start: nothing when the mission names no minimap ("MISSION", "Minimap"); otherwise the
    // orientation, the widget's callbacks, the textures and the level's square. A level whose grid
    // size is 0 gets no minimap (reported once).
    void InitMission();
    // The textures given back, every marker deleted.
    void Release() override;
    void Activate(bool on) override { vbaPanel::Activate(on); }
    // The blink and pulse timers, the markers' ages; expired markers go.
    void Update(const cglSFrameInfo* frame) override;
    // The block of save games: BEGIN, version 1, marker count, each marker's block, END. Reading
    // replaces the markers. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version);

    // The level's square from its size (cm) and the orientation (0 to 3; others count as 0).
    void SetLevel(float sizeX, float sizeY, int32_t orientation);
    // The widget's rectangle (pixels); Init reads it from the widget.
    void SetViewSize(float width, float height);
    void SetOrigin(float x, float y) { m_originX = x, m_originY = y; }
    // World (cm) to minimap pixels from the widget's top-left corner, and back (clamped to the level).
    void WorldToMap(float x, float y, float& u, float& v) const;
    void MapToWorld(float u, float v, float& x, float& y) const;

    uint32_t AddInstantFocus(float x, float y, float lifetime); // a growing marker, gone after lifetime
    uint32_t AddPingFocus(float x, float y, float lifetime);    // the same, tinted blue
    uint32_t AddObjectiveFocus(float x, float y);               // a breathing marker, until removed
    void UpdateFocusPos(uint32_t id, float x, float y);         // an unknown id does nothing
    void RemoveFocus(uint32_t id);                              // the last marker takes its place
    void RemoveAllFocus();

    const vpMinimapFocus* FindFocus(uint32_t id) const; // null when no marker has that id
    uint32_t GetFocusCount() const { return static_cast<uint32_t>(m_focus.size()); }
    const vpMinimapFocus* GetFocus(uint32_t i) const { return i < m_focus.size() ? m_focus[i].get() : nullptr; }

    // The click (button, mouse in screen pixels): 0 moves the play camera (Shift: a map focus
    // order), 1 moves the selection. Always handled.
    bool OnClick(int32_t button, float mouseX, float mouseY);
    // The draw of the widget (each frame it is drawn).
    void Draw();
    // An affine map of world points (cm): (ux x + uy y + u0, vx x + vy y + v0). Every orientation is one.
    struct Projection
    {
        float ux = 0.0f, uy = 0.0f, u0 = 0.0f;
        float vx = 0.0f, vy = 0.0f, v0 = 0.0f;
        bool operator==(const Projection&) const = default;
    };
    // World cm to the fire layer's texels (a quarter of the minimap's pixels).
    Projection GetTexelProjection() const;
    // The fire layer's texels (32-bit B, G, R, A) for the burning points (x, y pairs) taken through the
    // projection to texels: cleared to transparent orange, then each point's texel opaque orange.
    static void s_FillFireLayer(uint32_t* texels, uint32_t pitchTexels, uint32_t width, uint32_t height,
                                const float* points, uint32_t pointCount, const Projection& toTexel);

    bool HasMinimap() const { return m_side > 0.0f && m_missionMap; }
    moWidget* GetWidget() const { return m_widget; }
    float GetSide() const { return m_side; }
    float GetOffsetX() const { return m_offsetX; }
    float GetOffsetY() const { return m_offsetY; }
    int32_t GetOrientation() const { return m_orientation; }
    float GetPulse() const { return m_pulse; }
    bool GetBlinkPhase() const { return m_blinkPhase; }
    const std::shared_ptr<mgTextureDx>& GetBackground() const { return m_background; }
    const std::shared_ptr<mgTextureDx>& GetFireLayer() const { return m_fireLayer; }

    static bool s_OnButtonDown(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static void s_OnDraw(moWidget* widget, intptr_t user);

private:
    uint32_t Add(float x, float y, bool temporary, float lifetime);
    void Place(vpMinimapFocus& focus) const;
    void UpdateProjection();
    void ClearTextures();
    void DrawFireLayer();
    void DrawCameraView();
    void DrawMarks();
    void DrawMarkers();
    void DrawSupplyItems();
    void Mark(float x, float y, float halfW, float halfH, const mgColor& colour);
    void Flush();

    moWidget* m_widget = nullptr; // not owned
    float m_originX = 0.0f, m_originY = 0.0f;
    float m_width = 0.0f, m_invWidth = 0.0f;
    float m_height = 0.0f, m_invHeight = 0.0f;
    float m_offsetX = 0.0f, m_offsetY = 0.0f;
    float m_worldX = 0.0f, m_worldY = 0.0f;
    float m_side = 0.0f, m_invSide = 0.0f;
    Projection m_toMap; // world cm to minimap pixels
    std::shared_ptr<mgTextureDx> m_background, m_fireLayer, m_instantTexture, m_objectiveTexture;
    float m_blinkTimer = 0.0f;
    bool m_blinkPhase = true;
    float m_pulse = 1.0f;
    std::shared_ptr<mgVBDx> m_buffer;
    std::shared_ptr<shdShader> m_shader;
    uint8_t* m_write = nullptr;
    uint32_t m_markCount = 0;
    v3CameraManager* m_cameras = nullptr;
    std::vector<std::unique_ptr<vpMinimapFocus>> m_focus;
    int32_t m_orientation = 0;
    bool m_missionMap = false; // the mission names a minimap
    uint32_t m_nextId = 1;
    std::vector<float> m_firePoints; // scratch: the burning points' world positions
    // What the fire layer's texels were last filled from: the layer is filled again only when the
    // burning points or the projection change (filling sends the whole layer to the device).
    std::vector<float> m_filledPoints;
    Projection m_filledProjection;
    bool m_fireLayerFilled = false;
};
