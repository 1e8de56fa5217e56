/*
 * Runs the mission briefing: it types out objectives, site data, dispatch and reinforcements one
 * item after another while a video with subtitles plays, then hands over to the play state. Build
 * finds the widgets and makes one typing effect per item, Activate fills texts and movie and
 * starts the first item, and Update starts each following item once the one before has finished.
 * The item list, the widget array and the effect array share one index, so their order must stay
 * the same. The button handlers carry no page pointer and reach the page through s_built, which
 * Build sets.
 */
#include "VIEW/ViewPanel/vpPageBriefing.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/Video/mvVideoEngine.h"
#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netgGame.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewPanel/vpMissionText.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
moWidget* Find(const std::string& name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name.c_str()) : nullptr;
}

snwSound2DObjectManager* Sounds()
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    return sound ? sound->Get2DManager() : nullptr;
}

// Asks for the change to the play state; without services or an event stack nothing is pushed.
// Both ways out of the page, the skipped briefing in Activate and the finished one in Update, go
// through here.
void PushPlay()
{
    vbaServices* services = vbaServices::s_GetInstance();
    if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
        events->PushChangeState(vbaSTATE_PLAY, nullptr, 0);
}

// In a network game, this player's "ready to start the simulation" through the client game's
// connection; false (nothing sent) outside a network game or without a client connection.
bool SignalReadyInNetworkGame()
{
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    // The session manager is asked for only when the settings mark a network game, so a single
    // player run ends in a null connection and the false result.
    netgSessionManager* session = settings && settings->networkGame ? netgSessionManager::s_Get() : nullptr;
    netgClientGame* client = session ? session->GetClientGame() : nullptr;
    netbConnection* connection = client ? client->GetConnection() : nullptr;
    if (!connection)
        return false;
    connection->rpcReadyToStartSim(true);
    return true;
}

swFireStationManager* MissionStations()
{
    const swCampaignManager* campaign = swCampaignManager::s_Get();
    const swMission* mission = campaign ? campaign->GetMission() : nullptr;
    return mission ? mission->GetFireStationManager() : nullptr;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names compared without regard to (ASCII) case: kinds that differ only in case count together.
struct NoCaseLess
{
    // Neither "Ladder" nor "LADDER" is less than the other, so a map ordered by this takes them as
    // one key.
    bool operator()(const std::string& a, const std::string& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return Lower(x) < Lower(y);
        });
    }
};

// The typed items: widget, title key (items without one take a key of group "BRIEFING").
struct Item
{
    std::string widget;
    std::string title;    // the item's own text ("&..."), empty for a filled item
    std::string key;      // the mission settings' key, empty for the titles and the dispatch lines
};

// Lays the six groups out in typing order, each a title followed by its numbered lines: 6 titles
// and 27 lines make 33 items. The titles fall on 0, 5, 10, 15, 21 and 27, which SECTION_ITEMS
// repeats from the second one on. Changing a count or the order here means changing those numbers
// and the first dispatch and reinforcement indices too.
std::vector<Item> MakeItems()
{
    std::vector<Item> items;
    const struct
    {
        const char* title;
        const char* titleKey;
        const char* info;
        const char* key;
        int count;
    } groups[] = {
        {"WID_OBJECTIVES_TITLE", "&PrimaryObjectives", "WID_OBJECTIVE", "Objective", 4},
        {"WID_LOCATION_DATA_TITLE", "&LocationData", "WID_LOCATION_DATA_INFO", "LocationData", 4},
        {"WID_FIRE_TYPE_TITLE", "&FireTypeProbability", "WID_FIRE_TYPE_INFO", "FireType", 4},
        {"WID_SPECIFIC_HAZARD_TITLE", "&SpecificHazards", "WID_SPECIFIC_HAZARD_INFO", "SpecificHazard", 5},
        {"WID_INITIAL_DISPATCH_TITLE", "&InitialDispatch", "WID_INITIAL_DISPATCH_INFO", "", 5},
        {"WID_REINFORCEMENT_TITLE", "&AvailableReinforcements", "WID_REINFORCEMENT_INFO", "", 5},
    };
    for (const auto& g : groups)
    {
        items.push_back({g.title, g.titleKey, ""});
        // Line numbers start at 1: the second objective is widget "WID_OBJECTIVE2" with key
        // "Objective2". Dispatch and reinforcement lines get an empty key because their text is
        // worked out from the fire stations.
        for (int i = 1; i <= g.count; ++i)
            items.push_back({g.info + std::to_string(i), "", *g.key ? g.key + std::to_string(i) : ""});
    }
    return items;
}

