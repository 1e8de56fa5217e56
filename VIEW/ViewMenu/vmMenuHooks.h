#pragma once
// What the menu pages need from the layers above the interface: the whole interface's frame, the
// network's pump and its game flag, and the player's campaign status. The application installs them
// when it starts (each may stay null: the page then does without). Main thread only, except that the
// loading page's thread reads none of them.
#include "KXLIB/Core/kxStringBasic.h"

struct vmMenuHooks
{
    // Renders the whole interface once (the overlay and whatever the display shows behind it).
    void (*renderInterface)() = nullptr;
    // Keeps the network sessions alive while a load holds the main thread.
    void (*pumpNetwork)() = nullptr;
    // Switches the network-game mode on or off.
    void (*setNetworkGame)(bool on) = nullptr;
    // The campaign status's next mission becomes its tutorial; the tutorial's mission file out. False
    // when there is none.
    bool (*chooseTutorial)(kxString& missionFile) = nullptr;
    // The campaign status's next mission becomes the mission of that name key (none when unknown).
    void (*chooseMissionByName)(const char* name) = nullptr;
    // The loading texts of the campaign status's next mission: the hint's title and text keys and its
    // picture's graphic name. False when there is no next mission.
    bool (*nextMissionHint)(kxString& titleKey, kxString& textKey, kxString& image) = nullptr;
};

// The hooks the pages call (one set for the process).
vmMenuHooks& vmGetMenuHooks();
