#pragma once
// A list box widget: lines of cells. What exists so far are the lines and their cell counts and the
// width of the list's vertical scroll bar; the cells' contents and drawing come with the list's own
// widget class.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/OverlayWidget/moWidget.h"

#include <cstdint>
#include <vector>

class moWidgetListBoxLine
{
public:
    explicit moWidgetListBoxLine(uint32_t cells) : m_cells(cells), m_texts(cells) {}
    uint32_t GetCellCount() const { return m_cells; }
    // The text of a cell; nothing for an index outside the cells (an empty text is given then).
    void SetCellText(int32_t index, const kxWString& text);
    const kxWString& GetCellText(int32_t index) const;

private:
    uint32_t m_cells;
    std::vector<kxWString> m_texts;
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

    // Removes every line.
    void Clear() { m_lines.clear(); }
    // Appends the text word-wrapped into lines whose cell of the column holds one line each: the
    // width of the column is the list's width less its scroll bar, words are measured with the
    // list's font and text height (without a font nothing wraps but the line breaks). A line break
    // (CR or LF, each) starts a line; a blank that does not fit starts one; a word that does not fit
    // after the line's text starts one, unless the line is still empty (a word wider than the column
    // keeps a line of its own).
    void AddText(const kxWString& text, int32_t column);
    // Places the lines' cells; lines here keep their texts only, with no cell widgets to place.
    void UpdateLinePositions() {}

private:
    kxVector<moWidgetListBoxLine> m_lines;
    int32_t m_scrollBarWidth = 16;
};
