// The camera manager: the choice of the current camera, the key actions with their held bits and
// amounts, the wheel, the middle-button drag, edge scrolling, the dynamic cameras and the save block;
// and the selection-target, cinematic, pursuit and track cameras it holds.
#include "VIEW/View3D/v3CameraManager.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "VIEW/View3D/v3CamPursuit.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/VIEW/View3D/v3TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <cstring>
#include <fstream>

namespace
{
// Drives one camera manager through its public entry points: key callbacks, mouse state, edge
// scrolling, camera choice and Serialize. SetUp gives the play camera a configuration and a grid,
// and Play puts it in a known view with the display on the destination. Tests then read the
// destination, the displayed view or the interface events. Update closes a frame: it stores the
// capped frame time used by later key actions and clears the held bits, so where a test calls it
// matters.
class v3CameraManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.Create();
        cameras.Init(nullptr, &services); // no camera files here: every camera keeps its defaults
        grid = v3Grid(100, 100);
        play = cameras.GetPlayCamera();
        play->LoadConfig(*v3Config(v3PlayConfigText()));
        play->SetGrid(grid.get());
    }

    // The play camera current over the middle of the grid, its display on its destination.
    void Play()
    {
        // A fatal assertion in a helper leaves the helper, not the calling test; the test goes on
        // with whatever camera is current.
        ASSERT_TRUE(cameras.SetCamera(v3CameraManager::PLAY_INDEX, "", false));
        play->SetHeightAboveGround(1500.0f);
        // The eye looks toward +y and almost straight down, so left is -x and forward is +y in the
        // tests that follow. Its z equals the height set above.
        play->SetView({5000.0f, 2000.0f, 1500.0f}, {5000.0f, 2010.0f, 0.0f});
        play->OnActivated();
        // Comes last because it copies the finished destination to the display; without it the
        // first updates would still be gliding.
        play->SnapToDestination();
    }

    std::vector<int32_t> TakeEvents()
    {
        // The stack is not emptied here. The index seen marks how far earlier calls have read, so
        // a call returns just the types pushed since the last one; a call whose result is dropped
        // serves to skip old events.
        std::vector<int32_t> types;
        vbaInterfaceEventStack* events = services.GetEventStack();
        for (uint32_t i = seen; i < events->GetCount(); ++i)
            types.push_back(events->Get(i)->type);
        seen = events->GetCount();
        return types;
    }

    // Declared first, so it exists before the services and the manager and outlives them.
    kxErrorCapture capture{kxERR_FAILED};
    vbaServices services;
    v3CameraManager cameras;
    std::unique_ptr<sbCellManager> grid;
    // Borrowed from the manager, which is why the fixture never frees it.
    v3CamPlay* play = nullptr;
    uint32_t seen = 0;
};
} // namespace

TEST_F(v3CameraManagerTest, CamerasAreChosenByIndexOrByName)
{
    EXPECT_EQ(v3CameraManager::s_GetInstance(), &cameras);
    EXPECT_EQ(cameras.GetCurrentIndex(), v3CameraManager::DEV_INDEX) << "the development camera starts";
    // The rows run in order on one manager, so the last column depends on the rows before: after 2
    // is taken, the refused 8, -1 and 7 leave 2 current. A null name is accepted for index 3,
    // which needs no name.
    const struct
    {
        int32_t index;
        const char* name;
        bool taken;
        int32_t current;
    } cases[] = {{2, "", true, 2}, {8, "", false, 2}, {-1, "", false, 2}, {7, "Tower", false, 2},
                 {6, "", true, 6}, {3, nullptr, true, 3}, {5, "", true, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(cameras.SetCamera(c.index, c.name, true), c.taken);
        EXPECT_EQ(cameras.GetCurrentIndex(), c.current);
        EXPECT_EQ(cameras.GetCurrentCamera(), cameras.GetCamera(c.current));
        EXPECT_EQ(v3CameraManager::s_IsPlayCameraActive(), c.current == 2);
    }
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "invalid Camera Name : Tower"));
    // Index 7 stands for a dynamic camera found by name. None has been loaded here, so there is
    // nothing to return.
    EXPECT_EQ(cameras.GetCamera(7), nullptr);
}

