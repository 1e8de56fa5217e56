/*
 * Shows a scrolling table whose lines are rows of real widgets, one per column. Setters and
 * AddLine go through SendEvent, and OnEvent is where options, sizes and lines change. Changes that
 * affect the layout set m_laidOutFirst to -1, and the next UpdateState takes the scroll bar's
 * position, corrects its range and calls PlaceLines. Render then draws highlights, selection,
 * separators and the cells of the visible lines, each cut to its column. Removed lines are parked
 * in m_spare and BuildLine uses their widgets again. Lines hold widget ids, not pointers, so every
 * use looks the widget up and must accept null.
 */
#include "KXLIB/OverlayWidget/moWidgetListBox.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/OverlayWidget/moWidgetRenderView.h"
#include "KXLIB/OverlayWidget/moWidgetVScrollBar.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
moWidgetManager* Manager()
{
    return moWidgetManager::s_Get();
}

moWidget* WidgetOf(int32_t id)
{
    // The id -1 marks a widget that was not made. Callers treat it like an id the manager has no
    // widget for: both come back as null.
    moWidgetManager* manager = Manager();
    return manager && id != -1 ? manager->GetWidget(id) : nullptr;
}

// The widget class of a cell type.
uint32_t WidgetTypeOfCell(int32_t type)
{
    switch (type)
    {
    case moWidgetListBox::CELL_BUTTON: return moWidget::TYPE_BUTTON;
    case moWidgetListBox::CELL_EDIT: return moWidget::TYPE_EDIT;
    case moWidgetListBox::CELL_PROGRESS: return moWidget::TYPE_PROGRESS;
    case moWidgetListBox::CELL_CURVE: return moWidget::TYPE_CURVE;
    case moWidgetListBox::CELL_RENDER: return moWidget::TYPE_RENDER;
    default: return moWidget::TYPE_WIDGET;
    }
}

// What a cell of the type is set to when made (or used again): a button is a normal one, up; a
// render view draws in front of the line's container.
void SetUpCell(moWidget* cell, int32_t type, const moWidget* container)
{
    if (!cell)
        return;
    if (type == moWidgetListBox::CELL_BUTTON)
    {
        auto* button = static_cast<moWidgetButton*>(cell);
        button->SetSubType(moWidgetButton::SUB_TYPE_NORMAL);
        button->SetState(moWidgetButton::STATE_UP);
    }
    else if (type == moWidgetListBox::CELL_RENDER)
        static_cast<moWidgetRenderView*>(cell)->SetDepthRange(0.0f, (container ? container->GetDepth() : 1.0f) - 0.001f);
}

// A cell widget of the type under the line container; -1 when it cannot be made.
int32_t CreateCell(moWidgetManager& manager, moWidget* container, int32_t type)
{
    const int32_t id = manager.CreateOfType(static_cast<int32_t>(WidgetTypeOfCell(type)), container);
    // The lookup may give null when the creation failed; SetUpCell lets that pass, and the caller
    // finds out when it looks the id up itself.
    SetUpCell(manager.GetWidget(id), type, container);
    return id;
}

void Unpack(uint32_t argb, uint32_t rgba[4])
{
    // Red, green, blue, alpha, in the order the colour setters take them: 0x80FF4020 gives 255,
    // 64, 32 and 128.
    rgba[0] = (argb >> 16) & 0xFFu;
    rgba[1] = (argb >> 8) & 0xFFu;
    rgba[2] = argb & 0xFFu;
    rgba[3] = argb >> 24;
}

// The width of a text in pixels with a font at a text height (0 the font's own); 0 without a font.
int32_t TextWidth(const mgFontDx* font, const std::u16string& text, uint32_t height)
{
    if (!font || text.empty())
        return 0;
    int32_t extent[2] = {0, 0};
    font->GetTextExtent(text.c_str(), extent, height, ~0u);
    return extent[0];
}
// Cells are cut to their columns across; up and down they draw as they lay out (a clip this tall).
constexpr float kUnclippedHeight = 1.0e6f;
// Justification of the cells of AddText: left, centred vertically.
constexpr uint32_t kTextJustify = moWidgetStyle::JUSTIFY_LEFT | moWidgetStyle::JUSTIFY_UP | moWidgetStyle::JUSTIFY_DOWN;
} // namespace

// ---- lines -----------------------------------------------------------------------------------------

moWidget* moWidgetListBoxLine::GetCell(int32_t index) const
{
    // An index inside the line can still give null: a column whose cell could not be made holds
    // -1.
    return index >= 0 && static_cast<size_t>(index) < m_cells.size() ? WidgetOf(m_cells[index]) : nullptr;
}

moWidget* moWidgetListBoxLine::GetContainer() const
{
    return WidgetOf(m_container);
}

void moWidgetListBoxLine::SetCellText(int32_t index, const char16_t* text)
{
    if (moWidget* cell = GetCell(index))
        cell->SetText(text);
}

void moWidgetListBoxLine::SetTextColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    for (size_t i = 0; i < m_cells.size(); ++i)
        if (moWidget* cell = GetCell(static_cast<int32_t>(i)))
            cell->SetTextColor(red, green, blue, alpha);
}

