#pragma once
// The full-screen in-game page "PAGE_BRIEFING", shown before a mission starts (view state briefing): the mission's briefing. The main panel owns it and builds it; the view
// state activates it, and while it is active it receives the frame in place of the play view. Its
// widgets come with the page's description. Main thread only.
#include "VIEW/ViewBase/vbaPage.h"

class vpPageBriefing final : public vbaPage
{
public:
    static constexpr uint16_t ID = 39682;
    static constexpr const char* NAME = "PAGE_BRIEFING";

    vpPageBriefing() : vbaPage(ID, NAME, "BACKGROUND_BRIEFING_800") {}
};
