/*
 * Checks sectors, portals and sector groups, their stored blocks in current and older versions,
 * and the manager that answers whether two cells are connected. Cells carry a sector number per
 * movement class, a sector names its group, and links between groups decide what can be reached.
 * The first part works on one sbSectorGroupInfo, the second on sbSectorManager, which holds one
 * such info for people and one for vehicles. Hand-made byte blocks from Raw stand for old
 * versions, and captured error texts show which of them are reported. Sector 0 and group 0 mean
 * none, so real numbers start at 1.
 */
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "sbSpatialTestSupport.h"

namespace
{
// Little-endian byte writer for hand-made blocks.
struct Raw
{
    std::vector<uint8_t> b;
    Raw& Begin(uint8_t version)
    {
        // A block opens with four marker bytes and its version, and End closes it with four
        // others. Blocks can be nested, as the portals and sectors inside an info block are.
        b.insert(b.end(), {0xAA, 0xAA, 0xFF, 0xFF, version});
        return *this;
    }
    Raw& End()
    {
        b.insert(b.end(), {0xCC, 0xCC, 0xBB, 0xBB});
        return *this;
    }
    // Copies the bytes of the value as they lie in memory, so the argument type sets the width in
    // the block. Plain numbers need an explicit type: Put<uint16_t>(4) writes two bytes, Put(4)
    // would write four.
    template <class T>
    Raw& Put(T v)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        b.insert(b.end(), p, p + sizeof v);
        return *this;
    }
    Raw& Zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Raw& Portal(uint16_t ax, uint16_t ay, uint16_t bx, uint16_t by)
    {
        // Four 16-bit cell coordinates, version 3.
        return Begin(3).Put(ax).Put(ay).Put(bx).Put(by).End();
    }
    Raw& Sector(uint16_t word, int32_t link, uint16_t group, uint32_t value)
    {
        // Version 4 stores 2 + 4 + 2 + 4 bytes between the markers. The parameter types fix these
        // widths, so changing one changes the layout.
        return Begin(4).Put(word).Put(link).Put(group).Put(value).End();
    }
};

class sbSectorTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        // The info is set up over the grid with the same 6 by 5 size, so the grid has to exist
        // first.
        ASSERT_TRUE(grid.Init(6, 5));
        info.Init(&grid, 6, 5);
        // Sectors 1 and 2 in group 1, sector 3 in group 2, sector 4 in group 3.
        info.GetSectors().resize(5);
        info.GetSectors()[1].group = 1;
        info.GetSectors()[2].group = 1;
        info.GetSectors()[3].group = 2;
        info.GetSectors()[4].group = 3;
        info.GetGroups().resize(3);
        // Group numbers start at 1 and sit at index number - 1, which the Group helper relies on;
        // it must not be called with 0.
        for (uint16_t i = 0; i < 3; ++i)
            info.GetGroups()[i].number = uint16_t(i + 1);
        SetHuman(1, 1, 1);
        SetHuman(2, 1, 2);
        SetHuman(3, 1, 3);
        SetHuman(4, 1, 4);
    }
    void SetHuman(int32_t x, int32_t y, uint16_t sector) { grid.GetCell(x, y)->humanSector = sector; }
    sbSectorGroup& Group(uint16_t n) { return info.GetGroups()[n - 1]; }

    // Besides the result, a successful read must use up all the bytes, which catches a layout read
    // too short. After an expected failure the position is left unchecked.
    void Read(sbSectorGroupInfo& target, const std::vector<uint8_t>& bytes, bool expect = true)
    {
        kxStreamBin in;
        ForReading(in, bytes);
        EXPECT_EQ(target.Serialize(in), expect);
        if (expect)
        {
            EXPECT_EQ(in.GetRemaining(), 0u);
        }
    }

    sbCellManager grid;
    sbSectorGroupInfo info{sbMOVEMENT_PEOPLE};
};
} // namespace

