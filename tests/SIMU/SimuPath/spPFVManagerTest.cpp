#include "SIMU/SimuPath/spPFVManager.h"
#include "SIMU/SimuPath/spPFVSmoother.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "spPathTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;

// An open yard of 40 x 30 cells for fire vehicles, with a walled block at (26..38, 16..28).
class spPFVManagerTest : public spPathFixture
{
protected:
    void SetUp() override
    {
        spPathFixture::SetUp();
        BuildLevel(40, 30, [](int32_t, int32_t) { return 1; });
        std::vector<std::pair<int32_t, int32_t>> blocked;
        for (int32_t x = 26; x <= 38; ++x)
            for (int32_t y = 16; y <= 28; ++y)
                blocked.emplace_back(x, y);
        blocked.emplace_back(14, 5); // a pillar
        OpenForVehicles(blocked);
        StartManager();
    }
    spPFVManager& Planning() { return manager->GetCalculator()->GetPlanning(); }
    // A truck whose rear axle stands on the centre of cell (x, y), heading along +x, asked to go to goal.
    spCoPath* Truck(int32_t x, int32_t y, const mmPnt3<float>& goal)
    {
        const mmPnt3<float> c = spCentre(x, y);
        spCoPath* truck = MakeTruck(2, 4, spPose(c.x + 333.0f, c.y));
        truck->SetCellSize(1, 4);
        truck->SetRequest(spPose(c.x + 333.0f, c.y), goal, 0.0f);
        return truck;
    }
    void Step()
    {
        const cglSFrameInfo step = spPathFixture::Step(0.04f);
        manager->Update(&step);
    }
    bool Traced(const char* text) const
    {
        const auto traces = Reports(kxERR_TRACE);
        return std::find(traces.begin(), traces.end(), std::string(text)) != traces.end();
    }
};

TEST_F(spPFVManagerTest, OneSearchAtATime)
{
    spCoPath* first = Truck(3, 10, spCentre(20, 25));
    spCoPath* second = Truck(3, 20, spCentre(20, 3));
    first->SetSearchBudget(5);
    second->SetSearchBudget(5);
    manager->RequestPath(first);
    ASSERT_EQ(Planning().GetState(), spPFVManager::SEARCHING);
    EXPECT_EQ(Planning().GetSearchedPath(), first);
    EXPECT_TRUE(first->IsWaitingForPath());
    manager->RequestPath(second);
    EXPECT_TRUE(second->IsWaitingForPath()) << "the step's search has run: it waits";
    EXPECT_EQ(Planning().Compute(second), spPFVManager::RUNNING) << "another vehicle's search is running";

    int32_t firstDone = -1, secondDone = -1;
    for (int32_t i = 0; i < 20000 && (firstDone < 0 || secondDone < 0); ++i)
    {
        Step();
        if (firstDone < 0 && first->HasManoeuvres())
            firstDone = i;
        if (secondDone < 0 && second->HasManoeuvres())
        {
            secondDone = i;
            EXPECT_GE(firstDone, 0) << "the second search starts after the first ends";
        }
    }
    EXPECT_GE(firstDone, 0);
    EXPECT_GT(secondDone, firstDone);
    EXPECT_EQ(first->GetPathState(), spPATH_LIVE);
    EXPECT_EQ(second->GetPathState(), spPATH_LIVE);
}

TEST_F(spPFVManagerTest, StoppingTheSearchedVehicleLetsTheOthersPlan)
{
    const struct
    {
        const char* name;
        bool destroy;
    } cases[] = {{"its path stopped", false}, {"its entity gone", true}};
    for (const auto& c : cases)
    {
        spCoPath* first = Truck(3, 10, spCentre(20, 25));
        first->SetSearchBudget(1);
        manager->RequestPath(first);
        ASSERT_EQ(Planning().GetSearchedPath(), first) << c.name;
        if (c.destroy)
        {
            sbCoEntityPosition* position = first->GetPositionComponent();
            first->GetEntity()->DestroyComponents(); // the entity deletes its components
            for (auto& owned : positions)
                if (owned.get() == position)
                    (void)owned.release();
        }
        else
            manager->StopPath(first);
        EXPECT_NE(Planning().GetState(), spPFVManager::SEARCHING) << c.name;
        EXPECT_EQ(Planning().GetSearchedPath(), nullptr) << c.name;
        spCoPath* second = Truck(3, 20, spCentre(20, 3));
        Step();
        manager->RequestPath(second);
        EXPECT_TRUE(second->HasManoeuvres()) << c.name;
        manager->StopPath(second);
        Step();
    }
}

