// Fuzz target: the actor records of level files and save games, which travel between players. The
// first byte chooses the reader, the rest is its record:
//   0 a vehicle's simulation actor record (embark capacity 3; passengers must be level entities)
//   1 a fire vehicle's unit record (every version)   2 a fireman's unit record (every version)
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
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
weEntity* s_passenger = nullptr; // a level entity a record may name

bool SetUpWorld()
{
    kxFuzzSilenceReports();
    static weWorldGlobals* globals = new weWorldGlobals(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
    (void)globals; // held for the whole process
    s_passenger = new weEntity;
    s_passenger->SetType(sbENTITY_FIREMAN);
    s_passenger->SetGroup(2);
    (void)s_passenger->AssignUID("passenger");
    return true;
}

void Read(uint16_t entityType, kxStreamBin& stream, bool unitBlock)
{
    weEntity entity;
    entity.SetType(entityType);
    sacCoCapacity capacity;
    capacity.Init(&entity, entity.GetPropertySet(), weCOMP_SAC_CAPACITY);
    entity.AddComponent(&capacity);
    if (sacUnitCapacitiesSet* set = capacity.GetUnitSet())
        set->embarkCapacity = 3;
    sacCoUnit unit;
    unit.Setup(&entity, entity.GetPropertySet(), weCOMP_SAC_UNIT, nullptr);
    entity.AddComponent(&unit);
    if (unitBlock)
        (void)unit.Serialize(stream, 19);
    else
        (void)unit.sacCoSimuActor::Serialize(stream, 19);
    entity.RemoveComponent(&unit);
    entity.RemoveComponent(&capacity);
    unit.Release();
    capacity.Release();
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
    switch (data[0] % 3)
    {
    case 0: Read(sbENTITY_FIREVEHICLE, stream, false); break;
    case 1: Read(sbENTITY_FIREVEHICLE, stream, true); break;
    default: Read(sbENTITY_FIREMAN, stream, true); break;
    }
    return 0;
}
