// The play camera driven through the real game: the demo level started in process (SDL offscreen,
// llvmpipe), arrow keys, Page Up and Down, the wheel and a middle-button drag sent as SDL events
// through the window's message loop, the main interface and the key mapper, and the frames captured.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "PLATFORM/Window/plWindow.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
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

using Picture = tsGameFixture::CapturedFrame;

// The pixels that differ between two pictures: how many and their mean column.
struct Seen
{
    int64_t pixels = 0;
    double x = 0.0;
};

Seen Difference(const Picture& a, const Picture& b)
{
    Seen seen;
    if (a.bgr.size() != b.bgr.size() || a.bgr.empty())
    {
        ADD_FAILURE() << "pictures of different sizes";
        return seen;
    }
    double sum = 0.0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
        {
            const size_t at = (size_t(y) * size_t(a.width) + size_t(x)) * 3;
            int difference = 0;
            for (int c = 0; c < 3; ++c)
                difference = std::max(difference, std::abs(int(a.bgr[at + c]) - int(b.bgr[at + c])));
            if (difference > 24)
                sum += x, ++seen.pixels;
        }
    seen.x = seen.pixels ? sum / double(seen.pixels) : 0.0;
    return seen;
}

// What the house puts in the picture: a frame with the buildings drawn against the same frame with
// them hidden, the world clock stopped so that nothing else moves between the two.
Seen SeenHouse(amaMainController& controller, dlBuildingManager* buildings)
{
    const Picture shown = tsGameFixture::CaptureFrame(controller);
    for (sgINode* root : buildings->GetRoots())
        static_cast<sgGraphic*>(root)->Hide();
    const Picture bare = tsGameFixture::CaptureFrame(controller);
    for (sgINode* root : buildings->GetRoots())
        static_cast<sgGraphic*>(root)->Show();
    return Difference(shown, bare);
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
    const auto [controller, display, engine] = amaStartGame(application);
    ASSERT_NE(controller, nullptr);
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    // One frame of the real loop: the controller's frame, then the window's messages.
    auto frame = [&, controller = controller] { amaLoopFrames(*controller); };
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

// A game saved and loaded back through the main controller shows the view it was saved with at once:
// no glide from wherever the camera looked before the load, and none afterwards.
TEST_F(amaCameraPlay, ASavedGameLoadsBackItsViewWithoutAGlide)
{
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application);
    ASSERT_NE(controller, nullptr);
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    auto frame = [&, controller = controller](int frames) { amaLoopFrames(*controller, frames); };
    // Held for a few frames, then the view settles.
    auto hold = [&](SDL_Scancode key) {
        ASSERT_TRUE(input.Queue({{key, true}}));
        frame(8);
        ASSERT_TRUE(input.Queue({{key, false}}));
        frame(40);
    };
    frame(60);
    BackToPlay(*controller);
    frame(30);
    v3CameraManager* cameras = v3CameraManager::s_GetInstance();
    v3CamPlay* play = cameras->GetPlayCamera();
    hold(SDL_SCANCODE_LEFT);
    hold(SDL_SCANCODE_PAGEDOWN);
    const mgCamera saved = *play->GetCamera();
    ASSERT_LT((play->GetPosition() - saved.position).Length(), 1.0f) << "settled before the save";
    ASSERT_TRUE(controller->SaveGame("Save\\View"));

    hold(SDL_SCANCODE_RIGHT);
    hold(SDL_SCANCODE_UP);
    ASSERT_GT((play->GetCamera()->position - saved.position).Length(), 100.0f) << "looking elsewhere";

    ASSERT_TRUE(controller->LoadSaveGame("Save\\View"));
    ASSERT_EQ(cameras->GetCurrentIndex(), v3CameraManager::PLAY_INDEX);
    const auto expectSaved = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_LT((play->GetCamera()->position - saved.position).Length(), 1.0f) << "the displayed eye";
        EXPECT_LT((play->GetCamera()->target - saved.target).Length(), 1.0f) << "the displayed target";
        EXPECT_LT((play->GetPosition() - saved.position).Length(), 1.0f) << "nowhere else to glide to";
        EXPECT_LT((play->GetTarget() - saved.target).Length(), 1.0f);
    };
    expectSaved("read back");
    frame(1); // the mission starts again from the save
    expectSaved("the first frame");
    frame(30);
    BackToPlay(*controller);
    frame(30);
    expectSaved("a second later");
}

