// The camera natives run from scripts in a created game: the camera choice, the play camera's moves
// and its check, inertia, the cinematic state and the repeated key actions.
#include "APPLI/AppliScript/ascCameraScriptAPI.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "tests/APPLI/AppliScript/ascNativeFixture.h"

#include <gtest/gtest.h>

class ascCameraScriptAPITest : public ascNativeFixture
{
protected:
    v3CameraManager* Cameras() const { return Interface()->GetCameraManager(); }
};

TEST_F(ascCameraScriptAPITest, KeyActionsRepeatOncePerStartedUnit)
{
    Run("CAM_ModePlay();");
    const struct
    {
        const char* call;
        v3EKeyAction action;
        uint32_t steps;
    } cases[] = {{"CameraRight(2.5);", v3KEY_RIGHT, 3}, {"CameraRight(-1.0);", v3KEY_RIGHT, 0},
                 {"CameraRight(0.0);", v3KEY_RIGHT, 0}, {"CameraRight(0.5);", v3KEY_RIGHT, 1},
                 {"CameraLeft(3.0);", v3KEY_LEFT, 3},   {"CameraRotateUp(1.0);", v3KEY_ROTATE_UP, 1},
                 // A count too large to go down by 1 as a float ends all the same.
                 {"CameraDown(100000000.0);", v3KEY_DOWN, ascCameraScriptAPI::MAX_KEY_REPEATS}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // The calls are counted: the held bit lets one of them move the camera per update.
        const uint32_t before = Cameras()->GetKeyCalls(c.action);
        Run(c.call);
        EXPECT_EQ(Cameras()->GetKeyCalls(c.action) - before, c.steps);
    }
}

TEST_F(ascCameraScriptAPITest, ModesChooseTheirCamerasAndUnknownModesDoNothing)
{
    const struct
    {
        int32_t mode;
        int32_t index;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 6}, {6, 6}, {7, 6}, {-1, 6}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Run("SetCameraMode(" + std::to_string(c.mode) + ");");
        EXPECT_EQ(Cameras()->GetCurrentIndex(), c.index);
    }
    Run("CAM_ModeFree();");
    EXPECT_EQ(Cameras()->GetCurrentIndex(), 0);
    Run("CAM_ModeCinematic();");
    EXPECT_EQ(Cameras()->GetCurrentIndex(), 6);
    Run("SetCameraPosition(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7);\nSetCamera(\"Tower\", 1.0);");
    EXPECT_EQ(Cameras()->GetCurrentIndex(), 6);
}

TEST_F(ascCameraScriptAPITest, ThePlayCameraMovesEvenWhenAnotherIsCurrent)
{
    LoadHarbour(); // a ground of 20 x 10 cells under the play camera
    controller->ApplyMissionSettings();
    Run("CAM_ModeFree();\nCAM_Teleport(1000.0, 500.0);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "CAM_MoveToEntity: This function anly works on cmera play"));
    // The eye stands back along the displayed view, and the aim is taken again at the tilt of the
    // new height: the look-at point lands near the point, on the ground.
    const mmPnt3<float> start(2962.5f, 2625.0f, 0.0f); // the construction view's target
    const mmPnt3<float> landed = Cameras()->GetPlayCamera()->GetTarget();
    EXPECT_LT((landed - mmPnt3<float>(1000.0f, 500.0f, landed.z)).Length(), 400.0f);
    EXPECT_GT((landed - start).Length(), 2000.0f);
    Run("CAM_ModePlay();");
    capture.Clear();
    Run("CAM_FullTeleport(1500.0, 300.0, 2000.0, 0.0);");
    EXPECT_FALSE(Reported(kxERR_FAILED, "CAM_MoveToEntity: This function anly works on cmera play"));
    const v3CamPlay* play = Cameras()->GetPlayCamera();
    EXPECT_NEAR(play->GetTarget().x, 1500.0f, 1.0f);
    EXPECT_NEAR(play->GetPosition().x, 1500.0f, 1.0f);
    EXPECT_GT(play->GetPosition().y, play->GetTarget().y) << "heading 0 looks toward -y: the eye stands north";
    EXPECT_GT(play->GetPosition().z, play->GetTarget().z);
    // A point off the ground, or an entity that does not exist, moves nothing, without a report.
    const float x = play->GetTarget().x;
    Run("CAM_Teleport(-500.0, 300.0);\nCAM_MoveToEntity(0);\nCAM_MoveToEntityWithOrientation(123, 10.0, 0.0);\n"
        "CAM_SetToWayPoint(0);");
    EXPECT_FLOAT_EQ(play->GetTarget().x, x);
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
}

TEST_F(ascCameraScriptAPITest, InertiaBelongsToTheCurrentCamera)
{
    Run("CAM_ModePlay();\nCAM_SetInertia(0.25);");
    EXPECT_FLOAT_EQ(ProbeF("return CAM_GetInertia();"), 0.25f);
    Run("CAM_ModeFree();");
    EXPECT_FLOAT_EQ(ProbeF("return CAM_GetInertia();"), 10.0f) << "the free camera's own";
}

TEST_F(ascCameraScriptAPITest, CinematicPushesTheViewState)
{
    const uint32_t before = Events()->GetCount();
    Run("CAM_Cinematic(1);\nCAM_Cinematic(0);");
    ASSERT_EQ(Events()->GetCount(), before + 2);
    EXPECT_EQ(Events()->Get(before)->type, vbaEVENT_CHANGE_STATE);
    EXPECT_EQ(Events()->Get(before)->argument1, vbaSTATE_CINEMATICS);
    EXPECT_EQ(Events()->Get(before + 1)->argument1, vbaSTATE_PLAY);
}
