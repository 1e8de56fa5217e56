/*
 * Shows one fire station as a symbol with code name, travel time and a row of unit frames, and
 * turns presses on the symbol into a call for reinforcement, air support targeting or a selection.
 * Init binds the widgets by panel index and SetStation fills them for the station's state. Update
 * polls that state and, when it changes, runs SetStation and then Activate, in that order because
 * Activate reads the new state code. Presses find their panel through a registry of button names
 * that all panels share; it holds plain panel pointers, so Forget clears them before a panel goes.
 */
#include "VIEW/ViewPanel/vpPanelFirestation.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "VIEW/View3D/v3OrderSink.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewPanel/vpMessagesManager.h"
#include "VIEW/ViewPanel/vpPanelUnitControl.h"
#include "VIEW/ViewPanel/vpUnitPanelSupport.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
// One registered button, found by its widget name. The context is a plain pointer that the entry
// does not own; once its panel is gone, action and context are null while name and owner stay.
struct StationButton
{
    std::string name;
    int32_t owner;
    vpPanelFirestation::ButtonAction action;
    void* context;
};

// A static inside the function is constructed at the first call, so registration does not depend
// on the order in which globals are initialised.
std::vector<StationButton>& Buttons()
{
    static std::vector<StationButton> buttons;
    return buttons;
}

// Linear search that ignores case. The result points into the vector, so it is good only until a
// button is added or the registry is cleared.
StationButton* FindButton(const char* name)
{
    if (!name)
        return nullptr;
    for (StationButton& b : Buttons())
        if (kxStrICmp(b.name.c_str(), name) == 0)
            return &b;
    return nullptr;
}

const sbSimuSettings* Simu()
{
    return sbSimuSettings::s_Get();
}

// Slot 0 when there are no simulation settings.
int32_t LocalPlayer()
{
    return Simu() ? Simu()->localPlayer : 0;
}

// A network game whose stations belong to players.
bool PerPlayerStations()
{
    return Simu() && Simu()->networkGame && Simu()->perPlayerStations;
}

void Show(moWidget* widget, bool on)
{
    if (widget)
        widget->SetVisible(on);
}
} // namespace

// Reduces the simulation's state to what the panel can show: 2 and 3 look the same here, and a
// value outside 0 to 3 counts as locked.
uint8_t vpPanelFirestation::s_StateCodeOf(int32_t stationState)
{
    switch (stationState)
    {
    case 0: return STATE_AVAILABLE;
    case 1: return STATE_INCOMING;
    case 2:
    case 3: return STATE_ON_SITE;
    default: return STATE_LOCKED;
    }
}

int32_t vpPanelFirestation::s_MinutesOf(float travelSeconds)
{
    // Rounds up to whole minutes, except for an excess of less than about 0.06 s. 61 s gives 1.017
    // + 0.999 = 2.016, so 2; exactly 60 s gives 1.999, so 1; and 0 s gives 0.
    return static_cast<int32_t>(std::trunc(travelSeconds / 60.0f + 0.999f));
}

vpPanelFirestation::vpPanelFirestation()
    : vbaPanel(ID, "PANEL_FIRESTATION")
{
    m_playerName.Reserve(128);
    m_name.Reserve(128);
    m_text.Reserve(128);
}

vpPanelFirestation::~vpPanelFirestation()
{
    Forget(); // the widgets may be gone already
}

// The part of the clean-up that also works when the widgets no longer exist: it drops the pointers
// and leaves the widgets' callbacks alone. Release detaches those first and then ends here.
void vpPanelFirestation::Forget()
{
    delete m_availablePulse; // each stops first when it runs
    delete m_symbolPulse;
    m_availablePulse = m_symbolPulse = nullptr;
    // The entries stay in the registry without action or context, and both ways of running a
    // button test for that. A late press or order therefore does not reach a deleted panel.
    for (StationButton& b : Buttons())
        if (b.context == this)
            b.action = nullptr, b.context = nullptr;
    for (vpUnitStatFrame& frame : m_frames)
        frame.Forget();
    m_station = nullptr;
    m_stationWidget = m_symbol = m_codeName = m_eta = m_unitsBack = m_available = nullptr;
    m_remaining = nullptr;
}

