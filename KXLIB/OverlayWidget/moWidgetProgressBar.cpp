/*
 * Turns a value within a range into a filled rectangle or a part of a texture. SetValues sends its
 * numbers as events, and OnEvent is where they land in the members. On drawing, Percent decides
 * whether the range is usable and gives the share for the colour or the texture, while BarRect
 * works out the geometry from the same three numbers. Nothing derived is cached, so each Render
 * starts from the current values.
 */
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"

#include "KXLIB/Core/kxINI.h"

#include <algorithm>
#include <cmath>

moWidgetProgressBar::moWidgetProgressBar()
    : m_thresholds{{25.0f, moWidgetStyle::s_Argb(255, 0, 0, 255)},
                   {50.0f, moWidgetStyle::s_Argb(255, 127, 0, 255)},
                   {75.0f, moWidgetStyle::s_Argb(255, 255, 0, 255)},
                   {100.0f, moWidgetStyle::s_Argb(0, 255, 0, 255)}}
{
    SetType(TYPE_PROGRESS);
}

void moWidgetProgressBar::SetValues(float current, float minimum, float maximum)
{
    SetMinimum(minimum);
    SetMaximum(maximum);
    SetCurrent(current);
}

uint32_t moWidgetProgressBar::ColourOf(float percent) const
{
    // The thresholds are inclusive upper bounds in ascending order, which the search relies on: 25
    // gives red, 25.5 gives orange, and 130 is clamped to 100 and gives green.
    percent = std::clamp(percent, 0.0f, 100.0f);
    for (const Threshold& t : m_thresholds)
        if (t.percent >= percent)
            return t.colour;
    return m_thresholds.back().colour; // not a number
}

bool moWidgetProgressBar::Percent(float& percent) const
{
    const float span = m_maximum - m_minimum;
    if (span == 0.0f)
        return false; // nothing to show of an empty range
    // A reversed range works too, since both differences change sign: from 100 to 0, a current
    // value of 25 gives -75 * 100 / -100 = 75.
    percent = (m_current - m_minimum) * 100.0f / span;
    // This test must come before the clamp, which would turn an infinity into an end of the scale
    // and let a NaN through.
    if (!std::isfinite(percent))
        return false;
    percent = std::clamp(percent, 0.0f, 100.0f);
    return true;
}

bool moWidgetProgressBar::BarRect(float out[4]) const
{
    float percent = 0.0f;
    if (!Percent(percent))
        return false;
    const float span = m_maximum - m_minimum;
    const float x = GetX(), y = GetY(), w = GetWidth(), h = GetHeight();
    if (!m_zeroCentred)
    {
        const float part = std::clamp((m_current - m_minimum) / span, 0.0f, 1.0f);
        if (m_vertical)
            out[0] = x, out[1] = y + h - h * part, out[2] = w, out[3] = h * part;
        else
            out[0] = x, out[1] = y, out[2] = w * part, out[3] = h;
        return true;
    }
    // From the zero position, one way or the other.
    const float length = m_vertical ? h : w;
    const float origin = m_vertical ? y : x;
    // With a range of -50 to 100 on a bar 300 long, zero lies 50 * 300 / 150 = 100 from the
    // origin.
    const float zero = origin - m_minimum * length / span;
    // A value outside the range is shown at its end.
    const float current = std::clamp(m_current, std::min(m_minimum, m_maximum), std::max(m_minimum, m_maximum));
    float from = zero, size = 1.0f;
    // Each side of zero is scaled by its own length. In the same example -25 gives a size of -25 *
    // 100 / -50 = 50, starting 50 before zero, and 50 gives 50 * 200 / 100 = 100 after it. A value
    // of exactly zero keeps the size of 1.
    if (current < 0.0f && m_minimum != 0.0f)
    {
        size = current * (zero - origin) / m_minimum;
        from = zero - size;
    }
    else if (current > 0.0f && m_maximum != 0.0f)
        size = current * (origin + length - zero) / m_maximum;
    if (m_vertical)
        out[0] = x, out[1] = from, out[2] = w, out[3] = size;
    else
        out[0] = from, out[1] = y, out[2] = size, out[3] = h;
    return true;
}

