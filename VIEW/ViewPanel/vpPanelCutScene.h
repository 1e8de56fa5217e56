#pragma once
// The cut-scene panel (39698, "PANEL_CUTSCENE"): a video message played inside a framed window over
// the play view. In a single-player game the window is centred and the game pauses until the player
// minimises it, resumes the clock or the movie ends; in a network game it plays minimised in the top
// right corner while the game goes on. The music is lowered while a scene plays. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPanel.h"

#include <cstdint>

class moWidgetEffectBlink;
class mvMovie;

class vpPanelCutScene : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39698;
    static constexpr const char* EVENT_MUSIC = "EVENT_MUSIC";

    vpPanelCutScene();
    ~vpPanelCutScene() override; // the movie, the render texture and the blink go

    // Finds the widgets; the area hidden; the frame draws the movie, the minimize button minimises;
    // makes the subtitle's blink (shown 1 s, hidden 0.5 s, for ever). True.
    bool Build() override;
    void Release() override; // the blink
    // While active: the movies advance; a resumed clock moves a centred window to its corner; when the
    // movie has ended (or never opened) the clock resumes and the scene stops.
    void Update(const cglSFrameInfo* frame) override;

    // Starts (on) the scene's movie or stops the scene. Asking for the state the panel is in only
    // restores the music's volume ("sndStreamVolume"). Starting: a render texture of the frame's size
    // in the back buffer's layout, the movie into it, the subtitle blinking, centred in a
    // single-player game (whose running clock pauses), the music lowered to 0 with "EVENT_MUSIC" and
    // the scene's own sound. Stopping: the movie, the texture and the blink go.
    virtual void Play(bool on, const char* scene);
    // The script natives' form: the scene's name (null: none).
    void Activate(bool on, const char* scene) { Play(on, scene); }
    using vbaPanel::Activate;
    // A mission starts: no scene.
    void Reset() { Play(false, ""); }
    // The window's place: centred (never over the message area) or in the top right corner; the
    // minimize icon only while centred.
    void Layout();

    // The engine's texture format code of the render texture for a back-buffer format: X8R8G8B8 11,
    // R5G6B5 4, X1R5G5B5 and A4R4G4B4 7, A1R5G5B5 5, any other 10.
    static int32_t s_TextureFormat(uint32_t backBufferFormat);
    // The colour the movie is drawn in: the frame widget's texture colour (white without a frame).
    static mgColor s_FrameColour(const moWidget* frame);

    const kxString& GetMovie() const { return m_scene; } // the scene's name
    bool IsCentred() const { return m_centred; }
    mvMovie* GetMoviePlaying() const { return m_movie; }
    const mgTextureDxPtr& GetRenderTexture() const { return m_texture; }
    moWidget* GetArea() const { return m_area; }

private:
    static void s_OnDrawFrame(moWidget* frame, intptr_t panel);
    static bool s_OnMinimize(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);

    moWidget* m_area = nullptr;
    moWidget* m_frame = nullptr;
    moWidget* m_minimizeIcon = nullptr;
    moWidget* m_minimizeButton = nullptr;
    moWidget* m_subtitle = nullptr;
    mvMovie* m_movie = nullptr; // owned by the video engine
    moWidgetEffectBlink* m_blink = nullptr; // owned
    bool m_centred = false;
    mgTextureDxPtr m_texture;
    moWidget* m_workspace = nullptr;
    moWidget* m_messageArea = nullptr;
    kxString m_scene;

    static inline vpPanelCutScene* s_built = nullptr; // the panel the minimize button acts on
};
