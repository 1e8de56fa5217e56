/*
 * Checks how a vehicle's speed and pose follow from a queue of manoeuvres, and how single
 * manoeuvres are built. The kinematics tests copy a motion state from a truck, push it through a
 * queue with AdvanceStep or ControlSpeed and compare speeds and end points; prediction, cutting
 * and new endings work on the truck's own queue instead. The manoeuvre tests need no level: they
 * construct a manoeuvre from poses and sample it with PoseAt from 0 to 1. Manoeuvre points are
 * places of the rear axle, while a truck's position lies the back wheel distance ahead of it.
 * Speed settings are in m/s, running speeds in cm/s.
 */
#include "SIMU/SimuPath/spManoeuvre.h"
#include "SIMU/SimuPath/spPFVManager.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spVehicleKinematics.h"
#include "spPathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
using mm = mmPnt3<float>;

// EXPECT is used because a gtest ASSERT can't stand in a function that returns a value; if
// Straight fails, the test is marked as failed but still runs on with this piece.
spManoeuvre StraightPiece(const mm& a, const mm& b, bool forward = true)
{
    spManoeuvre m;
    EXPECT_TRUE(spManoeuvre::Straight(m, a, b, forward));
    return m;
}

// The level is built and the manager started before the truck is made. gtest creates a new fixture
// for each test, so speeds and powers set on the truck in one test don't reach the next.
class spKinematicsTest : public spPathFixture
{
protected:
    void SetUp() override
    {
        spPathFixture::SetUp();
        BuildLevel(30, 30, [](int32_t, int32_t) { return 1; });
        OpenForVehicles();
        StartManager();
        truck = MakeTruck(2, 4, spPose(500.0f, 500.0f));
    }
    // Starts from what the truck saves, so the fields not set here keep the truck's values.
    // Progress and leftover are cleared so that a drive begins at the start of its first
    // manoeuvre.
    spMotionState StateOf(float speed, bool forward = true)
    {
        spMotionState state;
        truck->SaveMotionState(state);
        state.speed = speed;
        state.forward = forward ? 1 : 0;
        state.progress = 0.0f;
        state.leftover = 0.0f;
        return state;
    }
    spCoPath* truck = nullptr;
};

