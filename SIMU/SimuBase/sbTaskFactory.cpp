/*
 * Keeps creators in registration order and finds them by a linear scan.
 */
#include "SIMU/SimuBase/sbTaskFactory.h"

#include <algorithm>

sbTaskFactory::sbTaskFactory()
{
    m_records.reserve(RECORD_ROOM);
}

void sbTaskFactory::Register(const sbTaskCallback& record)
{
    m_records.push_back(record);
}

sbTaskOwner sbTaskFactory::Create(const char* name, const sbArgList& args) const
{
    if (!name)
        return nullptr;
    // The first matching name ends the search even when its creator is null.
    for (const sbTaskCallback& record : m_records)
        if (record.name.EqualsNoCase(name))
            return record.creator ? record.creator(name, record.user, args) : nullptr;
    return nullptr;
}

uint32_t sbTaskFactory::Unregister(const void* user)
{
    const auto before = m_records.size();
    // remove_if keeps the order of the remaining records, so among duplicates the earliest
    // survivor is the one Create finds.
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [user](const sbTaskCallback& record) { return record.user == user; }),
                    m_records.end());
    return static_cast<uint32_t>(before - m_records.size());
}
