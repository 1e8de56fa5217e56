/*
 * Converts a point between its bound value, comma-separated text and an INI key. Both reading
 * paths use Parse: the INI path scans straight into the bound value, while FromString scans into a
 * copy and passes it to SetValue only on success.
 */
#include "WORLD/WorldBase/wbP3fProperty.h"

#include "WORLD/WorldBase/wbPropertyIni.h"
#include "WORLD/WorldBase/wbPropertyText.h"

wbP3fProperty::wbP3fProperty(mmPnt3<float>* member, const char* name, const char* group,
                             const char* description, uint8_t flags)
    : wbBasicProperty(member, name, group, description, flags, wpPROPERTY_P3F)
{
}

bool wbP3fProperty::Parse(const char* text, mmPnt3<float>& point)
{
    float* components[3] = {&point.x, &point.y, &point.z};
    int32_t pos = 0;
    bool scanned = false;
    // The result reflects the last pass alone. "1,,3" over (7, 8, 9) gives (1, 8, 3) and true;
    // "1,2" gives false although x and y are already written.
    for (int32_t i = 0; i < 3; ++i)
    {
        if (i > 0)
            pos = wbSkipOne(text, pos); // the separator, whatever it is
        pos = wbSkipBlanks(text, pos);
        const int32_t end = wbScanDecimal(text, pos);
        scanned = end > pos;
        if (scanned)
        {
            kxString number;
            number.AssignRange(kxString(text), pos, end);
            *components[i] = wbParseFloat(number.GetText());
        }
        pos = end;
    }
    return scanned;
}

bool wbP3fProperty::ReadWriteINI(kxINI* ini, bool write)
{
    kxString text;
    ToString(&text);
    if (write)
        return wbIniWriteText(ini, *this, text);
    if (!wbIniReadText(ini, *this, text, text))
        return false;
    Parse(text.GetText(), *m_value);
    return true;
}

void wbP3fProperty::ToString(kxString* out) const
{
    out->Clear();
    wbAppendGeneral(*out, m_value->x);
    *out += ",";
    wbAppendGeneral(*out, m_value->y);
    *out += ",";
    wbAppendGeneral(*out, m_value->z);
}

bool wbP3fProperty::FromString(const kxString* text)
{
    mmPnt3<float> point = *m_value;
    if (!Parse(text ? text->GetText() : "", point))
        return false;
    SetValue(point);
    return true;
}

wpProperty* wbP3fProperty::Clone()
{
    return CloneAs<wbP3fProperty>();
}

bool wbP3fProperty::IsEqualValue(const mmPnt3<float>& value) const
{
    // Plain float comparison: 0 and -0 are equal, and a NaN component makes a value differ even
    // from itself.
    return value.x == m_value->x && value.y == m_value->y && value.z == m_value->z;
}
