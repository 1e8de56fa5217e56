#pragma once
// The cinematics view state. What exists so far is what a cinematic's start and end switch in the
// display: the people's ghost through walls and the ground cursor. Main thread only.
#include "VIEW/ViewGame/vgState.h"

class vgStateCinematics : public vgState
{
public:
    vgStateCinematics() : vgState(vbaSTATE_CINEMATICS) {}

    // A cinematic starts (true) or ends (false): ghosts and the cursor are off while it runs.
    static void s_SetCinematicRunning(bool running);
};
