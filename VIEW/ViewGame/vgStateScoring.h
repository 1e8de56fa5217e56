#pragma once
// The scoring state of the in-game interface: the scoring page that shows how the mission ended, over
// a stopped game (clock paused, no 3D scene drawn). Entering it plays "VICTORY_MUSIC" after a victory,
// "DEFEAT_MUSIC" otherwise, with the 3D sounds silent. Main thread only.
#include "VIEW/ViewGame/vgState.h"

class vgStateScoring : public vgState
{
public:
    vgStateScoring() : vgState(vbaSTATE_SCORING) {}

    static constexpr const char* VICTORY_MUSIC = "VICTORY_MUSIC";
    static constexpr const char* DEFEAT_MUSIC = "DEFEAT_MUSIC";

    // Both ways: the current mission's score computed (its overall medals), the scoring page
    // (de)activated, the 3D scene hidden and the clock paused while on. Entering plays the outcome's
    // music (s_Enter); leaving stops the music.
    void Activate(bool on) override;

    // The current mission's score (nothing without a mission) and its music (nothing without a sound
    // manager), with the 3D sounds silent.
    static void s_Enter();
};
