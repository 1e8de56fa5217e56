/*
 * Runs the volume options page, whose sliders change the sound while they are being moved. Build
 * looks up the widgets and registers the page for the static button handler; Activate then starts
 * a fade from black and takes a snapshot of the current volumes. Update works in phases: it waits
 * for the fade, then polls the sliders and passes changes to the sound manager. OK or cancel goes
 * through Close, which settles the volumes and starts the fade out, and Update leaves for the game
 * or the home page once that fade has ended.
 */
#include "VIEW/ViewMenu/vmPageOptions.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/OverlayWidget/moWidgetHScrollBar.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmMenuFlags.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The order here is the slider index used throughout: master, stream, 3D, 2D.
constexpr const char* kSliderNames[vmPageOptions::SLIDERS] = {"HSC_MAST", "HSC_AMB", "HSC_EFF", "HSC_INTER"};
constexpr int32_t kRange = 101; // positions 0 to 100

moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

// A missing display manager counts as a finished fade, so the page cannot wait forever.
bool FadeDone()
{
    const dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    return !display || !(display->GetFadeRemaining() > 0.0f);
}

vbaInterfaceEventStack* Events()
{
    vbaServices* services = vbaServices::s_GetInstance();
    return services ? services->GetEventStack() : nullptr;
}
} // namespace

vmPageOptions::vmPageOptions()
    : vbaPage(ID, "PAGE_OPTION", "BACKGROUND_MENUOPTIONS_800")
{
}

vmPageOptions::~vmPageOptions()
{
    // Another page may have been built since, and its registration must survive this destructor.
    if (s_built == this)
        s_built = nullptr;
}

bool vmPageOptions::Build()
{
    m_page = Find("WID_PAGE_MENUOPTIONS");
    if (m_page)
        m_page->SetVisibleEnabled(false);
    m_ok = Find("BUT_OP_OK");
    m_cancel = Find("BUT_OP_CANCEL");
    m_credits = Find("BUT_CREDITS");
    for (moWidget* button : {m_ok, m_cancel, m_credits})
        if (button)
        {
            button->CreateCallbacks();
            button->GetCallbacks()->onButtonDown = &s_OnButton;
        }
    for (int32_t s = 0; s < SLIDERS; ++s)
    {
        // A widget that is missing or of another type gives null, and the slider is then skipped
        // everywhere.
        m_sliders[s] = dynamic_cast<moWidgetHScrollBar*>(Find(kSliderNames[s]));
        // The label's name comes from the slider's: HSC_MAST shows its number in HSC_MAST_VALUE.
        kxString value(kSliderNames[s]);
        value += "_VALUE";
        m_values[s] = Find(value.GetText());
    }
    m_fadeInPending = m_closing = false;
    s_built = this;
    return true;
}

void vmPageOptions::Activate(bool on)
{
    vbaPage::Activate(on);
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    if (display)
        display->SetRenderScene(!on);
    if (s_suspender)
        s_suspender(on); // the cursor takes no clicks while the page covers the view
    if (!on)
    {
        if (m_page)
            m_page->SetVisibleEnabled(false);
        return;
    }
    if (m_page)
        m_page->SetVisible(true); // enabled once the fade from black has ended
    m_fadeInPending = true;
    m_closing = false;
    if (display)
        display->FadeIn(FADE);
    if (m_credits)
        m_credits->SetVisibleEnabled(!vmMenuFlags::s_optionsFromGame); // the credits only from the home page
    ReadVolumes();
}

void vmPageOptions::ReadVolumes()
{
    const snwSoundManager* sound = snwSoundManager::s_Get();
    const int32_t volumes[SLIDERS] = {sound ? sound->GetMasterVolume() : 100, sound ? sound->GetStreamVolume() : 100,
                                      sound ? sound->Get3DVolume() : 100, sound ? sound->Get2DVolume() : 100};
    for (int32_t s = 0; s < SLIDERS; ++s)
    {
        // Clamping comes before the narrowing, since -1 would otherwise turn into 255. m_opening
        // keeps the values that cancel restores.
        m_current[s] = m_opening[s] = static_cast<uint8_t>(std::clamp(volumes[s], 0, 100));
        if (m_sliders[s])
            m_sliders[s]->SetScrollPosition(m_current[s], kRange);
        ShowValue(s);
    }
}

