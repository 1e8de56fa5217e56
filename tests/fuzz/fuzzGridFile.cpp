// Fuzz target: the grid-file reader on an untrusted file (save games and level files travel between
// players): header, version texts, grid size, the grid manager's block and the muted path node, read
// into a grid of 12 x 10 cells; then, as a level load does, the route graph is built from the sector
// data read, the muted node applied, and a fireman walks from one corner of the grid to the other.
#include "APPLI/AppliWorld/awdGridFile.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spPathManager.h"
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

// A fireman asks for a walk across the grid with every strap allowed and walks it for a while.
void Walk(spPathManager& paths)
{
    weEntity walker;
    walker.SetType(sbENTITY_FIREMAN);
    paths.CreateComponents(&walker, walker.GetPropertySet());
    paths.OnEntityEnterLevel(0, &walker);
    if (auto* path = static_cast<spCoPath*>(walker.GetComponent(weCOMP_SP_PATH)))
    {
        sbSPosition pose;
        pose.position = mmPnt3<float>(150.0f, 150.0f, 0.0f);
        path->SetStrapMask(0x3F);
        path->SetRequest(pose, mmPnt3<float>(1050.0f, 850.0f, 0.0f), 0.0f);
        paths.RequestPath(path);
        cglSFrameInfo step{};
        step.dt = step.step = 0.04f;
        for (int32_t i = 0; i < 200 && path->GetPathState() == spPATH_LIVE; ++i)
        {
            step.simulatedTime += step.dt;
            paths.Update(&step);
        }
        paths.StopPath(path);
    }
    paths.OnEntityLeaveLevel(0, &walker);
    paths.DestroyComponents(&walker);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = SetUpWorld();
    (void)ready;
    sbGridManager grid;
    if (!grid.Init(12, 10))
        return 0;
    spPathManager paths;
    paths.Create();
    paths.LevelCreate(0, nullptr, &grid);
    kxStreamBin stream;
    if (size > 0)
        stream.CopyFrom(data, static_cast<uint32_t>(size), 0);
    awdGridFile::MutedNode muted;
    bool hasMuted = false;
    // The result of untrusted input is of no interest; what was read is used as a level load would.
    if (awdGridFile::Load(kxString("fuzz.grid"), &stream, grid, &paths, &muted, &hasMuted))
    {
        if (hasMuted && (muted.a != 0 || muted.b != 0))
            paths.GetSectorRouteCalculator().MutePathNode(muted.a, muted.b);
        Walk(paths);
    }
    paths.LevelRelease(0);
    paths.Release();
    return 0;
}