TEST_F(v3CameraManagerTest, KeyActionsMoveOncePerUpdateByTheFrameTime)
{
    Play();
    EXPECT_FLOAT_EQ(cameras.GetFrameTime(), 0.2f) << "the cap before the first update";
    const float x = play->GetPosition().x;
    // The first call sets the held bit and moves; the second finds the bit set and is merely
    // counted. With the 0.2 s cap the step is 1500 x 0.2 = 300, from x 5000 to 4700, and one event
    // is pushed instead of two.
    v3CameraManager::s_OnCamLeft(0, &cameras); // the key-down
    v3CameraManager::s_OnCamLeft(0, &cameras); // and its repeat in the same frame
    EXPECT_NEAR(play->GetPosition().x, x - 1500.0f * 0.2f, 0.5f) << "moved once, west";
    EXPECT_EQ(cameras.GetKeyCalls(v3KEY_LEFT), 2u);
    EXPECT_EQ(TakeEvents(), std::vector<int32_t>{v3CameraManager::EVENT_CAMERA_MOVE});
    EXPECT_EQ(cameras.GetHeldActions(), 0x01u);
    // Clears the held bit, so the next key-down moves again, and stores 0.05 s as the frame time.
    // That step is then 1500 x 0.05 = 75.
    cameras.Update(v3Frame(0.05f));
    EXPECT_EQ(cameras.GetHeldActions(), 0u);
    const float after = play->GetPosition().x;
    v3CameraManager::s_OnCamLeft(0, &cameras);
    EXPECT_NEAR(play->GetPosition().x, after - 1500.0f * 0.05f, 0.5f);
    cameras.Update(v3Frame(3.0f)); // a long frame: capped
    EXPECT_FLOAT_EQ(cameras.GetFrameTime(), 0.2f);

    // Moves share one event type, horizontal turns another and zooms a third, while the two
    // vertical turns push no event. The table gives the numbers outright, so renumbering the
    // events fails here.
    const struct
    {
        void (*callback)(uint32_t, void*);
        int32_t event; // 0: none
    } actions[] = {{&v3CameraManager::s_OnCamRight, 18}, {&v3CameraManager::s_OnCamUp, 18},
                   {&v3CameraManager::s_OnCamDown, 18},  {&v3CameraManager::s_OnCamRotateLeft, 19},
                   {&v3CameraManager::s_OnCamRotateRight, 19}, {&v3CameraManager::s_OnCamRotateUp, 0},
                   {&v3CameraManager::s_OnCamRotateDown, 0},   {&v3CameraManager::s_OnCamZoomIn, 20},
                   {&v3CameraManager::s_OnCamZoomOut, 20}};
    // No update runs between the actions. A held bit must therefore block the repeat of its own
    // action and leave the other actions free within the same frame.
    for (const auto& a : actions)
    {
        // Drops the events of the previous action so that the list below belongs to this one.
        TakeEvents();
        a.callback(0, &cameras);
        a.callback(0, &cameras);
        const std::vector<int32_t> events = TakeEvents();
        if (a.event)
            EXPECT_EQ(events, std::vector<int32_t>{a.event});
        else
            EXPECT_TRUE(events.empty());
        EXPECT_TRUE(play->IsFinite());
    }
    // Locked, the camera takes no key action.
    cameras.Update(v3Frame(0.1f));
    play->locked = 1;
    const float y = play->GetPosition().y;
    v3CameraManager::s_OnCamUp(0, &cameras);
    EXPECT_FLOAT_EQ(play->GetPosition().y, y);
    v3CameraManager::s_OnCamUp(0, nullptr); // no manager: nothing
}

TEST_F(v3CameraManagerTest, AMoveKeyOnThePursuitCameraHandsOverToThePlayCamera)
{
    Play();
    ASSERT_TRUE(cameras.SetCamera(v3CameraManager::PURSUIT_INDEX, "", true));
    cameras.Update(v3Frame(0.1f)); // without a pursued node the view stays
    EXPECT_TRUE(cameras.GetPursuitCamera()->IsFinite());
    // Unlike a refused action, this key changes the current camera, so the player regains control
    // by simply moving.
    v3CameraManager::s_OnCamUp(0, &cameras);
    EXPECT_EQ(cameras.GetCurrentIndex(), v3CameraManager::PLAY_INDEX);
}

