#pragma once
// The options page (id 19970, "PAGE_OPTION"): four sliders for the sound volumes (master, music
// stream, 3D effects, interface sounds), each 0 to 100, applied while the slider moves. OK keeps
// them, Cancel restores the values found on opening; both write them to the player's start-up file
// at once (while the sliders move the sound manager writes at most once a second). Reached from the
// home page, which also offers the credits, and from the game's menu (vmMenuFlags::
// s_optionsFromGame), to which closing returns with the clock running. The page fades in from black
// and takes input once the fade has ended; OK and Cancel fade out to black and leave when the fade
// has ended. Main thread only; one page is built at a time (its buttons find it).
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPage.h"

#include <cstdint>

class moWidgetHScrollBar;

class vmPageOptions : public vbaPage
{
public:
    static constexpr uint16_t ID = 19970;
    static constexpr float FADE = 0.5f; // seconds
    static constexpr int32_t SLIDERS = 4;
    // Slider order: master, stream, 3D, 2D; their "VOLUME" property keys.
    static constexpr const char* KEYS[SLIDERS] = {"MasterVolume", "StreamVolume", "3DVolume", "2DVolume"};

    vmPageOptions(); // background "BACKGROUND_MENUOPTIONS_800"
    ~vmPageOptions() override;

    bool Build() override; // finds the page, the sliders and the buttons; hides the page. True.
    // On: the 3D scene is not drawn behind the page, the play cursor (when a game runs) is suspended,
    // the page shows disabled until the fade from black has ended, the volumes are read into the
    // sliders. Off: the scene is drawn again, the cursor resumes, the page hides.
    void Activate(bool on) override;
    // While active: enables after the fade-in; leaves after the fade-out of OK or Cancel; else
    // applies every slider whose value changed.
    void Update(const cglSFrameInfo* frame) override;

    // The game interface installs what suspends (true) or resumes (false) its play cursor while the
    // page is shown, and removes it (null) when it stops.
    using CursorSuspender = void (*)(bool suspended);
    static void s_SetCursorSuspender(CursorSuspender suspender) { s_suspender = suspender; }

    int32_t GetVolume(int32_t slider) const { return m_current[slider]; }        // as last applied
    int32_t GetOpeningVolume(int32_t slider) const { return m_opening[slider]; } // when the page opened

private:
    void ReadVolumes();
    void Apply(int32_t slider, int32_t value);
    void ShowValue(int32_t slider); // the slider's number beside it
    void ApplyAll(const uint8_t values[SLIDERS]); // master, 3D, 2D, stream; then written at once
    void Close(bool keep);

    static bool s_OnButton(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);

    moWidget* m_page = nullptr;
    moWidgetHScrollBar* m_sliders[SLIDERS] = {};
    moWidget* m_values[SLIDERS] = {}; // each slider's number, "<slider>_VALUE" (none: not shown)
    moWidget* m_ok = nullptr;
    moWidget* m_cancel = nullptr;
    moWidget* m_credits = nullptr;
    bool m_fadeInPending = false;
    bool m_closing = false;
    uint8_t m_current[SLIDERS] = {100, 100, 100, 100};
    uint8_t m_opening[SLIDERS] = {100, 100, 100, 100};

    static inline vmPageOptions* s_built = nullptr;
    static inline CursorSuspender s_suspender = nullptr;
};
