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
        const uint32_t before = Cameras()->GetPlayCamera()->GetKeySteps(c.action);
        Run(c.call);
        EXPECT_EQ(Cameras()->GetPlayCamera()->GetKeySteps(c.action) - before, c.steps);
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
    Run("CAM_ModeFree();\nCAM_Teleport(100.0, 200.0);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "CAM_MoveToEntity: This function anly works on cmera play"));
    EXPECT_FLOAT_EQ(Cameras()->GetPlayCamera()->GetTarget().x, 100.0f);
    EXPECT_FLOAT_EQ(Cameras()->GetPlayCamera()->GetTarget().y, 200.0f);
    Run("CAM_ModePlay();");
    capture.Clear();
    Run("CAM_FullTeleport(1000.0, 0.0, 500.0, 0.0);");
    EXPECT_FALSE(Reported(kxERR_FAILED, "CAM_MoveToEntity: This function anly works on cmera play"));
    const v3CamPlay* play = Cameras()->GetPlayCamera();
    EXPECT_FLOAT_EQ(play->GetTarget().x, 1000.0f);
    const float dx = play->GetPosition().x - 1000.0f;
    const float dz = play->GetPosition().z;
    EXPECT_NEAR(dx * dx + dz * dz, 500.0f * 500.0f, 1.0f);
    EXPECT_LT(dx, 0.0f) << "behind the point along the heading";
    // An entity that does not exist moves nothing, without a report.
    Run("CAM_MoveToEntity(0);\nCAM_MoveToEntityWithOrientation(123, 10.0, 0.0);\nCAM_SetToWayPoint(0);");
    EXPECT_FLOAT_EQ(play->GetTarget().x, 1000.0f);
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
}

TEST_F(ascCameraScriptAPITest, InertiaBelongsToTheCurrentCamera)
{
    Run("CAM_ModePlay();\nCAM_SetInertia(0.25);");
    EXPECT_FLOAT_EQ(ProbeF("return CAM_GetInertia();"), 0.25f);
    Run("CAM_ModeFree();");
    EXPECT_FLOAT_EQ(ProbeF("return CAM_GetInertia();"), 0.0f);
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
