/*
 * Connects a kxString owned by another object to the property system. Copies and text input funnel
 * through SetText into SetValue, whereas an INI read assigns the member directly. The string must
 * outlive this property and its clones, which are bound to the same one.
 */
#include "WORLD/WorldBase/wbStringProperty.h"

#include "WORLD/WorldBase/wbPropertyIni.h"
#include "WORLD/WorldBase/wpStringPool.h"

wbStringProperty::wbStringProperty(kxString* member, const char* name, const char* group,
                                   const char* description, uint8_t flags)
    : wbBasicProperty(member, name, group, description, flags, wpPROPERTY_STRING)
{
}

bool wbStringProperty::Serialize(kxStreamIO* io, int32_t /*context*/)
{
    return SerializeFramed(io, [&] { return m_value->Serialize(*io); });
}

bool wbStringProperty::ReadWriteINI(kxINI* ini, bool write)
{
    if (write)
        return wbIniWriteText(ini, *this, *m_value);
    kxString text;
    if (!wbIniReadText(ini, *this, *m_value, text))
        return false;
    *m_value = text;
    return true;
}

void wbStringProperty::SetText(const kxString& text)
{
    // With observers present, even empty over empty goes on to SetValue; without them there is
    // nothing to store.
    if (!HasObservers() && text.IsEmpty() && m_value->IsEmpty())
        return;
    SetValue(text);
}

bool wbStringProperty::CopyFrom(const wpProperty* other)
{
    if (!other || other->GetTypeCode() != m_typeCode)
        return false;
    SetText(*static_cast<const wbStringProperty*>(other)->GetValuePtr());
    return true;
}

void wbStringProperty::ToString(kxString* out) const
{
    *out = m_value->GetText();
}

bool wbStringProperty::FromString(const kxString* text)
{
    // A null argument becomes the empty text rather than a failure.
    SetText(text ? *text : kxString());
    return true;
}

uint32_t wbStringProperty::GetSerializedSize() const
{
    return 14u + static_cast<uint32_t>(m_value->GetLength());
}

wpProperty* wbStringProperty::Clone()
{
    return CloneAs<wbStringProperty>();
}

bool wbStringProperty::IsEqualValue(const kxString& value) const
{
    // "Door" and "DOOR" count as the same value here.
    return wpCompareNoCase(value.GetText(), m_value->GetText()) == 0;
}
