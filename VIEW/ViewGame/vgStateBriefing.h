#pragma once
// The briefing state: the briefing page over a stopped game (clock paused, no 3D scene drawn) with
// the briefing music. Leaving it tells the main controller that the briefing is done (event 10, no
// camera name). Main thread only.
#include "VIEW/ViewGame/vgState.h"

class vgStateBriefing : public vgState
{
public:
    vgStateBriefing() : vgState(vbaSTATE_BRIEFING) {}
    // Both ways: the briefing page (de)activated, the 3D scene hidden while on, the clock paused while
    // on and resumed on leaving. Entering plays "BRIEFING_MUSIC" with the 3D sounds silent; leaving
    // stops the music and pushes event 10.
    void Activate(bool on) override;
};
