// "CmdDeployLadder": refusals of vehicles without a ladder, of cells off the grid and of points out
// of the ladder's reach with no cell to drive to; the drive to a cell in reach before the ladder
// rises.
#include "IA/IACommand/iacCommandDeployLadder.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "iacFireTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
class iacDeployLadderCommandTest : public iacFireFixture
{
protected:
    sbCommandOwner Create(weEntity* vehicle, int32_t x, int32_t y)
    {
        return sbCommandOwner(simu->GetCommandFactory()->Create(
            "CmdDeployLadder", sbArgList::Make(vehicle->GetUID(), 0u, x, y, 1, int32_t(-1))));
    }
};
} // namespace

TEST_F(iacDeployLadderCommandTest, VehiclesWithoutALadderAndCellsOffTheGridAreRefused)
{
    weEntity* plain = MakeUnit(sbENTITY_FIREVEHICLE, 150.0f, 150.0f);
    sbCommandOwner refused = Create(plain, 2, 2);
    EXPECT_EQ(refused->GetError(), 1);
    EXPECT_TRUE(refused->IsFinished());

    weEntity* truck = MakeUnit(sbENTITY_FIREVEHICLE, 150.0f, 150.0f);
    Unit(truck)->SetLadder(true, true);
    sbCommandOwner offGrid = Create(truck, 100000, 3);
    EXPECT_EQ(offGrid->GetError(), 1);
    EXPECT_TRUE(static_cast<iacCommand*>(offGrid.get())->GetTaskNames().empty());

    // Without a cell the ladder is only raised (or folded) by its task.
    sbCommandOwner noCell = Create(truck, 0, 0);
    EXPECT_EQ(noCell->GetError(), 0);
    ASSERT_EQ(static_cast<iacCommand*>(noCell.get())->GetTaskNames().size(), 1u);
    EXPECT_STREQ(static_cast<iacCommand*>(noCell.get())->GetTaskNames()[0].GetText(), "TskDeployLadder");
}

TEST_F(iacDeployLadderCommandTest, APointOutOfReachWithNoCellToDriveToIsRefused)
{
    weEntity* truck = MakeUnit(sbENTITY_FIREVEHICLE, 150.0f, 150.0f);
    Unit(truck)->SetLadder(true, true);
    Unit(truck)->GetProps().ladderMaxLength = 100.0f; // reaches nothing, from anywhere
    sbCommandOwner command = Create(truck, 3, 1);
    auto* deploy = static_cast<iacCommandDeployLadder*>(command.get());
    EXPECT_EQ(command->GetError(), 1);
    EXPECT_FALSE(deploy->IsDriving());
    EXPECT_TRUE(deploy->GetTaskNames().empty()) << "neither the drive nor the ladder";
    EXPECT_FLOAT_EQ(deploy->GetTargetPoint().x, 350.0f) << "the centre of the cell";
}

TEST_F(iacDeployLadderCommandTest, APointOutOfReachSendsTheVehicleToTheCellsItReachesItFromAndThenRaisesTheLadder)
{
    // Vehicles reach every cell of the level.
    sbGridManager* grid = simu->GetCellManager();
    for (int32_t y = 0; y < grid->GetHeight(); ++y)
        for (int32_t x = 0; x < grid->GetWidth(); ++x)
            grid->GetCell(x, y)->vehicleSector = 1;
    kxVector<sbSector>& sectors = grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_VEHICLES)->GetSectors();
    sectors.resize(2);
    sectors[1].group = 1;

    weEntity* truck = MakeUnit(sbENTITY_FIREVEHICLE, 150.0f, 150.0f);
    Unit(truck)->SetLadder(true, true);
    Unit(truck)->GetProps().ladderMaxLength = 2000.0f;
    const int32_t cx = 30, cy = 10; // about 30 m away: beyond the ladder's 20 m
    sbCommandOwner command = Create(truck, cx, cy);
    auto* deploy = static_cast<iacCommandDeployLadder*>(command.get());
    ASSERT_EQ(command->GetError(), 0);
    EXPECT_FALSE(command->IsFinished());
    EXPECT_TRUE(deploy->IsDriving());
    ASSERT_EQ(deploy->GetTaskNames().size(), 2u) << "the drive, then the ladder";
    EXPECT_STREQ(deploy->GetTaskNames()[0].GetText(), "TskMoveToPosition");
    EXPECT_STREQ(deploy->GetTaskNames()[1].GetText(), "TskDeployLadder");

    // The cells the ladder reaches the point from (the wheelbase and the bumper less than its length)
    // are the path's approach points, in the search's order, approached to 3 m.
    auto* path = static_cast<spCoPath*>(truck->GetComponent(weCOMP_SP_PATH));
    ASSERT_NE(path, nullptr);
    const float range = 2000.0f - path->GetFrontWheelDistance() - path->GetBackWheelDistance() -
                        path->GetWheelToFrontOffset();
    kxVector<int32_t> cells;
    ASSERT_TRUE(simu->GetActorManager()->FindLadderCells(truck->GetUID(), cells, mmPnt3<float>(150, 150, 0), 0.0f,
                                                         range, deploy->GetTargetPoint()));
    const kxVector<mmPnt3<int32_t>>& approach = path->GetApproachPoints();
    ASSERT_EQ(approach.size() * 2, cells.size());
    for (size_t i = 0; i < approach.size(); ++i)
    {
        EXPECT_EQ(approach[i].x, cells[2 * i]);
        EXPECT_EQ(approach[i].y, cells[2 * i + 1]);
        const float d = std::hypot(approach[i].x * 100.0f + 50.0f - deploy->GetTargetPoint().x,
                                   approach[i].y * 100.0f + 50.0f - deploy->GetTargetPoint().y);
        EXPECT_LE(d, range + 1.0f) << "a cell in reach";
    }
    EXPECT_FLOAT_EQ(path->GetApproachDistance(), 300.0f);

    // The drive heads for the first of them; the ladder task names the cell.
    const iacStandInTask* drive = Made("TskMoveToPosition");
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(std::get<uint32_t>(drive->Args()[0]), truck->GetUID());
    EXPECT_DOUBLE_EQ(std::get<double>(drive->Args()[1]), cells[0] * 100.0);
    EXPECT_DOUBLE_EQ(std::get<double>(drive->Args()[2]), cells[1] * 100.0);
}
