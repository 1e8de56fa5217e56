// The play camera driven through the real game: the demo level started in process (SDL offscreen,
// llvmpipe), arrow keys, Page Up and Down, the wheel and a middle-button drag sent as SDL events
// through the window's message loop, the main interface and the key mapper, and the frames captured.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "PLATFORM/Window/plWindow.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"
#include "tests/support/tsGameFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The screen box (pixels) of the house's drawn meshes seen by the camera.
struct Box
{
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    float Width() const { return right - left; }
};

Box HouseBox(mgCamera& camera, dlBuildingManager* buildings, float width, float height)
{
    Box box;
    camera.UpdateMatrices();
    for (sgINode* node : buildings->GetMeshes())
    {
        mmPnt3<float> corners[8];
        static_cast<sgGraphic*>(node)->GetWorldBoxCorners(corners);
        for (const mmPnt3<float>& corner : corners)
        {
            mmPnt3<float> screen;
            camera.Project(corner, screen);
            box.left = std::min(box.left, screen.x * width), box.right = std::max(box.right, screen.x * width);
            box.top = std::min(box.top, screen.y * height), box.bottom = std::max(box.bottom, screen.y * height);
        }
    }
    return box;
}

float Flat(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}
} // namespace

class amaCameraPlay : public tsGameFixture
{
};

TEST_F(amaCameraPlay, KeysWheelAndDragMoveThePlayCameraOverTheDemoLevel)
{
    amaMainApplication application;
    const char* argv[] = {"brigade", "-load", "mission_demo.level"};
    ASSERT_TRUE(application.Startup(3, argv, plSW_SHOWNORMAL, 20)) << application.GetStartupError();
    amaMainController* controller = application.GetController();
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    ASSERT_TRUE(controller && display && engine && engine->HasDevice());
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    // One frame of the real loop: the controller's frame, then the window's messages.
    auto frame = [&] {
        controller->Frame();
        plKeyBatch::Dispatch();
    };
    for (int i = 0; i < 60; ++i)
        frame();
    BackToPlay(*controller); // the start's fade-in ends
    ASSERT_EQ(display->GetLevelLoaded(), 1);
    v3CameraManager* cameras = v3CameraManager::s_GetInstance();
    ASSERT_EQ(cameras->GetCurrentIndex(), v3CameraManager::PLAY_INDEX);
    v3CamPlay* play = cameras->GetPlayCamera();
    dlBuildingManager* buildings = display->GetLevelManager()->GetBuildingManager();
    const float width = float(engine->GetBackBufferWidth()), height = float(engine->GetBackBufferHeight());
    // The view settles on the start camera.
    for (int i = 0; i < 30; ++i)
        frame();
    const Box start = HouseBox(*play->GetCamera(), buildings, width, height);
    ASSERT_GT(start.Width(), 10.0f) << "the house is in view";

    // "CamLeft" held for ten frames: ten moves of 1500 x the frame time before each.
    const mmPnt3<float> eye = play->GetPosition();
    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_LEFT, true}}));
    float expected = 0.0f;
    for (int i = 0; i < 10; ++i)
    {
        expected += v3CameraManager::MOVE_FACTOR * cameras->GetFrameTime();
        plKeyBatch::Dispatch(); // the press arrives before the first frame's update
        controller->Frame();
    }
    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_LEFT, false}}));
    plKeyBatch::Dispatch(); // released before the next frame's repeat
    EXPECT_NEAR(Flat(play->GetPosition(), eye), expected, 1.0f) << "the summed amounts";
    const mmPnt3<float> view = mmNormalize(play->GetTarget() - play->GetPosition());
    EXPECT_GT(view.x * (play->GetPosition().y - eye.y) - view.y * (play->GetPosition().x - eye.x), 0.0f)
        << "to the left of the view";
    for (int i = 0; i < 30; ++i)
        frame();
    const Box moved = HouseBox(*play->GetCamera(), buildings, width, height);
    EXPECT_GT(moved.left, start.left + 5.0f) << "the house moves right in the picture";

    // The wheel toward the screen zooms in: the house grows.
    const float heightBefore = play->GetHeightAboveGround();
    ASSERT_TRUE(input.QueueMouseMove(320, 240));
    ASSERT_TRUE(input.QueueWheel(1));
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_LT(play->GetHeightAboveGround(), heightBefore) << "zoomed in by 24";
    const Box zoomed = HouseBox(*play->GetCamera(), buildings, width, height);
    EXPECT_GT(zoomed.Width(), moved.Width());

    // Page Down zooms out, the arrow keys move, the middle-button drag turns about the look-at point.
    const struct
    {
        SDL_Scancode key;
        const char* what;
    } keys[] = {{SDL_SCANCODE_PAGEDOWN, "zoom out"}, {SDL_SCANCODE_PAGEUP, "zoom in"}, {SDL_SCANCODE_UP, "forward"},
                {SDL_SCANCODE_DOWN, "back"}, {SDL_SCANCODE_RIGHT, "right"}};
    for (const auto& k : keys)
    {
        SCOPED_TRACE(k.what);
        const mmPnt3<float> before = play->GetPosition();
        ASSERT_TRUE(input.Queue({{k.key, true}}));
        for (int i = 0; i < 5; ++i)
            frame();
        ASSERT_TRUE(input.Queue({{k.key, false}}));
        frame();
        EXPECT_GT((play->GetPosition() - before).Length(), 10.0f) << "the move was taken";
    }
    const mmPnt3<float> target = play->GetTarget(), before = play->GetPosition();
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_MIDDLE, true, 320, 240));
    ASSERT_TRUE(input.QueueMouseMove(380, 240));
    ASSERT_TRUE(input.QueueButton(SDL_BUTTON_MIDDLE, false, 380, 240));
    frame();
    frame();
    EXPECT_GT(Flat(play->GetPosition(), before), 10.0f) << "turned";
    EXPECT_NEAR(Flat(play->GetPosition(), target), Flat(before, target), 1.0f) << "about the look-at point";
    EXPECT_TRUE(play->IsFinite());
}
