#pragma once
// The scoring page (39683, "PAGE_SCORING") shown when a mission ends: success or defeat, the
// debriefing text, up to eight score lines typed out one after another, each with its value and up to
// five medals fading in one by one (0.3 s each, with the medal sound), then the mission's overall
// medals. Every text, value and medal count comes from the current mission's record. Confirming
// records a won mission in the campaign status (not the tutorial, not in a network game) and leaves
// the page (the scoring-done event). Main thread only.
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPage.h"

#include <cstdint>

class moWidgetEffect;
class moWidgetEffectTypeText;
class moWidgetListBox;
class swMission;

class vpPageScoring : public vbaPage
{
public:
    static constexpr uint16_t ID = 39683;
    static constexpr int32_t LINES = 8;
    static constexpr int32_t MEDALS = 5;
    static constexpr float MEDAL_FADE = 0.3f; // seconds
    static constexpr const char* TYPING_SOUND = "UI_BRIEFING_TEXT_DISPLAY";
    static constexpr const char* MEDAL_SOUND = "UI_MEDAL";
    static constexpr const char* MEDAL_OFF = "WID_MEDAL_OFF";

    vpPageScoring(); // no background until activated
    ~vpPageScoring() override; // Release

    // Finds the widgets, makes the effects, gives "BUT_SCOR_OK" its handler. True.
    bool Build() override;
    void Release() override; // every effect stopped and deleted
    // Shows or hides the page. On: the OK button, a 1 s fade-in, the page filled from the mission
    // record and its first line started. Off: the typing stops.
    void Activate(bool on) override;
    // The sequence: description typed, value typed, medals faded in; then the global medals. After
    // OK: once the fade is over, the result recorded and the scoring-done event pushed.
    void Update(const cglSFrameInfo* frame) override;
    // The OK button: once only, a 1 s fade to black that stays black, the button hidden.
    void Confirm();

    // The medal graphic of a difficulty: 0 "WID_MEDAL_EASY_ON", 1 "WID_MEDAL_NORMAL_ON", else
    // "WID_MEDAL_ON".
    static const char* s_MedalGraphic(int32_t difficulty);
    // How a won mission is recorded in the campaign status (the application's data layer installs it):
    // the mission's settings path, its overall medals and the difficulty. Null: nothing is recorded.
    using ResultRecorder = void (*)(const char* mission, uint32_t medals, int32_t difficulty);
    static void s_SetResultRecorder(ResultRecorder recorder) { s_recorder = recorder; }

    int32_t GetCurrentLine() const { return m_current; }
    int32_t GetStep() const { return m_step; }
    bool IsConfirmed() const { return m_confirmed; }

private:
    struct Line
    {
        bool used = false;
        moWidget* frame = nullptr;
        moWidget* description = nullptr;
        moWidget* descriptionBack = nullptr;
        moWidget* result = nullptr;
        moWidget* resultBack = nullptr;
        moWidget* medals[MEDALS] = {};
        moWidgetEffectTypeText* texts[4] = {}; // description, its shadow, result, its shadow; owned
        moWidgetEffect* fades[MEDALS] = {};    // owned
    };
    void Fill(swMission* mission);
    void StartLine(swMission* mission);
    void NextLine(swMission* mission);
    void StartMedal(int32_t medal);
    static bool s_OnOk(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);

    moWidget* m_page = nullptr;
    moWidget* m_success = nullptr;
    moWidget* m_defeat = nullptr;
    moWidgetListBox* m_debrief = nullptr;
    moWidget* m_globalMedals[MEDALS] = {};
    moWidget* m_globalText = nullptr;
    bool m_confirmed = false;
    int32_t m_current = LINES;
    Line m_lines[LINES];
    int32_t m_step = 0;

    static inline vpPageScoring* s_built = nullptr;
    static inline ResultRecorder s_recorder = nullptr;
};