void moWidgetListBoxLine::SetTextJustify(uint32_t justify)
{
    // Cells that already have the justification are left alone. Just the low seven bits take part
    // in the comparison.
    for (size_t i = 0; i < m_cells.size(); ++i)
        if (moWidget* cell = GetCell(static_cast<int32_t>(i)); cell && cell->GetStyle().GetJustify() != (justify & 0x7Fu))
            cell->SetTextJustify(justify);
}

// Swaps the cell for a widget of another class in the same place. The new one is made first, so
// when that fails null is returned and the old cell stays. Pointers to the old cell must be
// dropped afterwards; the returned one takes its place.
moWidget* moWidgetListBoxLine::SetCellType(int32_t index, int32_t type)
{
    moWidgetManager* manager = Manager();
    moWidget* old = GetCell(index);
    if (!manager || !old)
        return nullptr;
    moWidget* container = old->GetParent();
    const int32_t id = CreateCell(*manager, container, type);
    moWidget* cell = manager->GetWidget(id);
    if (!cell)
        return nullptr;
    // Copied while the old cell is still there: it is not touched again once ReplaceWidget has
    // run.
    const kxString name = old->GetName();
    // The new cell sits where the old one was, in the same list and with the same look of a cell.
    cell->SetDepth(old->GetDepth());
    cell->SetRectSize(old->GetWidth(), old->GetHeight());
    cell->SetRectPosition(old->GetX(), old->GetY());
    cell->SetVisibleEnabled(true);
    cell->SetKeepInsideParent(true);
    manager->ReplaceWidget(old, cell);
    cell->SetName(name.GetText());
    // The line has to follow the new id, or GetCell would go on looking for the replaced widget.
    m_cells[index] = cell->GetId();
    return cell;
}

// ---- list box --------------------------------------------------------------------------------------

moWidgetListBox::~moWidgetListBox() = default;

void moWidgetListBox::SetSelectedLineColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    SendEvent(EV_SELECTED_LINE_COLOR, r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF);
}

void moWidgetListBox::SetSeparatorColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    // Choosing a colour also switches the separators between all lines on, and with that the
    // first-line separator off (see EV_LINE_SEPARATOR in OnEvent).
    SendEvent(EV_LINE_SEPARATOR, true);
    SendEvent(EV_SEPARATOR_COLOR, r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF);
}

void moWidgetListBox::SetHighlightLineColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    // Giving a colour turns the highlight on as well; the event is sent just when it was off.
    if (!(m_options & OPTION_HIGHLIGHT_LINE))
        SendEvent(EV_HIGHLIGHT_LINE, true);
    SendEvent(EV_HIGHLIGHT_LINE_COLOR, r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF);
}

void moWidgetListBox::SetHighlightCellColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    if (!(m_options & OPTION_HIGHLIGHT_CELL))
        SendEvent(EV_HIGHLIGHT_CELL, true);
    SendEvent(EV_HIGHLIGHT_CELL_COLOR, r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF);
}

moWidgetListBoxLine* moWidgetListBox::AddLine(int32_t cellType)
{
    moWidgetListBoxLine* line = nullptr;
    // The event carries the address of the local pointer, and OnEvent writes the new line there.
    // This relies on SendEvent handling the event before it returns. The pointer stays null when
    // no line could be built.
    SendEvent(EV_ADD_LINE, reinterpret_cast<intptr_t>(&line), cellType);
    return line;
}

moWidgetListBoxLine* moWidgetListBox::AddLineTyped(const std::vector<int32_t>& types)
{
    moWidgetListBoxLine* line = nullptr;
    // The vector is lent by address for the length of the call; OnEvent works on a copy of it.
    SendEvent(EV_ADD_LINE_TYPED, reinterpret_cast<intptr_t>(&line), reinterpret_cast<intptr_t>(&types));
    return line;
}

// The list keeps ownership. Do not hold the pointer past the line's removal or a clear: the record
// then waits in m_spare and may come back as a different line, or is destroyed.
moWidgetListBoxLine* moWidgetListBox::GetLine(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_lines.size() ? m_lines[index].get() : nullptr;
}

int32_t moWidgetListBox::GetLineIndex(const moWidgetListBoxLine* line) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].get() == line)
            return static_cast<int32_t>(i);
    return -1;
}

// Counts whole lines: a height of 100 with lines of 30 gives 3, and the 10 pixels left over show
// none.
int32_t moWidgetListBox::GetFittingLineCount() const
{
    // A list without a line height (or a negative one) holds no line rather than dividing by it.
    return m_lineHeight > 0 ? std::max(static_cast<int32_t>(GetHeight()) / m_lineHeight, 0) : 0;
}

int32_t moWidgetListBox::GetVisibleLineCount() const
{
    // With 10 lines and room for 4, a first line of 8 leaves 2 to show. A first line of 12 leaves
    // -2, which the clamp turns into 0, so loops over the visible lines stay inside m_lines.
    const int32_t rest = static_cast<int32_t>(m_lines.size()) - m_firstVisible;
    return std::clamp(std::min(GetFittingLineCount(), rest), 0, GetFittingLineCount());
}

int32_t moWidgetListBox::GetColumnWidth(int32_t column) const
{
    return column >= 0 && column < MAX_COLUMNS ? m_columnWidths[column] : 0;
}

moWidgetVScrollBar* moWidgetListBox::GetScrollBar() const
{
    moWidget* bar = WidgetOf(m_scrollBarId);
    // The type is checked before the cast, since an id alone does not tell the class.
    return bar && bar->GetType() == TYPE_VSCROLL ? static_cast<moWidgetVScrollBar*>(bar) : nullptr;
}

