#pragma once
// A list box widget: lines of cells. What exists so far are the lines with their container and plain
// cell widgets, the selected line and the width of the list's vertical scroll bar; the layout, the
// scrolling and the drawing of the lines come with the list's own widget class.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/OverlayWidget/moWidget.h"

#include <cstdint>

class moWidgetListBoxLine
{
public:
    explicit moWidgetListBoxLine(uint32_t cells) : m_cells(cells) {}
    uint32_t GetCellCount() const { return m_cells; }
    // The cell widget of a column; null outside the cells or when the line has no widgets.
    moWidget* GetCell(int32_t index) const;
    moWidget* GetContainer() const; // null when the line has no widgets

private:
    friend class moWidgetListBox;
    uint32_t m_cells;
    int32_t m_containerId = -1;
    kxVector<int32_t> m_cellIds;
};

class moWidgetListBox : public moWidget
{
public:
    enum : uint32_t
    {
        EV_SELECT = 66, // a: line index or -1
    };
    static constexpr uint32_t MAX_COLUMNS = 16;

    moWidgetListBox() { SetType(TYPE_LIST); }

    // Appends a line of plain cells (at most MAX_COLUMNS): a hidden container "Cntr<line>" (under
    // "LbCtnr" when the list has it, else under the list) holding the cells "L<line>i<column>".
    void AddLine(uint32_t cells);
    moWidgetListBoxLine* GetLine(int32_t index); // null outside the lines
    uint32_t GetLineCount() const { return static_cast<uint32_t>(m_lines.size()); }
    void Select(int32_t line) { SendEvent(EV_SELECT, line); }
    int32_t GetSelectedLine() const { return m_selected; } // -1 when none
    void SetScrollBarWidth(int32_t width) { m_scrollBarWidth = width; }
    int32_t GetScrollBarWidth() const { return m_scrollBarWidth; }
    int32_t OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d) override;

private:
    kxVector<moWidgetListBoxLine> m_lines;
    int32_t m_scrollBarWidth = 16;
    int32_t m_selected = -1;
};
