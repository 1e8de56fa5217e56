/*
 * Carries a bool to and from a framed stream byte, an INI key and text, using the inherited
 * framing and setters. Stream and INI reads store directly, while FromString goes through
 * SetValue, where observers decide whether the value changes.
 */
#include "WORLD/WorldBase/wbBoolProperty.h"

#include "KXLIB/Core/kxINI.h"
#include "WORLD/WorldBase/wbPropertyIni.h"
#include "WORLD/WorldBase/wbPropertyText.h"

wbBoolProperty::wbBoolProperty(bool* member, const char* name, const char* group, const char* description,
                               uint8_t flags)
    : wbBasicProperty(member, name, group, description, flags, wpPROPERTY_BOOL)
{
}

bool wbBoolProperty::Serialize(kxStreamIO* io, int32_t /*context*/)
{
    return SerializeFramed(io, [&] {
        uint8_t byte = *m_value ? 1 : 0;
        if (io->Serialize(&byte, 1, 1) != 1)
            return false;
        // When writing, the member stays untouched.
        if (io->GetDirection() == kxSTREAM_READ)
            *m_value = byte != 0;
        return true;
    });
}

bool wbBoolProperty::ReadWriteINI(kxINI* ini, bool write)
{
    if (write)
    {
        // The default passed is the opposite of the value, so a missing key compares as different:
        // holding true, the default is false and the key is written.
        if (ini && *m_value == ini->GetBool(m_group, m_name, !*m_value))
            return true;
        kxString text;
        ToString(&text);
        return wbIniWriteText(ini, *this, text);
    }
    if (!wbIniHasKey(ini, *this))
        return false;
    SetRaw(ini->GetBool(m_group, m_name, *m_value));
    return true;
}

void wbBoolProperty::ToString(kxString* out) const
{
    *out = *m_value ? "1" : "0";
}

bool wbBoolProperty::FromString(const kxString* text)
{
    SetValue(wbParseInt(text ? text->GetText() : nullptr) != 0);
    return true;
}

wpProperty* wbBoolProperty::Clone()
{
    return CloneAs<wbBoolProperty>();
}
