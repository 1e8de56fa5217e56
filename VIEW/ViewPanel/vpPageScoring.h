#pragma once
// The full-screen in-game page "PAGE_SCORING", shown when a mission ends (view state scoring): the mission's result. The main panel owns it and builds it; the view
// state activates it, and while it is active it receives the frame in place of the play view. Its
// widgets come with the page's description. Main thread only.
#include "VIEW/ViewBase/vbaPage.h"

class vpPageScoring final : public vbaPage
{
public:
    static constexpr uint16_t ID = 39683;
    static constexpr const char* NAME = "PAGE_SCORING";

    vpPageScoring() : vbaPage(ID, NAME, "") {}
};