// The pursuit cameras chase their node: the new look-at point is the node's place plus k times its
// step from the last look-at point (k = 1 - exp(-PursuitFactor x dt)); KeepAxis carries the eye by
// that step; the plain kind keeps its look-at point near the ground, the dynamic kind chases a point
// ZTarget above the node. The first chase starts from where the camera looked.
TEST(v3CamPursuit, TheLookAtPointChasesTheNodeAndKeepAxisCarriesTheEye)
{
    using P = mmPnt3<float>;
    const P eye0(500.0f, -800.0f, 1500.0f), target0(500.0f, 200.0f, 0.0f);
    const P first(1000.0f, 600.0f, 300.0f), second(1300.0f, 500.0f, 300.0f);
    // The factor is 1 - exp(-0.2), about 0.1813. It is added beyond the node: in the first plain
    // step x goes from 500 to 1000 + 0.1813 x 500, about 1090.6, so the look-at point runs ahead
    // of the node.
    const float factor = 2.0f, dt = 0.1f, k = 1.0f - std::exp(-factor * dt);
    const struct
    {
        const char* name;
        bool dynamic;
        bool keepAxis;
        float zTarget;
    } cases[] = {{"plain", false, false, 0.0f},
                 {"plain, keep axis", false, true, 0.0f},
                 {"dynamic", true, false, 150.0f},
                 {"dynamic, keep axis", true, true, 150.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<v3CamPursuit> camera;
        if (c.dynamic)
        {
            // ZTarget exists on the dynamic type alone, so it is set before the pointer is moved
            // into the base-class one.
            auto dynamic = std::make_unique<v3CamPursuitDynamic>();
            dynamic->ZTarget = c.zTarget;
            camera = std::move(dynamic);
        }
        else
            camera = std::make_unique<v3CamPursuit>();
        camera->PursuitFactor = factor;
        camera->KeepAxis = c.keepAxis ? 1 : 0;
        ASSERT_TRUE(camera->SetView(eye0, target0));
        // Declared after the camera and so destroyed before it. The camera has been given a null
        // node by then and keeps no pointer to it.
        sgNode node;
        node.SetLocalPosition(first);
        camera->SetPursuedNode(&node);

        // Each step: the chased point p, the last look-at point l, the expected look-at point and eye.
        P look = target0, eye = eye0;
        for (const P& at : {first, second})
        {
            node.SetLocalPosition(at);
            camera->Update(v3Frame(dt));
            const P p = c.dynamic ? at + P(0.0f, 0.0f, c.zTarget) : at;
            // Copied before look is overwritten, since the eye below needs the old point as well.
            const P l = look;
            // For the plain kind the z of the node plays no part: starting from 0 the point stays
            // at 0. For the dynamic kind p.z is 300 + 150 = 450, and the first step gives 450 +
            // 0.1813 x 450, about 531.6.
            look = P(p.x + k * (p.x - l.x), p.y + k * (p.y - l.y), c.dynamic ? p.z + k * (p.z - l.z) : -k * l.z);
            if (c.keepAxis)
                eye = eye + P(p.x - l.x, p.y - l.y, c.dynamic ? p.z - l.z : -l.z);
            EXPECT_NEAR(camera->GetTarget().x, look.x, 0.01f);
            EXPECT_NEAR(camera->GetTarget().y, look.y, 0.01f);
            EXPECT_NEAR(camera->GetTarget().z, look.z, 0.01f);
            EXPECT_NEAR(camera->GetPosition().x, eye.x, 0.01f);
            EXPECT_NEAR(camera->GetPosition().y, eye.y, 0.01f);
            EXPECT_NEAR(camera->GetPosition().z, eye.z, 0.01f);
        }
        // Without its node the camera keeps its view.
        camera->SetPursuedNode(nullptr);
        camera->Update(v3Frame(dt));
        EXPECT_NEAR(camera->GetTarget().x, look.x, 0.01f);
        EXPECT_NEAR(camera->GetPosition().y, eye.y, 0.01f);
    }
}

TEST(v3CamPursuit, TheChaseSettingsComeFromTheirSections)
{
    v3CamPursuit pursuit;
    pursuit.LoadConfig(*v3Config(std::string(v3PlayConfigText()) + "[PURSUIT]\nKeepAxis=1\nPursuitFactor=3.5\n"));
    EXPECT_EQ(pursuit.KeepAxis, 1);
    EXPECT_FLOAT_EQ(pursuit.PursuitFactor, 3.5f);
    v3CamPursuitDynamic plain;
    // With neither chase section in the text, all three settings must fall back to their defaults
    // and not to zero or leftovers.
    plain.LoadConfig(*v3Config(v3PlayConfigText()));
    EXPECT_EQ(plain.KeepAxis, 0);
    EXPECT_FLOAT_EQ(plain.PursuitFactor, 1.0f);
    EXPECT_FLOAT_EQ(plain.ZTarget, 1.0f) << "the dynamic chase's default height";
    v3CamPursuitDynamic raised;
    // ZTarget is read from a section of its own, apart from the one that holds KeepAxis and
    // PursuitFactor above.
    raised.LoadConfig(*v3Config(std::string(v3PlayConfigText()) + "[PURSUIT_DYNAMIC]\nZTarget=240\n"));
    EXPECT_FLOAT_EQ(raised.ZTarget, 240.0f);
}

TEST_F(v3CameraManagerTest, WheelDragAndEdgeScrolling)
{
    Play();
    T_MO_INPUT_STATE input;
    input.wheel = 120;
    const float before = play->GetPosition().z;
    cameras.UpdateMouse(input);
    EXPECT_EQ(TakeEvents(), std::vector<int32_t>{v3CameraManager::EVENT_CAMERA_ZOOM});
    EXPECT_LT(play->GetPosition().z, before) << "zoomed in by 24";
    // The same input object is reused, so the wheel is cleared; otherwise a zoom event would hide
    // whether the drag pushed one.
    input.wheel = 0;
    input.dx = 40;
    input.dy = 10;
    cameras.UpdateMouse(input);
    EXPECT_TRUE(TakeEvents().empty()) << "no drag without the middle button";
    input.down[1] = true;
    cameras.UpdateMouse(input);
    EXPECT_EQ(TakeEvents(), std::vector<int32_t>{v3CameraManager::EVENT_CAMERA_ROTATE});

    // The drag has turned the camera, so the known view is restored before steps are measured.
    Play();
    // Sets the frame time to 0.1 s, which makes the edge step 600 x 0.1 = 60. The eye is read
    // afterwards for a clean starting point.
    cameras.Update(v3Frame(0.1f));
    const mmPnt3<float> eye = play->GetPosition();
    // At (0, 0) both the left and the top edge apply, yet y must not change: the sideways scroll
    // wins.
    EXPECT_TRUE(cameras.EdgeScroll(0, 0, 800, 600)); // the top-left corner: sideways only
    EXPECT_LT(play->GetPosition().x, eye.x);
    EXPECT_FLOAT_EQ(play->GetPosition().y, eye.y);
    EXPECT_NEAR(eye.x - play->GetPosition().x, 600.0f * 0.1f, 0.5f);
    EXPECT_FALSE(cameras.EdgeScroll(400, 300, 800, 600));
    // A pointer outside the window is not at its edge, while 599 below is the last row of a height
    // of 600 and does scroll.
    EXPECT_FALSE(cameras.EdgeScroll(-1, 300, 800, 600));
    EXPECT_TRUE(cameras.EdgeScroll(400, 599, 800, 600));
    cameras.Update(v3Frame(0.1f)); // windowed or without an engine: no edge scrolling
}

TEST_F(v3CameraManagerTest, DynamicCamerasComeFromTheirFilesInPathOrder)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "v3DynamicCameras";
    // Removes what an earlier run may have left, since a fatal assertion would skip the removal at
    // the end.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "sub");
    // Two of the five are accepted. CAMERAdyn is passed over despite its type, so the file name
    // counts too; Crane shows that the type is compared with case, and Plain has an empty type.
    const struct
    {
        const char* file;
        const char* type;
    } files[] = {{"Tower.cfg", "dynamic"}, {"sub/Bridge.cfg", "dynamic"}, {"CAMERAdyn.cfg", "dynamic"},
                 {"Crane.cfg", "Dynamic"}, {"Plain.cfg", ""}};
    // The stream is a temporary that closes at the end of the statement, so the files are complete
    // on disk before they are loaded.
    for (const auto& f : files)
        std::ofstream(folder / f.file) << "[CAMERA]\nType=" << f.type << "\n";
    cameras.LoadDynamicCameras(folder.string().c_str());
    ASSERT_EQ(cameras.GetDynamicCameras().size(), 2u);
    // The expected order ignores case: by plain character codes the T of Tower would come before
    // the s of sub. The folder is searched with its subfolders, and the name is the file name
    // without its extension.
    EXPECT_STREQ(cameras.GetDynamicCameras()[0]->GetName().GetText(), "Bridge"); // ".../sub/Bridge" < ".../Tower"
    EXPECT_STREQ(cameras.GetDynamicCameras()[1]->GetName().GetText(), "Tower");
    Play();
    // The name is matched without regard to case, unlike the type in the file.
    EXPECT_TRUE(cameras.SetCamera(7, "tower", true));
    EXPECT_EQ(cameras.GetCurrentCamera(), cameras.GetDynamicCameras()[1].get());
    cameras.Update(v3Frame(0.1f));
    // The key neither moves this camera nor hands over to the play camera, as it does from the
    // pursuit camera.
    v3CameraManager::s_OnCamLeft(0, &cameras); // the dynamic camera does not move
    EXPECT_EQ(cameras.GetCurrentIndex(), 7);
    // Loading again replaces the list, so the current camera must not remain selected; the manager
    // falls back to play instead of keeping a pointer to a removed one.
    cameras.LoadDynamicCameras(folder.string().c_str()); // the current one goes: back to play
    EXPECT_EQ(cameras.GetCurrentIndex(), v3CameraManager::PLAY_INDEX);
    std::filesystem::remove_all(folder);
}

