/*
 * Drives the first menu screen. Build finds the widgets by name, hides the page and hooks the
 * buttons and the custom draw; Activate then shows or hides the page and creates or destroys the
 * movie, which Update advances and the page widget's draw callback renders. The button handlers
 * are static, so they reach the page through s_built. They change nothing on screen themselves:
 * they push requests on the interface event stack. A missing widget, manager or service is
 * skipped.
 */
#include "VIEW/ViewMenu/vmPageHome.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/Video/mvMovie.h"
#include "KXLIB/Video/mvVideoEngine.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewMenu/vmMenuHooks.h"
#include "VIEW/ViewMenu/vmMenuFlags.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

#include <algorithm>

namespace
{
moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

vbaInterfaceEventStack* Events()
{
    vbaServices* services = vbaServices::s_GetInstance();
    return services ? services->GetEventStack() : nullptr;
}

snwSoundStreamManager* Music()
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    return sound ? sound->GetStreamManager() : nullptr;
}

bool Primary(E_MO_ACTION action)
{
    return action == MO_ACTION_PRIMARY;
}

// The callback block is created before it is fetched, because the handler is written straight into
// it. A button absent from the interface is passed over, so the remaining ones still get bound.
void Bind(const char* name, bool (*handler)(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&))
{
    moWidget* button = Find(name);
    if (!button)
        return;
    button->CreateCallbacks();
    button->GetCallbacks()->onButtonDown = handler;
}
} // namespace

vmPageHome::vmPageHome()
    : vbaPage(ID, "PAGE_HOME", "")
{
}

vmPageHome::~vmPageHome()
{
    // The video engine owns the movie, so it is handed back there and not deleted. Without an
    // engine there is nobody to give it to and the pointer is simply dropped.
    if (m_movie)
        if (mvVideoEngine* video = mvVideoEngine::s_Get())
            video->DestroyMovie(m_movie);
    // Another page may have been built since and taken over s_built; its registration must survive
    // the end of this one.
    if (s_built == this)
        s_built = nullptr;
}

float vmPageHome::s_MovieDepth(const moWidget* page)
{
    return page ? page->GetDepth() : 0.99f;
}

void vmPageHome::s_DrawMovies(moWidget*)
{
    if (mvVideoEngine* video = mvVideoEngine::s_Get())
        video->RenderMovies();
}

bool vmPageHome::Build()
{
    m_page = Find("WID_PAGE_MENUHOME");
    m_logo = Find("WID_LOGO_HOME");
    m_workspace = Find("WID_WORKSPACE");
    m_topBar = Find("WID_MH_TOP");
    if (m_page)
    {
        // Stays hidden and disabled until Activate(true).
        m_page->SetVisibleEnabled(false);
        m_page->CreateCallbacks();
        m_page->GetCallbacks()->onDrawCustom = &s_DrawMovies;
    }
    Bind("BUT_MH_TUTO", &s_OnTutorial);
    Bind("BUT_MH_NWCAMP", &s_OnCampaign);
    Bind("BUT_MH_MULTI", &s_OnMultiplayer);
    Bind("BUT_MH_STATION", &s_OnStation);
    Bind("BUT_MH_OPTS", &s_OnOptions);
    Bind("BUT_MH_EXIT", &s_OnExit);
    s_built = this;
    return true;
}

