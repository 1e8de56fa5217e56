// Fuzz target: the records of buildings on fire in level files and save games, which travel between
// players. The first byte chooses the reader, the rest is its record:
//   0 a smoke point component record (component, point and smoke point blocks, every version)
//   1 a smoke point's state record in the fire manager's level record
//   2 a fire link record                    3 the links manager record
// The links manager's points resolve to four fire points of the fuzzing world (two hot points, two
// smoke points), so that links are made, reused and renumbered as in a level.
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "SIMU/SimuFire/sfiLinksManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>

namespace
{
enum Reader : uint8_t
{
    SMOKE_POINT = 0,
    SMOKE_STATE = 1,
    LINK = 2,
    LINKS_MANAGER = 3,
    READERS
};

// A fire point entity of the level group, kept for the whole process.
weEntity* FirePoint(uint16_t type, const char* name)
{
    auto* entity = new weEntity();
    entity->SetType(type);
    entity->SetGroup(2);
    (void)entity->AssignUID(name);
    sfiCoPoint* point = nullptr;
    if (type == sbENTITY_HOTPOINT)
        point = new sfiCoHotPoint();
    else
        point = new sfiCoSmokePoint();
    point->Init(entity, entity->GetPropertySet(),
                type == sbENTITY_HOTPOINT ? weCOMP_SFI_HOT_POINT : weCOMP_SFI_SMOKE_POINT);
    entity->AddComponent(point);
    return entity;
}

bool SetUpWorld()
{
    kxFuzzSilenceReports();
    static weWorldGlobals* globals = new weWorldGlobals(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
    (void)globals; // held for the whole process
    static weEntity* points[] = {FirePoint(sbENTITY_HOTPOINT, "fuzzHot1"), FirePoint(sbENTITY_HOTPOINT, "fuzzHot2"),
                                 FirePoint(sbENTITY_SMOKEPOINT, "fuzzSmoke1"),
                                 FirePoint(sbENTITY_SMOKEPOINT, "fuzzSmoke2")};
    (void)points; // held for the whole process
    return true;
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
    switch (data[0] % READERS)
    {
    case SMOKE_POINT:
    {
        weEntity entity;
        entity.SetType(sbENTITY_SMOKEPOINT);
        sfiCoSmokePoint component;
        component.Init(&entity, entity.GetPropertySet(), weCOMP_SFI_SMOKE_POINT);
        entity.AddComponent(&component);
        (void)component.Serialize(stream, 2);
        entity.RemoveComponent(&component);
        component.Release();
        break;
    }
    case SMOKE_STATE:
    {
        sfiCoSmokePoint smoke;
        (void)smoke.SerializeState(stream, 2);
        break;
    }
    case LINK:
    {
        sfiHotPointLink link(0, nullptr, nullptr);
        (void)link.Serialize(stream);
        break;
    }
    default:
    {
        sfiLinksManager links;
        (void)links.Serialize(stream, &sfiFireManager::s_FindEntity);
        break;
    }
    }
    return 0;
}
