#include "KXLIB/OverlayWidget/moWidgetListBox.h"

#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"

moWidgetListBoxLine* moWidgetListBox::GetLine(int32_t index)
{
    return index >= 0 && static_cast<uint32_t>(index) < m_lines.size() ? &m_lines[index] : nullptr;
}

void moWidgetListBoxLine::SetCellText(int32_t index, const kxWString& text)
{
    if (index >= 0 && static_cast<size_t>(index) < m_texts.size())
        m_texts[static_cast<size_t>(index)] = text;
}

const kxWString& moWidgetListBoxLine::GetCellText(int32_t index) const
{
    static const kxWString none;
    return index >= 0 && static_cast<size_t>(index) < m_texts.size() ? m_texts[static_cast<size_t>(index)] : none;
}

void moWidgetListBox::AddText(const kxWString& text, int32_t column)
{
    if (column < 0)
        return;
    const mgFontDx* font = GetStyle().GetFontObject();
    const uint32_t height = GetStyle().HasTextHeight() ? GetStyle().GetTextHeight() : 0;
    auto widthOf = [&](const kxWString& s) -> float {
        int32_t extent[2] = {0, 0};
        if (font && !s.IsEmpty())
            font->GetTextExtent(s.GetText(), extent, height, ~0u);
        return static_cast<float>(extent[0]);
    };
    const float columnWidth = GetWidth() - static_cast<float>(m_scrollBarWidth);
    const uint32_t cells = static_cast<uint32_t>(column) + 1;
    kxWString line;
    auto flush = [&]() {
        AddLine(cells);
        m_lines.back().SetCellText(column, line);
        line = kxWString();
    };
    const char16_t* p = text.GetText();
    const int32_t length = text.GetLength();
    for (int32_t i = 0; i < length;)
    {
        const char16_t c = p[i];
        if (c == u'\r' || c == u'\n')
        {
            flush();
            ++i;
            continue;
        }
        if (c == u' ' || c == u'\t')
        {
            kxWString candidate = line;
            candidate += u" ";
            if (widthOf(candidate) > columnWidth)
                flush();
            else
                line = candidate;
            ++i;
            continue;
        }
        int32_t end = i;
        while (end < length && p[end] != u' ' && p[end] != u'\t' && p[end] != u'\r' && p[end] != u'\n')
            ++end;
        kxWString word;
        word.AssignRange(text, i, end);
        kxWString candidate = line;
        candidate.Append(word);
        if (!line.IsEmpty() && widthOf(candidate) > columnWidth)
        {
            flush();
            line = word;
        }
        else
            line = candidate;
        i = end;
    }
    flush();
}