void moWidgetProgressBar::Render()
{
    float percent = 0.0f;
    if (!Percent(percent))
        return;
    const moWidgetStyle& style = GetStyle();
    const float rect[4] = {GetX(), GetY(), GetWidth(), GetHeight()};
    if (style.HasTexture())
    {
        // The fraction is dropped, so 66.7 asks for 66. This path passes the whole rectangle and
        // does not use BarRect, so zero-centring has no effect on it.
        const int32_t p = static_cast<int32_t>(percent);
        style.DrawTexturePart(rect, m_vertical ? 100 : p, m_vertical ? -p : 100, GetDepth(), style.GetTexture(),
                              style.GetFrame());
        return;
    }
    float bar[4];
    if (BarRect(bar))
        moWidgetStyle::DrawRect(bar, GetDepth(), ColourOf(percent), true);
}

void moWidgetProgressBar::LoadProperties(kxINI& ini, const char* section)
{
    moWidget::LoadProperties(ini, section);
    if (ini.FindValue(section, "PB_MIN_PROGRESS"))
        SetMinimum(ini.GetFloat(section, "PB_MIN_PROGRESS", 0.0f));
    if (ini.FindValue(section, "PB_MAX_PROGRESS"))
        SetMaximum(ini.GetFloat(section, "PB_MAX_PROGRESS", 0.0f));
    if (ini.FindValue(section, "PB_CURRENT_PROGRESS"))
        SetCurrent(ini.GetFloat(section, "PB_CURRENT_PROGRESS", 0.0f));
    // Only the lowest bit counts, so a value of 2 reads as off.
    if (ini.FindValue(section, "PB_VERTICAL"))
        SetVertical((ini.GetInt(section, "PB_VERTICAL", 0) & 1) != 0);
    if (ini.FindValue(section, "PB_ZERO_CENTER"))
        m_zeroCentred = (ini.GetInt(section, "PB_ZERO_CENTER", 0) & 1) != 0;
    if (ini.FindValue(section, "PB_TEXTURE_FRAME"))
        SetTextureFrame(static_cast<uint32_t>(ini.GetInt(section, "PB_TEXTURE_FRAME", 0)));
    if (ini.FindValue(section, "PB_TEXTURE"))
    {
        ini.GetValue(section, "PB_TEXTURE", "");
        SetBarTexture(ini.GetLastValue().GetText());
    }
}

void moWidgetProgressBar::CopyFrom(const moWidget& other)
{
    moWidget::CopyFrom(other);
    // Another widget type shares only the base part; the test also makes the cast below valid.
    if (other.GetType() != TYPE_PROGRESS)
        return;
    const auto& bar = static_cast<const moWidgetProgressBar&>(other);
    m_current = bar.m_current;
    m_minimum = bar.m_minimum;
    m_maximum = bar.m_maximum;
    m_vertical = bar.m_vertical;
}

int32_t moWidgetProgressBar::OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d)
{
    // The argument is an address for the three float codes but a plain flag for EV_VERTICAL, so it
    // is dereferenced only in the float cases. The setters pass the address of their own
    // parameter, so the number has to be copied during the call.
    const auto* value = reinterpret_cast<const float*>(a);
    switch (code)
    {
    case EV_CURRENT:
        if (value)
            m_current = *value;
        break;
    case EV_MINIMUM:
        if (value)
            m_minimum = *value;
        break;
    case EV_MAXIMUM:
        if (value)
            m_maximum = *value;
        break;
    case EV_VERTICAL: m_vertical = (a & 1) != 0; break;
    default: break;
    }
    return moWidget::OnEvent(code, a, b, c, d);
}
