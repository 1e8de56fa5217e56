#pragma once
// The cinematics panel (39699, "PANEL_CINEMATICS"): while the cinematics view state runs, black
// letterbox bars slide in from the top and bottom of the screen over 2 s (and out again at its end),
// and the bottom bar shows the subtitle lines that mission scripts print. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/ViewBase/vbaPanel.h"

#include <cstdint>

class moWidget;
class moWidgetEffect;
class moWidgetEffectMove;
class moWidgetListBox;

class vpPanelCinematics : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39699;
    static constexpr float EFFECT_TIME = 2.0f;    // seconds of each slide and fade
    static constexpr float BAR_HEIGHT_RATIO = 0.125f; // of the screen's width

    vpPanelCinematics();
    ~vpPanelCinematics() override; // Release

    // Finds the bars, the speaker and the subtitle list; both bars transparent white; Layout; makes
    // the eight effects (fade and slide, in and out, of each bar). True.
    bool Build() override;
    void Release() override; // the effects stopped and deleted
    // On: Layout, the slides' new paths, the fades and slides in started. Off: those out started.
    void Activate(bool on) override;

    // The subtitle list shows the text (already localised; its tags replaced), in wrapped lines.
    void PrintSubtitle(const kxWString& text);
    // No speaker, no subtitle.
    void ClearSubtitle();
    const kxWString& GetSubtitle() const { return m_subtitleText; }

    // From "REN_BACKDROP" (width W, height H): both bars W + 20 wide and W x 0.125 high; shown and
    // hidden places of the top bar (-10, -2) and (-10, -h), of the bottom bar (-10, H + 2 - h) and
    // (-10, H); the subtitle list centred in its bar.
    void Layout();
    const float* GetPositions() const { return m_positions; } // top shown, bottom shown, top hidden, bottom hidden (x, y)

private:
    enum : int32_t
    {
        TOP_FADE_IN,
        BOTTOM_FADE_IN,
        TOP_FADE_OUT,
        BOTTOM_FADE_OUT,
        TOP_SLIDE_IN,
        BOTTOM_SLIDE_IN,
        TOP_SLIDE_OUT,
        BOTTOM_SLIDE_OUT,
        EFFECT_COUNT
    };
    void Start(int32_t first, int32_t second, int32_t third, int32_t fourth);

    moWidget* m_bottom = nullptr;
    moWidget* m_top = nullptr;
    moWidget* m_speaker = nullptr;
    moWidgetListBox* m_list = nullptr;
    moWidgetEffect* m_effects[EFFECT_COUNT] = {}; // owned
    float m_positions[8] = {};
    kxWString m_subtitleText;
};
