#include "VIEW/ViewPanel/vpPanelTutorialPrompt.h"

#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <cmath>

namespace
{
moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}
} // namespace

vpPanelTutorialPrompt::vpPanelTutorialPrompt()
{
    m_name = "PANEL_TUTORIAL_PROMPT";
}

// The widgets are looked up at each use: the prompt outlives interface data loads and may be driven
// before the game interface has built its panels.
moWidget* vpPanelTutorialPrompt::Area()
{
    return Find(AREA);
}

moWidgetListBox* vpPanelTutorialPrompt::List()
{
    return dynamic_cast<moWidgetListBox*>(Find(TEXT));
}

moWidget* vpPanelTutorialPrompt::Mark()
{
    return Find(MARK);
}

bool vpPanelTutorialPrompt::Build()
{
    if (moWidget* area = Area())
        area->SetVisibleEnabled(false);
    if (moWidget* mark = Mark())
        mark->SetVisibleEnabled(false);
    return true;
}

void vpPanelTutorialPrompt::Activate(bool on)
{
    vbaPanel::Activate(on);
    if (moWidget* area = Area())
    {
        // Across the middle of the screen, at its height: the box is laid out for 800 x 600, where it
        // stands in the middle, and the screen may be wider. Whole pixels keep its text on the grid.
        const moWidgetManager* widgets = moWidgetManager::s_Get();
        const moWidget* screen = widgets ? widgets->FindWidget("WID_WORKSPACE") : nullptr;
        if (on && screen)
        {
            const float x = screen->GetX() + std::floor((screen->GetWidth() - area->GetWidth()) / 2.0f);
            if (x != area->GetX())
                area->Move(x, area->GetY(), false);
        }
        area->SetVisibleEnabled(on);
    }
    if (moWidget* mark = Mark())
        mark->SetVisibleEnabled(on && m_visible);
}

void vpPanelTutorialPrompt::SetText(const kxWString& text)
{
    m_text = text;
    if (moWidgetListBox* list = List())
    {
        list->Clear();
        list->AddText(m_text.GetText(), 0);
        list->UpdateLinePositions();
    }
}

void vpPanelTutorialPrompt::SetVisible(bool visible)
{
    m_visible = visible;
    if (moWidget* mark = Mark())
        mark->SetVisibleEnabled(IsActive() && visible);
}
