#pragma once
// The action panel: the order icons of the selected firemen and fire vehicles (nine action slots)
// and the three behaviour toggles (heroic, offensive, defensive). It rebuilds its slots from the
// interface selection on activation and whenever the selection changes: one unit, or units of one
// Type, show the first unit's "Action1" .. "Action9"; a mixed selection shows Stop, Move, Attack
// fire and Embark in slots 1, 2, 3 and 6; any other entity in the selection hides the panel.
//
// Behaviour presses change the units directly in a single-player game; in a network game they
// travel as a set-behaviour order and every peer applies them when the order runs. The static
// registry (behaviour callbacks and button names) is what the game-command manager calls then.
// Main thread only.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPanel.h"

#include <cstdint>

class v3CursorManager;
class vpActionInteractor;

class vpPanelAction : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39687;
    static constexpr const char* NAME = "PANEL_ACTION";
    static constexpr uint32_t SLOT_COUNT = 9;
    static constexpr const char* AREA = "WID_ACTION_AREA";
    static constexpr const char* HEROIC_BUTTON = "BUT_TOGGLE_HEROIC_BEHAVIOR";
    static constexpr const char* OFFENSIVE_BUTTON = "BUT_TOGGLE_OFFENSIVE_BEHAVIOR";
    static constexpr const char* DEFENSIVE_BUTTON = "BUT_TOGGLE_DEFENSIVE_BEHAVIOR";
    static constexpr const char* CURRENT_ACTION = "WID_CURRENT_ACTION";
    static constexpr int32_t BUTTON_RELEASED = 1; // toggle button looks
    static constexpr int32_t BUTTON_PRESSED = 2;

    // Behaviour kinds of s_ApplyBehavior: 0 heroic, 2 defensive, any other value offensive.
    enum EBehavior : int32_t
    {
        HEROIC = 0,
        OFFENSIVE = 1,
        DEFENSIVE = 2,
    };
    // A behaviour callback: (units' unique ids, widget name, context).
    using BehaviorCallback = void (*)(const kxVector<uint32_t>& units, const char* widgetName, void* context);

    vpPanelAction();
    ~vpPanelAction() override; // the slots go without touching their widgets

    // Keeps the cursor manager (also process-wide, for the slots), finds the area (hidden; presses on
    // it stop there), the three toggles and the current-action marker, registers the toggles as
    // behaviour buttons with this panel's behaviour callbacks, and makes the nine slots. True.
    bool Init(v3CursorManager* cursors);
    void Release() override;      // the slots go; the process-wide cursor manager is cleared
    void Activate(bool on) override; // on: Refresh; off: the slots, toggles and area hidden
    void Update(const cglSFrameInfo* frame) override; // the slots' update
    // Rebuilds the slots and toggles from the interface selection.
    void Refresh();
    // Sets the kind's heroic flag and "AgressiveWaiting" on every fireman and fire vehicle of the list.
    static void ApplyBehavior(int32_t kind, const kxVector<uint32_t>& units);

    // The toggles' press handlers (any mouse button; always handled).
    static bool s_OnHeroicBehavior(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_OnOffensiveBehavior(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_OnDefensiveBehavior(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);

    vpActionInteractor* GetSlot(uint32_t i) const { return i < SLOT_COUNT ? m_slots[i] : nullptr; }
    moWidget* GetArea() const { return m_area; }
    moWidget* GetToggle(int32_t kind) const; // null outside 0 to 2
    static v3CursorManager* s_GetCursorManager() { return s_cursors; }
    static moWidget* s_GetCurrentActionMarker() { return s_currentAction; }
    static const kxVector<uint32_t>& s_GetBehaviorUnits() { return s_behaviorUnits; }

    // The registry the set-behaviour order runs through on every peer.
    static void s_SetBehaviorCallback(EBehavior kind, BehaviorCallback callback, void* context); // null: none
    // Behaviour button names (compared without ASCII case).
    static void s_RegisterBehaviorButton(const char* widgetName);
    static void s_ClearBehaviorButtons();
    static bool s_IsBehaviorButton(const char* widgetName);
    // Runs the behaviour callback of the kind (0 heroic, 2 defensive, else offensive) for the units.
    static void s_ApplyBehavior(const kxVector<uint32_t>& units, const char* widgetName, int32_t kind);

private:
    void Hide(); // no slot, toggle, area or current-action marker shows
    static bool s_OnBehavior(moWidget* widget, int32_t kind);
    // The behaviour of a press with the network-mode flag clear (also the order's execution).
    void ChangeBehavior(int32_t kind);
    template <int32_t KIND>
    static void s_OnBehaviorOrder(const kxVector<uint32_t>& units, const char* widgetName, void* context);
    static bool s_OnAreaPress(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&);
    static bool s_OnGroupPress(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    void ShowToggles(bool on) const;
    void SetToggleStates(int32_t pressedKind) const;

    v3CursorManager* m_cursors = nullptr;
    moWidget* m_area = nullptr;
    moWidget* m_toggles[3] = {};
    vpActionInteractor* m_slots[SLOT_COUNT] = {}; // owned

    static inline vpPanelAction* s_panel = nullptr; // the panel whose widgets are wired
    static inline v3CursorManager* s_cursors = nullptr;
    static inline moWidget* s_currentAction = nullptr;
    static inline kxVector<uint32_t> s_behaviorUnits;
};
