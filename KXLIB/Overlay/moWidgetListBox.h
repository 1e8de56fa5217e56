#pragma once
// A list box widget: lines of cells. What exists so far are the lines and their cell counts; their
// contents and drawing come with the widget tree.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Overlay/moWidget.h"

#include <cstdint>

class moWidgetListBoxLine
{
public:
    explicit moWidgetListBoxLine(uint32_t cells) : m_cells(cells) {}
    uint32_t GetCellCount() const { return m_cells; }

private:
    uint32_t m_cells;
};

class moWidgetListBox : public moWidget
{
public:
    moWidgetListBox(const char* name, moWidget* parent) : moWidget(name, parent, CLASS_LIST_BOX) {}

    void AddLine(uint32_t cells) { m_lines.push_back(moWidgetListBoxLine(cells)); }
    moWidgetListBoxLine* GetLine(int32_t index); // null outside the lines
    uint32_t GetLineCount() const { return static_cast<uint32_t>(m_lines.size()); }

private:
    kxVector<moWidgetListBoxLine> m_lines;
};