TEST_F(v3CameraManagerTest, TheSaveBlockKeepsTheViewsAndWritesIndexFourToSixAsTwo)
{
    Play();
    play->MoveForward(700.0f);
    // A very short frame leaves the display well behind its destination. The two views now differ,
    // so the checks on the loaded manager can tell which of them was saved.
    cameras.Update(v3Frame(0.01f));
    const mmPnt3<float> eye = play->GetCamera()->position; // the displayed view is saved
    for (int32_t index : {4, 5, 6, 3, 0})
    {
        SCOPED_TRACE(index);
        ASSERT_TRUE(cameras.SetCamera(index, "", false));
        const std::vector<uint8_t> block = v3Write([&](kxStreamBin& out) { EXPECT_TRUE(cameras.Serialize(out, 2)); });
        // Guards the subtraction below: with fewer than 8 bytes the unsigned size would wrap
        // around.
        ASSERT_GE(block.size(), 8u);
        int32_t written = 0;
        // The index is the second-to-last 4-byte value of the block. For 4, 5 and 6 it must be 2,
        // so loading never selects one of those cameras; 3 and 0 are kept.
        std::memcpy(&written, block.data() + block.size() - 8, 4);
        EXPECT_EQ(written, index >= 4 ? 2 : index);

        v3CameraManager other;
        // A second manager without services does the loading, so the values checked below must
        // come from the block.
        other.Init(nullptr, nullptr);
        kxStreamBin in;
        v3Read(in, block);
        ASSERT_TRUE(other.Serialize(in, 2));
        EXPECT_EQ(other.GetCurrentIndex(), index >= 4 ? 2 : index);
        EXPECT_FLOAT_EQ(other.GetPlayCamera()->GetCamera()->position.y, eye.y) << "displayed = destination";
        EXPECT_FLOAT_EQ(other.GetPlayCamera()->GetPosition().y, eye.y);
    }
}