moWidget* moWidgetListBox::GetContainer() const
{
    return WidgetOf(m_containerId);
}

int32_t moWidgetListBox::LineAt(int32_t y) const
{
    if (m_lineHeight <= 0)
        return -1;
    const int32_t offset = y - static_cast<int32_t>(GetY());
    // Tested before the division, which rounds towards zero: an offset of -5 would otherwise count
    // as the first line.
    if (offset < 0)
        return -1;
    const int32_t line = m_firstVisible + offset / m_lineHeight;
    return line < m_firstVisible + GetVisibleLineCount() ? line : -1;
}

int32_t moWidgetListBox::ColumnAt(int32_t x) const
{
    const int32_t offset = x - static_cast<int32_t>(GetX());
    if (offset < 0)
        return -1;
    int32_t sum = 0;
    for (int32_t c = 0; c < std::min(m_columnCount, MAX_COLUMNS); ++c)
    {
        // With widths 50, 30 and 40, offset 60 passes the running sum at 80 and gives column 1.
        // Offset 50 is already column 1, and a column of width 0 is not hit at all.
        sum += m_columnWidths[c];
        if (sum > offset)
            return c;
    }
    return -1;
}

// Appends one line with a cell for each column, taking widgets from m_spare where it can. With
// containerDepth the cell depths are set from the holder rather than from the line's own
// container; OnEvent passes true for lines of a single cell type. Null means that nothing was
// added.
moWidgetListBoxLine* moWidgetListBox::BuildLine(const std::vector<int32_t>& types, bool containerDepth)
{
    moWidgetManager* manager = Manager();
    if (!manager)
        return nullptr;
    const int32_t index = static_cast<int32_t>(m_lines.size());
    // Lines of a list made without its sub-widgets go under the list itself.
    moWidget* holder = GetContainer();
    if (!holder)
        holder = this;
    // A line cleared or removed before lends its widgets, renewed: a list filled again and again (many
    // pages refill theirs every frame) makes no new widgets and takes no new ids from the tree.
    std::unique_ptr<moWidgetListBoxLine> line;
    moWidget* container = nullptr;
    // Spares are tried from the back. One whose container is gone or now sits under another parent
    // is dropped, and the search goes on until a usable one turns up or none are left.
    while (!m_spare.empty() && !container)
    {
        line = std::move(m_spare.back());
        m_spare.pop_back();
        container = line->GetContainer();
        if (container && container->GetParent() != holder)
            container = nullptr; // taken elsewhere meanwhile: no longer this list's
    }
    std::vector<int32_t> oldCells;
    if (container)
    {
        // The old ids are taken out before the record is cleared, so that the loop below can match
        // the old cells with the columns by index.
        oldCells = std::move(line->m_cells);
        container->Renew();
    }
    else
    {
        line = std::make_unique<moWidgetListBoxLine>();
        container = manager->GetWidget(manager->CreateWidget(holder));
        if (!container)
            return nullptr;
    }
    line->m_cells.clear();
    line->m_container = container->GetId();
    char name[32];
    std::snprintf(name, sizeof(name), "Cntr%d", index);
    container->SetName(name);
    container->SetEnabled(true);
    // The line's container stays invisible: Render goes through the cells of the visible lines
    // itself.
    container->SetVisibleIfChanged(false);
    container->SetKeepInsideParent(true);
    for (int32_t column = 0; column < m_columnCount; ++column)
    {
        // Columns past the end of the given types become plain cells: with 3 columns and 1 type,
        // columns 1 and 2 are plain.
        const int32_t type = static_cast<size_t>(column) < types.size() ? types[column] : CELL_PLAIN;
        moWidget* cell = static_cast<size_t>(column) < oldCells.size() ? WidgetOf(oldCells[column]) : nullptr;
        // A cell is used again just when it is still in this container and of the class wanted
        // now.
        if (cell && (cell->GetParent() != container || cell->GetType() != WidgetTypeOfCell(type)))
        {
            manager->RemoveWidget(cell); // of another class now: one of the wanted class is made
            cell = nullptr;
        }
        if (cell)
        {
            // Renewed first and set up after, so that the button state or depth range set for its
            // type is what stays.
            cell->Renew();
            SetUpCell(cell, type, container);
            cell->SetDepth(container->GetDepth() - 0.001f);
        }
        else
            cell = manager->GetWidget(CreateCell(*manager, container, type));
        if (!cell)
        {
            // A failed cell still takes its slot, which keeps an index into m_cells equal to the
            // column number.
            line->m_cells.push_back(-1);
            continue;
        }
        std::snprintf(name, sizeof(name), "L%di%d", index, column);
        cell->SetName(name);
        cell->SetVisibleEnabled(true);
        cell->SetKeepInsideParent(true);
        if (containerDepth)
            cell->SetDepth(holder->GetDepth() - 0.001f);
        line->m_cells.push_back(cell->GetId());
    }
    // Cells of columns the list no longer has go.
    for (size_t column = static_cast<size_t>(std::max(m_columnCount, 0)); column < oldCells.size(); ++column)
        if (moWidget* cell = WidgetOf(oldCells[column]))
            manager->RemoveWidget(cell);
    m_lines.push_back(std::move(line));
    // A line added after the lines were placed is placed at the next update too.
    m_laidOutFirst = -1;
    return m_lines.back().get();
}

