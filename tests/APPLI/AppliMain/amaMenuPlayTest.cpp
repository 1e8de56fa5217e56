// The front end played in process as the program starts it (SDL offscreen, llvmpipe): the intro
// movie on the video page, skipped by a key; the home page with its looping movie; the tutorial
// button clicked at its centre through the window, which shows the loading page and loads the demo
// mission behind it with the loading thread started and stopped.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "PLATFORM/Window/plWindow.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewMenu/vmMenuInterface.h"
#include "VIEW/ViewMenu/vmPageHome.h"
#include "VIEW/ViewMenu/vmPageLoading.h"
#include "VIEW/ViewMenu/vmPageVideo.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"
#include "tests/support/tsGameFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class amaMenuPlay : public tsGameFixture
{
};

TEST_F(amaMenuPlay, TheIntroSkippedByAKeyLeadsHomeWhoseTutorialButtonLoadsTheDemo)
{
    amaMainApplication application;
    const char* argv[] = {"brigade"};
    ASSERT_TRUE(application.Startup(1, argv, plSW_SHOWNORMAL, 20)) << application.GetStartupError();
    amaMainController* controller = application.GetController();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    ASSERT_TRUE(controller && engine && engine->HasDevice());
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    auto frame = [&] {
        controller->Frame();
        plKeyBatch::Dispatch();
    };
    vwMainInterface* main = vwMainInterface::s_GetInstance();
    vwStateManager* states = main->GetStateManager();
    vmMenuInterface* menu = main->GetMenuInterface();
    const auto page = [&] { return std::string(states->GetPage().GetText()); };

    // The intro plays until a key.
    ASSERT_EQ(page(), "PAGE_VIDEO");
    ASSERT_NE(menu->GetVideoPage()->GetMovie(), nullptr) << "the intro movie";
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(page(), "PAGE_VIDEO") << "the intro plays on";
    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_SPACE, true}, {SDL_SCANCODE_SPACE, false}}));
    for (int i = 0; i < 50 && page() != "PAGE_HOME"; ++i)
        frame();
    ASSERT_EQ(page(), "PAGE_HOME");
    EXPECT_TRUE(menu->GetHomePage()->IsActive());
    EXPECT_NE(menu->GetHomePage()->GetMovie(), nullptr) << "the menu movie";
    EXPECT_EQ(menu->GetVideoPage()->GetMovie(), nullptr);

    // The tutorial button, once the fade is over.
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    for (int i = 0; i < 300 && display->GetFadeRemaining() > 0.0f; ++i)
        frame();
    const moWidget* tutorial = moWidgetManager::s_Get()->FindWidget("BUT_MH_TUTO");
    ASSERT_TRUE(tutorial && tutorial->IsVisible() && tutorial->IsEnabled());
    const int32_t x = int32_t(tutorial->GetX() + tutorial->GetWidth() / 2);
    const int32_t y = int32_t(tutorial->GetY() + tutorial->GetHeight() / 2);
    const uint32_t threads = vmPageLoading::s_GetStartCount();
    ASSERT_TRUE(input.QueueMouseMove(x, y));
    for (int i = 0; i < 3; ++i)
        frame();
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, x, y));
    for (int i = 0; i < 200 && main->GetMode() != vwMainInterface::MODE_GAME; ++i)
        frame();
    ASSERT_EQ(main->GetMode(), vwMainInterface::MODE_GAME) << "the demo loaded";
    EXPECT_NE(std::string(controller->GetWorldManager()->GetMission().GetText()).find("mission_demo"), std::string::npos);
    EXPECT_GT(vmPageLoading::s_GetStartCount(), threads) << "the loading page's thread ran";
    EXPECT_FALSE(vmPageLoading::s_IsLoadingThreadRunning()) << "and ended with the load";
    EXPECT_FALSE(menu->GetHomePage()->IsActive());
    EXPECT_EQ(menu->GetHomePage()->GetMovie(), nullptr) << "leaving home destroys its movie";
    for (int i = 0; i < 10; ++i)
        frame();
}
} // namespace
