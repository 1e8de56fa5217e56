#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuPath/spVehicleKinematics.h"
#include "SIMU/SimuPath/spVehicleTraffic.h"
#include "spPathTestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr float kPi = 3.14159265358979323846f;

// Trucks of 2 x 5 cells on an open yard of 100 x 20 cells.
class spVehicleTrafficTest : public spPathFixture
{
protected:
    void SetUp() override
    {
        spPathFixture::SetUp();
        BuildLevel(100, 20, [](int32_t, int32_t) { return 1; });
        OpenForVehicles();
        StartManager();
    }
    // A truck at x on the lane y = 1050 facing +x (or -x), driving to toX at the given speed (cm/s);
    // no destination: standing.
    spCoPath* Truck(float x, bool east, float speed, float toX = -1.0f, bool plan = false)
    {
        sbSPosition pose = spPose(x, 1050.0f);
        if (!east)
        {
            pose.heading += kPi;
            pose.rotation.z = pose.heading;
        }
        spCoPath* truck = MakeTruck(2, 5, pose);
        truck->SetRequest(pose, mmPnt3<float>(toX < 0.0f ? x : toX, 1050.0f, 0.0f), 0.0f);
        if (plan)
        {
            manager->RequestPath(truck); // planned through the path manager
            truck->SetCurrentSpeed(speed);
        }
        else if (toX >= 0.0f)
        {
            const mmPnt3<float> rear = truck->GetPathPosition();
            const float back = truck->GetBackWheelDistance();
            spManoeuvre m;
            EXPECT_TRUE(spManoeuvre::Straight(m, rear, mmPnt3<float>(toX + (east ? -back : back), 1050.0f, 0.0f), true));
            truck->GetManoeuvres().push_back(m);
            truck->SetPathState(spPATH_LIVE);
            truck->SetCurrentSpeed(speed);
            truck->SetForward(true);
            truck->SetProgress(0.0f);
        }
        return truck;
    }
    // Every moving truck's prediction, as the movement of the step before leaves it.
    void Predict()
    {
        for (spCoPath* truck : manager->GetRegistered())
            if (truck->HasManoeuvres())
                spVehicleKinematics::Predict(*truck, -1, 0.04f);
    }
    spVehicleTraffic& Traffic() { return *manager->GetTraffic(); }
    void Pass() { Traffic().Update(manager->GetRegistered(), 0.04f); }
};

TEST_F(spVehicleTrafficTest, TheVehicleThatRunsIntoTheOtherYields)
{
    // The one ahead, just starting, comes first in the list; the one behind runs into it, and can
    // stop short of it.
    spCoPath* ahead = Truck(2000.0f, true, 0.0f, 9000.0f);
    spCoPath* behind = Truck(1000.0f, true, 600.0f, 9000.0f);
    Predict();
    EXPECT_EQ(Traffic().ChooseYielder(ahead, behind), behind);
    Pass();
    EXPECT_EQ(behind->GetMotionStatus(), spMOTION_EMERGENCY);
    EXPECT_EQ(behind->GetYieldTarget(), ahead);
    EXPECT_EQ(ahead->GetMotionStatus(), spMOTION_MOVING) << "the other keeps its path";
    EXPECT_EQ(ahead->GetManoeuvres().size(), 1u);
    EXPECT_FALSE(ahead->IsStopping());
}

TEST_F(spVehicleTrafficTest, HeadOnTheFirstOfTheMovingListStops)
{
    spCoPath* west = Truck(1000.0f, true, 1000.0f, 6000.0f);
    spCoPath* east = Truck(4000.0f, false, 1000.0f, 500.0f);
    Predict();
    EXPECT_EQ(Traffic().ChooseYielder(west, east), west) << "no asymmetry: the first yields";
    EXPECT_EQ(Traffic().ChooseYielder(east, west), east);
    Pass();
    EXPECT_EQ(west->GetMotionStatus(), spMOTION_EMERGENCY);
    EXPECT_EQ(west->GetYieldTarget(), east);
}

TEST_F(spVehicleTrafficTest, StandingVehiclesThatTouchCauseNothing)
{
    spCoPath* starting = Truck(1000.0f, true, 0.0f, 6000.0f); // has its path, not moving yet
    spCoPath* parked = Truck(1300.0f, true, 0.0f);             // touching it
    Predict();
    ASSERT_EQ(spVehicleTraffic::FirstCollision(*starting, *parked, 2), 0);
    Pass();
    EXPECT_EQ(starting->GetMotionStatus(), spMOTION_MOVING);
    EXPECT_EQ(starting->GetManoeuvres().size(), 1u);
    EXPECT_FALSE(starting->IsStopping());
    EXPECT_EQ(parked->GetMotionStatus(), spMOTION_IDLE);
}

TEST_F(spVehicleTrafficTest, AVehicleWithoutManoeuvresIsOnlyAnObstacle)
{
    spCoPath* a = Truck(1000.0f, true, 0.0f);
    spCoPath* b = Truck(1200.0f, false, 0.0f);
    Pass();
    EXPECT_EQ(Traffic().GetVehicles().size(), 2u);
    EXPECT_TRUE(Traffic().GetMoving().empty());
    EXPECT_TRUE(Traffic().GetStopped().empty());
    EXPECT_EQ(a->GetPathState(), b->GetPathState());
    EXPECT_FALSE(a->HasManoeuvres());

    // A vehicle driving into the parked ones brakes.
    spCoPath* mover = Truck(3500.0f, false, 1000.0f, 300.0f, true);
    ASSERT_TRUE(mover->HasManoeuvres());
    Predict();
    Pass();
    EXPECT_TRUE(mover->IsStopping()) << "its cut path ends near its goal: it stops short";
    EXPECT_FALSE(mover->IsWaitingForPath());
    EXPECT_FALSE(a->HasManoeuvres()) << "the parked ones are left alone";
    EXPECT_FALSE(b->HasManoeuvres());
}

TEST_F(spVehicleTrafficTest, AnEmergencyStopIsReleasedEachStepAndTakenAgainWhileTheWayIsBlocked)
{
    spCoPath* alone = Truck(1000.0f, true, 500.0f, 6000.0f);
    alone->SetEmergencyStop(1, nullptr);
    Predict();
    Pass();
    EXPECT_EQ(alone->GetMotionStatus(), spMOTION_MOVING) << "nobody in the way";
    EXPECT_TRUE(alone->HasPrediction());

    // Still in the way of a vehicle that drives at it: the stop is taken again.
    spCoPath* oncoming = Truck(3000.0f, false, 1000.0f, 200.0f);
    alone->SetEmergencyStop(1, nullptr);
    Predict();
    Pass();
    EXPECT_EQ(Traffic().GetStopped().size(), 1u);
    EXPECT_EQ(alone->GetMotionStatus(), spMOTION_EMERGENCY);
    EXPECT_EQ(alone->GetYieldTarget(), oncoming);
}
} // namespace