// Takes a line out of use and parks it for BuildLine. The caller must already have taken it out of
// m_lines or be about to clear them, as ownership passes here and ends in m_spare or with the
// line's destruction.
void moWidgetListBox::RetireLine(std::unique_ptr<moWidgetListBoxLine> line)
{
    moWidgetManager* manager = Manager();
    if (!manager || !line)
        return;
    moWidget* container = line->GetContainer();
    for (int32_t& id : line->m_cells)
    {
        moWidget* cell = WidgetOf(id);
        if (cell && cell->GetParent() != container)
        {
            manager->RemoveWidget(cell); // moved elsewhere: it goes on its own
            id = -1;
        }
        else if (cell)
        {
            if (cell->IsEditText())
                static_cast<moWidgetEditText*>(cell)->Renew(); // no spare cell keeps the keyboard
            cell->SetName(""); // a line's name is for the lines in the list
        }
    }
    // The line cannot be used again without its container: the record is destroyed on return, and
    // cells found under some other parent were removed in the loop above.
    if (!container)
        return;
    // Kept for the next line, out of the way: the container stays hidden and takes no input.
    container->SetName("");
    container->ClearFocusTree();
    container->ClearActiveTree();
    container->SetEnabled(false);
    m_spare.push_back(std::move(line));
}

void moWidgetListBox::PlaceLines()
{
    moWidget* holder = GetContainer();
    // Without the inner container the same width is worked out from the list itself, less the room
    // for the scroll bar.
    const float width = holder ? holder->GetWidth() : GetWidth() - static_cast<float>(m_scrollBarWidth);
    const float lineHeight = static_cast<float>(m_lineHeight);
    for (size_t n = 0; n < m_lines.size(); ++n)
    {
        moWidget* container = m_lines[n]->GetContainer();
        if (!container)
            continue;
        container->SetRectPosition(GetX(), GetY() + static_cast<float>(static_cast<int32_t>(n) - m_firstVisible) * lineHeight);
        container->SetRectSize(width, lineHeight);
        float left = 0.0f;
        for (size_t c = 0; c < m_lines[n]->m_cells.size(); ++c)
        {
            const float columnWidth = static_cast<float>(GetColumnWidth(static_cast<int32_t>(c)));
            if (moWidget* cell = m_lines[n]->GetCell(static_cast<int32_t>(c)))
            {
                // A column that reaches past the lines (under the scroll bar) ends at their edge, where
                // its drawing is cut: a cell wider than the room left would be pushed back into its line
                // by every move, away from its column, and the start of its text cut instead. Sized
                // first, so that it is never placed at a width it no longer has.
                cell->SetSizeIfChanged(std::clamp(width - left, 0.0f, columnWidth), lineHeight);
                cell->SetPositionInsideParent(left, 0.0f);
            }
            // Moves on by the full column width even when the cell was shortened. In a width of
            // 100, columns of 60, 60 and 20 get cells of 60, 40 and 0.
            left += columnWidth;
        }
    }
    // Notes the first line this layout was made for, which UpdateState compares with the current
    // one. As EV_FIRST_VISIBLE_LINE keeps the first line at 0 or more, the value -1 always asks
    // for a new layout.
    m_laidOutFirst = m_firstVisible;
}

void moWidgetListBox::CreateChildren()
{
    moWidgetManager* manager = Manager();
    // Once the container exists a second call does nothing, so the sub-widgets are not made twice.
    if (!manager || GetContainer())
        return;
    moWidget* container = manager->GetWidget(manager->CreateWidget(this));
    moWidget* bar = manager->GetWidget(manager->CreateOfType(TYPE_VSCROLL, this));
    if (container)
    {
        m_containerId = container->GetId();
        container->SetName("LbCtnr");
        container->SetEnabled(true);
        container->SetVisibleIfChanged(false);
        container->SetKeepInsideParent(true);
    }
    if (bar)
    {
        m_scrollBarId = bar->GetId();
        bar->SetName("LbVs");
        bar->SetVisibleEnabled(true);
    }
    // Sizes the container and the bar before the bar makes its own children.
    Changed();
    if (bar)
        bar->CreateChildren();
}

void moWidgetListBox::CopyFrom(const moWidget& other)
{
    moWidget::CopyFrom(other);
    if (!other.IsListBox())
        return;
    const auto& list = static_cast<const moWidgetListBox&>(other);
    // Settings are copied; the lines, the selection, the scroll position and the ids of the
    // sub-widgets stay this list's own.
    m_options = list.m_options;
    m_scrollBarWidth = list.m_scrollBarWidth;
    m_lineHeight = list.m_lineHeight;
    m_columnCount = list.m_columnCount;
    m_selectedColor = list.m_selectedColor;
    m_separatorColor = list.m_separatorColor;
    m_highlightLineColor = list.m_highlightLineColor;
    m_highlightCellColor = list.m_highlightCellColor;
    std::copy(std::begin(list.m_columnWidths), std::end(list.m_columnWidths), m_columnWidths);
    m_laidOutFirst = -1;
}

