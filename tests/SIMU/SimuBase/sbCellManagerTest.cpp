/*
 * Drives a grid of 10 x 8 cells through flag requests, free-cell searches, height computing and
 * stream blocks. A flag request changes several things together: the cell's flag word, a pooled
 * record of how many holders each bit has and which entities they are, and the cell's pixel in the
 * occupancy image. The tests therefore check these side by side. Searches need cells that belong
 * to a sector, and fresh cells have sector 0, so PutInteriorInSectors has to run before them.
 * Heights depend on opening and limit flags, which are set before they are computed.
 */
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "WORLD/WorldBase/wbMemoryPool.h"
#include "sbSpatialTestSupport.h"
#include "tests/support/tsScenePicking.h"

#include <cfloat>
#include <cstring>

namespace
{
class sbCellManagerTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        // A fatal failure during set-up keeps the test body from running, so the tests can take a
        // 10 x 8 grid for granted.
        ASSERT_TRUE(grid.Init(10, 8));
    }

    // GetCell gives null outside the grid and the result is used unchecked, so callers must pass x
    // 0 to 9 and y 0 to 7.
    uint16_t Flags(int32_t x, int32_t y) { return grid.GetCell(x, y)->flags; }
    uint8_t Pixel(int32_t x, int32_t y) { return grid.GetOccupancyImage().GetPixel(uint32_t(x), uint32_t(y)); }
    // Every interior cell in human and vehicle sector 1.
    void PutInteriorInSectors()
    {
        // Leaves out the blocked border: x 1 to 8 and y 1 to 6, 48 cells.
        for (int32_t x = 1; x < 9; ++x)
            for (int32_t y = 1; y < 7; ++y)
            {
                grid.GetCell(x, y)->humanSector = 1;
                grid.GetCell(x, y)->vehicleSector = 1;
            }
    }

    // Declared before the grid, so it is built first and destroyed last.
    tsScenePicking actions;
    sbCellManager grid;
};

// A reach callback that marks every cell of its mask reachable, checking that the mask has the
// documented room for rows of 2r + 1 bytes.
void ReachEverything(int32_t, int32_t, uint32_t, uint8_t* mask, int32_t radius, void* context, uint32_t)
{
    const int32_t side = 2 * radius + 1;
    // For radius 2 this fills 5 x 5 = 25 bytes. A smaller buffer would be overrun here.
    std::memset(mask, 1, size_t(side) * size_t(side));
    // The context is an optional call counter; one search passes null.
    if (context)
        ++*static_cast<int32_t*>(context);
}

// Marks exactly one cell, at (dx, dy) from the start, through the documented index.
struct OneCell
{
    int32_t dx, dy;
};
void ReachOneCell(int32_t, int32_t, uint32_t, uint8_t* mask, int32_t radius, void* context, uint32_t)
{
    const auto* cell = static_cast<const OneCell*>(context);
    // The other bytes are left as they came, so the tests using this callback also rely on the
    // mask being handed over zeroed.
    mask[sbCellManager::ReachMaskIndex(cell->dx, cell->dy, radius)] = 1;
}
} // namespace

