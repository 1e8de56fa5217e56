/*
 * Drives one truck from its path request to its goal round a wall, with the path manager doing
 * both the planning and the movement. The fixture builds the walled level before it starts the
 * manager; the test then requests a path and calls Update until that path is no longer live. After
 * each step the entity's pose is compared with the truck's own.
 */
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spVehicleTraffic.h"
#include "spPathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A yard of 40 x 24 cells for fire vehicles, a wall across the middle.
class spVehicleDriveTest : public spPathFixture
{
protected:
    void SetUp() override
    {
        spPathFixture::SetUp();
        BuildLevel(40, 24, [](int32_t, int32_t) { return 1; });
        std::vector<std::pair<int32_t, int32_t>> wall;
        for (int32_t y = 4; y < 20; ++y)
            wall.emplace_back(20, y);
        OpenForVehicles(wall);
        StartManager();
    }

    void Update(float dt)
    {
        const cglSFrameInfo step = Step(dt);
        manager->Update(&step);
    }

    // The path manager's step has placed the entity where the path stands.
    static void ExpectEntityOnPath(spCoPath* truck)
    {
        sbSPosition pose;
        truck->GetPositionComponent()->GetPosition(pose);
        EXPECT_FLOAT_EQ(pose.position.x, truck->GetPosition().x);
        EXPECT_FLOAT_EQ(pose.position.y, truck->GetPosition().y);
        // The entity's heading is a quarter turn ahead of the path's; std::remainder folds the
        // difference into -pi to pi, so a whole turn between them counts as none.
        EXPECT_NEAR(std::remainder(pose.heading - truck->GetHeading() - 3.14159265f / 2.0f, 2.0f * 3.14159265f), 0.0f,
                    1e-4f);
    }
};

TEST_F(spVehicleDriveTest, ATruckDrivesRoundTheWallToItsGoal)
{
    spCoPath* truck = MakeTruck(2, 4, spPose(800.0f, 1150.0f));
    truck->SetCellSize(1, 4);
    truck->SetRequest(spPose(800.0f, 1150.0f), mmPnt3<float>(3400.0f, 1150.0f, 0.0f), 0.0f);
    manager->RequestPath(truck);
    ASSERT_EQ(truck->GetPathState(), spPATH_LIVE);
    bool wentRound = false;
    int32_t steps = 0;
    for (; steps < 3000 && truck->GetPathState() == spPATH_LIVE; ++steps)
    {
        Update(0.04f);
        ExpectEntityOnPath(truck);
        const mmPnt3<float>& p = truck->GetPosition();
        if (std::fabs(p.x - 2050.0f) < 100.0f)
        {
            // The wall fills rows 4 to 19, y 400 to 2000, so the position must pass 50 clear of
            // either end.
            EXPECT_TRUE(p.y < 350.0f || p.y > 2050.0f) << "crossing the wall at y = " << p.y;
            wentRound = true;
        }
    }
    EXPECT_EQ(truck->GetPathState(), spPATH_FINISHED) << steps << " steps";
    EXPECT_TRUE(wentRound);
    const mmPnt3<float>& p = truck->GetPosition();
    // The front is meant to reach the goal, so the truck's position stops short by about this
    // length.
    const float front = truck->GetWheelToFrontOffset() + truck->GetFrontWheelDistance();
    EXPECT_LT(std::hypot(p.x - 3400.0f, p.y - 1150.0f), front + 150.0f) << p.x << ", " << p.y;
}
} // namespace
