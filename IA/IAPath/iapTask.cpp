/*
 * Stores the creation context for derived tasks and reads no arguments itself.
 */
#include "IA/IAPath/iapTask.h"

#include "KXLIB/Core/Base/kxMem.h"

#include <new>

void iapTask::Create(const iacTaskCreationContext* context, sbArgList::Reader& /*args*/)
{
    m_context = context;
}
