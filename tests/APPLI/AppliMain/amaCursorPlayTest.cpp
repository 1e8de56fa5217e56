// The player's mouse and keys on the demo level, played in process as "brigade -load
// mission_demo.level" plays it (640 x 480, llvmpipe), through the real window loop: SDL mouse and key
// events are taken, translated and dispatched as the game's message loop does, then the controller's
// frame runs. The run is seeded, so that it is the same each time. Once the station's crew got out of
// its truck and was walked clear of it (around the truck no box takes them without it), and the
// demo's early win was put aside: a box dragged over the firemen selects
// exactly them (the services' list, the display's highlighter and the selection markers drawn at
// their feet); Ctrl+1 stores them and 1 recalls them; over open ground the pointer shows the move
// image, and a right click sends one "CmdMoveTo" for them (in network mode only through the command
// stream), and alone walks them to the clicked point; a click on the truck selects it alone.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayUnit/duWaterWall.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "DISPLAY/DisplayWorld/dwMouseCursor.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCanon.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewPanel/vpActionInteractor.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPanelAction.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "KXLIB/script/mscEngineNatives.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/ViewPanel/vpPageBriefing.h"
#include "VIEW/ViewPanel/vpPageScoring.h"
#include "VIEW/ViewPanel/vpPageStory.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t SEED = 20261215;

std::vector<std::vector<uint8_t>> g_sent; // the command stream's messages in network mode

void OnSend(kxStreamIO* stream)
{
    auto* bin = static_cast<kxStreamBin*>(stream);
    g_sent.emplace_back(bin->GetBuffer(), bin->GetBuffer() + bin->GetPosition());
}
} // namespace

class amaCursorPlay : public amaCrewPlayFixture
{
protected:
    void SetUp() override
    {
        amaCrewPlayFixture::SetUp();
        g_sent.clear();
    }

    void Key(std::initializer_list<std::pair<SDL_Scancode, bool>> keys)
    {
        input->Queue(keys);
        Turn();
    }
    // A click with the game in network mode: its orders go to the command stream (noted in g_sent).
    void ClickInNetworkMode(uint8_t button, int32_t x, int32_t y)
    {
        awdGameCommandsManager* commands = controller->GetWorldManager()->GetGameCommandsManager();
        commands->SetSendCallback(&OnSend);
        commands->SetNetworkMode(true);
        Click(button, x, y);
        commands->SetNetworkMode(false);
        commands->SetSendCallback(nullptr);
    }
    // The one order the command stream sent, read into `message` up to its units: its code is `code`.
    static void ReadTheSentOrder(uint32_t code, kxStreamBin& message, awdGameCommandsManager::UnitList& units)
    {
        ASSERT_EQ(g_sent.size(), 1u) << "one order";
        message.CopyFrom(g_sent[0].data(), static_cast<uint32_t>(g_sent[0].size()), 0);
        message.SetDirection(kxSTREAM_READ);
        uint32_t sent = 0;
        ASSERT_TRUE(message.Move(sent));
        EXPECT_EQ(sent, code);
        ASSERT_TRUE(awdGameCommandsManager::SerializeUnitList(units, message));
    }
};

