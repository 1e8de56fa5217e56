#pragma once
// The story page (39706, "PAGE_STORY") that may precede a mission's briefing: a background picture, a
// title and the story typed out character by character with a typing sound. Proceeding fades the
// screen to black and changes to the briefing state. A mission without a story text
// ("BRIEFING.StoryTextKey" empty), or one whose story is to be skipped once, goes straight on to the
// briefing state. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPage.h"

class moWidgetEffectTypeTextList;
class moWidgetListBox;

class vpPageStory : public vbaPage
{
public:
    static constexpr uint16_t ID = 39706;
    static constexpr const char* TYPING_SOUND = "UI_BRIEFING_TEXT_DISPLAY";
    static constexpr float SECONDS_PER_CHARACTER = 0.01f;

    vpPageStory(); // background "BACKGROUND_BRIEFING_800"
    ~vpPageStory() override; // Release

    // Finds the page, title and story list (the page hidden), makes the story effect and gives
    // "BUT_STORY_PROCEED" its handler. True.
    bool Build() override;
    void Release() override; // the story effect stopped and deleted
    // Shows or hides the page. Activated with a story (and not skipping once): a 0.5 s fade-in, the
    // page filled from the mission settings, the typing started. Otherwise (the skip flag cleared) the
    // briefing state at once, without a fade. Deactivated: the typing and its sound stop.
    void Activate(bool on) override;
    // Proceeding: once the fade to black is over, the briefing state with a 1 s fade-in. Otherwise the
    // typing sound stops when the story is typed.
    void Update(const cglSFrameInfo* frame) override;

    // The proceed button: once only, a 1 s fade to black that stays black.
    void Proceed();
    bool IsProceeding() const { return m_proceeding; }

    // Set by the main controller before a mission start whose story and briefing are skipped.
    void SetSkipOnce(bool skip) { m_skipOnce = skip; }
    bool GetSkipOnce() const { return m_skipOnce; }
    moWidgetEffectTypeTextList* GetStoryEffect() const { return m_effect; }

protected:
    // The typing from the start, with its sound.
    void CommonInit();

private:
    void Fill();
    static bool s_OnProceed(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);

    moWidget* m_page = nullptr;
    moWidget* m_title = nullptr;
    moWidgetListBox* m_list = nullptr;
    moWidgetEffectTypeTextList* m_effect = nullptr; // owned
    bool m_proceeding = false;
    bool m_skipOnce = false;

    static inline vpPageStory* s_built = nullptr; // the page the proceed button acts on
};
