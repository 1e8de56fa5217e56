// Fuzz target: the AI's records of save games and level files, which travel between players. The
// first byte chooses the reader, the rest is its record:
//   0 the AI manager's save block (every version, the former inner block included)
//   1 the AI manager's level block            2 a command stack's block
//   3 a fireman's AI actor block (two behaviours)   4 a civilian's AI actor block (one behaviour)
//   5 two entity records in a row: a civilian (its command stack, AI actor and position), then a
//     fireman with the same components
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IADecision/iadCoActor.h"
#include "IA/IAWorld/iawIAManager.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
iawIAManager* s_manager = nullptr;
const iacTaskCreationContext s_context{};

bool SetUpWorld()
{
    kxFuzzSilenceReports();
    static weWorldGlobals* globals = new weWorldGlobals(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
    (void)globals; // held for the whole process
    s_manager = new iawIAManager;
    s_manager->InitContext(s_context);
    return true;
}

// An entity of the type with what the AI gives it and a position; deleted with its components.
struct Unit
{
    explicit Unit(uint16_t type)
    {
        entity.SetType(type);
        stack.Init(&entity, entity.GetPropertySet(), weCOMP_IAC_COMMAND_STACK);
        entity.AddComponent(&stack);
        actor.InitActor(&entity, entity.GetPropertySet(), weCOMP_IAD_ACTOR, &s_context);
        entity.AddComponent(&actor);
        position.Init(&entity, entity.GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        entity.AddComponent(&position);
    }
    ~Unit()
    {
        entity.RemoveComponent(&position);
        entity.RemoveComponent(&actor);
        entity.RemoveComponent(&stack);
    }
    weEntity entity;
    iacCoCommandStack stack;
    iadCoActor actor;
    sbCoEntityPosition position;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = SetUpWorld();
    (void)ready;
    if (size == 0)
        return 0;
    kxStreamBin stream;
    if (size > 1)
        stream.CopyFrom(data + 1, static_cast<uint32_t>(size - 1), 0);
    switch (data[0])
    {
    case 0:
        (void)s_manager->Serialize(stream, 18);
        break;
    case 1:
        (void)s_manager->LevelSerialize(0, stream, 18);
        break;
    case 2:
    {
        iacCoCommandStack stack;
        (void)stack.Serialize(stream, 2);
        break;
    }
    case 3:
    case 4:
    {
        Unit unit(data[0] == 3 ? sbENTITY_FIREMAN : sbENTITY_CIVIL);
        (void)unit.actor.Serialize(stream, 18);
        break;
    }
    case 5:
    {
        Unit civilian(sbENTITY_CIVIL);
        Unit fireman(sbENTITY_FIREMAN);
        if (civilian.entity.Serialize(stream, 18))
            (void)fireman.entity.Serialize(stream, 18);
        break;
    }
    default:
        break;
    }
    return 0;
}
