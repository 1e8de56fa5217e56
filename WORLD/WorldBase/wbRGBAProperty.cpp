/*
 * Converts a colour of four byte channels between its bound value, comma-separated decimal text
 * and an INI key. Both reading paths use Parse: the INI path keeps whatever was scanned, while
 * FromString works on a copy and calls SetValue only when the flags for blue and alpha are both
 * set.
 */
#include "WORLD/WorldBase/wbRGBAProperty.h"

#include "WORLD/WorldBase/wbPropertyIni.h"
#include "WORLD/WorldBase/wbPropertyText.h"

wbRGBAProperty::wbRGBAProperty(mgColor* member, const char* name, const char* group, const char* description,
                               uint8_t flags)
    : wbBasicProperty(member, name, group, description, flags, wpPROPERTY_RGBA)
{
}

namespace
{
// Skips blanks, scans an integer into byte when there is one; the position after it.
int32_t ScanByte(const char* text, int32_t pos, uint8_t& byte, bool& scanned)
{
    pos = wbSkipBlanks(text, pos);
    const int32_t end = wbScanInteger(text, pos);
    scanned = end > pos;
    if (scanned)
    {
        kxString number;
        number.AssignRange(kxString(text), pos, end);
        // The cast keeps the low 8 bits rather than clamping: "256" becomes 0 and "-1" becomes
        // 255.
        byte = static_cast<uint8_t>(wbParseInt(number.GetText()));
    }
    return end;
}
} // namespace

void wbRGBAProperty::Parse(const char* text, mgColor& color, bool& b, bool& a)
{
    bool scanned = false;
    int32_t pos = ScanByte(text, 0, color.red, scanned);
    pos = ScanByte(text, wbSkipOne(text, pos), color.green, scanned);
    pos = ScanByte(text, wbSkipOne(text, pos), color.blue, b);
    a = true;
    // Only a comma right after blue announces an alpha. "10,20,30" gives alpha 255 and a true;
    // "10,20,30," keeps the former alpha and sets a false.
    if (text[pos] == ',')
        ScanByte(text, pos + 1, color.alpha, a);
    else
        color.alpha = 255;
}

bool wbRGBAProperty::ReadWriteINI(kxINI* ini, bool write)
{
    kxString text;
    ToString(&text);
    if (write)
        return wbIniWriteText(ini, *this, text);
    if (!wbIniReadText(ini, *this, text, text))
        return false;
    bool b = false, a = false;
    Parse(text.GetText(), *m_value, b, a);
    return true;
}

void wbRGBAProperty::ToString(kxString* out) const
{
    out->Clear();
    wbAppendUInt(*out, m_value->red);
    *out += ",";
    wbAppendUInt(*out, m_value->green);
    *out += ",";
    wbAppendUInt(*out, m_value->blue);
    *out += ",";
    wbAppendUInt(*out, m_value->alpha);
}

bool wbRGBAProperty::FromString(const kxString* text)
{
    mgColor color = *m_value;
    bool b = false, a = false;
    Parse(text ? text->GetText() : "", color, b, a);
    // Red and green may be missing: ",,7" is accepted, keeps both, and sets blue to 7 and alpha to
    // 255.
    if (!b || !a)
        return false;
    SetValue(color);
    return true;
}

wpProperty* wbRGBAProperty::Clone()
{
    return CloneAs<wbRGBAProperty>();
}
