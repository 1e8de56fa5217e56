/*
 * Converts a float property to and from text, using general notation for INI files and two fixed
 * decimals for its string form.
 */
#include "WORLD/WorldBase/wbF32Property.h"

#include "KXLIB/Core/kxINI.h"
#include "WORLD/WorldBase/wbPropertyIni.h"
#include "WORLD/WorldBase/wbPropertyText.h"

#include <cfloat>

wbF32Property::wbF32Property(float* member, const char* name, const char* group, const char* description,
                             uint8_t flags)
    : wbBasicProperty(member, name, group, description, flags, wpPROPERTY_F32)
{
}

bool wbF32Property::ReadWriteINI(kxINI* ini, bool write)
{
    if (write)
    {
        // A missing key yields FLT_MAX, so it compares unequal to an ordinary value and gets
        // written. A null ini skips the comparison and is left to wbIniWriteText.
        if (ini && *m_value == ini->GetFloat(m_group, m_name, FLT_MAX))
            return true;
        kxString text;
        wbAppendGeneral(text, *m_value);
        return wbIniWriteText(ini, *this, text);
    }
    if (!wbIniHasKey(ini, *this))
        return false;
    // The current value is the fallback passed to the lookup.
    SetRaw(ini->GetFloat(m_group, m_name, *m_value));
    return true;
}

void wbF32Property::ToString(kxString* out) const
{
    out->Clear();
    wbAppendFixed(*out, *m_value, 2);
}

bool wbF32Property::FromString(const kxString* text)
{
    SetValue(wbParseFloat(text ? text->GetText() : nullptr));
    return true;
}

wpProperty* wbF32Property::Clone()
{
    return CloneAs<wbF32Property>();
}