// Index of the title item that opens each section after the objectives, in rising order. Update
// compares only the next entry, so an entry out of order would hold back every section after it.
constexpr int32_t SECTION_ITEMS[vpPageBriefing::SECTIONS] = {5, 10, 15, 21, 27};
constexpr const char* SECTION_FRAMES[vpPageBriefing::SECTIONS] = {"WID_LOCATION_DATA_FRAME", "WID_FIRE_TYPE_FRAME",
                                                                  "WID_SPECIFIC_HAZARD_FRAME", "WID_INITIAL_DISPATCH_FRAME",
                                                                  "WID_REINFORCEMENT_FRAME"};
} // namespace

vpPageBriefing::vpPageBriefing()
    : vbaPage(ID, "PAGE_BRIEFING", "BACKGROUND_BRIEFING_800")
{
}

vpPageBriefing::~vpPageBriefing()
{
    // The movie holds this page as the user pointer of its subtitle callback, so it has to go with
    // the page. Release frees only the effects and doesn't touch it.
    if (m_movie)
        if (mvVideoEngine* video = mvVideoEngine::s_Get())
            video->DestroyMovie(m_movie);
    Release();
    // Cleared only when it still points here, so destroying an older page leaves the buttons of a
    // page built later working.
    if (s_built == this)
        s_built = nullptr;
}

bool vpPageBriefing::Build()
{
    // A second Build would otherwise overwrite the effect pointers and leak the effects of the
    // first.
    Release();
    m_page = Find("WID_PAGE_BRIEFING");
    m_video = Find("WID_MISSION_VIDEO_FRAME");
    moWidget* list = Find("LIS_MISSION_VIDEO_SUBTITLE_TEXT");
    m_subtitles = list && list->IsListBox() ? dynamic_cast<moWidgetListBox*>(list) : nullptr;
    if (m_subtitles && m_subtitles->GetColumnCount() == 0)
        m_subtitles->SetColumnCount(1);
    m_objectivesFrame = Find("WID_OBJECTIVES_DATA_FRAME");
    for (int32_t s = 0; s < SECTIONS; ++s)
        m_sections[s] = Find(SECTION_FRAMES[s]);
    if (m_video)
    {
        m_video->CreateCallbacks();
        m_video->GetCallbacks()->onDrawCustom = &s_OnDrawVideo;
        // A square: the smaller of the room left of the objectives and above the subtitles. The
        // places are taken within the frame's parent, the page's 800 x 600 area, which a larger
        // screen centres away from the screen's corner.
        const moWidget* subtitleFrame = Find("WID_MISSION_VIDEO_SUBTITLE_FRAME");
        if (m_objectivesFrame && subtitleFrame)
        {
            const moWidget* area = m_video->GetParent();
            const float x0 = area ? area->GetX() : 0.0f, y0 = area ? area->GetY() : 0.0f;
            // Leaves the same margin on both sides of the video. With the area at x 100, the video
            // at 110 and the objectives at 400, the width is 400 - 100 - 2 * 10 = 280; the height
            // works alike, and the smaller one becomes the side.
            const float side = std::min(m_objectivesFrame->GetX() - x0 - 2.0f * (m_video->GetX() - x0),
                                        subtitleFrame->GetY() - y0 - 2.0f * (m_video->GetY() - y0));
            if (side > 0.0f)
                m_video->SetSize(side, side);
        }
    }
    const std::vector<Item> items = MakeItems();
    for (int32_t i = 0; i < ITEMS; ++i)
    {
        m_texts[i] = Find(items[static_cast<size_t>(i)].widget);
        // Titles receive their text key here once; the filled items start with an empty one and
        // get their text from Fill at each activation.
        m_effects[i] = new moWidgetEffectTypeText(m_texts[i], moWidgetEffect::TIME_REAL,
                                                  items[static_cast<size_t>(i)].title.c_str(), 0.01f, nullptr, nullptr);
    }
    for (const auto& [name, handler] : {std::pair{"BUT_BRIEFING_REPLAY", &s_OnReplay}, std::pair{"BUT_BRIEFING_PROCEED", &s_OnProceed}})
        if (moWidget* button = Find(name))
        {
            button->CreateCallbacks();
            button->GetCallbacks()->onButtonDown = handler;
        }
    s_built = this;
    return true;
}

