/*
 * Exercises the graphics engine object without ever opening a device, along with the pixel format
 * tables and the error handler that belong to it. An engine registers itself as the global
 * instance while it exists, so the tests build one on the stack and let scope exit tear it down
 * before the next test begins. Managers appear only after CreateManagers, and their memory is
 * followed through the block counts of two numbered heaps. The last test passes hand-built reports
 * straight to the handler, first headless and then with scripted message boxes, and compares the
 * text that comes out.
 */
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"

#include <gtest/gtest.h>

namespace
{
TEST(mgEngineDx, TheEngineIsGlobalWhileItLives)
{
    // Holds only if no earlier test left an engine alive, since the pointer is shared by the whole
    // process.
    EXPECT_EQ(mgEngineDx::s_GetEngine(), nullptr);
    {
        mgEngineDx engine;
        EXPECT_EQ(mgEngineDx::s_GetEngine(), &engine);
        EXPECT_EQ(engine.GetDebugFont(), nullptr);
        EXPECT_EQ(engine.GetDraw2D(), nullptr);
    }
    EXPECT_EQ(mgEngineDx::s_GetEngine(), nullptr);
}

TEST(mgEngineDx, OnlyAWindowedFlagOfOneMeansWindowed)
{
    mgEngineDx engine;
    // The flag is compared with 1, not tested for being non-zero: 2 and -1 would both count as
    // true in a plain conversion, yet they must give false.
    const struct
    {
        int32_t flag;
        bool windowed;
    } cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flag);
        engine.SetWindowed(c.flag);
        EXPECT_EQ(engine.IsWindowed(), c.windowed);
    }
}

TEST(mgEngineDx, BeginFrameCountsFrames)
{
    mgEngineDx engine;
    EXPECT_EQ(engine.GetFrameCount(), 0u);
    // Counting needs neither a device nor managers: three calls on a fresh engine take the count
    // from 0 to 3.
    for (int i = 0; i < 3; ++i)
        engine.BeginFrame();
    EXPECT_EQ(engine.GetFrameCount(), 3u);
}
} // namespace

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Graph3D/LowLevel/mgPixelFormats.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"

namespace
{
TEST(mgEngineDx, TheTextureManagerComesWithTheManagersAndGoesWithTheEngine)
{
    constexpr int32_t kImages = 24, kMeshes = 22;
    // Both counts are taken before the engine exists, because the heaps may already hold blocks;
    // the later checks compare against these baselines, not against zero.
    const int32_t before = kxGetMem()->GetHeapBlocks(kImages);
    const int32_t meshesBefore = kxGetMem()->GetHeapBlocks(kMeshes);
    {
        mgEngineDx engine;
        EXPECT_EQ(engine.GetTextureCtrl(), nullptr);
        engine.CreateManagers();
        mgTextureCtrl* textures = engine.GetTextureCtrl();
        // A fatal check, because the pointer is dereferenced below.
        ASSERT_NE(textures, nullptr);
        engine.CreateManagers(); // once only
        EXPECT_EQ(engine.GetTextureCtrl(), textures);

        mgTextureSettings settings;
        settings.sizeScale = 0.25f;
        settings.cacheFolder = "Data\\Gfx\\TextureCache\\Low\\";
        textures->PushSettingsRecord(settings);
        // Altering the local record after the push shows that the manager keeps its own copy; had
        // it kept a reference, the folder check below would see this text.
        settings.cacheFolder = "changed after the copy";
        EXPECT_EQ(textures->GetSettings().sizeScale, 0.25f);
        EXPECT_STREQ(textures->GetSettings().cacheFolder.GetText(), "Data\\Gfx\\TextureCache\\Low\\");
        EXPECT_EQ(textures->GetSettings().minimumSize, 32u);
        // Exactly one block more, even after two CreateManagers calls; a second manager would make
        // it before + 2.
        EXPECT_EQ(kxGetMem()->GetHeapBlocks(kImages), before + 1) << "the texture manager on \"Graph images\"";
        EXPECT_EQ(kxGetMem()->GetHeapBlocks(kMeshes), meshesBefore + 1) << "the buffer manager on \"Graph meshes\"";
        EXPECT_NE(engine.GetVBCtrl(), nullptr);
    }
    // Read after the inner scope has closed, so the engine's destructor must have given back both
    // managers' blocks.
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kImages), before);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kMeshes), meshesBefore);
}

