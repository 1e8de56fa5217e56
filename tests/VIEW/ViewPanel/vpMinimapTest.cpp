// The minimap without a device: the level's square and the four orientations, clicks (margins, the
// camera, orders), markers (expiry, removal, ids, save blocks), the fire layer's texels, and the
// minimap panel's buttons, hooks and objectives highlight.
#include "VIEW/ViewPanel/vpMinimapRenderView.h"
#include "VIEW/ViewPanel/vpPanelAction.h"
#include "VIEW/ViewPanel/vpPanelGameMenu.h"
#include "VIEW/ViewPanel/vpPanelMinimap.h"
#include "VIEW/ViewPanel/vpPanelObjectives.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/VIEW/ViewPanel/vpUnitPanelsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// Sets just the two fields the tests drive; the empty braces zero the rest, so no stray value
// reaches an Update.
cglSFrameInfo Frame(float dt, float t = 0.0f)
{
    cglSFrameInfo frame{};
    frame.dt = dt;
    frame.realTime = t;
    return frame;
}

// Checks the square the view lays around a level that is not square itself, first by its side and
// offsets, then by where two opposite corners land on the map.
TEST(vpMinimapRenderView, TheLevelFillsASquareAlongItsLongerSide)
{
    // The side is the longer of the two sizes. The offset is half of what the shorter axis lacks,
    // as a negative world coordinate, which centres the level: (10000 - 20000) / 2 = -5000. An
    // empty level gives zeros throughout.
    struct Case
    {
        float sizeX, sizeY, side, offsetX, offsetY;
    } cases[] = {
        {20000.0f, 10000.0f, 20000.0f, 0.0f, -5000.0f}, // 200 x 100 cells
        {10000.0f, 20000.0f, 20000.0f, -5000.0f, 0.0f},
        {10000.0f, 10000.0f, 10000.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sizeX << " x " << c.sizeY);
        vpMinimapRenderView view;
        view.SetViewSize(100.0f, 100.0f);
        view.SetLevel(c.sizeX, c.sizeY, 0);
        EXPECT_FLOAT_EQ(view.GetSide(), c.side);
        EXPECT_FLOAT_EQ(view.GetOffsetX(), c.offsetX);
        EXPECT_FLOAT_EQ(view.GetOffsetY(), c.offsetY);
    }
    // The 200 x 100 level: its full width, the middle half of the height.
    vpMinimapRenderView view;
    view.SetViewSize(100.0f, 100.0f);
    view.SetLevel(20000.0f, 10000.0f, 0);
    float u = 0.0f, v = 0.0f;
    // World y grows upward while v grows downward from the top edge. The corner at y = 0 lies (0 +
    // 5000) / 20000 = 0.25 up the square, so v = 100 - 25 = 75; y = 10000 lies 0.75 up and gives v
    // = 25.
    view.WorldToMap(0.0f, 0.0f, u, v);
    EXPECT_NEAR(u, 0.0f, 1e-3f);
    EXPECT_NEAR(v, 75.0f, 1e-3f);
    view.WorldToMap(20000.0f, 10000.0f, u, v);
    EXPECT_NEAR(u, 100.0f, 1e-3f);
    EXPECT_NEAR(v, 25.0f, 1e-3f);
}