TEST_F(sbSectorTest, SectorsPortalsAndGroupsKeepTheirFieldsThroughTheirBlocks)
{
    sbSector sector;
    sector.word = 7;
    sector.link = 12;
    sector.group = 3;
    sector.value = 99;
    // Set to a nonzero value so that the read-back object shows whether it was stored; the fire
    // cell count is 0 afterwards.
    sector.runtime[3] = 5;
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(sector.Serialize(out));
    EXPECT_EQ(Bytes(out), Raw().Sector(7, 12, 3, 99).b);
    kxStreamBin in;
    ForReading(in, Bytes(out));
    sbSector back;
    ASSERT_TRUE(back.Serialize(in));
    EXPECT_EQ(back.group, 3);
    EXPECT_EQ(back.value, 99u);
    EXPECT_EQ(back.GetFireCellCount(), 0u) << "run-time words are not stored";

    // Each version adds a field: 1 has the word, 2 adds a 32-bit link, 3 a 16-bit group. What a
    // version lacks gets the default -1, 0 or 1. The bytes 7, 0 are the number 7 with the low byte
    // first.
    const struct
    {
        uint8_t version;
        std::vector<uint8_t> fields;
        int32_t link;
        uint16_t group;
        uint32_t value;
    } old[] = {{1, {7, 0}, -1, 0, 1}, {2, {7, 0, 5, 0, 0, 0}, 5, 0, 1}, {3, {7, 0, 5, 0, 0, 0, 2, 0}, 5, 2, 1}};
    for (const auto& c : old)
    {
        SCOPED_TRACE(int(c.version));
        Raw b;
        b.Begin(c.version);
        b.b.insert(b.b.end(), c.fields.begin(), c.fields.end());
        b.End();
        kxStreamBin s;
        ForReading(s, b.b);
        sbSector read;
        ASSERT_TRUE(read.Serialize(s));
        EXPECT_EQ(read.word, 7);
        EXPECT_EQ(read.link, c.link);
        EXPECT_EQ(read.group, c.group);
        EXPECT_EQ(read.value, c.value);
    }

    kxStreamBin portalIn;
    // The 12 zero bytes are three 32-bit words that follow the coordinates in version 2 and have
    // to be skipped for the closing marker to be found.
    ForReading(portalIn, Raw().Begin(2).Put<uint16_t>(1).Put<uint16_t>(2).Put<uint16_t>(3).Put<uint16_t>(4).Zeros(12).End().b);
    sbPortal portal;
    ASSERT_TRUE(portal.Serialize(portalIn));
    EXPECT_EQ(portal.bx, 3);
    EXPECT_EQ(portalIn.GetRemaining(), 0u) << "version 2 carries three more words";

    sbSectorGroup group;
    group.number = 4;
    group.AddLink(2, 9);
    kxStreamBin groupOut;
    groupOut.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(group.Serialize(groupOut));
    // The link from 4 to 2 does not appear in the bytes; a group block holds nothing but its
    // number.
    EXPECT_EQ(Bytes(groupOut), Raw().Begin(0).Put<uint16_t>(4).End().b);
    kxStreamBin groupIn;
    ForReading(groupIn, Bytes(groupOut));
    // Read into the same object, which still has its link, so an empty list afterwards is the work
    // of the read.
    ASSERT_TRUE(group.Serialize(groupIn));
    EXPECT_TRUE(group.links.empty()) << "reading empties the links";
    kxStreamBin badGroup;
    ForReading(badGroup, Raw().Begin(1).Put<uint16_t>(4).End().b);
    // A version the group does not know is reported, yet the call still answers true.
    ASSERT_TRUE(group.Serialize(badGroup));
    EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>{"Incompatible file version. Unable to load file"});
}

TEST_F(sbSectorTest, LinkingCellsOfOneSectorOrOneGroupChangesNothing)
{
    // Puts (1, 2) in the same sector as (1, 1) for the first case below.
    SetHuman(1, 2, 1);
    info.LinkGroupsByCells(1, 1, 1, 2, 5); // same sector
    info.LinkGroupsByCells(1, 1, 2, 1, 5); // sectors 1 and 2, both in group 1
    info.LinkGroupsByCells(1, 1, 5, 4, 5); // second cell without sector
    info.LinkGroupsByCells(1, 1, 9, 9, 5); // second cell outside
    for (const sbSectorGroup& g : info.GetGroups())
        EXPECT_TRUE(g.links.empty());
}

