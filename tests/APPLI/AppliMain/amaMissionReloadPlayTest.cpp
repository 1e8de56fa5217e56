// The demo mission loaded, played, abandoned and loaded again ten times in one process, as a player
// does from the game menu (SDL offscreen, llvmpipe): the game started as "brigade -load
// mission_demo.level" starts it, a few seconds of play, the game menu's abandon (event 24) back home,
// the level loaded again through the load event (22). The engine's resources that only the level held
// are freed with it: the banks hold as many entries after the tenth mission as after the fifth, and
// none of the mesh entries outlives the level that used it. The figures (resident memory, the live heap
// of the sanitizer's allocator where it has one, every bank's entry count) after missions 1, 5 and 10
// are printed.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgStats.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshMorphBank.h"
#include "PLATFORM/Window/plWindow.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "tests/support/tsGameFixture.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator tells the bytes its heap holds live (declared here: GCC ships no header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define AMA_LIVE_HEAP 1
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// The engine's resources counted: each bank, the textures and the vertex buffers.
struct Counts
{
    std::map<std::string, uint32_t> entries;
    bool operator==(const Counts&) const = default;
};

Counts CountBanks(mgEngineDx& engine)
{
    Counts counts;
    const struct
    {
        const char* name;
        mgStats::Bank bank;
    } banks[] = {
        {"meshes", mgStats::MESH_BANK},          {"tri-mesh data", mgStats::TRI_MESH_BANK},
        {"morphs", mgStats::MORPH_BANK},         {"lights", mgStats::LIGHT_BANK},
        {"shaders", mgStats::SHADER_BANK},       {"pixel shaders", mgStats::PIXEL_SHADER_BANK},
        {"particle shaders", mgStats::FR_SHADER_BANK}, {"effects", mgStats::FX_BANK},
    };
    for (const auto& b : banks)
        counts.entries[b.name] = mgStats::s_GetBankCount(b.bank);
    if (mgEngineBank* engineBanks = engine.GetEngineBank())
        counts.entries["actor motions"] = engineBanks->GetActorMotionBank().GetCount();
    // The fonts' cached texts ("***Dynamic_" textures) come and go with what the screen shows: they
    // are counted apart, and not compared.
    for (const kxString& name : engine.GetTextureCtrl()->GetNames())
        ++counts.entries[std::string(name.GetText()).rfind("***Dynamic_", 0) == 0 ? "~dynamic textures" : "textures"];
    counts.entries["vertex buffers"] = uint32_t(engine.GetVBCtrl()->GetBuffers().size());
    return counts;
}

// The entries of the process-wide mesh banks that only their bank holds.
uint32_t HeldByTheBankAlone()
{
    uint32_t alone = 0;
    for (auto it = mshBank::s_GetEngine().begin(); it != mshBank::s_GetEngine().end(); ++it)
        alone += it->value.use_count() == 1;
    for (auto it = mgEngineBank::s_GetTriMeshBank().begin(); it != mgEngineBank::s_GetTriMeshBank().end(); ++it)
        alone += it->value.use_count() == 1;
    for (auto it = mshMorphBank::s_GetEngine().begin(); it != mshMorphBank::s_GetEngine().end(); ++it)
        alone += it->value.use_count() == 1;
    return alone;
}

// Resident memory in KiB (0 when /proc cannot tell).
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

long LiveHeapKiB()
{
#ifdef AMA_LIVE_HEAP
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return -1;
#endif
}

class amaMissionReload : public tsGameFixture
{
protected:
    // Frames until done answers true, at most `frames`; its last answer.
    static bool FrameUntil(amaMainController& controller, const std::function<bool()>& done, int frames)
    {
        for (int i = 0; i < frames && !done(); ++i)
            controller.Frame();
        return done();
    }
};

TEST_F(amaMissionReload, TenMissionsPlayedAndAbandonedKeepTheEnginesResourcesFlat)
{
    amaMainApplication application;
    const char* argv[] = {"brigade", "-load", "mission_demo.level"};
    ASSERT_TRUE(application.Startup(3, argv, plSW_SHOWNORMAL, 20)) << application.GetStartupError();
    amaMainController* controller = application.GetController();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    ASSERT_TRUE(controller && engine && engine->HasDevice());
    vwMainInterface* main = vwMainInterface::s_GetInstance();
    vwStateManager* states = main->GetStateManager();
    vbaInterfaceEventStack* events = vbaServices::s_GetInstance()->GetEventStack();
    const dwDisplayManager* display = dwDisplayManager::s_GetInstance();

    std::map<int, Counts> played, abandoned;
    for (int mission = 1; mission <= 10; ++mission)
    {
        SCOPED_TRACE("mission " + std::to_string(mission));
        if (mission > 1)
        {
            events->PushLoad(kDemoLevel, 1, -1);
            ASSERT_TRUE(FrameUntil(*controller, [&] { return main->GetMode() == vwMainInterface::MODE_GAME; }, 600))
                << "the level did not load again";
        }
        ASSERT_TRUE(FrameUntil(
            *controller, [&] { return states->GetState() == vbaSTATE_PLAY && display->GetFadeRemaining() <= 0.0f; },
            1000))
            << "no play";
        RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 5.0f, nullptr, 400);
        played[mission] = CountBanks(*engine);
        const long playedRss = ResidentKiB(), playedHeap = LiveHeapKiB();

        events->PushAbandonGame();
        ASSERT_TRUE(FrameUntil(*controller, [&] { return std::string(states->GetPage().GetText()) == "PAGE_HOME"; }, 400))
            << "the abandon did not lead home";
        abandoned[mission] = CountBanks(*engine);
        EXPECT_EQ(HeldByTheBankAlone(), 0u) << "a mesh, its data or a morph outlived the level";
        if (mission == 1 || mission == 5 || mission == 10)
        {
            std::printf("mission %2d  played: RSS %ld KiB, live heap %ld KiB;  abandoned: RSS %ld KiB, live heap %ld KiB\n",
                        mission, playedRss, playedHeap, ResidentKiB(), LiveHeapKiB());
            for (const auto& [name, count] : played[mission].entries)
                std::printf("    %-17s %5u played  %5u abandoned\n", name.c_str(), count,
                            abandoned[mission].entries[name]);
        }
    }
    // The first missions fill the caches that keep what they made for the next (the fonts' glyph
    // pages, the startup's own resources let go): from the fifth on, nothing grows.
    for (const auto& [name, count] : played[5].entries)
    {
        if (name[0] == '~')
            continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(played[10].entries[name], count) << "in play, the tenth mission holds what the fifth held";
        EXPECT_EQ(abandoned[10].entries[name], abandoned[5].entries[name]) << "abandoned, as after the fifth";
    }
}
} // namespace