// The view is 100 x 80 on purpose although the level is square: u and v scale apart, so after a
// quarter turn a world axis must take the scale of the map axis it now runs along, and a mixed-up
// width and height would show.
TEST(vpMinimapRenderView, EachOrientationTurnsTheMapByQuarterTurns)
{
    // Where the level's lower-left and upper-right corners land on a 100 x 80 minimap.
    struct Case
    {
        int32_t orientation;
        float lowerLeftU, lowerLeftV, upperRightU, upperRightV;
    } cases[] = {
        {0, 0.0f, 80.0f, 100.0f, 0.0f},
        {1, 0.0f, 0.0f, 100.0f, 80.0f},
        {2, 100.0f, 0.0f, 0.0f, 80.0f}, // half a turn: lower-left at the top right
        {3, 100.0f, 80.0f, 0.0f, 0.0f},
        {7, 0.0f, 80.0f, 100.0f, 0.0f}, // unknown: as 0
    };
    // An orientation outside 0 to 3 must still give a usable map, which the last row holds with 7.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
        vpMinimapRenderView view;
        view.SetViewSize(100.0f, 80.0f);
        view.SetLevel(10000.0f, 10000.0f, c.orientation);
        float u = 0.0f, v = 0.0f;
        view.WorldToMap(0.0f, 0.0f, u, v);
        EXPECT_NEAR(u, c.lowerLeftU, 1e-3f);
        EXPECT_NEAR(v, c.lowerLeftV, 1e-3f);
        view.WorldToMap(10000.0f, 10000.0f, u, v);
        EXPECT_NEAR(u, c.upperRightU, 1e-3f);
        EXPECT_NEAR(v, c.upperRightV, 1e-3f);
        // A click goes back to the world point it shows.
        view.WorldToMap(2500.0f, 7000.0f, u, v);
        float x = 0.0f, y = 0.0f;
        // MapToWorld has to undo WorldToMap in the same orientation. The point has different x and
        // y and lies off the centre, so swapped or mirrored axes in the inverse cannot cancel out.
        // One pixel spans at least 100 world units here, so half a unit of tolerance leaves room
        // just for float rounding.
        view.MapToWorld(u, v, x, y);
        EXPECT_NEAR(x, 2500.0f, 0.5f);
        EXPECT_NEAR(y, 7000.0f, 0.5f);
    }
}

