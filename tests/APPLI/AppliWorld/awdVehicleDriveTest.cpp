// A fire vehicle drives in the game loop: a mission loaded through the world manager (its clock
// paused, as every loaded mission is), a truck of the game's own class standing west of a wall, its
// path requested through the path manager as a move order does, the clock resumed, and the fixed
// steps of the main loop (world, AI, simulation) run headless until the truck has arrived east of the
// wall. The truck itself, not only its path, must drive round the wall.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "IA/IAWorld/iawIAManager.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/CORE/CoreGameLoop/cglTestClock.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"
#include "tests/support/tsWorldFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace
{
constexpr float kPi = 3.14159265f;
constexpr int32_t kWidth = 48, kHeight = 32;
constexpr int32_t kWallX = 24, kWallFrom = 6, kWallTo = 25; // the wall: cells x = 24, y = 6 .. 25


class awdVehicleDrive : public tsWorldFixture
{
protected:
    void SetUp() override
    {
        tsWorldFixture::SetUp();
        WriteFile("Data/Design/Mission/mission_yard.mis", "[MISSION]\nName=yard\n[SIMU]\nGridSizeX=" +
                                                              std::to_string(kWidth) + "\nGridSizeY=" +
                                                              std::to_string(kHeight) + "\n");
        WriteFile("Data/Design/Unit/Truck.class", ReadFile(std::string(BRIGADE_DATA_FOLDER) + "/Design/Unit/Truck.class"));
        OpenWorld();
    }

    // The yard: every cell open to vehicles but the wall's, the occupancy image redrawn and the
    // sectors marked valid, as the level's grid data gives them.
    void BuildYard()
    {
        grid = world->GetGridManager();
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->GetWidth(), kWidth);
        ASSERT_EQ(grid->GetHeight(), kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                sbCell* cell = grid->GetCell(x, y);
                cell->vehicleSector = 1;
                if (x == kWallX && y >= kWallFrom && y <= kWallTo)
                    cell->flags |= sbCELL_BLOCKED;
            }
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                grid->UpdatePixel(x, y);
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(grid->GetSectorManager().Serialize(out, 0));
        ASSERT_TRUE(grid->GetSectorManager().AreSectorsValid());
    }

    bool Blocked(float x, float y) const
    {
        const sbCell* cell = grid->GetCell(static_cast<int32_t>(std::floor(x / 100.0f)),
                                           static_cast<int32_t>(std::floor(y / 100.0f)));
        return !cell || (cell->flags & sbCELL_BLOCKED) != 0;
    }

    sbGridManager* grid = nullptr;
};
} // namespace

TEST_F(awdVehicleDrive, ATruckDrivesRoundAWallToItsGoalInTheGameLoop)
{
    ASSERT_TRUE(world->LoadMission("Data\\Design\\Mission\\mission_yard.mis", nullptr, nullptr, 18, false));
    EXPECT_TRUE(world->IsPaused());
    BuildYard();
    RegisterGameLoop();

    // The truck west of the wall, facing east (path heading 0), the goal straight behind the wall.
    const mmPnt3<float> start(800.0f, 1550.0f, 0.0f), goal(4000.0f, 1550.0f, 0.0f);
    aenEntity* truck = world->GetEntityManager()->CreateEntity("truck", "Data\\Design\\Unit\\Truck.class", 0, false,
                                                               start.x, start.y, 0.0f, 0.0f, 0.0f, kPi / 2.0f);
    ASSERT_NE(truck, nullptr);
    ASSERT_EQ(truck->GetType(), sbENTITY_FIREVEHICLE);
    auto* path = dynamic_cast<spCoPath*>(truck->GetComponent(weCOMP_SP_PATH));
    auto* position = dynamic_cast<sbCoEntityPosition*>(truck->GetComponent(weCOMP_SB_ENTITY_POSITION));
    ASSERT_NE(path, nullptr);
    ASSERT_NE(position, nullptr);
    spPathManager* paths = world->GetSimuManager()->GetPathManager();
    ASSERT_NE(std::find(paths->GetRegistered().begin(), paths->GetRegistered().end(), path),
              paths->GetRegistered().end());

    // The order's request: from where the truck stands to the goal.
    sbSPosition pose;
    position->GetPosition(pose);
    path->SetRequest(pose, goal, 0.0f);
    paths->RequestPath(path);
    ASSERT_EQ(path->GetPathState(), spPATH_LIVE);

    // While the clock is paused no step runs and the truck stays.
    for (int32_t i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(scheduler->GetStepCount(), 0);
    position->GetPosition(pose);
    EXPECT_EQ(pose.position.x, start.x);

    world->SetPause(false);
    bool wentRound = false;
    int32_t frames = 0;
    for (; frames < 5000 && path->GetPathState() == spPATH_LIVE; ++frames)
    {
        Frame();
        position->GetPosition(pose);
        const float h = pose.heading - kPi / 2.0f; // the path's heading
        // The truck's axis from the rear axle to its reference point stays off the wall.
        for (float back = 0.0f; back <= path->GetBackWheelDistance(); back += 50.0f)
        {
            const float x = pose.position.x - back * std::cos(h), y = pose.position.y - back * std::sin(h);
            ASSERT_FALSE(Blocked(x, y)) << "frame " << frames << " at " << x << ", " << y;
        }
        if (std::fabs(pose.position.x - (kWallX * 100.0f + 50.0f)) < 150.0f)
        {
            EXPECT_TRUE(pose.position.y < kWallFrom * 100.0f || pose.position.y > (kWallTo + 1) * 100.0f)
                << "crossing the wall at y = " << pose.position.y;
            wentRound = true;
        }
    }
    EXPECT_EQ(path->GetPathState(), spPATH_FINISHED) << frames << " frames";
    EXPECT_GT(scheduler->GetStepCount(), 0);
    EXPECT_TRUE(wentRound);
    // The truck drives its front onto the goal: the front axle lies the front wheel distance ahead of
    // the truck's position, the front the wheel-to-front offset beyond.
    position->GetPosition(pose);
    const float h = pose.heading - kPi / 2.0f;
    const float ahead = path->GetFrontWheelDistance() + path->GetWheelToFrontOffset();
    const float fx = pose.position.x + ahead * std::cos(h), fy = pose.position.y + ahead * std::sin(h);
    EXPECT_LT(std::hypot(fx - goal.x, fy - goal.y), 150.0f) << "front at " << fx << ", " << fy;
    EXPECT_FALSE(Blocked(fx, fy));
    EXPECT_GT(path->GetArrivalTime(), 0.0f);
}
