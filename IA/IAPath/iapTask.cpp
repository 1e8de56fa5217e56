#include "IA/IAPath/iapTask.h"

#include "KXLIB/Core/Base/kxMem.h"

#include <new>

void iapTask::Create(const iacTaskCreationContext* context, sbArgList::Reader& /*args*/)
{
    m_context = context;
}

void* iapTask::operator new(std::size_t size)
{
    if (void* block = kxALLOC(static_cast<uint32_t>(size), 1, kxHEAP_IA, kxMEM_OBJECT))
        return block;
    throw std::bad_alloc(); // reported by the memory manager
}

void iapTask::operator delete(void* block) noexcept
{
    if (block)
        kxFREE(block, kxMEM_OBJECT);
}
