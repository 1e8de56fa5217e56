#pragma once
// Who commands which units. A unit belongs to the player slot its fire station gave it (the same slot
// on every peer of a network game). In a network game whose stations are not assigned per player
// (shared mode) every player commands every unit and calls every station; otherwise only the owner
// does. Main thread only.
#include "SIMU/SimuBase/sbSimuSettings.h"

#include <cstdint>

// True when the player of slot `player` may command the units of slot `owner`.
inline bool sbMayCommand(int32_t owner, int32_t player)
{
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    if (settings && settings->networkGame && !settings->perPlayerStations)
        return true;
    return owner == player;
}
