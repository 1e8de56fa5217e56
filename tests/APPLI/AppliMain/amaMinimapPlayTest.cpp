// The minimap on the demo level, played in process as "brigade -load mission_demo.level" plays it
// (640 x 480, llvmpipe), through the real window loop (SDL mouse events dispatched as the game's
// message loop does, then the controller's frame), the frames read back with the engine's capture:
// the minimap shows the level's picture (grass, the house's roof), a dot in a unit colour at each
// unit of the demo station and the yellow outline of the camera's view; a click on it moves the play
// camera to look at the clicked place. Units not in the level yet (a reinforcement on its way waits
// hidden at the world's origin) leave no mark, and a victim's mark shows only while its figure does.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Motion/motController.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbHiddenEntities.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
int R(uint32_t c) { return int((c >> 16) & 0xFF); }
int G(uint32_t c) { return int((c >> 8) & 0xFF); }
int B(uint32_t c) { return int(c & 0xFF); }

// A visibility track held at one value.
class FixedVisibility : public motController
{
public:
    explicit FixedVisibility(float value) : motController(motCONTROLLER_VISIBILITY), m_value(value) {}
    void Eval(bool) override {}
    bool IsUVXForm() const override { return false; }
    float GetStartFrame() const override { return 0.0f; }
    float GetEndFrame() const override { return 0.0f; }
    float GetValue() const override { return m_value; }

private:
    float m_value;
};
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
            (capacity && capacity->GetUnitSet() && capacity->GetUnitSet()->IsEmbarked()) ||
            simu->GetHiddenEntities().IsHidden(entity->GetUID()))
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

TEST_F(amaMinimapPlay, UnitsNotInTheLevelYetLeaveNoMarkAndAVictimShowsOnlyWhileItsFigureDoes)
{
    amaMainApplication application;
    ASSERT_TRUE(Start(application));
    Turn(30);
    BackToPlay(*controller);
    Turn(10);
    vpPanelGame* game = vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetPanelGame();
    view = game->GetMinimapView();
    ASSERT_TRUE(view->HasMinimap());
    view->RemoveAllFocus();
    const moWidget* widget = view->GetWidget();
    const int32_t left = int32_t(widget->GetScreenX()), top = int32_t(widget->GetScreenY());
    const int32_t right = left + int32_t(widget->GetWidth()), bottom = top + int32_t(widget->GetHeight());
    // The pixels of a mark (a black square of 5 pixels around a coloured one) centred at (x, y),
    // within the minimap: pure black, or a unit's or a victim's colour.
    const auto marked = [&](const amaPlayShot& shot, int32_t x, int32_t y) {
        int32_t count = 0;
        for (int32_t py = std::max(y - 4, top); py <= std::min(y + 4, bottom); ++py)
            for (int32_t px = std::max(x - 4, left); px <= std::min(x + 4, right); ++px)
            {
                const uint32_t c = shot.At(px, py);
                const bool black = R(c) < 16 && G(c) < 16 && B(c) < 16;
                const bool green = G(c) > 100 && R(c) < 60 && B(c) < 60;
                const bool orange = R(c) > 100 && G(c) > 40 && B(c) < 60 && R(c) > G(c);
                const bool white = R(c) > 110 && std::abs(R(c) - G(c)) < 12 && std::abs(G(c) - B(c)) < 12;
                count += black || green || orange || white;
            }
        return count;
    };

    // The mission has just begun: the units of the stations still on their way are out of the level,
    // hidden where they were made. No mark where they wait, nor in the corner the origin maps to.
    swSimuManager* simu = controller->GetWorldManager()->GetSimuManager();
    controller->GetWorldManager()->SetPause(true);
    Turn(2);
    std::vector<const weEntity*> waiting;
    for (const sacCoSimuActor* actor : simu->GetActorManager()->GetSimulatedActors())
    {
        const weEntity* entity = actor ? actor->GetEntity() : nullptr;
        if (entity && entity->GetComponent(weCOMP_SAC_UNIT) && simu->GetHiddenEntities().IsHidden(entity->GetUID()))
            waiting.push_back(entity);
    }
    ASSERT_FALSE(waiting.empty()) << "a station's units wait for their station";
    const amaPlayShot start = Capture();
    ASSERT_GT(start.width, 0);
    int32_t x = 0, y = 0;
    for (const weEntity* entity : waiting)
    {
        sbSPosition pose;
        static_cast<const sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetGraphicPosition(pose);
        ToScreen(pose.position.x, pose.position.y, x, y);
        SCOPED_TRACE(testing::Message() << "unit " << entity->GetUID() << " at " << pose.position.x << ", "
                                        << pose.position.y << ": pixel " << x << ", " << y);
        EXPECT_EQ(marked(start, std::clamp(x, left, right), std::clamp(y, top, bottom)), 0);
    }
    ToScreen(0.0f, 0.0f, x, y);
    EXPECT_EQ(marked(start, x, y), 0) << "nothing at the world's origin";

    // A shocked civilian on the grass of the level's north-west.
    auto civilian = std::make_unique<weEntity>();
    civilian->SetType(sbENTITY_CIVIL);
    civilian->SetGroup(2);
    ASSERT_TRUE(civilian->AssignUID("minimap_victim"));
    simu->CreateComponents(civilian.get(), civilian->GetPropertySet());
    auto* position = static_cast<sbCoEntityPosition*>(civilian->GetComponent(weCOMP_SB_ENTITY_POSITION));
    auto* civil = static_cast<sacCoCivil*>(civilian->GetComponent(weCOMP_SAC_CIVIL));
    ASSERT_TRUE(position && civil);
    sbSPosition pose;
    pose.x = 2050.0f;
    pose.y = 8050.0f;
    pose.position = mmPnt3<float>(pose.x, pose.y, 0.0f);
    auto figure = std::make_unique<sgGraphic>();
    position->AttachNode(figure.get()); // the figure drawn where the simulation places it
    position->Place(pose);
    simu->OnEntityEnterLevel(0, civilian.get());
    civil->SetVitalState(sacVITAL_SHOCKED);
    ToScreen(pose.x, pose.y, x, y);

    struct Case
    {
        const char* what;
        bool hidden;
        float visibility; // below 0: no visibility track
        bool drawn;
    } cases[] = {
        {"shown", false, -1.0f, true},
        {"hidden", true, -1.0f, false},
        {"faded to 0.5", false, 0.5f, false},
        {"faded to 0.2", false, 0.2f, false},
        {"faded in to 0.6", false, 0.6f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.hidden)
            figure->Hide();
        else
            figure->Show();
        if (c.visibility >= 0.0f)
            figure->SetController(std::make_shared<FixedVisibility>(c.visibility));
        else
            figure->ClearController();
        figure->EvalController();
        const amaPlayShot shot = Capture();
        ASSERT_GT(shot.width, 0);
        const uint32_t centre = shot.At(x, y);
        if (c.drawn)
        {
            EXPECT_GE(marked(shot, x, y), 20) << "the victim's mark";
            EXPECT_TRUE(R(centre) > 110 && R(centre) == G(centre) && G(centre) == B(centre)) << std::hex << centre;
        }
        else
            EXPECT_EQ(marked(shot, x, y), 0) << std::hex << centre;
    }

    simu->OnEntityLeaveLevel(0, civilian.get());
    position->AttachNode(nullptr);
    simu->DestroyComponents(civilian.get());
    controller->GetWorldManager()->SetPause(false);
}
