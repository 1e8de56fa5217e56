// The camera manager's choice of the active camera and the play camera's move to an entity that
// does not exist.
#include "VIEW/View3D/v3CameraManager.h"

#include <gtest/gtest.h>

TEST(v3CameraManager, CamerasAreChosenByIndexOrByName)
{
    EXPECT_EQ(v3CameraManager::s_GetInstance(), nullptr);
    v3CameraManager cameras;
    EXPECT_EQ(v3CameraManager::s_GetInstance(), &cameras);
    const struct
    {
        int32_t index;
        const char* name;
        bool taken;
        int32_t current;
        const char* currentName;
    } cases[] = {{2, "", true, 2, ""},       {1, nullptr, true, 1, ""}, {7, "", false, 1, ""},
                 {-1, "", false, 1, ""},     {6, "", true, 6, ""},      {0, "Tower", true, 6, "Tower"},
                 {3, "", true, 3, ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(cameras.SetCamera(c.index, c.name, 1), c.taken);
        EXPECT_EQ(cameras.GetCurrentIndex(), c.current);
        EXPECT_STREQ(cameras.GetCurrentName().GetText(), c.currentName);
    }
}

TEST(v3CameraManager, ThePlayCameraStaysWithoutItsEntity)
{
    v3CameraManager cameras;
    v3CamPlay* camera = cameras.GetPlayCamera();
    EXPECT_FALSE(camera->MoveToEntity(5000001)); // no unique ids at all
    EXPECT_FLOAT_EQ(camera->GetPosition().x, 0.0f);
}

TEST(v3CameraManager, KeyActionsStepTheCurrentCameraAlongItsHeading)
{
    v3CameraManager cameras;
    ASSERT_TRUE(cameras.SetCamera(2, "", 1));
    v3CamPlay* play = cameras.GetPlayCamera();
    play->Teleport(1000.0f, 0.0f);
    v3CameraManager::s_OnCamUp(0, &cameras); // heading 0: along +x
    EXPECT_FLOAT_EQ(play->GetPosition().x, 1000.0f + v3Camera::KEY_STEP_CM);
    EXPECT_FLOAT_EQ(play->GetTarget().x, 1000.0f + v3Camera::KEY_STEP_CM) << "the target moves with the eye";
    v3CameraManager::s_OnCamRotateLeft(0, &cameras);
    EXPECT_FLOAT_EQ(play->GetRotation().z, v3Camera::KEY_STEP_RAD);
    v3CameraManager::s_OnCamLeft(0, nullptr); // no manager: nothing
    EXPECT_EQ(play->GetKeySteps(v3KEY_LEFT), 0u);
    EXPECT_EQ(cameras.GetCamera(7), nullptr) << "the named slot is not chosen by number";
    EXPECT_EQ(cameras.GetCamera(6), cameras.GetCinematicCamera());
}

TEST(v3CameraManager, AFullTeleportKeepsThePitchAndTurnsToTheAngle)
{
    v3CameraManager cameras;
    v3CamPlay* play = cameras.GetPlayCamera();
    play->FullTeleport(0.0f, 0.0f, 1000.0f, 0.0f); // no offset yet: 45 degrees
    EXPECT_NEAR(play->GetPosition().x, -707.1f, 0.1f);
    EXPECT_NEAR(play->GetPosition().z, 707.1f, 0.1f);
    play->FullTeleport(500.0f, 500.0f, 2000.0f, 1.5707964f); // turned a quarter, same pitch
    EXPECT_NEAR(play->GetPosition().x, 500.0f, 0.1f);
    EXPECT_NEAR(play->GetPosition().y, 500.0f - 1414.2f, 0.2f);
    EXPECT_NEAR(play->GetPosition().z, 1414.2f, 0.2f);
    EXPECT_FLOAT_EQ(play->GetRotation().z, 1.5707964f);
    play->Teleport(0.0f, 0.0f);
    EXPECT_NEAR(play->GetPosition().y, -1414.2f, 0.2f) << "the offset is kept";
}
