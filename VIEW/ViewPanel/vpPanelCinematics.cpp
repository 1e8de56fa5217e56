/*
 * Shows two bars, one at the top and one at the bottom of the screen, that fade and slide in when
 * the panel is activated and out when it is deactivated, with subtitle text in a list box. Build
 * finds the widgets and makes eight effects, a fade and a slide per bar and direction, which the
 * panel owns until Release. Layout computes the end points the slides run between, so it has to
 * run before the slides are made or given new paths. The subtitle calls work apart from the
 * effects and don't need the panel to be active.
 */
#include "VIEW/ViewPanel/vpPanelCinematics.h"

#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <algorithm>
#include <iterator>

namespace
{
moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}
} // namespace

vpPanelCinematics::vpPanelCinematics()
    : vbaPanel(ID, "PANEL_CINEMATICS")
{
}

vpPanelCinematics::~vpPanelCinematics()
{
    Release();
}

bool vpPanelCinematics::Build()
{
    // A second Build would otherwise overwrite the owned effect pointers and leak them.
    Release();
    m_bottom = Find("WID_PANEL_CINEMATICS");
    m_top = Find("WID_PANEL_CINEMATICS_UP");
    m_speaker = Find("WID_PANEL_CINEMATICS_SPEAKER");
    moWidget* list = Find("LIS_PANEL_CINEMATICS_SUBTITLE");
    m_list = list && list->IsListBox() ? dynamic_cast<moWidgetListBox*>(list) : nullptr;
    if (m_list && m_list->GetColumnCount() == 0)
        m_list->SetColumnCount(1);
    // Alpha 0 matches the start of the fade in, so the bars stay transparent until the first
    // activation.
    for (moWidget* bar : {m_top, m_bottom})
        if (bar)
            bar->SetTextureColor(255, 255, 255, 0);
    Layout();
    const float* p = m_positions;
    const int32_t time = moWidgetEffect::TIME_REAL;
    m_effects[TOP_FADE_IN] = new moWidgetEffectColorFade(m_top, EFFECT_TIME, time, 0x00FFFFFFu, 0xFFFFFFFFu);
    m_effects[BOTTOM_FADE_IN] = new moWidgetEffectColorFade(m_bottom, EFFECT_TIME, time, 0x00FFFFFFu, 0xFFFFFFFFu);
    m_effects[TOP_FADE_OUT] = new moWidgetEffectColorFade(m_top, EFFECT_TIME, time, 0xFFFFFFFFu, 0x00FFFFFFu);
    m_effects[BOTTOM_FADE_OUT] = new moWidgetEffectColorFade(m_bottom, EFFECT_TIME, time, 0xFFFFFFFFu, 0x00FFFFFFu);
    m_effects[TOP_SLIDE_IN] = new moWidgetEffectMove(m_top, EFFECT_TIME, time, p[4], p[5], p[0], p[1], false);
    m_effects[BOTTOM_SLIDE_IN] = new moWidgetEffectMove(m_bottom, EFFECT_TIME, time, p[6], p[7], p[2], p[3], false);
    m_effects[TOP_SLIDE_OUT] = new moWidgetEffectMove(m_top, EFFECT_TIME, time, p[0], p[1], p[4], p[5], false);
    m_effects[BOTTOM_SLIDE_OUT] = new moWidgetEffectMove(m_bottom, EFFECT_TIME, time, p[2], p[3], p[6], p[7], false);
    return true;
}

void vpPanelCinematics::Release()
{
    for (moWidgetEffect*& effect : m_effects)
    {
        // Stopped before the delete, so that the manager isn't left running a freed effect.
        if (effect && moWidgetEffectManager::s_Instance)
            moWidgetEffectManager::s_Instance->Stop(effect);
        delete effect;
        effect = nullptr;
    }
}

void vpPanelCinematics::Start(int32_t first, int32_t second, int32_t third, int32_t fourth)
{
    moWidgetEffectManager* effects = moWidgetEffectManager::s_Instance;
    for (int32_t index : {first, second, third, fourth})
        if (moWidgetEffect* effect = m_effects[index]; effect && effects)
        {
            effects->Stop(effect); // a slide still running restarts from its start
            effects->Start(effect);
        }
}

