/*
 * Assembles a complete world on a clock that the test moves by hand. OpenWorld must come first,
 * then RegisterGameLoop if the fixed steps are wanted; each Frame then lets the scheduler call the
 * registered tasks, which pass the step to their managers.
 */
#include "tests/support/tsWorldFixture.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "IA/IAWorld/iawIAManager.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

namespace
{
void TaskWorld(const cglSFrameInfo* step, void* world)
{
    static_cast<awdWorldManager*>(world)->UpdateStep(step);
}
void TaskIA(const cglSFrameInfo* step, void* ia)
{
    static_cast<iawIAManager*>(ia)->UpdateActors(step);
}
void TaskSimu(const cglSFrameInfo* step, void* simu)
{
    static_cast<swSimuManager*>(simu)->Update(step);
}
} // namespace

void tsWorldFixture::TearDown()
{
    CloseWorld();
    kxFileTestFolder::TearDown();
}

void tsWorldFixture::OpenWorld()
{
    globals.emplace();
    ASSERT_TRUE(globals->IsReady());
    wbGlobalSettings::s_Create();
    if (!kxInstruction::s_GetInstance())
        kxInitDecodeInstruction();
    registry = std::make_unique<kxPakRegistry>();
    scheduler.emplace(&clock);
    world = std::make_unique<awdWorldManager>();
    world->Init(&*scheduler, nullptr, 18, 2);
    ASSERT_TRUE(world->Start());
}

void tsWorldFixture::CloseWorld()
{
    // The globals are made first, so their presence marks a world that was opened even partly;
    // this also makes a second close harmless.
    if (!globals)
        return;
    if (world)
        world->Release();
    world.reset();
    scheduler.reset();
    registry.reset();
    wbGlobalSettings::s_Destroy();
    globals.reset();
}

void tsWorldFixture::RegisterGameLoop()
{
    // The step is the inverse of the rate: 25 steps a second would give 0.04 seconds.
    scheduler->SetStep(1.0f / static_cast<float>(world->GetSimFramesPerSecond()),
                      static_cast<int32_t>(world->GetMaxSimUpdates()));
    // Each task casts its untyped pointer back, so the object registered must have exactly the
    // type that the task expects.
    ASSERT_TRUE(scheduler->RegisterTask("World", &TaskWorld, world.get(), true));
    ASSERT_TRUE(scheduler->RegisterTask("IA", &TaskIA, world->GetIAManager(), true));
    ASSERT_TRUE(scheduler->RegisterTask("Simu", &TaskSimu, world->GetSimuManager(), true));
}

void tsWorldFixture::Frame(int64_t milliseconds)
{
    // The clock moves first, so that this run already sees the added time.
    clock.now += milliseconds;
    scheduler->Run(false, nullptr);
}
