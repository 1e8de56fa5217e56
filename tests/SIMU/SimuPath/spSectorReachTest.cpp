#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spSectorReach.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "spPathTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
class spSectorReachTest : public spPathFixture
{
protected:
    spSectorReach::SectorSet Flood(int32_t cx, int32_t cy, float radius, spSectorReach::DistanceTable* table = nullptr)
    {
        spSectorReach::SectorSet set;
        spSectorReach::CollectSectorsInRadius(manager->GetSectorRouteCalculator(), spCentre(cx, cy), radius, 0,
                                              grid->GetCell(cx, cy)->humanSector, table, &set, 0);
        return set;
    }
    // The reach mask of radius r around the cell for the walker's entity.
    std::vector<uint8_t> Mask(spCoPath* walker, int32_t sx, int32_t sy, int32_t r)
    {
        std::vector<uint8_t> mask(size_t(4) * size_t(r + 1) * size_t(r + 1), 7);
        spPathManager::s_FreePositionFilter(sx, sy, walker->GetEntity()->GetUID(), mask.data(), r,
                                            manager->GetCalculator(), 0);
        return mask;
    }
};
} // namespace

TEST_F(spSectorReachTest, ThePointsOwnSectorIsAlwaysReachable)
{
    BuildLevel({"111222"});
    StartManager();
    spSectorReach::DistanceTable table;
    EXPECT_EQ(Flood(0, 0, 50.0f, &table), spSectorReach::SectorSet({1}));
    EXPECT_EQ(table, (spSectorReach::DistanceTable{{1, 0.0f}}));
}

TEST_F(spSectorReachTest, ASectorBehindAPortalBeyondTheRadiusIsNotReached)
{
    // Portals at x = 300 (1|2) and x = 600 (2|3); the point is the centre of cell 0 (x = 50).
    BuildLevel({"1112223333"});
    StartManager();
    EXPECT_EQ(Flood(0, 0, 400.0f), spSectorReach::SectorSet({1, 2}));
    spSectorReach::DistanceTable table;
    EXPECT_EQ(Flood(0, 0, 600.0f, &table), spSectorReach::SectorSet({1, 2, 3}));
    EXPECT_FLOAT_EQ(table[1], 0.0f);
    EXPECT_FLOAT_EQ(table[2], 0.0f);  // behind a first portal
    EXPECT_FLOAT_EQ(table[3], 300.0f); // one link of 300 cm further
}

TEST_F(spSectorReachTest, NoRouteGraphCollectsNothing)
{
    BuildLevel({"111222"});
    StartManager();
    manager->GetSectorRouteCalculator().Reset();
    EXPECT_TRUE(Flood(0, 0, 1000.0f).empty());
}

TEST_F(spSectorReachTest, GetSectorDistanceReadsThePositionsSector)
{
    BuildLevel({"1112223333"});
    StartManager();
    spSectorReach::DistanceTable table;
    Flood(0, 0, 400.0f, &table);
    float out = -1.0f;
    EXPECT_TRUE(spSectorReach::GetSectorDistance(*grid, spCentre(4, 0), table, out, false));
    EXPECT_FLOAT_EQ(out, 0.0f);
    EXPECT_FALSE(spSectorReach::GetSectorDistance(*grid, spCentre(8, 0), table, out, false));
    EXPECT_EQ(out, FLT_MAX);
    out = 5.0f;
    EXPECT_FALSE(spSectorReach::GetSectorDistance(*grid, spCentre(40, 0), table, out, false)); // outside
    EXPECT_EQ(out, 5.0f);
}

TEST_F(spSectorReachTest, MaskRowsHoldTwoRPlusOneCellsSoARowsLastCellKeepsItsOwnFlag)
{
    // Column 2 has no sector; with rows of 2r bytes cell (2, 0) would share the byte of (0, 1).
    BuildLevel({"11.2", "11.2", "11.2"});
    StartManager();
    spCoPath* walker = MakeWalker(sbENTITY_FIREMAN);
    const std::vector<uint8_t> mask = Mask(walker, 1, 1, 1);
    for (int32_t dy = -1; dy <= 1; ++dy)
    {
        EXPECT_EQ(mask[size_t(sbCellManager::ReachMaskIndex(-1, dy, 1))], 1) << dy;
        EXPECT_EQ(mask[size_t(sbCellManager::ReachMaskIndex(0, dy, 1))], 1) << dy;
        EXPECT_EQ(mask[size_t(sbCellManager::ReachMaskIndex(1, dy, 1))], 0) << dy;
    }
    size_t marked = 0;
    for (uint8_t b : mask)
        marked += b;
    EXPECT_EQ(marked, 6u); // cleared first, then only the six reachable cells
}

TEST_F(spSectorReachTest, AFireVehiclesMaskUsesTheVehicleSectors)
{
    BuildLevel({"11.2", "11.2", "11.2"});
    OpenForVehicles();
    StartManager();
    spCoPath* truck = MakeWalker(sbENTITY_FIREVEHICLE);
    const std::vector<uint8_t> mask = Mask(truck, 1, 1, 1);
    EXPECT_EQ(mask[size_t(sbCellManager::ReachMaskIndex(1, 0, 1))], 1); // no person sector, a vehicle one
}

TEST_F(spSectorReachTest, TheFreePositionSearchSkipsCellsBehindAFarPortal)
{
    // The fireman's cell (1, 0) is taken; column 0 (sector 2) lies behind a wall that the route leaves
    // only through a portal far down the corridor, so the search passes over (0, 0) and (0, 1).
    BuildLevel({"21", "21", "21", "21", "21", "21", "11"}, false);
    AddPortal(0, 5, 0, 6);
    MarkValid();
    StartManager();
    spCoPath* walker = MakeWalker(sbENTITY_FIREMAN);
    grid->GetCell(1, 0)->flags |= sbCELL_BLOCKED;
    mmPnt3<float> out;
    ASSERT_TRUE(grid->FindFreePosition(out, spCentre(1, 0), walker->GetEntity()->GetUID(), sbCELL_BLOCKED,
                                       &spPathManager::s_FreePositionFilter, manager->GetCalculator(), 3, 0, 8));
    EXPECT_EQ(out.x, spCentre(1, 1).x) << out.y;
    EXPECT_EQ(out.y, spCentre(1, 1).y) << out.x;
}
