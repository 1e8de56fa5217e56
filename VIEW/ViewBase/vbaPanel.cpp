/*
 * Keeps panels findable through one global list that they join on construction and leave on
 * destruction. The list holds plain pointers and owns no panel. Panels look the list up each time
 * and accept null, so either side may be destroyed first.
 */
#include "VIEW/ViewBase/vbaPanel.h"

#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <algorithm>
#include <cmath>

vbaPanel::vbaPanel() = default;

vbaPanel::vbaPanel(uint16_t id, const char* name)
    : m_id(id)
    , m_name(name ? name : "")
{
    // A panel refused for a duplicate id is not found by name either.
    if (vbaPanelList* list = vbaPanelList::s_Get(); list && !list->FindById(id))
        list->Add(this);
}

vbaPanel::~vbaPanel()
{
    // Removal goes by address, so a panel that was refused does not take out the one holding its
    // id.
    if (vbaPanelList* list = vbaPanelList::s_Get())
        list->Remove(this);
}

void vbaPanel::s_CentreOnScreen(moWidget* box)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    const moWidget* screen = widgets ? widgets->FindWidget("WID_WORKSPACE") : nullptr;
    if (!box || !screen)
        return;
    // Whole pixels: the box's texts and frames stay on the pixel grid.
    const float x = screen->GetX() + std::floor((screen->GetWidth() - box->GetWidth()) / 2.0f);
    // A 601-pixel box on a 768-pixel screen gets 83.5, floored to 83; a box taller than the screen
    // gets a negative offset.
    const float y = screen->GetY() + std::floor((screen->GetHeight() - box->GetHeight()) / 2.0f);
    if (x != box->GetX() || y != box->GetY())
        box->MoveTo(x, y);
}

bool vbaPanel::SetProperty(const char* name, const char* text)
{
    if (!name || kxStrICmp(name, "Active") != 0)
        return false;
    // Null and empty text also activate. The call is virtual, so a derived panel's own activation
    // runs.
    Activate(!(text && kxStrICmp(text, "0") == 0));
    return true;
}

vbaPanelList::vbaPanelList()
{
    s_instance = this;
}

vbaPanelList::~vbaPanelList()
{
    // A list created later may have taken over the global pointer, which must then stay.
    if (s_instance == this)
        s_instance = nullptr;
}

vbaPanel* vbaPanelList::FindById(uint16_t id) const
{
    for (vbaPanel* panel : m_panels)
        if (panel->GetId() == id)
            return panel;
    return nullptr;
}

vbaPanel* vbaPanelList::FindByName(const char* name) const
{
    if (!name)
        return nullptr;
    // A null name text compares as empty, so an empty search name finds the first unnamed panel in
    // the list.
    for (vbaPanel* panel : m_panels)
        if (kxStrICmp(panel->GetName().GetText() ? panel->GetName().GetText() : "", name) == 0)
            return panel;
    return nullptr;
}

void vbaPanelList::Add(vbaPanel* panel)
{
    if (panel && std::find(m_panels.begin(), m_panels.end(), panel) == m_panels.end())
        m_panels.push_back(panel);
}

void vbaPanelList::Remove(const vbaPanel* panel)
{
    auto at = std::find(m_panels.begin(), m_panels.end(), panel);
    if (at != m_panels.end())
        m_panels.erase(at);
}
