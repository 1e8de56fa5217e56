/*
 * Presents several properties with the same key as one by looping over borrowed pointers. Writes
 * go to the members in the order they were added, while the text form comes from the front one.
 * The element type is fixed at construction, so Add can keep the list uniform even after members
 * have left.
 */
#include "WORLD/WorldBase/wbMultipleProperty.h"

#include "WORLD/WorldBase/wbTag.h"

#include <algorithm>
#include <cstring>

wbMultipleProperty::wbMultipleProperty(wpProperty* first)
    : wpProperty(first ? first->GetName() : "", first ? first->GetGroup() : "", nullptr, first ? first->GetFlags() : 0)
    , m_elementType(first ? first->GetTypeCode() : -1)
{
    m_typeCode = wpPROPERTY_MULTIPLE;
    if (first)
        m_members.push_back(first);
}

wbMultipleProperty::~wbMultipleProperty() = default;

bool wbMultipleProperty::Add(wpProperty* property)
{
    if (!property || property->GetTypeCode() != m_elementType || std::strcmp(property->GetName(), m_name) != 0 ||
        std::strcmp(property->GetGroup(), m_group) != 0)
        return false;
    m_members.push_back(property);
    return true;
}

bool wbMultipleProperty::Remove(wpProperty* property)
{
    // Taking out the front member makes the next one the source of the shown text; the name, group
    // and element type stay.
    auto it = std::find(m_members.begin(), m_members.end(), property);
    if (it == m_members.end())
        return false;
    m_members.erase(it);
    return true;
}

bool wbMultipleProperty::Serialize(kxStreamIO* io, int32_t context)
{
    if (!io)
        return false;
    uint8_t stored = VERSION;
    if (!wbSerializeTag(*io, wbTAG_BEGIN) || !wbSerializeVersion(*io, VERSION, &stored))
        return false;
    // No member count is stored, so reading needs the same members in the same order as writing.
    for (wpProperty* member : m_members)
        if (!member->Serialize(io, context))
            return false;
    return wbSerializeTag(*io, wbTAG_END);
}

bool wbMultipleProperty::ReadWriteINI(kxINI* ini, bool write)
{
    for (wpProperty* member : m_members)
        member->ReadWriteINI(ini, write);
    return true;
}

bool wbMultipleProperty::CopyFrom(const wpProperty* /*other*/)
{
    return false;
}

void wbMultipleProperty::ToString(kxString* out) const
{
    if (!out)
        return;
    if (m_members.empty())
        *out = "";
    else
        m_members.front()->ToString(out);
}

bool wbMultipleProperty::FromString(const kxString* text)
{
    for (wpProperty* member : m_members)
        member->FromString(text);
    return true;
}

bool wbMultipleProperty::QueryProperty(wpProperty** out)
{
    wpProperty* first = m_members.empty() ? nullptr : m_members.front();
    if (out)
        *out = first;
    // all_of is true for an empty range, so the empty case must answer before it.
    if (!first)
        return false;
    // The typed properties compare identity and value here.
    return std::all_of(m_members.begin(), m_members.end(),
                       [first](const wpProperty* member) { return member->IsSameProperty(first); });
}

uint32_t wbMultipleProperty::GetSerializedSize() const
{
    // Covers the begin tag, version and end tag around the members: two members of 20 bytes give
    // 49.
    uint32_t size = 9;
    for (const wpProperty* member : m_members)
        size += member->GetSerializedSize();
    return size;
}

wpProperty* wbMultipleProperty::Clone()
{
    return nullptr;
}