void vpPageBriefing::Release()
{
    for (moWidgetEffectTypeText*& effect : m_effects)
    {
        // The manager must let go of a running effect before it is deleted, or it would be left
        // with a dangling pointer.
        if (effect && moWidgetEffectManager::s_Instance)
            moWidgetEffectManager::s_Instance->Stop(effect);
        delete effect;
        effect = nullptr;
    }
}

// Switching off stops the typing, its sound and the movie. Switching on either starts the briefing
// or, when the mission names no video or m_skipOnce is set, goes straight on to play.
void vpPageBriefing::Activate(bool on)
{
    vbaPage::Activate(on);
    if (m_page)
        m_page->SetVisibleEnabled(on); // a hidden page takes no input
    if (!on)
    {
        for (moWidgetEffectTypeText* effect : m_effects)
            if (effect && moWidgetEffectManager::s_Instance)
                moWidgetEffectManager::s_Instance->Stop(effect);
        if (snwSound2DObjectManager* sounds = Sounds())
            sounds->StopSound(TYPING_SOUND);
        if (m_movie)
            if (mvVideoEngine* video = mvVideoEngine::s_Get())
                video->DestroyMovie(m_movie);
        m_movie = nullptr;
        return;
    }
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    if (!vpMissionString("BRIEFING", "VideoFeedFile").IsEmpty() && !m_skipOnce)
    {
        if (display)
            display->FadeIn(SKIP_FADE);
        // Fill comes first: CommonInit starts the first effect and rewinds the movie, and both
        // need the new texts and the new movie in place.
        Fill();
        CommonInit();
        // A request left over from an earlier showing would make the next Update leave the page at
        // once.
        m_proceeding = false;
        return;
    }
    // The skip counts for one activation only; the next one shows the briefing again if the
    // mission has a video.
    m_skipOnce = false;
    // Nothing to show: in a network game this player is ready at once (the host starts the
    // simulation when every player is); alone, the play view fades in.
    if (!SignalReadyInNetworkGame() && display)
        display->FadeIn(SKIP_FADE);
    PushPlay();
}

// Loads the current mission's texts into the effects and creates its movie, without starting
// either of them. Expects Build to have made the effects; an item without one is passed over.
void vpPageBriefing::Fill()
{
    const std::vector<Item> items = MakeItems();
    for (int32_t i = 0; i < ITEMS; ++i)
    {
        const Item& item = items[static_cast<size_t>(i)];
        if (!item.title.empty() || !m_effects[i])
            continue;
        // Each value of the mission settings is a key: the effect types its translation.
        kxWString text;
        if (moWidgetManager* widgets = moWidgetManager::s_Get(); widgets && !item.key.empty())
        {
            const kxString key = vpMissionString("BRIEFING", item.key.c_str());
            if (!key.IsEmpty())
                widgets->GetText(key.GetText(), text);
        }
        // Set even when the text is empty, so that a line the previous mission filled doesn't show
        // up again. Dispatch and reinforcement lines are emptied here too and filled below, which
        // is why that loop has to come second.
        m_effects[i]->SetFullText(text);
    }
    const std::vector<kxWString> dispatch = DispatchLines(), reinforcements = ReinforcementLines();
    for (int32_t n = 0; n < LINES; ++n)
    {
        if (moWidgetEffectTypeText* effect = m_effects[DISPATCH_FIRST + n])
            effect->SetFullText(n < static_cast<int32_t>(dispatch.size()) ? dispatch[size_t(n)] : kxWString());
        if (moWidgetEffectTypeText* effect = m_effects[REINFORCEMENT_FIRST + n])
            effect->SetFullText(n < static_cast<int32_t>(reinforcements.size()) ? reinforcements[size_t(n)] : kxWString());
    }
    mvVideoEngine* video = mvVideoEngine::s_Get();
    // The old movie is destroyed before the pointer is reused, and the pointer is cleared before
    // the early return, so m_movie never refers to a destroyed movie.
    if (video && m_movie)
        video->DestroyMovie(m_movie);
    m_movie = nullptr;
    if (!video || !m_video)
        return;
    const kxString feed = vpMissionString("BRIEFING", "VideoFeedFile");
    // The setting holds the bare file name: "Intro" becomes "Data\Video\Intro.bik".
    const std::string name = std::string("Data\\Video\\") + feed.GetText() + ".bik";
    const float topLeft[2] = {m_video->GetX(), m_video->GetY()};
    const float bottomRight[2] = {m_video->GetX() + m_video->GetWidth(), m_video->GetY() + m_video->GetHeight()};
    m_movie = video->CreateScreenMovie(name.c_str(), topLeft, bottomRight, m_video->GetDepth(), true, false);
    const kxString subtitles = vpMissionString("BRIEFING", "VideoSubtitleFile");
    if (m_movie && m_movie->m_opened && !subtitles.IsEmpty())
        m_movie->SetSubtitles((std::string("Data\\Video\\") + subtitles.GetText() + ".subtitle").c_str(), &s_OnSubtitle,
                              this);
}

