/*
 * Steps walkers and vehicles through simulated frames and checks where they stand and which state
 * they reach. A walker test builds a level from rows of sector digits, starts the manager,
 * requests a path and advances time with Update or Walk until the walker arrives, waits at a strap
 * or fails. Ladders and doors are added to the calculator as straps before the request. The
 * vehicle tests make no request and put manoeuvres straight into the component.
 */
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "spPathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class spWalkTest : public spPathFixture
{
protected:
    spPathCalculator& Calculator() { return *manager->GetCalculator(); }
    // An entity of the level group that straps can name.
    weEntity* MakeThing(const char* name)
    {
        // The entities vector owns the thing. The raw pointer stays good when the vector grows,
        // since only the unique_ptr is moved.
        auto entity = std::make_unique<weEntity>();
        entity->SetType(sbENTITY_ITEM);
        entity->SetGroup(2);
        EXPECT_TRUE(entity->AssignUID(name));
        entities.push_back(std::move(entity));
        return entities.back().get();
    }
    void Update(float dt)
    {
        const cglSFrameInfo step = Step(dt);
        manager->Update(&step);
    }
};
} // namespace

TEST_F(spWalkTest, AStepTakesOneCellOverTheSpeedAndLongerAcrossACorner)
{
    BuildLevel({"111", "111", "111"});
    StartManager();
    struct Case
    {
        const char* name;
        int32_t gx, gy;
        float speed; // cells per second
    };
    // A cell step lasts 1 / speed seconds: 1 / 3.5 = 0.286 s straight and 1 / 2.482 = 0.403 s
    // across a corner. After 0.04 s the walker has covered 0.14 or 0.099 of the way.
    const Case cases[] = {{"straight", 2, 0, 3.5f}, {"diagonal", 2, 2, 3.5f * 0.7092199f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        spCoPath* walker = MakeWalker(sbENTITY_FIREMAN, {{"MOVING", "WalkSpeed", "3.5"}});
        Request(walker, 0, 0, spCentre(c.gx, c.gy));
        Update(0.04f); // the first step fetches the first cell and walks 0.04 s toward it
        const mmPnt3<float> from = spCentre(0, 0);
        const mmPnt3<float> to = walker->GetPathPosition();
        EXPECT_EQ(sbWorldToCell(to.x), c.gx / 2);
        const float done = (walker->GetPosition() - from).Length() / (to - from).Length();
        EXPECT_NEAR(done, c.speed * 0.04f, 1e-4f);
        // The step ends after 1 / speed seconds: the walker then stands on the cell's centre.
        const float duration = 1.0f / c.speed;
        // The two updates bring the time to 1 ms before the end of the step and then 1 ms past it,
        // so the next cell must be fetched between them.
        Update(duration - 0.04f - 0.001f);
        EXPECT_EQ(walker->GetPathPosition().x, to.x) << "still on its way";
        Update(0.002f);
        EXPECT_NE(walker->GetPathPosition().x, to.x) << "the next cell";
        manager->StopPath(walker);
    }
}

TEST_F(spWalkTest, AWalkerWithoutSpeedHoldsItsPlace)
{
    // WalkSpeed 0 and no requested speed: the first cell step never ends.
    BuildLevel({"111"});
    StartManager();
    spCoPath* walker = MakeWalker(sbENTITY_FIREMAN, {{"MOVING", "WalkSpeed", "0"}});
    Request(walker, 0, 0, spCentre(2, 0));
    ASSERT_EQ(walker->GetPathState(), spPATH_LIVE);
    // 0.8 s in all, well past the 0.286 s a cell takes at 3.5 cells per second.
    for (int i = 0; i < 20; ++i)
        Update(0.04f);
    EXPECT_EQ(walker->GetPathState(), spPATH_LIVE) << "still on its way";
    EXPECT_EQ(walker->GetPosition().x, spCentre(0, 0).x);
    EXPECT_EQ(walker->GetPosition().y, spCentre(0, 0).y);
    EXPECT_EQ(sbWorldToCell(walker->GetPathPosition().x), 0) << "no cell fetched";
}

TEST_F(spWalkTest, AWalkerArrivesOnItsGoal)
{
    BuildLevel({"11", "11"});
    StartManager();
    spCoPath* walker = MakeWalker();
    const mmPnt3<float> goal(170.0f, 30.0f, 12.0f);
    Request(walker, 0, 0, goal);
    Walk(walker);
    EXPECT_EQ(walker->GetPathState(), spPATH_FINISHED);
    EXPECT_EQ(walker->GetPosition().x, goal.x);
    EXPECT_EQ(walker->GetPosition().y, goal.y);
    EXPECT_EQ(walker->GetPosition().z, 0.0f) << "an arrival drops the height";
    EXPECT_NE(walker->GetDataPath(), nullptr) << "the path lives until the walk is stopped";
    manager->StopPath(walker);
    EXPECT_EQ(walker->GetDataPath(), nullptr);
}

TEST_F(spWalkTest, AWalkerWaitsAtAStaticLadder)
{
    BuildLevel({"11.22"}, false);
    StartManager();
    weEntity* ladder = MakeThing("ladder");
    // Cell 2 belongs to no sector, so this strap from cell 1 to cell 3 is the one link to the goal
    // at cell 4.
    Calculator().AddStaticLadderStrap(ladder->GetUID(), spCentre(1, 0), spCentre(3, 0));
    spCoPath* walker = MakeWalker();
    walker->SetStrapMask(spSTRAP_STATIC_LADDER);
    Request(walker, 0, 0, spCentre(4, 0));
    ASSERT_EQ(walker->GetPathState(), spPATH_LIVE);
    Walk(walker);
    EXPECT_EQ(walker->GetPathState(), spPATH_AT_STRAP);
    EXPECT_EQ(walker->GetStrapEntity(), ladder);
    EXPECT_EQ(sbWorldToCell(walker->GetPosition().x), 1) << "at the ladder's foot";
}

TEST_F(spWalkTest, OpenDoorsAreWalkedThroughAndClosedOnesStopTheWalker)
{
    // Sector 1 | door cell (sector 3) | sector 2, with no portal: only the door joins them.
    for (bool open : {true, false})
    {
        SCOPED_TRACE(open ? "open" : "closed");
        BuildLevel({"11322"}, false);
        StartManager();
        weEntity* door = MakeThing(open ? "open door" : "closed door");
        Calculator().AddDoorStrap(door->GetUID(), spCentre(1, 0), spCentre(3, 0), spCentre(2, 0), open);
        EXPECT_EQ(Calculator().GetSectorRoutes().GetStrapCount(), 2u);
        spCoPath* walker = MakeWalker();
        walker->SetStrapMask(spSTRAP_OPEN_DOOR | spSTRAP_CLOSED_DOOR);
        Request(walker, 0, 0, spCentre(4, 0));
        ASSERT_EQ(walker->GetPathState(), spPATH_LIVE);
        Walk(walker);
        if (open)
        {
            EXPECT_EQ(walker->GetPathState(), spPATH_FINISHED);
        }
        else
        {
            EXPECT_EQ(walker->GetPathState(), spPATH_AT_STRAP);
            EXPECT_EQ(walker->GetStrapEntity(), door);
        }
        // Each pass builds its own level, so the manager is taken down here. Components are
        // destroyed while the manager still exists, and the walker must not be used after that.
        for (auto& entity : entities)
            manager->DestroyComponents(entity.get());
        manager->LevelRelease(0);
        manager->Release();
        manager.reset();
    }
}

TEST_F(spWalkTest, ADoorStrapIsReplacedWhenTheDoorChanges)
{
    BuildLevel({"11322"}, false);
    StartManager();
    weEntity* door = MakeThing("door");
    const mmPnt3<float> one = spCentre(1, 0), two = spCentre(3, 0), cell = spCentre(2, 0);
    Calculator().AddDoorStrap(door->GetUID(), one, two, cell, false);
    // The second call with the same UID replaces the first pair of straps rather than adding to
    // it: two remain, not four, and the kind is now open. Invalidating by the door's UID takes
    // both halves away.
    Calculator().AddDoorStrap(door->GetUID(), one, two, cell, true);
    spSectorRouteCalculator& routes = Calculator().GetSectorRoutes();
    EXPECT_EQ(routes.GetStrapCount(), 2u);
    const spGraphStrap* strap = routes.FindStrap(door->GetUID());
    ASSERT_NE(strap, nullptr);
    EXPECT_EQ(strap->kind, spSTRAP_OPEN_DOOR);
    EXPECT_NE(routes.GetStrap(strap->paired), nullptr);
    EXPECT_TRUE(Calculator().InvalidateStrapRoutes(door->GetUID()));
    EXPECT_EQ(routes.GetStrapCount(), 0u);
}

TEST_F(spWalkTest, AVehicleDrivesItsManoeuvresAndLeavesATrail)
{
    BuildLevel({"1111111111"});
    StartManager();
    spCoPath* truck = MakeWalker(sbENTITY_FIREVEHICLE, {{"MOVING", "ForwardSpeed", "10"}});
    spManoeuvre m;
    // Speeds are given in metres and positions in hundredths of one: ForwardSpeed 10 is 1000 units
    // per second, and this line is 30 m long. Its end points are those of the rear axle, so the
    // vehicle's own position finishes further along x by the back wheel distance.
    ASSERT_TRUE(spManoeuvre::Straight(m, mmPnt3<float>(0.0f, 50.0f, 0.0f), mmPnt3<float>(3000.0f, 50.0f, 0.0f), true));
    truck->GetManoeuvres().push_back(m);
    truck->SetPathState(spPATH_LIVE);
    EXPECT_EQ(truck->GetMotionStatus(), spMOTION_MOVING);
    float fastest = 0.0f;
    int32_t steps = 0;
    // At most 1000 * 0.04 = 40 s, so a drive that does not finish fails the test instead of
    // hanging it.
    for (; steps < 1000 && truck->GetPathState() == spPATH_LIVE; ++steps)
    {
        Update(0.04f);
        fastest = std::max(fastest, truck->GetCurrentSpeed());
    }
    EXPECT_EQ(truck->GetPathState(), spPATH_FINISHED);
    EXPECT_FALSE(truck->HasManoeuvres());
    EXPECT_NEAR(truck->GetPosition().x, 3000.0f + truck->GetBackWheelDistance(), 0.5f) << "the rear axle ends on the end";
    EXPECT_LE(fastest, 1000.0f) << "never beyond ForwardSpeed";
    EXPECT_GT(fastest, 500.0f);
    EXPECT_GE(truck->GetTrailCount(), 3u) << "an entry every metre or more";
}

TEST_F(spWalkTest, StoppingAStandingVehicleEmptiesItsManoeuvres)
{
    BuildLevel({"11"});
    StartManager();
    spCoPath* truck = MakeWalker(sbENTITY_FIREVEHICLE);
    truck->GetManoeuvres().push_back(spManoeuvre());
    // With no speed there is no braking distance to keep, so StopPath empties the list at once and
    // the state becomes finished without a stopping phase.
    truck->SetCurrentSpeed(0.0f);
    truck->SetWaitingForPath(true);
    Calculator().StopPath(truck);
    EXPECT_FALSE(truck->HasManoeuvres());
    EXPECT_EQ(truck->GetPathState(), spPATH_FINISHED);
    EXPECT_FALSE(truck->IsWaitingForPath());
    EXPECT_FALSE(truck->IsStopping());

    spManoeuvre far; // a moving vehicle keeps its braking distance: 10 m/s at 2 m/s^2 brakes in 25 m
    ASSERT_TRUE(spManoeuvre::Straight(far, mmPnt3<float>(0.0f, 0.0f, 0.0f), mmPnt3<float>(5000.0f, 0.0f, 0.0f), true));
    truck->GetManoeuvres().push_back(far);
    truck->SetProgress(0.0f);
    truck->SetCurrentSpeed(1000.0f);
    // 10 * 10 / (2 * 2) = 25 m, counted from progress 0, so the manoeuvre of 5000 units is cut to
    // its first 2500 and the vehicle is left in its stopping state.
    Calculator().StopPath(truck);
    ASSERT_TRUE(truck->HasManoeuvres());
    EXPECT_FLOAT_EQ(truck->GetManoeuvres().front().EndPoint().x, 2500.0f);
    EXPECT_FLOAT_EQ(truck->GetManoeuvres().front().Length(), 2500.0f);
    EXPECT_TRUE(truck->IsStopping());
    Calculator().StopPath(truck);
    EXPECT_EQ(truck->GetDataPath(), nullptr);
}

TEST_F(spWalkTest, ARouteLosesAStrapThatIsRemovedUnderIt)
{
    // Two doors in a row: the walk's first leg ends at the closed one.
    BuildLevel({"1132454"}, false);
    StartManager();
    weEntity* open = MakeThing("open door");
    weEntity* closed = MakeThing("closed door");
    // The doors fill cells 2 and 4, and the goal at cell 6 lies beyond both.
    Calculator().AddDoorStrap(open->GetUID(), spCentre(1, 0), spCentre(3, 0), spCentre(2, 0), true);
    Calculator().AddDoorStrap(closed->GetUID(), spCentre(3, 0), spCentre(5, 0), spCentre(4, 0), false);
    spCoPath* walker = MakeWalker();
    walker->SetStrapMask(spSTRAP_OPEN_DOOR | spSTRAP_CLOSED_DOOR);
    Request(walker, 0, 0, spCentre(6, 0));
    ASSERT_EQ(walker->GetPathState(), spPATH_LIVE);
    Update(0.04f);
    // Removing a strap clears the route of a walk already under way. The walker then fails for
    // want of its next leg, where an intact route would have brought it to the closed door.
    EXPECT_TRUE(Calculator().InvalidateStrapRoutes(open->GetUID())); // the door burns down
    EXPECT_TRUE(walker->GetDataPath()->route.empty());
    Walk(walker);
    EXPECT_EQ(walker->GetPathState(), spPATH_FAILED) << "the leg beyond the lost strap cannot be found";
}
