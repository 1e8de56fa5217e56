#pragma once
// The story page (39706, "PAGE_STORY") that may precede a mission's briefing. A mission without a
// story text ("BRIEFING.StoryTextKey" empty), or one whose story is to be skipped once, goes straight
// on to the briefing state. Main thread only.
#include "VIEW/ViewBase/vbaPage.h"

class vpPageStory : public vbaPage
{
public:
    static constexpr uint16_t ID = 39706;

    vpPageStory(); // background "BACKGROUND_BRIEFING_800"

    // Shows or hides the page; activated without a story (or skipping once, which clears the flag),
    // asks for the briefing state at once, without a fade.
    void Activate(bool on) override;

    // Set by the main controller before a mission start whose story and briefing are skipped.
    void SetSkipOnce(bool skip) { m_skipOnce = skip; }
    bool GetSkipOnce() const { return m_skipOnce; }

private:
    bool m_skipOnce = false;
};
