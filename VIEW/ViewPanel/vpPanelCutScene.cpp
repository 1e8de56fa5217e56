/*
 * Plays one scene at a time: Play creates a render texture and a movie that draws into it, and the
 * frame widget's draw callback puts that texture on the screen. Build has to run first, because it
 * finds the widgets and hooks the callbacks. Update then advances the movie, watches the game
 * clock and ends the scene through Play(false). The centred flag ties window and clock together:
 * it is set while the scene holds a single-player game paused, and Layout derives the window's
 * place from it.
 */
#include "VIEW/ViewPanel/vpPanelCutScene.h"

#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/Video/mvVideoEngine.h"
#include "PLATFORM/Device3D/pl3DTypes.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

#include <limits>

namespace
{
moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

// Null while there is no sound manager, so callers test the result before they fade.
snwSoundStreamManager* Music()
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    return sound ? sound->GetStreamManager() : nullptr;
}

// Fades to the player's configured volume, or to the sound manager's default when no global
// settings exist.
void RestoreMusicVolume()
{
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    if (snwSoundStreamManager* music = Music())
        music->FadeToVolume(settings ? settings->GetInt("sndStreamVolume") : snwSoundManager::DEFAULT_VOLUME);
}

bool NetworkGame()
{
    const sbSimuSettings* simu = sbSimuSettings::s_Get();
    return simu && simu->networkGame;
}

vbaServices* Services()
{
    return vbaServices::s_GetInstance();
}

} // namespace

vpPanelCutScene::vpPanelCutScene()
    : vbaPanel(ID, "PANEL_CUTSCENE")
{
}

// The video engine owns the movie, so it is destroyed through the engine, and in this body: the
// render texture it draws into is a member and lives until the body has ended.
vpPanelCutScene::~vpPanelCutScene()
{
    if (m_movie)
        if (mvVideoEngine* video = mvVideoEngine::s_Get())
            video->DestroyMovie(m_movie);
    Release();
    // Cleared only when it still points here, so a panel built later keeps its minimize button
    // working.
    if (s_built == this)
        s_built = nullptr;
}

int32_t vpPanelCutScene::s_TextureFormat(uint32_t backBufferFormat)
{
    switch (backBufferFormat)
    {
    case pl3DFMT_X8R8G8B8: return 11;
    case pl3DFMT_R5G6B5: return 4;
    case pl3DFMT_X1R5G5B5:
    case pl3DFMT_A4R4G4B4: return 7;
    case pl3DFMT_A1R5G5B5: return 5;
    default: return 10;
    }
}

bool vpPanelCutScene::Build()
{
    m_area = Find("WID_CUTSCENE_AREA");
    m_frame = Find("WID_CUTSCENE_FRAME");
    m_minimizeIcon = Find("WID_CUTSCENE_MINIMIZE_ICON");
    m_minimizeButton = Find("WID_CUTSCENE_MINIMIZE_BUTTON");
    m_subtitle = Find("WID_CUTSCENE_SUBTITLE");
    m_workspace = Find("WID_WORKSPACE");
    m_messageArea = Find("WID_MESSAGE_AREA");
    if (m_area)
        m_area->SetVisible(false);
    if (m_frame)
    {
        // CreateCallbacks goes first because GetCallbacks is dereferenced without a test. The
        // panel travels as an integer and s_OnDrawFrame casts it back.
        m_frame->CreateCallbacks();
        m_frame->GetCallbacks()->onDrawCustomUser = &s_OnDrawFrame;
        m_frame->GetCallbacks()->drawCustomUser = reinterpret_cast<intptr_t>(this);
    }
    if (m_minimizeButton)
    {
        // This callback carries no user value, which is why s_OnMinimize finds its panel through
        // s_built.
        m_minimizeButton->CreateCallbacks();
        m_minimizeButton->GetCallbacks()->onButtonDown = &s_OnMinimize;
    }
    delete m_blink;
    // The greatest float as duration makes the blink run until it is stopped.
    m_blink = new moWidgetEffectBlink(m_subtitle, std::numeric_limits<float>::max(), moWidgetEffect::TIME_REAL, 1.0f, 0.5f);
    s_built = this;
    return true;
}

