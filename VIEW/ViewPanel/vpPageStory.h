#pragma once
// The full-screen in-game page "PAGE_STORY", shown at a mission start (view state story): the mission's story. The main panel owns it and builds it; the view
// state activates it, and while it is active it receives the frame in place of the play view. Its
// widgets come with the page's description. Main thread only.
#include "VIEW/ViewBase/vbaPage.h"

class vpPageStory final : public vbaPage
{
public:
    static constexpr uint16_t ID = 39706;
    static constexpr const char* NAME = "PAGE_STORY";

    vpPageStory() : vbaPage(ID, NAME, "") {}
};
