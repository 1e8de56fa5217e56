#include "KXLIB/OverlayWidget/moWidgetComboBox.h"

#include "KXLIB/Core/kxINI.h"

void moWidgetComboBox::LoadProperties(kxINI& ini, const char* section)
{
    moWidget::LoadProperties(ini, section);
    if (ini.FindValue(section, "CB_REDUCED_HEIGHT"))
        m_reducedHeight = ini.GetInt(section, "CB_REDUCED_HEIGHT", 0);
    if (ini.FindValue(section, "CB_VSCROLL_WIDTH"))
        m_scrollBarWidth = ini.GetInt(section, "CB_VSCROLL_WIDTH", 0);
}

void moWidgetComboBox::CopyFrom(const moWidget& other)
{
    moWidget::CopyFrom(other);
    if (other.GetType() != TYPE_COMBO)
        return;
    const auto& combo = static_cast<const moWidgetComboBox&>(other);
    m_deployed = combo.m_deployed;
    m_reducedHeight = combo.m_reducedHeight;
    m_scrollBarWidth = combo.m_scrollBarWidth;
}

int32_t moWidgetComboBox::OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    if (code == EV_DEPLOYED)
        m_deployed = (a & 1) != 0;
    return moWidget::OnEvent(code, a, b, c, d);
}