TEST_F(amaCursorPlay, ThePlayerSelectsTheCrewByBoxAndGroupAndMovesItWithARightClick)
{
    amaMainApplication application;
    ASSERT_TRUE(Start(application));
    aenEntityManager* entities = Entities();
    Seed(SEED);

    // The station's truck arrives and its crew gets out and stands still beside it, where the box
    // takes them without it.
    ASSERT_TRUE(WaitForTruck(30.0f)) << "the demo station sends a truck with its crew";
    Settle();
    ASSERT_TRUE(truck->GetPassengers().empty()) << "the crew got out";
    // The play view back from the scoring page of the demo's early win (it takes the cursors' frames),
    // the simulation held still while the player points and clicks on the level.
    Hold();
    std::sort(crew.begin(), crew.end());
    // The camera looks at the crew from their side, away from the truck, so that the truck stands
    // behind them in the picture and hides neither their feet nor their markers.
    ASSERT_TRUE(AimPlayCamera(CrewCentre(), TruckAt()));
    Turn(3);

    // The box: from open ground beside the crew (the pick there meets no entity: the truck stands
    // in front of them) across their feet, leaving the truck's place out.
    int32_t left = 1 << 30, right = -(1 << 30), top = 1 << 30, bottom = -(1 << 30);
    std::vector<std::pair<int32_t, int32_t>> feet;
    for (uint32_t uid : crew)
    {
        feet.push_back(Pixel(PoseOf(entities->FindEntityByUID(uid)).position));
        left = std::min(left, feet.back().first), right = std::max(right, feet.back().first);
        top = std::min(top, feet.back().second), bottom = std::max(bottom, feet.back().second);
    }
    const sbSPosition truckPose = PoseOf(entities->FindEntityByUID(truck->GetOwnerUID()));
    const auto truckPixel = Pixel(truckPose.position);
    // Where the truck's drawn parts stand on the screen: the box must leave them all out.
    std::vector<std::pair<int32_t, int32_t>> truckNodes{truckPixel};
    {
        std::vector<sgINode*> stack{display->GetCursorManager()->GetRootNode()};
        while (!stack.empty())
        {
            sgINode* node = stack.back();
            stack.pop_back();
            if (!node)
                continue;
            if (node->GetUserData() >= 4096 && reinterpret_cast<weEntity*>(node->GetUserData())->GetUID() == truck->GetOwnerUID())
                truckNodes.push_back(Pixel(node->GetWorldPosition()));
            for (int32_t i = 0; i < node->GetChildCount(); ++i)
                stack.push_back(node->GetChild(i));
        }
    }
    const DragBox box = FindBox(left, right, top, bottom, 140, [&](int32_t x, int32_t y, int32_t ox, int32_t oy) {
        for (const auto& [px, py] : truckNodes)
            if (InBox(px, py, x, y, ox, oy))
                return false;
        return true;
    });
    ASSERT_TRUE(box.Found()) << "open ground beside the crew";
    // One fireman clicked first: the box then starts over open ground as it does with nothing selected.
    {
        const aenEntity* first = entities->FindEntityByUID(crew[0]);
        const auto [fx, fy] = Pixel(PoseOf(first).position + mmPnt3<float>(0.0f, 0.0f, 100.0f));
        PointTo(fx, fy);
        Click(SDL_BUTTON_LEFT, fx, fy);
        // Standing close together, another's figure may be drawn in front of his: one of them.
        const std::vector<uint32_t> one = Selection();
        ASSERT_EQ(one.size(), 1u) << "the click selects one fireman";
        ASSERT_NE(std::find(crew.begin(), crew.end(), one[0]), crew.end()) << "one of the crew";
    }
    // The pointer goes from him to the box's start and presses there between two frames, as a quick
    // hand (or a slow frame) does: the press is judged where it is, not where the last frame picked.
    input->QueueMouseMove(box.startX, box.startY);
    Drag(box);
    EXPECT_EQ(Selection(), crew) << "the box selects exactly the crew";
    dwCursorSelection* highlighter = display->GetCursorManager()->GetSelectionCursor();
    for (uint32_t uid : crew)
        EXPECT_TRUE(highlighter->IsSelected(entities->FindEntityByUID(uid))) << uid;
    EXPECT_GE(highlighter->GetActiveMarkers().size(), crew.size());
    // What the player sees of it: the frame with the crew selected, the pointer out of the way.
    PointTo(10, 10);
    const amaPlayShot selectedShot = Capture();

    // Ctrl+1 stores the crew; a click on open ground deselects; 1 recalls them.
    Key({{SDL_SCANCODE_LCTRL, true}, {SDL_SCANCODE_1, true}, {SDL_SCANCODE_1, false}, {SDL_SCANCODE_LCTRL, false}});
    // Open ground 6 m from the crew that the pointer reaches without meeting an entity, away from the
    // truck first.
    const mmPnt3<float> centre = CrewCentre();
    const GroundSpot spot = FindOpenGround([&](int32_t turn) { return AwayFrom(centre, truckPose.position, 600.0f, turn); });
    ASSERT_TRUE(spot.Found()) << "open ground near the crew";
    const mmPnt3<float> goal = spot.point;
    const int32_t gx = spot.x, gy = spot.y;
    Click(SDL_BUTTON_LEFT, gx, gy);
    EXPECT_TRUE(Selection().empty());
    // The same frame without the selection: the marker rings around the crew's feet are gone.
    PointTo(10, 10);
    const amaPlayShot bareShot = Capture();
    for (size_t i = 0; i < feet.size(); ++i)
    {
        SCOPED_TRACE(crew[i]);
        int changed = 0;
        for (int32_t y = feet[i].second - 20; y <= feet[i].second + 20; ++y)
            for (int32_t x = feet[i].first - 20; x <= feet[i].first + 20; ++x)
                if (x >= 0 && y >= 0 && x < bareShot.width && y < bareShot.height &&
                    bareShot.rgb.size() == selectedShot.rgb.size() && bareShot.At(x, y) != selectedShot.At(x, y))
                    ++changed;
        EXPECT_GT(changed, 20) << "the selection marker drawn at the fireman's feet";
    }
    Key({{SDL_SCANCODE_1, true}, {SDL_SCANCODE_1, false}});
    EXPECT_EQ(Selection(), crew) << "1 recalls the stored group";

    // Over the ground the pointer shows the move image, drawn at the pointer.
    input->QueueMouseMove(gx, gy);
    Turn(2);
    dwMouseCursor* mouse = display->GetCursorManager()->GetMouseCursor();
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->GetCursorIndex(), v3CursorPlay::KIND_MOVE);

    // In network mode the order leaves only through the command stream.
    awdGameCommandsManager* commands = controller->GetWorldManager()->GetGameCommandsManager();
    ClickInNetworkMode(SDL_BUTTON_RIGHT, gx, gy);
    {
        kxStreamBin message;
        awdGameCommandsManager::UnitList units;
        ASSERT_NO_FATAL_FAILURE(ReadTheSentOrder(awdCMD_MOVE_TO, message, units));
        std::vector<uint32_t> ids(units.begin(), units.end());
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, crew);
    }
    for (uint32_t uid : crew)
    {
        const auto* stack = static_cast<const iacCoCommandStack*>(entities->FindEntityByUID(uid)->GetComponent(weCOMP_IAC_COMMAND_STACK));
        const sbCommand* current = stack ? stack->GetCurrent() : nullptr;
        EXPECT_FALSE(current && current->GetName().EqualsNoCase("CmdMoveTo")) << "nothing happens locally";

    }

    // Alone, the right click (after a step of the pointer, past the repeat guard) walks them there.
    input->QueueMouseMove(gx + 20, gy);
    input->QueueMouseMove(gx, gy);
    input->QueueButton(SDL_BUTTON_RIGHT, true, gx, gy);
    input->QueueButton(SDL_BUTTON_RIGHT, false, gx, gy);
    Turn();
    controller->GetWorldManager()->SetPause(false);
    bool arrived = false;
    // The first to get there stands on the clicked point, each of the others on a free cell beside the
    // last (about a cell further out each), so a crew of four ends up to 4 m away from it.
    const float spread = 100.0f * float(crew.size()) + 100.0f;
    float nearest = 0.0f, farthest = 0.0f;
    RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 60.0f, [&] {
        nearest = 1e9f, farthest = 0.0f;
        for (uint32_t uid : crew)
        {
            const sbSPosition pose = PoseOf(entities->FindEntityByUID(uid));
            const float d = std::hypot(pose.x - goal.x, pose.y - goal.y);
            nearest = std::min(nearest, d), farthest = std::max(farthest, d);
        }
        arrived = nearest < 100.0f && farthest < spread;
        return arrived;
    }, 200000);
    EXPECT_TRUE(arrived) << "the crew walks to the clicked point: nearest " << nearest << " cm, farthest " << farthest;
    controller->GetScheduler()->GetGameClock()->SetScale(1.0f);
    controller->GetWorldManager()->SetPause(true);

    // A click on the truck selects it alone: the camera turned to it first, from the crew's side.
    {
        const mmPnt3<float> centre = CrewCentre();
        mmPnt3<float> toward(truckPose.x - centre.x, truckPose.y - centre.y, 0.0f);
        toward = mmNormalize(toward);
        const mmPnt3<float> eye(truckPose.x - toward.x * 1400.0f, truckPose.y - toward.y * 1400.0f, truckPose.position.z + 1800.0f);
        ASSERT_TRUE(v3CameraManager::s_GetInstance()->GetPlayCamera()->SetView(eye, truckPose.position));
        Turn(2);
    }
    const auto [tx, ty] = Pixel(truckPose.position + mmPnt3<float>(0.0f, 0.0f, 120.0f));
    PointTo(tx, ty);
    Click(SDL_BUTTON_LEFT, tx, ty);
    EXPECT_EQ(Selection(), std::vector<uint32_t>{truck->GetOwnerUID()});

    // While a cinematic runs the play cursor takes no clicks: with the crew selected meanwhile (as a
    // script may), a click on the truck selects nothing and a right click on it orders nothing; back
    // in play the same click selects the truck again.
    vwStateManager* states = vwMainInterface::s_GetInstance()->GetStateManager();
    ASSERT_TRUE(states->SetState(vbaSTATE_CINEMATICS, nullptr, 0));
    Turn(2);
    EXPECT_TRUE(Selection().empty()) << "a cinematic starts with nothing selected";
    for (uint32_t uid : crew)
        vbaServices::s_GetInstance()->GetEventStack()->PushEntitySelected(uid);
    Turn();
    ASSERT_EQ(Selection(), crew);
    PointTo(tx, ty);
    Click(SDL_BUTTON_LEFT, tx, ty);
    EXPECT_EQ(Selection(), crew) << "the click on the truck during the cinematic";
    g_sent.clear();
    commands->SetSendCallback(&OnSend);
    commands->SetNetworkMode(true);
    input->QueueMouseMove(tx + 20, ty);
    Turn();
    Click(SDL_BUTTON_RIGHT, tx, ty);
    commands->SetNetworkMode(false);
    commands->SetSendCallback(nullptr);
    EXPECT_TRUE(g_sent.empty()) << "the right click during the cinematic ordered something";
    ASSERT_TRUE(states->SetState(vbaSTATE_PLAY, nullptr, 0));
    Turn(2);
    PointTo(tx, ty);
    Click(SDL_BUTTON_LEFT, tx, ty);
    EXPECT_EQ(Selection(), std::vector<uint32_t>{truck->GetOwnerUID()}) << "back in play the click selects";

    // The order badge shows only where an order can go. With the crew selected: over the ground the
    // move badge; over the minimap and the station's row of unit frames the interface's own pointer
    // (a unit's frame may show the badge of an order that frame takes, never the refused sign); over
    // the scoring page the interface's pointer; back over the ground the move badge again.
    auto selectCrew = [&] {
        vbaServices::s_GetInstance()->GetEventStack()->PushEntityDeselected(0);
        for (uint32_t uid : crew)
            vbaServices::s_GetInstance()->GetEventStack()->PushEntitySelected(uid);
        Turn();
        ASSERT_EQ(Selection(), crew);
    };
    ASSERT_NO_FATAL_FAILURE(selectCrew());
    const mmPnt3<float> crewAt = CrewCentre();
    const GroundSpot ground = FindOpenGround([&](int32_t turn) { return AwayFrom(truckPose.position, crewAt, 600.0f, turn); });
    ASSERT_TRUE(ground.Found()) << "open ground beside the truck";
    input->QueueMouseMove(ground.x + 10, ground.y);
    PointTo(ground.x, ground.y);
    ASSERT_EQ(mouse->GetCursorIndex(), v3CursorPlay::KIND_MOVE) << "over the ground";
    vpPanelGame* panels = vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetPanelGame();
    panels->Activate(true);
    Turn(2);
    for (const char* name : {"WID_MAP_AREA", "WID_STATION0"})
    {
        SCOPED_TRACE(name);
        const moWidget* widget = moWidgetManager::s_Get()->FindWidget(name);
        ASSERT_TRUE(widget && widget->IsVisibleInTree());
        for (float fx : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f})
        {
            const int32_t px = int32_t(widget->GetX() + widget->GetWidth() * fx);
            const int32_t py = int32_t(widget->GetY() + widget->GetHeight() * 0.5f);
            PointTo(px, py);
            const int32_t kind = mouse->GetCursorIndex();
            EXPECT_NE(kind, v3CursorPlay::KIND_REFUSED) << "at " << px << "," << py;
            EXPECT_NE(kind, v3CursorPlay::KIND_MOVE) << "at " << px << "," << py;
            if (std::string(name) == "WID_MAP_AREA")
            {
                EXPECT_EQ(kind, v3CursorPlay::KIND_DEFAULT) << "at " << px << "," << py;
            }
        }
    }
    ASSERT_TRUE(states->SetState(vbaSTATE_SCORING, nullptr, 0));
    Turn(2);
    PointTo(ground.x, ground.y);
    EXPECT_EQ(mouse->GetCursorIndex(), v3CursorPlay::KIND_DEFAULT) << "over the scoring page";
    ASSERT_TRUE(states->SetState(vbaSTATE_PLAY, nullptr, 0));
    Turn(2);
    HidePlayPanels();
    ASSERT_NO_FATAL_FAILURE(selectCrew());
    input->QueueMouseMove(ground.x + 10, ground.y);
    PointTo(ground.x, ground.y);
    EXPECT_EQ(mouse->GetCursorIndex(), v3CursorPlay::KIND_MOVE) << "back over the ground";
}

