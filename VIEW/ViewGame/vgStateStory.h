#pragma once
// The story state: the story page that may precede the briefing, over a stopped game (clock paused,
// no 3D scene drawn), with the briefing music. Main thread only.
#include "VIEW/ViewGame/vgState.h"

class vgStateStory : public vgState
{
public:
    vgStateStory() : vgState(vbaSTATE_STORY) {}
    // Both ways: the story page (de)activated, the 3D scene hidden and the clock paused while on.
    // Entering plays "BRIEFING_MUSIC" with the 3D sounds silent; leaving stops the music.
    void Activate(bool on) override;
};
