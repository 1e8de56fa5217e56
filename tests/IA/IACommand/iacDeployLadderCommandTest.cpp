// "CmdDeployLadder": refusals of vehicles without a ladder, of cells off the grid and of points out
// of the ladder's reach with no cell to drive to.
#include "IA/IACommand/iacCommandDeployLadder.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "iacFireTestSupport.h"

#include <gtest/gtest.h>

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
