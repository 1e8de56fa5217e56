// The controller's opening of the 3D device: the requested mode first, then the 32-bit and 16-bit
// fall-backs with the vertex processing of the moment and then with software processing, and what
// a device that opened gets (statistics off, the debug font).
#include "APPLI/AppliMain/amaMainController.h"
#include "KXLIB/Graph3D/Engine/mgEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "PLATFORM/Window/plWindow.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// An engine whose device opens only in the formats given; it records every attempt as (back-buffer
// format, vertex processing).
// The window it draws into is made after its 3D interface, as the game makes its own.
class RecordingEngine : public mgEngineDx
{
public:
    explicit RecordingEngine(std::set<uint32_t> accepted) : m_accepted(std::move(accepted))
    {
        mgEngineFrame::s_RegisterWithDevice(); // as the game's start does
        CreateInterface();
        plWindowDesc desc;
        desc.width = 64;
        desc.height = 48;
        window = plCreateWindow(desc);
    }
    ~RecordingEngine() override
    {
        // The device ends before its window is destroyed, because it draws into that window.
        End3D();
        plDestroyWindow(window);
    }
    // Notes the mode of each attempt before deciding its outcome, so refused attempts are recorded
    // too. A format outside m_accepted fails without reaching the real Begin3D, so the engine has
    // no device until an accepted format comes up.
    bool Begin3D(const mgDeviceParameters* parameters) override
    {
        const mgRequestedMode& mode = GetRequestedMode();
        attempts.emplace_back(mode.backBufferFormat, mode.vertexProcessing);
        // A null parameter block is noted as window 0, which would then fail the comparison with
        // the engine's own window.
        windows.push_back(parameters ? parameters->window : 0);
        stencils.push_back(mode.minStencilBits);
        if (m_accepted.count(mode.backBufferFormat))
            return mgEngineDx::Begin3D(parameters);
        return false;
    }
    uint32_t window = 0;
    std::vector<std::pair<uint32_t, uint32_t>> attempts;
    std::vector<uint32_t> windows;
    std::vector<int32_t> stencils;

private:
    std::set<uint32_t> m_accepted;
};

using Attempts = std::vector<std::pair<uint32_t, uint32_t>>;
// The vertexProcessing value expected in the attempts before the software ones. The tests leave
// that field of the mode unset.
constexpr uint32_t MIXED = 0x80;
constexpr uint32_t SOFT = 0x20;

