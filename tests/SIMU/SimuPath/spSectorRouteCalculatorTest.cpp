#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

namespace
{
class spSectorRouteCalculatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(grid.Init(6, 4));
        ASSERT_TRUE(sectors.Init(&grid));
        sbSectorGroupInfo* people = sectors.GetGroupInfo(0);
        people->GetSectors().resize(4);
        // Sectors 1 | 2 | 3 along row 1; portals 1-2, 2-3 and a second 1-2.
        const uint16_t row[6] = {0, 1, 2, 2, 3, 0};
        for (int32_t x = 0; x < 6; ++x)
            grid.GetCell(x, 1)->humanSector = row[x];
        AddPortal(1, 1, 2, 1);
        AddPortal(3, 1, 4, 1);
        AddPortal(1, 1, 2, 1);
        calculator.BuildSectorLists(sectors);
    }
    void TearDown() override { calculator.UnmutePathNode(); }
    void AddPortal(uint16_t ax, uint16_t ay, uint16_t bx, uint16_t by)
    {
        auto* p = new sbPortal();
        p->ax = ax;
        p->ay = ay;
        p->bx = bx;
        p->by = by;
        p->cellA = grid.GetCell(ax, ay);
        p->cellB = grid.GetCell(bx, by);
        sectors.GetGroupInfo(0)->GetPortals().push_back(p);
    }
    sbPortal* Portal(size_t i) { return sectors.GetGroupInfo(0)->GetPortals()[i]; }

    kxErrorCapture capture{kxERR_FAILED};
    sbCellManager grid;
    sbSectorManager sectors;
    spSectorRouteCalculator calculator;
};
} // namespace

TEST_F(spSectorRouteCalculatorTest, EachSectorListsItsCellsAndThePortalsThatTouchIt)
{
    sbSectorGroupInfo* people = sectors.GetGroupInfo(0);
    ASSERT_EQ(people->GetSectorCells().size(), 4u);
    EXPECT_EQ(people->GetSectorCells()[2].size(), 2u);
    EXPECT_EQ(people->GetSectorCells()[2][0]->x, 2);
    EXPECT_TRUE(people->GetSectorCells()[0].empty()) << "no sector";
    const auto& portals = people->GetSectorPortals();
    EXPECT_EQ(portals[1].size(), 2u);
    EXPECT_EQ(portals[2].size(), 3u);
    EXPECT_EQ(portals[3].size(), 1u);
    EXPECT_EQ(portals[2][1], Portal(1));
}

TEST_F(spSectorRouteCalculatorTest, MutingTakesTheFirstSharedPortalAndKeepsThePair)
{
    EXPECT_EQ(calculator.GetMutedA(), 0u);
    ASSERT_TRUE(calculator.MutePathNode(2, 1));
    EXPECT_EQ(spSectorRouteCalculator::s_GetMutedNode(), Portal(0));
    EXPECT_EQ(calculator.GetMutedA(), 2u);
    EXPECT_EQ(calculator.GetMutedB(), 1u);
    EXPECT_FALSE(calculator.MutePathNode(1, 3)) << "no shared portal: the former stays";
    EXPECT_EQ(spSectorRouteCalculator::s_GetMutedNode(), Portal(0));
    EXPECT_EQ(calculator.GetMutedA(), 2u);
    EXPECT_FALSE(calculator.MutePathNode(1, 40));
    EXPECT_EQ(capture.Reports().size(), 1u) << "a sector beyond the lists is refused";
    calculator.UnmutePathNode();
    EXPECT_EQ(spSectorRouteCalculator::s_GetMutedNode(), nullptr);
    EXPECT_EQ(calculator.GetMutedB(), 0u);
}
