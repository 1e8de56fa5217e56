/*
 * Runs the station page: Build finds the widgets by name and reads the unit list, Activate shows
 * the page and starts the fade, and Update carries out whatever waits for a fade to end. The
 * button callbacks are static and reach the page through s_built. The setting "Country" is the
 * shared state: button states and class file paths are read back from it, so it is written before
 * anything is refreshed. A click on a unit loads its class file, which supplies the text keys and
 * the model for a new 3D view.
 */
#include "VIEW/ViewMenu/vmPageStation.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/OverlayWidget/moSceneGraphView.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SOUND/SoundWorld/snwUtils.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmCampaignAccess.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Same order as COUNTRY_SUFFIXES: a button's index is also the index of its suffix. The last entry
// is the one Activate hides until the campaign is completed.
constexpr const char* kCountryButtons[vmPageStation::COUNTRIES] = {"BUT_COUNTRY_US", "BUT_COUNTRY_FR", "BUT_COUNTRY_GB",
                                                                   "BUT_COUNTRY_GR", "BUT_COUNTRY_UA", "BUT_COUNTRY_LP"};
constexpr int32_t kMaxNameLength = 64; // longest plain name

// Gives null when there is no widget manager, so every pointer kept from here is tested before
// use.
moWidget* Find(const std::string& name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name.c_str()) : nullptr;
}

// An empty key or a missing widget manager gives an empty string, without a lookup.
kxWString Translate(const kxString& key)
{
    moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets && !key.IsEmpty() ? widgets->GetTextManager().GetText(key.GetText()) : kxWString();
}

// Without a display manager there is no fade to wait for, so it counts as done and the page still
// becomes usable.
bool FadeDone()
{
    const dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    return !display || !(display->GetFadeRemaining() > 0.0f);
}

// Letters, digits and "_" only, 1 to 64 of them: a name that cannot leave its folder.
bool IsPlainName(const char* name)
{
    // A null name gets length 0 and is refused by the same test as an empty one.
    const size_t length = name ? std::strlen(name) : 0;
    if (length == 0 || length > size_t(kMaxNameLength))
        return false;
    // The cast matters: isalnum is undefined for negative values, which a plain char above 127 can
    // be.
    for (size_t i = 0; i < length; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])) && name[i] != '_')
            return false;
    return true;
}

// Falls back to "_us" when there are no settings or the setting has no value, so callers always
// get a suffix to work with.
kxString Country()
{
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    const char* country = settings ? settings->GetString("Country") : nullptr;
    return kxString(country ? country : "_us");
}


// Shows a country button down (2) or up (1) and keeps it so: a push button springs back to its start
// state when the click that pressed it is released or the pointer leaves it, so the start state goes
// with the state (the chosen country stays down through its own click and under the pointer).
void SetButtonState(moWidget* widget, int32_t state)
{
    // The cast also filters out a null widget and one that is not a button; both are ignored.
    if (auto* button = dynamic_cast<moWidgetButton*>(widget))
    {
        button->SetStartState(state);
        button->SetState(state);
    }
}

// Works in place, since replacing one character by another leaves the length unchanged.
void ForwardSlashes(kxString& path)
{
    if (char* text = path.GetBuffer())
        for (; *text; ++text)
            if (*text == '\\')
                *text = '/';
}

// Both callers delete the model view first, so the view being dropped no longer exists when the
// banks are flushed.
void FlushBanks()
{
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->FlushAllBank();
}
} // namespace

vmPageStation::vmPageStation()
    : vbaPage(ID, "PAGE_STATION", "BACKGROUND_STATION_800")
{
}

vmPageStation::~vmPageStation()
{
    // s_built is cleared only if it still names this page: a page built later may have taken it
    // over, and its buttons must keep working.
    Release();
    if (s_built == this)
        s_built = nullptr;
}

