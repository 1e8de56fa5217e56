#include "SIMU/SimuBase/sbTaskFactory.h"

sbTaskFactory::sbTaskFactory()
{
    m_records.reserve(RECORD_ROOM);
}

void sbTaskFactory::Register(const sbTaskCallback& record)
{
    m_records.push_back(record);
}

sbTask* sbTaskFactory::Create(const char* name, const sbArgList& args) const
{
    if (!name)
        return nullptr;
    for (const sbTaskCallback& record : m_records)
        if (record.name.EqualsNoCase(name))
            return record.creator ? record.creator(name, record.user, args) : nullptr;
    return nullptr;
}
