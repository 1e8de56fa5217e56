#include "WORLD/WorldBase/wbS8Property.h"

#include "WORLD/WorldBase/wbPropertyIni.h"
#include "WORLD/WorldBase/wbPropertyText.h"

wbS8Property::wbS8Property(int8_t* member, const char* name, const char* group, const char* description,
                           uint8_t flags)
    : wbBasicProperty(member, name, group, description, flags, wpPROPERTY_S8)
{
}

bool wbS8Property::ReadWriteINI(kxINI* ini, bool write)
{
    kxString text;
    ToString(&text);
    if (write)
        return wbIniWriteText(ini, *this, text);
    if (!wbIniReadText(ini, *this, text, text))
        return false;
    SetRaw(static_cast<int8_t>(wbParseInt(text.GetText())));
    return true;
}

void wbS8Property::ToString(kxString* out) const
{
    out->Clear();
    wbAppendInt(*out, *m_value);
}

bool wbS8Property::FromString(const kxString* text)
{
    SetValue(static_cast<int8_t>(wbParseInt(text ? text->GetText() : nullptr)));
    return true;
}

wpProperty* wbS8Property::Clone()
{
    return CloneAs<wbS8Property>();
}