// Puts the panel's index into the name, so with index 2 "WID_STATION%u_ETA" looks for
// "WID_STATION2_ETA". m_index has to be set before the call.
moWidget* vpPanelFirestation::FindPart(const char* format) const
{
    kxString name;
    name.Format(format, static_cast<unsigned>(m_index));
    return vpUnitPanel::Find(name.GetText());
}

void vpPanelFirestation::Init(int32_t index, v3CameraManager*, vpMessagesManager* messages)
{
    // Drops an earlier binding first, so Init can run again without leaking the pulses or leaving
    // old callbacks behind.
    Release();
    m_index = index;
    m_messages = messages;
    m_stateCode = STATE_NONE;
    m_stationWidget = FindPart("WID_STATION%u");
    m_symbol = FindPart("WID_STATION%u_SYMBOL");
    m_codeName = FindPart("WID_STATION%u_CODENAME");
    m_eta = FindPart("WID_STATION%u_ETA");
    moWidget* remaining = FindPart("PRO_STATION%u_REMAINING_TIME");
    // The type is tested before the cast: a widget of another kind under this name counts as
    // missing, and the rest of the code copes with a null bar.
    m_remaining = remaining && remaining->GetType() == moWidget::TYPE_PROGRESS
                      ? static_cast<moWidgetProgressBar*>(remaining)
                      : nullptr;
    m_unitsBack = FindPart("WID_STATION%u_UNITS_BACK");
    m_available = FindPart("WID_REINFORCEMENT_AVAIL%u");
    if (m_stationWidget)
    {
        m_stationWidget->SetVisibleEnabled(false); // hidden widgets take no focus
        m_stationWidget->CreateCallbacks();
        m_stationWidget->GetCallbacks()->onMouseMove = &s_OnStationMove;
    }
    if (m_symbol)
    {
        m_symbol->CreateCallbacks();
        m_symbol->GetCallbacks()->onButtonDown = &s_OnSymbolPressed;
        // The owner is 0 only until SetStation registers the same name again with the station's
        // real owner.
        s_RegisterStationButton(m_symbol->GetName().GetText(), 0, &s_OnRegisteredButton, this);
    }
    if (m_unitsBack)
    {
        m_unitsBack->CreateCallbacks();
        m_unitsBack->GetCallbacks()->onButtonDown = &s_OnUnitsBackPress;
    }
    Show(m_available, false);
    kxString prefix;
    prefix.Format("UNIT%u_", static_cast<unsigned>(index));
    for (uint32_t i = 0; i < FRAME_COUNT; ++i)
        m_frames[i].Bind(prefix.GetText(), static_cast<int32_t>(i), &vpUnitStatFrame::s_OnUnitPressed, this);
    // FLT_MAX as duration keeps a pulse going until StopPulses ends it.
    if (m_available)
        m_availablePulse = new moWidgetEffectShowBlink(m_available, FLT_MAX, moWidgetEffect::TIME_REAL, AVAILABLE_PULSE);
    if (m_symbol)
        m_symbolPulse = new moWidgetEffectShowBlink(m_symbol, FLT_MAX, moWidgetEffect::TIME_REAL, SYMBOL_PULSE);
}

void vpPanelFirestation::StopPulses()
{
    moWidgetEffectManager* effects = moWidgetEffectManager::s_Instance;
    for (moWidgetEffectShowBlink* pulse : {m_availablePulse, m_symbolPulse})
        if (pulse && pulse->IsRunning() && effects)
            effects->Stop(pulse);
}

// Everything that needs the widgets comes before Forget, which sets the pointers to null.
void vpPanelFirestation::Release()
{
    StopPulses();
    if (m_symbol)
        if (moWidgetCallbacks* callbacks = m_symbol->GetCallbacks())
            callbacks->onButtonDown = nullptr;
    for (vpUnitStatFrame& frame : m_frames)
        frame.Unbind();
    Forget();
}

// Ends the mission's use of the panel but keeps the widgets bound, so another SetStation works
// without Init. The state code is cleared separately, because SetStation(nullptr) returns before
// it touches the code.
void vpPanelFirestation::Reset()
{
    StopPulses();
    SetStation(nullptr);
    m_stateCode = STATE_NONE;
    m_arrivalPending = false;
}