TEST_F(sbSectorTest, TheSameLinkTwiceIsKeptTwiceAndOneUnlinkRemovesOne)
{
    info.LinkGroupsByCells(1, 1, 3, 1, 7);
    // A link is stored in both groups, once in each direction, and repeating it adds a second
    // entry to both.
    info.LinkGroupsByCells(1, 1, 3, 1, 7);
    EXPECT_EQ(Group(1).links.count(2), 2u);
    EXPECT_EQ(Group(2).links.count(1), 2u);
    info.UnlinkGroupsByCells(1, 1, 3, 1, 7);
    EXPECT_EQ(Group(1).links.count(2), 1u);
    EXPECT_EQ(Group(2).links.count(1), 1u);
    // Unlinking compares the value as well as the group, so 8 does not match the remaining entry
    // with 7.
    info.UnlinkGroupsByCells(1, 1, 3, 1, 8); // another value: nothing
    EXPECT_EQ(Group(1).links.count(2), 1u);
    Group(1).AddLink(1, 3); // a link to itself is refused
    EXPECT_FALSE(Group(1).HasLink(1));
}

TEST_F(sbSectorTest, GroupsConnectThroughChainsOfLinks)
{
    // A group reaches itself without any link.
    EXPECT_TRUE(info.AreGroupsConnected(2, 2));
    EXPECT_FALSE(info.AreGroupsConnected(1, 3));
    info.LinkGroupsByCells(1, 1, 3, 1, 1); // 1 - 2
    EXPECT_TRUE(info.AreGroupsConnected(1, 2));
    EXPECT_FALSE(info.AreGroupsConnected(1, 3));
    // Groups 1 and 3 have no direct link; the answer comes from walking 1 - 2 - 3, and works from
    // either end.
    info.LinkGroupsByCells(3, 1, 4, 1, 1); // 2 - 3
    EXPECT_TRUE(info.AreGroupsConnected(1, 3));
    EXPECT_TRUE(info.AreGroupsConnected(3, 1));
    EXPECT_FALSE(info.AreGroupsConnected(1, 9)) << "a number outside the table has no links";
    EXPECT_FALSE(info.AreGroupsConnected(9, 1));
}

TEST_F(sbSectorTest, AnInfoRoundTripsAndResolvesItsPortalCells)
{
    info.GetPassageMasks()[2][3] = 0x7F;
    info.GetPortals().push_back(new sbPortal());
    info.GetPortals()[0]->ax = 1;
    info.GetPortals()[0]->ay = 1;
    // Column 9 does not exist in a grid 6 wide. The coordinates can still be stored, and the
    // portal gets a null cell pointer on reading.
    info.GetPortals()[0]->bx = 9; // outside the grid
    info.GetPortals()[0]->by = 1;
    info.GetGrapplingCells().push_back(mmPnt2<int32_t>(4, 2));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(info.Serialize(out));

    sbSectorGroupInfo back(sbMOVEMENT_PEOPLE);
    // Init comes before the read, because portals are resolved to cell pointers of this grid and
    // the passage masks take their size from it.
    back.Init(&grid, 6, 5);
    Read(back, Bytes(out));
    EXPECT_EQ(back.GetPassage(2, 3), 0x7F);
    EXPECT_EQ(back.GetSectors().size(), 5u);
    EXPECT_EQ(back.GetSectors()[4].group, 3);
    EXPECT_EQ(back.GetGroups().size(), 3u);
    EXPECT_EQ(back.GetGroups()[2].number, 3);
    ASSERT_EQ(back.GetPortals().size(), 1u);
    EXPECT_EQ(back.GetPortals()[0]->cellA, grid.GetCell(1, 1));
    EXPECT_EQ(back.GetPortals()[0]->cellB, nullptr);
    ASSERT_EQ(back.GetGrapplingCells().size(), 1u);
    EXPECT_EQ(back.GetGrapplingCells()[0].x, 4);
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
}