// A water canon made on the demo level beside a water tender, which feeds his hose: his canon set up
// by his order, the water-wall action armed, the pointer over open ground aims his wall's
// preview at it (drawn), and a left click gives him "CmdDeployWaterWall" there (in network mode only
// through the command stream), after which his wall stands in the simulation, aimed at the point.
TEST_F(amaCursorPlay, TheWaterWallActionAimsTheCanonsPreviewAtThePointerAndAClickRaisesTheWall)
{
    // A water tender for this game only: a fire vehicle that feeds hoses from its tank (it waters
    // nobody by a radius of its own) and stands in its cells as a vehicle.
    {
        std::ofstream tender("Data/Design/Unit/Tender.class");
        tender << "[ENTITY]\nType = FIREVEHICLE\n"
                  "Type#TYPE = ENUM INVALID CHARACTER ITEM ROOM OPENING CAMERA SETTINGS LEVEL WAYPOINT CONTACT CLONE "
                  "HOTPOINT SMOKEPOINT FIREMAN FIREVEHICLE GROUP TRIGGER LIGHT CIVIL STATIC_ITEM SOUND\n"
                  "[UNIT]\nIcon = ICO_TRUCK\nPUBLICNAME = &Truck\n"
                  "[DISPLAY]\nMODEL = Truck\n"
                  "[OCCUPATION]\nOccupation_Type = VEHICLE\nOccupation_Type#TYPE = ENUM BLOCKED HUMAN VEHICLE\n"
                  "Rect_SizeX = 3\nRect_SizeY = 7\n"
                  "[CAPACITIES_RESERVE]\nReserveMax = 3000\nReservePoints = 3000\nResupplyPower = 50\nResupplyRadius = 0\n"
                  "InfiniteReserve = 0\nFireAgent = WATER\nFireAgent#TYPE = ENUM WATER FOAM HALON POWDER METAL\n"
                  "[DAMAGE]\nMaxLifePoints = 500\nLifePoints = 500\n";
        ASSERT_TRUE(tender.good());
    }
    amaMainApplication application;
    ASSERT_TRUE(Start(application));
    aenEntityManager* entities = Entities();
    awdGameCommandsManager* commands = controller->GetWorldManager()->GetGameCommandsManager();
    Seed(SEED);

    // The station's truck arrives, its crew gets out, and it stands.
    ASSERT_TRUE(WaitForTruck(30.0f)) << "the demo station sends a truck with its crew";
    RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 120.0f,
             [&] { return truck->GetPassengers().empty(); }, 200000);
    RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 3.0f);
    const sbSPosition truckPose = PoseOf(entities->FindEntityByUID(truck->GetOwnerUID()));

    // Away from the truck and its crew, on free ground: the tender, and the canon 4 m beside it (his
    // hose reaches its box from there).
    sbGridManager* grid = controller->GetWorldManager()->GetSimuManager()->GetCellManager();
    ASSERT_NE(grid, nullptr);
    const auto freeGround = [&](float x, float y, int32_t halfX, int32_t halfY) {
        for (int32_t dy = -halfY; dy <= halfY; ++dy)
            for (int32_t dx = -halfX; dx <= halfX; ++dx)
            {
                const int32_t cx = sbWorldToCell(x) + dx, cy = sbWorldToCell(y) + dy;
                const sbCell* cell = grid->IsInside(cx, cy) ? grid->GetCell(cx, cy) : nullptr;
                if (!cell || cell->flags != 0 || std::fabs(cell->height - truckPose.position.z) > 1.0f)
                    return false;
                if (const sbCellProperties* props = grid->GetCellProperties(cx, cy); props && !props->GetEntities().empty())
                    return false;
            }
        return true;
    };
    mmPnt3<float> tenderAt, canonAt;
    bool placed = false;
    for (float radius : {1400.0f, 1800.0f, 2200.0f})
        for (int32_t turn = 0; turn < 16 && !placed; ++turn)
        {
            const float a = 0.392699f * float(turn);
            const mmPnt3<float> at(truckPose.x + radius * std::cos(a), truckPose.y + radius * std::sin(a), truckPose.position.z);
            if (!freeGround(at.x, at.y, 3, 5))
                continue;
            for (float side : {400.0f, -400.0f})
                if (!placed && freeGround(at.x + side, at.y, 2, 2))
                {
                    tenderAt = at;
                    canonAt = at + mmPnt3<float>(side, 0.0f, 0.0f);
                    placed = true;
                }
        }
    ASSERT_TRUE(placed) << "free ground away from the truck";
    aenEntity* tender = entities->CreateEntity("tender1", "Data\\Design\\Unit\\Tender.class", sbLEVEL_LEVEL, false,
                                               tenderAt.x, tenderAt.y, tenderAt.z, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(tender, nullptr);
    aenEntity* canonEntity = entities->CreateEntity("canon1", "Data\\Design\\Unit\\WaterCanon.class", sbLEVEL_LEVEL,
                                                    false, canonAt.x, canonAt.y, canonAt.z, 0.0f, 0.0f, 0.0f);
    ASSERT_NE(canonEntity, nullptr) << "the water canon's class";
    const uint32_t canonUid = canonEntity->GetUID();
    auto* canonUnit = static_cast<sacCoUnit*>(canonEntity->GetComponent(weCOMP_SAC_UNIT));
    ASSERT_TRUE(canonUnit && canonUnit->GetCanonPart()) << "unit kind 2 carries a canon";
    sacUnitCanon* canon = canonUnit->GetCanonPart();
    auto* canonDisplay = static_cast<duCoUnit*>(canonEntity->GetComponent(weCOMP_DU_UNIT));
    ASSERT_TRUE(canonDisplay && canonDisplay->GetWaterWall()) << "the canon's display has its wall preview";
    duWaterWall* preview = canonDisplay->GetWaterWall();

    // His order sets the canon up once his hose found the tender.
    RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 5.0f, [&] { return canon->IsSupplied(); });
    ASSERT_EQ(canon->GetSupplier(), tender->GetUID()) << "the tender feeds the canon";
    commands->CmdDeployCanon(awdGameCommandsManager::UnitList{canonUid});
    RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 30.0f, [&] { return canon->IsDeployed(); });
    ASSERT_TRUE(canon->IsDeployed()) << "the canon is set up";
    // His order ends once the canon stands (it may not be interrupted while it runs).
    const auto* canonStack = static_cast<const iacCoCommandStack*>(canonEntity->GetComponent(weCOMP_IAC_COMMAND_STACK));
    ASSERT_NE(canonStack, nullptr);
    RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 10.0f, [&] {
        const sbCommand* current = canonStack->GetCurrent();
        return !current || !current->GetName().EqualsNoCase("CmdDeployCanon");
    });

    Hold();
    const sbSPosition canonPose = PoseOf(canonEntity);
    // The camera looks at him from his side away from the tender.
    mmPnt3<float> towardTender(tenderAt.x - canonPose.x, tenderAt.y - canonPose.y, 0.0f);
    towardTender = mmNormalize(towardTender);
    const mmPnt3<float> eye(canonPose.x - towardTender.x * 1400.0f, canonPose.y - towardTender.y * 1400.0f,
                            canonPose.position.z + 1800.0f);
    ASSERT_TRUE(v3CameraManager::s_GetInstance()->GetPlayCamera()->SetView(eye, canonPose.position));
    Turn(3);
    vbaInterfaceEventStack* events = vbaServices::s_GetInstance()->GetEventStack();
    events->PushEntityDeselected(0);
    events->PushEntitySelected(canonUid);
    ASSERT_EQ(Selection(), std::vector<uint32_t>{canonUid});

    // Open ground 6 m from him that the pointer reaches without meeting an entity, off the tender's
    // side first, where his wall's path runs over flat ground.
    mmPnt3<float> away(canonPose.x - tenderAt.x, canonPose.y - tenderAt.y, 0.0f);
    away = mmNormalize(away);
    const GroundSpot spot = FindOpenGround(
        [&](int32_t turn) {
            const float a = 0.785398f * float((turn + 1) / 2) * (turn % 2 ? 1.0f : -1.0f);
            const float c = std::cos(a), sn = std::sin(a);
            return mmPnt3<float>(canonPose.x + (away.x * c - away.y * sn) * 600.0f,
                                 canonPose.y + (away.x * sn + away.y * c) * 600.0f, canonPose.position.z);
        },
        [&](int32_t x, int32_t y, const mmPnt3<float>& point) {
            return x >= 40 && y >= 40 && x < engine->GetBackBufferWidth() - 40 && y < engine->GetBackBufferHeight() - 40 &&
                   canon->CheckWallPath(point);
        });
    ASSERT_TRUE(spot.Found()) << "open ground near the canon";
    const mmPnt3<float> goal = spot.point;
    const int32_t gx = spot.x, gy = spot.y;
    v3CursorPlay* play = vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetCursorManager()->GetPlayCursor();
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(preview->shown) << "no preview before the action is armed";
    const amaPlayShot bareShot = Capture();

    // Armed, the pointer over the ground: the preview stands at the point, aimed from him at it.
    play->SetPendingAction(vpActionInteractor::WATER_WALL);
    PointTo(gx, gy);
    EXPECT_STREQ(play->GetOrderName().GetText(), "CmdDeployWaterWall");
    EXPECT_EQ(display->GetCursorManager()->GetMouseCursor()->GetCursorIndex(), v3CursorPlay::KIND_WATER_WALL);
    EXPECT_TRUE(preview->shown);
    EXPECT_TRUE(preview->valid);
    const mmPnt3<float> picked = play->GetTargetPosition();
    EXPECT_LT(std::hypot(picked.x - goal.x, picked.y - goal.y), 30.0f) << "the ground point under the pointer";
    EXPECT_FLOAT_EQ(preview->markerX, picked.x);
    EXPECT_FLOAT_EQ(preview->markerY, picked.y);
    const float heading = std::atan2(goal.x - canonPose.x, -(goal.y - canonPose.y));
    constexpr float DEGREE = 3.14159265f / 180.0f;
    EXPECT_LT(std::fabs(std::remainder(preview->heading - heading, 2.0f * 3.14159265f)), DEGREE)
        << "heading " << preview->heading << ", toward the pointer " << heading;
    EXPECT_LT(std::fabs(preview->elevation), DEGREE) << "flat ground";
    // Drawn: the wall's panel, 10 m along the aim through the point and 7 m high, changes the picture
    // there (the pointer's own image left out).
    const amaPlayShot aimedShot = Capture();
    ASSERT_EQ(aimedShot.rgb.size(), bareShot.rgb.size());
    {
        const mmPnt3<float> along(std::sin(heading), -std::cos(heading), 0.0f);
        int32_t left = 1 << 30, right = -(1 << 30), top = 1 << 30, bottom = -(1 << 30);
        for (float s : {-500.0f, 500.0f})
            for (float h : {0.0f, 700.0f})
            {
                const auto [x, y] = Pixel(goal + along * s + mmPnt3<float>(0.0f, 0.0f, h));
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
        int changed = 0;
        for (int32_t y = std::max(top, 0); y <= std::min(bottom, aimedShot.height - 1); ++y)
            for (int32_t x = std::max(left, 0); x <= std::min(right, aimedShot.width - 1); ++x)
                if ((std::abs(x - gx) > 40 || std::abs(y - gy) > 40) && aimedShot.At(x, y) != bareShot.At(x, y))
                    ++changed;
        EXPECT_GT(changed, 300) << "the preview drawn over the ground";
    }

    // In network mode the click's order leaves only through the command stream: his wall at the point,
    // switched on.
    ClickInNetworkMode(SDL_BUTTON_LEFT, gx, gy);
    {
        kxStreamBin message;
        awdGameCommandsManager::UnitList units;
        ASSERT_NO_FATAL_FAILURE(ReadTheSentOrder(awdCMD_DEPLOY_WATER_WALL, message, units));
        EXPECT_EQ(std::vector<uint32_t>(units.begin(), units.end()), std::vector<uint32_t>{canonUid});
        mmPnt3<float> point;
        uint8_t on = 0;
        ASSERT_TRUE(message.Move(point.x) && message.Move(point.y) && message.Move(point.z) && message.Move(on));
        EXPECT_FLOAT_EQ(point.x, picked.x);
        EXPECT_FLOAT_EQ(point.y, picked.y);
        EXPECT_EQ(on, 1);
    }
    EXPECT_EQ(play->GetPendingAction(), 0) << "the click used the action";
    Turn();
    EXPECT_FALSE(preview->shown) << "the preview goes with the action";
    EXPECT_FALSE(canon->IsWallRequested()) << "nothing happens locally";

    // Alone, armed again as a player arms it: the play panels shown again, a click on the action
    // panel's water wall icon, the panels hidden, the pointer back over the ground. The preview and
    // the order take the ground under the pointer; the click raises his wall.
    vpPanelGame* panels = vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetPanelGame();
    panels->Activate(true);
    Turn(2);
    const moWidget* icon = nullptr;
    for (uint32_t i = 0; i < vpPanelAction::SLOT_COUNT; ++i)
        if (const vpActionInteractor* slot = panels->GetActionPanel()->GetSlot(i);
            slot && slot->GetType() == vpActionInteractor::WATER_WALL && slot->GetButton())
            icon = slot->GetButton();
    ASSERT_TRUE(icon && icon->IsVisibleInTree() && icon->IsEnabled()) << "the canon's water wall icon";
    const int32_t ix = int32_t(icon->GetX() + icon->GetWidth() / 2), iy = int32_t(icon->GetY() + icon->GetHeight() / 2);
    PointTo(ix, iy);
    Click(SDL_BUTTON_LEFT, ix, iy);
    EXPECT_EQ(play->GetPendingAction(), int32_t(vpActionInteractor::WATER_WALL)) << "the icon armed the action";
    HidePlayPanels();
    input->QueueMouseMove(gx + 20, gy);
    input->QueueMouseMove(gx, gy);
    Turn(2);
    EXPECT_LT(std::hypot(play->GetTargetPosition().x - goal.x, play->GetTargetPosition().y - goal.y), 30.0f)
        << "the ground under the pointer";
    EXPECT_TRUE(preview->shown);
    EXPECT_LT(std::hypot(preview->markerX - goal.x, preview->markerY - goal.y), 30.0f);
    input->QueueButton(SDL_BUTTON_LEFT, true, gx, gy);
    input->QueueButton(SDL_BUTTON_LEFT, false, gx, gy);
    Turn();
    EXPECT_EQ(play->GetPendingAction(), 0);
    // His order runs from the next step: he turns to the point and raises the wall.
    bool ordered = false;
    controller->GetWorldManager()->SetPause(false);
    RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 30.0f, [&] {
        const sbCommand* current = canonStack->GetCurrent();
        ordered = ordered || (current && current->GetName().EqualsNoCase("CmdDeployWaterWall"));
        return canon->IsWallActive();
    });
    EXPECT_TRUE(ordered) << "his order is the water wall";
    EXPECT_TRUE(canon->IsWallActive()) << "the wall stands";
    const mmPnt3<float> aim = canon->GetAim();
    EXPECT_LT(std::fabs(std::remainder(std::atan2(aim.x, -aim.y) - heading, 2.0f * 3.14159265f)), DEGREE)
        << "aimed at the clicked point";
    controller->GetScheduler()->GetGameClock()->SetScale(1.0f);
    controller->GetWorldManager()->SetPause(true);
}