TEST_F(spPFVManagerTest, WhyAPlanningFails)
{
    // Parked against the pillar: the rear axle three cells before it, facing it.
    spCoPath* parked = Truck(11, 5, spCentre(3, 20));
    Planning().Prepare(parked);
    EXPECT_EQ(Planning().Compute(parked), spPFVManager::START_BLOCKED);

    // A goal deep in the walled block: no goal state, not even round the goal cell's neighbours.
    spCoPath* walled = Truck(3, 10, spCentre(32, 22));
    Planning().Prepare(walled);
    EXPECT_EQ(Planning().Compute(walled), spPFVManager::NO_GOAL);

    // Next to the block, the neighbours of the goal cell give goal states.
    spCoPath* near = Truck(3, 10, spCentre(25, 12));
    Planning().Prepare(near);
    EXPECT_EQ(Planning().Compute(near), spPFVManager::FOUND);
    EXPECT_TRUE(near->HasManoeuvres());
}

TEST_F(spPFVManagerTest, AGoalOffsetServesOneRequestAndApproachPointsMoveTheGoal)
{
    spCoPath* truck = Truck(3, 10, spCentre(20, 10));
    truck->SetGoalOffset(300.0f);
    Planning().Prepare(truck);
    EXPECT_EQ(Planning().Compute(truck), spPFVManager::FOUND);
    EXPECT_EQ(truck->GetGoalOffset(), 0.0f);

    truck->GetApproachPoints() = {mmPnt3<int32_t>(20, 5, 0), mmPnt3<int32_t>(20, 13, 0)};
    truck->SetApproachDistance(0.0f);
    Planning().Prepare(truck);
    EXPECT_EQ(Planning().Compute(truck), spPFVManager::FOUND);
    EXPECT_TRUE(truck->GetApproachPoints().empty());
    EXPECT_EQ(Planning().GetGoalCellX(), 20);
    EXPECT_EQ(Planning().GetGoalCellY(), 9) << "the mean of the accepted cells";
}

// Which states become goals of the search. Default: states standing behind the goal cell and its
// neighbours along their heading, at the vehicle's length and that less 3 (or less itself when shorter
// than 3 cells), the nine neighbour cells tried in turn when none was acceptable; approach points take
// only states that are nearly free.
TEST_F(spPFVManagerTest, SettingTheGoalStates)
{
    spCoPath* truck = Truck(3, 10, spCentre(20, 10));
    auto goals = [&](int32_t x, int32_t y, bool retry) {
        Planning().Prepare(truck);
        Planning().SetCostTable(truck->GetCellWidth(), truck->GetCellLength(), truck->GetCostSet());
        Planning().GetSearch().Reset();
        return Planning().SetGoals(truck, x, y, retry);
    };
    auto isGoal = [&](int32_t x, int32_t y, int32_t heading) {
        return Planning().GetSearch().GetBestCost(x, y, heading) == spPFV::GOAL;
    };

    // A goal offset: facing +x the offset short of the goal, facing -x beyond it, the two others on it.
    truck->SetGoalOffset(300.0f); // the goal at (2050, 1050)
    EXPECT_EQ(goals(20, 10, true), 4u);
    EXPECT_TRUE(isGoal(17, 10, 0));
    EXPECT_TRUE(isGoal(23, 10, 4));
    EXPECT_TRUE(isGoal(20, 10, 2));
    EXPECT_TRUE(isGoal(20, 10, 6));
    EXPECT_EQ(truck->GetGoalOffset(), 0.0f);

    EXPECT_EQ(goals(14, 5, false), 0u) << "on the pillar, nothing stands behind the goal cell";
    EXPECT_GT(goals(14, 5, true), 0u) << "its neighbour cells give goal states";

    truck->SetCellSize(1, 1); // reach 1 cell, step 1: the states at 1 and 0 cells behind
    EXPECT_GT(goals(10, 20, false), 0u);
    EXPECT_TRUE(isGoal(8, 20, 0));
    EXPECT_TRUE(isGoal(11, 20, 0));
    EXPECT_FALSE(isGoal(12, 20, 0)) << "nothing ahead of the goal cell's neighbours";
    EXPECT_FALSE(isGoal(7, 20, 0));

    // Two cells wide, with a comfort cost: the cells along the walled block cost it.
    truck->SetCellSize(2, 4);
    for (uint32_t mode = 0; mode < spMOVE_MODE_COUNT; ++mode)
    {
        spCostSet& set = truck->GetCostSet(mode);
        for (spCost& c : set.costs)
            if (c.layer == 0x10)
                c.cost = 50.0f;
    }
    ASSERT_GT(truck->GetCostSet().GetLayerCost(0x10), 2.01f);
    truck->GetApproachPoints() = {mmPnt3<int32_t>(24, 20, 0)}; // two cells from the block
    truck->SetApproachDistance(0.0f);
    EXPECT_EQ(goals(24, 20, true), 0u) << "a costly cell is no approach";
    EXPECT_GT(goals(24, 20, true), 0u) << "as a plain goal it is acceptable";
    truck->GetApproachPoints() = {mmPnt3<int32_t>(18, 20, 0)};
    EXPECT_EQ(goals(18, 20, true), 8u) << "a free cell, every heading";
}