TEST_F(spKinematicsTest, BrakingDistanceAndTheTargetSpeedOfATurn)
{
    // Speed squared over twice the deceleration, with 2 m/s² taken as 200 cm/s²: 1000 * 1000 / 400
    // = 2500 cm.
    EXPECT_FLOAT_EQ(spVehicleKinematics::BrakingDistance(1000.0f, 2.0f), 2500.0f);
    truck->SetTurningRadius(500.0f);
    truck->SetForwardSpeed(10.0f);
    truck->SetTurnSpeed(7.0f);
    // The target rises in a straight line from turn speed at the turning radius to forward speed
    // at three times that radius, and is held at both ends. Radius 1000 lies halfway between 500
    // and 1500, so it gives 700 + 300 / 2 = 850. Without a turn found the radius is ignored and
    // the turn speed is used.
    const struct
    {
        bool found;
        float radius, expected;
    } cases[] = {
        {true, 1000.0f, 850.0f}, {true, 1500.0f, 1000.0f}, {true, 2000.0f, 1000.0f},
        {true, 500.0f, 700.0f},  {true, 200.0f, 700.0f},   {false, 5000.0f, 700.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(spVehicleKinematics::TurnTargetSpeed(*truck, c.found, c.radius), c.expected)
            << c.radius << (c.found ? "" : " without a turn");
}

TEST_F(spKinematicsTest, AnEmergencyStopBrakesAFixedAmountPerStep)
{
    truck->SetDeceleratePower(2.0f);
    spManoeuvreQueue queue{StraightPiece(mm(0, 0, 0), mm(50000, 0, 0))};
    // A deceleration of 2 m/s² over 0.04 s takes off 200 * 0.04 = 8 cm/s, whatever the speed. From
    // 5 the result is held at 0 instead of going negative, and the speed status changes from 2 to
    // 0 once the vehicle stands.
    const struct
    {
        float speed, expected;
    } cases[] = {{1000.0f, 992.0f}, {100.0f, 92.0f}, {5.0f, 0.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        spMotionState state = StateOf(c.speed);
        state.emergencyStop = 1;
        spVehicleKinematics::ControlSpeed(*truck, state, queue, 0.04f, 0.04f);
        EXPECT_FLOAT_EQ(state.speed, c.expected) << c.speed;
        EXPECT_EQ(state.speedStatus, c.expected > 0.0f ? 2 : 0) << c.speed;
    }
}

// Drives the queue step by step; the fastest speed seen and the speed when the queue first shrank
// to 'at' manoeuvres.
struct Drive
{
    float fastest = 0.0f, speedAt = -1.0f;
    int32_t steps = 0;
    spMotionState state;
};

// State and queue are taken by value, so the caller's copies stay as they were. The limit of 5000
// steps ends the loop if the vehicle gets stuck, which is why the corner test also checks that
// steps stayed below it.
Drive DriveQueue(spCoPath& truck, spMotionState state, spManoeuvreQueue queue, size_t at = 0)
{
    Drive d;
    for (; d.steps < 5000 && !queue.empty(); ++d.steps)
    {
        const size_t before = queue.size();
        spVehicleKinematics::AdvanceStep(0.04f, truck, state, queue, 0.04f);
        // Drops what the step left over, so that no remainder is carried into the next call.
        state.leftover = 0.0f;
        d.fastest = std::max(d.fastest, state.speed);
        // Only a step that shrinks the queue to this size counts, not a queue that began at it,
        // and only the first such step; speedAt stays -1 if it doesn't happen.
        if (queue.size() == at && before > at && d.speedAt < 0.0f)
            d.speedAt = state.speed;
    }
    d.state = state;
    return d;
}

TEST_F(spKinematicsTest, TheVehicleSlowsToTurnSpeedForASharpCornerAndStopsAtTheEnd)
{
    truck->SetForwardSpeed(10.0f);
    truck->SetTurnSpeed(4.0f);
    spManoeuvreQueue queue{StraightPiece(mm(0, 0, 0), mm(6000, 0, 0)), StraightPiece(mm(6000, 0, 0), mm(6000, 3000, 0))};
    // With two pieces queued, the step that leaves one behind is the step that passes the corner,
    // so speedAt is the cornering speed. The limits are 1000 and 400 cm/s; the bound of 420 leaves
    // a little room for braking in whole steps.
    const Drive d = DriveQueue(*truck, StateOf(0.0f), queue, 1);
    EXPECT_GT(d.fastest, 900.0f) << "full speed on the long straight";
    EXPECT_LE(d.fastest, 1000.0f);
    EXPECT_LE(d.speedAt, 420.0f) << "about the turn speed at the corner";
    EXPECT_GT(d.speedAt, 0.0f);
    EXPECT_LT(d.steps, 5000);
    EXPECT_FLOAT_EQ(d.state.speed, 0.0f);
    EXPECT_NEAR(d.state.position.x, 6000.0f, 1.0f);
    EXPECT_NEAR(d.state.position.y, 3000.0f + truck->GetBackWheelDistance(), 1.0f);
}

TEST_F(spKinematicsTest, AReversingVehicleKeepsToItsBackwardSpeedAndItsHeading)
{
    truck->SetWalkSpeed(3.5f); // "BackwardSpeed"
    spManoeuvreQueue queue{StraightPiece(mm(0, 0, 0), mm(-5000, 0, 0), false)};
    const Drive d = DriveQueue(*truck, StateOf(0.0f, false), queue);
    EXPECT_LE(d.fastest, 350.0f);
    EXPECT_GT(d.fastest, 300.0f);
    // The rear axle ends at x = -5000 but the truck still faces +x, so its position is the back
    // wheel distance on the +x side. Had it turned round, that distance would be subtracted.
    EXPECT_NEAR(d.state.position.x, -5000.0f + truck->GetBackWheelDistance(), 1.0f) << "facing +x";
    EXPECT_EQ(d.state.forward, 0);
    EXPECT_NEAR(spNormalizeAngle(d.state.heading), 0.0f, 1e-4f);
}

TEST_F(spKinematicsTest, ThePredictionIsWhatTheStepsWillDo)
{
    spManoeuvreQueue queue{StraightPiece(mm(0, 50, 0), mm(4000, 50, 0))};
    truck->GetManoeuvres() = queue;
    truck->SetProgress(0.0f);
    truck->SetCurrentSpeed(500.0f);
    spVehicleKinematics::Predict(*truck, -1, 0.04f);
    const auto& predicted = truck->GetPrediction();
    ASSERT_FALSE(predicted.empty());
    EXPECT_LE(predicted.size(), size_t(spVehicleKinematics::MAX_PREDICTION));
    // The same starting state is saved again and stepped by hand through a separate copy of the
    // queue. Predict must therefore use the same step as the real movement, and must not consume
    // the truck's own manoeuvres or change its saved state.
    spMotionState state;
    truck->SaveMotionState(state);
    for (size_t i = 0; i < 3; ++i)
    {
        spVehicleKinematics::AdvanceStep(0.04f, *truck, state, queue, 0.04f);
        EXPECT_FLOAT_EQ(predicted[i].position.x, state.position.x) << i;
        EXPECT_FLOAT_EQ(predicted[i].speed, state.speed) << i;
    }
    EXPECT_EQ(truck->GetManoeuvres().size(), 1u) << "the vehicle's own queue is left alone";

    truck->SetCurrentSpeed(80.0f); // 10 steps of 8 cm/s
    truck->SetEmergencyStop(1, nullptr);
    // With -1 the prediction picks its own length, at most MAX_PREDICTION. Here 80 / 8 = 10 steps
    // bring the truck to a stand and 9 entries are expected, one fewer than the steps. A positive
    // count, as in the next call, limits the length further.
    spVehicleKinematics::Predict(*truck, -1, 0.04f);
    EXPECT_EQ(truck->GetPrediction().size(), 9u) << "a stopped vehicle predicts until it stands";
    spVehicleKinematics::Predict(*truck, 3, 0.04f);
    EXPECT_EQ(truck->GetPrediction().size(), 3u);
}

TEST_F(spKinematicsTest, CuttingKeepsTheBrakingDistanceFromWhereTheVehicleIs)
{
    // Progress 0.5 puts the vehicle 500 into the first 1000. Keeping 300 ends the path at 800, and
    // progress becomes 500 / 800 = 0.625 so that the vehicle doesn't jump when its manoeuvre gets
    // shorter. Keeping 800 uses up the 500 left there and 300 of the next piece, so the first
    // piece and its progress stay unchanged.
    const struct
    {
        float b;
        size_t left;
        float lastLength, progress;
    } cases[] = {
        {300.0f, 1, 800.0f, 500.0f / 800.0f}, // within the current one
        {800.0f, 2, 300.0f, 0.5f},            // into the next one
        {5000.0f, 2, 1000.0f, 0.5f},          // beyond the path: nothing cut
    };
    for (const auto& c : cases)
    {
        truck->GetManoeuvres() = {StraightPiece(mm(0, 0, 0), mm(1000, 0, 0)), StraightPiece(mm(1000, 0, 0), mm(2000, 0, 0))};
        truck->SetProgress(0.5f);
        spVehicleKinematics::CutToDistance(*truck, c.b);
        ASSERT_EQ(truck->GetManoeuvres().size(), c.left) << c.b;
        EXPECT_NEAR(truck->GetManoeuvres().back().Length(), c.lastLength, 0.01f) << c.b;
        EXPECT_NEAR(truck->GetProgress(), c.progress, 1e-5f) << c.b;
    }
}

// A yard of 40 x 40 cells open to vehicles, one row of it per case; a case may block cells.
class spNewEndingTest : public spPathFixture
{
protected:
    void SetUp() override
    {
        spPathFixture::SetUp();
        BuildLevel(40, 40, [](int32_t, int32_t) { return 1; });
        OpenForVehicles();
        StartManager();
    }
    void Block(int32_t x, int32_t y)
    {
        // The flag is set before UpdatePixel is called for the cell, so that the update sees it.
        grid->GetCell(x, y)->flags |= sbCELL_BLOCKED;
        grid->UpdatePixel(x, y);
    }
    spPFVManager& Planning() { return manager->GetCalculator()->GetPlanning(); }
    int32_t NewEndings() const
    {
        int32_t n = 0;
        // rfind from position 0 matches only at the start of the text. The count covers every
        // report so far, so callers compare it before and after.
        for (const std::string& t : Reports(kxERR_TRACE))
            n += t.rfind("Use New PointToPoint Ending", 0) == 0;
        return n;
    }
};

// The found path as n straight pieces of the given length along the row from x = 500, driven
// forward; the goal lies one reach (front bumper seen from the rear axle) beyond its end, so that
// a direct manoeuvre from the start of any piece is one straight along the row.
TEST_F(spNewEndingTest, TheEarliestFreeDirectManoeuvreAfterTheFirstReplacesTheRestOfThePath)
{
    // Pieces are tried from the second on, or from the last 40 if there are more: 45 pieces start
    // at index 5, leaving 5 kept and 1 direct. With cell 16 blocked (x 1600 to 1700), starts at
    // 1000 and 1500 fail and the piece starting at 2000 is replaced. Cell 27 lies beyond the
    // path's end at 2500, where the truck's body still has to go, so each try fails. The number in
    // the trace doesn't tell which piece was replaced: both -3 cases differ in that.
    const struct
    {
        const char* name;
        int32_t pieces;
        float length;
        float goalOffset;
        int32_t blockedX; // a blocked cell on the row, -1 none
        size_t left;      // manoeuvres afterwards
        int32_t replaced; // the piece the direct manoeuvre replaced, -1 none
        const char* trace;
    } cases[] = {
        {"from the second piece", 4, 500.0f, 0.0f, -1, 2, 1, "Use New PointToPoint Ending (-3)"},
        {"never the first piece", 1, 2000.0f, 0.0f, -1, 1, -1, nullptr},
        {"not with a goal offset", 4, 500.0f, 300.0f, -1, 4, -1, nullptr},
        {"a blocked one gives way to a later one", 4, 500.0f, 0.0f, 16, 4, 3, "Use New PointToPoint Ending (-3)"},
        {"none gets through: the path is kept", 4, 500.0f, 0.0f, 27, 4, -1, nullptr},
        {"only the last 40 pieces are tried", 45, 40.0f, 0.0f, -1, 6, 5, "Use New PointToPoint Ending (-40)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The index of the case picks its row: y = 450, 1050, 1650 and so on. Six cells between
        // rows keep the trucks and blocked cells of earlier cases out of the way.
        const float y = 450.0f + 600.0f * static_cast<float>(&c - cases);
        if (c.blockedX >= 0)
            Block(c.blockedX, sbWorldToCell(y));
        spCoPath* truck = MakeTruck(2, 4, spPose(500.0f + 333.0f, y));
        truck->SetCellSize(1, 4);
        const float reach = truck->GetWheelToFrontOffset() + truck->GetBackWheelDistance() + truck->GetFrontWheelDistance();
        const float end = 500.0f + c.length * static_cast<float>(c.pieces);
        const mm goal(end + reach, y, 0.0f);
        truck->SetRequest(spPose(500.0f + 333.0f, y), goal, 0.0f);
        truck->SetGoalOffset(c.goalOffset);
        spManoeuvreQueue path;
        for (int32_t i = 0; i < c.pieces; ++i)
            path.push_back(StraightPiece(mm(500.0f + c.length * float(i), y, 0), mm(500.0f + c.length * float(i + 1), y, 0)));
        truck->GetManoeuvres() = path;
        // Planning is prepared anew for each case's truck before ApplyNewEnding uses it, and the
        // reports are counted afterwards so that only that call's trace is measured.
        Planning().Prepare(truck);
        const int32_t traced = NewEndings();

        spVehicleKinematics::ApplyNewEnding(*truck, Planning());

        const spManoeuvreQueue& now = truck->GetManoeuvres();
        ASSERT_EQ(now.size(), c.left);
        EXPECT_EQ(NewEndings() - traced, c.trace ? 1 : 0);
        if (c.trace)
            EXPECT_EQ(Reports(kxERR_TRACE).back(), c.trace);
        for (size_t i = 0; i < now.size(); ++i)
            if (int32_t(i) != c.replaced)
            {
                EXPECT_FLOAT_EQ(now[i].Length(), path[i].Length()) << i << ": kept as found";
            }
        if (c.replaced < 0)
            continue;
        const spManoeuvre& direct = now.back();
        const spVehiclePose from = direct.PoseAt(0.0f), to = direct.PoseAt(1.0f);
        EXPECT_NEAR(from.point.x, 500.0f + c.length * float(c.replaced), 0.01f) << "from the start of the piece it replaced";
        // The manoeuvre ends with the rear axle, so the reach is added along the final heading to
        // get the front bumper.
        EXPECT_NEAR(to.point.x + reach * std::cos(to.heading), goal.x, 1.0f) << "the front bumper on the goal";
        EXPECT_NEAR(to.point.y + reach * std::sin(to.heading), goal.y, 1.0f);
    }
}

TEST(spManoeuvreTest, AnglesAndArcSweeps)
{
    // In float, 2 pi - 1e-9 rounds to 2 pi itself, which must come out as 0 because results lie
    // from 0 up to but not including 2 pi. NaN also gives 0.
    EXPECT_EQ(spNormalizeAngle(2.0f * kPi - 1e-9f), 0.0f);
    EXPECT_FLOAT_EQ(spNormalizeAngle(-kPi / 2.0f), 3.0f * kPi / 2.0f);
    EXPECT_EQ(spNormalizeAngle(std::nanf("")), 0.0f);
    EXPECT_FLOAT_EQ(spNormalizeAngle(5.0f * kPi), kPi);
    PFVArc arc;
    arc.start = 0.0f;
    arc.end = kPi / 2.0f;
    arc.radius = 100.0f;
    arc.flags = PFVArc::CCW;
    EXPECT_FLOAT_EQ(arc.Sweep(), kPi / 2.0f);
    EXPECT_NEAR(arc.PointAt(1.0f).y, 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(arc.TangentAt(0.0f), kPi / 2.0f) << "driving counter-clockwise from angle 0 heads +y";
    arc.flags = 0;
    // Without CCW the same two angles are joined the other way round, 2 pi - pi / 2 = 3 pi / 2. A
    // third of that is a quarter turn clockwise, which puts the point at y = -100.
    EXPECT_FLOAT_EQ(arc.Sweep(), 3.0f * kPi / 2.0f);
    EXPECT_NEAR(arc.PointAt(1.0f / 3.0f).y, -100.0f, 1e-3f);
    arc.flags = PFVArc::REVERSE;
    EXPECT_FLOAT_EQ(arc.TangentAt(0.0f), kPi / 2.0f) << "reversing clockwise: facing against the travel";
}

TEST(spManoeuvreTest, ADirectManoeuvreBringsTheReachPointOntoTheGoal)
{
    const float reach = 766.0f, R = 500.0f;
    // A goal is out of reach if it lies inside the circle the reach point draws at the tightest
    // turn. Its radius is sqrt(500² + 766²), about 915, round (0, 500); the goal (800, 400) is
    // only about 806 from that centre, so it is refused. An offset of 0.5 over 2000 still counts
    // as straight.
    const struct
    {
        const char* name;
        mm goal;
        bool ok, straight, forward;
    } cases[] = {
        {"straight ahead", mm(2000, 0.5f, 0), true, true, true},
        {"straight behind", mm(-2000, 0, 0), true, true, false},
        {"left ahead", mm(2000, 1500, 0), true, false, true},
        {"right ahead", mm(2000, -1500, 0), true, false, true},
        {"left behind", mm(-2000, 1500, 0), true, false, false},
        {"nearer than the reach", mm(300, 0, 0), false, false, false},
        {"on the rear axle", mm(0, 0, 0), false, false, false},
        {"too tight a turn", mm(800, 400, 0), false, false, false},
    };
    for (const auto& c : cases)
    {
        spManoeuvre m;
        const bool ok = spManoeuvre::ManoeuvreToPoint(m, R, mm(0, 0, 0), 0.0f, c.goal, reach);
        ASSERT_EQ(ok, c.ok) << c.name;
        if (!ok)
            continue;
        EXPECT_EQ(m.initialArc.IsEmpty(), c.straight) << c.name;
        EXPECT_EQ(m.StartsForward(), c.forward) << c.name;
        if (c.straight)
            EXPECT_NEAR(m.straightLength, std::hypot(c.goal.x, c.goal.y) - reach, 0.01f) << c.name;
        else
            EXPECT_GE(m.initialArc.radius, R) << c.name;
        const spVehiclePose end = m.PoseAt(1.0f);
        const float sign = c.forward ? 1.0f : -1.0f; // the reach point lies along the travel
        EXPECT_NEAR(end.point.x + sign * reach * std::cos(end.heading), c.goal.x, 1.0f) << c.name;
        EXPECT_NEAR(end.point.y + sign * reach * std::sin(end.heading), c.goal.y, 1.0f) << c.name;
        const spVehiclePose start = m.PoseAt(0.0f);
        EXPECT_NEAR(start.point.x, 0.0f, 0.01f) << c.name;
        EXPECT_NEAR(start.point.y, 0.0f, 0.01f) << c.name;
        EXPECT_NEAR(std::sin(start.heading), 0.0f, 1e-3f) << c.name << ": leaves along its heading";
    }
}

TEST(spManoeuvreTest, TheBestManoeuvreJoinsThePosesSmoothly)
{
    const float R = 500.0f;
    const struct
    {
        const char* name;
        mm end;
        float heading;
        float cost; // < 0: not checked
    } cases[] = {
        {"straight on", mm(1000, 0, 0), 0.0f, 1000.0f},
        {"straight back at twice the cost", mm(-1000, 0, 0), 0.0f, 2000.0f},
        {"a quarter turn", mm(2000, 2000, 0), kPi / 2.0f, -1.0f},
        {"a turn to the right", mm(3000, -1500, 0), 7.0f * kPi / 4.0f, -1.0f},
        {"a turn about", mm(0, 2500, 0), kPi, -1.0f},
    };
    for (const auto& c : cases)
    {
        spManoeuvre m;
        // The weights are set before the call because BestManoeuvre reads them from m, and they
        // must survive it. Backing up 1000 costs 1000 * 2 = 2000; turnBackCost isn't added, as the
        // direction doesn't change on the way.
        m.reverseWeight = 2.0f;
        m.turnBackCost = 100.0f;
        ASSERT_TRUE(spManoeuvre::BestManoeuvre(m, R, mm(0, 0, 0), 0.0f, c.end, c.heading, 0.0f)) << c.name;
        if (c.cost >= 0.0f)
        {
            EXPECT_NEAR(m.Cost(), c.cost, 0.01f) << c.name;
        }
        EXPECT_FLOAT_EQ(m.reverseWeight, 2.0f) << c.name;
        const spVehiclePose last = m.PoseAt(1.0f);
        EXPECT_NEAR(last.point.x, c.end.x, 0.5f) << c.name;
        EXPECT_NEAR(last.point.y, c.end.y, 0.5f) << c.name;
        // Comparing the cosine makes headings a whole turn apart count as equal.
        EXPECT_NEAR(std::cos(last.heading - c.heading), 1.0f, 1e-3f) << c.name;
        // No jumps along the way.
        const int32_t n = 400;
        spVehiclePose before = m.PoseAt(0.0f);
        EXPECT_NEAR(std::cos(before.heading), 1.0f, 1e-3f) << c.name;
        for (int32_t i = 1; i <= n; ++i)
        {
            const spVehiclePose p = m.PoseAt(float(i) / n);
            const float moved = std::hypot(p.point.x - before.point.x, p.point.y - before.point.y);
            // Between two samples the vehicle can't move further than its share of the length,
            // plus a small margin: 1000 / 400 = 2.5 allows 2.535. A gap between an arc and the
            // straight would exceed this.
            EXPECT_LE(moved, m.Length() / n * 1.01f + 0.01f) << c.name << " at " << i;
            before = p;
        }
    }
}

TEST(spManoeuvreTest, InnerTangentsNeedTheCirclesApart)
{
    const float R = 500.0f;
    // Initial circle left of the start (centre 0, R), final circle right of the end: inner tangent.
    spManoeuvre m;
    EXPECT_FALSE(spManoeuvre::Construct(m, R, mm(0, 0, 0), 0.0f, mm(0, 4.0f * R, 0), 0.0f, 0.0f, false, true, true,
                                        false, false))
        << "centres exactly 2R apart";
    EXPECT_TRUE(spManoeuvre::Construct(m, R, mm(0, 0, 0), 0.0f, mm(0, 4.2f * R, 0), 0.0f, 0.0f, false, true, true,
                                       false, false));
    // The final circle's centre is at 3.2R, so the centres are 2.2R = 1100 apart. The inner
    // tangent is then sqrt(1100² - 1000²), about 458; at exactly 2R it would shrink to 0, and
    // Construct refuses that.
    EXPECT_NEAR(m.straightLength, std::sqrt(2.2f * R * 2.2f * R - 4.0f * R * R), 0.5f);
}
} // namespace