namespace
{
// Without a widget manager there are no translations, and the key itself is returned as the text.
kxWString Translated(const std::string& key)
{
    kxWString text;
    if (moWidgetManager* widgets = moWidgetManager::s_Get())
        widgets->GetText(key.c_str(), text);
    else
        text = kxToWideString(kxString(key.c_str()));
    return text;
}
} // namespace

// Counts the units of the initial dispatch by kind and writes one line per kind. Units named
// "Engine", "engine" and "Ladder" give "2 " with the translation of "Engine_Plural", then "1 "
// with that of "Ladder". Lines come in name order, so kinds late in the alphabet are dropped once
// LINES is reached.
std::vector<kxWString> vpPageBriefing::DispatchLines()
{
    std::vector<kxWString> lines;
    const swFireStationManager* stations = MissionStations();
    const swFireStation* initial = stations ? stations->GetInitialDispatch() : nullptr;
    if (!initial)
        return lines;
    std::map<std::string, int32_t, NoCaseLess> counts; // by kind name, the first spelling met kept
    for (uint32_t uid : initial->GetUnitIds())
    {
        const weEntity* entity = sacCoUnit::s_FindEntity(uid);
        const auto* unit = entity ? dynamic_cast<const sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
        // A name met for the first time enters the map with 0 and is raised to 1. Ids without an
        // entity or without a unit component are not counted.
        if (unit)
            ++counts[unit->GetProps().publicName.GetText()];
    }
    for (const auto& [name, count] : counts)
    {
        if (static_cast<int32_t>(lines.size()) >= LINES)
            break;
        kxWString line;
        line.Format("%d ", count);
        line.Append(Translated(count > 1 ? name + "_Plural" : name));
        lines.push_back(line);
    }
    return lines;
}

std::vector<kxWString> vpPageBriefing::ReinforcementLines()
{
    std::vector<kxWString> lines;
    const swFireStationManager* stations = MissionStations();
    if (!stations)
        return lines;
    for (const swFireStation* station : stations->GetReinforcements())
    {
        if (static_cast<int32_t>(lines.size()) >= LINES)
            break;
        // A null station is passed over without using up one of the lines.
        if (station)
            lines.push_back(Translated(station->GetName().GetText()));
    }
    return lines;
}

// Puts the page back to the start of the typing, for a first showing and for a replay alike:
// sections hidden, effects stopped, item 0 running, movie at its beginning. It keeps the texts
// Fill has set, so a replay needs no new Fill.
void vpPageBriefing::CommonInit()
{
    snwSound2DObjectManager* sounds = Sounds();
    if (sounds)
        sounds->StopSound(TYPING_SOUND);
    m_shownSections = 0;
    for (moWidget* frame : m_sections)
        if (frame)
            frame->SetVisible(false);
    moWidgetEffectManager* effects = moWidgetEffectManager::s_Instance;
    for (moWidgetEffectTypeText* effect : m_effects)
        if (effect && effects)
            effects->Stop(effect);
    m_current = 0;
    if (effects && m_effects[0])
        effects->Start(m_effects[0]);
    // Starts at 1 because item 0 is already being typed by the effect started above; the others
    // stay blank until Update reaches them.
    for (int32_t i = 1; i < ITEMS; ++i)
        if (m_texts[i])
            m_texts[i]->SetText(u"");
    if (sounds)
        sounds->PlaySound(TYPING_SOUND);
    if (m_movie)
    {
        m_movie->Rewind();
        m_movie->m_paused = 0;
    }
    if (m_subtitles)
        m_subtitles->Clear();
}