TEST_F(spPFVManagerTest, ANearFreeGoalTakesOneDirectManoeuvre)
{
    const struct
    {
        const char* name;
        float radius;
        mmPnt3<float> goal; // from the rear axle
    } cases[] = {
        {"straight ahead within the default radius", 800.0f, mmPnt3<float>(790.0f, 0.0f, 0.0f)},
        {"to the left within a wider radius", 2000.0f, mmPnt3<float>(1300.0f, 500.0f, 0.0f)},
    };
    for (const auto& c : cases)
    {
        const mmPnt3<float> from = spCentre(5, 10);
        spCoPath* truck = Truck(5, 10, from + c.goal);
        truck->SetThinMoveRadius(c.radius);
        manager->RequestPath(truck);
        ASSERT_EQ(truck->GetManoeuvres().size(), 1u) << c.name;
        EXPECT_EQ(truck->GetPathState(), spPATH_LIVE) << c.name;
        EXPECT_FALSE(truck->IsWaitingForPath()) << c.name;
        EXPECT_NE(Planning().GetState(), spPFVManager::SEARCHING) << c.name;
        EXPECT_EQ(Planning().GetIterations(), 0u) << c.name << ": no search ran";
        EXPECT_TRUE(Traced("===> Use Direct PointToPoint")) << c.name;
        manager->StopPath(truck);
        truck->SetCurrentSpeed(0.0f);
        manager->StopPath(truck);
    }
    // Beyond the radius the planning searches.
    spCoPath* far = Truck(5, 20, spCentre(5, 20) + mmPnt3<float>(1300.0f, 0.0f, 0.0f));
    manager->RequestPath(far);
    EXPECT_GT(Planning().GetIterations(), 0u);
}

// Every found path ends through the new ending unless the post-treatment switch is off: the end of
// the search's path gives way to one direct manoeuvre that puts the front bumper on the goal.
TEST_F(spPFVManagerTest, AFoundPathEndsWithADirectManoeuvreUnlessThePostTreatmentIsOff)
{
    const struct
    {
        const char* name;
        bool postTreatment;
        uint32_t budget; // search iterations a step
        int32_t row;
    } cases[] = {
        {"found in the step of the request", true, 2000, 8},
        {"found in a later step", true, 5, 12},
        {"switched off, in the step of the request", false, 2000, 20},
        {"switched off, in a later step", false, 5, 24},
    };
    bool* postTreatment = manager->GetCalculator()->GetPostTreatment();
    ASSERT_TRUE(*postTreatment) << "on by default";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Step(); // a new step: the planning searches once a step
        *postTreatment = c.postTreatment;
        const mmPnt3<float> goal = spCentre(22, c.row);
        spCoPath* truck = Truck(3, c.row, goal);
        truck->SetSearchBudget(c.budget);
        const auto newEndings = [this] {
            int32_t n = 0;
            for (const std::string& t : Reports(kxERR_TRACE))
                n += t.rfind("Use New PointToPoint Ending (", 0) == 0;
            return n;
        };
        const int32_t before = newEndings();
        manager->RequestPath(truck);
        EXPECT_EQ(truck->HasManoeuvres(), c.budget > 100) << "found at once with the whole budget";
        for (int32_t i = 0; i < 20000 && !truck->HasManoeuvres(); ++i)
            Step();
        ASSERT_TRUE(truck->HasManoeuvres());
        EXPECT_EQ(newEndings() - before, c.postTreatment ? 1 : 0);
        if (c.postTreatment)
        {
            const float reach = truck->GetWheelToFrontOffset() + truck->GetBackWheelDistance() + truck->GetFrontWheelDistance();
            const spVehiclePose end = truck->GetManoeuvres().back().PoseAt(1.0f);
            EXPECT_NEAR(end.point.x + reach * std::cos(end.heading), goal.x, 1.0f);
            EXPECT_NEAR(end.point.y + reach * std::sin(end.heading), goal.y, 1.0f);
        }
        manager->StopPath(truck);
        truck->SetCurrentSpeed(0.0f);
        manager->StopPath(truck);
    }
    *postTreatment = true;
}

