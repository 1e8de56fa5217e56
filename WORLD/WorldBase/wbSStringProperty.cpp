/*
 * Holds a text inside the property itself, so the stream, INI, copy and string paths all work on
 * one kxString. A clone gets its own copy of the text, and changing either one leaves the other
 * alone.
 */
#include "WORLD/WorldBase/wbSStringProperty.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbPropertyIni.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpStringPool.h"

wbSStringProperty::wbSStringProperty(const char* initialText, const char* name, const char* group,
                                     const char* description, uint8_t flags)
    : wpProperty(name, group, description, flags)
    , m_value(initialText ? initialText : "")
{
    m_typeCode = wpPROPERTY_SSTRING;
}

bool wbSStringProperty::IsSameProperty(const wpProperty* other) const
{
    // The base check runs first, so the cast is reached only once it has passed.
    return wpProperty::IsSameProperty(other) &&
           wpCompareNoCase(static_cast<const wbSStringProperty*>(other)->GetText(), GetText()) == 0;
}

bool wbSStringProperty::Serialize(kxStreamIO* io, int32_t /*context*/)
{
    uint8_t stored = 0;
    // The chain stops at the first step that fails, so nothing after a short transfer is
    // attempted.
    return io && wbSerializeTag(*io, wbTAG_BEGIN) && wbSerializeVersion(*io, 1, &stored) &&
           m_value.Serialize(*io) && wbSerializeTag(*io, wbTAG_END);
}

bool wbSStringProperty::ReadWriteINI(kxINI* ini, bool write)
{
    if (write)
        return wbIniWriteText(ini, *this, m_value);
    // Read into a local, so m_value keeps its text when the read fails.
    kxString text;
    if (!wbIniReadText(ini, *this, m_value, text))
        return false;
    m_value = text;
    return true;
}

bool wbSStringProperty::CopyFrom(const wpProperty* other)
{
    if (!other || other->GetTypeCode() != m_typeCode)
        return false;
    if (other != this)
        m_value = static_cast<const wbSStringProperty*>(other)->m_value;
    return true;
}

void wbSStringProperty::ToString(kxString* out) const
{
    *out = m_value.GetText();
}

bool wbSStringProperty::FromString(const kxString* text)
{
    m_value = text ? text->GetText() : "";
    return true;
}

bool wbSStringProperty::QueryProperty(wpProperty** out)
{
    if (out)
        *out = this;
    return true;
}

uint32_t wbSStringProperty::GetSerializedSize() const
{
    // 4 BEGIN + 1 version + 4 length + 1 closing zero + 4 END = 14, so "abc" takes 17 bytes.
    return 14u + static_cast<uint32_t>(m_value.GetLength());
}

wpProperty* wbSStringProperty::Clone()
{
    return new wbSStringProperty(m_value.GetText(), m_name, m_group, nullptr, m_flags);
}

void wbSStringProperty::SetString(const char* text)
{
    m_value = text ? text : "";
}
