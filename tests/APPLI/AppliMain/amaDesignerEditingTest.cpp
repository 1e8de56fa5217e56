// The designers' editing in the running game, played in process as "brigade -load mission_demo.level"
// plays it (640 x 480, llvmpipe), through the real window loop (SDL mouse and key events taken,
// translated and dispatched, then the controller's frame): in a network game "Mode dev" and the
// occupation state are refused with their messages; alone, "Mode dev" enters the buy state with the
// grab cursor, a drag of the station's truck moves it by the pointer's ground delta, Escape during a
// drag puts it back, and the drop is recorded so that undoing it restores the truck's place; the
// occupation state paints the cell under the pointer into the grid (its flag set) and the right
// button erases it. The buy and occupation states hold the simulation still.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreCommand/ccmCommand.h"
#include "CORE/CoreCommand/ccmCommandHistory.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/View3D/v3CursorGrab.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorOccupation.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

class amaDesignerEditing : public amaPlayFixture
{
protected:
    void TearDown() override
    {
        if (sbSimuSettings* simu = sbSimuSettings::s_Get())
            simu->networkGame = false;
        amaPlayFixture::TearDown();
    }

    // The game started on the demo level and run until the station's truck comes into it (60 s of
    // game time at the most): the truck and the controller's command history.
    void StartUntilTheTruck(amaMainApplication& application, aenEntity*& truck, ccmCommandHistory*& history)
    {
        ASSERT_TRUE(Start(application));
        history = controller->GetCommandHistory();
        ASSERT_NE(history, nullptr);
        RunUntil(*controller, 60.0f, [&] { return (truck = Entities()->FindEntityByName(kxString("truck1"))) != nullptr; });
        ASSERT_NE(truck, nullptr) << "the demo station sends its truck";
    }
    // The pointer there, moved twice with frames between: the display has picked under it and the
    // cursor has seen the pick.
    void Hover(int32_t x, int32_t y)
    {
        input->QueueMouseMove(x, y);
        Turn(2);
        input->QueueMouseMove(x, y);
        Turn(2);
    }
    // Where the entity is drawn (its node's place), not where it is simulated.
    static sbSPosition DrawnPoseOf(const aenEntity* e)
    {
        sbSPosition pose;
        if (e)
            if (const auto* position = static_cast<const sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION)))
                position->GetGraphicPosition(pose);
        return pose;
    }
    // Where the ray through a pixel meets the horizontal plane at height z.
    mmPnt3<float> OnPlane(int32_t x, int32_t y, float z) const
    {
        mmLine ray;
        display->GetCurrentCamera()->GetPickRay(ray, mmPnt3<float>(float(x), float(y), 0.0f), engine->GetViewport());
        const float t = (z - ray.origin.z) / ray.direction.z;
        return ray.origin + ray.direction * t;
    }
    int32_t State() const { return vwMainInterface::s_GetInstance()->GetStateManager()->GetState(); }
    v3CursorManager* Cursors() const
    {
        return vwMainInterface::s_GetInstance()->GetGameInterface()->GetMainPanel()->GetCursorManager();
    }
    // The text the last screen line shows after running a console line.
    std::string Console(const char* line)
    {
        kxScreenLog* log = kxScreenLog::s_GetInstance();
        const int32_t slot = log ? log->GetWritePosition() : 0;
        EXPECT_TRUE(kxInstruction::s_GetInstance()->Execute(kxString(line))) << line;
        Turn(2);
        return log && log->GetWritePosition() != slot ? log->GetText(slot).GetText() : "";
    }
    std::string ChangeState(int32_t state)
    {
        kxScreenLog* log = kxScreenLog::s_GetInstance();
        const int32_t slot = log ? log->GetWritePosition() : 0;
        vbaServices::s_GetInstance()->GetEventStack()->PushChangeState(state, nullptr, 0);
        Turn(2);
        return log && log->GetWritePosition() != slot ? log->GetText(slot).GetText() : "";
    }
};