void vmPageOptions::ShowValue(int32_t slider)
{
    if (!m_values[slider])
        return;
    char text[8];
    std::snprintf(text, sizeof text, "%d", int(m_current[slider]));
    m_values[slider]->SetText(kxToWideString(kxString(text)).GetText());
}

void vmPageOptions::Update(const cglSFrameInfo*)
{
    if (!IsActive())
        return;
    if (m_fadeInPending)
    {
        if (!FadeDone())
            return;
        if (m_page)
            m_page->SetEnabled(true);
        m_fadeInPending = false;
        // Slider polling starts with the next update.
        return;
    }
    // This phase returns before the polling below. After a cancel from 30 back to 80 the slider
    // may still stand at 30, and polling it would apply 30 again.
    if (m_closing)
    {
        if (!FadeDone())
            return;
        m_closing = false;
        vbaInterfaceEventStack* events = Events();
        if (vmMenuFlags::s_optionsFromGame)
        {
            if (events)
                events->PushBackToPlay();
            if (vbaServices* services = vbaServices::s_GetInstance())
                services->SetPause(false);
            if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
                display->FadeIn(0.0f); // the black screen ends
        }
        else if (events)
            events->PushChangeState(vbaSTATE_GENERIC_PAGE, "PAGE_HOME", 0);
        return;
    }
    for (int32_t s = 0; s < SLIDERS; ++s)
    {
        if (!m_sliders[s])
            continue;
        const int32_t value = std::clamp(m_sliders[s]->GetScrollPosition(), 0, 100);
        if (value != m_current[s])
            Apply(s, value);
    }
}

void vmPageOptions::Apply(int32_t slider, int32_t value)
{
    // Recorded even without a sound manager, so that Update does not see the same change again
    // every frame.
    m_current[slider] = static_cast<uint8_t>(value);
    ShowValue(slider);
    snwSoundManager* sound = snwSoundManager::s_Get();
    if (!sound)
        return;
    const kxString group("VOLUME");
    const kxString key(KEYS[slider]);
    // Update and ReadVolumes clamp to 0 to 100, which fits a signed byte.
    const int8_t proposed = static_cast<int8_t>(value);
    snwSoundManager::s_OnVolumeChanged(&group, &key, &proposed, sound);
}

void vmPageOptions::ApplyAll(const uint8_t values[SLIDERS])
{
    static constexpr int32_t order[SLIDERS] = {0, 2, 3, 1}; // master, 3D, 2D, stream
    const uint8_t copy[SLIDERS] = {values[0], values[1], values[2], values[3]}; // values may be m_current
    for (int32_t s : order)
        Apply(s, copy[s]);
    if (snwSoundManager* sound = snwSoundManager::s_Get())
        sound->WriteVolumesNow();
}

// Opened at 80 and moved to 30, the volume ends at 30 with keep and at 80 without. The page stays
// active until Update sees the fade out finished.
void vmPageOptions::Close(bool keep)
{
    ApplyAll(keep ? m_current : m_opening);
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->FadeOut(FADE, true);
    if (m_page)
        m_page->SetEnabled(false);
    m_closing = true;
}

bool vmPageOptions::s_OnButton(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageOptions* self = s_built;
    if (!self || !widget || action != MO_ACTION_PRIMARY || !self->IsActive())
        return false;
    if (self->m_page && !self->m_page->IsEnabled())
        return true; // fading: no press counts
    if (widget == self->m_ok || widget == self->m_cancel)
    {
        // Without a page widget the enabled test above cannot stop a second press, so m_closing
        // does.
        if (!self->m_closing)
            self->Close(widget == self->m_ok);
    }
    else if (widget == self->m_credits)
    {
        // Changes state at once, without the fade out that Close starts.
        if (vbaInterfaceEventStack* events = Events())
            events->PushChangeState(vbaSTATE_GENERIC_PAGE, "PAGE_VIDEO", 0);
    }
    return true;
}