void vpPageBriefing::Replay()
{
    // Once the player has chosen to proceed, a restart would run into the fade-out, so the click
    // is ignored.
    if (!m_proceeding)
        CommonInit();
}

// Only records the request and starts the fade; the change to play is made by Update. Further
// clicks are ignored until then, so the ready signal and the fade-out are not repeated.
void vpPageBriefing::Proceed()
{
    if (m_proceeding)
        return;
    m_proceeding = true;
    // In a network game the player only says it is ready: the next update goes to play at once (no
    // fade runs), where the simulation waits for the host's start.
    if (SignalReadyInNetworkGame())
        return;
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->FadeOut(1.0f, true);
}

void vpPageBriefing::Update(const cglSFrameInfo*)
{
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    if (m_proceeding)
    {
        // Holds the change to play back until the screen is dark. Without a display manager there
        // is no fade to wait for and the change follows at once.
        if (display && display->GetFadeRemaining() > 0.0f)
            return;
        PushPlay();
        if (display)
            display->FadeIn(1.0f);
        m_proceeding = false; // one request
        return;
    }
    // Moves on by at most one item per update, as the body always ends in a break. An item without
    // an effect counts as finished. After the last item m_current stays at ITEMS, the condition
    // fails from then on and the typing sound is stopped just once.
    while (m_current < ITEMS && (!m_effects[m_current] || m_effects[m_current]->IsFinished()))
    {
        ++m_current;
        if (m_current >= ITEMS)
        {
            if (snwSound2DObjectManager* sounds = Sounds())
                sounds->StopSound(TYPING_SOUND);
            break;
        }
        if (m_effects[m_current] && moWidgetEffectManager::s_Instance)
            moWidgetEffectManager::s_Instance->Start(m_effects[m_current]);
        // The frame appears as its title begins to type: when m_current goes from 4 to 5, section
        // 0, the location data, is shown. Since m_current rises by single steps, no section's
        // index can be jumped over.
        if (m_shownSections < SECTIONS && m_current == SECTION_ITEMS[m_shownSections])
        {
            if (m_sections[m_shownSections])
                m_sections[m_shownSections]->SetVisible(true);
            ++m_shownSections;
        }
        break;
    }
    if (mvVideoEngine* video = mvVideoEngine::s_Get())
        video->UpdateMovies();
}

// Called by the movie with the text key of the current subtitle. The list is cleared first, so a
// null or empty key simply removes the line on show.
void vpPageBriefing::s_OnSubtitle(mvMovie*, const char* const* text, void* user)
{
    auto* self = static_cast<vpPageBriefing*>(user);
    if (!self || !self->m_subtitles)
        return;
    self->m_subtitles->Clear();
    const char* key = text ? *text : nullptr;
    if (!key || !*key)
        return;
    moWidgetManager* widgets = moWidgetManager::s_Get();
    const kxWString line = widgets ? widgets->GetTextManager().GetText(key) : kxWString();
    self->m_subtitles->AddText(line.GetText(), 0);
    self->m_subtitles->UpdateLinePositions();
    if (self->m_subtitles->GetLineCount() == 1)
        if (moWidgetListBoxLine* only = self->m_subtitles->GetLine(0))
            only->SetTextJustify(SINGLE_LINE_JUSTIFY);
    // The spoken line: the 2D sound named by the key without its first character.
    if (snwSound2DObjectManager* sounds = Sounds(); sounds && key[1])
        sounds->PlaySound(key + 1);
}

// Movies are drawn as part of the frame widget's own drawing, while Update moves them on.
void vpPageBriefing::s_OnDrawVideo(moWidget*)
{
    if (mvVideoEngine* video = mvVideoEngine::s_Get())
        video->RenderMovies();
}

// Reports the click as handled even when no active page is there to act on it.
bool vpPageBriefing::s_OnReplay(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    if (s_built && s_built->IsActive())
        s_built->Replay();
    return true;
}

bool vpPageBriefing::s_OnProceed(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    if (s_built && s_built->IsActive())
        s_built->Proceed();
    return true;
}