// Switching on does nothing without a station. The pulses run only in the available state, so
// SetStation must have set m_stateCode before this call.
void vpPanelFirestation::Activate(bool on)
{
    moWidgetEffectManager* effects = moWidgetEffectManager::s_Instance;
    if (on && m_station)
    {
        if (m_stationWidget)
            m_stationWidget->SetVisibleEnabled(true);
        if (m_stateCode == STATE_AVAILABLE && effects)
        {
            if (m_availablePulse)
                effects->Start(m_availablePulse);
            if (m_symbolPulse)
                effects->Start(m_symbolPulse);
        }
        return;
    }
    // Tested again because switching on without a station also gets this far, and it must not hide
    // anything.
    if (!on)
    {
        StopPulses();
        Show(m_available, false);
        if (m_stationWidget)
            m_stationWidget->SetVisibleEnabled(false);
    }
}

// Keeps the pointer without owning it and redraws everything from the station's present state.
// Update calls it with the same station when the state has changed; null just hides the station
// widget.
void vpPanelFirestation::SetStation(swFireStation* station)
{
    m_station = station;
    if (!station)
    {
        if (m_stationWidget)
            m_stationWidget->SetVisibleEnabled(false);
        return;
    }
    // The stop can come at any point of a pulse, so the symbol's colour is put back to opaque
    // white for the new state.
    if (m_availablePulse && m_availablePulse->IsRunning())
    {
        StopPulses();
        if (m_symbol)
            m_symbol->SetTextureColor(255, 255, 255, 255);
    }
    m_stateCode = s_StateCodeOf(station->GetState());
    if (m_codeName)
        m_codeName->SetText(vpUnitPanel::Text(station->GetCodeName().GetText()).GetText());
    Show(m_available, false);
    // Replaces the entry made in Init, since the name is the same, and so records the present
    // owner.
    if (m_symbol)
        s_RegisterStationButton(m_symbol->GetName().GetText(), station->GetOwner(), &s_OnRegisteredButton, this);

    const auto looks = [this](const char* symbol, const char* back) {
        if (m_symbol)
            m_symbol->SetTexture(symbol);
        if (m_unitsBack)
            m_unitsBack->SetTexture(back);
    };
    switch (m_stateCode)
    {
    case STATE_ON_SITE:
        looks("WID_STATION_ONSITE", "WID_STATION_BACK_ONSITE");
        if (m_unitsBack)
        {
            m_unitsBack->SetVisible(true);
            if (station->IsAirSupport())
                m_unitsBack->SetEnabled(false);
        }
        // With stations per player, another player's station looks locked and shows its holder's
        // name in place of the travel time. m_stateCode stays STATE_ON_SITE, which is how
        // SetPlayerName recognises the case later.
        if (PerPlayerStations() && station->GetOwner() != LocalPlayer())
        {
            if (m_symbol)
                m_symbol->SetTexture("WID_STATION_LOCKED");
            if (m_eta)
            {
                m_eta->SetText(m_playerName.GetText());
                m_eta->SetVisible(true);
            }
        }
        else
            Show(m_eta, false);
        Show(m_remaining, false);
        break;
    case STATE_INCOMING:
        looks("WID_STATION_INCOMING", "WID_STATION_BACK_INCOMING");
        Show(m_unitsBack, false);
        Show(m_eta, false);
        if (m_remaining)
        {
            m_remaining->SetVisible(true);
            m_remaining->SetMinimum(0.0f);
            // The bar's range is the whole travel time; Update sets its value from the countdown,
            // so it runs from full to empty.
            m_remaining->SetMaximum(station->GetETA());
        }
        break;
    case STATE_AVAILABLE:
        looks("WID_STATION_AVAILABLE", "WID_STATION_BACK_AVAILABLE");
        Show(m_unitsBack, false);
        if (m_eta)
        {
            kxWString minutes;
            // A travel time of 150 s gives "3 ", and the localised word for minutes follows.
            minutes.Format("%d ", s_MinutesOf(station->GetETA()));
            minutes.Append(vpUnitPanel::Text("&ETA_minutes"));
            m_eta->SetText(minutes.GetText());
            m_eta->SetVisible(true);
        }
        Show(m_remaining, false);
        if (m_available && m_symbol)
        {
            // ShiftTree takes a distance, so the widget's own position is subtracted at the end. A
            // symbol at x 100, 40 wide, and a mark at x 0, 60 wide, give 100 - 10 - 0 = 90: the
            // mark then spans 90 to 150 and both centres are at 120.
            vpUnitPanel::ShiftTree(
                m_available, m_symbol->GetX() - (m_available->GetWidth() - m_symbol->GetWidth()) / 2.0f - m_available->GetX(),
                m_symbol->GetY() - (m_available->GetHeight() - m_symbol->GetHeight()) / 2.0f - m_available->GetY());
            m_available->SetVisible(true);
        }
        break;
    default:
        looks("WID_STATION_LOCKED", "WID_STATION_BACK_LOCKED");
        Show(m_unitsBack, false);
        Show(m_eta, false);
        Show(m_remaining, false);
        break;
    }
    // Runs after the state code is set, because the text names the state.
    BuildTooltip();

    // The unit row, right of the symbol.
    const kxVector<uint32_t>& units = station->GetUnitIds();
    // Units beyond the number of frames are not shown, and the loops over m_frames elsewhere keep
    // the same limit.
    const uint32_t n = units.size() < FRAME_COUNT ? static_cast<uint32_t>(units.size()) : FRAME_COUNT;
    const moWidget* firstFrame = m_frames[0].GetFrame();
    const float frameWidth = firstFrame ? firstFrame->GetWidth() : 0.0f;
    const float symbolWidth = m_symbol ? m_symbol->GetWidth() : 0.0f;
    if (m_stationWidget)
    {
        // The 2 leaves one pixel before the row and one after it. A symbol 40 wide with 4 frames
        // of 50 gives 242: the row starts at 41 and ends at 241. The width of the first frame
        // stands for all of them.
        const float width = static_cast<float>(n) * frameWidth + symbolWidth + 2.0f;
        m_stationWidget->SetSize(width, m_stationWidget->GetHeight());
        if (m_unitsBack)
            m_unitsBack->SetSize(width, m_stationWidget->GetHeight());
    }
    float x = symbolWidth + 1.0f;
    for (uint32_t i = 0; i < FRAME_COUNT; ++i)
    {
        moWidget* frame = m_frames[i].GetFrame();
        if (i < n)
        {
            if (frame && m_stationWidget)
            {
                // Only x changes: the frame's present height above or below the station's origin
                // is passed back in.
                vpUnitPanel::PlaceTree(frame, x, frame->GetY() - m_stationWidget->GetY());
                x += frame->GetWidth();
            }
            m_frames[i].SetUnit(units[i], m_stateCode == STATE_ON_SITE);
        }
        else
        {
            // Frames without a unit are moved to the origin and cleared, so they keep no unit of
            // an earlier station.
            if (frame)
                vpUnitPanel::PlaceTree(frame, 0.0f, 0.0f);
            m_frames[i].Clear();
        }
    }
}

