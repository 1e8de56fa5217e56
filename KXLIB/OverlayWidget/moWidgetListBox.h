#pragma once
// A list box: lines of cells in up to 16 columns, scrolled by its vertical scroll bar, with a
// selected line, highlights of the line and cell under the mouse and separators. Every cell is a
// widget of its own (plain, button, edit text, progress bar, graphic curve or render view), so a
// line can hold interactive cells.
//
// Sub-widgets: "LbVs" (the vertical scroll bar) and "LbCtnr" (a hidden container); in the container
// one hidden container per line, "Cntr" and the line's index at creation, holding the line's cells
// named "L%di%d" (line, column). The list draws its lines itself, each cell cut to its column (a
// text longer than its column ends at the column's edge); a column reaching past the lines' width
// (the list's less its scroll bar's) keeps its place and ends at that edge. Lines cleared or removed
// keep their widgets for the lines added next, so a list refilled every frame makes no new widgets.
// Main thread only.
#include "KXLIB/OverlayWidget/moWidget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class moWidgetVScrollBar;

// One line of a list box (owned by it): the ids of its cell widgets and of its container.
class moWidgetListBoxLine
{
public:
    uint32_t GetCellCount() const { return static_cast<uint32_t>(m_cells.size()); }
    moWidget* GetCell(int32_t index) const; // null outside the cells or once released
    moWidget* GetContainer() const;         // null until built
    // Event 28 on the cell (null frees its text); nothing outside the cells.
    void SetCellText(int32_t index, const char16_t* text);
    void SetTextColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha); // every cell
    void SetTextJustify(uint32_t justify); // every cell whose justification differs
    // A new cell widget of the type (moWidgetListBox::CELL_...) takes the old one's id, place and
    // name; returns it, null outside the cells.
    moWidget* SetCellType(int32_t index, int32_t type);

private:
    friend class moWidgetListBox;
    std::vector<int32_t> m_cells; // widget ids, -1 after release
    int32_t m_container = -1;
};

class moWidgetListBox : public moWidget
{
public:
    static constexpr int32_t MAX_COLUMNS = 16;
    enum : uint32_t
    {
        EV_READ_ONLY = 60,            // a: bool
        EV_LINE_SEPARATOR = 61,       // a: true every line (and columns), false the first line only
        EV_FIRST_LINE_SEPARATOR = 62, // a: true the first line only, false every line
        EV_LINE_HEIGHT = 63,          // a: pixels
        EV_SEPARATOR_COLOR = 64,      // red, green, blue, alpha
        EV_SELECTED_LINE_COLOR = 65,  // red, green, blue, alpha
        EV_SELECT = 66,               // a: line index or -1
        EV_CLICKED_COLUMN = 67,       // a: column; not stored, sent when a click selects a line
        EV_COLUMN_COUNT = 68,         // a: 0 .. 16 (more is refused)
        EV_COLUMN_WIDTH = 69,         // a: column 0 .. 15, b: pixels
        EV_ADD_LINE = 70,             // a: moWidgetListBoxLine** or null, b: cell type
        EV_ADD_LINE_TYPED = 71,       // a: moWidgetListBoxLine** or null, b: const std::vector<int32_t>* types
        EV_REMOVE_LINE = 72,          // a: moWidgetListBoxLine*
        EV_CLEAR = 73,
        EV_FIRST_VISIBLE_LINE = 74,   // a: line index
        EV_HIGHLIGHT_LINE = 75,       // a: bool
        EV_HIGHLIGHT_CELL = 76,       // a: bool
        EV_HIGHLIGHT_LINE_COLOR = 77, // red, green, blue, alpha
        EV_HIGHLIGHT_CELL_COLOR = 78, // red, green, blue, alpha
    };
    enum : uint32_t
    {
        OPTION_HIGHLIGHT_LINE = 1u << 0,
        OPTION_HIGHLIGHT_CELL = 1u << 1,
        OPTION_FIRST_LINE_SEPARATOR = 1u << 2,
        OPTION_LINE_SEPARATORS = 1u << 3,
        OPTION_READ_ONLY = 1u << 5,
    };
    // Cell types; any other value makes a plain widget.
    enum : int32_t
    {
        CELL_PLAIN = 0,
        CELL_BUTTON = 1,
        CELL_EDIT = 2,
        CELL_PROGRESS = 3,
        CELL_CURVE = 9,
        CELL_RENDER = 10,
    };

    moWidgetListBox() { SetType(TYPE_LIST); }
    ~moWidgetListBox() override;