TEST_F(sbSectorTest, AVersionSixInfoKeepsSectorsAndPortalsAndReportsTheMissingGrappling)
{
    Raw b;
    // Version 6 has a byte of passage mask for each of the 30 cells, then the sector count and the
    // portal count. The portals follow before the sectors, in the reverse order of their counts.
    b.Begin(6).Zeros(6 * 5).Put<uint32_t>(2).Put<uint32_t>(1);
    b.Portal(1, 1, 2, 1).Sector(0, -1, 0, 1).Sector(3, 4, 0, 1).End();
    sbSectorGroupInfo read(sbMOVEMENT_PEOPLE);
    read.Init(&grid, 6, 5);
    Read(read, b.b);
    EXPECT_EQ(read.GetSectors().size(), 2u);
    EXPECT_EQ(read.GetSectors()[1].word, 3);
    ASSERT_EQ(read.GetPortals().size(), 1u);
    // The coordinates (2, 1) lie in the grid, so the second end of the portal becomes a pointer to
    // that cell.
    EXPECT_EQ(read.GetPortals()[0]->cellB, grid.GetCell(2, 1));
    ASSERT_EQ(Reports(kxERR_FAILED).size(), 1u);
    // rfind with position 0 matches at the start of the text alone, so this compares the beginning
    // of the message and leaves its ending open.
    EXPECT_EQ(Reports(kxERR_FAILED)[0].rfind("Erreur non fatale : Régénérez les sectors pour avoir", 0), 0u);
}

TEST_F(sbSectorTest, AnInfoOlderThanSixIsReadInItsLayoutAndReported)
{
    Raw b;
    b.Begin(5).Zeros(6 * 5).Put<uint32_t>(1).Put<uint32_t>(1);
    // In version 5 one more 32-bit word follows the sector. Read checks that it is consumed too.
    b.Portal(1, 1, 2, 1).Sector(9, -1, 0, 1).Put<uint32_t>(77).End();
    sbSectorGroupInfo read(sbMOVEMENT_PEOPLE);
    read.Init(&grid, 6, 5);
    Read(read, b.b);
    EXPECT_EQ(read.GetSectors().size(), 1u);
    ASSERT_EQ(Reports(kxERR_FAILED).size(), 1u);
    EXPECT_EQ(Reports(kxERR_FAILED)[0].rfind("Erreur non fatale : Les secteurs ne peuvent être lus", 0), 0u);
}

TEST_F(sbSectorTest, GroupNumbersBeyondTheGroupTableAreClearedOnReading)
{
    // The group table has 3 entries. Writing stores the 12 as it is; reading is where the number
    // is compared with the table and set to 0.
    info.GetSectors()[4].group = 12;
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(info.Serialize(out));
    sbSectorGroupInfo back(sbMOVEMENT_PEOPLE);
    back.Init(&grid, 6, 5);
    Read(back, Bytes(out));
    EXPECT_EQ(back.GetSectors()[4].group, 0);
    // A number within the table is kept, so the clearing is limited to the sector that needs it.
    EXPECT_EQ(back.GetSectors()[3].group, 2);
    EXPECT_EQ(Reports(kxERR_FAILED).size(), 1u);
}

TEST_F(sbSectorTest, CountsLargerThanTheDataStopTheRead)
{
    Raw b;
    // Version 8 has three counts. The first claims 268435456 sectors while the block ends a few
    // bytes later, so the read has to stop before making room for them.
    b.Begin(8).Zeros(6 * 5).Put<uint32_t>(0x10000000).Put<uint32_t>(0).Put<uint32_t>(0);
    sbSectorGroupInfo read(sbMOVEMENT_PEOPLE);
    read.Init(&grid, 6, 5);
    Read(read, b.b, false);
    EXPECT_TRUE(read.GetSectors().empty());
}

// ---------------------------------------------------------------------------------------------------
// Sector manager