bool vmPageStation::Build()
{
    // Build may run again on the same page; the units and the model view of the earlier run go
    // first.
    Release();
    m_page = Find("WID_PAGE_STATION");
    if (m_page)
        m_page->SetVisibleEnabled(false);
    for (int32_t c = 0; c < COUNTRIES; ++c)
    {
        m_countries[c] = Find(kCountryButtons[c]);
        if (m_countries[c])
        {
            // The callback structure has to exist before a handler can be put into it.
            m_countries[c]->CreateCallbacks();
            m_countries[c]->GetCallbacks()->onButtonDown = &s_OnCountry;
        }
    }

    kxINI list;
    // Without a unit list (a data set without the station page's files) the page shows no unit.
    const bool present = kxFileExists(kxString(UNIT_LIST), true);
    // Loading is tried only when the file exists, which keeps the two cases apart: a missing list
    // is a mere trace, an unreadable one an error. Both make Build return false, yet the rest of
    // the page is still set up.
    const bool loaded = present && list.Load(kxString(UNIT_LIST), false, true);
    if (!present)
        kxERROR(kxERR_TRACE, "Station page: no unit list '%s'", UNIT_LIST);
    else if (!loaded)
        kxERROR(kxERR_FAILED, "Can't read the unit list '%s'", UNIT_LIST);
    // If MaxUnits is absent the count is 1; if UNIT01 is absent too, its name is empty and
    // RefreshUnits hides that slot.
    int32_t count = list.GetInt("UNITLIST", "MaxUnits", 1);
    if (count < 0 || count > MAX_UNITS)
    {
        kxERROR(kxERR_FAILED, "%s: MaxUnits %d is outside 0 to %d, cut", UNIT_LIST, count, MAX_UNITS);
        // For example -3 becomes 0 and 80 becomes 64.
        count = count < 0 ? 0 : MAX_UNITS;
    }
    m_unitCount = count;
    m_unitIcons.assign(size_t(count), nullptr);
    m_unitButtons.assign(size_t(count), nullptr);
    for (int32_t i = 0; i < count; ++i)
    {
        // Widgets are numbered from 0 but the list's keys from 1: "WID_ST_UNIT0" and
        // "BUT_ST_UNIT0" belong to "UNIT01".
        m_unitIcons[size_t(i)] = Find("WID_ST_UNIT" + std::to_string(i));
        moWidget* button = m_unitButtons[size_t(i)] = Find("BUT_ST_UNIT" + std::to_string(i));
        if (button)
        {
            button->CreateCallbacks();
            button->GetCallbacks()->onButtonDown = &s_OnUnit;
        }
    }
    m_title = Find("WID_ST_UNIT_TITLE");
    m_description = dynamic_cast<moWidgetListBox*>(Find("LIS_ST_UNIT_DESC"));
    if (m_description && m_description->GetColumnCount() == 0)
        m_description->SetColumnCount(1);
    m_viewWidget = Find("REN_ST_UNIT_VIEW");
    if (m_viewWidget)
        m_viewWidget->SetVisibleEnabled(false);
    m_unitNames.clear();
    for (int32_t i = 1; i <= count; ++i)
    {
        char key[16];
        // The precision pads to two digits: 1 gives "UNIT01", 12 gives "UNIT12". With at most 64
        // units the key fits the buffer easily.
        std::snprintf(key, sizeof key, "UNIT%.2d", i);
        list.GetValue("UNITLIST", key, "");
        // A missing key still adds an empty name. Skipping it would shift the later names against
        // the icons and buttons, which share their index.
        m_unitNames.push_back(list.GetLastValue());
    }
    m_back = Find("BUT_ST_BK_MN");
    if (m_back)
    {
        m_back->CreateCallbacks();
        m_back->GetCallbacks()->onButtonDown = &s_OnBack;
    }
    m_fadeInPending = m_closing = false;
    s_built = this;
    return loaded;
}

void vmPageStation::Release()
{
    // The widget is hidden before the view it shows is deleted. The banks are flushed only if
    // there was a view, so a repeated call does little.
    if (m_viewWidget)
        m_viewWidget->SetVisibleEnabled(false);
    m_unitIcons.clear();
    m_unitButtons.clear();
    m_unitNames.clear();
    if (m_view)
    {
        m_view.reset();
        FlushBanks();
    }
}

void vmPageStation::Activate(bool on)
{
    vbaPage::Activate(on);
    if (!on)
    {
        if (m_page)
            m_page->SetVisibleEnabled(false);
        // The view is only hidden here; it lives on until ShowUnit replaces it or Release deletes
        // it.
        if (m_viewWidget)
            m_viewWidget->SetVisibleEnabled(false);
        return;
    }
    const vmCampaignAccess* campaign = vmCampaignAccess::s_Get();
    if (moWidget* lp = m_countries[COUNTRIES - 1])
        lp->SetVisibleEnabled(campaign && campaign->IsCompleted());
    RefreshCountryButtons();
    RefreshUnits();
    if (m_title)
        m_title->ClearText();
    // The texts start empty and the view widget is not shown again, so nothing of a unit chosen on
    // an earlier visit reappears; ShowUnit brings both back.
    if (m_description)
        m_description->Clear();
    if (m_page)
        m_page->SetVisible(true); // enabled once the fade from black has ended
    m_fadeInPending = true;
    m_closing = false;
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->FadeIn(FADE);
}

