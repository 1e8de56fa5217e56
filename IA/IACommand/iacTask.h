#pragma once
// The base of the AI's tasks. A task is created by name through the task factory (iacTaskFactory)
// with the typed arguments of its command (sbArgList), read strictly in order; its last argument is
// the blocking word: exactly 1 makes the task blocking, any other value leaves it non-blocking. A
// task that misses what it needs fails at creation with error 1 (and is then refused by its
// command). Every task of the AI fails with code 1.
#include "KXLIB/Core/kxHeapObject.h"
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbTask.h"

#include <cstddef>
#include <cstdint>

struct iacTaskCreationContext;
class weEntity;

class iacTask : public sbTask, public kxHeapObject<kxHEAP_IA>
{
public:
    static constexpr int32_t ERROR_FAILED = 1;

    iacTask() = default;

    // Records the world of the context; subclasses read their arguments after calling it.
    virtual void Create(const iacTaskCreationContext* context, sbArgList::Reader& args);

    void* GetWorld() const { return m_world; }

    // The level entity of a unique id (group 2); null for 0 or an unknown id.
    static weEntity* s_FindEntity(uint32_t uid);

protected:
    // Reads the blocking word (the last argument) and applies it.
    void ReadBlocking(sbArgList::Reader& args);

    void* m_world = nullptr;
};