TEST_F(v3CameraManagerTest, TheCinematicCameraRunsOnGameTimeAndIgnoresThePlayer)
{
    ASSERT_TRUE(cameras.SetCamera(v3CameraManager::CINEMATIC_INDEX, "", false));
    v3CamCinematic* cinematic = cameras.GetCinematicCamera();
    const mmPnt3<float> eye = cinematic->GetPosition();
    v3CameraManager::s_OnCamLeft(0, &cameras);
    v3CameraManager::s_OnCamZoomIn(0, &cameras);
    T_MO_INPUT_STATE wheel;
    wheel.wheel = 240;
    cameras.UpdateMouse(wheel);
    EXPECT_FLOAT_EQ(cinematic->GetPosition().x, eye.x);
    EXPECT_FLOAT_EQ(cinematic->GetPosition().z, eye.z);
    // The failed lookup leaves the duration at 0, so no move is pending.
    cinematic->SetToWayPoint(4711, 2.0f); // no such way-point: nothing
    EXPECT_FLOAT_EQ(cinematic->GetMoveDuration(), 0.0f);
    // Reset also puts the displayed eye back to its starting view, with no glide.
    cameras.Reset();
    EXPECT_FLOAT_EQ(cinematic->GetCamera()->position.x, 2300.0f);
}

