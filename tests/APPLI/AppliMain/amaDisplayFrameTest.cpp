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
