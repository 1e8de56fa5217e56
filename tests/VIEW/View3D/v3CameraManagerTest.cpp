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