void vpPanelCinematics::Activate(bool on)
{
    vbaPanel::Activate(on);
    // One slide stands for all eight effects, since Build makes them and Release clears them
    // together.
    if (!m_effects[TOP_SLIDE_IN])
        return; // not built
    if (on)
    {
        // The backdrop may have changed size since Build, so the paths are set again. Deactivation
        // reuses these paths.
        Layout();
        const float* p = m_positions;
        static_cast<moWidgetEffectMove*>(m_effects[TOP_SLIDE_IN])->SetPath(p[4], p[5], p[0], p[1]);
        static_cast<moWidgetEffectMove*>(m_effects[BOTTOM_SLIDE_IN])->SetPath(p[6], p[7], p[2], p[3]);
        static_cast<moWidgetEffectMove*>(m_effects[TOP_SLIDE_OUT])->SetPath(p[0], p[1], p[4], p[5]);
        static_cast<moWidgetEffectMove*>(m_effects[BOTTOM_SLIDE_OUT])->SetPath(p[2], p[3], p[6], p[7]);
        // An opposite effect still running would move or fade the same bars against the new ones.
        for (int32_t out : {TOP_FADE_OUT, BOTTOM_FADE_OUT, TOP_SLIDE_OUT, BOTTOM_SLIDE_OUT})
            if (moWidgetEffectManager::s_Instance)
                moWidgetEffectManager::s_Instance->Stop(m_effects[out]);
        Start(TOP_FADE_IN, BOTTOM_FADE_IN, TOP_SLIDE_IN, BOTTOM_SLIDE_IN);
    }
    else
    {
        for (int32_t in : {TOP_FADE_IN, BOTTOM_FADE_IN, TOP_SLIDE_IN, BOTTOM_SLIDE_IN})
            if (moWidgetEffectManager::s_Instance)
                moWidgetEffectManager::s_Instance->Stop(m_effects[in]);
        Start(TOP_FADE_OUT, BOTTOM_FADE_OUT, TOP_SLIDE_OUT, BOTTOM_SLIDE_OUT);
    }
}

void vpPanelCinematics::Layout()
{
    const moWidget* backdrop = Find("REN_BACKDROP");
    // Without a backdrop the previous sizes and positions stay in use.
    if (!backdrop)
        return;
    const float width = backdrop->GetWidth();
    const float height = backdrop->GetHeight();
    const float bar = width * BAR_HEIGHT_RATIO;
    for (moWidget* widget : {m_top, m_bottom})
        if (widget)
            widget->SetSize(width + 20.0f, bar);
    // Pairs of x and y: top shown, bottom shown, top hidden, bottom hidden. With height 600 and
    // bar 100 the top slides from -100 to -2 and the bottom from 600 to 502. Starting at x -10
    // with 20 extra width, the bars overhang both sides by 10.
    const float positions[8] = {-10.0f, -2.0f, -10.0f, height + 2.0f - bar, -10.0f, -bar, -10.0f, height};
    std::copy(std::begin(positions), std::end(positions), m_positions);
    if (m_list && m_bottom)
        m_list->SetPosition((m_bottom->GetWidth() - m_list->GetWidth()) / 2.0f + 10.0f,
                            (m_bottom->GetHeight() - m_list->GetHeight()) / 2.0f, false);
}

void vpPanelCinematics::PrintSubtitle(const kxWString& text)
{
    // Kept even when there is no list to show it.
    m_subtitleText = text;
    if (!m_list)
        return;
    // Each subtitle replaces the one before; the speaker's text is left as it is.
    m_list->Clear();
    m_list->AddText(text.GetText(), 0);
    m_list->UpdateLinePositions();
}

void vpPanelCinematics::ClearSubtitle()
{
    m_subtitleText = kxWString();
    if (m_speaker)
        m_speaker->SetText(u"");
    if (m_list)
        m_list->Clear();
}
