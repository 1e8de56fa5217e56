#pragma once
// The base of the navigation's own tasks (the walk "TskWalk"): an sbTask that keeps the AI's
// creation context.
#include "KXLIB/Core/kxHeapObject.h"
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbTask.h"

#include <cstddef>

struct iacTaskCreationContext;

class iapTask : public sbTask, public kxHeapObject<kxHEAP_IA>
{
public:
    static constexpr int32_t ERROR_FAILED = 1;

    iapTask() = default;

    virtual void Create(const iacTaskCreationContext* context, sbArgList::Reader& args);
    const iacTaskCreationContext* GetContext() const { return m_context; }

protected:
    const iacTaskCreationContext* m_context = nullptr;
};
