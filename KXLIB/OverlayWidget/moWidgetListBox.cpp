#include "KXLIB/OverlayWidget/moWidgetListBox.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <algorithm>

moWidget* moWidgetListBoxLine::GetCell(int32_t index) const
{
    const moWidgetManager* manager = moWidgetManager::s_Get();
    if (!manager || index < 0 || static_cast<size_t>(index) >= m_cellIds.size())
        return nullptr;
    return manager->GetWidget(m_cellIds[index]);
}

moWidget* moWidgetListBoxLine::GetContainer() const
{
    const moWidgetManager* manager = moWidgetManager::s_Get();
    return manager && m_containerId >= 0 ? manager->GetWidget(m_containerId) : nullptr;
}

void moWidgetListBox::AddLine(uint32_t cells)
{
    if (cells > MAX_COLUMNS)
    {
        kxERROR(kxERR_FAILED, "moWidgetListBox::AddLine () : %s : %u columns, at most %u are kept", GetName().GetText(),
                cells, MAX_COLUMNS);
        cells = MAX_COLUMNS;
    }
    moWidgetListBoxLine line(cells);
    const int32_t index = static_cast<int32_t>(m_lines.size());
    if (moWidgetManager* manager = moWidgetManager::s_Get())
    {
        moWidget* lines = FindChild("LbCtnr");
        line.m_containerId = manager->CreateWidget(lines ? lines : this);
        if (moWidget* container = line.GetContainer())
        {
            kxString name;
            name.Format("Cntr%d", index);
            container->SetName(name.GetText());
            container->SetEnabled(true);
            container->SetVisible(false);
            container->SetKeepInsideParent(true);
            for (uint32_t column = 0; column < cells; ++column)
            {
                const int32_t id = manager->CreateWidget(container);
                line.m_cellIds.push_back(id);
                if (moWidget* cell = manager->GetWidget(id))
                {
                    name.Format("L%di%u", index, column);
                    cell->SetName(name.GetText());
                    cell->SetVisibleEnabled(true);
                    cell->SetKeepInsideParent(true);
                    cell->SetDepth(container->GetDepth());
                }
            }
        }
    }
    m_lines.push_back(line);
}

moWidgetListBoxLine* moWidgetListBox::GetLine(int32_t index)
{
    return index >= 0 && static_cast<uint32_t>(index) < m_lines.size() ? &m_lines[index] : nullptr;
}

int32_t moWidgetListBox::OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    if (code == EV_SELECT)
        m_selected = static_cast<int32_t>(a);
    return moWidget::OnEvent(code, a, b, c, d);
}
