#include "IA/IAPath/iapTask.h"

void iapTask::Create(const iacTaskCreationContext* context, sbArgList::Reader& /*args*/)
{
    m_context = context;
}