void vmPageHome::Activate(bool on)
{
    vbaPage::Activate(on);
    if (on && m_logo && m_workspace)
    {
        // Half of the free space goes on each side: a workspace 800 wide and a logo 500 wide give
        // x = 150. Vertically the free space ends at the top bar's Y: 300 with a logo 200 high
        // gives y = 50. Without a top bar y would be negative, so the clamp to 0 keeps the logo
        // inside its parent.
        const float x = (m_workspace->GetWidth() - m_logo->GetWidth()) * 0.5f;
        const float y = ((m_topBar ? m_topBar->GetY() : 0.0f) - m_logo->GetHeight()) * 0.5f;
        m_logo->SetPositionInsideParent(std::max(x, 0.0f), std::max(y, 0.0f));
    }
    if (m_page)
        m_page->SetVisibleEnabled(on);
    mvVideoEngine* video = mvVideoEngine::s_Get();
    if (!on)
    {
        // The pointer is cleared even without a video engine, because Update and the destructor
        // take a non-null m_movie as a live movie.
        if (m_movie && video)
            video->DestroyMovie(m_movie);
        m_movie = nullptr;
        return;
    }
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->FadeIn(FADE_SECONDS);
    if (vmGetMenuHooks().setNetworkGame)
        vmGetMenuHooks().setNetworkGame(false);
    vbaPanel::s_SetNetworkMode(false);
    // The mission settings keep their previous country when the global settings or the value
    // "Country" are absent.
    if (sbMissionSettings* mission = sbMissionSettings::s_GetInstance())
        if (const wbGlobalSettings* settings = wbGlobalSettings::s_Get())
            if (const char* country = settings->GetString("Country"))
                mission->country = country;
    if (video)
    {
        if (m_movie) // activated twice: the movie starts anew
            video->DestroyMovie(m_movie);
        m_movie = video->CreateFullScreenMovie(MENU_MOVIE, s_MovieDepth(m_page), true);
        m_movie->m_loop = 1;
        m_movie->m_paused = 0;
    }
    // Music that is already playing goes on, so coming back from another page does not restart it.
    if (snwSoundStreamManager* music = Music())
        if (!music->IsPlaying())
            music->PlayStream(MENU_MUSIC);
}

void vmPageHome::Update(const cglSFrameInfo*)
{
    if (m_movie)
        if (mvVideoEngine* video = mvVideoEngine::s_Get())
            video->UpdateMovies();
}

// Ignores the press unless the built page is active. The result tells only that the request was
// accepted: it is true even when there is no event stack to push it on.
bool vmPageHome::s_Request(const char* page)
{
    if (!s_built || !s_built->IsActive())
        return false;
    if (vbaInterfaceEventStack* events = Events())
        events->PushChangeState(vbaSTATE_GENERIC_PAGE, page, 0);
    return true;
}

bool vmPageHome::s_OnTutorial(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    if (!Primary(action))
        return false;
    // The hook fills in the mission file. If it declines, whatever it wrote is cleared, so the
    // load below gets an empty path, as it does without a hook.
    kxString file;
    if (vmGetMenuHooks().chooseTutorial && !vmGetMenuHooks().chooseTutorial(file))
        file.Clear();
    vbaInterfaceEventStack* events = Events();
    if (!events)
        return true;
    events->PushChangeState(vbaSTATE_GENERIC_PAGE, "PAGE_LOADING", 0);
    events->PushLoad(file.GetText(), TUTORIAL_DIFFICULTY, 0);
    return true;
}

bool vmPageHome::s_OnCampaign(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    return Primary(action) && s_Request("PAGE_CAMPAIGN");
}

bool vmPageHome::s_OnMultiplayer(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    return Primary(action) && s_Request("PAGE_NETWORK_LOBBY");
}

bool vmPageHome::s_OnStation(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    return Primary(action) && s_Request("PAGE_STATION");
}

bool vmPageHome::s_OnOptions(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    // The active test of s_Request is made here first, so that a press on an inactive page leaves
    // the options flag untouched.
    if (!Primary(action) || !s_built || !s_built->IsActive())
        return false;
    vmMenuFlags::s_optionsFromGame = false;
    return s_Request("PAGE_OPTION");
}

bool vmPageHome::s_OnExit(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    // Quitting has its own event and no target page, so the active test is repeated here instead
    // of going through s_Request.
    if (!Primary(action) || !s_built || !s_built->IsActive())
        return false;
    if (vbaInterfaceEventStack* events = Events())
        events->PushQuitApplication();
    return true;
}
