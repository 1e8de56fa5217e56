// The station page's turning model on the real device, over the game's own unit list, class files
// and models: the model is told from the view's background by the pixels its own absence changes;
// the fireman is drawn lit, inside his view, and moves with his fourth animation as the clock runs;
// the truck is drawn and stands still; a widget drawn before the view beside it stays drawn; a light
// of the model that casts shadows has its shadow map rendered each time the view is drawn.
#include "VIEW/ViewMenu/vmPageStation.h"

#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMap.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "KXLIB/OverlayWidget/moSceneGraphView.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "PLATFORM/System/plFileSystem.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgDrawDeviceFixture.h"

#include <algorithm>
#include <cstdlib>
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
    moWidget* Make(const char* name, float x, float y, float width, float height, int32_t type = moWidget::TYPE_WIDGET)
    {
        moWidget* widget = manager.GetWidget(manager.CreateOfType(type, manager.GetRoot()));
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

// Pixels inside the rectangle that differ between two frames by more than the tolerance per channel.
int32_t Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1, int32_t width, int tolerance)
{
    int32_t changed = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
        {
            const uint32_t p = a[size_t(y) * width + x], q = b[size_t(y) * width + x];
            for (int shift : {0, 8, 16})
                if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > tolerance)
                {
                    ++changed;
                    break;
                }
        }
    return changed;
}

TEST_F(vmPageStationDraw, AFiremanIsDrawnLitAndMovesWithHisFourthAnimationAndTheTruckStandsStill)
{
    ASSERT_TRUE(OpenOverlay());
    // A widget beside the view, drawn before it: the view's scene must not take it away.
    moWidget* beside = Make("WID_BESIDE", 4, 30, 32, 32);
    beside->SetBackColor(200, 40, 40, 255);
    Make("REN_ST_UNIT_VIEW", 40, 30, 400, 300, moWidget::TYPE_RENDER);
    ASSERT_TRUE(page->Build());
    ASSERT_EQ(page->GetUnitNames().size(), 2u);
    EXPECT_FALSE(manager.FindWidget("REN_ST_UNIT_VIEW")->IsVisible()) << "no unit chosen yet";
    const std::vector<uint32_t> empty = Frame();
    beside->SetVisible(false);
    EXPECT_GT(Changed(empty, Frame(), 4, 30, 36, 62, 480, 24), 200) << "the widget beside the view is drawn";
    beside->SetVisible(true);

    page->ShowUnit(page->GetUnitNames()[0]); // the fireman
    moSceneGraphView* view = page->GetModelView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetActor(), nullptr) << "the fireman's model loads";
    EXPECT_FALSE(view->IsVehicle());
    EXPECT_STREQ(view->GetAnimFile().GetText(), "Data/Gfx/Anim/Fireman/fm_attack_down.anim"); // his first hose posture
    EXPECT_NE(view->GetActor()->GetPlaylist(), nullptr) << "his fourth animation plays";
    EXPECT_TRUE(manager.FindWidget("REN_ST_UNIT_VIEW")->IsVisible());
    Frame(); // the first frame advances the motion by 0
    const std::vector<uint32_t> shown = Frame();
    view->GetActor()->Hide();
    const std::vector<uint32_t> without = Frame();
    view->GetActor()->Show();
    // The model: what its absence changes, inside the view only.
    int32_t model = 0, lit = 0;
    for (int32_t y = 0; y < 360; ++y)
        for (int32_t x = 0; x < 480; ++x)
        {
            if (Changed(shown, without, x, y, x + 1, y + 1, 480, 24) == 0)
                continue;
            const bool inside = x >= 40 && x < 440 && y >= 30 && y < 330;
            EXPECT_TRUE(inside) << "the model drawn outside its view at " << x << ", " << y;
            if (!inside)
                return;
            ++model;
            const uint32_t p = At(shown, x, y);
            lit += std::max({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF}) > 60 ? 1 : 0;
        }
    EXPECT_GT(model, 400 * 300 / 50) << "the fireman is drawn in his view";
    EXPECT_GT(lit, model / 3) << "the fireman is lit, not a dark shape";
    EXPECT_EQ(Changed(empty, without, 40, 30, 440, 330, 480, 0), 0) << "the view has no background of its own";
    EXPECT_EQ(Changed(empty, shown, 4, 30, 36, 62, 480, 0), 0) << "the widget beside the view stays drawn";
    // Half a second later the motion has moved him.
    m_clock.now += 500;
    const std::vector<uint32_t> later = Frame();
    EXPECT_FLOAT_EQ(view->GetLastStep(), 500.0f);
    EXPECT_GT(Changed(shown, later, 40, 30, 440, 330, 480, 8), 20) << "the fireman moves with his animation";

    page->ShowUnit(page->GetUnitNames()[1]); // the truck
    view = page->GetModelView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetActor(), nullptr) << "the truck's model loads";
    EXPECT_EQ(view->GetActor()->GetPlaylist(), nullptr) << "a vehicle stands still";
    Frame();
    const std::vector<uint32_t> truck = Frame();
    view->GetActor()->Hide();
    const std::vector<uint32_t> noTruck = Frame();
    view->GetActor()->Show();
    EXPECT_GT(Changed(truck, noTruck, 40, 30, 440, 330, 480, 24), 400 * 300 / 50) << "the truck is drawn in its view";
    m_clock.now += 500;
    EXPECT_EQ(Changed(truck, Frame(), 40, 30, 440, 330, 480, 0), 0) << "the truck stands still";

    page->Release();
    EXPECT_EQ(page->GetModelView(), nullptr);
    EXPECT_FALSE(manager.FindWidget("REN_ST_UNIT_VIEW")->IsVisible());
}