namespace
{
struct FallbackCall
{
    const sbCell* a;
    const sbCell* b;
    weEntity* entity;
};
// Calls to the connectivity fallback land here, and g_fallbackAnswer sets what it returns. Both
// are shared by the process, so SetUp resets them for each test.
std::vector<FallbackCall> g_fallback;
bool g_fallbackAnswer = false;
bool Fallback(const sbCell* a, const sbCell* b, weEntity* entity, void*)
{
    g_fallback.push_back({a, b, entity});
    return g_fallbackAnswer;
}

// Provides an 8 by 6 grid with a manager over it. Both movement classes get the same tables,
// sectors 1 and 2 in group 1 and sector 3 in group 2, but the cells carry different sector numbers
// per class, so a query shows which class it used.
class sbSectorManagerTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        ASSERT_TRUE(grid.Init(8, 6));
        ASSERT_TRUE(sectors.Init(&grid));
        g_fallback.clear();
        g_fallbackAnswer = false;
        for (uint8_t c = 0; c < 2; ++c)
        {
            sbSectorGroupInfo* info = sectors.GetGroupInfo(c);
            info->GetSectors().resize(4);
            info->GetSectors()[1].group = 1;
            info->GetSectors()[2].group = 1;
            info->GetSectors()[3].group = 2;
            info->GetGroups().resize(2);
            info->GetGroups()[0].number = 1;
            info->GetGroups()[1].number = 2;
        }
        // People: (1,1) sector 1, (2,1) sector 2, (3,1) sector 3. Vehicles: (1,1) 1, (2,1) 3.
        Cell(1, 1)->humanSector = 1;
        Cell(2, 1)->humanSector = 2;
        Cell(3, 1)->humanSector = 3;
        Cell(1, 1)->vehicleSector = 1;
        Cell(2, 1)->vehicleSector = 3;
    }
    void TearDown() override
    {
        // The callback is static and would otherwise stay in place for later tests.
        sbSectorManager::s_SetConnectivityCallback(nullptr, nullptr);
        sbSpatialFixture::TearDown();
    }
    sbCell* Cell(int32_t x, int32_t y) { return grid.GetCell(x, y); }

    sbCellManager grid;
    // Declared after the grid and so destroyed before it, while the grid it registered its disc
    // callbacks with still exists.
    sbSectorManager sectors;
};
} // namespace

TEST_F(sbSectorManagerTest, InitBuildsBothClassesOverTheGridAndBecomesCurrent)
{
    EXPECT_EQ(sbSectorManager::s_GetCurrent(), &sectors);
    EXPECT_EQ(sectors.GetGroupInfo(0)->GetMovementClass(), sbMOVEMENT_PEOPLE);
    EXPECT_EQ(sectors.GetGroupInfo(1)->GetMovementClass(), sbMOVEMENT_VEHICLES);
    // There are two classes, 0 and 1; any further index answers null.
    EXPECT_EQ(sectors.GetGroupInfo(2), nullptr);
    EXPECT_EQ(sectors.GetCurrentInfo(), sectors.GetGroupInfo(0));
    sectors.SetMovementClass(1);
    EXPECT_EQ(sectors.GetCurrentInfo(), sectors.GetGroupInfo(1));
    EXPECT_EQ(sectors.GetWorkGrid(4).size(), 8u);
    EXPECT_EQ(sectors.GetWorkGrid(4)[7].size(), 6u);
    // The table is indexed by the offset plus 1 in both axes, so [1][1] is the cell itself and has
    // no direction. Opposite corners differ by 4, here 4 and 0.
    EXPECT_EQ(sectors.GetNeighbourDirections()[1][1], sbSectorManager::NO_DIRECTION);
    EXPECT_EQ(sectors.GetNeighbourDirections()[0][0], 4);
    EXPECT_EQ(sectors.GetNeighbourDirections()[2][2], 0);
    EXPECT_EQ(grid.GetDiscCallbackUser(), &sectors);
    sectors.Release();
    // Release takes the callbacks back from the grid, which would otherwise go on calling into the
    // released manager.
    EXPECT_EQ(grid.GetDiscCallbackUser(), nullptr);
    EXPECT_EQ(grid.GetDrawDiscCallback(), nullptr);
}