TEST(amaInit3D, TheFallBacksAreTriedInTheirOrderUntilOneOpens)
{
    // Each list is the full sequence of attempts. With format 22 and nothing accepted there are
    // eleven: 22 as requested, 22 and 21 with MIXED, 22 and 21 with SOFT, then 23, 24, 25 twice
    // with SOFT. The requested format can therefore appear twice in a row, once as the request and
    // once as the first fall-back. With format 23 and a 32-bit depth, the 32-bit formats follow
    // the request and the 16-bit ones come up again only under SOFT.
    const struct
    {
        const char* name;
        uint32_t format;
        int32_t depthBits;
        std::set<uint32_t> accepted;
        bool opened;
        Attempts attempts;
    } cases[] = {
        {"32 bits, the alpha format opens", 22, 16, {21}, true, {{22, MIXED}, {22, MIXED}, {21, MIXED}}},
        {"32 bits, nothing opens",
         22,
         16,
         {},
         false,
         {{22, MIXED}, {22, MIXED}, {21, MIXED}, {22, SOFT}, {21, SOFT}, {23, SOFT}, {24, SOFT}, {25, SOFT}, {23, SOFT},
          {24, SOFT}, {25, SOFT}}},
        {"16 bits, the third 16-bit format opens", 23, 16, {25}, true, {{23, MIXED}, {23, MIXED}, {24, MIXED}, {25, MIXED}}},
        {"16 bits with a 32-bit depth buffer tries the 32-bit formats first",
         23,
         32,
         {24},
         true,
         {{23, MIXED}, {22, MIXED}, {21, MIXED}, {22, SOFT}, {21, SOFT}, {23, SOFT}, {24, SOFT}}},
        {"16 bits, nothing opens", 24, 16, {}, false,
         {{24, MIXED}, {23, MIXED}, {24, MIXED}, {25, MIXED}, {23, SOFT}, {24, SOFT}, {25, SOFT}}},
        {"the requested mode opens at once", 23, 16, {23}, true, {{23, MIXED}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new engine for each case, as the recorded attempts accumulate and HasDevice must start
        // out false.
        RecordingEngine engine(c.accepted);
        mgRequestedMode mode;
        mode.windowWidth = 64;
        mode.windowHeight = 48;
        mode.backBufferFormat = c.format;
        mode.minDepthBits = c.depthBits;
        engine.SetRequestedMode(mode);
        amaMainController controller;
        EXPECT_EQ(controller.Init3D(engine.window), c.opened);
        EXPECT_EQ(engine.attempts, c.attempts);
        EXPECT_EQ(engine.HasDevice(), c.opened);
        // The fall-backs must be given the same render window as the first attempt.
        for (uint32_t window : engine.windows)
            EXPECT_EQ(window, engine.window);
    }
}

TEST(amaInit3D, TheEnginesLastErrorIsKeptWhenNoModeOpens)
{
    // A plain engine without CreateInterface or a window, so nothing here can open a device
    // whatever the format.
    mgEngineDx engine;
    mgRequestedMode mode;
    mode.windowWidth = 64;
    mode.windowHeight = 48;
    mode.backBufferFormat = 22;
    engine.SetRequestedMode(mode);
    amaMainController controller;
    EXPECT_FALSE(controller.Init3D(0)); // no render window: nothing made, the last error as it was
    EXPECT_EQ(controller.GetLast3DError(), uint32_t(mgERR_GRAPH));
    EXPECT_EQ(engine.GetDebugFont(), nullptr);
}

TEST(amaInit3D, A32BitRequestAsksForAStencilBuffer)
{
    // The accepted set holds just the requested format, so the first attempt opens and its stencil
    // bits are the ones compared: 8 for format 22, 0 for format 23.
    const struct
    {
        uint32_t format;
        int32_t stencil;
    } cases[] = {{22, 8}, {23, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        RecordingEngine engine({c.format});
        mgRequestedMode mode;
        mode.windowWidth = 64;
        mode.windowHeight = 48;
        mode.backBufferFormat = c.format;
        engine.SetRequestedMode(mode);
        amaMainController controller;
        ASSERT_TRUE(controller.Init3D(engine.window));
        // front() on an empty vector is undefined, so the test stops here if no attempt was made.
        ASSERT_FALSE(engine.stencils.empty());
        EXPECT_EQ(engine.stencils.front(), c.stencil);
    }
}

TEST(amaInit3D, AnOpenedDeviceHasItsStatisticsOffAndTheDebugFont)
{
    RecordingEngine engine({22});
    mgRequestedMode mode;
    mode.windowWidth = 64;
    mode.windowHeight = 48;
    mode.backBufferFormat = 22;
    engine.SetRequestedMode(mode);
    // Turned on beforehand, so that finding the flag off afterwards shows that Init3D cleared it.
    engine.SetStatsFPS(true);
    amaMainController controller;
    ASSERT_TRUE(controller.Init3D(engine.window));
    EXPECT_EQ(engine.GetStatsFlags() & mgEngineDx::STATS_FPS, 0u);
    EXPECT_FALSE(engine.IsShowingStats());
    mgFontDx* font = engine.GetDebugFont();
    // Fatal, because the checks below go through the pointer.
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(mgGlobalDebugFont, font);
    EXPECT_EQ(font->GetPageSize(), 256u);
    EXPECT_EQ(font->GetFlag(), 1);
    EXPECT_EQ(font->GetPageLimit(), 3u);
    EXPECT_FALSE(engine.GetFontCtrl()->GetFlag());
}

TEST(amaInit3D, WithoutAnEngineNoDeviceOpens)
{
    // A precondition: an engine left over from another test would be found by Init3D, and the
    // result would no longer show the case without one.
    ASSERT_EQ(mgEngineDx::s_GetEngine(), nullptr);
    amaMainController controller;
    EXPECT_FALSE(controller.Init3D(9));
}
} // namespace