// What a person sees: with the world clock stopped (the units stand still), the house drawn in the
// captured frames moves right while "CamLeft" moves the camera left, and grows when the wheel zooms in.
TEST_F(amaCameraPlay, TheCapturedHouseMovesWithTheCameraAndGrowsWithTheWheel)
{
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application);
    ASSERT_NE(controller, nullptr);
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    auto frame = [&, controller = controller](int frames) { amaLoopFrames(*controller, frames); };
    frame(60);
    BackToPlay(*controller);
    frame(30);
    controller->GetWorldManager()->SetPause(true);
    HidePlayPanels(); // the level alone in the captures
    ASSERT_EQ(v3CameraManager::s_GetInstance()->GetCurrentIndex(), v3CameraManager::PLAY_INDEX);
    dlBuildingManager* buildings = display->GetLevelManager()->GetBuildingManager();
    const float width = float(engine->GetBackBufferWidth()), height = float(engine->GetBackBufferHeight());

    // From the top of the altitude band the house stays in the picture while the camera moves.
    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_PAGEDOWN, true}}));
    frame(40);
    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_PAGEDOWN, false}}));
    frame(30);
    // The house in the middle of the picture, so that the moves and the zoom keep it all in view.
    {
        mmPnt3<float> sum(0.0f, 0.0f, 0.0f);
        int corners = 0;
        for (sgINode* node : buildings->GetMeshes())
        {
            mmPnt3<float> box[8];
            static_cast<sgGraphic*>(node)->GetWorldBoxCorners(box);
            for (const mmPnt3<float>& corner : box)
                sum = sum + corner, ++corners;
        }
        ASSERT_GT(corners, 0);
        v3CameraManager::s_GetInstance()->GetPlayCamera()->MoveToPoint(sum.x / float(corners), sum.y / float(corners));
        frame(40);
    }
    const Seen high = SeenHouse(*controller, buildings);
    ASSERT_GT(high.pixels, 100) << "the house is drawn";
    {
        // Next to nothing else changes while the clock stands (the rasteriser may round an edge pixel
        // the other way): the same pair again sees the house where it was.
        const Seen again = SeenHouse(*controller, buildings);
        ASSERT_NEAR(double(again.pixels), double(high.pixels), 0.01 * double(high.pixels));
        ASSERT_NEAR(again.x, high.x, 0.5);
        const Picture still = tsGameFixture::CaptureFrame(*controller);
        ASSERT_LT(Difference(still, tsGameFixture::CaptureFrame(*controller)).pixels, high.pixels / 100) << "a still frame";
    }

    // "CamLeft" held ten frames.
    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_LEFT, true}}));
    for (int i = 0; i < 10; ++i)
    {
        plKeyBatch::Dispatch();
        controller->Frame();
    }
    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_LEFT, false}}));
    frame(30);
    const Seen left = SeenHouse(*controller, buildings);
    ASSERT_GT(left.pixels, 100) << "still in the picture";
    EXPECT_GT(left.x, high.x + 5.0) << "the drawn house moved right in the capture";

    // The wheel zooms in: the house takes more of the picture.
    // The widgets follow the pointer from its second move on.
    ASSERT_TRUE(input.QueueMouseMove(int32_t(width / 2) - 10, int32_t(height / 2)));
    frame(1);
    ASSERT_TRUE(input.QueueMouseMove(int32_t(width / 2), int32_t(height / 2)));
    ASSERT_TRUE(input.QueueWheel(20)); // a notch brings the eye 1.44 m nearer: from 60 m up, 20 of them
    frame(30);
    const Seen zoomed = SeenHouse(*controller, buildings);
    // (Its outline is no measure: a stray pixel of its shadow far off stretches a box.)
    EXPECT_GT(double(zoomed.pixels), 1.04 * double(left.pixels)) << "the drawn house is larger";
}

// A wheel notch moves the play camera by a step a player sees, at a low frame rate (a sanitizer
// build's) as at a high one: from the demo's start view, five notches, one between two frames, bring
// the drawn eye at least a tenth nearer the point it looks at once the view has come to rest, and
// both frame rates end on the same view.
TEST_F(amaCameraPlay, FiveWheelNotchesZoomTheViewVisiblyAtALowAndAHighFrameRate)
{
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application);
    ASSERT_NE(controller, nullptr);
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    amaLoopFrames(*controller, 60);
    BackToPlay(*controller);
    amaLoopFrames(*controller, 30);
    controller->GetWorldManager()->SetPause(true);
    HidePlayPanels();
    v3CamPlay* play = v3CameraManager::s_GetInstance()->GetPlayCamera();
    ASSERT_EQ(v3CameraManager::s_GetInstance()->GetCurrentIndex(), v3CameraManager::PLAY_INDEX);
    const float width = float(engine->GetBackBufferWidth()), height = float(engine->GetBackBufferHeight());
    ASSERT_TRUE(input.QueueMouseMove(int32_t(width / 2) - 10, int32_t(height / 2)));
    amaLoopFrames(*controller, 1);
    ASSERT_TRUE(input.QueueMouseMove(int32_t(width / 2), int32_t(height / 2)));
    amaLoopFrames(*controller, 30);
    const mmPnt3<float> eye = play->GetPosition(), target = play->GetTarget();
    const float startHeight = play->GetHeightAboveGround();
    // The drawn camera's distance from the eye to the point it looks at.
    auto drawn = [&] { return (play->GetCamera()->target - play->GetCamera()->position).Length(); };
    const struct
    {
        const char* rate;
        std::chrono::milliseconds frame; // the loop's pace: a sleep after each frame
    } rates[] = {{"5 frames a second", std::chrono::milliseconds(200)}, {"as fast as it runs", std::chrono::milliseconds(0)}};
    std::vector<float> ends;
    for (const auto& r : rates)
    {
        SCOPED_TRACE(r.rate);
        ASSERT_TRUE(play->SetView(eye, target));
        play->SetHeightAboveGround(startHeight);
        auto frame = [&] {
            amaLoopFrames(*controller, 1);
            std::this_thread::sleep_for(r.frame);
        };
        frame();
        const float before = drawn();
        for (int notch = 0; notch < 5; ++notch)
        {
            ASSERT_TRUE(input.QueueWheel(1));
            frame();
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end)
            frame();
        // And on until the glide has come to rest, however few frames a loaded machine ran meanwhile
        // (a minute at most).
        for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < limit;)
        {
            const float was = drawn();
            frame();
            if (std::fabs(drawn() - was) < 0.01f)
                break;
        }
        const float after = drawn();
        std::printf("%s: %.0f cm -> %.0f cm (height %.0f -> %.0f)\n", r.rate, before, after, startHeight,
                    play->GetHeightAboveGround());
        EXPECT_LT(after, 0.9f * before) << "five notches from " << before << " cm";
        ends.push_back(after);
    }
    EXPECT_NEAR(ends[0], ends[1], 0.01f * ends[1]) << "the same view at both rates";
}
