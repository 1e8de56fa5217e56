#pragma once
// The briefing page (39682, "PAGE_BRIEFING") shown before a mission starts: the mission's briefing
// movie with its subtitles in a video frame, and its objectives, location data, fire types, specific
// hazards, initial dispatch (its units counted by kind) and reinforcement stations typed out one after
// another, each group in a frame shown when its turn comes. The player may replay the sequence or
// proceed to the mission. A mission without a briefing movie ("BRIEFING.VideoFeedFile" empty), or one
// whose briefing is to be skipped once, never shows it: the page asks for the play state at once. In
// a network game, passing the page or proceeding tells the host that this player is ready to start the
// simulation; alone, the screen fades in. Main thread only.
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPage.h"

#include <cstdint>
#include <vector>

class moWidgetEffectTypeText;
class moWidgetListBox;
class mvMovie;

class vpPageBriefing : public vbaPage
{
public:
    static constexpr uint16_t ID = 39682;
    static constexpr float SKIP_FADE = 0.5f; // seconds of the fade-in on activation
    static constexpr int32_t ITEMS = 33;     // the typed texts
    static constexpr int32_t SECTIONS = 5;   // the frames after the objectives'
    static constexpr int32_t LINES = 5;      // dispatch lines, reinforcement lines
    static constexpr int32_t DISPATCH_FIRST = 22, REINFORCEMENT_FIRST = 28; // their first items
    static constexpr uint32_t SINGLE_LINE_JUSTIFY = 15; // a one-line subtitle, centred both ways
    static constexpr const char* TYPING_SOUND = "UI_BRIEFING_TEXT_DISPLAY";

    vpPageBriefing(); // background "BACKGROUND_BRIEFING_800"
    ~vpPageBriefing() override; // Release, the movie

    // Finds the widgets, makes the 33 typing effects (0.01 s a character) with their titles, gives the
    // replay and proceed buttons their handlers. True.
    bool Build() override;
    void Release() override; // the effects stopped and deleted
    // Shows or hides the page. Activated with a movie (not skipping once): fades in over 0.5 s,
    // fills the page and starts the sequence. Otherwise (the skip flag cleared) asks for the play
    // state, after saying this player is ready in a network game, else after a 0.5 s fade-in.
    // Deactivated: the typing, its sound and the movie stop.
    void Activate(bool on) override;
    // Proceeding: once the fade to black is over, the play state with a 1 s fade-in. Otherwise the
    // next item types when the current one is done (the sections' frames showing with items 5, 10,
    // 15, 21 and 27; the sound stopping after the last), and the movie plays on.
    void Update(const cglSFrameInfo* frame) override;

    // The replay button: the sequence from its start, unless proceeding.
    void Replay();
    // The proceed button, once only: in a network game this player is ready to start the simulation
    // (the next update goes to play); otherwise a 1 s fade to black that stays black.
    void Proceed();

    // The initial dispatch's units counted by kind (the unit's public name, without regard to case,
    // in name order): "%d " and the kind's translation, its "_Plural" form above one; at most five.
    // Empty without a mission or an initial dispatch.
    static std::vector<kxWString> DispatchLines();
    // The translated names of the mission's reinforcement stations in their order, at most five.
    static std::vector<kxWString> ReinforcementLines();

    // Set by the main controller before a mission start whose story and briefing are skipped.
    void SetSkipOnce(bool skip) { m_skipOnce = skip; }
    bool GetSkipOnce() const { return m_skipOnce; }
    int32_t GetCurrentItem() const { return m_current; }
    int32_t GetShownSections() const { return m_shownSections; }
    bool IsProceeding() const { return m_proceeding; }
    mvMovie* GetMovie() const { return m_movie; }

protected:
    // The sequence from item 0: the section frames hidden, the typing sound again, the movie rewound.
    void CommonInit();

private:
    void Fill();
    static void s_OnSubtitle(mvMovie* movie, const char* const* text, void* page);
    static void s_OnDrawVideo(moWidget* frame);
    static bool s_OnReplay(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&);
    static bool s_OnProceed(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&);

    moWidget* m_page = nullptr;
    moWidget* m_video = nullptr;
    moWidgetListBox* m_subtitles = nullptr;
    moWidget* m_objectivesFrame = nullptr;
    moWidget* m_sections[SECTIONS] = {};
    moWidget* m_texts[ITEMS] = {};
    moWidgetEffectTypeText* m_effects[ITEMS] = {}; // owned
    int32_t m_current = 0;
    int32_t m_shownSections = 0;
    mvMovie* m_movie = nullptr; // owned by the video engine
    bool m_proceeding = false;
    bool m_skipOnce = false;

    static inline vpPageBriefing* s_built = nullptr;
};
