/*
 * Plays one movie as a page: Activate creates it in the video engine, Update advances it and
 * watches for its end, and Finish requests the next page. m_introDone picks both the movie and the
 * page that follows; it is set when the first showing finishes and not reset here. The video
 * engine owns the movie, so the page destroys it through the engine.
 */
#include "VIEW/ViewMenu/vmPageVideo.h"

#include "KXLIB/Core/kxPath.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/Video/mvMovie.h"
#include "KXLIB/Video/mvVideoEngine.h"
#include "PLATFORM/Movie/plMovie.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmPageHome.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

namespace
{
snwSoundStreamManager* Music()
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    return sound ? sound->GetStreamManager() : nullptr;
}
} // namespace

vmPageVideo::vmPageVideo()
    : vbaPage(ID, "PAGE_VIDEO", "")
{
}

vmPageVideo::~vmPageVideo()
{
    // Without an engine the pointer is left alone, since the movie was the engine's.
    if (m_movie)
        if (mvVideoEngine* video = mvVideoEngine::s_Get())
            video->DestroyMovie(m_movie);
}

bool vmPageVideo::s_MovieExists(const char* path)
{
    for (const std::string& name : plMovieCandidateNames(path ? path : ""))
        if (kxFileExists(kxString(name.c_str()), true))
            return true;
    return false;
}

bool vmPageVideo::Build()
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    m_page = widgets ? widgets->FindWidget("WID_PAGE_VIDEO") : nullptr;
    if (m_page)
    {
        m_page->SetVisibleEnabled(false);
        m_page->CreateCallbacks();
        // Drawing is shared with the home page; the routine is given no user data.
        m_page->GetCallbacks()->onDrawCustom = &vmPageHome::s_DrawMovies;
        m_page->GetCallbacks()->onDrawCustomUser = nullptr;
    }
    return true;
}

void vmPageVideo::Activate(bool on)
{
    vbaPage::Activate(on);
    if (m_page)
        m_page->SetVisibleEnabled(on);
    mvVideoEngine* video = mvVideoEngine::s_Get();
    if (on)
    {
        if (snwSoundStreamManager* music = Music())
            music->Stop();
        m_moviePath = m_introDone ? CREDITS_MOVIE : INTRO_MOVIE;
        // If the file is missing no movie is created, and Update then finds nothing unfinished and
        // moves on.
        if (video && !m_movie && s_MovieExists(m_moviePath.GetText()))
        {
            m_movie = video->CreateFullScreenMovie(m_moviePath.GetText(), vmPageHome::s_MovieDepth(m_page), true);
            m_movie->m_paused = 0;
        }
        return;
    }
    if (snwSoundStreamManager* music = Music())
        music->PlayStream(MENU_MUSIC);
    if (m_movie && video)
        video->DestroyMovie(m_movie);
    // Cleared even without an engine, so that the next showing can create its movie.
    m_movie = nullptr;
}

void vmPageVideo::Update(const cglSFrameInfo*)
{
    if (!m_active)
        return;
    mvVideoEngine* video = mvVideoEngine::s_Get();
    if (m_movie && video)
    {
        video->UpdateMovies();
        // Otherwise the page would wait forever for a movie that cannot play.
        if (!m_movie->m_opened) // a file that would not open: nothing to wait for
            m_movie->m_finished = 1;
    }
    if (!video || video->AreAllMoviesFinished())
        Finish();
}

void vmPageVideo::Finish()
{
    if (!m_active)
        return;
    // Calls the base class directly: the active flag falls, which makes a second Finish do
    // nothing, while the movie and the music are left to this class's own Activate(false).
    vbaPage::Activate(false);
    vbaServices* services = vbaServices::s_GetInstance();
    vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr;
    const char* next = "PAGE_HOME";
    if (m_introDone)
        next = "PAGE_OPTION";
    else
    {
        const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
        const char* level = settings ? settings->GetString("NetworkLevel") : nullptr;
        if (level && kxStrICmp(level, "GameSpy") == 0)
            next = "PAGE_NETWORK_SESSION";
        m_introDone = true;
    }
    if (events)
        events->PushChangeState(vbaSTATE_GENERIC_PAGE, next, 0);
}