TEST(vpMinimapRenderView, AClickInTheMarginGoesToTheNearestLevelEdge)
{
    vpMinimapRenderView view;
    view.SetViewSize(100.0f, 100.0f);
    view.SetLevel(20000.0f, 10000.0f, 0); // rows 0 to 25 and 75 to 100 lie outside the level
    float x = 0.0f, y = 0.0f;
    // Pixel row 5 is 0.95 up the square: 0.95 * 20000 - 5000 = 14000, past the level's height, so
    // y is held at 10000. Column 50 is the middle, x = 10000, and needs no clamping.
    view.MapToWorld(50.0f, 5.0f, x, y);
    EXPECT_FLOAT_EQ(x, 10000.0f);
    EXPECT_FLOAT_EQ(y, 10000.0f) << "above the level: its north edge";
    // Both axes are clamped here, each on its own: column 120 would be x = 24000 and becomes
    // 20000, row 95 would be y = 1000 - 5000 = -4000 and becomes 0.
    view.MapToWorld(120.0f, 95.0f, x, y);
    EXPECT_FLOAT_EQ(x, 20000.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
}

// Follows one list of markers through expiry and removal. Slots change when a marker goes, so
// callers must hold on to ids and look them up with FindFocus; GetFocus takes a slot and is used
// here to show the reshuffling.
TEST(vpMinimapRenderView, TemporaryMarkersExpireAfterTheirLifetimeAndRemovalKeepsIds)
{
    vpMinimapRenderView view;
    const uint32_t message = view.AddInstantFocus(100.0f, 200.0f, 5.2f);
    const uint32_t objective = view.AddObjectiveFocus(300.0f, 400.0f);
    const uint32_t ping = view.AddPingFocus(500.0f, 600.0f, 30.0f);
    EXPECT_EQ(message, 1u) << "ids count from 1";
    EXPECT_TRUE(view.FindFocus(ping)->tinted);
    EXPECT_EQ(view.FindFocus(ping)->colours[0], mgColor(0, 0, 255, 255));
    EXPECT_FALSE(view.FindFocus(message)->tinted);

    // Two equal halves make the sum exact: 2.6f + 2.6f is 5.2f to the last bit, so the marker's
    // age equals its lifetime and the test pins the strict comparison. Unequal steps could miss
    // the limit by rounding.
    cglSFrameInfo half = Frame(2.6f);
    view.Update(&half);
    view.Update(&half);
    EXPECT_NE(view.FindFocus(message), nullptr) << "5.2 s have not passed 5.2 s";
    cglSFrameInfo tick = Frame(0.01f);
    view.Update(&tick);
    EXPECT_EQ(view.FindFocus(message), nullptr) << "gone at the first update after 5.2 s";
    EXPECT_EQ(view.GetFocusCount(), 2u);

    // Removing from the middle: the last marker takes the slot, every id stays.
    const uint32_t late = view.AddInstantFocus(0.0f, 0.0f, 30.0f);
    // The removal fills the gap with the last marker instead of shifting the rest, so the late
    // marker moves from slot 2 to slot 1.
    view.RemoveFocus(objective);
    ASSERT_EQ(view.GetFocusCount(), 2u);
    // [ping, objective, late] before the removal: the expired marker's slot went to the ping.
    EXPECT_EQ(view.GetFocus(0)->id, ping);
    EXPECT_EQ(view.GetFocus(1)->id, late);
    EXPECT_FLOAT_EQ(view.FindFocus(ping)->x, 500.0f);
    // An id that is not in the list is ignored by removal and by moving alike; a caller may still
    // hold the id of a marker that has expired.
    view.RemoveFocus(12345);
    view.UpdateFocusPos(12345, 1.0f, 1.0f);
    EXPECT_EQ(view.GetFocusCount(), 2u);

    // A permanent marker stays however long the mission runs.
    const uint32_t kept = view.AddObjectiveFocus(1.0f, 1.0f);
    cglSFrameInfo hour = Frame(3600.0f);
    // Both 30 s markers run out within this one update, so the pass has to cope with slots being
    // refilled while it walks the list. The permanent marker starts in the last slot and must
    // survive those moves.
    view.Update(&hour);
    EXPECT_NE(view.FindFocus(kept), nullptr);
    EXPECT_EQ(view.GetFocusCount(), 1u);
}

// A marker's map position is ready straight after adding or moving it, with no Update in between.
// In this view one pixel is 100 world units, so (2500, 2500) gives 25 across and 100 - 25 = 75
// down.
TEST(vpMinimapRenderView, MarkersFollowTheirWorldPointOnTheMap)
{
    vpMinimapRenderView view;
    view.SetViewSize(100.0f, 100.0f);
    view.SetLevel(10000.0f, 10000.0f, 0);
    const uint32_t id = view.AddObjectiveFocus(2500.0f, 2500.0f);
    EXPECT_NEAR(view.FindFocus(id)->mapX, 25.0f, 1e-3f);
    EXPECT_NEAR(view.FindFocus(id)->mapY, 75.0f, 1e-3f);
    view.UpdateFocusPos(id, 5000.0f, 10000.0f);
    EXPECT_NEAR(view.FindFocus(id)->mapX, 50.0f, 1e-3f);
    EXPECT_NEAR(view.FindFocus(id)->mapY, 0.0f, 1e-3f);
}

TEST(vpMinimapRenderView, LoadedMarkersKeepTheirIdsAndNewIdsContinuePastThem)
{
    vpMinimapRenderView saved;
    saved.AddObjectiveFocus(1.0f, 2.0f);
    const uint32_t ping = saved.AddPingFocus(3.0f, 4.0f, 9.0f);
    // Ages the ping before saving, so that the elapsed time in the block differs from the zero a
    // fresh marker has. A loaded marker goes on from 1.5 s of its 9 s and does not start over.
    cglSFrameInfo frame = Frame(1.5f);
    saved.Update(&frame);
    kxStreamBin stream;
    // Direction 2 is set before writing and 1 before reading. The seek back to the start is needed
    // because the same stream, left at its end by the save, is then read.
    stream.SetDirection(2);
    ASSERT_TRUE(saved.Serialize(stream, 0));

    vpMinimapRenderView loaded;
    loaded.AddInstantFocus(0.0f, 0.0f, 1.0f); // replaced by the loaded markers
    stream.Seek(0, 0);
    stream.SetDirection(1);
    ASSERT_TRUE(loaded.Serialize(stream, 0));
    // Nothing may be left over: the reader has to consume exactly what the writer produced, or
    // data following this block would be read from the wrong place.
    EXPECT_EQ(stream.GetRemaining(), 0u);
    ASSERT_EQ(loaded.GetFocusCount(), 2u);
    const vpMinimapFocus* focus = loaded.FindFocus(ping);
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->temporary);
    EXPECT_FLOAT_EQ(focus->lifetime, 9.0f);
    EXPECT_FLOAT_EQ(focus->elapsed, 1.5f);
    EXPECT_FLOAT_EQ(focus->x, 3.0f);
    EXPECT_FALSE(focus->tinted) << "colours are not saved";
    // This view had handed out id 1 alone, so its own counter would give 2 next, which is the
    // loaded ping's id. Loading has to push the counter past the highest id it reads.
    EXPECT_GT(loaded.AddObjectiveFocus(0.0f, 0.0f), ping) << "no new marker takes a loaded id";

    // A count the stream cannot hold is refused before anything is made.
    kxStreamBin bad;
    bad.SetDirection(2);
    // The stream ends right after a count of 0x10000000, about 268 million markers. The count has
    // to be held against the bytes that remain before it sizes anything.
    uint32_t begin = 0xFFFFAAAA, count = 0x10000000;
    uint8_t version = 1;
    ASSERT_EQ(bad.Write(&begin, 4, 1), 1u);
    ASSERT_EQ(bad.Write(&version, 1, 1), 1u);
    ASSERT_EQ(bad.Write(&count, 4, 1), 1u);
    bad.Seek(0, 0);
    bad.SetDirection(1);
    EXPECT_FALSE(loaded.Serialize(bad, 0));
    // A refused load leaves the list empty: the two markers loaded above are gone too, not kept as
    // they were.
    EXPECT_EQ(loaded.GetFocusCount(), 0u);
}