// Composes the station's name and state, then one line for each kind of unit, and gives the same
// hint to the four widgets. The map groups units by public name and sorts the lines by that key;
// an id without a living unit behind it is left out.
void vpPanelFirestation::BuildTooltip()
{
    if (!m_station)
        return;
    std::map<std::string, int32_t> counts; // by public name
    for (uint32_t uid : m_station->GetUnitIds())
        if (const sacCoUnit* unit = vpUnitPanel::UnitOf(v3Cursor3D::s_FindEntity(uid)))
            ++counts[unit->GetProps().publicName.GetText()];
    // Indexed by state code, so the order must follow the numbering of the STATE_ constants. A
    // code above STATE_LOCKED uses the locked text.
    static const char* const kStateKeys[5] = {"", "&ReinforcementOnSite", "&ReinforcementIncoming",
                                              "&ReinforcementAvailable", "&ReinforcementLocked"};
    m_text = vpUnitPanel::Text(m_station->GetName().GetText());
    m_text += u" ";
    m_text.Append(vpUnitPanel::Text(kStateKeys[m_stateCode <= STATE_LOCKED ? m_stateCode : uint8_t(STATE_LOCKED)]));
    m_text += u"\n";
    for (const auto& [name, count] : counts)
    {
        m_part.Format("%d ", count);
        m_text.Append(m_part);
        // More than one unit uses a key of its own: two units named "X" are written as "2 " and
        // the text of "X_Plural".
        m_text.Append(vpUnitPanel::Text(count > 1 ? (name + "_Plural").c_str() : name.c_str()));
        m_text += u"\n";
    }
    for (moWidget* w : {m_symbol, m_codeName, m_eta, static_cast<moWidget*>(m_remaining)})
        if (w)
            w->SetHint(m_text.GetText());
}

