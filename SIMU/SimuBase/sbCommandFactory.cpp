#include "SIMU/SimuBase/sbCommandFactory.h"

void sbCommandFactory::Register(const sbCommandCallback& record)
{
    m_records.push_back(record);
}

sbCommand* sbCommandFactory::Create(const char* name, const sbArgList& args) const
{
    if (!name)
        return nullptr;
    for (const sbCommandCallback& record : m_records)
        if (record.name.EqualsNoCase(name))
            return record.creator ? record.creator(name, record.user, args) : nullptr;
    return nullptr;
}