TEST_F(spPFVManagerTest, CheckingAManoeuvreAgainstTheRasters)
{
    spCoPath* truck = Truck(3, 10, spCentre(20, 10));
    truck->SetCellSize(0, 1);
    Planning().Prepare(truck);
    const struct
    {
        const char* name;
        mmPnt3<float> a, b;
        bool blocked;
    } cases[] = {
        {"open ground", spCentre(3, 3), spCentre(10, 3), false},
        {"through the pillar", spCentre(10, 5), spCentre(18, 5), true},
        {"into the block", spCentre(22, 20), spCentre(30, 20), true},
        {"out of the yard", spCentre(3, 3), mmPnt3<float>(-500.0f, 350.0f, 0.0f), true},
        // Beside the pillar, at (13, 4): facing it diagonally is blocked, along x it is free. An angle
        // of 0.5 rad is nearer the diagonal heading.
        {"nearest the diagonal facing the pillar", mmPnt3<float>(1320.0f, 420.0f, 0.0f),
         mmPnt3<float>(1320.0f + 50.0f * std::cos(0.5f), 420.0f + 50.0f * std::sin(0.5f), 0.0f), true},
        {"along x beside it", mmPnt3<float>(1320.0f, 420.0f, 0.0f), mmPnt3<float>(1370.0f, 420.0f, 0.0f), false},
    };
    for (const auto& c : cases)
    {
        spManoeuvre m;
        ASSERT_TRUE(spManoeuvre::Straight(m, c.a, c.b, true));
        EXPECT_EQ(Planning().CheckTrajectory(m, truck, false), c.blocked) << c.name;
    }
}

TEST_F(spPFVManagerTest, TheTrajectoryIsOneManoeuvrePerSmoothedPiece)
{
    spCoPath* truck = Truck(3, 10, spCentre(22, 10));
    Planning().Prepare(truck);
    ASSERT_EQ(Planning().Compute(truck), spPFVManager::FOUND);
    size_t pieces = 0;
    for (const PFVSegment& s : Planning().GetSmoother().GetElements())
        if (s.x0 != s.x1 || s.y0 != s.y1)
            ++pieces;
    EXPECT_EQ(truck->GetManoeuvres().size(), pieces);
    EXPECT_EQ(truck->GetProgress(), 0.0f);
    // The pieces join up, from the rear axle to the goal's side.
    mmPnt3<float> at = truck->GetManoeuvres().front().PoseAt(0.0f).point;
    EXPECT_NEAR(at.x, truck->GetPathPosition().x, 1.0f);
    EXPECT_NEAR(at.y, truck->GetPathPosition().y, 1.0f);
    for (const spManoeuvre& m : truck->GetManoeuvres())
    {
        const mmPnt3<float> start = m.PoseAt(0.0f).point;
        EXPECT_NEAR(start.x, at.x, 0.01f);
        EXPECT_NEAR(start.y, at.y, 0.01f);
        at = m.EndPoint();
    }
    EXPECT_LT(std::fabs(at.y - 1050.0f), 150.0f);
    EXPECT_GT(at.x, 1500.0f);
}

// The smoother on its own, over hand-made lattice paths.
class spPFVSmootherTest : public ::testing::Test
{
protected:
    void Smooth(const std::vector<PFVPos>& path, float angle, float weight = 0.1f)
    {
        const float saved = spPFVSmoother::s_smoothWeight;
        spPFVSmoother::s_smoothWeight = weight;
        const PFVPoint2 origin{float(path[0].x) * 100.0f, float(path[0].y) * 100.0f};
        smoother.BuildPointLists(path, origin, angle, 100.0f, 400.0f);
        smoother.Follow(origin, angle, 100.0f, 400.0f);
        smoother.BuildElements(100.0f);
        spPFVSmoother::s_smoothWeight = saved;
    }
    void ExpectFinite() const
    {
        for (const PFVPoint2& p : smoother.GetReferenceTrack())
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        for (const PFVSegment& s : smoother.GetElements())
            ASSERT_TRUE(std::isfinite(s.x0) && std::isfinite(s.y1) && std::isfinite(s.angle));
    }
    spPFVSmoother smoother;
};

