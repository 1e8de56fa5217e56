// The station page's turning model on the real device, over the game's own unit list, class files
// and models: a fireman plays his fourth animation, the truck stands still, and the view is drawn
// inside its widget.
#include "VIEW/ViewMenu/vmPageStation.h"

#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/OverlayWidget/moSceneGraphView.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "PLATFORM/System/plFileSystem.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgDrawDeviceFixture.h"

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;
constexpr uint32_t kClear = 0x102030;

class vmPageStationDraw : public mgDrawDevice
{
protected:
    void SetUp() override
    {
        mgDrawDevice::SetUp();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        char folder[] = "/tmp/vmstation_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
        m_previous = fs::current_path();
        fs::current_path(m_folder);
        // The shipped data seen from the test's own folder.
        fs::create_directories("Data");
        for (const auto& entry : fs::directory_iterator(BRIGADE_DATA_FOLDER))
            fs::create_directory_symlink(entry.path(), fs::path("Data") / entry.path().filename());
        plFlushDirectoryCache();
        wbGlobalSettings::s_Create()->Register("Country", "_us");
    }
    void TearDown() override
    {
        page.reset();
        manager.Shutdown();
        mgDrawDevice::TearDown();
        game.reset();
        wbGlobalSettings::s_Destroy();
        std::error_code ec;
        fs::current_path(m_previous, ec);
        fs::remove_all(m_folder, ec);
    }
    bool OpenOverlay()
    {
        if (!Open(480, 360))
            return false;
        game = std::make_shared<shdVN2Loader>(m_engine->GetDispDev(), kxString(""));
        m_engine->GetEngineBank()->GetShaderBank().AddLoader(game);
        manager.Init();
        return manager.GetGraphicCtrl()->CreateVertexBuffer();
    }
    moWidget* Make(const char* name, float x, float y, float width, float height)
    {
        moWidget* widget = manager.GetWidget(manager.CreateWidget(manager.GetRoot()));
        widget->SetName(name);
        widget->SetVisibleEnabled(true);
        widget->SetSize(width, height);
        widget->Move(x, y, false);
        return widget;
    }
    std::vector<uint32_t> Frame()
    {
        Clear(0xFF000000 | kClear);
        m_engine->GetDevice()->BeginScene();
        manager.Update();
        manager.Render();
        m_engine->GetDevice()->EndScene();
        return Read();
    }

    moWidgetManager manager;
    std::shared_ptr<shdVN2Loader> game;
    std::unique_ptr<vmPageStation> page = std::make_unique<vmPageStation>();
    fs::path m_folder, m_previous;
};
} // namespace

TEST_F(vmPageStationDraw, AFiremanPlaysHisFourthAnimationAndTheTruckStandsStill)
{
    ASSERT_TRUE(OpenOverlay());
    Make("REN_ST_UNIT_VIEW", 40, 30, 400, 300);
    ASSERT_TRUE(page->Build());
    ASSERT_EQ(page->GetUnitNames().size(), 2u);
    EXPECT_FALSE(manager.FindWidget("REN_ST_UNIT_VIEW")->IsVisible()) << "no unit chosen yet";

    page->ShowUnit(page->GetUnitNames()[0]); // the fireman
    moSceneGraphView* view = page->GetModelView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetActor(), nullptr) << "the fireman's model loads";
    EXPECT_FALSE(view->IsVehicle());
    EXPECT_STREQ(view->GetAnimFile().GetText(), "Data/Gfx/Anim/Fireman/fm_wait1.anim");
    EXPECT_NE(view->GetActor()->GetPlaylist(), nullptr) << "his fourth animation plays";
    EXPECT_TRUE(manager.FindWidget("REN_ST_UNIT_VIEW")->IsVisible());
    Frame();
    const std::vector<uint32_t> pixels = Frame();
    int drawn = 0;
    for (int32_t y = 30; y < 330; ++y)
        for (int32_t x = 40; x < 440; ++x)
            drawn += At(pixels, x, y) != kClear;
    EXPECT_GT(drawn, 400) << "the model is drawn inside its widget";

    page->ShowUnit(page->GetUnitNames()[1]); // the truck
    view = page->GetModelView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetActor(), nullptr) << "the truck's model loads";
    EXPECT_EQ(view->GetActor()->GetPlaylist(), nullptr) << "a vehicle stands still";

    page->Release();
    EXPECT_EQ(page->GetModelView(), nullptr);
    EXPECT_FALSE(manager.FindWidget("REN_ST_UNIT_VIEW")->IsVisible());
}