TEST_F(sbCellManagerTest, InitBlocksTheBorderAndCountsTheCornersTwice)
{
    EXPECT_EQ(grid.GetWidth(), 10);
    EXPECT_EQ(grid.GetHeight(), 8);
    for (int32_t x = 0; x < 10; ++x)
        for (int32_t y = 0; y < 8; ++y)
        {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const bool border = x == 0 || y == 0 || x == 9 || y == 7;
            EXPECT_EQ(Flags(x, y), border ? sbCELL_BLOCKED : 0);
        }
    // A corner lies on a horizontal and a vertical edge and is blocked once for each, which gives
    // two holders. Other border cells have one.
    const struct
    {
        int32_t x, y;
        uint32_t holders;
    } cases[] = {{0, 0, 2}, {9, 0, 2}, {0, 7, 2}, {9, 7, 2}, {4, 0, 1}, {0, 3, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(grid.GetCellProperties(c.x, c.y)->GetHolderCount(sbCELL_BLOCKED), c.holders);
    }
    // There is one record per border cell, however many holders it has: 20 for the top and bottom
    // rows and 12 for the rest of the sides, 32 in all.
    EXPECT_EQ(grid.GetPropertiesCount(), 2 * 10 + 2 * 6);
    EXPECT_NE(grid.GetGroundPicker(), nullptr);
}

TEST_F(sbCellManagerTest, OneUnsetLeavesACornerBlockedAndASecondFreesIt)
{
    // A null entity counts as a holder as well. The corner starts with two of them, so the first
    // unset leaves one.
    grid.UnsetCellFlag(0, 0, sbCELL_BLOCKED, nullptr);
    EXPECT_EQ(Flags(0, 0), sbCELL_BLOCKED);
    grid.UnsetCellFlag(0, 0, sbCELL_BLOCKED, nullptr);
    EXPECT_EQ(Flags(0, 0), 0);
    EXPECT_EQ(grid.GetCellProperties(0, 0), nullptr) << "an empty record goes back to the pool";
}

TEST_F(sbCellManagerTest, AFlagHeldByTwoEntitiesStaysUntilBothTakeItBack)
{
    weEntity* a = MakeEntity(sbENTITY_ITEM);
    weEntity* b = MakeEntity(sbENTITY_ITEM);
    const int32_t before = grid.GetPropertiesCount();
    grid.SetCellFlag(4, 4, sbCELL_FIRE_ZONE_1, a);
    grid.SetCellFlag(4, 4, sbCELL_FIRE_ZONE_1, b);
    // The second holder joins the record of the cell, so two requests add one record.
    EXPECT_EQ(grid.GetPropertiesCount(), before + 1);
    grid.UnsetCellFlag(4, 4, sbCELL_FIRE_ZONE_1, a);
    EXPECT_EQ(Flags(4, 4), sbCELL_FIRE_ZONE_1);
    ASSERT_NE(grid.GetCellProperties(4, 4), nullptr);
    // The entity list shrinks with each unset, although the flag word has not changed yet.
    EXPECT_EQ(grid.GetCellProperties(4, 4)->GetEntities().size(), 1u);
    grid.UnsetCellFlag(4, 4, sbCELL_FIRE_ZONE_1, b);
    EXPECT_EQ(Flags(4, 4), 0);
    EXPECT_EQ(grid.GetCellProperties(4, 4), nullptr);
    EXPECT_EQ(grid.GetPropertiesCount(), before);
}

TEST_F(sbCellManagerTest, FlagOperationsFollowTheHolderRules)
{
    // Each row: operations on cell (5, 5) in order, then the expected flag word.
    struct Op
    {
        bool set;
        uint16_t flags;
    };
    // Counted bits go when their last holder does. In the fourth row bit 0x0002 is set twice and
    // 0x0004 once, so unsetting 0x0006 leaves 0x0002. The third row unsets once too often, and the
    // count must stop at zero.
    const struct
    {
        const char* what;
        std::vector<Op> ops;
        uint16_t expected;
    } cases[] = {
        {"set twice, unset once keeps a counted bit", {{true, 0x0040}, {true, 0x0040}, {false, 0x0040}}, 0x0040},
        {"an uncounted bit goes at the first unset", {{true, 0x2000}, {true, 0x2000}, {false, 0x2000}}, 0},
        {"a counted bit at zero holders is cleared", {{true, 0x0080}, {false, 0x0080}, {false, 0x0080}}, 0},
        {"bits of one request are counted one by one", {{true, 0x0006}, {true, 0x0002}, {false, 0x0006}}, 0x0002},
        {"unset of a bit never set changes nothing else", {{true, 0x1000}, {false, 0x0100}}, 0x1000},
        {"the opening bit is counted", {{true, 0x0100}, {true, 0x0100}, {false, 0x0100}}, 0x0100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const Op& op : c.ops)
            op.set ? grid.SetCellFlag(5, 5, op.flags, nullptr) : grid.UnsetCellFlag(5, 5, op.flags, nullptr);
        EXPECT_EQ(Flags(5, 5), c.expected);
        // Each pass takes one holder off all bits. It repeats until the record is gone, because a
        // holder left behind would change the result of the next row.
        while (grid.GetCellProperties(5, 5)) // back to a clean cell
            grid.UnsetCellFlag(5, 5, 0xFFFF, nullptr);
    }
}

TEST_F(sbCellManagerTest, ACellKeepsItsEntitiesInOrderWhateverTheirNumber)
{
    std::vector<weEntity*> all;
    for (int32_t i = 0; i < 7; ++i)
        all.push_back(MakeEntity(sbENTITY_ITEM));
    for (weEntity* e : all)
        grid.SetCellFlag(6, 6, sbCELL_ENTITY_ORIGIN, e);
    // The cell keeps one entry per request, so this entity is listed twice and needs two unsets to
    // vanish.
    grid.SetCellFlag(6, 6, sbCELL_ENTITY_ORIGIN, all[1]); // the same entity twice
    std::vector<weEntity*> expected = all;
    expected.push_back(all[1]);
    // The view is fetched again and copied on each call, since the requests in between change the
    // record it looks into.
    auto list = [&] {
        const sbCellEntities view = grid.GetCellProperties(6, 6)->GetEntities();
        return std::vector<weEntity*>(view.begin(), view.end());
    };
    EXPECT_EQ(list(), expected);
    // Takes entries from the middle, the end and the front. Indices 0 to 6 plus a second 1 shrink
    // to 3, 5, 1, so the duplicate's later entry survives.
    for (weEntity* gone : {all[2], all[1], all[6], all[0], all[4]})
    {
        grid.UnsetCellFlag(6, 6, sbCELL_ENTITY_ORIGIN, gone);
        expected.erase(std::find(expected.begin(), expected.end(), gone)); // the first entry goes
        EXPECT_EQ(list(), expected);
    }
    EXPECT_EQ(Flags(6, 6), sbCELL_ENTITY_ORIGIN) << "three holders remain";
}

TEST_F(sbCellManagerTest, AHolderCountDoesNotWrapPastTwoHundredFiftyFive)
{
    // A byte counter would wrap to 300 - 256 = 44 and free the cell after 44 unsets. One that
    // stopped at 255 would free it too early as well.
    for (int32_t i = 0; i < 300; ++i)
        grid.SetCellFlag(3, 3, sbCELL_FIRE_ZONE_2, nullptr);
    for (int32_t i = 0; i < 299; ++i)
        grid.UnsetCellFlag(3, 3, sbCELL_FIRE_ZONE_2, nullptr);
    EXPECT_EQ(Flags(3, 3), sbCELL_FIRE_ZONE_2) << "one holder of 300 remains";
}

TEST_F(sbCellManagerTest, RequestsOutsideTheGridAreIgnored)
{
    const int32_t before = grid.GetPropertiesCount();
    // The requests miss by one on the left, on the right (x 10 of 0 to 9) and past the last row (y
    // 8 of 0 to 7).
    grid.SetCellFlag(-1, 2, sbCELL_BLOCKED, nullptr);
    grid.SetCellFlag(10, 2, sbCELL_BLOCKED, nullptr);
    grid.UnsetCellFlag(2, 8, sbCELL_BLOCKED, nullptr);
    EXPECT_EQ(grid.GetPropertiesCount(), before);
    EXPECT_EQ(grid.GetCell(-1, 0), nullptr);
    EXPECT_EQ(grid.GetCell(10, 0), nullptr);
    EXPECT_EQ(grid.GetCell(0, 8), nullptr);
    EXPECT_NE(grid.GetCell(9, 7), nullptr);
}

TEST_F(sbCellManagerTest, MarkCellTouchesOnlyTheWorkBit)
{
    sbCell* cell = grid.GetCell(3, 3);
    // MarkCell writes straight to the cell and keeps no holder, so it refuses bits that need a
    // record and reports them instead.
    sbCellManager::MarkCell(cell, sbCELL_BLOCKED);
    EXPECT_EQ(cell->flags, 0);
    sbCellManager::UnmarkCell(cell, sbCELL_FIRE_ZONE_1);
    // Stops the test when a report is missing, because the next lines index into the list.
    ASSERT_EQ(Reports(kxERR_FAILED).size(), 2u);
    EXPECT_EQ(Reports(kxERR_FAILED)[0], "Flag not allowed. Use SetCellFlag function");
    EXPECT_EQ(Reports(kxERR_FAILED)[1], "Flag not allowed. Use UnsetCellFlag function");
    sbCellManager::MarkCell(cell, sbCELL_WORK);
    EXPECT_EQ(cell->flags, sbCELL_WORK);
    EXPECT_EQ(grid.GetCellProperties(3, 3), nullptr) << "the work bit has no record";
    sbCellManager::UnmarkCell(cell, sbCELL_WORK);
    EXPECT_EQ(cell->flags, 0);
    sbCellManager::MarkCell(nullptr, sbCELL_WORK); // ignored
}

// A cell is 100 units wide and the division drops the fraction toward zero. Positions between -100
// and 0 therefore land in cell 0, and -100 is the first to give -1.
TEST_F(sbCellManagerTest, WorldPositionsMapToCellsByTruncation)
{
    const struct
    {
        float world;
        int32_t cell;
    } cases[] = {{-50.0f, 0}, {-99.9f, 0}, {0.0f, 0}, {99.9f, 0}, {100.0f, 1}, {250.0f, 2}, {-100.0f, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.world);
        EXPECT_EQ(sbWorldToCell(c.world), c.cell);
    }
    // The centre lies half a cell in: 3 * 100 + 50.
    EXPECT_FLOAT_EQ(sbCellCentre(3), 350.0f);
}

TEST_F(sbCellManagerTest, OccupationTypesAndImageValuesFollowTheirTables)
{
    // Types 3, 6, 7 and 8 have no flag and give 0.
    const uint16_t flags[9] = {0x0001, 0x0080, 0x0040, 0, 0x1000, 0x0100, 0, 0, 0};
    for (uint32_t type = 0; type < 9; ++type)
        EXPECT_EQ(sbCellManager::OccupationTypeToFlag(type), flags[type]) << type;
    // The value is looked up for a single bit: 0x0003 combines two that have values of their own
    // and still gives 0.
    const struct
    {
        uint16_t flag;
        uint8_t value;
    } values[] = {{0x0001, 254}, {0x0002, 192}, {0x0004, 160}, {0x0040, 224}, {0x0080, 0}, {0x0003, 0}};
    for (const auto& v : values)
        EXPECT_EQ(sbCellManager::FlagToImageValue(v.flag), v.value) << v.flag;
}

TEST_F(sbCellManagerTest, TheOccupancyPixelFollowsTheFirstFlagInOrderAndTheVehicleSector)
{
    // A vehicle sector other than 0 makes an unflagged cell show 0, so the pixels below come from
    // the flags alone.
    grid.GetCell(4, 4)->vehicleSector = 3;
    // The order is 0x0001, 0x0040, 0x0002, 0x0004. So 0x0046 shows the 224 of 0x0040, and adding
    // 0x0001 turns that into 254.
    const struct
    {
        uint16_t flags;
        uint8_t pixel;
    } cases[] = {{0x0004, 160}, {0x0006, 192}, {0x0046, 224}, {0x0047, 254}, {0x0080, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        grid.SetCellFlag(4, 4, c.flags, nullptr);
        EXPECT_EQ(Pixel(4, 4), c.pixel);
        grid.UnsetCellFlag(4, 4, c.flags, nullptr);
        EXPECT_EQ(Pixel(4, 4), 0);
    }
    // Bit 0x0080 has no value of its own, so the sector decides, and sector 0 shows the same 254
    // as a blocked cell.
    grid.SetCellFlag(5, 5, 0x0080, nullptr); // vehicle sector 0
    EXPECT_EQ(Pixel(5, 5), 254);
}

TEST_F(sbCellManagerTest, SectorRelevantFlagsMarkTheSectorsDirty)
{
    const struct
    {
        uint16_t flag;
        bool dirty;
    } cases[] = {{0x0001, true}, {0x0100, true}, {0x1000, true}, {0x4000, true}, {0x8000, true},
                 {0x0002, false}, {0x0080, false}, {0x0800, false}, {0x2000, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flag);
        grid.SetSectorsDirty(false);
        grid.SetCellFlag(3, 3, c.flag, nullptr);
        EXPECT_EQ(grid.AreSectorsDirty(), c.dirty);
        // Cleared again before the unset, so that a mark left by the set cannot stand in for one
        // made by the unset.
        grid.SetSectorsDirty(false);
        grid.UnsetCellFlag(3, 3, c.flag, nullptr);
        EXPECT_EQ(grid.AreSectorsDirty(), c.dirty);
    }
}

TEST_F(sbCellManagerTest, StaticFlagsAreKeptOncePerEntry)
{
    grid.AddStaticCellFlag(2, 3, sbCELL_GRAPPLIN);
    // The same cell and flag again is a repeat and adds no entry, so the single removal below is
    // enough to clear the bit.
    grid.AddStaticCellFlag(2, 3, sbCELL_GRAPPLIN);
    EXPECT_EQ(grid.GetStaticFlags().size(), 1u);
    EXPECT_EQ(Flags(2, 3), sbCELL_GRAPPLIN);
    grid.AddStaticCellFlag(2, 3, sbCELL_OCCUPATION_1);
    // The entry is found by cell and flag together: the other static flag of this cell stays.
    grid.RemoveStaticCellFlag(2, 3, sbCELL_GRAPPLIN);
    EXPECT_EQ(Flags(2, 3), sbCELL_OCCUPATION_1);
    grid.RemoveStaticCellFlag(2, 3, sbCELL_GRAPPLIN); // absent: nothing
    EXPECT_EQ(grid.GetStaticFlags().size(), 1u);
}

TEST_F(sbCellManagerTest, ReleaseEmptiesTheRecordsAndKeepsTheCells)
{
    grid.AddStaticCellFlag(2, 3, sbCELL_GRAPPLIN);
    // Records, static flags, pool and picker go, while the cell array stays readable.
    grid.Release();
    EXPECT_EQ(grid.GetPropertiesCount(), 0);
    EXPECT_TRUE(grid.GetStaticFlags().empty());
    EXPECT_EQ(grid.GetGroundPicker(), nullptr);
    EXPECT_EQ(grid.GetCellProperties(0, 0), nullptr);
    ASSERT_NE(grid.GetCell(0, 0), nullptr);
    // A flag change needs a record, and without the pool none can be made, so the request is
    // dropped.
    grid.SetCellFlag(4, 4, sbCELL_BLOCKED, nullptr); // no pool: nothing, no crash
    EXPECT_EQ(grid.GetPropertiesCount(), 0);
}

TEST_F(sbCellManagerTest, InitRefusesSizesAGridCannotHold)
{
    sbCellManager other;
    EXPECT_FALSE(other.Init(0, 5));
    // 70000 does not fit the 16 bits of a side, whose limit is 65535.
    EXPECT_FALSE(other.Init(70000, 5));
    // A refused Init leaves a new grid at size 0.
    EXPECT_EQ(other.GetWidth(), 0);
    EXPECT_EQ(Reports(kxERR_FAILED).size(), 2u);
}

TEST_F(sbCellManagerTest, InitRefusesAGridOverTheCellBudgetAndKeepsTheOneItHad)
{
    // Sizes a mission file may name: each side within u16, the product within the budget or not.
    struct Case
    {
        int32_t x, y;
        bool accepted;
    };
    // 2048 x 2048 = 4194304 cells is accepted, and 2049 x 2048, which is 2048 more, is not. 65535
    // x 65535 does not fit a signed 32-bit int, so the product has to be taken in a wider type
    // before it is compared.
    const Case cases[] = {{65535, 65535, false}, {2049, 2048, false}, {65535, 65, false}, {2048, 2048, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
        // Drops the reports of the case before, since the count below expects exactly one.
        capture.Clear();
        sbCellManager other;
        // Gives the grid a size to lose, so a refusal can be seen to come before anything is torn
        // down.
        ASSERT_TRUE(other.Init(40, 30));
        EXPECT_EQ(other.Init(c.x, c.y), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ(other.GetWidth(), c.x);
            EXPECT_TRUE(Reports(kxERR_FAILED).empty());
            continue;
        }
        EXPECT_EQ(other.GetWidth(), 40) << "the grid it had stays";
        EXPECT_EQ(other.GetHeight(), 30);
        EXPECT_NE(other.GetGroundPicker(), nullptr);
        const std::vector<std::string> reports = Reports(kxERR_FAILED);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("refused"), std::string::npos) << reports[0];
    }
}

TEST_F(sbCellManagerTest, ThePoolGrowsByOneThousandTwentyFourRecords)
{
    const wbMemoryPool* pool = grid.GetPropertiesPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetGrowthCount(), sbCellManager::PROPERTIES_GROWTH);
    EXPECT_GE(pool->GetNodeSize(), sizeof(sbCellProperties));
    // The 32 records of the border fit into the first block of 1024.
    EXPECT_EQ(pool->GetBlockCount(), 1u);
}

// ---------------------------------------------------------------------------------------------------
// Free cells and free positions

TEST_F(sbCellManagerTest, IsCellFreeLooksAtBlockingAndTheEntitiesOfTheCell)
{
    // Items, firemen, vehicles and civilians take up a cell. Rooms, waypoints, static items and
    // smoke points may share it.
    const struct
    {
        uint16_t type;
        bool free;
    } cases[] = {{sbENTITY_ITEM, false},      {sbENTITY_FIREMAN, false}, {sbENTITY_FIREVEHICLE, false},
                 {sbENTITY_CIVIL, false},     {sbENTITY_ROOM, true},     {sbENTITY_WAYPOINT, true},
                 {sbENTITY_STATIC_ITEM, true}, {sbENTITY_SMOKEPOINT, true}};
    const mmPnt3<float> at(450, 450, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(weGetEntityTypeName(c.type));
        weEntity* e = MakeEntity(c.type);
        grid.SetCellFlag(4, 4, sbCELL_ENTITY_ORIGIN, e);
        // The first argument is the UID of the asker, and 0 stands for nobody, so here the entity
        // in the cell counts against it.
        EXPECT_EQ(grid.IsCellFree(0, 4, 4, at, 0x3), c.free);
        EXPECT_TRUE(grid.IsCellFree(e->GetUID(), 4, 4, at, 0x3)) << "the asker itself does not count";
        // The cell is emptied so that the next type is judged alone.
        grid.UnsetCellFlag(4, 4, sbCELL_ENTITY_ORIGIN, e);
    }
    EXPECT_FALSE(grid.IsCellFree(0, 0, 0, at, 0)) << "blocked";
    EXPECT_FALSE(grid.IsCellFree(0, -1, 4, at, 0)) << "outside";
    EXPECT_TRUE(grid.IsCellFree(0, 5, 5, at, 0));
}

TEST_F(sbCellManagerTest, AnActiveHotPointMakesACellBusyWithinTheTestedRange)
{
    weEntity* fire = nullptr;
    // The hot point stands at (450, 450) with a heat range of 300 and a life range of 100.
    sfiCoHotPoint* hot = MakeHotPoint(sbTestPose(450, 450, 0), true, 300.0f, 100.0f, &fire);
    // The test finds hot points through the entities listed in the cell, so the fire has to be
    // entered there first.
    grid.SetCellFlag(4, 4, sbCELL_ENTITY_ORIGIN, fire);
    // Bit 0x1 tests the heat range and 0x2 the life range. The distance is taken from the given
    // position, not from the cell: x 750 is exactly 300 away and still busy, 760 is 310 away and
    // free, and a height of 301 alone is enough to be out of reach.
    const struct
    {
        const char* what;
        bool active;
        mmPnt3<float> at;
        uint32_t bits;
        bool free;
    } cases[] = {
        {"heat range reaches", true, {650, 450, 0}, 0x1, false},
        {"heat range exactly", true, {750, 450, 0}, 0x1, false},
        {"beyond the heat range", true, {760, 450, 0}, 0x1, true},
        {"life range does not reach", true, {650, 450, 0}, 0x2, true},
        {"life range reaches", true, {500, 450, 0}, 0x2, false},
        {"no test bit", true, {450, 450, 0}, 0x0, true},
        {"inactive", false, {450, 450, 0}, 0x3, true},
        {"3-D distance counts", true, {450, 450, 301}, 0x1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        hot->SetActivated(c.active);
        EXPECT_EQ(grid.IsCellFree(0, 4, 4, c.at, c.bits), c.free);
    }
}

TEST_F(sbCellManagerTest, FindFreePositionReturnsTheStartWhenItsCellQualifies)
{
    PutInteriorInSectors();
    mmPnt3<float> out;
    const mmPnt3<float> start(420, 430, 5);
    // The start cell qualifies by itself, so no ring is searched and the missing callback does not
    // matter. The position comes back as given, not moved to the cell centre.
    EXPECT_TRUE(grid.FindFreePosition(out, start, 0, 0x30C5, nullptr, nullptr, 4, 1, 8));
    EXPECT_FLOAT_EQ(out.x, 420);
    EXPECT_FLOAT_EQ(out.y, 430);
    // -150 maps to cell -1. A start at -50 would still count as cell 0.
    EXPECT_FALSE(grid.FindFreePosition(out, mmPnt3<float>(-150, 430, 0), 0, 0x30C5, nullptr, nullptr, 4, 1, 8))
        << "a start outside the grid fails";
}

TEST_F(sbCellManagerTest, FindFreePositionNeedsAReachCallbackAndARingInsideTheRadius)
{
    PutInteriorInSectors();
    weEntity* unit = MakeEntity(sbENTITY_FIREMAN);
    // A fireman under a flag of the search mask makes the start cell busy, which forces the search
    // outward.
    grid.SetCellFlag(4, 4, sbCELL_OCCUPATION_1, unit); // the start cell is taken
    mmPnt3<float> out;
    const mmPnt3<float> start(450, 450, 0);
    int32_t calls = 0;
    EXPECT_FALSE(grid.FindFreePosition(out, start, 0, 0x0080, nullptr, nullptr, 4, 1, 0)) << "no callback";
    // Rings run from 1 up to the radius minus 1, so radius 1 has none and radius 2 has just the
    // eight neighbours.
    EXPECT_FALSE(grid.FindFreePosition(out, start, 0, 0x0080, &ReachEverything, &calls, 1, 1, 0))
        << "radius 1 searches no ring";
    EXPECT_TRUE(grid.FindFreePosition(out, start, 0, 0x0080, &ReachEverything, &calls, 2, 1, 0));
    EXPECT_FLOAT_EQ(out.x, 350) << "first cell of ring 1: x ascending, then y ascending";
    EXPECT_FLOAT_EQ(out.y, 350);
    // The callback runs once for a whole search, not once per cell, and the radius 1 search did
    // not call it.
    EXPECT_EQ(calls, 1);
}

TEST_F(sbCellManagerTest, TheReachMaskIsReadWithRowsOfTwoRPlusOneBytes)
{
    PutInteriorInSectors();
    weEntity* unit = MakeEntity(sbENTITY_FIREMAN);
    grid.SetCellFlag(4, 4, sbCELL_OCCUPATION_1, unit);
    // This is the cell at offset (2, 1). Its height differs from the rest, so the z check shows
    // that the height comes from the cell found.
    grid.GetCell(6, 5)->height = 12.5f;
    // Only the cell (+2, +1) from the start is reachable; with rows of 2r bytes its byte would be read
    // for another cell.
    const struct
    {
        int32_t dx, dy;
    } cells[] = {{2, 1}, {-2, 2}, {1, -2}, {0, 2}};
    for (const auto& c : cells)
    {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        OneCell only{c.dx, c.dy};
        mmPnt3<float> out;
        // Radius 3 covers rings 1 and 2, where the four offsets lie, with a mask of 7 x 7 bytes.
        ASSERT_TRUE(grid.FindFreePosition(out, mmPnt3<float>(450, 450, 0), 0, 0x0080, &ReachOneCell, &only, 3, 1, 0));
        EXPECT_FLOAT_EQ(out.x, sbCellCentre(4 + c.dx));
        EXPECT_FLOAT_EQ(out.y, sbCellCentre(4 + c.dy));
        EXPECT_FLOAT_EQ(out.z, grid.GetCell(4 + c.dx, 4 + c.dy)->height);
    }
}

TEST_F(sbCellManagerTest, FindFreePositionSkipsCellsWithoutSectorAndBusyFlaggedCells)
{
    PutInteriorInSectors();
    weEntity* unit = MakeEntity(sbENTITY_FIREMAN);
    weEntity* other = MakeEntity(sbENTITY_CIVIL);
    grid.SetCellFlag(4, 4, sbCELL_OCCUPATION_1, unit);
    grid.GetCell(3, 3)->humanSector = 0;                // no sector
    grid.SetCellFlag(3, 4, sbCELL_OCCUPATION_1, other); // flagged and busy
    grid.SetCellFlag(3, 5, sbCELL_OCCUPATION_2, nullptr); // flagged (other bit of the mask) but free
    mmPnt3<float> out;
    // Cells are tried in the order (3, 3), (3, 4), (3, 5). The first has no sector and the second
    // holds a civilian. The third is flagged but lists no entity that is in the way, so its centre
    // (350, 550) wins.
    ASSERT_TRUE(grid.FindFreePosition(out, mmPnt3<float>(450, 450, 0), 0, 0x00C0, &ReachEverything, nullptr, 2, 1, 0));
    EXPECT_FLOAT_EQ(out.x, 350);
    EXPECT_FLOAT_EQ(out.y, 550);
}

TEST_F(sbCellManagerTest, CollectEntitiesClampsTheRectangleAndOrdersByUID)
{
    weEntity* a = MakeEntity(sbENTITY_ITEM);
    weEntity* b = MakeEntity(sbENTITY_ITEM);
    weEntity* c = MakeEntity(sbENTITY_ITEM);
    // The entities are placed in the reverse of the order expected, so the result cannot just
    // follow the order of the cells or the requests.
    grid.SetCellFlag(9, 7, sbCELL_OCCUPATION_2, c);
    grid.SetCellFlag(2, 2, sbCELL_OCCUPATION_2, b);
    grid.SetCellFlag(2, 2, sbCELL_OCCUPATION_2, a);
    grid.SetCellFlag(3, 2, sbCELL_OCCUPATION_2, a); // the same entity twice collapses
    grid.SetCellFlag(4, 4, sbCELL_OCCUPATION_1, b); // another flag: not collected
    sbEntitySet out;
    // The rectangle reaches past all four sides and is cut to the grid. The corner cell (9, 7) is
    // still inside, so the upper bounds are inclusive.
    grid.CollectEntities(-5, -5, 50, 50, out, sbCELL_OCCUPATION_2);
    ASSERT_EQ(out.size(), 3u);
    auto it = out.begin();
    EXPECT_EQ(*it++, a);
    EXPECT_EQ(*it++, b);
    EXPECT_EQ(*it++, c);
    out.clear();
    // Leaves out (2, 2) and (9, 7). Inside it, (3, 2) holds a and (4, 4) holds b under another
    // flag.
    grid.CollectEntities(3, 0, 8, 6, out, sbCELL_OCCUPATION_2);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(*out.begin(), a);
}

// ---------------------------------------------------------------------------------------------------
// Heights

TEST_F(sbCellManagerTest, CellHeightsComeFromTheHighestPickAndOpeningsAreShaped)
{
    sgNode root;
    sgGraphic* ground = tsNewBoxMesh(mmAABB(0, 0, 0, 600, 800, 40)); // a slab whose top is at 40, over cells x 0..5
    ground->SetUserData(0x01);
    ground->SetParent(&root);
    sgGraphic* roof = tsNewBoxMesh(mmAABB(600, 0, 0, 1000, 800, 300)); // a higher slab over x 6..9
    roof->SetUserData(0x08);
    roof->SetParent(&root);

    // Opening flags must be there before the heights are computed, since the shaping passes read
    // them.
    grid.SetCellFlag(4, 4, sbCELL_OPENING_RAISED, nullptr);
    grid.SetCellFlag(2, 2, sbCELL_OPENING, nullptr);
    std::vector<float> percents;
    // The progress callback is a lambda without captures. A static pointer can be used inside it
    // without being captured.
    static std::vector<float>* sink;
    sink = &percents;
    ASSERT_TRUE(grid.ComputeCellHeights(&root, [](const char* text, float p) {
        // rfind from position 0 tests whether the text starts with these words; what follows them
        // is left open.
        EXPECT_EQ(std::string(text).rfind("Computing cells height (", 0), 0u);
        sink->push_back(p);
    }));
    EXPECT_FLOAT_EQ(grid.GetCell(1, 1)->height, 40.0f);
    EXPECT_FLOAT_EQ(grid.GetCell(7, 1)->height, 300.0f);
    // The ground around this cell is at 40, and the raised opening adds 80.
    EXPECT_FLOAT_EQ(grid.GetCell(4, 4)->height, 120.0f) << "80 above the higher neighbour of the flatter axis";
    EXPECT_FLOAT_EQ(grid.GetCell(2, 2)->height, 40.0f);
    // There is one progress call per cell, 10 * 8 = 80, so the second reports 1.25 percent.
    ASSERT_EQ(percents.size(), 80u);
    EXPECT_FLOAT_EQ(percents.front(), 0.0f);
    EXPECT_FLOAT_EQ(percents[1], 100.0f / 80.0f);
}

TEST_F(sbCellManagerTest, HeightPassesFlattenOpeningsAndLimitSteps)
{
    sgNode root;
    auto slab = [&](float x0, float y0, float x1, float y1, float top) {
        sgGraphic* node = tsNewBoxMesh(mmAABB(x0, y0, 0, x1, y1, top));
        node->SetUserData(0x01);
        node->SetParent(&root);
    };
    // The other slabs overlap the ground, and in their cells the higher top counts.
    slab(0, 0, 1000, 800, 40);       // the ground
    slab(200, 200, 400, 300, 100);   // cells (2, 2) and (3, 2)
    slab(500, 500, 600, 600, 300);   // cell (5, 5)
    slab(700, 200, 800, 300, 150);   // cell (7, 2)
    grid.SetCellFlag(2, 2, sbCELL_OPENING, nullptr);
    grid.SetCellFlag(3, 2, sbCELL_OPENING, nullptr);
    // The step limit works on pairs of neighbours that both carry the flag: here 300 against 40,
    // and in row 2 below 150 against 40.
    grid.SetCellFlag(5, 5, sbCELL_HEIGHT_LIMITED, nullptr);
    grid.SetCellFlag(6, 5, sbCELL_HEIGHT_LIMITED, nullptr);
    grid.SetCellFlag(7, 2, sbCELL_HEIGHT_LIMITED, nullptr);
    grid.SetCellFlag(8, 2, sbCELL_HEIGHT_LIMITED, nullptr);
    grid.SetCellFlag(0, 3, sbCELL_OPENING_RAISED, nullptr); // on the edge: a neighbour is missing
    ASSERT_TRUE(grid.ComputeCellHeights(&root, nullptr));
    // Both openings start at 100. The first drops to the 40 beside it, and the second takes over
    // that result, so the pass depends on heights already changed.
    EXPECT_FLOAT_EQ(grid.GetCell(2, 2)->height, 40.0f) << "an opening takes its lower neighbour's height";
    EXPECT_FLOAT_EQ(grid.GetCell(3, 2)->height, 40.0f) << "and passes it to the higher opening beside it";
    EXPECT_FLOAT_EQ(grid.GetCell(5, 5)->height, 40.0f) << "a step of 260 is levelled";
    EXPECT_FLOAT_EQ(grid.GetCell(7, 2)->height, 150.0f) << "a step of 110 stays";
    // The cell at x 0 has no neighbour on its left, so the rule falls back to its own 40 + 80 =
    // 120.
    EXPECT_FLOAT_EQ(grid.GetCell(0, 3)->height, 120.0f) << "own height plus 80";
}

// ---------------------------------------------------------------------------------------------------
// Block

TEST_F(sbCellManagerTest, TheGridRoundTripsThroughItsBlock)
{
    // These fields are written straight to the cell, past the flag requests, so reading has to
    // restore them from the cell's own bytes.
    grid.GetCell(3, 4)->height = 42.5f;
    grid.GetCell(3, 4)->humanSector = 7;
    grid.GetCell(3, 4)->vehicleSector = 9;
    grid.AddStaticCellFlag(5, 6, sbCELL_GRAPPLIN);
    grid.GetCell(6, 3)->vehicleSector = 2; // an occupied cell that vehicles may otherwise use
    grid.SetCellFlag(6, 3, sbCELL_OCCUPATION_2, nullptr);
    // A walk's hold on its goal is not written (a loaded game's walks hold their goals again).
    grid.SetCellFlag(2, 2, sbCELL_WALKER | sbCELL_FIRE_ZONE_1, nullptr);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(grid.Serialize(out, 18));
    // Leaving out the walker bit concerns the written bytes alone. Clearing it in the grid would
    // end the hold of a walk still under way.
    EXPECT_EQ(grid.GetCell(2, 2)->flags, sbCELL_WALKER | sbCELL_FIRE_ZONE_1) << "writing keeps the hold";
    // BEGIN + version, 80 cells of 19 bytes, count + one static entry, END.
    EXPECT_EQ(out.GetSize(), 5u + 80u * 19u + 4u + 10u + 4u);

    sbCellManager copy;
    ASSERT_TRUE(copy.Init(10, 8));
    // Cleared after Init so that the mark seen below was made by the read.
    copy.SetSectorsDirty(false);
    kxStreamBin in;
    in.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
    in.SetDirection(kxSTREAM_READ);
    ASSERT_TRUE(copy.Serialize(in, 18));
    EXPECT_TRUE(copy.AreSectorsDirty());
    EXPECT_FLOAT_EQ(copy.GetCell(3, 4)->height, 42.5f);
    EXPECT_EQ(copy.GetCell(3, 4)->humanSector, 7);
    EXPECT_EQ(copy.GetCell(3, 4)->vehicleSector, 9);
    EXPECT_EQ(copy.GetCell(5, 6)->flags, sbCELL_GRAPPLIN);
    EXPECT_EQ(copy.GetCell(2, 2)->flags, sbCELL_FIRE_ZONE_1);
    EXPECT_EQ(copy.GetStaticFlags().size(), 1u);
    // The image is not in the block and is built again from what was read: this cell has vehicle
    // sector 9 and no flag, so it shows 0.
    EXPECT_EQ(copy.GetOccupancyImage().GetPixel(3, 4), 0);
    EXPECT_EQ(copy.GetOccupancyImage().GetPixel(4, 4), 254) << "vehicle sector 0";
    EXPECT_EQ(copy.GetOccupancyImage().GetPixel(6, 3), 224) << "a cell read occupied shows occupied";
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
}

TEST_F(sbCellManagerTest, ReadingStaticFlagsAgainLeavesEachSetOnce)
{
    grid.AddStaticCellFlag(5, 6, sbCELL_OCCUPATION_1);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(grid.Serialize(out, 18));
    // The grid still holds the static flag when it reads, both times. The entry must replace the
    // one it has: a second holder would survive the single removal at the end.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        // A new stream for each pass, because reading uses up the data.
        kxStreamBin in;
        in.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
        in.SetDirection(kxSTREAM_READ);
        ASSERT_TRUE(grid.Serialize(in, 18));
        EXPECT_EQ(Flags(5, 6), sbCELL_OCCUPATION_1) << "an entry held before is set again";
        ASSERT_NE(grid.GetCellProperties(5, 6), nullptr);
        EXPECT_EQ(grid.GetCellProperties(5, 6)->GetHolderCount(sbCELL_OCCUPATION_1), 1u);
    }
    grid.RemoveStaticCellFlag(5, 6, sbCELL_OCCUPATION_1);
    EXPECT_EQ(Flags(5, 6), 0);
}

TEST_F(sbCellManagerTest, OlderCellBlocksAreReadInTheirLayout)
{
    // One cell of each older layout, read into cell (0, 0) of a 1 x 1 grid.
    const struct
    {
        uint8_t version;
        std::vector<uint8_t> fields;
        uint16_t flags, human, vehicle;
    } cases[] = {
        {0, {0x33, 0x05}, 0, 0, 0},
        {2, {0x80, 0x00, 0x05}, 0x80, 0, 0},
        {4, {0x80, 0x00, 0x05, 0x00}, 0x80, 5, 0},
        {5, {0x80, 0x00, 0x05, 0x00, 0x06, 0x00}, 0x80, 5, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.version));
        // Start marker and version come first, then the fields of that version, the height as four
        // raw float bytes and the end marker.
        std::vector<uint8_t> bytes = {0xAA, 0xAA, 0xFF, 0xFF, c.version};
        bytes.insert(bytes.end(), c.fields.begin(), c.fields.end());
        const float h = 7.0f;
        const auto* hb = reinterpret_cast<const uint8_t*>(&h);
        bytes.insert(bytes.end(), hb, hb + 4);
        bytes.insert(bytes.end(), {0xCC, 0xCC, 0xBB, 0xBB});
        kxStreamBin in;
        ForReading(in, bytes);
        sbCell cell;
        ASSERT_TRUE(cell.Serialize(in));
        EXPECT_EQ(cell.flags, c.flags);
        EXPECT_EQ(cell.humanSector, c.human);
        EXPECT_EQ(cell.vehicleSector, c.vehicle);
        EXPECT_FLOAT_EQ(cell.height, 7.0f);
        // A layout read too short or too long would leave bytes over or run into the end marker.
        EXPECT_EQ(in.GetRemaining(), 0u);
    }
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
}