// The name is kept in any case, because SetStation shows it when a station held by another player
// comes on site later.
void vpPanelFirestation::SetPlayerName(const kxWString& name)
{
    m_playerName = name;
    if (m_playerName.GetLength() > static_cast<int32_t>(MAX_PLAYER_NAME))
        m_playerName.Truncate(static_cast<int32_t>(MAX_PLAYER_NAME) - 1);
    // A station on site that another player holds shows the name at once.
    if (m_eta && m_station && m_stateCode == STATE_ON_SITE && PerPlayerStations() &&
        m_station->GetOwner() != LocalPlayer())
        m_eta->SetText(m_playerName.GetText());
}

void vpPanelFirestation::RefreshSelection()
{
    if (!m_station)
        return;
    const uint32_t n = static_cast<uint32_t>(m_station->GetUnitIds().size());
    for (uint32_t i = 0; i < n && i < FRAME_COUNT; ++i)
        m_frames[i].RefreshSelection();
}

// The position is relative to the parent, the form SetRect passes on to PlaceTree, so a rectangle
// read here can be given back there. Without a station widget all four values are 0.
void vpPanelFirestation::GetRect(float& x, float& y, float& width, float& height) const
{
    x = y = width = height = 0.0f;
    if (!m_stationWidget)
        return;
    const moWidget* parent = m_stationWidget->GetParent();
    x = m_stationWidget->GetX() - (parent ? parent->GetX() : 0.0f);
    y = m_stationWidget->GetY() - (parent ? parent->GetY() : 0.0f);
    width = m_stationWidget->GetWidth();
    height = m_stationWidget->GetHeight();
}

// The units' background takes the same size, as it does in SetStation, so it keeps covering the
// whole row.
void vpPanelFirestation::SetRect(float x, float y, float width, float height)
{
    if (!m_stationWidget)
        return;
    vpUnitPanel::PlaceTree(m_stationWidget, x, y);
    m_stationWidget->SetSize(width, height);
    if (m_unitsBack)
        m_unitsBack->SetSize(width, height);
}

bool vpPanelFirestation::IsHovered() const
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    const moWidget* hovered = widgets ? widgets->GetHoveredWidget() : nullptr;
    // This test also protects the loop below: an unbound frame may return null, and a null hovered
    // widget would match it.
    if (!hovered)
        return false;
    const moWidget* parts[] = {m_unitsBack, m_symbol, m_eta, m_remaining, m_codeName, m_available};
    for (const moWidget* w : parts)
        if (w && w == hovered)
            return true;
    for (const vpUnitStatFrame& frame : m_frames)
        if (hovered == frame.GetFrame() || hovered == frame.GetButton())
            return true;
    return false;
}

void vpPanelFirestation::Update(const cglSFrameInfo* frame)
{
    // Without frame info the time step is 0: the state is still polled, but the timers stand
    // still.
    Update(frame ? frame->dt : 0.0f);
}

void vpPanelFirestation::Update(float dt)
{
    if (!m_station)
        return;
    const uint8_t code = s_StateCodeOf(m_station->GetState());
    if (code != m_stateCode)
    {
        // The units come on site where they set out: the arrival is announced once they stand at
        // the scene (WatchArrival). The first panel's station brings the crew the mission starts with:
        // no reinforcement, its arrival is not announced as one.
        if (m_stateCode == STATE_INCOMING && m_index > 0 && !m_station->IsAirSupport() && m_messages)
        {
            // m_stateCode still holds the old state here, which is what shows that the station was
            // incoming. SetStation below overwrites it, so this block has to come first.
            m_arrivalPending = true;
            m_arrivalMoved = false;
            m_arrivalSeconds = m_arrivalStill = 0.0f;
            // The starting point for WatchArrival's comparison; (0, 0) when no unit has a position
            // yet.
            if (!ArrivingPosition(m_arrivalX, m_arrivalY))
                m_arrivalX = m_arrivalY = 0.0f;
        }
        SetStation(m_station);
        Activate(true);
    }
    // After the change of state has been handled, because WatchArrival gives up unless m_stateCode
    // says on site.
    if (m_arrivalPending)
        WatchArrival(dt);
    if (m_stateCode == STATE_INCOMING && m_remaining)
        m_remaining->SetCurrent(m_station->GetETACountdown()); // the travel time still left
    // Off site the background appears only under the pointer. It is one of the widgets IsHovered
    // tests, so it stays while the pointer moves across it.
    if (m_stateCode != STATE_ON_SITE && m_unitsBack)
        m_unitsBack->SetVisible(IsHovered());
    const uint32_t n = static_cast<uint32_t>(m_station->GetUnitIds().size());
    for (uint32_t i = 0; i < n && i < FRAME_COUNT; ++i)
        m_frames[i].Update(dt);
}