    // Wrappers (each sends its event).
    void SetLineHeight(int32_t pixels) { SendEvent(EV_LINE_HEIGHT, pixels); }
    void SetColumnCount(int32_t count) { SendEvent(EV_COLUMN_COUNT, count); }
    void SetColumnWidth(int32_t column, int32_t pixels) { SendEvent(EV_COLUMN_WIDTH, column, pixels); }
    void Select(int32_t line) { SendEvent(EV_SELECT, line); }
    void SetFirstVisibleLine(int32_t line) { SendEvent(EV_FIRST_VISIBLE_LINE, line); }
    void SetLineSeparator(bool on) { SendEvent(EV_LINE_SEPARATOR, on); }
    void SetFirstLineSeparator(bool on) { SendEvent(EV_FIRST_LINE_SEPARATOR, on); }
    void SetSelectedLineColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a);
    void SetSeparatorColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a);     // also every-line separators
    void SetHighlightLineColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a); // also the line highlight
    void SetHighlightCellColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a); // also the cell highlight
    // Appends a line of column-count cells of one type (its cells in front of the line container),
    // or of the given types (one per column; missing ones plain). Null when no manager is published.
    moWidgetListBoxLine* AddLine(int32_t cellType);
    moWidgetListBoxLine* AddLineTyped(const std::vector<int32_t>& types);
    void RemoveLine(moWidgetListBoxLine* line) { SendEvent(EV_REMOVE_LINE, reinterpret_cast<intptr_t>(line)); }
    void Clear() { SendEvent(EV_CLEAR); }
    // Appends the text word-wrapped into plain lines whose cell of the column holds it (read-only on).
    // A word wider than the column gets a line of its own. False for a column outside the columns.
    bool AddText(const char16_t* text, int32_t column);
    // The pieces AddText would put on its lines: the text word-wrapped to the column's width less the
    // list's text margins, with the list's font (at least one piece; none for a column outside the columns).
    std::vector<std::u16string> WrapText(const char16_t* text, int32_t column) const;
    // Places the lines and their cells for the current scrolling now rather than at the next update.
    void UpdateLinePositions() { PlaceLines(); }

    // Accessors.
    uint32_t GetLineCount() const { return static_cast<uint32_t>(m_lines.size()); }
    uint32_t GetSpareLineCount() const { return static_cast<uint32_t>(m_spare.size()); } // kept for reuse
    moWidgetListBoxLine* GetLine(int32_t index) const; // null outside the lines
    int32_t GetLineIndex(const moWidgetListBoxLine* line) const; // -1 when not a line of this list
    int32_t GetSelectedLine() const { return m_selected; }
    int32_t GetLineHeight() const { return m_lineHeight; }
    int32_t GetFirstVisibleLine() const { return m_firstVisible; }
    int32_t GetVisibleLineCount() const; // from the first visible line, at most what fits
    int32_t GetFittingLineCount() const; // whole lines the height holds (0 without a line height)
    int32_t GetColumnCount() const { return m_columnCount; }
    int32_t GetColumnWidth(int32_t column) const; // 0 outside the table
    moWidgetVScrollBar* GetScrollBar() const;
    moWidget* GetContainer() const;
    uint32_t GetOptions() const { return m_options; }
    bool IsReadOnly() const { return (m_options & OPTION_READ_ONLY) != 0; }
    void SetScrollBarWidth(int32_t width) { m_scrollBarWidth = width; }
    int32_t GetScrollBarWidth() const { return m_scrollBarWidth; }
    uint32_t GetSelectedLineColor() const { return m_selectedColor; }
    uint32_t GetSeparatorColor() const { return m_separatorColor; }
    uint32_t GetHighlightLineColor() const { return m_highlightLineColor; }
    uint32_t GetHighlightCellColor() const { return m_highlightCellColor; }
    // The line and column under a screen point (-1 when above, below or beside the lines).
    int32_t LineAt(int32_t y) const;
    int32_t ColumnAt(int32_t x) const;

    void CreateChildren() override; // the container and the scroll bar
    void CopyFrom(const moWidget& other) override;
    // The keys of every widget, then the LB_ keys.
    void LoadProperties(kxINI& ini, const char* section) override;
    void Resize(float width, float height) override;
    void Changed() override;
    void UpdateState(bool focused, bool active) override; // scrolling, then the tree's update
    void Render() override;                               // the widget, then its visible lines
    bool OnMouseMove(const T_MO_INPUT_STATE& state) override;
    bool OnButtonDown(E_MO_ACTION action, const T_MO_INPUT_STATE& state) override;
    bool OnButtonUp(E_MO_ACTION action, const T_MO_INPUT_STATE& state) override;
    int32_t OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d) override;

private:
    moWidgetListBoxLine* BuildLine(const std::vector<int32_t>& types, bool containerDepth);
    // A line cleared or removed: its widgets wait, disabled, for the next line the list adds.
    void RetireLine(std::unique_ptr<moWidgetListBoxLine> line);
    void PlaceLines();
    void LineRect(int32_t line, float rect[4]) const;

    uint32_t m_options = 0;
    int32_t m_scrollBarId = -1;
    int32_t m_containerId = -1;
    int32_t m_scrollBarWidth = 0;
    int32_t m_lineHeight = -1;
    int32_t m_columnCount = 1;
    int32_t m_firstVisible = 0;
    int32_t m_laidOutFirst = -1; // first visible line of the last placing of the lines, -1 to redo
    int32_t m_selected = -1;
    uint32_t m_selectedColor = 0;
    uint32_t m_separatorColor = 0;
    uint32_t m_highlightLineColor = 0;
    uint32_t m_highlightCellColor = 0;
    int32_t m_columnWidths[MAX_COLUMNS] = {};
    std::vector<std::unique_ptr<moWidgetListBoxLine>> m_lines;
    std::vector<std::unique_ptr<moWidgetListBoxLine>> m_spare; // lines cleared or removed, for reuse
};
