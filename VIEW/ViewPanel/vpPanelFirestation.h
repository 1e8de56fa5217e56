#pragma once
// A fire station panel of the unit control column: one station of the mission (the units sent at
// mission start, or one of up to four reinforcements) with its state symbol (on site, incoming,
// available, locked), code name, minutes until an incoming station arrives (or the name of the
// player who holds it), a row of up to ten unit frames and a tooltip listing the station's units.
// Pressing the symbol of an available station calls the reinforcement (the air support instead
// starts choosing its target); pressing that of a station on site selects its usable units.
// Widgets: "WID_STATION<k>", "WID_STATION<k>_SYMBOL", "_CODENAME", "_ETA", "_UNITS_BACK",
// "PRO_STATION<k>_REMAINING_TIME", "WID_REINFORCEMENT_AVAIL<k>" with k the panel index 0 to 4.
//
// In a network game the symbol press travels as a press-station-button order; the static registry
// of station buttons (symbol widget name, owning player slot, action) is what that order runs on
// every peer. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewPanel/vpUnitStatFrame.h"

#include <cstdint>

class moWidgetEffectShowBlink;
class moWidgetProgressBar;
class swFireStation;
class v3CameraManager;
class vpMessagesManager;

class vpPanelFirestation : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39692;
    static constexpr uint32_t FRAME_COUNT = 10;
    static constexpr uint32_t MAX_PLAYER_NAME = 12; // a longer name is cut to 11 characters
    static constexpr float AVAILABLE_PULSE = 1.8f;  // seconds
    static constexpr float SYMBOL_PULSE = 1.4f;     // seconds
    static constexpr float MESSAGE_SECONDS = 5.2f;
    // The arrival is announced once the station's units stand at the scene: its vehicle (else its
    // first unit) has driven in and stood still this long, or has not moved at all this long after
    // the station came on site (a unit that set out where it was to stand; the route of one that
    // drives in may take some frames to plan).
    static constexpr float ARRIVAL_STILL_SECONDS = 0.5f;
    static constexpr float ARRIVAL_UNMOVED_SECONDS = 10.0f;

    // The state codes the panel shows.
    enum EState : uint8_t
    {
        STATE_NONE = 0,
        STATE_ON_SITE = 1,
        STATE_INCOMING = 2,
        STATE_AVAILABLE = 3,
        STATE_LOCKED = 4,
    };
    static uint8_t s_StateCodeOf(int32_t stationState); // 0 available, 1 incoming, 2 and 3 on site, else locked
    // The minutes an available station shows: trunc(seconds / 60 + 0.999).
    static int32_t s_MinutesOf(float travelSeconds);

    vpPanelFirestation();
    ~vpPanelFirestation() override; // Forget

    // Panel index 0 (initial dispatch) to 4; the camera manager is not used. Finds the widgets,
    // binds the ten unit frames and makes the two pulses.
    void Init(int32_t index, v3CameraManager* cameras, vpMessagesManager* messages);
    void Release() override; // the widgets lose their handlers (they must still exist), then Forget
    void Forget();           // drops widgets, frames, pulses and registered actions without touching widgets
    // On with a station: the station widget shown, the pulses running while available. Off: pulses
    // stopped, indicator and station widget hidden. The active flag is left as it is.
    void Activate(bool on) override;
    void Update(const cglSFrameInfo* frame) override; // frame->dt seconds
    void Update(float dt);

    // Binds the panel to a station (null: none, hidden): symbol, texts, tooltip, unit row.
    void SetStation(swFireStation* station);
    void RefreshSelection(); // the frames' selected look
    // The station widget's place relative to its parent and its size.
    void GetRect(float& x, float& y, float& width, float& height) const;
    void SetRect(float x, float y, float width, float height);
    void SetPlayerName(const kxWString& name); // cut to 11 characters when longer than 12
    void BuildTooltip();
    // An empty panel for a new mission: no station, nothing shown.
    void Reset();

    // The symbol's press handler: primary button only; an order in network mode, else the action.
    static bool s_OnSymbolPressed(moWidget* symbol, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    // The station action of a symbol for a player (on every peer in a network game).
    static void s_OnStationButton(moWidget* symbol, int32_t player);

    swFireStation* GetStation() const { return m_station; }
    int32_t GetIndex() const { return m_index; }
    uint8_t GetStateCode() const { return m_stateCode; }
    const kxWString& GetPlayerName() const { return m_playerName; }
    const kxWString& GetTooltip() const { return m_text; }
    vpUnitStatFrame& GetFrame(uint32_t i) { return m_frames[i < FRAME_COUNT ? i : 0]; }
    moWidget* GetStationWidget() const { return m_stationWidget; }
    moWidget* GetSymbol() const { return m_symbol; }
    moWidget* GetCodeName() const { return m_codeName; }
    moWidget* GetETA() const { return m_eta; }
    moWidgetProgressBar* GetRemainingTime() const { return m_remaining; }
    moWidget* GetUnitsBack() const { return m_unitsBack; }
    moWidget* GetAvailableIndicator() const { return m_available; }

    // ---- the registry of station buttons that the press-station-button order runs ----
    // The action of a station button: (action, input state or null, player, context).
    using ButtonAction = void (*)(int32_t action, const void* inputState, int32_t player, void* context);

    // Registers (or replaces) the button of that widget name (compared without ASCII case) with the
    // slot that owns its station and its action (null: none). Names longer than 63 bytes are cut.
    static void s_RegisterStationButton(const char* widgetName, int32_t ownerSlot, ButtonAction action, void* context);
    static void s_ClearStationButtons();
    // True when the name is a station button; its owner slot goes to ownerSlot when given.
    static bool s_FindStationButton(const char* widgetName, int32_t* ownerSlot);
    // The station-button callback: runs the action of the named button with (action, input state,
    // player). A name that is no station button does nothing.
    static void s_OnStationButton(const char* widgetName, int32_t action, const void* inputState, int32_t player);

private:
    void StationAction(int32_t player);
    static void s_OnRegisteredButton(int32_t action, const void* inputState, int32_t player, void* context);
    static bool s_OnUnitsBackPress(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&);
    static bool s_OnStationMove(moWidget*, const T_MO_INPUT_STATE&);
    void StopPulses();
    bool IsHovered() const; // the pointer over one of the panel's widgets
    // The unit that tells the arrival (the station's first vehicle, else its first unit); false
    // without one.
    bool ArrivingPosition(float& x, float& y) const;
    void WatchArrival(float dt);
    moWidget* FindPart(const char* format) const;

    moWidget* m_stationWidget = nullptr;
    moWidget* m_symbol = nullptr;
    moWidget* m_codeName = nullptr;
    moWidget* m_eta = nullptr;
    moWidgetProgressBar* m_remaining = nullptr;
    moWidget* m_unitsBack = nullptr;
    moWidget* m_available = nullptr;
    moWidgetEffectShowBlink* m_availablePulse = nullptr; // owned
    moWidgetEffectShowBlink* m_symbolPulse = nullptr;    // owned
    kxWString m_playerName;
    kxString m_name;
    kxWString m_text;
    kxWString m_part;
    int32_t m_index = 0;
    vpUnitStatFrame m_frames[FRAME_COUNT];
    swFireStation* m_station = nullptr;
    vpMessagesManager* m_messages = nullptr;
    uint8_t m_stateCode = STATE_NONE;
    // The arrival being watched: the arriving unit's last position, whether it has moved, and the
    // seconds since the station came on site and since the unit last moved.
    bool m_arrivalPending = false;
    bool m_arrivalMoved = false;
    float m_arrivalX = 0.0f, m_arrivalY = 0.0f;
    float m_arrivalSeconds = 0.0f, m_arrivalStill = 0.0f;
};
