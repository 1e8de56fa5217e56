#pragma once
// A whole world in a fresh working folder, for the tests that load missions and run the game's
// managers: the world's globals and settings, the instruction table, a pak registry, a scheduler on a
// test clock (made again with each world) and the world manager (every manager of the game) initialised and started as the program
// starts it. A test writes its data files (missions, classes) under the folder in its SetUp, then
// calls OpenWorld; TearDown closes the world before the folder goes.
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/CORE/CoreGameLoop/cglTestClock.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <memory>
#include <optional>

class tsWorldFixture : public kxFileTestFolder
{
protected:
    void TearDown() override;

    // The globals, the settings, the instruction table (once per process), the registry and the
    // world manager, initialised on the scheduler (versions 18 down to 2) and started. Fails the test
    // when a step fails.
    void OpenWorld();
    // Releases the world and everything OpenWorld made, in the reverse order; nothing when none is open.
    void CloseWorld();
    // The fixed-step tasks of the game loop ("World", "IA", "Simu") on the scheduler, at the world's rate.
    void RegisterGameLoop();
    // One rendered frame: the clock moves on by the milliseconds given and the scheduler runs.
    void Frame(int64_t milliseconds = 40);

    std::optional<weWorldGlobals> globals;
    cglTestClock clock;
    std::optional<cglScheduler> scheduler; // on the clock; one per world, as each run of the game has
    std::unique_ptr<kxPakRegistry> registry;
    std::unique_ptr<awdWorldManager> world;
};
