// Fuzz target: the fire and capacity records of level files and save games, which travel between
// players. The first byte chooses the reader, the rest is its record:
//   0 a hot point component record (component, point and hot point blocks, every version)
//   1 a hot point's attack zone record          2 a hot point's state record in the level record
//   3 a fireman's capacity component record     4 an item's capacity component record
//   5 a unit capacity set block                 6 a damage state block
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wpPropertySet.h"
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

template <class C> void Read(uint16_t entityType, uint16_t id, kxStreamBin& stream)
{
    weEntity entity;
    entity.SetType(entityType);
    C component;
    component.Init(&entity, entity.GetPropertySet(), id);
    entity.AddComponent(&component);
    (void)component.Serialize(stream, 2);
    entity.RemoveComponent(&component);
    component.Release();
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
    switch (data[0] % 7)
    {
    case 0: Read<sfiCoHotPoint>(sbENTITY_HOTPOINT, weCOMP_SFI_HOT_POINT, stream); break;
    case 1:
    {
        sfiAttackZone zone;
        (void)zone.Serialize(stream);
        break;
    }
    case 2:
    {
        sfiCoHotPoint hot;
        (void)hot.SerializeState(stream, 2);
        break;
    }
    case 3: Read<sacCoCapacity>(sbENTITY_FIREMAN, weCOMP_SAC_CAPACITY, stream); break;
    case 4: Read<sacCoCapacity>(sbENTITY_ITEM, weCOMP_SAC_CAPACITY, stream); break;
    case 5:
    {
        sacUnitCapacitiesSet set;
        (void)set.Serialize(stream, 2);
        break;
    }
    default: Read<sacCoDamageState>(sbENTITY_FIREVEHICLE, weCOMP_SAC_DAMAGE_STATE, stream); break;
    }
    return 0;
}
