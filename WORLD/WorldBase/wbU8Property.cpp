#include "WORLD/WorldBase/wbU8Property.h"

#include "WORLD/WorldBase/wbPropertyIni.h"
#include "WORLD/WorldBase/wbPropertyText.h"

wbU8Property::wbU8Property(uint8_t* member, const char* name, const char* group, const char* description,
                           uint8_t flags)
    : wbBasicProperty(member, name, group, description, flags, wpPROPERTY_U8)
{
}

bool wbU8Property::ReadWriteINI(kxINI* ini, bool write)
{
    kxString text;
    ToString(&text);
    if (write)
        return wbIniWriteText(ini, *this, text);
    if (!wbIniReadText(ini, *this, text, text))
        return false;
    SetRaw(static_cast<uint8_t>(wbParseInt(text.GetText())));
    return true;
}

void wbU8Property::ToString(kxString* out) const
{
    out->Clear();
    wbAppendInt(*out, *m_value);
}

bool wbU8Property::FromString(const kxString* text)
{
    SetValue(static_cast<uint8_t>(wbParseInt(text ? text->GetText() : nullptr)));
    return true;
}

wpProperty* wbU8Property::Clone()
{
    return CloneAs<wbU8Property>();
}