// The fill writes every texel inside the width, burning or not, and none of the padding. The odd
// start value 0x12345678 tells untouched texels from cleared ones.
TEST(vpMinimapRenderView, TheFireLayerMarksEachBurningPointsTexelOnly)
{
    constexpr uint32_t W = 8, H = 4, PITCH = 10;
    std::vector<uint32_t> texels(PITCH * H, 0x12345678u);
    // Minimap pixels: (5, 3) is texel (1, 0); (31.9, 15.9) the last one; the rest fall outside.
    const float points[] = {5.0f, 3.0f, 31.9f, 15.9f, 32.0f, 0.0f, -1.0f, 2.0f, NAN, 1.0f};
    // Scales pixels to texels by a quarter: (5, 3) becomes (1.25, 0.75) and truncates to texel (1,
    // 0). The outside points are edge cases: 32 gives column 8, one past the last; -1 gives -0.25,
    // which truncation alone would turn into column 0; NAN compares false with everything, so it
    // has to fail the range test.
    vpMinimapRenderView::Projection quarter;
    quarter.ux = quarter.vy = 0.25f;
    // The pitch is counted in texels, not bytes, and the count in points, each an x, y pair: 5
    // points are 10 floats.
    vpMinimapRenderView::s_FillFireLayer(texels.data(), PITCH, W, H, points, 5, quarter);
    for (uint32_t row = 0; row < H; ++row)
        for (uint32_t column = 0; column < PITCH; ++column)
        {
            SCOPED_TRACE(testing::Message() << column << ", " << row);
            const uint32_t texel = texels[row * PITCH + column];
            if (column >= W)
                EXPECT_EQ(texel, 0x12345678u) << "the row's padding is left alone";
            else if ((column == 1 && row == 0) || (column == 7 && row == 3))
                EXPECT_EQ(texel, 0xFFFF4000u) << "opaque orange, bytes B G R A";
            else
                EXPECT_EQ(texel, 0x00FF4000u);
        }
}

