#pragma once
// The cinematics state: a scripted camera moment. The selection is emptied, the cinematics panel
// shows its letterbox bars, the cameras do not follow the player, the intro music plays over the
// lowered music stream (not in the tutorial), and the display hides what belongs to play: resupply
// links, the ground cursor, the people's ghost through walls and the fire zones. Main thread only.
#include "VIEW/ViewGame/vgState.h"

class vgStateCinematics : public vgState
{
public:
    static constexpr const char* INTRO_MUSIC = "INTRO_MUSIC";
    static constexpr const char* SUBWAY_INTRO_MUSIC = "INTRO_MUSIC2";

    vgStateCinematics() : vgState(vbaSTATE_CINEMATICS) {}

    // Entering and leaving alike: everything deselected (event 2, payload 0); the cinematics panel
    // (de)activated; edge scrolling off and the play and free cameras locked while on. Unless the
    // mission is "tutorial": entering plays "INTRO_MUSIC2" in "subway", "INTRO_MUSIC" elsewhere, and
    // fades the music stream to 0; leaving fades it back to "sndStreamVolume". Then the display
    // switches (s_SetCinematicRunning).
    void Activate(bool on) override;

    // A cinematic starts (true) or ends (false): resupply links, the ground cursor, the people's ghost
    // and the fire display's zones are off while it runs and on again at its end.
    static void s_SetCinematicRunning(bool running);
};
