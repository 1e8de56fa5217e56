/*
 * Keeps creators in registration order, and makes a command by a linear search for its name.
 */
#include "SIMU/SimuBase/sbCommandFactory.h"

#include <algorithm>

void sbCommandFactory::Register(const sbCommandCallback& record)
{
    m_records.push_back(record);
}

sbCommandOwner sbCommandFactory::Create(const char* name, const sbArgList& args) const
{
    if (!name)
        return nullptr;
    for (const sbCommandCallback& record : m_records)
        if (record.name.EqualsNoCase(name))
        {
            // The first match ends the search even when its creator is null or returns null; a
            // later record of that name is not tried.
            sbCommandOwner command = record.creator ? record.creator(name, record.user, args) : nullptr;
            if (command)
                command->KeepCreation(name, args); // what a save game makes it again from
            return command;
        }
    return nullptr;
}

uint32_t sbCommandFactory::Unregister(const void* user)
{
    const auto before = m_records.size();
    // remove_if keeps the remaining records in order, which decides between duplicate names.
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [user](const sbCommandCallback& record) { return record.user == user; }),
                    m_records.end());
    return static_cast<uint32_t>(before - m_records.size());
}