// Compares the whole buffer with one built by hand, so a lost point, a point marked twice over in
// a wrong place and a write into the padding all show up.
TEST(vpMinimapRenderView, TheFireLayerMarksEveryPointWhateverItsPlaceInTheList)
{
    // Points are taken four at a time with a shorter last group: whatever the count and wherever the points
    // outside fall, each point inside marks its texel and nothing else changes.
    constexpr uint32_t W = 11, H = 3, PITCH = 13;
    vpMinimapRenderView::Projection quarter;
    quarter.ux = quarter.vy = 0.25f;
    // Counts 0 to 10 cover the empty list, short groups alone, full groups of four (4 and 8) and
    // full groups with a rest of one to three. With no points the vector's data pointer may be
    // null, and the layer must still be cleared.
    for (uint32_t count = 0; count <= 10; ++count)
        for (uint32_t outsideParity = 0; outsideParity < 3; ++outsideParity) // 2: every point inside
        {
            SCOPED_TRACE(testing::Message() << count << " points, parity " << outsideParity);
            std::vector<float> points;
            std::vector<uint32_t> expected(PITCH * H, 0x12345678u);
            for (uint32_t row = 0; row < H; ++row)
                std::fill_n(expected.begin() + row * PITCH, W, 0x00FF4000u);
            for (uint32_t k = 0; k < count; ++k)
            {
                // Each point gets a column of its own, at most 9 of the 11, so no two points share
                // a texel and a missed one cannot hide behind another.
                const uint32_t column = k, row = k % H;
                // k % 2 is 0 or 1, so parity 0 puts the even points outside, 1 the odd ones, and 2
                // matches none. That places rejected points at different positions within a group
                // of four.
                if (k % 2 == outsideParity)
                {
                    // Past the right edge, or above the top.
                    points.push_back(k % 4 < 2 ? 4.0f * W + k : 4.0f * column + 1.0f);
                    // The y of -0.5 scales to -0.125, which would truncate to row 0 of a valid
                    // column, so a fill that tests the range after truncating would mark a wrong
                    // texel.
                    points.push_back(k % 4 < 2 ? 1.0f : -0.5f);
                    continue;
                }
                // Inside points sit near the texel's right end and exactly on its top edge: for k
                // = 4, x = 19.9 scales to 4.975 and y = 4 to 1, which is texel (4, 1).
                points.push_back(4.0f * column + 3.9f);
                points.push_back(4.0f * row);
                expected[row * PITCH + column] = 0xFFFF4000u;
            }
            std::vector<uint32_t> texels(PITCH * H, 0x12345678u);
            vpMinimapRenderView::s_FillFireLayer(texels.data(), PITCH, W, H, points.data(), count, quarter);
            EXPECT_EQ(texels, expected);
        }
}

TEST(vpMinimapRenderView, TheFireLayerTakesTheMapsOrientation)
{
    // A square level on a 40 x 40 minimap: 10 x 10 texels. A point near the level's lower-left corner
    // lands in the texel of the corner's place on the turned map.
    struct Case
    {
        int32_t orientation;
        uint32_t column, row;
    } cases[] = {{0, 0, 9}, {1, 0, 0}, {2, 9, 0}, {3, 9, 9}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
        vpMinimapRenderView view;
        view.SetViewSize(40.0f, 40.0f);
        view.SetLevel(10000.0f, 10000.0f, c.orientation);
        std::vector<uint32_t> texels(100, 0);
        const float corner[] = {100.0f, 100.0f};
        // Unlike the tests above, the points are in world units: GetTexelProjection goes from the
        // world straight to texels, turn included. In orientation 0 the point (100, 100) is pixel
        // (0.4, 39.6), and at 4 pixels a texel that is column 0, row 9.
        vpMinimapRenderView::s_FillFireLayer(texels.data(), 10, 10, 10, corner, 1, view.GetTexelProjection());
        EXPECT_EQ(texels[c.row * 10 + c.column], 0xFFFF4000u);
        EXPECT_EQ(std::count(texels.begin(), texels.end(), 0xFFFF4000u), 1);
    }
}