void vmPageStation::Update(const cglSFrameInfo*)
{
    // Neither step runs while a fade is under way, and one call does at most one of the two.
    if (!FadeDone())
        return;
    if (m_fadeInPending)
    {
        if (m_page)
            m_page->SetEnabled(true);
        m_fadeInPending = false;
    }
    else if (m_closing)
    {
        // Cleared before the request, so that the home page is asked for once and not again on the
        // next frame.
        m_closing = false;
        vbaServices* services = vbaServices::s_GetInstance();
        if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
            events->PushChangeState(vbaSTATE_GENERIC_PAGE, "PAGE_HOME", 0);
    }
}

void vmPageStation::ChooseCountry(const char* suffix)
{
    // The match is exact, unlike the one in RefreshCountryButtons: "_FR" is refused here, and a
    // null suffix matches nothing.
    int32_t chosen = -1;
    for (int32_t c = 0; c < COUNTRIES; ++c)
        if (suffix && std::strcmp(suffix, COUNTRY_SUFFIXES[c]) == 0)
            chosen = c;
    if (chosen < 0)
        return;
    // The setting comes before the two refreshes below, because both read the country back through
    // Country(); the other way round they would show the previous one.
    if (wbGlobalSettings* settings = wbGlobalSettings::s_Get())
        settings->Set("Country", suffix);
    // Into the player's start-up file (never the shipped one), where the next start finds it.
    (void)snwUtils::SaveCountry(suffix);
    if (sbMissionSettings* mission = sbMissionSettings::s_GetInstance())
        mission->country = suffix;
    RefreshUnits();
    RefreshCountryButtons();
}

void vmPageStation::RefreshCountryButtons()
{
    // Every button is set, not just the chosen one, so the previous choice pops up. A setting that
    // matches no suffix leaves them all up.
    const kxString country = Country();
    for (int32_t c = 0; c < COUNTRIES; ++c)
        SetButtonState(m_countries[c], country.EqualsNoCase(COUNTRY_SUFFIXES[c]) ? 2 : 1);
}

void vmPageStation::RefreshUnits()
{
    const size_t names = m_unitNames.size();
    for (size_t i = 0; i < m_unitIcons.size(); ++i)
    {
        moWidget* icon = m_unitIcons[i];
        const bool listed = i < names && !m_unitNames[i].IsEmpty();
        if (icon)
            icon->SetVisible(listed);
        // Done before the skip below, so a slot without an icon widget still gets its button shown
        // or hidden.
        if (m_unitButtons[i])
            m_unitButtons[i]->SetVisibleEnabled(listed);
        if (!listed || !icon)
            continue;
        const kxString path = s_ClassFilePath(m_unitNames[i]);
        kxINI unit;
        // A class file that is refused or fails to load leaves the icon visible with the texture
        // it had.
        if (path.IsEmpty() || !unit.Load(path, false, true))
            continue;
        unit.GetValue("UNIT", "Icon", "");
        kxString graphic(unit.GetLastValue());
        graphic += "_SMALL";
        icon->SetTexture(graphic.GetText());
    }
}

kxString vmPageStation::s_ClassFilePath(const kxString& unitName)
{
    // Checked before the name becomes part of a path: "../x" is refused for its dots and slash.
    // The empty path tells the callers to stop.
    if (!IsPlainName(unitName.GetText()))
    {
        kxERROR(kxERR_FAILED, "%s: the unit name '%s' is not a plain name", UNIT_LIST, unitName.GetText());
        return kxString();
    }
    // A fireman's class file lies in the folder "Fireman", any other unit's in "FireVehicle".
    kxString plain(CLASS_FOLDER);
    plain += s_IsFireman(unitName) ? "Fireman/" : "FireVehicle/";
    plain += unitName.GetText();
    const kxString country = Country();
    if (IsPlainName(country.GetText()))
    {
        // Example: "fireman_a" with country "_fr" tries
        // "Data/Design/Unit/Fireman/fireman_a_fr.class" and falls back to
        // "Data/Design/Unit/Fireman/fireman_a.class". The fallback is returned without a test that
        // it exists; the caller finds out when loading it.
        kxString national(plain);
        national += country.GetText();
        national += ".class";
        if (kxFileExists(national, false))
            return national;
    }
    else
        kxERROR(kxERR_FAILED, "The country '%s' is not a plain name", country.GetText());
    plain += ".class";
    return plain;
}

// The word may stand anywhere in the name: "chief_fireman2" matches, "Fireman" does not. A null
// text counts as a vehicle.
bool vmPageStation::s_IsFireman(const kxString& unitName)
{
    // Case-sensitive, as the unit lists are written: the class file, the model and the animation of
    // one unit all follow the same test.
    return unitName.GetText() && std::strstr(unitName.GetText(), "fireman") != nullptr;
}

