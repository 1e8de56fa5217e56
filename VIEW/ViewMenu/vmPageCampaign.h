#pragma once
// The campaign page (id 19973, "PAGE_CAMPAIGN"): one campaign at a time with up to three of its
// missions (picture, title, medals and the difficulty of the best result). The player pages through
// the unlocked campaigns, picks a mission and a difficulty and starts it, or goes to the load page or
// back home. Every transition waits for the display's fade: while one runs the page widget is
// disabled, so a second press cannot start another. Reads and changes the campaign progress through
// vmCampaignAccess. Main thread only; one page is built at a time (its buttons find it).
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPage.h"

#include <cstdint>

class moWidgetEffectShowBlink;

class vmPageCampaign : public vbaPage
{
public:
    static constexpr uint16_t ID = 19973;
    static constexpr int32_t SLOTS = 3;  // missions shown per campaign
    static constexpr int32_t MEDALS = 5; // medals per mission
    static constexpr float FADE = 0.5f;  // seconds of every fade of the page

    vmPageCampaign(); // background "BACKGROUND_CAMPAIGN_800"
    ~vmPageCampaign() override;

    // Finds the widgets (absent ones are skipped), hides the page widget, binds the buttons, places
    // each mission button over its mission image and makes the start highlight's pulse. True.
    bool Build() override;
    void Release() override; // stops and deletes the pulse
    // On: resumes the game clock, no mission selected, the campaign shown, the page widget visible
    // but disabled until the fade from black (0.5 s) ends. Off: pauses the clock, hides the page.
    void Activate(bool on) override;
    // Runs one pending step once the display's fade has ended: enable after the fade-in, go home after
    // the fade-out, swap the campaign after its fade-out (and fade in again), enable after that.
    void Update(const cglSFrameInfo* frame) override;

    int32_t GetSelectedSlot() const { return m_selected; } // 0 to 2; -1 for none

private:
    struct Slot
    {
        moWidget* frame = nullptr;
        moWidget* image = nullptr;
        moWidget* title = nullptr;
        moWidget* scoreFrame = nullptr;
        moWidget* medals[MEDALS] = {};
        moWidget* difficulty = nullptr;
        moWidget* button = nullptr;
    };

    void RefreshCampaign();
    void RefreshSelection();
    void Select(int32_t slot);
    void ChangeCampaign(int32_t step); // -1 previous, +1 next
    void StartMission();
    void GoToLoadPage();
    void GoBack();
    void ChooseDifficulty(int32_t difficulty);
    int32_t DifficultyDown() const; // the index of the difficulty button shown down; -1 when none is

    static bool s_OnButton(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);

    moWidget* m_page = nullptr;
    moWidget* m_title = nullptr;
    moWidget* m_next = nullptr;
    moWidget* m_previous = nullptr;
    Slot m_slots[SLOTS];
    moWidget* m_difficulties[3] = {}; // easy, normal, hard
    moWidget* m_start = nullptr;
    moWidget* m_highlight = nullptr;
    moWidgetEffectShowBlink* m_pulse = nullptr; // owned
    moWidget* m_back = nullptr;
    moWidget* m_load = nullptr;
    int32_t m_selected = -1;
    bool m_fadeInPending = false;
    bool m_backPending = false;
    bool m_changePending = false;
    bool m_changeFadeInPending = false;

    static inline vmPageCampaign* s_built = nullptr; // the page whose widgets are bound
};