std::vector<PFVPos> Line(int32_t x0, int32_t y, int32_t n, int32_t step, int32_t heading, int32_t direction)
{
    std::vector<PFVPos> path;
    for (int32_t i = 0; i < n; ++i)
        path.push_back(PFVPos{x0 + i * step, y, heading, direction});
    return path;
}

// Elements driven backward become manoeuvres driven in reverse, from the element's start.
TEST_F(spPFVManagerTest, AReversingTrajectoryGivesReverseManoeuvres)
{
    spCoPath* truck = Truck(3, 10, spCentre(20, 10));
    spPFVSmoother& smoother = Planning().GetSmoother();
    const PFVPoint2 origin{2500.0f, 500.0f};
    smoother.BuildPointLists(Line(25, 5, 3, -3, 0, -1), origin, 0.0f, 100.0f, 400.0f);
    smoother.Follow(origin, 0.0f, 100.0f, 400.0f);
    smoother.BuildElements(100.0f);
    ASSERT_FALSE(smoother.GetElements().empty());
    ASSERT_TRUE(Planning().OutputTrajectory(truck));
    ASSERT_EQ(truck->GetManoeuvres().size(), smoother.GetElements().size());
    const PFVSegment& first = smoother.GetElements().front();
    const spVehiclePose start = truck->GetManoeuvres().front().PoseAt(0.0f);
    EXPECT_NEAR(start.point.x, first.x0 * 100.0f, 1e-2f);
    EXPECT_NEAR(start.point.y, first.y0 * 100.0f, 1e-2f);
    for (const spManoeuvre& m : truck->GetManoeuvres())
    {
        const spVehiclePose pose = m.PoseAt(0.5f);
        EXPECT_FALSE(pose.forward);
        EXPECT_NEAR(spNormalizeAngle(pose.heading + 0.1f), 0.1f, 1e-3f) << "facing +x while moving towards -x";
    }
}

TEST_F(spPFVSmootherTest, AStraightPathStaysStraight)
{
    Smooth(Line(5, 5, 8, 3, 0, 1), 0.0f);
    ASSERT_GT(smoother.GetElements().size(), 20u) << "about two elements a cell";
    for (const PFVPoint2& r : smoother.GetReferenceTrack())
        EXPECT_NEAR(r.y, 500.0f, 1e-3f);
    for (const PFVSegment& s : smoother.GetElements())
    {
        EXPECT_EQ(s.direction, 1);
        EXPECT_NEAR(spNormalizeAngle(s.angle), 0.0f, 1e-4f);
        EXPECT_NEAR(s.y0, 5.5f, 1e-4f);
    }
}

TEST_F(spPFVSmootherTest, ABackwardRunFacesAgainstTheMotion)
{
    Smooth(Line(25, 5, 8, -3, 0, -1), 0.0f);
    ASSERT_FALSE(smoother.GetElements().empty());
    for (const PFVSegment& s : smoother.GetElements())
    {
        EXPECT_EQ(s.direction, -1);
        EXPECT_LT(s.x1, s.x0) << "moving towards -x";
        EXPECT_NEAR(spNormalizeAngle(s.angle), 0.0f, 1e-4f) << "facing +x";
    }
}

TEST_F(spPFVSmootherTest, BlendCurvesOnlyFromTheFifthPose)
{
    const struct
    {
        const char* name;
        size_t turnAt; // index of the first state with the new heading
        size_t extra;
    } cases[] = {{"a turn among the first poses", 2, 0}, {"a later turn", 6, 10}};
    for (const auto& c : cases)
    {
        std::vector<PFVPos> path = Line(5, 5, int32_t(c.turnAt), 1, 0, 1);
        const PFVPos corner = path.back();
        for (int32_t i = 1; i <= 4; ++i)
            path.push_back(PFVPos{corner.x + i, corner.y + i, 1, 1});
        Smooth(path, 0.0f);
        EXPECT_EQ(smoother.GetPoses().size(), path.size() + 1 + c.extra) << c.name;
        ExpectFinite();
    }
}

