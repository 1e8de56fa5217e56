// Fuzz target: the explosion record of items and vehicles in level files and save games, which travel
// between players. The first byte chooses the reader, the rest is its record (every version):
//   even: the record of an explosive item   odd: the record of a door's explosion (old versions hold
//   five words of their own)
// A record read is written back and the component explodes on the spot.
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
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

    weEntity entity;
    entity.SetType(sbENTITY_ITEM);
    sacCoDamageState damage;
    damage.Init(&entity, entity.GetPropertySet(), weCOMP_SAC_DAMAGE_STATE);
    entity.AddComponent(&damage);
    sacCoExplosion explosion;
    explosion.Init(&entity, entity.GetPropertySet(), weCOMP_SAC_EXPLOSION);
    explosion.SetDoorFlag((data[0] & 1) != 0);
    entity.AddComponent(&explosion);
    if (explosion.Serialize(stream, 20))
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        (void)explosion.Serialize(out, 20);
        damage.SetLifePoints(0.0f);
        explosion.CheckExplosion(); // no place in the world: nothing goes off
    }
    entity.RemoveComponent(&explosion);
    entity.RemoveComponent(&damage);
    explosion.Release();
    damage.Release();
    return 0;
}
