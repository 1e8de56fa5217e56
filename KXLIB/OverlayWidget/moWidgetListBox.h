#pragma once
// A list box widget: lines of cells. What exists so far are the lines and their cell counts and the
// width of the list's vertical scroll bar; the cells' contents and drawing come with the list's own
// widget class.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/OverlayWidget/moWidget.h"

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
    moWidgetListBox() { SetType(TYPE_LIST); }

    void AddLine(uint32_t cells) { m_lines.push_back(moWidgetListBoxLine(cells)); }
    moWidgetListBoxLine* GetLine(int32_t index); // null outside the lines
    uint32_t GetLineCount() const { return static_cast<uint32_t>(m_lines.size()); }
    void SetScrollBarWidth(int32_t width) { m_scrollBarWidth = width; }
    int32_t GetScrollBarWidth() const { return m_scrollBarWidth; }

private:
    kxVector<moWidgetListBoxLine> m_lines;
    int32_t m_scrollBarWidth = 16;
};
