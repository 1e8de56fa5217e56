// The markers and debug shapes without a device: the arrows of resupply links, the water wall's
// tint and matrix, what the debug shapes ask the debug drawer for, the editor grid's cells, the
// level scene's timer and the water-bomber marker's clock.
#include "CORE/CoreGameLoop/cglGameClock.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "GRAPHIC/GraphicElement/geCanadairSelection.h"
#include "GRAPHIC/GraphicElement/geGrid.h"
#include "GRAPHIC/GraphicElement/geResupplyLink.h"
#include "GRAPHIC/GraphicElement/geShape.h"
#include "GRAPHIC/GraphicElement/geTimer.h"
#include "GRAPHIC/GraphicElement/geWaterWallSelection.h"
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/math/mmSphere.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// The marker meshes are absent here: the readers' reports are expected.
struct geMarkersTest : ::testing::Test
{
    kxErrorCapture capture{kxERR_FAILED, kxERR_TRACE, kxERR_WARNING, kxERR_ASSERT, kxERR_STREAM};
};

// One link to one target on the +y axis, with the link at the origin. The arrow count is the
// trimmed distance divided by 80, rounded up: 400 - 170 = 230 gives 2.875, hence three arrows, and
// a distance of 81 already gives two.
struct LinkCase
{
    const char* what;
    // Trim shortens the chain and may exceed the distance, which leaves no arrows. Phase is a
    // fraction of one 80 cm step, so 0.5 moves an active chain by 40.
    float distance, trim, phase;
    bool active, reversed;
    size_t arrows;
    float firstY; // y of the first arrow
};

TEST_F(geMarkersTest, ALinkDrawsOneArrowPer80cmStartedAndScrollsWhenActive)
{
    const LinkCase cases[] = {
        {"one unit", 1.0f, 0.0f, 0.0f, false, false, 1, 0.0f},
        {"exactly one step", 80.0f, 0.0f, 0.0f, false, false, 1, 0.0f},
        {"just over one step", 81.0f, 0.0f, 0.0f, false, false, 2, 0.0f},
        {"five steps", 400.0f, 0.0f, 0.0f, false, false, 5, 0.0f},
        {"trimmed to three", 400.0f, 170.0f, 0.0f, false, false, 3, 0.0f},
        {"trim beyond the distance", 100.0f, 150.0f, 0.0f, false, false, 0, 0.0f},
        {"trim equal to the distance", 100.0f, 100.0f, 0.0f, false, false, 0, 0.0f},
        {"active, half a phase on", 400.0f, 0.0f, 0.5f, true, false, 5, 40.0f},
        {"inactive ignores the phase", 400.0f, 0.0f, 0.5f, false, false, 5, 0.0f},
        {"reversed starts at the target", 400.0f, 0.0f, 0.0f, false, true, 5, 400.0f},
    };
    for (const LinkCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        geResupplyLink link;
        sgNode target;
        target.SetLocalPosition(mmPnt3<float>(0.0f, c.distance, 0.0f));
        link.SetTargets({&target});
        link.SetActiveFlags({c.active});
        link.SetTrim(c.trim);
        link.SetReversed(c.reversed);
        // Called for inactive links too, to show that the phase is ignored there and not merely
        // never set.
        link.AdvancePhase(c.phase);
        kxVector<geResupplyLink::Arrow> arrows;
        link.GetArrows(arrows);
        ASSERT_EQ(arrows.size(), c.arrows);
        if (arrows.empty())
            continue;
        // Row 3 of the matrix holds the translation, so m[3][1] is the arrow's y and m[3][2] its
        // height.
        EXPECT_FLOAT_EQ(arrows[0].matrix.m[3][1], c.firstY);
        EXPECT_FLOAT_EQ(arrows[0].matrix.m[3][2], 100.0f) << "raised 100 cm";
        EXPECT_EQ(arrows[0].active, c.active);
        if (arrows.size() > 1)
        {
            // The absolute value covers the reversed chain, which runs down from 400 to 320, as
            // well as the forward ones.
            EXPECT_NEAR(std::fabs(arrows[1].matrix.m[3][1] - arrows[0].matrix.m[3][1]), 80.0f, 1e-3f);
        }
    }

    // Each target gets its own chain, turned toward it; a target without a flag draws nothing.
    geResupplyLink link;
    sgNode east, north;
    east.SetLocalPosition(mmPnt3<float>(160.0f, 0.0f, 0.0f));
    north.SetLocalPosition(mmPnt3<float>(0.0f, 160.0f, 0.0f));
    // Three targets but two flags. The first two lie 160 away and get two arrows each, and the
    // third has no flag, which makes four arrows in all.
    link.SetTargets({&east, &north, &east});
    link.SetActiveFlags({true, false});
    kxVector<geResupplyLink::Arrow> arrows;
    link.GetArrows(arrows);
    ASSERT_EQ(arrows.size(), 4u);
    mmPnt3<float> forward;
    // Subtracting the translation from the transformed point leaves the direction of the arrow's
    // own +y axis, which must be (1, 0, 0) for the eastern target.
    mmTransformPoint(forward, arrows[0].matrix, mmPnt3<float>(0, 1, 0));
    EXPECT_NEAR(forward.x - arrows[0].matrix.m[3][0], 1.0f, 1e-5f) << "the mesh's +y turned toward the target";
    EXPECT_TRUE(arrows[0].active && !arrows[2].active);
    EXPECT_FLOAT_EQ(arrows[3].matrix.m[3][1], 80.0f);
    // The third target sets the sphere although it draws no arrow: its middle is x = 80 and half
    // its distance is the radius. Had the northern one decided, x would be 0.
    const mmSphere& sphere = link.GetBoundingSphere();
    EXPECT_FLOAT_EQ(sphere.centre.x, 80.0f) << "the last target decides the sphere";
    EXPECT_FLOAT_EQ(sphere.radius, 80.0f);
}