TEST_F(sbCellManagerTest, AStaticFlagCountBeyondTheDataStopsTheRead)
{
    sbCellManager small;
    ASSERT_TRUE(small.Init(1, 1));
    std::vector<uint8_t> bytes = {0xAA, 0xAA, 0xFF, 0xFF, 4};
    // One complete cell for the 1 x 1 grid, so that reading gets as far as the count of static
    // flags.
    const std::vector<uint8_t> cell = {0xAA, 0xAA, 0xFF, 0xFF, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCC, 0xCC, 0xBB, 0xBB};
    bytes.insert(bytes.end(), cell.begin(), cell.end());
    // Low byte first this is 2147483647. The count has to be checked against the bytes left before
    // entries are made, and the list stays empty.
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0x7F}); // two billion entries
    kxStreamBin in;
    ForReading(in, bytes);
    EXPECT_FALSE(small.Serialize(in, 18));
    EXPECT_TRUE(small.GetStaticFlags().empty());
}

TEST_F(sbCellManagerTest, TheCurrentSectorManagerCountsFireCellsOfItsOwnGrid)
{
    sbSectorManager sectors;
    ASSERT_TRUE(sectors.Init(&grid));
    sbSectorGroupInfo* people = sectors.GetGroupInfo(0);
    // Sector 2 is used below, so the list needs indices 0 to 2 before a flag changes the count.
    people->GetSectors().resize(3);
    grid.GetCell(4, 4)->humanSector = 2;
    grid.SetCellFlag(4, 4, sbCELL_FIRE_ZONE_1, nullptr);
    // The count follows the cell's bit, not its holders: it goes up when the bit appears and down
    // when the last holder leaves.
    grid.SetCellFlag(4, 4, sbCELL_FIRE_ZONE_1, nullptr);
    EXPECT_EQ(people->GetSectors()[2].GetFireCellCount(), 1u) << "a second holder does not count again";
    grid.UnsetCellFlag(4, 4, sbCELL_FIRE_ZONE_1, nullptr);
    EXPECT_EQ(people->GetSectors()[2].GetFireCellCount(), 1u) << "the bit is still held";
    grid.UnsetCellFlag(4, 4, sbCELL_FIRE_ZONE_1, nullptr);
    EXPECT_EQ(people->GetSectors()[2].GetFireCellCount(), 0u);

    sbCellManager other; // a grid the current sector manager does not belong to
    ASSERT_TRUE(other.Init(10, 8));
    // The same cell and sector number as before, so a count taken without looking at the grid
    // would show up in the check below.
    other.GetCell(4, 4)->humanSector = 2;
    other.SetCellFlag(4, 4, sbCELL_FIRE_ZONE_1, nullptr);
    EXPECT_EQ(people->GetSectors()[2].GetFireCellCount(), 0u);
}
