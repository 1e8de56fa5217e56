/*
 * Gives a bound int32_t its decimal text and INI forms. Unlike the text-based integer classes, the
 * INI read asks the file for a number directly, while the write goes through ToString.
 */
#include "WORLD/WorldBase/wbS32Property.h"

#include "KXLIB/Core/kxINI.h"
#include "WORLD/WorldBase/wbPropertyIni.h"
#include "WORLD/WorldBase/wbPropertyText.h"

#include <climits>

wbS32Property::wbS32Property(int32_t* member, const char* name, const char* group, const char* description,
                             uint8_t flags)
    : wbBasicProperty(member, name, group, description, flags, wpPROPERTY_S32)
{
}

bool wbS32Property::ReadWriteINI(kxINI* ini, bool write)
{
    if (write)
    {
        // GetInt answers INT_MAX for a missing key, so a value of 0 is still written to a file
        // that lacks the key, while a stored 0 is left alone.
        if (ini && *m_value == ini->GetInt(m_group, m_name, INT_MAX))
            return true;
        kxString text;
        ToString(&text);
        return wbIniWriteText(ini, *this, text);
    }
    if (!wbIniHasKey(ini, *this))
        return false;
    SetRaw(ini->GetInt(m_group, m_name, *m_value));
    return true;
}

void wbS32Property::ToString(kxString* out) const
{
    out->Clear();
    wbAppendInt(*out, *m_value);
}

bool wbS32Property::FromString(const kxString* text)
{
    SetValue(wbParseInt(text ? text->GetText() : nullptr));
    return true;
}

wpProperty* wbS32Property::Clone()
{
    return CloneAs<wbS32Property>();
}