TEST(mgEngineDx, TheRequestedModeIsCopiedWholeAndGivesTheScreenSize)
{
    mgEngineDx engine;
    const mgRequestedMode& defaults = engine.GetRequestedMode();
    EXPECT_TRUE(defaults.windowed);
    EXPECT_EQ(defaults.deviceType, 2);
    EXPECT_EQ(defaults.vertexProcessing, 0x20u);
    EXPECT_EQ(defaults.minDepthBits, 16);
    EXPECT_EQ(defaults.backBufferFormat, 0u);

    mgRequestedMode mode;
    mode.windowWidth = 640;
    mode.windowHeight = 480;
    mode.fullScreenWidth = 1024;
    mode.fullScreenHeight = 768;
    mode.backBufferFormat = mgD3DFMT_X8R8G8B8;
    engine.SetRequestedMode(mode);
    // The format is stored as its plain number, so the named constant set above reads back as 22.
    EXPECT_EQ(engine.GetRequestedMode().backBufferFormat, 22u);
    int32_t w = 0, h = 0;
    // The size comes from the full-screen pair, 1024 by 768, not from the 640 by 480 window,
    // although this test never touches the windowed flag.
    engine.GetScreenSize(&w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_FALSE(engine.IsDeviceUsable()) << "no device yet";
    engine.CheckDeviceLost(); // nothing to test
    // Ready and usable are separate answers: with no device the engine is not usable, yet it still
    // reports ready after the lost-device check.
    EXPECT_TRUE(engine.IsDeviceReady());
    EXPECT_FALSE(engine.IsDeviceActive());
}

TEST(mgEngineDx, TheFrameRateSwitchTurnsTheStatisticsOnButNeverOff)
{
    mgEngineDx engine;
    EXPECT_FALSE(engine.IsShowingStats());
    engine.SetStatsFPS(true);
    EXPECT_EQ(engine.GetStatsFlags(), static_cast<uint32_t>(mgEngineDx::STATS_FPS));
    EXPECT_TRUE(engine.IsShowingStats());
    // Two states are involved: switching the rate off clears its flag bit, but the display stays
    // on until ShowStats(false) is called.
    engine.SetStatsFPS(false);
    EXPECT_EQ(engine.GetStatsFlags(), 0u);
    EXPECT_TRUE(engine.IsShowingStats());
    engine.ShowStats(false);
    EXPECT_FALSE(engine.IsShowingStats());
}

TEST(mgPixelFormats, TheTablesAreFilledAtStart)
{
    // Called before any table is read, so the checks don't rely on something else having filled
    // them.
    mgInitPixelFormats();
    // Pairs of a format id and its bits per pixel; the ids 21, 27 and 37 must give 0, so code that
    // divides by this value has to allow for that.
    const struct
    {
        int32_t id;
        uint32_t bits;
    } bits[] = {{0, 8}, {2, 16}, {3, 8}, {4, 16}, {8, 16}, {9, 24}, {10, 32}, {11, 32}, {13, 8},
                {16, 32}, {20, 32}, {21, 0}, {27, 0}, {37, 0}};
    for (const auto& c : bits)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(mgTextureFormatBits[c.id], c.bits);
    }
    // Rows of an R8G8B8 image of width w take 3w bytes; of an A4L4 image, w.
    EXPECT_EQ(100 * mgTextureFormatBits[9] / 8, 300u);
    EXPECT_EQ(100 * mgTextureFormatBits[3] / 8, 100u);

    // The masks agree with the 16 bits listed for id 4: five for red (0xF800), six for green
    // (0x7E0) and five for blue (0x1F), with none left for alpha.
    const mgTextureFormatMask& rgb565 = mgTextureFormatMasks[4];
    EXPECT_EQ(rgb565.alpha, 0u);
    EXPECT_EQ(rgb565.red, 0xF800u);
    EXPECT_EQ(rgb565.green, 0x7E0u);
    EXPECT_EQ(rgb565.blue, 0x1Fu);
    EXPECT_EQ(mgTextureFormatMasks[10].alpha, 0xFF000000u);
    EXPECT_EQ(mgTextureFormatMasks[1].green, 0xFFu); // luminance in all three colours
}
} // namespace

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/LowLevel/mgGraphErrorHandler.h"
#include "tests/support/tsMessageBoxes.h"

