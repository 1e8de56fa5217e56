#include "WORLD/WorldBase/wbU16Property.h"

#include "WORLD/WorldBase/wbPropertyIni.h"
#include "WORLD/WorldBase/wbPropertyText.h"

wbU16Property::wbU16Property(uint16_t* member, const char* name, const char* group, const char* description,
                             uint8_t flags)
    : wbBasicProperty(member, name, group, description, flags, wpPROPERTY_U16)
{
}

bool wbU16Property::ReadWriteINI(kxINI* ini, bool write)
{
    kxString text;
    ToString(&text);
    if (write)
        return wbIniWriteText(ini, *this, text);
    if (!wbIniReadText(ini, *this, text, text))
        return false;
    SetRaw(static_cast<uint16_t>(wbParseInt(text.GetText())));
    return true;
}

void wbU16Property::ToString(kxString* out) const
{
    out->Clear();
    wbAppendInt(*out, *m_value);
}

bool wbU16Property::FromString(const kxString* text)
{
    SetValue(static_cast<uint16_t>(wbParseInt(text ? text->GetText() : nullptr)));
    return true;
}

wpProperty* wbU16Property::Clone()
{
    return CloneAs<wbU16Property>();
}
