/*
 * Stores a widget's position in screen coordinates, computed from the parent's at the time of the
 * call, so moving a parent later leaves its children where they are.
 */
#include "KXLIB/Overlay/moWidget.h"

#include <algorithm>

moWidget::moWidget(const char* name, moWidget* parent, uint32_t classId)
    : m_name(name ? name : ""), m_parent(parent), m_classId(classId)
{
    if (parent)
    {
        m_x = parent->m_x;
        m_y = parent->m_y;
    }
}

void moWidget::SetText(const char16_t* text)
{
    m_text = text ? kxWString(text) : kxWString();
}

void moWidget::SetPosition(float x, float y, bool clamp)
{
    if (clamp && m_parent)
    {
        // Offsets (-5, 10) become (0, 10).
        x = std::max(0.0f, x);
        y = std::max(0.0f, y);
    }
    m_x = (m_parent ? m_parent->m_x : 0.0f) + x;
    m_y = (m_parent ? m_parent->m_y : 0.0f) + y;
}