TEST(vpMinimapRenderView, ALevelWithoutGridSizeHasNoMinimap)
{
    vpMinimapRenderView view;
    view.SetViewSize(100.0f, 100.0f);
    view.SetLevel(0.0f, 0.0f, 0);
    EXPECT_FALSE(view.HasMinimap());
    // Starts at 1 so that the zeros below prove MapToWorld writes its results even without a
    // level, rather than leaving the caller's values.
    float x = 1.0f, y = 1.0f;
    view.MapToWorld(50.0f, 50.0f, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

// The minimap on the cursor fixture's level: the view's clicks and the panel's buttons and hooks.
class vpMinimapPanel : public vpUnitPanelsFixture
{
protected:
    void SetUp() override
    {
        vpUnitPanelsFixture::SetUp();
        MakeWidget<moWidget>(nullptr, vpPanelMinimap::MAP_AREA, 600, 400, 200, 200);
        MakeWidget<moWidget>(nullptr, vpMinimapRenderView::WIDGET, 650, 450, 100, 100);
        // The buttons all share one rectangle. That does no harm because the tests call the press
        // and release handlers by widget and never search for a button under the mouse.
        for (const char* name : {vpPanelMinimap::ZOOM_IN, vpPanelMinimap::ZOOM_OUT, vpPanelMinimap::ROTATE_LEFT,
                                 vpPanelMinimap::ROTATE_RIGHT, vpPanelMinimap::INFO, vpPanelMinimap::MENU})
            MakeWidget<moWidgetButton>(nullptr, name, 600, 580, 20, 20);
        MakeWidget<moWidget>(nullptr, vpPanelMinimap::HIGHLIGHT, 600, 580, 20, 20);
        ASSERT_TRUE(cameras.Init(nullptr, services.get()));
        cameras.SetSimuManager(level.GetSimu());
        ASSERT_TRUE(cameras.SetCamera(v3CameraManager::PLAY_INDEX, nullptr, false));
        ASSERT_TRUE(action.Init(&cursors)); // the panels' way to the cursors' orders
        ASSERT_TRUE(panel.Init(&cameras, &objectives, &menu));
        panel.Activate(true);
        // The view covers the same screen rectangle as its widget, 650 to 750 by 450 to 550.
        // OnClick takes screen positions, so a click at (675, 500) is map pixel (25, 50).
        panel.GetView()->SetViewSize(100.0f, 100.0f);
        panel.GetView()->SetOrigin(650.0f, 450.0f);
        panel.GetView()->SetLevel(GRID * 100.0f, GRID * 100.0f, 0);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of the set-up: the panel was given the cameras, and the
        // cameras and the action panel were given the fixture's services and cursors, so the base
        // class goes last.
        panel.Activate(false);
        panel.Release();
        action.Release();
        cameras.Release();
        vpUnitPanelsFixture::TearDown();
    }
    void Press(const char* name, bool down)
    {
        T_MO_INPUT_STATE state;
        moWidget* button = W(name);
        if (down)
            vpPanelMinimap::s_OnPress(button, MO_ACTION_PRIMARY, state);
        else
            vpPanelMinimap::s_OnRelease(button, MO_ACTION_PRIMARY, state);
    }
    // The angle of the camera around its target, seen from above, in radians from -pi to pi. It
    // can jump by a full turn between two calls, so differences have to be wrapped.
    float Heading() const
    {
        const mgCamera* camera = cameras.GetCurrentCamera()->GetCamera();
        return std::atan2(camera->position.y - camera->target.y, camera->position.x - camera->target.x);
    }

    v3CameraManager cameras;
    vpPanelAction action;
    vpPanelObjectives objectives;
    vpPanelGameMenu menu;
    // Declared last so that it is destroyed first, before the cameras and the two panels whose
    // addresses it was given.
    vpPanelMinimap panel;
};

TEST_F(vpMinimapPanel, ClicksMoveThePlayCameraOrTheSelection)
{
    vpMinimapRenderView* view = panel.GetView();
    // Left clicks: the play camera glides to look at each clicked point in turn.
    cglSFrameInfo frame = Frame(0.1f);
    // Each click is followed by 100 frames of 0.1 s, ten seconds in all, so that the glide has
    // ended before the target is read.
    auto lookAt = [&](float mouseX, float mouseY) {
        view->OnClick(0, mouseX, mouseY);
        for (int i = 0; i < 100; ++i)
            cameras.Update(frame);
        return cameras.GetPlayCamera()->GetCamera()->target;
    };
    const mmPnt3<float> a = lookAt(675.0f, 500.0f);
    const mmPnt3<float> b = lookAt(725.0f, 512.5f);
    // Compares the two targets with each other, not with the clicked points: columns 25 and 75 of
    // 100 lie half a level apart.
    EXPECT_NEAR(b.x - a.x, GRID * 100.0f * 0.5f, 1.0f);
    EXPECT_LT(b.y, a.y) << "lower on the map is further south (the camera keeps its own height band)";
    EXPECT_TRUE(panelOrders.orders.empty()) << "a camera move orders nothing";
    float x = 0.0f, y = 0.0f;
    // Takes map pixels, not screen positions: (50, 50) is the spot clicked at (700, 500) further
    // down, and the expected point of that order.
    view->MapToWorld(50.0f, 50.0f, x, y);

    // Right click: the selection moves there, without the Alt flag.
    weEntity* fireman = Make(sbENTITY_FIREMAN, 400.0f, 400.0f);
    Select({fireman});
    // Screen (675, 525) is map pixel (25, 75), a quarter of the level from the west and from the
    // south, hence 0.25 on both axes.
    view->OnClick(1, 675.0f, 525.0f);
    ASSERT_EQ(panelOrders.orders.size(), 1u);
    EXPECT_EQ(panelOrders.orders[0].name, "CmdMoveTo");
    EXPECT_EQ(panelOrders.orders[0].units, std::vector<uint32_t>{fireman->GetUID()});
    EXPECT_FLOAT_EQ(panelOrders.orders[0].point.x, GRID * 100.0f * 0.25f);
    EXPECT_FLOAT_EQ(panelOrders.orders[0].point.y, GRID * 100.0f * 0.25f);

    // Shift with the left button: a map focus for every player instead of a camera move.
    services->GetInput().shift = true;
    view->OnClick(0, 700.0f, 500.0f);
    services->GetInput().shift = false;
    ASSERT_EQ(panelOrders.orders.size(), 2u);
    EXPECT_EQ(panelOrders.orders[1].name, "AddMapFocus");
    EXPECT_FLOAT_EQ(panelOrders.orders[1].point.x, x);
    EXPECT_FLOAT_EQ(panelOrders.orders[1].point.y, y);
    // Other buttons do nothing, and every click is taken.
    EXPECT_TRUE(view->OnClick(2, 700.0f, 500.0f));
    EXPECT_EQ(panelOrders.orders.size(), 2u);
}

TEST_F(vpMinimapPanel, ZoomRunsWhileHeldAndARotatePressTurnsOneQuarter)
{
    Press(vpPanelMinimap::ZOOM_IN, true);
    EXPECT_FLOAT_EQ(panel.GetZoomSpeed(), 1000.0f);
    Press(vpPanelMinimap::ZOOM_IN, false);
    EXPECT_FLOAT_EQ(panel.GetZoomSpeed(), 0.0f);
    Press(vpPanelMinimap::ZOOM_OUT, true);
    EXPECT_FLOAT_EQ(panel.GetZoomSpeed(), -1000.0f);
    Press(vpPanelMinimap::ZOOM_OUT, false);

    // Guards the checks below: with a quarter turn of zero, the left, right and idle steps would
    // all be equal and the comparisons would prove nothing.
    ASSERT_GT(vpPanelMinimap::s_GetQuarterTurn(), 0.0f);
    const float start = Heading();
    Press(vpPanelMinimap::ROTATE_RIGHT, true);
    EXPECT_FLOAT_EQ(panel.GetRotationStep(), vpPanelMinimap::s_GetQuarterTurn());
    cglSFrameInfo frame = Frame(0.1f);
    // The press just stores a step; the panel's Update passes it to the camera and clears it. Five
    // updates with the button still down must therefore turn the view once.
    for (int i = 0; i < 5; ++i)
    {
        panel.Update(&frame);
        cameras.Update(frame);
    }
    EXPECT_FLOAT_EQ(panel.GetRotationStep(), 0.0f) << "held, it does not turn on";
    Press(vpPanelMinimap::ROTATE_LEFT, true);
    EXPECT_FLOAT_EQ(panel.GetRotationStep(), 0.0f) << "a second press needs a release first";
    Press(vpPanelMinimap::ROTATE_RIGHT, false);
    for (int i = 0; i < 50; ++i)
        cameras.Update(frame); // the camera glides to its new view
    // Wraps the difference into -pi to pi. A heading going from 3.0 to -1.71 differs by -4.71,
    // which wraps to about 1.57, a quarter turn. The sign is dropped, so the direction is not
    // checked here.
    float turned = std::remainder(Heading() - start, 2.0f * std::numbers::pi_v<float>);
    EXPECT_NEAR(std::fabs(turned), std::numbers::pi_v<float> / 2.0f, 1e-3f);
    // The left button works again although the release came from the right one: both share a
    // single lock, which a release of either button's press must be able to clear.
    Press(vpPanelMinimap::ROTATE_LEFT, true);
    EXPECT_FLOAT_EQ(panel.GetRotationStep(), -vpPanelMinimap::s_GetQuarterTurn());
    Press(vpPanelMinimap::ROTATE_LEFT, false);

    // Hidden while a button is held (the interface hidden by its key): no release comes, the zoom
    // stops, and the next rotate press turns again.
    panel.Activate(true);
    Press(vpPanelMinimap::ZOOM_IN, true);
    Press(vpPanelMinimap::ROTATE_RIGHT, true);
    // Has to clear the zoom speed, the pending step and the lock on rotate presses. The lock
    // cannot be read directly; the next rotate press shows that it is gone.
    panel.Activate(false);
    EXPECT_FLOAT_EQ(panel.GetZoomSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(panel.GetRotationStep(), 0.0f);
    panel.Activate(true);
    Press(vpPanelMinimap::ROTATE_RIGHT, true);
    EXPECT_FLOAT_EQ(panel.GetRotationStep(), vpPanelMinimap::s_GetQuarterTurn());
    Press(vpPanelMinimap::ROTATE_RIGHT, false);
}

TEST_F(vpMinimapPanel, TheHooksPlaceMarkersAndTheButtonsOpenPanels)
{
    sbHookMinimapPing(mmPnt3<float>(100.0f, 200.0f, 0.0f), 6.5f);
    // The order's hook returns the id of its marker, so the caller can find it again. Since ids
    // start at 1, the 0 it returns after the release means that no marker was made.
    const int32_t id = sbHookMinimapPingOrder(mmPnt3<float>(300.0f, 400.0f, 0.0f), 4.0f);
    ASSERT_EQ(panel.GetView()->GetFocusCount(), 2u);
    const vpMinimapFocus* ping = panel.GetView()->FindFocus(static_cast<uint32_t>(id));
    ASSERT_NE(ping, nullptr);
    EXPECT_TRUE(ping->tinted) << "the order's ping is blue";
    EXPECT_FLOAT_EQ(ping->lifetime, 4.0f);
    EXPECT_FALSE(panel.GetView()->GetFocus(0)->tinted);

    EXPECT_FALSE(objectives.IsActive());
    // The info and menu buttons act on the press and toggle their panel, with no release needed
    // between two presses.
    Press(vpPanelMinimap::INFO, true);
    EXPECT_TRUE(objectives.IsActive());
    Press(vpPanelMinimap::INFO, true);
    EXPECT_FALSE(objectives.IsActive());
    Press(vpPanelMinimap::MENU, true);
    EXPECT_TRUE(menu.IsActive());
    Press(vpPanelMinimap::MENU, true);
    EXPECT_FALSE(menu.IsActive());

    panel.Release();
    EXPECT_EQ(sbHookMinimapPingOrder(mmPnt3<float>(0.0f, 0.0f, 0.0f), 1.0f), 0) << "released, the hooks are gone";
    // Sets the panel up again so that TearDown finds it initialised, as after any other test.
    ASSERT_TRUE(panel.Init(&cameras, &objectives, &menu));
}

TEST_F(vpMinimapPanel, TheSaveBlockHoldsTheViewsMarkers)
{
    panel.GetView()->AddObjectiveFocus(10.0f, 20.0f);
    kxStreamBin stream;
    stream.SetDirection(2);
    ASSERT_TRUE(panel.Serialize(stream, 0));
    // Empties the view between saving and loading, so the one marker counted at the end can come
    // from the stream alone.
    panel.GetView()->RemoveAllFocus();
    stream.Seek(0, 0);
    stream.SetDirection(1);
    ASSERT_TRUE(panel.Serialize(stream, 0));
    EXPECT_EQ(stream.GetRemaining(), 0u);
    EXPECT_EQ(panel.GetView()->GetFocusCount(), 1u);
}
} // namespace
