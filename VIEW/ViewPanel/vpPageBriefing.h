#pragma once
// The briefing page (39682, "PAGE_BRIEFING") shown before a mission starts. A mission without a
// briefing movie ("BRIEFING.VideoFeedFile" empty), or one whose briefing is to be skipped once, never
// shows it: the page asks for the play state at once. Either way the screen fades in over 0.5 s. Main
// thread only.
#include "VIEW/ViewBase/vbaPage.h"

class vpPageBriefing : public vbaPage
{
public:
    static constexpr uint16_t ID = 39682;
    static constexpr float SKIP_FADE = 0.5f; // seconds of the fade-in on activation

    vpPageBriefing(); // background "BACKGROUND_BRIEFING_800"

    // Shows or hides the page; activated, fades in over 0.5 s and, without a movie (or skipping once,
    // which clears the flag), asks for the play state.
    void Activate(bool on) override;

    // Set by the main controller before a mission start whose story and briefing are skipped.
    void SetSkipOnce(bool skip) { m_skipOnce = skip; }
    bool GetSkipOnce() const { return m_skipOnce; }

private:
    bool m_skipOnce = false;
};