// Picks one unit to stand for the group: the first fire vehicle, or else the first unit whose
// entity exists. On failure x and y keep the caller's values, and WatchArrival relies on that.
bool vpPanelFirestation::ArrivingPosition(float& x, float& y) const
{
    const weEntity* arriving = nullptr;
    for (uint32_t uid : m_station->GetUnitIds())
        if (const weEntity* unit = v3Cursor3D::s_FindEntity(uid))
        {
            if (!arriving)
                arriving = unit;
            if (unit->GetType() == sbENTITY_FIREVEHICLE)
            {
                arriving = unit;
                break;
            }
        }
    const weComponent* component = arriving ? arriving->GetComponent(weCOMP_SB_ENTITY_POSITION) : nullptr;
    // A unit without the full position component may have the simple one. The cast below treats
    // either as sbCoSimplePosition.
    if (arriving && !component)
        component = arriving->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    const auto* position = static_cast<const sbCoSimplePosition*>(component);
    if (!position)
        return false;
    sbSPosition pose;
    position->GetPosition(pose);
    x = pose.position.x;
    y = pose.position.y;
    return true;
}

// Waits until the units have driven up and stopped, then posts the arrival once. It gives up
// without a message when the station leaves the on-site state or there is nowhere to post.
void vpPanelFirestation::WatchArrival(float dt)
{
    if (m_stateCode != STATE_ON_SITE || !m_messages)
    {
        m_arrivalPending = false;
        return;
    }
    m_arrivalSeconds += dt;
    float x = m_arrivalX, y = m_arrivalY;
    const bool known = ArrivingPosition(x, y);
    // The comparison is with the previous call, not with the start, as the stored place moves
    // along below. Steps of 0.6 and 0.5 add up to 1.1 and count as moving; 0.5 and 0.4 add up to
    // 0.9 and count as standing. An unknown position counts as standing too.
    if (known && std::fabs(x - m_arrivalX) + std::fabs(y - m_arrivalY) > 1.0f)
    {
        m_arrivalMoved = true;
        m_arrivalStill = 0.0f;
    }
    else
        m_arrivalStill += dt;
    m_arrivalX = x;
    m_arrivalY = y;
    // Units that have moved must then stand still for a while. Units that have not moved are
    // announced after a fixed wait, so the message does not depend on their driving at all.
    const bool arrived =
        m_arrivalMoved ? m_arrivalStill >= ARRIVAL_STILL_SECONDS : m_arrivalSeconds >= ARRIVAL_UNMOVED_SECONDS;
    if (!arrived)
        return;
    m_arrivalPending = false;
    m_messages->AddMessage("VOCAL_REINFORCEMENT_ARRIVED", "&ReinforcementArrived", m_arrivalX, m_arrivalY, MESSAGE_SECONDS);
}

// Only the primary action counts. In network mode the press goes out as an order with the widget's
// name, since a pointer would mean nothing on another machine, and nothing is done here directly;
// otherwise the station acts at once.
bool vpPanelFirestation::s_OnSymbolPressed(moWidget* symbol, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    if (action != MO_ACTION_PRIMARY || !symbol)
        return true;
    if (vbaPanel::s_IsNetworkMode())
    {
        if (v3OrderSink* orders = vpUnitPanel::Orders(vpPanelUnitControl::s_GetCursorManager()))
            orders->PressStationButton(symbol->GetName(), static_cast<uint32_t>(LocalPlayer()));
        return true;
    }
    s_OnStationButton(symbol, LocalPlayer());
    return true;
}

void vpPanelFirestation::s_OnStationButton(moWidget* symbol, int32_t player)
{
    if (!symbol)
        return;
    const StationButton* b = FindButton(symbol->GetName().GetText());
    // The context is an untyped pointer, so it is cast only when the entry's action shows that a
    // panel of this class registered it.
    if (b && b->action == &s_OnRegisteredButton && b->context)
        static_cast<vpPanelFirestation*>(b->context)->StationAction(player);
}

