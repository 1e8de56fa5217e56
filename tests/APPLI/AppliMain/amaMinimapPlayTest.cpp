// The minimap on the demo level, played in process as "brigade -load mission_demo.level" plays it
// (640 x 480, llvmpipe), through the real window loop (SDL mouse events dispatched as the game's
// message loop does, then the controller's frame), the frames read back with the engine's capture:
// the minimap shows the level's picture (grass, the house's roof), a dot in a unit colour at each
// unit of the demo station and the yellow outline of the camera's view; a click on it moves the play
// camera to look at the clicked place.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
int R(uint32_t c) { return int((c >> 16) & 0xFF); }
int G(uint32_t c) { return int((c >> 8) & 0xFF); }
int B(uint32_t c) { return int(c & 0xFF); }
} // namespace

class amaMinimapPlay : public amaPlayFixture
{
protected:
    // The screen pixel of a world point on the minimap.
    void ToScreen(float x, float y, int32_t& sx, int32_t& sy) const
    {
        float u = 0.0f, v = 0.0f;
        view->WorldToMap(x, y, u, v);
        sx = int32_t(std::floor(view->GetWidget()->GetScreenX() + u));
        sy = int32_t(std::floor(view->GetWidget()->GetScreenY() + v));
    }

    vpMinimapRenderView* view = nullptr;
};