void moWidgetListBox::LoadProperties(kxINI& ini, const char* section)
{
    moWidget::LoadProperties(ini, section);
    if (ini.FindValue(section, "LB_VSCROLL_WIDTH"))
        m_scrollBarWidth = ini.GetInt(section, "LB_VSCROLL_WIDTH", m_scrollBarWidth);
    uint32_t rgba[4];
    if (ini.FindValue(section, "LB_SELECTED_SEPARATOR_COLOR"))
    {
        // The present colour is unpacked to give s_ReadColor its starting values; the other colour
        // keys below do the same.
        Unpack(m_separatorColor, rgba);
        s_ReadColor(ini, section, "LB_SELECTED_SEPARATOR_COLOR", rgba);
        SetSeparatorColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    if (ini.FindValue(section, "LB_SELECTED_LINE_COLOR"))
    {
        Unpack(m_selectedColor, rgba);
        s_ReadColor(ini, section, "LB_SELECTED_LINE_COLOR", rgba);
        SetSelectedLineColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    if (ini.FindValue(section, "LB_HIGHLIGHT_LINE_COLOR"))
    {
        Unpack(m_highlightLineColor, rgba);
        s_ReadColor(ini, section, "LB_HIGHLIGHT_LINE_COLOR", rgba);
        SetHighlightLineColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    if (ini.FindValue(section, "LB_HIGHLIGHT_CELL_COLOR"))
    {
        Unpack(m_highlightCellColor, rgba);
        s_ReadColor(ini, section, "LB_HIGHLIGHT_CELL_COLOR", rgba);
        SetHighlightCellColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    if (ini.FindValue(section, "LB_LINE_HEIGHT"))
        SetLineHeight(ini.GetInt(section, "LB_LINE_HEIGHT", m_lineHeight));
    if (ini.FindValue(section, "LB_NB_COLUMNS"))
        SetColumnCount(ini.GetInt(section, "LB_NB_COLUMNS", m_columnCount));
    // The separator keys come after the separator colour, whose setter switches the separators of
    // all lines on; read earlier, their choice would be overwritten.
    if (ini.FindValue(section, "LB_FIRST_LINE_SEPARATOR"))
        SetFirstLineSeparator(ini.GetBool(section, "LB_FIRST_LINE_SEPARATOR", false));
    if (ini.FindValue(section, "LB_LINE_SEPARATOR"))
        SetLineSeparator(ini.GetBool(section, "LB_LINE_SEPARATOR", false));
    // Runs after LB_NB_COLUMNS, because the column count decides which width keys are read. A
    // column without its key gets width 0.
    for (int32_t column = 0; column < m_columnCount; ++column)
    {
        char key[32];
        std::snprintf(key, sizeof(key), "LB_COLUMN%d_WIDTH", column);
        SetColumnWidth(column, ini.GetInt(section, key, 0));
    }
}

void moWidgetListBox::Resize(float width, float height)
{
    moWidget::Resize(width, height);
    Changed();
}

void moWidgetListBox::Changed()
{
    moWidgetVScrollBar* bar = GetScrollBar();
    if (bar)
    {
        // A list 300 wide with a bar of 16 leaves 284 for the lines, and the bar starts at 284.
        const float inner = GetWidth() - static_cast<float>(m_scrollBarWidth);
        bar->SetSize(static_cast<float>(m_scrollBarWidth), GetHeight());
        // The qualified call runs moWidget's own SetPosition, whatever the bar's class may
        // override.
        bar->moWidget::SetPosition(inner, 0.0f);
        if (moWidget* container = GetContainer())
        {
            container->SetSize(inner, GetHeight());
            container->moWidget::SetPosition(0.0f, 0.0f);
        }
        // A single column takes all the room beside the bar, in place of any width set before.
        if (m_columnCount == 1)
            m_columnWidths[0] = static_cast<int32_t>(inner);
    }
    // New sizes place the lines again.
    m_laidOutFirst = -1;
    moWidget::Changed();
}

void moWidgetListBox::UpdateState(bool focused, bool active)
{
    moWidgetVScrollBar* bar = GetScrollBar();
    // The bar leads and the list follows: its position is taken before anything below depends on
    // the first line.
    if (bar)
        SetFirstVisibleLine(bar->GetScrollPosition());
    const int32_t fit = GetFittingLineCount();
    const int32_t count = static_cast<int32_t>(m_lines.size());
    if (count < fit)
    {
        if (bar && (bar->GetScrollPosition() != 0 || bar->GetRange() != 1))
            bar->SendEvent(moWidgetVScrollBar::EV_POSITION, 0, 1);
        if (m_firstVisible != 0)
            SetFirstVisibleLine(0);
    }
    else if (bar && bar->GetRange() != count - fit + 1)
        bar->SendEvent(moWidgetVScrollBar::EV_POSITION, 0, count - fit + 1);
    if (m_lineHeight > 0 && m_firstVisible != m_laidOutFirst)
        PlaceLines();
    // Counted after the first line has settled. Just the cells of visible lines are updated here,
    // so a long list costs no more per frame than a short one.
    const int32_t visible = GetVisibleLineCount();
    for (int32_t n = m_firstVisible; n < m_firstVisible + visible; ++n)
    {
        const moWidgetListBoxLine* line = m_lines[n].get();
        for (size_t c = 0; c < line->m_cells.size(); ++c)
            if (moWidget* cell = line->GetCell(static_cast<int32_t>(c)))
                cell->UpdateState(false, false);
    }
    moWidget::UpdateState(focused, active);
}

void moWidgetListBox::LineRect(int32_t line, float rect[4]) const
{
    rect[0] = GetX() + 1.0f;
    rect[1] = GetY() + static_cast<float>((line - m_firstVisible) * m_lineHeight) + 1.0f;
    rect[2] = GetWidth() - static_cast<float>(m_scrollBarWidth);
    rect[3] = static_cast<float>(m_lineHeight + ((m_options & OPTION_LINE_SEPARATORS) ? 0 : 1));
}

void moWidgetListBox::Render()
{
    // The widget itself comes first; highlights, selection, separators and cells follow, at depths
    // slightly nearer than the list's.
    moWidget::Render();
    if (m_lineHeight <= 0)
        return;
    const float z = GetDepth() - 0.0002f;
    const int32_t visible = GetVisibleLineCount();
    auto isVisible = [&](int32_t line) { return line >= m_firstVisible && line < m_firstVisible + visible; };
    const moWidgetManager* manager = Manager();
    if (manager && IsFocused() && (m_options & (OPTION_HIGHLIGHT_LINE | OPTION_HIGHLIGHT_CELL)))
    {
        const T_MO_INPUT_STATE& mouse = manager->GetInputState();
        const int32_t line = LineAt(mouse.y);
        // LineAt gives -1 outside the lines, which this test rejects because the first visible
        // line is at least 0.
        if (isVisible(line))
        {
            float rect[4];
            LineRect(line, rect);
            if (m_options & OPTION_HIGHLIGHT_LINE)
                moWidgetStyle::DrawRect(rect, z, m_highlightLineColor, true);
            const int32_t column = ColumnAt(mouse.x);
            if ((m_options & OPTION_HIGHLIGHT_CELL) && column >= 0)
            {
                float left = 0.0f;
                for (int32_t c = 0; c < column; ++c)
                    left += static_cast<float>(m_columnWidths[c]);
                // Top and height are kept from the line's rectangle; just the left edge and the
                // width are narrowed to the column under the mouse.
                rect[0] = GetX() + 1.0f + left;
                rect[2] = static_cast<float>(m_columnWidths[column]);
                // Nearer than the line highlight, so that both can show together, and held at 0
                // when the list is already close to the front.
                moWidgetStyle::DrawRect(rect, std::max(z - 0.003f, 0.0f), m_highlightCellColor, true);
            }
        }
    }
    // No selection is -1 and fails this test too, as does a selected line that is scrolled out of
    // view.
    if (isVisible(m_selected))
    {
        float rect[4];
        LineRect(m_selected, rect);
        moWidgetStyle::DrawRect(rect, z, m_selectedColor, true);
    }
    const float right = GetX() + GetWidth() - static_cast<float>(m_scrollBarWidth);
    moGraphicCtrl* graphics = manager ? manager->GetGraphicCtrl() : nullptr;
    const bool everyLine = (m_options & OPTION_LINE_SEPARATORS) != 0;
    if (everyLine && m_columnCount > 1)
    {
        float boundary = GetX();
        // Lines are drawn between columns, so the last column has none after it: 3 columns give 2.
        // A boundary at or past the scroll bar's edge ends the loop.
        for (int32_t c = 0; c + 1 < std::min(m_columnCount, MAX_COLUMNS); ++c)
        {
            boundary += static_cast<float>(m_columnWidths[c]);
            if (boundary >= right)
                break;
            moWidgetStyle::DrawLine(boundary, GetY() + 1.0f, boundary, GetY() + GetHeight() - 2.0f, z, m_separatorColor);
        }
    }
    for (int32_t j = m_firstVisible; j < m_firstVisible + visible; ++j)
    {
        if (everyLine || ((m_options & OPTION_FIRST_LINE_SEPARATOR) && j == 0 && m_firstVisible == 0))
        {
            // The bottom edge of the line. The test below leaves it out where it would fall on or
            // past the list's own bottom.
            const float y = GetY() + static_cast<float>((j - m_firstVisible + 1) * m_lineHeight);
            if (y < GetY() + GetHeight())
                moWidgetStyle::DrawLine(GetX() + 1.0f, y, right - 1.0f, y, z, m_separatorColor);
        }
        // Each cell keeps to its column: what it draws past the column's edges (a text longer than the
        // column) is cut there, and nothing passes the list's right edge or its scroll bar.
        const moWidgetListBoxLine* line = m_lines[j].get();
        float left = GetX();
        for (size_t c = 0; c < line->m_cells.size(); ++c)
        {
            const float width = static_cast<float>(GetColumnWidth(static_cast<int32_t>(c)));
            moWidget* cell = line->GetCell(static_cast<int32_t>(c));
            if (cell && cell->IsVisible())
            {
                // Left, top, width and height. A column starting at 260 with width 50 and a right
                // limit of 284 is cut to 24; one starting past the limit gets 0. Up and down, the
                // clip runs from -1e6 to 2e6.
                const float column[4] = {left, -kUnclippedHeight, std::max(std::min(left + width, right) - left, 0.0f),
                                         3.0f * kUnclippedHeight};
                if (graphics)
                    graphics->PushClip(column);
                cell->Render();
                // Each clip must be popped before the next cell, or the clips of the columns would
                // pile up.
                if (graphics)
                    graphics->PopClip();
            }
            left += width;
        }
    }
}

bool moWidgetListBox::OnMouseMove(const T_MO_INPUT_STATE& state)
{
    moWidgetVScrollBar* bar = GetScrollBar();
    // A wheel turn over the lines is passed to the bar, and the list picks the new position up in
    // its next UpdateState. A bar that has the focus is left out here.
    if (state.wheel != 0 && bar && !bar->IsFocused())
        bar->OnMouseMove(state);
    return moWidget::OnMouseMove(state);
}

bool moWidgetListBox::OnButtonDown(E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    moWidget* bar = GetScrollBar();
    // A press on the scroll bar must not select the line at the same height.
    if (action == MO_ACTION_PRIMARY && !IsReadOnly() && (!bar || GetFocusedChild() != bar))
    {
        const int32_t line = LineAt(state.y);
        if (line >= 0)
        {
            // The selection is changed before the column event is sent, so whoever handles that
            // event already finds the new line selected.
            Select(line);
            const int32_t column = ColumnAt(state.x);
            // A press to the right of the last column counts as that column: 2 in a list of 3.
            // Without columns it is 0.
            SendEvent(EV_CLICKED_COLUMN, column >= 0 ? column : std::max(std::min(m_columnCount, MAX_COLUMNS) - 1, 0));
        }
    }
    return moWidget::OnButtonDown(action, state);
}

bool moWidgetListBox::OnButtonUp(E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    // A release that ends a drag leaves no line selected.
    if (action == MO_ACTION_DRAG)
        Select(-1);
    return moWidget::OnButtonUp(action, state);
}

// Splits a text into pieces that fit the column, breaking at blanks and line breaks. A column out
// of range gives no pieces, while a valid one gives at least one, so an empty or null text still
// makes one empty line.
std::vector<std::u16string> moWidgetListBox::WrapText(const char16_t* text, int32_t column) const
{
    std::vector<std::u16string> pieces;
    if (column < 0 || column >= std::min(m_columnCount, MAX_COLUMNS))
        return pieces;
    const moWidgetStyle& style = GetStyle();
    const mgFontDx* font = style.GetFontObject();
    const uint32_t height = style.GetFontSize();
    // Without a font all widths are 0, so in a column with room for its margins just the line
    // breaks in the text split it.
    const int32_t spaceWidth = TextWidth(font, u" ", height);
    // The cells take the list's text margins: their text keeps within them.
    const int32_t columnWidth = m_columnWidths[column] - 2 * static_cast<int32_t>(style.GetTextMargin());
    pieces.emplace_back();
    int32_t contentWidth = 0;
    auto newLine = [&] {
        pieces.emplace_back();
        contentWidth = 0;
    };
    for (const char16_t* p = text ? text : u""; *p;)
    {
        std::u16string& content = pieces.back();
        const char16_t c = *p;
        if (c == u' ' || c == u'\t')
        {
            // A blank that no longer fits starts the next piece and is itself dropped. A tab
            // counts as one space.
            if (contentWidth + spaceWidth > columnWidth)
                newLine();
            else
            {
                content.push_back(u' ');
                // The whole piece is measured again rather than adding widths up, so the figure is
                // the font's own for that text.
                contentWidth = TextWidth(font, content, height);
            }
            ++p;
            continue;
        }
        if (c == u'\r' || c == u'\n')
        {
            // Line breaks in the text are kept, and two in a row leave an empty piece between
            // them.
            newLine();
            ++p;
            continue;
        }
        const char16_t* end = p;
        while (*end && *end != u' ' && *end != u'\t' && *end != u'\r' && *end != u'\n')
            ++end;
        const std::u16string word(p, end);
        const int32_t joined = TextWidth(font, content + word, height);
        // A word wider than the column goes on a line of its own, not after an empty one.
        if (joined > columnWidth && !content.empty())
        {
            newLine();
            // Written through pieces.back() and not through content: newLine adds to the vector,
            // which may move its elements and leave that reference dangling.
            pieces.back() = word;
        }
        else
            content += word;
        contentWidth = TextWidth(font, pieces.back(), height);
        p = end;
    }
    return pieces;
}

bool moWidgetListBox::AddText(const char16_t* text, int32_t column)
{
    if (column < 0 || column >= std::min(m_columnCount, MAX_COLUMNS))
    {
        kxERROR(kxERR_FAILED, "moWidgetListBox::AddText () : %s : column %d outside the %d columns", GetName().GetText(),
                column, m_columnCount);
        return false;
    }
    // Text turns the list read-only, so presses no longer select its lines (see OnButtonDown).
    if (!IsReadOnly())
        SendEvent(EV_READ_ONLY, true);
    const std::vector<std::u16string> pieces = WrapText(text, column);
    const moWidgetStyle& style = GetStyle();
    const uint32_t height = style.GetFontSize();
    const uint32_t colour = style.GetTextColor();
    for (const std::u16string& piece : pieces)
    {
        moWidgetListBoxLine* line = AddLine(CELL_PLAIN);
        moWidget* cell = line ? line->GetCell(column) : nullptr;
        if (cell)
        {
            // A new cell does not carry the list's look, so height, font and colour are handed
            // over; WrapText measured with the same style, and the breaks fit just when both
            // agree.
            cell->SetTextHeight(height);
            cell->SetFont(style.GetFont());
            cell->SetTextJustify(kTextJustify);
            cell->SetTextColor(colour >> 16, colour >> 8, colour, colour >> 24);
        }
        if (line)
            line->SetCellText(column, piece.c_str());
    }
    // True says that the column was valid; a line that could not be built is passed over.
    return true;
}

// The one place where the list's own events take effect. Each is passed on to moWidget::OnEvent
// afterwards, which therefore runs when the new state is already in place.
int32_t moWidgetListBox::OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    auto option = [&](uint32_t bit, bool on) { m_options = on ? (m_options | bit) : (m_options & ~bit); };
    switch (code)
    {
    case EV_READ_ONLY: option(OPTION_READ_ONLY, a != 0); break;
    case EV_LINE_SEPARATOR:
        // This event and the next leave exactly one of the two separator options on: switching one
        // off switches the other on.
        option(OPTION_LINE_SEPARATORS, a != 0);
        option(OPTION_FIRST_LINE_SEPARATOR, a == 0);
        break;
    case EV_FIRST_LINE_SEPARATOR:
        option(OPTION_FIRST_LINE_SEPARATOR, a != 0);
        option(OPTION_LINE_SEPARATORS, a == 0);
        break;
    case EV_LINE_HEIGHT:
        m_lineHeight = static_cast<int32_t>(a);
        m_laidOutFirst = -1;
        break;
    case EV_SEPARATOR_COLOR: m_separatorColor = moWidgetStyle::s_Argb(a, b, c, d); break;
    case EV_SELECTED_LINE_COLOR: m_selectedColor = moWidgetStyle::s_Argb(a, b, c, d); break;
    // Stored without a range check; Render draws the selection just when it is one of the visible
    // lines.
    case EV_SELECT: m_selected = static_cast<int32_t>(a); break;
    case EV_COLUMN_COUNT:
        if (a < 0 || a > MAX_COLUMNS)
            kxERROR(kxERR_FAILED, "moWidgetListBox::OnEvent () : %s : %d columns refused, a list has at most %d",
                    GetName().GetText(), static_cast<int32_t>(a), MAX_COLUMNS);
        else
        {
            // A refused count leaves the old one. Lines already in the list keep the cells they
            // were built with; the new count shapes the lines added from now on.
            m_columnCount = static_cast<int32_t>(a);
            m_laidOutFirst = -1;
        }
        break;
    case EV_COLUMN_WIDTH:
        if (a < 0 || a >= MAX_COLUMNS)
            kxERROR(kxERR_FAILED, "moWidgetListBox::OnEvent () : %s : width of column %d refused, a list has at most %d",
                    GetName().GetText(), static_cast<int32_t>(a), MAX_COLUMNS);
        else
        {
            m_columnWidths[a] = static_cast<int32_t>(b);
            m_laidOutFirst = -1;
        }
        break;
    case EV_ADD_LINE:
    case EV_ADD_LINE_TYPED:
    {
        // AddLine gives one type, repeated for each column: 3 columns of CELL_EDIT become three
        // edit cells. AddLineTyped brings its own list, which may be shorter than the columns.
        std::vector<int32_t> types;
        if (code == EV_ADD_LINE)
            types.assign(static_cast<size_t>(std::max(m_columnCount, 0)), static_cast<int32_t>(b));
        else if (b)
            types = *reinterpret_cast<const std::vector<int32_t>*>(b);
        moWidgetListBoxLine* line = BuildLine(types, code == EV_ADD_LINE);
        if (a)
            *reinterpret_cast<moWidgetListBoxLine**>(a) = line;
        break;
    }
    case EV_REMOVE_LINE:
    {
        // The pointer is just compared with the lines held, not followed, so one that is not in
        // the list is ignored.
        const int32_t index = GetLineIndex(reinterpret_cast<const moWidgetListBoxLine*>(a));
        if (index < 0)
            break;
        // Moved out before the erase, which would otherwise destroy the record and lose its
        // widgets for reuse.
        std::unique_ptr<moWidgetListBoxLine> removed = std::move(m_lines[index]);
        m_lines.erase(m_lines.begin() + index);
        RetireLine(std::move(removed));
        if (index == m_selected)
            m_selected = -1;
        m_laidOutFirst = -1;
        ClearFocusTree();
        ClearActiveTree();
        break;
    }
    case EV_CLEAR:
        m_selected = -1;
        for (auto& line : m_lines)
            RetireLine(std::move(line));
        // RetireLine has taken each record over, so the vector holds nothing but null pointers
        // until it is cleared here.
        m_lines.clear();
        // The first visible line is not reset here; UpdateState brings it back to 0 once it finds
        // fewer lines than fit.
        m_laidOutFirst = -1;
        ClearFocusTree();
        ClearActiveTree();
        break;
    case EV_FIRST_VISIBLE_LINE: m_firstVisible = std::max(static_cast<int32_t>(a), 0); break; // no line before 0
    case EV_HIGHLIGHT_LINE: option(OPTION_HIGHLIGHT_LINE, a != 0); break;
    case EV_HIGHLIGHT_CELL: option(OPTION_HIGHLIGHT_CELL, a != 0); break;
    case EV_HIGHLIGHT_LINE_COLOR: m_highlightLineColor = moWidgetStyle::s_Argb(a, b, c, d); break;
    case EV_HIGHLIGHT_CELL_COLOR: m_highlightCellColor = moWidgetStyle::s_Argb(a, b, c, d); break;
    default: break;
    }
    return moWidget::OnEvent(code, a, b, c, d);
}
