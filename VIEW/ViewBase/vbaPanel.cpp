#include "VIEW/ViewBase/vbaPanel.h"

#include "KXLIB/Core/kxStringBasic.h"

#include <algorithm>

vbaPanel::vbaPanel() = default;

vbaPanel::vbaPanel(uint16_t id, const char* name)
    : m_id(id)
    , m_name(name ? name : "")
{
    if (vbaPanelList* list = vbaPanelList::s_Get(); list && !list->FindById(id))
        list->Add(this);
}

vbaPanel::~vbaPanel()
{
    if (vbaPanelList* list = vbaPanelList::s_Get())
        list->Remove(this);
}

bool vbaPanel::SetProperty(const char* name, const char* text)
{
    if (!name || kxStrICmp(name, "Active") != 0)
        return false;
    Activate(!(text && kxStrICmp(text, "0") == 0));
    return true;
}

vbaPanelList::vbaPanelList()
{
    s_instance = this;
}

vbaPanelList::~vbaPanelList()
{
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
