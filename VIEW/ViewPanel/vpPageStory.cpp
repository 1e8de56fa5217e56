/*
 * Shows a mission's story, a title and a text typed out to a sound, and then leads on to the
 * briefing. Activate either asks for the briefing state at once, when there is no story or it is
 * to be skipped, or fills the page and starts the typing. While the page is up, Update silences
 * the typing sound when the text is complete. After Proceed it waits for the fade to black
 * instead, and then asks for the briefing state. The static button handler finds the page through
 * s_built.
 */
#include "VIEW/ViewPanel/vpPageStory.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewPanel/vpMissionText.h"

namespace
{
moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

snwSound2DObjectManager* Sounds()
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    return sound ? sound->Get2DManager() : nullptr;
}

void PushState(int32_t state)
{
    vbaServices* services = vbaServices::s_GetInstance();
    if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
        events->PushChangeState(state, nullptr, 0);
}
} // namespace

vpPageStory::vpPageStory()
    : vbaPage(ID, "PAGE_STORY", "BACKGROUND_BRIEFING_800")
{
}

vpPageStory::~vpPageStory()
{
    Release();
    if (s_built == this)
        s_built = nullptr;
}

bool vpPageStory::Build()
{
    Release();
    m_page = Find("WID_PAGE_STORY");
    m_title = Find("WID_STORY_TITLE");
    moWidget* list = Find("LIS_STORY_TEXT");
    m_list = list && list->IsListBox() ? dynamic_cast<moWidgetListBox*>(list) : nullptr;
    if (m_list && m_list->GetColumnCount() == 0)
        m_list->SetColumnCount(1);
    if (m_page)
        m_page->SetVisible(false);
    // Has no text key yet; Fill replaces it with an effect for the mission's story.
    m_effect = new moWidgetEffectTypeTextList(m_list, moWidgetEffect::TIME_REAL, "", SECONDS_PER_CHARACTER, nullptr, nullptr);
    if (moWidget* proceed = Find("BUT_STORY_PROCEED"))
    {
        proceed->CreateCallbacks();
        proceed->GetCallbacks()->onButtonDown = &s_OnProceed;
    }
    s_built = this;
    return true;
}

// The effect is stopped before deletion so that the effect manager doesn't keep running a freed
// object. Calling this twice does no harm, as the pointer is null afterwards.
void vpPageStory::Release()
{
    if (m_effect && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Stop(m_effect);
    delete m_effect;
    m_effect = nullptr;
}

void vpPageStory::Activate(bool on)
{
    vbaPage::Activate(on);
    if (m_page)
        m_page->SetVisibleEnabled(on); // a hidden page takes no input
    if (!on)
    {
        if (m_effect && moWidgetEffectManager::s_Instance)
            moWidgetEffectManager::s_Instance->Stop(m_effect);
        if (snwSound2DObjectManager* sounds = Sounds())
            sounds->StopSound(TYPING_SOUND);
        return;
    }
    if (vpMissionString("BRIEFING", "StoryTextKey").IsEmpty() || m_skipOnce)
    {
        // Cleared here so that the request covers a single activation and the next story shows
        // again.
        m_skipOnce = false;
        PushState(vbaSTATE_BRIEFING);
        return;
    }
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->FadeIn(0.5f);
    Fill();
    // Has to follow Fill, which deletes the old effect and makes the one started here.
    CommonInit();
    m_proceeding = false;
}

void vpPageStory::Fill()
{
    SetBackground(vpMissionString("BRIEFING", "StoryBackground").GetText());
    const kxString title = vpMissionString("BRIEFING", "StoryTitleKey");
    moWidgetManager* widgets = moWidgetManager::s_Get();
    // A mission without a title key gets an empty title, so the previous mission's doesn't stay on
    // the page.
    if (m_title)
        m_title->SetText(title.IsEmpty() || !widgets ? u"" : widgets->GetTextManager().GetText(title.GetText()).GetText());
    // The effect types the translation of its key: a new effect for the mission's story.
    if (m_effect && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Stop(m_effect);
    delete m_effect;
    m_effect = new moWidgetEffectTypeTextList(m_list, moWidgetEffect::TIME_REAL,
                                              vpMissionString("BRIEFING", "StoryTextKey").GetText(), SECONDS_PER_CHARACTER,
                                              nullptr, nullptr);
}

// Starts the typing from the beginning. Sound and effect are both stopped first, so neither runs
// twice if the sequence was already under way.
void vpPageStory::CommonInit()
{
    snwSound2DObjectManager* sounds = Sounds();
    if (sounds)
        sounds->StopSound(TYPING_SOUND);
    if (m_effect && moWidgetEffectManager::s_Instance)
    {
        moWidgetEffectManager::s_Instance->Stop(m_effect);
        moWidgetEffectManager::s_Instance->Start(m_effect);
    }
    if (sounds)
        sounds->PlaySound(TYPING_SOUND);
}

// Only the first press starts the fade; further ones would restart it and put off the change of
// state.
void vpPageStory::Proceed()
{
    if (m_proceeding)
        return;
    m_proceeding = true;
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->FadeOut(1.0f, true);
}

void vpPageStory::Update(const cglSFrameInfo*)
{
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    if (m_proceeding)
    {
        if (display && display->GetFadeRemaining() > 0.0f)
            return;
        // The state is requested while the screen is still black, and only then does the fade-in
        // begin, which hides the switch between the pages.
        PushState(vbaSTATE_BRIEFING);
        if (display)
            display->FadeIn(1.0f);
        return;
    }
    // The sound is separate from the effect and has to be stopped by hand once the last character
    // is typed.
    if (m_effect && m_effect->IsFinished())
        if (snwSound2DObjectManager* sounds = Sounds())
            sounds->StopSound(TYPING_SOUND);
}

bool vpPageStory::s_OnProceed(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    // Presses are ignored unless the page is the active one.
    if (s_built && s_built->IsActive())
        s_built->Proceed();
    return true;
}
