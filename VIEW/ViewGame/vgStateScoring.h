#pragma once
// The scoring state of the in-game interface: the page that shows how the mission ended, its
// debriefing text and its scoring lines. On entry it computes the mission's overall medal count and
// plays "VICTORY_MUSIC" after a victory, "DEFEAT_MUSIC" otherwise. What exists so far is the entry;
// the page's widgets come with the interface. Main thread only.
#include "VIEW/ViewGame/vgState.h"

class vgStateScoring : public vgState
{
public:
    vgStateScoring() : vgState(vbaSTATE_SCORING) {}

    static constexpr const char* VICTORY_MUSIC = "VICTORY_MUSIC";
    static constexpr const char* DEFEAT_MUSIC = "DEFEAT_MUSIC";

    // The current mission's score (nothing without a mission or a line) and its music (nothing
    // without a sound manager).
    static void s_Enter();
};