namespace
{
// The engine's error channels: the report always goes to the debug output; in front of a player it is
// also put in a box, captioned with the engine's name, or with the expression for an assertion. The
// traces stay on the debug output alone.
TEST(mgEngineDx, TheEngineErrorsAreShownInABoxInFrontOfAPlayer)
{
    mgEngineDx engine;
    kxErrorRegistry* registry = kxGetErrorRegistry();
    ASSERT_NE(registry, nullptr);
    const struct
    {
        uint32_t code;
        kxErrorHandler handler;
    } channels[] = {{0x80000100, mgGraphErrorHandler},
                    {0x80000105, mgGraphErrorHandler},
                    {0x80000143, mgGraphErrorHandler},
                    {0x80000144, kxErrorHandlerDebug}};
    for (const auto& c : channels)
    {
        // Zeroed first, so a lookup that fills nothing in leaves a null handler and the comparison
        // fails.
        kxErrorEntry entry{};
        // The codes have their top bit set and don't fit a positive int32_t, so they are kept
        // unsigned in the table and cast for the call.
        registry->Lookup(static_cast<int32_t>(c.code), &entry);
        EXPECT_EQ(entry.handler, c.handler) << std::hex << c.code;
    }

    kxErrorReport error(static_cast<int32_t>(0x80000105), "Init3D error", "src/mgEngineDx.cpp", 12, nullptr);
    error.Format("no mode of the list can be opened");
    // No title but an expression: the debug line then shows the code in hex, 80000100, where the
    // title would stand, and the expression makes the box an assertion box.
    kxErrorReport assertion(static_cast<int32_t>(0x80000100), nullptr, "src/mgDraw.cpp", 40, "count > 0");
    assertion.Format("nothing to draw");

    testing::internal::CaptureStderr();
    EXPECT_TRUE(mgGraphErrorHandler(&error));
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "src/mgEngineDx.cpp(12) : Init3D error ->\n no mode of the list can be opened\n")
        << "headless: the debug output and no box";

    // The scripted answers are used in order, OK for the error and Cancel for the assertion, so
    // the two handler calls must keep this sequence.
    tsMessageBoxes boxes({plID_OK, plID_CANCEL});
    testing::internal::CaptureStderr();
    EXPECT_TRUE(mgGraphErrorHandler(&error));
    EXPECT_TRUE(mgGraphErrorHandler(&assertion)) << "Cancel carries on too";
    out = testing::internal::GetCapturedStderr();
    // Searched for, not compared whole, because this capture holds the output of both reports.
    EXPECT_NE(out.find("src/mgDraw.cpp(40) : 80000100 ->\n nothing to draw\n"), std::string::npos) << out;
    // Fatal, since the checks below index both entries.
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[0].caption, mgEngineDx::s_GetEngineName());
    EXPECT_EQ(boxes.Shown()[0].text, "no mode of the list can be opened");
    EXPECT_EQ(boxes.Shown()[0].buttons, plMB_OK);
    EXPECT_EQ(boxes.Shown()[0].icon, plMB_ICONERROR);
    EXPECT_EQ(boxes.Shown()[1].caption, "Assertion failed : count > 0");
    EXPECT_EQ(boxes.Shown()[1].text, "nothing to draw");
    EXPECT_EQ(boxes.Shown()[1].buttons, plMB_RETRYCANCEL);
    EXPECT_EQ(boxes.Shown()[1].icon, plMB_ICONINFORMATION);
}
} // namespace