TEST_F(v3CameraManagerTest, TheTrackCameraShowsAFrozenView)
{
    Play();
    ASSERT_TRUE(cameras.SetCamera(v3CameraManager::TRACK_INDEX, "", true));
    v3Camera* track = cameras.GetCurrentCamera();
    // A copy of the displayed eye, compared after five updates so that a glide toward a changed
    // destination would have time to show.
    const mmPnt3<float> shown = track->GetCamera()->position;
    v3CameraManager::s_OnCamUp(0, &cameras);
    v3CameraManager::s_OnCamRotateLeft(0, &cameras);
    v3CameraManager::s_OnCamZoomIn(0, &cameras);
    for (int i = 0; i < 5; ++i)
        cameras.Update(v3Frame(0.1f));
    EXPECT_FLOAT_EQ(track->GetCamera()->position.x, shown.x);
    EXPECT_FLOAT_EQ(track->GetCamera()->position.y, shown.y);
}

TEST_F(v3CameraManagerTest, KeepViewCopiesThePreviousView)
{
    Play();
    v3CamFree* free = cameras.GetFreeCamera();
    // Set before the switch, because the view is copied while the camera becomes current. The free
    // camera's destination takes over the displayed target of the play camera.
    free->KeepView = 1;
    ASSERT_TRUE(cameras.SetCamera(v3CameraManager::FREE_INDEX, "", true));
    EXPECT_FLOAT_EQ(free->GetCamera()->position.x, play->GetCamera()->position.x);
    EXPECT_FLOAT_EQ(free->GetTarget().y, play->GetCamera()->target.y);
}

TEST(v3CamSelectionTarget, TheLookAtPointFollowsTheSelection)
{
    v3CamSelectionTarget camera;
    // So high an inertia makes the remaining gap about exp(-1000 x 0.1) per update, practically
    // zero.
    camera.Inertia = 1000.0f;
    camera.SetView({0.0f, -1000.0f, 1000.0f}, {0.0f, 0.0f, 0.0f});
    camera.Update(v3Frame(0.1f)); // nothing selected: the view stays
    EXPECT_FLOAT_EQ(camera.GetTarget().y, 0.0f);
    camera.SetSelection({11, 12, 13}); // none has a position here: the sum is 0, over 3
    camera.SetLeftButtonHeld(true);
    // The target is put at x 500, away from the 0 that the selection gives, so the held and the
    // released button lead to different results.
    camera.SetView({0.0f, -1000.0f, 1000.0f}, {500.0f, 0.0f, 0.0f});
    camera.Update(v3Frame(0.1f));
    EXPECT_FLOAT_EQ(camera.GetTarget().x, 500.0f) << "held left button: the point stays";
    camera.SetLeftButtonHeld(false);
    camera.Update(v3Frame(0.1f));
    EXPECT_FLOAT_EQ(camera.GetTarget().x, 0.0f);
    // Turning over the top, or moving forward past the target, is refused.
    camera.SetView({0.0f, -100.0f, 1000.0f}, {0.0f, 0.0f, 0.0f});
    // The eye is 100 units short of the target horizontally and 1000 above it, already looking
    // steeply down. A turn this large is dropped as a whole, not cut to the steepest allowed
    // angle.
    camera.RotateV(600.0f);
    EXPECT_FLOAT_EQ(camera.GetPosition().y, -100.0f);
    // With 100 units left, a step of 500 would pass the target and is refused entirely; the step
    // of 50 below fits and leaves the eye at -50.
    camera.MoveForward(500.0f);
    EXPECT_FLOAT_EQ(camera.GetPosition().y, -100.0f);
    camera.MoveForward(50.0f);
    EXPECT_NEAR(camera.GetPosition().y, -50.0f, 0.01f);
}
