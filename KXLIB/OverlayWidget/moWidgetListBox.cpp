#include "KXLIB/OverlayWidget/moWidgetListBox.h"

moWidgetListBoxLine* moWidgetListBox::GetLine(int32_t index)
{
    return index >= 0 && static_cast<uint32_t>(index) < m_lines.size() ? &m_lines[index] : nullptr;
}
