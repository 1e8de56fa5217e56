// The unit component's aims: a fireman's nozzle point and direction, a vehicle's sprinkler reach and
// its turret's nozzle point.
#include "SIMU/SimuActor/sacCoUnit.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(sacCoUnitTest, AFiremanAimsFromHisNozzleTowardTheTargetUnlessHeCannot)
{
    sacCoUnit unit;
    mmPnt3<float> aim(-1, -1, -1), direction(-1, -1, -1);
    EXPECT_FALSE(unit.ComputeAim("attackfire", mmPnt3<float>(0, 0, 0), mmPnt3<float>(300, 0, 0), aim, direction))
        << "no range: nothing to deliver with";
    EXPECT_EQ(aim.x, -1.0f) << "outputs untouched on failure";

    unit.GetAim().baseRangeCm = 1000.0f;
    unit.GetAim().aimHeightCm = 100.0f;
    ASSERT_TRUE(unit.ComputeAim("attackfire", mmPnt3<float>(0, 0, 0), mmPnt3<float>(300, 0, 500), aim, direction));
    EXPECT_FLOAT_EQ(aim.z, 100.0f);
    EXPECT_FLOAT_EQ(direction.x, 0.6f);
    EXPECT_FLOAT_EQ(direction.z, 0.8f);
    EXPECT_FALSE(unit.ComputeAim("attackfire", mmPnt3<float>(0, 0, 0), mmPnt3<float>(0, 0, 100), aim, direction))
        << "a target at the nozzle gives no direction";
}

TEST(sacCoUnitTest, AVehicleSprinklerReachesWithinItsRangeAndItsTurretPlacesTheNozzle)
{
    sacCoUnit unit;
    unit.GetAim().baseRangeCm = 500.0f;
    unit.GetAim().aimHeightCm = 200.0f;
    const struct
    {
        mmPnt3<float> target;
        bool reached;
        float yaw, pitch;
    } cases[] = {
        {{0, 400, 500}, true, float(M_PI / 2), std::atan2(300.0f, 400.0f)},
        {{500, 0, 200}, true, 0.0f, 0.0f},   // exactly at the range
        {{501, 0, 200}, false, 0.0f, 0.0f},  // just beyond it
        {{0, 0, 200}, false, 0.0f, 0.0f},    // the turret point itself
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.target.x << "," << c.target.y << "," << c.target.z);
        float yaw = 9.0f, pitch = 9.0f;
        EXPECT_EQ(unit.ComputeSprinklerAim(mmPnt3<float>(0, 0, 0), c.target, yaw, pitch), c.reached);
        EXPECT_FLOAT_EQ(yaw, c.reached ? c.yaw : 9.0f);
        EXPECT_FLOAT_EQ(pitch, c.reached ? c.pitch : 9.0f);
    }
    mmPnt3<float> nozzle = unit.OrientTurret(mmPnt3<float>(10, 20, 0), 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(nozzle.x, 10.0f) << "without an arm the nozzle is the turret point";
    EXPECT_FLOAT_EQ(nozzle.z, 200.0f);
    unit.GetAim().armLengthCm = 300.0f;
    nozzle = unit.OrientTurret(mmPnt3<float>(10, 20, 0), float(M_PI / 2), 0.0f);
    EXPECT_NEAR(nozzle.x, 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(nozzle.y, 320.0f);
}