// The shipped fireman's view lit by a light that casts shadows (his model has none: the view's own
// light on its camera, given a cone and a range and aimed at him): each frame of the page draws the
// light's shadow map, and the fireman is still drawn.
TEST_F(vmPageStationDraw, EachFrameOfTheUnitViewRendersTheShadowMapOfALightThatCastsShadows)
{
    ASSERT_TRUE(OpenOverlay());
    ASSERT_TRUE(m_engine->GetShadowMapCtrl() && m_engine->GetShadowMapCtrl()->IsSupported());
    Make("REN_ST_UNIT_VIEW", 40, 30, 400, 300, moWidget::TYPE_RENDER);
    ASSERT_TRUE(page->Build());
    page->ShowUnit(page->GetUnitNames()[0]); // the fireman
    moSceneGraphView* view = page->GetModelView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetActor(), nullptr);
    ASSERT_EQ(view->GetLights().size(), 1u);
    Frame();
    Frame();
    EXPECT_EQ(view->GetShadowRenders(), 0u) << "the view's own light casts no shadow";

    auto* lamp = static_cast<sgLight*>(view->GetLights()[0]);
    lamp->SetTarget(view->GetTarget());
    lgtLight& light = *lamp->GetLight();
    light.SetRange(view->GetModelSize() * 20.0f);
    light.m_outerAngle = 60.0f;
    light.SetCastShadow(true);
    const std::vector<uint32_t> shadowed = Frame();
    EXPECT_EQ(view->GetShadowRenders(), 1u) << "the page's frame draws the map";
    ASSERT_NE(light.GetShadowMap(), nullptr);
    EXPECT_EQ(light.GetShadowMap()->GetWidth(), 1024);
    Frame();
    EXPECT_EQ(view->GetShadowRenders(), 2u) << "and again at the next frame";
    int32_t drawn = 0;
    for (int32_t y = 30; y < 330; ++y)
        for (int32_t x = 40; x < 440; ++x)
            drawn += At(shadowed, x, y) != kClear;
    EXPECT_GT(drawn, 400 * 300 / 50) << "the fireman is still drawn with his shadow";
}