void vpPanelCutScene::Release()
{
    if (m_blink && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Stop(m_blink);
    delete m_blink;
    m_blink = nullptr;
}

void vpPanelCutScene::Play(bool on, const char* scene)
{
    // A repeated request must not create a second movie or texture over the ones in use, so it
    // returns before any of that.
    if (m_active == on)
    {
        RestoreMusicVolume();
        return;
    }
    vbaPanel::Activate(on);
    if (m_area)
        m_area->SetVisibleEnabled(on); // hidden, it takes no input
    mvVideoEngine* video = mvVideoEngine::s_Get();
    if (!on)
    {
        // The movie goes before the texture, since it holds that texture as its target.
        if (video && m_movie)
            video->DestroyMovie(m_movie);
        m_movie = nullptr;
        if (mgEngineDx* engine = mgEngineDx::s_GetEngine(); engine && engine->GetTextureCtrl() && m_texture)
            engine->GetTextureCtrl()->Remove(m_texture.get());
        m_texture.reset();
        if (m_blink && moWidgetEffectManager::s_Instance)
            moWidgetEffectManager::s_Instance->Stop(m_blink);
        return;
    }
    m_scene = scene ? scene : "";
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    // A frame under one pixel wide or high would truncate to a texture size of 0, so no texture is
    // made then and s_OnDrawFrame draws nothing.
    if (engine && engine->GetTextureCtrl() && m_frame && m_frame->GetWidth() >= 1.0f && m_frame->GetHeight() >= 1.0f)
        m_texture = engine->GetTextureCtrl()->CreateDynamicUnique(static_cast<uint32_t>(m_frame->GetWidth()),
                                                                  static_cast<uint32_t>(m_frame->GetHeight()),
                                                                  s_TextureFormat(engine->GetBackBufferDesc().format), 1,
                                                                  false);
    if (video)
    {
        // Needs the texture made above. If no movie comes back, the next Update counts the scene
        // as ended.
        m_movie = video->CreateTextureMovie(m_scene.GetText(), m_texture, true);
        if (m_movie)
            m_movie->m_paused = 0;
    }
    if (m_blink && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Start(m_blink);
    m_centred = !NetworkGame();
    Layout();
    // Update takes a running clock in a centred scene as the player's resume, so the pause has to
    // be set here or the window would jump to the corner at once.
    if (vbaServices* services = Services(); m_centred && services && !services->IsPaused())
        services->SetPause(true);
    if (snwSoundStreamManager* music = Music())
        music->FadeToVolume(0);
    snwSoundManager* sound = snwSoundManager::s_Get();
    if (snwSound2DObjectManager* sounds = sound ? sound->Get2DManager() : nullptr)
    {
        sounds->PlaySound(EVENT_MUSIC);
        // The scene's name serves twice, as the movie's name above and as the name of its sound
        // here.
        if (!m_scene.IsEmpty())
            sounds->PlaySound(m_scene.GetText());
    }
}

void vpPanelCutScene::Update(const cglSFrameInfo*)
{
    if (!m_active)
        return;
    mvVideoEngine* video = mvVideoEngine::s_Get();
    if (video)
        video->UpdateMovies();
    vbaServices* services = Services();
    if (m_centred && services && !services->IsPaused())
    {
        m_centred = false; // the player resumed: the window goes to its corner
        Layout();
    }
    // A movie that did not open never ends by itself: the scene ends at once rather than holding the
    // game paused.
    const bool ended = !video || !m_movie || !m_movie->m_opened || video->AreAllMoviesFinished();
    if (ended)
    {
        // The clock is released here because Play(false) does not touch the pause.
        if (services && services->IsPaused())
            services->SetPause(false);
        Play(false, "");
    }
}

void vpPanelCutScene::Layout()
{
    if (m_minimizeIcon)
        m_minimizeIcon->SetVisible(m_centred);
    if (!m_area || !m_workspace)
        return;
    float x = m_workspace->GetWidth() - m_area->GetWidth();
    float y = 0.0f;
    if (m_centred)
    {
        x = (m_workspace->GetWidth() - m_area->GetWidth()) / 2.0f;
        y = (m_workspace->GetHeight() - m_area->GetHeight()) / 2.0f;
        // Moves the window up when its bottom edge would cover the messages. With a workspace of
        // 1024 x 768, an area of 400 x 300 and messages at y 500, the centred place is (312, 234);
        // 500 - 300 = 200 is less than 234, so y becomes 200. Uncentred, the same window stands at
        // (624, 0).
        if (m_messageArea && m_messageArea->GetY() - m_area->GetHeight() < y)
            y = m_messageArea->GetY() - m_area->GetHeight();
    }
    m_area->SetPosition(x, y, false);
}

void vpPanelCutScene::s_OnDrawFrame(moWidget* frame, intptr_t user)
{
    auto* self = reinterpret_cast<vpPanelCutScene*>(user);
    // The movies render into their textures before the texture is drawn below, so the frame shows
    // the current picture.
    if (mvVideoEngine* video = mvVideoEngine::s_Get())
        video->RenderMovies();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgDraw2D* draw = engine ? engine->GetDraw2D() : nullptr;
    if (!self || !draw || !self->m_texture || !frame)
        return;
    // In the frame's colour: a fade of the frame fades the movie with it.
    const mgColor colour = s_FrameColour(frame);
    const mgColor corners[4] = {colour, colour, colour, colour};
    draw->DrawTexture({frame->GetX(), frame->GetY(), frame->GetWidth(), frame->GetHeight()}, 0.0f, self->m_texture.get(),
                      false, corners);
}

mgColor vpPanelCutScene::s_FrameColour(const moWidget* frame)
{
    const uint32_t argb = frame ? frame->GetStyle().GetTextureColor() : 0xFFFFFFFFu;
    // Takes the packed colour apart, with alpha in the top byte: 0x80FF4020 becomes red 0xFF,
    // green 0x40, blue 0x20 and alpha 0x80.
    return mgColor(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
                   static_cast<uint8_t>(argb >> 24));
}

bool vpPanelCutScene::s_OnMinimize(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    vpPanelCutScene* self = s_built;
    if (!self)
        return true;
    // The flag is cleared before the clock resumes, so Update does not take this resume for a
    // second request to move the window.
    self->m_centred = false;
    self->Layout();
    if (vbaServices* services = Services(); services && services->IsPaused())
        services->SetPause(false);
    return true;
}