TEST_F(amaMinimapPlay, TheMinimapShowsTheLevelTheUnitsAndTheViewAndAClickMovesTheCamera)
{
    amaMainApplication application;
    ASSERT_TRUE(Start(application));
    Turn(30);
    BackToPlay(*controller);
    Turn(10);
    vpPanelGame* game = vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetPanelGame();
    ASSERT_TRUE(game->GetMinimap()->IsActive());
    view = game->GetMinimapView();
    ASSERT_TRUE(view->HasMinimap()) << "the demo mission names its minimap picture";
    ASSERT_NE(view->GetWidget(), nullptr);
    ASSERT_TRUE(view->GetWidget()->IsVisibleInTree());
    EXPECT_FLOAT_EQ(view->GetSide(), 10000.0f) << "100 x 100 cells";

    // The crew's attack pings mark the fire right by them: markers are drawn over the units.
    view->RemoveAllFocus();
    const amaPlayShot shot = Capture();
    ASSERT_GT(shot.width, 0);
    int32_t x = 0, y = 0;
    // Grass in the level's north-west, the roof of the house in the north-east.
    ToScreen(2050.0f, 8050.0f, x, y);
    const uint32_t grass = shot.At(x, y);
    EXPECT_TRUE(G(grass) > R(grass) + 20 && G(grass) > B(grass) + 20) << std::hex << grass;
    ToScreen(7600.0f, 6800.0f, x, y);
    const uint32_t roof = shot.At(x, y);
    EXPECT_TRUE(R(roof) > G(roof) + 40 && R(roof) > B(roof) + 40) << std::hex << roof;

    // A dot in an own unit's colour (idle green, busy yellow-orange, or their blinking darker looks)
    // at each unit of the level that is on the ground.
    swSimuManager* simu = controller->GetWorldManager()->GetSimuManager();
    int32_t dots = 0;
    for (const sacCoSimuActor* actor : simu->GetActorManager()->GetSimulatedActors())
    {
        const weEntity* entity = actor ? actor->GetEntity() : nullptr;
        const auto* unit = entity ? static_cast<const sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
        const auto* position =
            entity ? static_cast<const sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
        const auto* capacity =
            entity ? static_cast<const sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
        if (!unit || !position || unit->IsFakeUnit() || actor->GetVitalState() == 4 ||
            (capacity && capacity->GetUnitSet() && capacity->GetUnitSet()->IsEmbarked()))
            continue;
        sbSPosition pose;
        position->GetGraphicPosition(pose);
        if (pose.position.x < 0.0f || pose.position.y < 0.0f || pose.position.x > 10000.0f || pose.position.y > 10000.0f)
            continue; // not arrived yet
        ToScreen(pose.position.x, pose.position.y, x, y);
        // Neighbours' dots overlap (the crew stands 2.5 m apart, under 4 pixels): a unit colour within
        // two pixels.
        bool coloured = false;
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx)
            {
                const uint32_t c = shot.At(x + dx, y + dy);
                const bool green = G(c) > 100 && R(c) < 60 && B(c) < 60;
                const bool orange = R(c) > 100 && G(c) > 40 && B(c) < 60 && R(c) > G(c);
                coloured = coloured || green || orange;
            }
        EXPECT_TRUE(coloured) << "unit " << entity->GetUID() << " at " << x << ", " << y;
        ++dots;
    }
    EXPECT_GE(dots, 2) << "the demo station's crew";

    // The camera's view: a yellow outline inside the minimap.
    int32_t yellow = 0;
    const moWidget* widget = view->GetWidget();
    for (int32_t py = int32_t(widget->GetY()); py <= int32_t(widget->GetY() + widget->GetHeight()); ++py)
        for (int32_t px = int32_t(widget->GetX()); px <= int32_t(widget->GetX() + widget->GetWidth()); ++px)
        {
            const uint32_t c = shot.At(px, py);
            yellow += R(c) > 200 && G(c) > 200 && B(c) < 90;
        }
    EXPECT_GT(yellow, 20);

    // A click on the minimap's south-west quarter: the play camera looks there.
    v3CameraManager* cameras = v3CameraManager::s_GetInstance();
    ASSERT_EQ(cameras->GetCurrentIndex(), v3CameraManager::PLAY_INDEX);
    const mmPnt3<float> before = cameras->GetCurrentCamera()->GetCamera()->target;
    ToScreen(3000.0f, 3000.0f, x, y);
    input->QueueMouseMove(x - 1, y);
    input->QueueMouseMove(x, y);
    Turn();
    input->QueueButton(SDL_BUTTON_LEFT, true, x, y);
    input->QueueButton(SDL_BUTTON_LEFT, false, x, y);
    Turn(60);
    const mmPnt3<float> after = cameras->GetCurrentCamera()->GetCamera()->target;
    const float was = std::hypot(before.x - 3000.0f, before.y - 3000.0f);
    const float now = std::hypot(after.x - 3000.0f, after.y - 3000.0f);
    EXPECT_GT(was, 2000.0f) << "the start camera looks at the house";
    EXPECT_LT(now, 600.0f) << "the camera looks at the clicked place (" << after.x << ", " << after.y << ")";

    // The fire layer: an opaque texel at each burning point of the house, which turns with the map.
    const auto burning = [&] {
        std::vector<uint32_t> opaque; // row * width + column
        mgTextureDx* layer = view->GetFireLayer().get();
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        if (!layer || !layer->LockSurface(0, bits, pitch, desc, pl3DLOCK_READONLY))
            return opaque;
        for (uint32_t row = 0; row < desc.height; ++row)
            for (uint32_t column = 0; column < desc.width; ++column)
                if (static_cast<const uint32_t*>(bits)[size_t(row) * (pitch / 4) + column] >> 24 == 0xFF)
                    opaque.push_back(row * desc.width + column);
        layer->UnlockSurface();
        return opaque;
    };
    controller->GetWorldManager()->SetPause(true); // the fire stays as it is
    Turn(2);
    const std::vector<uint32_t> north = burning();
    EXPECT_FALSE(north.empty()) << "the house burns";
    const int32_t orientation = view->GetOrientation();
    view->SetLevel(view->GetSide(), view->GetSide(), (orientation + 1) % 4);
    Turn(2);
    const std::vector<uint32_t> turned = burning();
    EXPECT_FALSE(turned.empty());
    EXPECT_NE(turned, north) << "the layer is filled again for the turned map";
    view->SetLevel(view->GetSide(), view->GetSide(), orientation);
    Turn(2);
    EXPECT_EQ(burning(), north);
    controller->GetWorldManager()->SetPause(false);
}
