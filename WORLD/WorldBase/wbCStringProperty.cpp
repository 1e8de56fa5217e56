/*
 * Gives a fixed character buffer the property interface, with the capacity bounding every read and
 * write. Loading, copying and parsing all go through the two text setters, SetRaw being the one
 * place that changes the buffer outside stream reads.
 */
#include "WORLD/WorldBase/wbCStringProperty.h"

#include "WORLD/WorldBase/wbPropertyIni.h"

#include <cstring>

wbCStringProperty::wbCStringProperty(char* buffer, uint32_t capacity, const char* name, const char* group,
                                     const char* description, uint8_t flags)
    : wbBasicProperty(&m_buffer, name, group, description, flags, wpPROPERTY_CSTRING)
    , m_buffer(buffer)
    , m_capacity(buffer ? capacity : 0)
{
}

uint32_t wbCStringProperty::GetTextLength() const
{
    // A capacity of 0 must be caught first, since capacity - 1 would wrap to a huge unsigned
    // limit.
    return m_capacity ? static_cast<uint32_t>(strnlen(m_buffer, m_capacity - 1)) : 0;
}

bool wbCStringProperty::Serialize(kxStreamIO* io, int32_t /*context*/)
{
    return SerializeFramed(io, [&] {
        const uint32_t length = GetTextLength();
        return length == 0 || io->Serialize(m_buffer, 1, length) == length;
    });
}

bool wbCStringProperty::ReadWriteINI(kxINI* ini, bool write)
{
    kxString current;
    ToString(&current);
    if (write)
        return wbIniWriteText(ini, *this, current);
    kxString text;
    if (!wbIniReadText(ini, *this, current, text))
        return false;
    SetRaw(text.GetText());
    return true;
}

bool wbCStringProperty::CopyFrom(const wpProperty* other)
{
    if (!other || other->GetTypeCode() != m_typeCode)
        return false;
    kxString text; // the other buffer may be this one
    other->ToString(&text);
    SetValue(text.GetText());
    return true;
}

void wbCStringProperty::ToString(kxString* out) const
{
    out->Clear();
    const uint32_t length = GetTextLength();
    if (length == 0)
        return;
    // The index is in range, as length is at most capacity - 1.
    if (m_buffer[length] == 0)
    {
        *out = m_buffer;
        return;
    }
    // No terminator within the capacity: the text is what fits before the last byte.
    out->Reserve(length + 1);
    for (uint32_t i = 0; i < length; ++i)
    {
        const char piece[2] = {m_buffer[i], 0};
        *out += piece;
    }
}

bool wbCStringProperty::FromString(const kxString* text)
{
    SetValue(text ? text->GetText() : "");
    return true;
}

uint32_t wbCStringProperty::GetSerializedSize() const
{
    return 9u + GetTextLength();
}

wpProperty* wbCStringProperty::Clone()
{
    // Built by hand because CloneAs has no way to pass the capacity.
    wbCStringProperty* clone = new wbCStringProperty(m_buffer, m_capacity, m_name, m_group, nullptr, m_flags);
    BindClone(clone);
    return clone;
}

char* wbCStringProperty::SetRaw(const char* text)
{
    if (m_capacity == 0)
        return m_buffer;
    if (!text)
        text = "";
    // With capacity 4, "HELLO" gives length 3, so the buffer ends as "HEL" and its terminator in
    // the last byte.
    const size_t length = strnlen(text, m_capacity - 1);
    std::memmove(m_buffer, text, length); // text may lie in the buffer
    m_buffer[length] = 0;
    return m_buffer;
}

char* wbCStringProperty::SetValue(const char* text)
{
    if (!HasObservers())
        return SetRaw(text);
    // Observers get the address of this local pointer, so it must not be kept after the call.
    NotifyObservers(&text);
    return m_buffer;
}

bool wbCStringProperty::IsEqual(const wpProperty* other) const
{
    if (!wpProperty::IsSameProperty(other))
        return false;
    // Compared as texts because the inherited comparison would only compare the buffer addresses.
    kxString mine, theirs;
    ToString(&mine);
    other->ToString(&theirs);
    return std::strcmp(mine.GetText(), theirs.GetText()) == 0;
}