TEST_F(amaDesignerEditing, ModeDevDragsTheTruckEscapePutsItBackUndoRestoresAndTheOccupationStatePaints)
{
    // The station's truck comes into the level; then the player's pace, the world held, the view on it.
    amaMainApplication application;
    aenEntity* truck = nullptr;
    ccmCommandHistory* history = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartUntilTheTruck(application, truck, history));
    controller->GetScheduler()->GetGameClock()->SetScale(1.0f);
    controller->GetWorldManager()->SetPause(true);
    BackToPlay(*controller);
    controller->GetWorldManager()->SetPause(true);
    v3CamPlay* play = v3CameraManager::s_GetInstance()->GetPlayCamera();
    ASSERT_TRUE(play->MoveToEntity(truck->GetUID()));
    for (int i = 0; i < 200; ++i)
    {
        controller->Frame();
        const mmPnt3<float> d = play->GetCamera()->target - play->GetDestinationCamera()->target;
        if (i >= 3 && d.x * d.x + d.y * d.y + d.z * d.z < 1.0f)
            break;
    }
    ASSERT_EQ(State(), vbaSTATE_PLAY);

    // A network game refuses both editing states, each with its message.
    sbSimuSettings::s_Get()->networkGame = true;
    EXPECT_EQ(Console("Mode dev"), vwMainInterface::REFUSED_DEV_MODE);
    EXPECT_EQ(State(), vbaSTATE_PLAY);
    EXPECT_EQ(ChangeState(vbaSTATE_OCCUPATION), vwStateManager::REFUSED_OCCUPATION);
    EXPECT_EQ(State(), vbaSTATE_PLAY);
    sbSimuSettings::s_Get()->networkGame = false;

    // Alone, "Mode dev" is the buy state with the grab cursor, the game stopped.
    EXPECT_EQ(Console("Mode dev"), "");
    ASSERT_EQ(State(), vbaSTATE_BUY);
    ASSERT_EQ(Cursors()->GetCursorMode(), v3CursorManager::MODE_GRAB);
    v3CursorGrab* grab = Cursors()->GetGrabCursor();
    dwCursorManager* pick = display->GetCursorManager();

    // A pixel over the truck: its body, from its foot up, is the first thing the pointer meets. The
    // pointer finds the truck where it is drawn, which follows its simulated place a little behind
    // while it drives (metres at speed); the world held keeps that gap, so the pixel is taken from the
    // drawn place.
    const sbSPosition start = PoseOf(truck);
    const sbSPosition drawn = DrawnPoseOf(truck);
    int32_t px = -1, py = -1;
    for (float lift : {100.0f, 50.0f, 150.0f, 0.0f, 200.0f})
    {
        const auto [x, y] = Pixel(drawn.position + mmPnt3<float>(0.0f, 0.0f, lift));
        if (!OnScreen(x, y))
            continue;
        Hover(x, y);
        if (pick->GetPickedEntity() == truck)
        {
            px = x, py = y;
            break;
        }
    }
    ASSERT_GE(px, 0) << "the truck is under the pointer somewhere";
    const int32_t qx = px + 60, qy = py + 30;
    ASSERT_TRUE(OnScreen(qx, qy));
    const uint32_t recorded = history->GetDoneCount();

    // Escape during a drag puts the truck back; nothing is recorded.
    input->QueueButton(SDL_BUTTON_LEFT, true, px, py);
    Turn(2);
    ASSERT_EQ(grab->GetGrabbedEntity(), truck);
    Hover(qx, qy);
    EXPECT_TRUE(grab->IsDragging());
    EXPECT_GT(std::hypot(PoseOf(truck).x - start.x, PoseOf(truck).y - start.y), 100.0f) << "the drag moves it";
    input->Queue({{SDL_SCANCODE_ESCAPE, true}, {SDL_SCANCODE_ESCAPE, false}});
    Turn(2);
    EXPECT_EQ(grab->GetGrabbedEntity(), nullptr);
    EXPECT_FLOAT_EQ(PoseOf(truck).x, start.x);
    EXPECT_FLOAT_EQ(PoseOf(truck).y, start.y);
    input->QueueButton(SDL_BUTTON_LEFT, false, qx, qy);
    Turn(2);
    EXPECT_EQ(history->GetDoneCount(), recorded);
    EXPECT_EQ(State(), vbaSTATE_BUY) << "Escape leaves the buy state alone";

    // A drag and drop: the truck follows the pointer's ground delta (the pick anchored on its place),
    // and the drop is recorded.
    Hover(px, py);
    input->QueueButton(SDL_BUTTON_LEFT, true, px, py);
    Turn(2);
    ASSERT_EQ(grab->GetGrabbedEntity(), truck);
    Hover(qx, qy);
    input->QueueButton(SDL_BUTTON_LEFT, false, qx, qy);
    Turn(2);
    const sbSPosition moved = PoseOf(truck);
    const auto [sx, sy] = Pixel(start.position);
    const mmPnt3<float> expected = OnPlane(sx + (qx - px), sy + (qy - py), start.position.z);
    const mmPnt3<float> groundDelta = OnPlane(qx, qy, start.position.z) - OnPlane(px, py, start.position.z);
    std::printf("truck dragged from (%.0f, %.0f) to (%.0f, %.0f); expected (%.0f, %.0f); pointer ground delta (%.0f, %.0f)\n",
                start.x, start.y, moved.x, moved.y, expected.x, expected.y, groundDelta.x, groundDelta.y);
    EXPECT_NEAR(moved.x, expected.x, 30.0f);
    EXPECT_NEAR(moved.y, expected.y, 30.0f);
    const float deltaLength = std::hypot(groundDelta.x, groundDelta.y);
    EXPECT_NEAR(std::hypot(moved.x - start.x - groundDelta.x, moved.y - start.y - groundDelta.y), 0.0f, 0.15f * deltaLength);
    ASSERT_EQ(history->GetDoneCount(), recorded + 1) << "the drop is one command";
    EXPECT_EQ(grab->GetGrabbedEntity(), nullptr);

    // Undo puts the truck back where it was taken.
    history->GetDone(0)->Undo();
    EXPECT_FLOAT_EQ(PoseOf(truck).x, start.x);
    EXPECT_FLOAT_EQ(PoseOf(truck).y, start.y);
    EXPECT_FLOAT_EQ(PoseOf(truck).position.z, start.position.z);
    Turn(2);

    // The occupation state, nothing selected: the cell under the pointer is painted into the grid
    // and erased with the right button.
    input->Queue({{SDL_SCANCODE_ESCAPE, true}, {SDL_SCANCODE_ESCAPE, false}}); // deselect all
    Turn(1);
    EXPECT_EQ(ChangeState(vbaSTATE_OCCUPATION), "");
    ASSERT_EQ(State(), vbaSTATE_OCCUPATION);
    ASSERT_EQ(Cursors()->GetCursorMode(), v3CursorManager::MODE_OCCUPATION);
    v3CursorOccupation* occupation = Cursors()->GetOccupationCursor();
    EXPECT_EQ(occupation->GetPaintedEntity(), 0u);
    sbGridManager* grid = controller->GetWorldManager()->GetSimuManager()->GetCellManager();
    ASSERT_NE(grid, nullptr);
    // Open ground beside the truck: no entity in front of it.
    int32_t ox = -1, oy = -1, cellX = -1, cellY = -1;
    for (const auto& [dx, dy] : {std::pair<int32_t, int32_t>{-120, 60}, {120, 60}, {-120, -60}, {120, -60}, {0, 120}})
    {
        if (!OnScreen(px + dx, py + dy))
            continue;
        Hover(px + dx, py + dy);
        const kxVector<dwPickedNodeInfos>& hits = pick->GetPickedNodes();
        if (hits.empty() || hits[0].node->GetUserData() >= 4096)
            continue;
        ox = px + dx, oy = py + dy;
        cellX = int32_t(hits[0].point.x / 100.0f), cellY = int32_t(hits[0].point.y / 100.0f);
        break;
    }
    ASSERT_GE(ox, 0) << "open ground beside the truck";
    EXPECT_EQ(occupation->GetCellX(), cellX);
    EXPECT_EQ(occupation->GetCellY(), cellY);
    const sbCell* cell = grid->GetCell(cellX, cellY);
    ASSERT_NE(cell, nullptr);
    const bool blockedBefore = (cell->flags & sbCELL_BLOCKED) != 0;
    EXPECT_FALSE(blockedBefore) << "open ground";
    input->QueueButton(SDL_BUTTON_LEFT, true, ox, oy);
    input->QueueButton(SDL_BUTTON_LEFT, false, ox, oy);
    Turn(2);
    EXPECT_EQ(grid->GetStaticFlags().count(sbCellManager::StaticFlag{cellX, cellY, uint16_t(sbCELL_BLOCKED)}), 1u);
    EXPECT_NE(cell->flags & sbCELL_BLOCKED, 0) << "the painted cell carries its grid flag";
    input->QueueButton(SDL_BUTTON_RIGHT, true, ox, oy);
    input->QueueButton(SDL_BUTTON_RIGHT, false, ox, oy);
    Turn(2);
    EXPECT_EQ(grid->GetStaticFlags().count(sbCellManager::StaticFlag{cellX, cellY, uint16_t(sbCELL_BLOCKED)}), 0u);
    EXPECT_EQ(cell->flags & sbCELL_BLOCKED, 0) << "the right button erases it";

    EXPECT_EQ(Console("Mode play"), "");
    EXPECT_EQ(State(), vbaSTATE_PLAY);
    EXPECT_EQ(Cursors()->GetCursorMode(), v3CursorManager::MODE_PLAY);
}