TEST_F(sbSectorManagerTest, CellWorkRecordsExistOnlyInsideTheGrid)
{
    // (7, 5) is the last cell of the 8 by 6 grid; column 8 is the first one past it.
    ASSERT_NE(sectors.GetCellWork(7, 5), nullptr);
    EXPECT_EQ(sectors.GetCellWork(7, 5)->cell, Cell(7, 5));
    EXPECT_EQ(sectors.GetCellWork(7, 5)->x, 7);
    EXPECT_EQ(sectors.GetCellWork(-1, 0), nullptr);
    EXPECT_EQ(sectors.GetCellWork(0, -1), nullptr);
    EXPECT_EQ(sectors.GetCellWork(8, 0), nullptr);
}

TEST_F(sbSectorManagerTest, ConnectivityUsesTheEntitysMovementClass)
{
    weEntity* fireman = MakeEntity(sbENTITY_FIREMAN);
    weEntity* civil = MakeEntity(sbENTITY_CIVIL);
    weEntity* truck = MakeEntity(sbENTITY_FIREVEHICLE);
    // The fallback count tells how an answer came about: 0 when sectors and groups settled it, 1
    // when they could not and the fallback was asked. The same cells (1, 1) and (2, 1) are
    // connected for people and not for vehicles.
    const struct
    {
        const char* what;
        weEntity* entity;
        int32_t ax, ay, bx, by;
        bool connected;
        size_t fallbacks;
    } cases[] = {
        {"people: sectors 1 and 2 share group 1", fireman, 1, 1, 2, 1, true, 0},
        {"people: civilians too", civil, 1, 1, 2, 1, true, 0},
        {"people: groups 1 and 2 unconnected", fireman, 1, 1, 3, 1, false, 1},
        {"vehicles: sectors 1 and 3 are in groups 1 and 2", truck, 1, 1, 2, 1, false, 1},
        {"vehicles: no vehicle sector defers", truck, 1, 1, 3, 1, false, 1},
        {"people: no human sector defers", fireman, 1, 1, 4, 4, false, 1},
        {"unknown entity: vehicle sectors", nullptr, 1, 1, 1, 1, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_fallback.clear();
        sbSectorManager::s_SetConnectivityCallback(&Fallback, nullptr);
        // 4242 belongs to no entity, so the lookup fails and the fallback would receive a null
        // entity.
        const uint32_t uid = c.entity ? c.entity->GetUID() : 4242;
        EXPECT_EQ(sectors.AreCellsConnected(Cell(c.ax, c.ay), Cell(c.bx, c.by), uid), c.connected);
        ASSERT_EQ(g_fallback.size(), c.fallbacks);
        if (c.fallbacks)
        {
            EXPECT_EQ(g_fallback[0].a, Cell(c.ax, c.ay));
            EXPECT_EQ(g_fallback[0].entity, c.entity);
        }
    }
    // The fallback answered false up to here, which looks the same as having none. With true the
    // same unconnected pair becomes connected.
    g_fallbackAnswer = true;
    EXPECT_TRUE(sectors.AreCellsConnected(Cell(1, 1), Cell(3, 1), fireman->GetUID())) << "the fallback decides";
    sbSectorManager::s_SetConnectivityCallback(nullptr, nullptr);
    EXPECT_FALSE(sectors.AreCellsConnected(Cell(1, 1), Cell(3, 1), fireman->GetUID())) << "no fallback: false";
    EXPECT_FALSE(sectors.AreCellsConnected(nullptr, Cell(3, 1), fireman->GetUID()));
    sectors.LinkGroupsByCells(1, 1, 3, 1, 1, sbMOVEMENT_PEOPLE);
    EXPECT_TRUE(sectors.AreCellsConnected(Cell(1, 1), Cell(3, 1), fireman->GetUID())) << "linked groups";
    // Positions are turned into cells by dividing by 100: (150, 150) is cell (1, 1) and (399, 120)
    // is cell (3, 1), the pair just linked. A negative x has no cell and gives false.
    EXPECT_TRUE(sectors.ArePositionsConnected(mmPnt3<float>(150, 150, 0), mmPnt3<float>(399, 120, 0),
                                              fireman->GetUID()));
    EXPECT_FALSE(sectors.ArePositionsConnected(mmPnt3<float>(-150, 150, 0), mmPnt3<float>(399, 120, 0),
                                               fireman->GetUID()));
}

TEST_F(sbSectorManagerTest, SectorNumbersOutsideTheTableDeferToTheFallback)
{
    weEntity* fireman = MakeEntity(sbENTITY_FIREMAN);
    // The tables hold 4 sectors, so 40 cannot be looked up. It is treated like a missing sector
    // and passed to the fallback.
    Cell(5, 5)->humanSector = 40;
    sbSectorManager::s_SetConnectivityCallback(&Fallback, nullptr);
    EXPECT_FALSE(sectors.AreCellsConnected(Cell(1, 1), Cell(5, 5), fireman->GetUID()));
    EXPECT_EQ(g_fallback.size(), 1u);
}

TEST_F(sbSectorManagerTest, PassagesOpenAndCloseOppositeBits)
{
    sbSectorGroupInfo* people = sectors.GetGroupInfo(0);
    // Direction d sets bit d in the first cell and bit (d + 4) mod 8 in the second: direction 1
    // gives 0x02 and 0x20.
    sectors.SetPassage(2, 2, 3, 2, 1, sbMOVEMENT_PEOPLE, true);
    EXPECT_EQ(people->GetPassage(2, 2), 0x02);
    EXPECT_EQ(people->GetPassage(3, 2), 0x20);
    sectors.SetPassage(2, 2, 3, 2, 6, sbMOVEMENT_PEOPLE, true);
    // Direction 6 adds bit 2 to the second cell: 0x20 | 0x04 = 0x24.
    EXPECT_EQ(people->GetPassage(3, 2), 0x24) << "6 and 2 are opposite";
    sectors.SetPassage(2, 2, 3, 2, 1, sbMOVEMENT_PEOPLE, false);
    // The first cell held 0x02 | 0x40. Closing direction 1 removes 0x02 and leaves the passage of
    // direction 6.
    EXPECT_EQ(people->GetPassage(2, 2), 0x40);
    sectors.SetPassage(2, 2, 9, 9, 1, sbMOVEMENT_PEOPLE, true); // outside: nothing
    sectors.SetPassage(2, 2, 3, 2, 8, sbMOVEMENT_PEOPLE, true); // no such direction: nothing
    EXPECT_EQ(people->GetPassage(2, 2), 0x40);
    EXPECT_EQ(sectors.GetGroupInfo(1)->GetPassage(2, 2), 0) << "the other class is untouched";
}

TEST_F(sbSectorManagerTest, ComputeVHMarksClosedCellsAndGrowsTheMarkByRings)
{
    sbSectorGroupInfo* people = sectors.GetGroupInfo(0);
    // A cell with any passage closed counts as closed, and the masks are 0 to begin with, so they
    // are all opened first. The line below then closes one direction of (3, 3), since 0xFE has bit
    // 0 clear.
    for (auto& row : people->GetPassageMasks())
        std::fill(row.begin(), row.end(), sbPASSAGE_OPEN);
    people->GetPassageMasks()[3][3] = 0xFE;
    Cell(0, 5)->flags |= sbCELL_WORK; // stale marks are cleared first
    // Collects column by column, so the first and last entries are the lowest and highest corners
    // of the marked square.
    auto marked = [&] {
        std::vector<std::pair<int32_t, int32_t>> cells;
        for (int32_t x = 0; x < 8; ++x)
            for (int32_t y = 0; y < 6; ++y)
                if (Cell(x, y)->flags & sbCELL_WORK)
                    cells.push_back({x, y});
        return cells;
    };
    sectors.ComputeVH(1);
    EXPECT_EQ(marked(), (std::vector<std::pair<int32_t, int32_t>>{{3, 3}}));
    // The argument is one more than the number of rings: 1 marks the closed cell alone, 3 adds two
    // rings and gives a 5 by 5 square from (1, 1) to (5, 5).
    sectors.ComputeVH(3);
    const auto cells = marked();
    EXPECT_EQ(cells.size(), 25u) << "two rings around the closed cell";
    EXPECT_EQ(cells.front(), (std::pair<int32_t, int32_t>{1, 1}));
    EXPECT_EQ(cells.back(), (std::pair<int32_t, int32_t>{5, 5}));
    EXPECT_EQ(Cell(3, 3)->flags & sbCELL_BLOCKED, 0) << "only the work bit is touched";
}

TEST_F(sbSectorManagerTest, TheBlockRoundTripsBothClassesAndMarksTheSectorsValid)
{
    // Init alone does not make the sectors valid; a successful read of a current block does.
    EXPECT_FALSE(sectors.AreSectorsValid());
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(sectors.Serialize(out, 18));
    // A second grid and manager, so that what is checked can come from nowhere but the stream.
    sbCellManager grid2;
    ASSERT_TRUE(grid2.Init(8, 6));
    sbSectorManager back;
    ASSERT_TRUE(back.Init(&grid2));
    kxStreamBin in;
    ForReading(in, Bytes(out));
    ASSERT_TRUE(back.Serialize(in, 18));
    EXPECT_TRUE(back.AreSectorsValid());
    EXPECT_EQ(back.GetGroupInfo(1)->GetSectors().size(), 4u);
    EXPECT_EQ(back.GetGroupInfo(1)->GetSectors()[3].group, 2);
    back.Clear();
    EXPECT_FALSE(back.AreSectorsValid());
    // Clear also drops the group infos, so they have to be checked for null after it.
    EXPECT_EQ(back.GetGroupInfo(0), nullptr);
}

TEST_F(sbSectorManagerTest, AnOlderBlockIsReadPastAndReported)
{
    Raw b;
    // One byte for each of the 48 cells, one sector and one portal, in the same order as the old
    // info block above.
    b.Begin(3).Zeros(8 * 6).Put<uint32_t>(1).Put<uint32_t>(1);
    b.Portal(1, 1, 2, 1).Sector(1, -1, 0, 1).Put<uint32_t>(5).End();
    kxStreamBin in;
    ForReading(in, b.b);
    ASSERT_TRUE(sectors.Serialize(in, 18));
    // The old block is consumed to its end, so data stored behind it can still be read, although
    // its content is thrown away.
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_FALSE(sectors.AreSectorsValid());
    EXPECT_EQ(sectors.GetGroupInfo(0)->GetSectors().size(), 4u) << "nothing read is kept";
    ASSERT_EQ(Reports(kxERR_FAILED).size(), 1u);
    EXPECT_EQ(Reports(kxERR_FAILED)[0].rfind("Les secteurs ne peuvent être lus", 0), 0u);
}

TEST_F(sbSectorManagerTest, CellSectorsOutsideTheTablesAreClearedWithOneReportPerClass)
{
    Cell(4, 4)->humanSector = 4;   // the table has 4 sectors: 0 .. 3
    Cell(5, 4)->humanSector = 100;
    Cell(4, 4)->vehicleSector = 9;
    Cell(5, 4)->vehicleSector = 3;
    // A number is valid when it is below the table size: 4 and 100 are cleared for people and 9
    // for vehicles, while 3 stays. Two cells were cleared for people, yet that class makes one
    // report.
    sectors.ValidateCellSectors();
    EXPECT_EQ(Cell(4, 4)->humanSector, 0);
    EXPECT_EQ(Cell(5, 4)->humanSector, 0);
    EXPECT_EQ(Cell(4, 4)->vehicleSector, 0);
    EXPECT_EQ(Cell(5, 4)->vehicleSector, 3);
    EXPECT_EQ(Cell(2, 1)->humanSector, 2);
    EXPECT_EQ(Reports(kxERR_FAILED).size(), 2u);
    EXPECT_EQ(grid.GetOccupancyImage().GetPixel(4, 4), 254);
}
