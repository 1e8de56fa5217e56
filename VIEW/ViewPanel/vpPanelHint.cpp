#include "VIEW/ViewPanel/vpPanelHint.h"

#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

namespace
{
moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

bool SameNoCase(const kxWString& a, const kxWString& b)
{
    return a.EqualsNoCase(b.GetText());
}

// The widget whose tooltip the pointer asks for: the hovered widget, or, when it is a disabled
// picture without a tooltip of its own drawn on a widget (an action's icon on its button, a unit's
// gauges on its frame), the nearest widget under it that has one. Null when there is none.
const moWidget* HintOwner(const moWidget* hovered)
{
    for (const moWidget* w = hovered; w; w = w->GetParent())
    {
        if (!w->IsVisible())
            return nullptr;
        if (!w->GetHint().IsEmpty())
            return w;
        if (w->IsEnabled())
            return nullptr;
    }
    return nullptr;
}
} // namespace

vpPanelHint::vpPanelHint()
    : vbaPanel(ID, "PANEL_HINT")
{
    m_text.Reserve(1024);
}

bool vpPanelHint::Build()
{
    m_area = Find(AREA);
    if (m_area)
    {
        m_area->SetVisibleEnabled(false);
        m_area->CreateCallbacks();
        m_area->GetCallbacks()->onButtonDown = &s_OnAreaPress;
    }
    m_list = dynamic_cast<moWidgetListBox*>(Find(TEXT));
    m_image = Find(IMAGE);
    if (m_image)
        m_image->SetVisibleEnabled(false);
    return true;
}

bool vpPanelHint::s_OnAreaPress(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    return true;
}

void vpPanelHint::Activate(bool on)
{
    vbaPanel::Activate(on);
    if (moWidgetManager* widgets = moWidgetManager::s_Get())
        widgets->SetTooltipEnabled(!on);
    if (!m_area)
        return;
    if (!on)
    {
        m_area->SetVisibleEnabled(false);
        return;
    }
    if (const moWidget* action = Find(ACTION_AREA))
        m_area->Move(action->GetX() + action->GetWidth() - m_area->GetWidth(),
                     action->GetY() - m_area->GetHeight() - 5.0f, true);
}

void vpPanelHint::Update(const cglSFrameInfo*)
{
    if (!IsActive())
        return;
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    const moWidget* hovered = HintOwner(widgets ? widgets->GetHoveredWidget() : nullptr);
    const bool show = hovered != nullptr;
    if (show && !SameNoCase(hovered->GetHint(), m_text))
    {
        m_text = hovered->GetHint();
        if (m_list)
        {
            m_list->Clear();
            m_list->AddText(m_text.GetText(), 0);
            m_list->UpdateLinePositions();
            if (moWidgetListBoxLine* line = m_list->GetLine(0))
                for (uint32_t c = 0; c < line->GetCellCount(); ++c)
                    if (moWidget* cell = line->GetCell(static_cast<int32_t>(c)))
                        cell->SetTextColor(255, 255, 0, 255);
        }
        if (m_image)
        {
            const kxString& name = hovered->GetName();
            m_image->SetVisible(name.Find("WID_UNIT") >= 0 || name.Find("BUT_UNIT") >= 0);
        }
    }
    if (m_area)
        m_area->SetVisibleEnabled(show);
}

void vpPanelHint::ShowImage(const char* graphic)
{
    graphic = graphic ? graphic : "";
    if (m_imageName.EqualsNoCase(graphic))
        return;
    m_imageName = graphic;
    if (!m_image)
        return;
    if (!graphic[0])
    {
        m_image->SetVisibleEnabled(false);
        return;
    }
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    const moGraphicCtrl* catalogue = widgets ? widgets->GetGraphicCtrl() : nullptr;
    const int32_t index = catalogue ? catalogue->FindTexture(graphic) : -1;
    if (const moGraphicTexture* texture = index >= 0 ? catalogue->GetTexture(index) : nullptr)
        m_image->Resize(static_cast<float>(texture->width), static_cast<float>(texture->height));
    m_image->SetTexture(graphic);
    if (m_area)
    {
        float textHeight = 0.0f;
        if (m_list)
            textHeight = static_cast<float>(m_list->GetLineCount()) * static_cast<float>(m_list->GetLineHeight());
        m_image->Move(m_area->GetX() + (m_area->GetWidth() - m_image->GetWidth()) / 2.0f,
                      m_area->GetY() + textHeight + (m_area->GetHeight() - m_image->GetHeight()) / 2.0f, true);
    }
    m_image->SetVisibleEnabled(true);
}

void vpPanelHint::Reset()
{
    m_text.Clear();
    if (m_area)
        m_area->SetVisibleEnabled(false);
}

vpPanelHover::vpPanelHover()
    : vbaPanel(ID, "PANEL_HOVER")
{
}

bool vpPanelHover::Build()
{
    m_bubble = Find(BUBBLE);
    if (m_bubble)
        m_bubble->SetVisibleEnabled(false);
    m_state = 0;
    return true;
}