// In the buy state the Delete key deletes the selected truck through an editor command of the
// history, so that undoing it brings the truck back; in play the key deletes nothing.
TEST_F(amaDesignerEditing, TheDeleteKeyOfTheBuyStateDeletesTheSelectionAndUndoBringsItBack)
{
    amaMainApplication application;
    aenEntity* truck = nullptr;
    ccmCommandHistory* history = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartUntilTheTruck(application, truck, history));
    aenEntityManager* entities = Entities();
    const uint32_t uid = truck->GetUID();
    controller->GetScheduler()->GetGameClock()->SetScale(1.0f);
    BackToPlay(*controller);
    controller->GetWorldManager()->SetPause(true);
    ASSERT_EQ(State(), vbaSTATE_PLAY);
    const auto pressDelete = [&] {
        input->Queue({{SDL_SCANCODE_DELETE, true}, {SDL_SCANCODE_DELETE, false}});
        Turn(2);
    };
    const auto selectTruck = [&] {
        vbaInterfaceEventStack* events = vbaServices::s_GetInstance()->GetEventStack();
        events->PushEntityDeselected(0);
        events->PushEntitySelected(uid);
        Turn(2);
        const kxVector<uint32_t>& selection = vbaServices::s_GetInstance()->GetSelectionList();
        return selection.size() == 1 && selection[0] == uid;
    };

    // In play the key only empties the selection.
    const uint32_t recorded = history->GetDoneCount();
    ASSERT_TRUE(selectTruck());
    pressDelete();
    EXPECT_NE(entities->GetLiveList().FindByUID(uid), nullptr) << "nothing is deleted in play";
    EXPECT_EQ(history->GetDoneCount(), recorded);

    // In the buy state it deletes the selected truck by one recorded command.
    EXPECT_EQ(Console("Mode dev"), "");
    ASSERT_EQ(State(), vbaSTATE_BUY);
    ASSERT_TRUE(selectTruck());
    pressDelete();
    EXPECT_EQ(entities->GetLiveList().FindByUID(uid), nullptr) << "the truck left the world";
    EXPECT_NE(entities->GetTrashList().FindByUID(uid), nullptr) << "for the trash, where undo finds it";
    ASSERT_EQ(history->GetDoneCount(), recorded + 1) << "one command";
    kxString described;
    EXPECT_TRUE(history->GetDone(0)->Describe(described));
    EXPECT_STREQ(described.GetText(), "Delete entity truck1");
    EXPECT_TRUE(vbaServices::s_GetInstance()->GetSelectionList().empty());

    // Undo brings it back.
    history->GetDone(0)->Undo();
    EXPECT_NE(entities->GetLiveList().FindByUID(uid), nullptr) << "undo brings the truck back";
    EXPECT_EQ(entities->GetTrashList().FindByUID(uid), nullptr);
    Turn(2);
    EXPECT_EQ(Console("Mode play"), "");
    EXPECT_EQ(State(), vbaSTATE_PLAY);
}