// The ten poses blended into a turn lie on the quadratic curve from the pose before it, whatever
// heading is vertical: P(s) = P + s (A + s B), s = k / 11, facing along its derivative.
TEST_F(spPFVSmootherTest, ABlendCurveFollowsTheQuadraticOfItsTurn)
{
    const struct
    {
        const char* name;
        int32_t heading, turnX, turnY, newHeading;
        float ax, ay, bx, by;
    } cases[] = {
        {"neither vertical: +x, then (3, 1) onto heading 1", 0, 3, 1, 1, 4.0f, 0.0f, -1.0f, 1.0f},
        {"the first vertical: +y, then (1, 3) onto heading 1", 2, 1, 3, 1, 0.0f, 4.0f, 1.0f, -1.0f},
        {"the second vertical: heading 1, then (2, 3) onto +y", 1, 2, 3, 2, 4.0f, 4.0f, -2.0f, -1.0f},
    };
    const int32_t step[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<PFVPos> path;
        for (int32_t i = 0; i < 5; ++i)
            path.push_back(PFVPos{10 + i * step[c.heading][0], 10 + i * step[c.heading][1], c.heading, 1});
        const PFVPos corner = path.back();
        path.push_back(PFVPos{corner.x + c.turnX, corner.y + c.turnY, c.newHeading, 1});
        Smooth(path, float(c.heading) * kPi / 4.0f);
        const auto& poses = smoother.GetPoses();
        ASSERT_EQ(poses.size(), 1u + path.size() + 10u);
        for (int32_t k = 1; k <= 10; ++k)
        {
            const float s = float(k) / 11.0f;
            const PFVPntDir& p = poses[5 + size_t(k)];
            EXPECT_NEAR(p.x, float(corner.x) + s * (c.ax + s * c.bx), 1e-3f) << k;
            EXPECT_NEAR(p.y, float(corner.y) + s * (c.ay + s * c.by), 1e-3f) << k;
            EXPECT_NEAR(p.angle, std::atan2(c.ay + 2.0f * s * c.by, c.ax + 2.0f * s * c.bx), 1e-3f) << k;
        }
    }
}

// The follower, half a cell at a time: the front moves to the master point less a tenth of the way
// back to where it was, the reference stays the vehicle's length behind it and the rear as far
// again. Backward, the rear leads.
TEST_F(spPFVSmootherTest, TheFollowersFirstStep)
{
    Smooth(Line(5, 5, 3, 3, 0, 1), 0.0f); // origin (500, 500), length 400: the master at 950 first
    ASSERT_GE(smoother.GetReferenceTrack().size(), 2u);
    EXPECT_NEAR(smoother.GetFrontTrack()[1].x, 945.0f, 1e-2f);
    EXPECT_NEAR(smoother.GetReferenceTrack()[1].x, 545.0f, 1e-2f);
    EXPECT_NEAR(smoother.GetRearTrack()[1].x, 145.0f, 1e-2f);
    ASSERT_FALSE(smoother.GetElements().empty());
    EXPECT_NEAR(smoother.GetElements()[0].x0, 5.5f, 1e-4f);
    EXPECT_NEAR(smoother.GetElements()[0].x1, 5.95f, 1e-4f);

    Smooth(Line(25, 5, 3, -3, 0, -1), 0.0f); // reversing from (2500, 500): the master at 2050 first
    ASSERT_GE(smoother.GetReferenceTrack().size(), 2u);
    EXPECT_NEAR(smoother.GetRearTrack()[1].x, 2055.0f, 1e-2f);
    EXPECT_NEAR(smoother.GetReferenceTrack()[1].x, 2455.0f, 1e-2f);
    EXPECT_NEAR(smoother.GetFrontTrack()[1].x, 2855.0f, 1e-2f);
    EXPECT_EQ(smoother.GetElements()[0].direction, -1);
}

TEST_F(spPFVSmootherTest, ATurnAboutAndACoincidentFollowerStayFinite)
{
    // Forward, then straight back: headings 0 and pi have the same tangent.
    std::vector<PFVPos> path = Line(5, 5, 6, 1, 0, 1);
    for (int32_t i = 1; i <= 5; ++i)
        path.push_back(PFVPos{10 - i, 5, 4, 1});
    Smooth(path, 0.0f);
    ExpectFinite();
    // With the whole weight on the last point the follower never moves off it.
    Smooth(Line(5, 5, 6, 1, 0, 1), 0.0f, 1.0f);
    ExpectFinite();
}
} // namespace
