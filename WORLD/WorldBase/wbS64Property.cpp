/*
 * Converts a bound int64_t to and from decimal text and uses that same text for its INI key, so
 * one pair of conversions serves both forms.
 */
#include "WORLD/WorldBase/wbS64Property.h"

#include "WORLD/WorldBase/wbPropertyIni.h"
#include "WORLD/WorldBase/wbPropertyText.h"

wbS64Property::wbS64Property(int64_t* member, const char* name, const char* group, const char* description,
                             uint8_t flags)
    : wbBasicProperty(member, name, group, description, flags, wpPROPERTY_S64)
{
}

bool wbS64Property::ReadWriteINI(kxINI* ini, bool write)
{
    // Built before the branch because both directions need it: the write stores it, and the read
    // passes it in as the current text and gets the key's text back in the same string.
    kxString text;
    ToString(&text);
    if (write)
        return wbIniWriteText(ini, *this, text);
    if (!wbIniReadText(ini, *this, text, text))
        return false;
    SetRaw(wbParseInt64(text.GetText()));
    return true;
}

void wbS64Property::ToString(kxString* out) const
{
    out->Clear();
    wbAppendInt(*out, *m_value);
}

bool wbS64Property::FromString(const kxString* text)
{
    SetValue(wbParseInt64(text ? text->GetText() : nullptr));
    return true;
}

wpProperty* wbS64Property::Clone()
{
    return CloneAs<wbS64Property>();
}
