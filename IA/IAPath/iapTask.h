#pragma once
// The base of the navigation's own tasks (the walk "TskWalk"): an sbTask that keeps the AI's
// creation context.
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbTask.h"

#include <cstddef>

struct iacTaskCreationContext;

class iapTask : public sbTask
{
public:
    // AI objects live on the AI's heap (kxHEAP_IA) and go back there, whoever deletes them.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept;
    static void operator delete(void*, void*) noexcept {}

    static constexpr int32_t ERROR_FAILED = 1;

    iapTask() = default;

    virtual void Create(const iacTaskCreationContext* context, sbArgList::Reader& args);
    const iacTaskCreationContext* GetContext() const { return m_context; }

protected:
    const iacTaskCreationContext* m_context = nullptr;
};