moSceneGraphViewDesc vmPageStation::s_ModelDesc(const kxString& unitName, const char* model, const char* animation)
{
    const bool fireman = s_IsFireman(unitName);
    moSceneGraphViewDesc desc;
    // Example for a vehicle: the model "engine\body" ends up as
    // "Data/Gfx/Unit/FireVehicle/engine/body.sg". The animation argument is ignored for vehicles
    // and animFile stays empty.
    desc.sceneFile = fireman ? "Data/Gfx/Unit/Fireman/" : "Data/Gfx/Unit/FireVehicle/";
    desc.sceneFile += model ? model : "";
    desc.sceneFile += ".sg";
    if (fireman)
    {
        desc.animFile = "Data/Gfx/Anim/";
        desc.animFile += animation ? animation : "";
        desc.animFile += ".anim";
    }
    desc.timeScale = 1.0f;
    desc.shadowDepthOffset = -1.0f;
    desc.shadowDepthBias = 1001.25f;
    desc.unused = 0.5f;
    // Class files write folders with "\\": the data paths take "/".
    ForwardSlashes(desc.sceneFile);
    ForwardSlashes(desc.animFile);
    return desc;
}

void vmPageStation::ShowUnit(const kxString& unitName)
{
    const kxString path = s_ClassFilePath(unitName);
    kxINI unit;
    // Returns before any widget is touched, so after a failure the previously shown unit stays
    // complete on the page.
    if (path.IsEmpty() || !unit.Load(path, false, true))
    {
        kxERROR(kxERR_FAILED, "Unable to load file '%s'", path.GetText());
        return;
    }
    // Each GetValue leaves its result for GetLastValue, so it is taken before the next read. A
    // PUBLICNAME of "abc" gives the text keys "abc_title" and "abc_desc".
    unit.GetValue("UNIT", "PUBLICNAME", "");
    const kxString publicName(unit.GetLastValue());
    kxString key(publicName);
    key += "_title";
    if (m_title)
        m_title->SetText(Translate(key).GetText());
    key = publicName;
    key += "_desc";
    if (m_description)
    {
        m_description->Clear();
        m_description->AddText(Translate(key).GetText(), 0);
        m_description->UpdateLinePositions();
    }

    // The old view is hidden, deleted and flushed before the new one is made, so two models are
    // never held at once.
    if (m_viewWidget)
        m_viewWidget->SetVisibleEnabled(false);
    m_view.reset();
    FlushBanks();
    unit.GetValue("DISPLAY", "MODEL", "");
    const kxString model(unit.GetLastValue());
    unit.GetValue("ANIM_PLAYER", "ANIM04_FILENAME", "");
    const moSceneGraphViewDesc desc = s_ModelDesc(unitName, model.GetText(), unit.GetLastValue().GetText());
    m_view = std::make_unique<moSceneGraphView>();
    // The view's colour is its ambient light: black, the model lit by its lights alone. The widget
    // draws no background of its own: drawn after the scene, it would hide the model.
    m_view->SetAmbient(0, 0, 0, 255);
    m_view->Init(kxString("REN_ST_UNIT_VIEW"), true, desc); // a refused or missing model is reported and draws nothing
    if (m_viewWidget)
        m_viewWidget->SetVisible(true);
}

bool vmPageStation::s_OnCountry(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageStation* self = s_built;
    if (!self || !widget || action != MO_ACTION_PRIMARY)
        return false;
    for (int32_t c = 0; c < COUNTRIES; ++c)
        if (widget == self->m_countries[c])
            self->ChooseCountry(COUNTRY_SUFFIXES[c]);
    self->RefreshCountryButtons();
    return true;
}

bool vmPageStation::s_OnUnit(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageStation* self = s_built;
    if (!self || !widget || action != MO_ACTION_PRIMARY)
        return false;
    // The button's position gives the unit's name, as the two vectors are filled in the same order
    // by Build.
    for (size_t i = 0; i < self->m_unitButtons.size(); ++i)
        if (widget == self->m_unitButtons[i] && i < self->m_unitNames.size())
        {
            self->ShowUnit(self->m_unitNames[i]);
            break;
        }
    return true;
}

bool vmPageStation::s_OnBack(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageStation* self = s_built;
    // A further click while the page is closing is refused; it would start the fade-out again and
    // delay the change of page.
    if (!self || !widget || action != MO_ACTION_PRIMARY || !self->IsActive() || self->m_closing)
        return false;
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->FadeOut(FADE, true);
    if (self->m_page)
        self->m_page->SetEnabled(false);
    // The page change itself is left to Update, which makes it when the fade-out has ended.
    self->m_closing = true;
    return true;
}