TEST_F(geMarkersTest, TheWaterWallIsTintedOnlyOnChangeAndScaledBeforeItIsTurned)
{
    geWaterWallSelection wall;
    // SetValid returns whether the state changed, not the state itself, so repeating a value gives
    // false both at the start and after a change.
    EXPECT_FALSE(wall.SetValid(false)) << "it starts not valid";
    EXPECT_TRUE(wall.SetValid(true));
    EXPECT_FALSE(wall.SetValid(true));
    EXPECT_TRUE(wall.SetValid(false));

    wall.SetLocalPosition(mmPnt3<float>(10.0f, 20.0f, 30.0f));
    wall.scaleY = 2.0f;
    wall.scaleZ = 3.0f;
    wall.angleZ = 3.14159265f / 2.0f;
    mmPnt3<float> p;
    // The point (0, 1, 1) is scaled to (0, 2, 3), turned a quarter about z to (-2, 0, 3) and then
    // moved to (8, 20, 33).
    mmTransformPoint(p, wall.GetMarkerMatrix(), mmPnt3<float>(0.0f, 1.0f, 1.0f));
    EXPECT_NEAR(p.x, 10.0f - 2.0f, 1e-4f);
    EXPECT_NEAR(p.y, 20.0f, 1e-4f);
    EXPECT_NEAR(p.z, 30.0f + 3.0f, 1e-4f);
    wall.angleZ = 0.0f;
    wall.angleX = 3.14159265f / 2.0f;
    mmTransformPoint(p, wall.GetMarkerMatrix(), mmPnt3<float>(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(p.y, 20.0f, 1e-4f);
    EXPECT_NEAR(p.z, 30.0f + 2.0f, 1e-4f) << "scaled, then turned about x";
    // Tilted and turned: the tilt raises the panel along its own length, then the turn heads it, so
    // its end is lifted whichever way it faces.
    wall.angleZ = 3.14159265f / 2.0f;
    wall.angleX = 3.14159265f / 6.0f;
    // Scaling gives (0, 2, 0), the tilt of 30 degrees (0, 1.73, 1) and the turn (-1.73, 0, 1).
    // Turning first would lay the point on the x axis, where a tilt about x could not lift it, and
    // z would stay 30.
    mmTransformPoint(p, wall.GetMarkerMatrix(), mmPnt3<float>(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(p.x, 10.0f - 2.0f * std::cos(3.14159265f / 6.0f), 1e-4f);
    EXPECT_NEAR(p.y, 20.0f, 1e-4f);
    EXPECT_NEAR(p.z, 30.0f + 1.0f, 1e-4f);
}

// A debug drawer that records what a shape asks of it.
struct RecordingDraw : mgDraw3D
{
    RecordingDraw() : mgDraw3D(nullptr) {}
    std::vector<std::string> calls;
    // Only the two corners of each box are kept, in call order; the matrix and the colour are not
    // recorded.
    std::vector<std::pair<mmPnt3<float>, mmPnt3<float>>> boxes;
    std::vector<float> radii;
    std::vector<int32_t> wires;

    void DrawSphere(const mmPnt3<float>&, float radius, const mgColor&, int32_t wire) override
    {
        calls.push_back("sphere"), radii.push_back(radius), wires.push_back(wire);
    }
    void DrawBoundingSphere(const mmSphere&, const mgColor&) override { calls.push_back("bounds"); }
    void DrawBoxPair(const mmMatrix44&, const mmPnt3<float>& p0, const mmPnt3<float>& p1, const mgColor&) override
    {
        calls.push_back("box"), boxes.push_back({p0, p1});
    }
};

struct ShapeCase
{
    // The type alone selects the calls, and the sphere's radius is half the size. Type 1 draws
    // nothing, so its radius and wire values are placeholders that the test does not compare.
    uint32_t type;
    float size;
    std::vector<std::string> calls;
    float radius;  // of the first sphere
    int32_t wire;
};

TEST_F(geMarkersTest, DebugShapesDrawByTheirType)
{
    const ShapeCase cases[] = {
        {0, 40.0f, {"sphere"}, 20.0f, 1},
        {6, 40.0f, {"sphere"}, 20.0f, 0},
        {9, 40.0f, {"sphere"}, 20.0f, 1},
        {7, 40.0f, {"sphere", "box"}, 20.0f, 1},
        {5, 1000.0f, {"sphere", "box", "box", "box"}, 500.0f, 1},
        {1, 40.0f, {}, 0.0f, 0},
    };
    for (const ShapeCase& c : cases)
    {
        SCOPED_TRACE(c.type);
        geShape shape(c.type);
        shape.SetSize(c.size);
        RecordingDraw draw;
        shape.DrawShape(draw);
        EXPECT_EQ(draw.calls, c.calls);
        if (!draw.radii.empty())
        {
            EXPECT_FLOAT_EQ(draw.radii[0], c.radius);
            EXPECT_EQ(draw.wires[0], c.wire);
        }
    }

    // Axes of size 1000: 0.09 x 1000 = 90 is below 150, so 150, 4 x 150 and 150.
    geShape axes(5);
    axes.SetSize(1000.0f);
    RecordingDraw draw;
    axes.DrawShape(draw);
    ASSERT_EQ(draw.boxes.size(), 3u);
    EXPECT_FLOAT_EQ(draw.boxes[0].second.x, 150.0f);
    EXPECT_FLOAT_EQ(draw.boxes[1].second.y, 600.0f);
    EXPECT_FLOAT_EQ(draw.boxes[2].second.z, 150.0f);
    axes.SetSize(5000.0f);
    // Drawing appends to the list, so without clearing it the first entry would still be the 150
    // from the smaller size. At 5000, 0.09 x 5000 = 450 is above the minimum and is used.
    draw.boxes.clear();
    axes.DrawShape(draw);
    EXPECT_FLOAT_EQ(draw.boxes[0].second.x, 450.0f);
    // The bounding sphere does not follow the size: it is 100 even at a size of 5000.
    EXPECT_FLOAT_EQ(axes.GetBoundingSphere().radius, 100.0f);

    geShape stick(7);
    stick.SetSize(30.0f);
    stick.SetShowBoundingSphere(true);
    RecordingDraw sticks;
    stick.DrawShape(sticks);
    EXPECT_EQ(sticks.calls, (std::vector<std::string>{"sphere", "box", "bounds"}));
    // The stick's box reaches four times the size, 4 x 30 = 120, and the bounding sphere is drawn
    // last.
    EXPECT_FLOAT_EQ(sticks.boxes[0].second.z, 120.0f);
}

TEST_F(geMarkersTest, GridCellsAreAddedInOrderAndOnlyTheirOwnAreRemoved)
{
    geGrid grid(100.0f, 50.0f);
    // The arguments are left column, bottom row, right column and top row. With cells 100 wide and
    // 50 high, (1, 2, 3, 4) gives left 100, bottom 2 x 50 = 100, right 300 and top 4 x 50 = 200.
    geGrid::Cell* a = grid.AddCell(1, 2, 3, 4, 0xFF00FF00u);
    geGrid::Cell* b = grid.AddCell(0, 0, 1, 1, 0xFFFF0000u);
    geGrid::Cell* c = grid.AddCell(5, 5, 6, 6, 0xFF0000FFu);
    ASSERT_TRUE(a && b && c);
    EXPECT_FLOAT_EQ(a->left, 100.0f);
    EXPECT_FLOAT_EQ(a->top, 200.0f);
    EXPECT_FLOAT_EQ(a->right, 300.0f);
    EXPECT_FLOAT_EQ(a->bottom, 100.0f);
    EXPECT_FLOAT_EQ(a->cellHeight, 50.0f);

    geGrid other(10.0f, 10.0f);
    geGrid::Cell* foreign = other.AddCell(0, 0, 1, 1, 0);
    // Another grid's cell and a null pointer are both refused without touching the list. Removing
    // the middle cell afterwards must keep the order of the other two.
    EXPECT_FALSE(grid.RemoveCell(foreign));
    EXPECT_FALSE(grid.RemoveCell(nullptr));
    EXPECT_EQ(grid.GetCells().size(), 3u);
    EXPECT_TRUE(grid.RemoveCell(b));
    EXPECT_EQ(grid.GetCells(), (kxVector<geGrid::Cell*>{a, c}));
}

// Time stands still until the test moves it, which makes the scheduler's result exact.
struct ManualClock : kxClock
{
    int64_t now = 0;
    int64_t GetTime() override { return now; }
};

TEST_F(geMarkersTest, TheSceneTimerGivesTheGameTimeInMilliseconds)
{
    ManualClock clock;
    cglScheduler scheduler(&clock);
    geTimer timer(&scheduler);
    scheduler.GetGameClock()->Resume();
    scheduler.GetGameClock()->SetScale(2.0f);
    clock.now = 1500;
    // The clock moved 1500 after the game clock was resumed, and the scale of 2 doubles that to
    // 3000. The timer is read after this run, which brings the game time up to date.
    scheduler.Run(false, nullptr);
    EXPECT_EQ(scheduler.GetGameTime(), 3000);
    EXPECT_DOUBLE_EQ(timer.GetTime(), 3000.0) << "game seconds x 1000";
    EXPECT_DOUBLE_EQ(geTimer(nullptr).GetTime(), 0.0);
}

TEST_F(geMarkersTest, TheWaterBomberMarkerAdvancesOnlyWhenStepped)
{
    geCanadairSelection marker;
    EXPECT_FLOAT_EQ(marker.GetAnimationTime(), 0.0f);
    EXPECT_FALSE(marker.GetCastShadow() || marker.GetReceiveShadow());
    EXPECT_FLOAT_EQ(marker.GetBoundingSphere().radius, 0.0f);
    EXPECT_STREQ(marker.GetMarkerMesh().GetPath().GetText(), "Data/Gfx/Interface/Target_WaterStrike.mesh");
    marker.AdvanceAnimation(0.5f);
    marker.AdvanceAnimation(0.25f);
    // Two steps add up to 0.75, so each call adds to the time and does not replace it.
    EXPECT_FLOAT_EQ(marker.GetAnimationTime(), 0.75f);
}
} // namespace
