/*
 * Stores the script types in a vector and resolves names and aliases to positions in it through
 * one hash map, so an alias is a second key holding the same index. Types are appended and not
 * removed here, which keeps an index valid once it is handed out. A reference from GetType has no
 * such guarantee: the next CreateType may grow the vector and move its records.
 */
#include "KXLIB/script/mscTypeCtrl.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/script/mscTableEdits.h"

mscTypeCtrl* g_mscTypeCtrl = nullptr;

mscTypeCtrl::mscTypeCtrl() = default;

mscTypeCtrl::~mscTypeCtrl()
{
    if (g_mscTypeCtrl == this)
        g_mscTypeCtrl = nullptr;
}

int32_t mscTypeCtrl::CreateType(const kxString& name, uint8_t plain, mscValueToText toText)
{
    mscNoteTableEdit();
    if (m_indices.Find(name) != m_indices.end())
    {
        kxERROR(kxERR_WARNING, "Vous tentez de créer deux fois le type %s", name.GetText());
        // 0 is also the index of the first type created, so the return value alone does not tell a
        // refusal from that type.
        return 0;
    }
    mscTypeRecord record{};
    record.name = name;
    record.plain = plain;
    record.ToText = toText;
    m_types.push_back(record);
    const int32_t index = static_cast<int32_t>(m_types.size()) - 1;
    m_indices.Insert(name, index);
    return index;
}

int32_t mscTypeCtrl::GetTypeIndex(const kxString& name) const
{
    auto found = m_indices.Find(name);
    return found == m_indices.end() ? -1 : found->value;
}

int32_t mscTypeCtrl::GetTypeIndex(const char* name) const
{
    return GetTypeIndex(kxString(name));
}

void mscTypeCtrl::AddAlias(const kxString& typeName, const kxString& alias)
{
    const int32_t index = GetTypeIndex(typeName);
    if (index < 0)
        return; // only registered types take aliases
    auto found = m_indices.Find(alias);
    if (found != m_indices.end())
        found->value = index;
    else
        m_indices.Insert(alias, index);
    m_types[index].aliases.push_back(alias);
}
