// The game started in process on the demo level, as "brigade -load mission_demo.level" starts it on
// a headless device, plays a hundred frames: each is drawn by the world display through its render
// passes, and nothing is reported on the failure, warning, assertion or file channels.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Window/plWindow.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsGameFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The game's data in a fresh working folder (the shared game fixture); the library's report channels
// are registered again after, as the application's start changed them.
class amaDisplayFrame : public tsGameFixture
{
protected:
    void TearDown() override
    {
        tsGameFixture::TearDown();
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    }
};

TEST_F(amaDisplayFrame, TheDemoLevelPlaysAHundredFramesThroughTheDisplaysPasses)
{
    // The device set to report no pixel shader (its own is 2.0): the fixed-function frame.
    pl3DInterface::SetShaderVersionsOverride(0, 0);
    {
        amaMainApplication application;
        const char* argv[] = {"brigade", "-load", "mission_demo.level"};
        ASSERT_TRUE(application.Startup(3, argv, plSW_SHOWNORMAL, 20)) << application.GetStartupError();
        amaMainController* controller = application.GetController();
        ASSERT_NE(controller, nullptr);
        dwDisplayManager* display = dwDisplayManager::s_GetInstance();
        ASSERT_NE(display, nullptr);
        mgEngineDx* engine = mgEngineDx::s_GetEngine();
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(engine->HasDevice());

        kxErrorCapture capture({kxERR_FAILED, kxERR_WARNING, kxERR_ASSERT, static_cast<int32_t>(0x80000021),
                                static_cast<int32_t>(0x80000022), static_cast<int32_t>(0x80000024),
                                static_cast<int32_t>(0x80000025), static_cast<int32_t>(0x80000026)});
        const uint32_t framesBefore = engine->GetFrameCount();
        for (int frame = 0; frame < 100; ++frame)
            controller->Frame();
        EXPECT_GE(engine->GetFrameCount() - framesBefore, 100u) << "every frame begun by the display";

        // The device reports no pixel shader: the passes draw into the back buffer, without glow.
        std::vector<std::string> names;
        for (const sgRenderPass& pass : display->GetRenderPasses())
        {
            names.push_back(pass.name);
            EXPECT_EQ(pass.renderTarget, nullptr) << pass.name;
        }
        EXPECT_EQ(names, (std::vector<std::string>{"OPACITY pass", "ALPHA pass", "FIRE BLEND pass", "ADDITIVE pass"}));
        EXPECT_EQ(display->GetPassBuildCount(), 1u) << "built once, then kept";
        for (const kxCapturedReport& report : capture.Reports())
            if (report.code != kxERR_TRACE && report.code != kxERR_WARNING_SILENT)
                ADD_FAILURE() << report.code << ": " << report.text;
    }
    pl3DInterface::ClearOverrides();
}
} // namespace

namespace
{
double MeanBrightness(const tsGameFixture::CapturedFrame& frame)
{
    double sum = 0.0;
    for (uint8_t b : frame.bgr)
        sum += b;
    return frame.bgr.empty() ? 0.0 : sum / double(frame.bgr.size());
}

// A save loaded in play comes in from black: the frame drawn right after the load, before the play
// state's fade-in from black begins, is black (it showed the level at full brightness), and the level
// shows whole after the fade.
TEST_F(amaDisplayFrame, ASavedGameComesInFromBlackWithoutAFrameAtFullBrightness)
{
    amaMainApplication application;
    const char* argv[] = {"brigade", "-load", "mission_demo.level"};
    ASSERT_TRUE(application.Startup(3, argv, plSW_SHOWNORMAL, 20)) << application.GetStartupError();
    amaMainController* controller = application.GetController();
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    ASSERT_TRUE(controller && display);
    for (int frame = 0; frame < 60; ++frame)
        controller->Frame();
    BackToPlay(*controller);
    const double level = MeanBrightness(CaptureFrame(*controller));
    ASSERT_GT(level, 40.0) << "the level in play is not dark";
    ASSERT_TRUE(controller->SaveGame("Save\\Flash"));

    ASSERT_TRUE(controller->LoadSaveGame("Save\\Flash"));
    // The first frame after the load is drawn before the loaded mission reaches the play state, whose
    // entry fades it in from black: it is black too.
    const double first = MeanBrightness(CaptureFrame(*controller));
    std::printf("the first frame after the load: mean brightness %.1f (%.1f in play)\n", first, level);
    EXPECT_LT(first, 2.0) << "no frame at full brightness before the fade-in";
    for (int frame = 0; frame < 5; ++frame)
        controller->Frame();
    BackToPlay(*controller);
    EXPECT_NEAR(MeanBrightness(CaptureFrame(*controller)), level, level * 0.2) << "in, the level shows whole";
}
} // namespace

namespace
{
// The game started, played and shut down twice in one process, with the game shaders' effects (pixel
// shader 2.0) and without (none): the second start draws its frames on textures of its own, never
// on one the first game freed (under ASan a use of freed memory ends the test).
TEST_F(amaDisplayFrame, TheGameStartsAndStopsTwiceInOneProcess)
{
    for (const bool fixedFunction : {false, true})
    {
        SCOPED_TRACE(fixedFunction ? "no pixel shader" : "pixel shader 2.0");
        pl3DInterface::ClearOverrides();
        if (fixedFunction)
            pl3DInterface::SetShaderVersionsOverride(0, 0);
        for (int start = 0; start < 2; ++start)
        {
            SCOPED_TRACE(start);
            amaMainApplication application;
            const char* argv[] = {"brigade", "-load", "mission_demo.level"};
            ASSERT_TRUE(application.Startup(3, argv, plSW_SHOWNORMAL, 20)) << application.GetStartupError();
            amaMainController* controller = application.GetController();
            ASSERT_NE(controller, nullptr);
            for (int frame = 0; frame < 30; ++frame)
                controller->Frame();
            BackToPlay(*controller);
            EXPECT_GT(MeanBrightness(CaptureFrame(*controller)), 40.0) << "the level is drawn";
        }
    }
    pl3DInterface::ClearOverrides();
}
} // namespace
