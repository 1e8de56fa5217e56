// Fuzz target: the records of doors, windows and entities with logical states in level files and
// save games, which travel between players. The first byte chooses the reader, the rest is its record:
//   0 an item's record (every version) of a door with a damage state and the states "close" and "open"
//   1 a logical-state record (every version), then the state it loaded is entered and the next one
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>

namespace
{
bool SetUpWorld()
{
    kxFuzzSilenceReports();
    static weWorldGlobals* globals = new weWorldGlobals(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
    (void)globals; // held for the whole process
    return true;
}

void Read(uint8_t reader, kxStreamBin& stream)
{
    weEntity entity;
    entity.SetType(sbENTITY_ITEM);
    sacCoDamageState damage;
    damage.Init(&entity, entity.GetPropertySet(), weCOMP_SAC_DAMAGE_STATE);
    damage.SetMaxLifePoints(100.0f);
    damage.SetLifePoints(100.0f);
    entity.AddComponent(&damage);
    sacCoLogicalState states;
    states.Init(&entity, entity.GetPropertySet(), weCOMP_SAC_LOGICAL_STATE);
    states.AddLogicalState("close");
    states.AddLogicalState("open");
    entity.AddComponent(&states);
    sacCoItem item;
    item.Init(&entity, entity.GetPropertySet(), weCOMP_SAC_ITEM);
    item.SetItemType(sacCoItem::TYPE_DOOR);
    entity.AddComponent(&item);
    if (reader == 0)
    {
        (void)item.Serialize(stream, 2);
        (void)states.EnterState("open");
        damage.SetLifePoints(0.0f);
        (void)item.IsOpen();
        (void)item.IsDestroyed();
    }
    else
    {
        (void)states.Serialize(stream, 2);
        if (const sacLogicalState* current = states.GetCurrentState())
        {
            const kxString name = current->name;
            (void)states.EnterState(name.GetText());
        }
        (void)states.GoToNextState();
    }
    item.Release();
    entity.RemoveComponent(&item);
    states.Release();
    entity.RemoveComponent(&states);
    damage.Release();
    entity.RemoveComponent(&damage);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = SetUpWorld();
    (void)ready;
    if (size < 1)
        return 0;
    kxStreamBin stream;
    if (size > 1)
        stream.CopyFrom(data + 1, static_cast<uint32_t>(size - 1), 0);
    stream.SetDirection(kxSTREAM_READ);
    Read(static_cast<uint8_t>(data[0] % 2), stream);
    return 0;
}
