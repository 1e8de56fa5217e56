#include "WORLD/WorldBase/wbU32Property.h"

#include "WORLD/WorldBase/wbPropertyIni.h"
#include "WORLD/WorldBase/wbPropertyText.h"

wbU32Property::wbU32Property(uint32_t* member, const char* name, const char* group, const char* description,
                             uint8_t flags)
    : wbBasicProperty(member, name, group, description, flags, wpPROPERTY_U32)
{
}

wbU32Property::wbU32Property(uint32_t* member, const char* name, const char* group, const char* description,
                             uint8_t flags, uint8_t code)
    : wbBasicProperty(member, name, group, description, flags, code)
{
}

bool wbU32Property::ReadWriteINI(kxINI* ini, bool write)
{
    kxString text;
    ToString(&text);
    if (write)
        return wbIniWriteText(ini, *this, text);
    if (!wbIniReadText(ini, *this, text, text))
        return false;
    SetRaw(static_cast<uint32_t>(wbParseInt(text.GetText())));
    return true;
}

void wbU32Property::ToString(kxString* out) const
{
    out->Clear();
    wbAppendInt(*out, static_cast<int32_t>(*m_value));
}

bool wbU32Property::FromString(const kxString* text)
{
    SetValue(static_cast<uint32_t>(wbParseInt(text ? text->GetText() : nullptr)));
    return true;
}

wpProperty* wbU32Property::Clone()
{
    return CloneAs<wbU32Property>();
}
