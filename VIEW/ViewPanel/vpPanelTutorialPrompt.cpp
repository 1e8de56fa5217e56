#include "VIEW/ViewPanel/vpPanelTutorialPrompt.h"

#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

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
        area->SetVisibleEnabled(on);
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