void vpPanelFirestation::s_OnRegisteredButton(int32_t, const void*, int32_t player, void* context)
{
    if (context)
        static_cast<vpPanelFirestation*>(context)->StationAction(player);
}

// Acts on a press for the given player, who need not be the local one. The state is read from the
// station itself, because m_stateCode is only as recent as the last SetStation.
void vpPanelFirestation::StationAction(int32_t player)
{
    vpPanelUnitControl::s_CheckStations(); // the order may run after the mission went
    // Tested after s_CheckStations, as that call may have taken the station away.
    if (!m_station)
        return;
    const uint8_t code = s_StateCodeOf(m_station->GetState());
    if (code == STATE_AVAILABLE)
    {
        if (m_station->IsAirSupport())
        {
            // Only the player who pressed goes into targeting; for the others the order ends here.
            if (player == LocalPlayer())
                swFireStationManager::s_SetAirSupportTargeting(true); // the next map click aims it
            return;
        }
        if (swFireStationManager* manager = vpPanelUnitControl::s_FindFireStationManager())
            manager->CallReinforcement(m_index - 1, false);
        if (m_messages)
            m_messages->AddMessage("VOCAL_REINFORCEMENT_CALLED", "&ReinforcementCalled", 0.0f, 0.0f, MESSAGE_SECONDS);
        return;
    }
    // A station on site selects its units for the player who pressed it: on every other peer the
    // order runs too, and there it leaves that player's own selection alone.
    if (code == STATE_ON_SITE && !m_station->IsAirSupport() && player == LocalPlayer())
    {
        vbaServices* services = vbaServices::s_GetInstance();
        vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr;
        if (!events)
            return;
        // The deselection is pushed ahead of the selections, so the station's units replace the
        // old selection instead of being dropped with it.
        events->PushEntityDeselected(0);
        const uint32_t n = static_cast<uint32_t>(m_station->GetUnitIds().size());
        for (uint32_t i = 0; i < n && i < FRAME_COUNT; ++i)
        {
            // Units that are not on site, sit in a vehicle or are dead are left out, judged by
            // what their frames show.
            const vpUnitStatFrame& frame = m_frames[i];
            if (frame.GetEntity() && frame.IsOnSite() && !frame.IsEmbarkedShown() && !frame.IsDeadShown())
                events->PushEntitySelected(frame.GetEntity()->GetUID());
        }
    }
}

bool vpPanelFirestation::s_OnUnitsBackPress(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    return true; // presses between the frames do not reach the world
}

bool vpPanelFirestation::s_OnStationMove(moWidget*, const T_MO_INPUT_STATE&)
{
    return false;
}

// ---- the registry of station buttons ---------------------------------------------------------------

void vpPanelFirestation::s_RegisterStationButton(const char* widgetName, int32_t ownerSlot, ButtonAction action,
                                                 void* context)
{
    if (!widgetName)
        return;
    std::string name(widgetName);
    // Shortened before the search, so registering the same long name twice finds its own entry
    // again.
    if (name.size() > 63)
        name.resize(63);
    // One entry per name, and the last registration wins. SetStation uses this to change the owner
    // without adding a second button.
    if (StationButton* b = FindButton(name.c_str()))
    {
        *b = {name, ownerSlot, action, context};
        return;
    }
    Buttons().push_back({name, ownerSlot, action, context});
}

// Bound panels are not told. Their symbols do nothing until Init or SetStation registers them
// again.
void vpPanelFirestation::s_ClearStationButtons()
{
    Buttons().clear();
}

// Tells whether the name is registered, even if its panel has gone since. ownerSlot may be null
// and is written only on success.
bool vpPanelFirestation::s_FindStationButton(const char* widgetName, int32_t* ownerSlot)
{
    const StationButton* b = FindButton(widgetName);
    if (b && ownerSlot)
        *ownerSlot = b->owner;
    return b != nullptr;
}

void vpPanelFirestation::s_OnStationButton(const char* widgetName, int32_t action, const void* inputState,
                                           int32_t player)
{
    const StationButton* b = FindButton(widgetName);
    // An unknown name, or an entry whose panel has been forgotten, is ignored.
    if (b && b->action)
        b->action(action, inputState, player, b->context);
}
