// Fuzz target: the path component records of level files and save games, which travel between
// players. The first byte chooses the reader, the rest is its record:
//   0 a fireman's path component (strap mask)   1 a fire vehicle's path component (strap mask, trail)
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuPath/spCoPath.h"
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
    entity.SetType(data[0] % 2 ? sbENTITY_FIREVEHICLE : sbENTITY_FIREMAN);
    spCoPath path;
    path.InitPath(&entity, entity.GetPropertySet(), weCOMP_SP_PATH, nullptr);
    (void)path.Serialize(stream, 0); // the result of untrusted input is of no interest
    if (path.GetTrail().size() > spCoPath::TRAIL_MAX)
        __builtin_trap(); // a trail never grows beyond its 60 entries
    path.Release();
    return 0;
}
