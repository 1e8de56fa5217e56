/*
 * Translates between the stored index and the name an INI file holds for it. Neither direction
 * touches anything unless the file declares the key as ENUM.
 */
#include "WORLD/WorldBase/wbEnumProperty.h"

#include "KXLIB/Core/kxINI.h"
#include "WORLD/WorldBase/wbPropertyIni.h"

wbEnumProperty::wbEnumProperty(uint32_t* member, const char* name, const char* group, const char* description,
                               uint8_t flags)
    : wbU32Property(member, name, group, description, flags, wpPROPERTY_ENUM)
{
}

bool wbEnumProperty::ReadWriteINI(kxINI* ini, bool write)
{
    if (!ini)
        return false;
    if (write)
    {
        if (ini->GetType(m_group, m_name) != kxINI_TYPE_ENUM)
            return false;
        kxVString names;
        // The call names no key, so it relies on the type lookup just made for this one.
        ini->GetEnumNames(names);
        // With three names, 0 to 2 pass and 3 is refused.
        if (*m_value >= names.size())
            return false;
        return wbIniWriteText(ini, *this, names[*m_value]);
    }
    if (!wbIniHasKey(ini, *this))
        return false;
    ini->GetValue(m_group, m_name, "");
    const kxString text = ini->GetLastValue(); // the type lookup below replaces the last value
    if (ini->GetType(m_group, m_name) != kxINI_TYPE_ENUM)
        return false;
    SetRaw(static_cast<uint32_t>(ini->GetEnumIndex(text, 0)));
    return true;
}

wpProperty* wbEnumProperty::Clone()
{
    return CloneAs<wbEnumProperty>();
}
