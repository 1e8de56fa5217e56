#include "VIEW/ViewPanel/vpPanelHint.h"

#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <algorithm>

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
    moWidget* area = Find(AREA);
    moWidgetListBox* list = dynamic_cast<moWidgetListBox*>(Find(TEXT));
    // The designed sizes come from widgets as the tables made them; the same widgets built again may
    // have been fitted to a hint since.
    if (area && list && (area != m_area || list != m_list))
        m_design = {area->GetWidth(),          area->GetHeight(),    list->GetX() - area->GetX(),
                    list->GetY() - area->GetY(), list->GetWidth(), list->GetHeight()};
    m_area = area;
    if (m_area)
    {
        m_right = m_area->GetX() + m_area->GetWidth();
        m_bottom = m_area->GetY() + m_area->GetHeight();
        m_area->SetVisibleEnabled(false);
        m_area->CreateCallbacks();
        m_area->GetCallbacks()->onButtonDown = &s_OnAreaPress;
    }
    m_list = list;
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
    {
        m_right = action->GetX() + action->GetWidth();
        m_bottom = action->GetY() - 5.0f;
    }
    m_area->Move(m_right - m_area->GetWidth(), m_bottom - m_area->GetHeight(), true);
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
            // The text wraps at the list's designed width, whatever the last hint left it at.
            if (m_design.listWidth > 0.0f)
                m_list->SetSizeIfChanged(m_design.listWidth, m_design.listHeight);
            m_list->Clear();
            m_list->AddText(m_text.GetText(), 0);
            m_list->UpdateLinePositions();
            // The first line in yellow. It keeps the list's own font and size: the overlay has no
            // table of numbered text styles to take another from.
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
        Fit();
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
    m_image->SetVisibleEnabled(true);
    if (m_area)
    {
        float textHeight = 0.0f;
        if (m_list)
            textHeight = static_cast<float>(m_list->GetLineCount()) * static_cast<float>(m_list->GetLineHeight());
        m_image->Move(m_area->GetX() + (m_area->GetWidth() - m_image->GetWidth()) / 2.0f,
                      m_area->GetY() + textHeight + (m_area->GetHeight() - m_image->GetHeight()) / 2.0f, true);
    }
    Fit();
}

void vpPanelHint::Fit()
{
    if (!m_area || !m_list || m_design.width <= 0.0f)
        return;
    const moWidgetStyle& style = m_list->GetStyle();
    const mgFontDx* font = style.GetFontObject();
    if (!font)
        return;
    // The widest line as the list drew it: its cells hold the wrapped text.
    int32_t widest = 0;
    for (uint32_t i = 0; i < m_list->GetLineCount(); ++i)
        if (const moWidgetListBoxLine* line = m_list->GetLine(static_cast<int32_t>(i)))
            if (const moWidget* cell = line->GetCell(0); cell && cell->GetText().GetText())
            {
                int32_t extent[2] = {0, 0};
                font->GetTextExtent(cell->GetText().GetText(), extent, style.GetFontSize(), ~0u);
                widest = std::max(widest, extent[0]);
            }
    const float inner = m_design.width - 2.0f * m_design.listX;
    const float textWidth = std::min(inner, static_cast<float>(widest + 2)); // a pixel either side
    const float textHeight = static_cast<float>(m_list->GetLineCount()) * static_cast<float>(m_list->GetLineHeight());
    const bool picture = m_image && m_image->IsVisible() && !m_imageName.IsEmpty();
    float width = textWidth, height = textHeight;
    if (picture)
    {
        width = std::max(width, m_image->GetWidth());
        height += m_design.listY + m_image->GetHeight();
    }
    width = std::min(m_design.width, width + 2.0f * m_design.listX);
    height = std::min(m_design.height, height + 2.0f * m_design.listY);
    // Children first, so that none lies outside the area while it shrinks.
    m_list->SetSizeIfChanged(width - 2.0f * m_design.listX, std::max(textHeight, 1.0f));
    m_area->SetSizeIfChanged(width, height);
    m_area->Move(m_right - width, m_bottom - height, true);
    m_list->Move(m_area->GetX() + m_design.listX, m_area->GetY() + m_design.listY, true);
    m_list->UpdateLinePositions();
    if (picture)
        m_image->Move(m_area->GetX() + (width - m_image->GetWidth()) / 2.0f,
                      m_area->GetY() + m_design.listY + textHeight + m_design.listY, true);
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
