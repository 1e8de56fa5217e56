#pragma once
// The fire-station panel: one button per fire station, each named by its widget and standing for one
// station, owned by one player slot. Pressing a button calls the station's reinforcement or selects
// its units (the button's action). So far the panel keeps its buttons and runs their actions; the
// widgets themselves come with the interface. Main thread only.
#include <cstdint>

class vpPanelFirestation
{
public:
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
};
