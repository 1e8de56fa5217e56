/*
 * Paints, erases, measures and searches cells on an sbCellManager grid and checks the result cell
 * by cell. The fixture supplies a 20 by 20 grid; discs are given in world units, where a cell is
 * 100 wide, and their effect is read back as a set of flagged cells. Spiral searches run against a
 * recording predicate that shows the order of the cells offered, then against the flag and box
 * predicates. Disc callbacks are plain function pointers, so their visits collect in a file-level
 * vector that a test clears before use. The occupancy image test works on its own image and leaves
 * the grid alone.
 */
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbOccupancyImage.h"
#include "SIMU/SimuBase/sbSpiralGridSearch.h"
#include "SIMU/SimuBase/sbSpiralSearchFlag.h"
#include "SIMU/SimuBase/sbSpiralSearchFlagInAABB.h"
#include "sbSpatialTestSupport.h"

#include <set>
#include <utility>

namespace
{
using CellSet = std::set<std::pair<int32_t, int32_t>>;

class sbGridRasterTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        // The base fixture is set up first. A failed ASSERT here makes GoogleTest skip the test
        // body, so the bodies can use the grid without checking it.
        ASSERT_TRUE(grid.Init(20, 20));
    }
    // Cells carrying the flag.
    CellSet With(uint16_t flag)
    {
        CellSet cells;
        // Scans the whole grid rather than the expected area, so a cell flagged by mistake far
        // from the disc also shows up in a comparison. A mask of several bits would match cells
        // holding any one of them.
        for (int32_t x = 0; x < grid.GetWidth(); ++x)
            for (int32_t y = 0; y < grid.GetHeight(); ++y)
                if (grid.GetCell(x, y)->flags & flag)
                    cells.insert({x, y});
        return cells;
    }

    sbCellManager grid;
};

struct Visit
{
    int32_t x, y;
    uint16_t flags;
};
// Filled by RecordVisit and shared by the whole process, so leftovers from an earlier use stay
// until a test clears it.
std::vector<Visit> g_visits;
void RecordVisit(int32_t x, int32_t y, uint16_t flags, void*)
{
    g_visits.push_back({x, y, flags});
}

// Records every cell offered; accepts the one named.
class Recorder : public sbSpiralGridSearchCB
{
public:
    // The default target (-100, -100) lies outside the grid, so a Recorder built without arguments
    // accepts nothing and the search runs to its end.
    explicit Recorder(int32_t ax = -100, int32_t ay = -100, uint16_t w = 20, uint16_t h = 20)
        : m_ax(ax), m_ay(ay), m_w(w), m_h(h)
    {
    }
    bool Test(int32_t x, int32_t y) override
    {
        // Logged before the range check, so a cell offered from outside the grid would be visible
        // to the test too.
        offered.push_back({x, y});
        if (x < 0 || y < 0 || x >= m_w || y >= m_h)
            return false;
        return x == m_ax && y == m_ay;
    }
    bool TestCell(const sbCell&, int32_t, int32_t) override { return false; }
    std::vector<std::pair<int32_t, int32_t>> offered;

private:
    int32_t m_ax, m_ay;
    uint16_t m_w, m_h;
};
} // namespace

TEST_F(sbGridRasterTest, DiscsOfSmallRadiiTouchTheCentreOrAPlus)
{
    // The radius is divided by the cell size and truncated toward zero: -100 gives -1 and paints
    // nothing, -99 and 99 both give 0 and paint the centre cell, 100 gives 1 and paints the plus.
    const struct
    {
        float radius;
        CellSet cells;
    } cases[] = {
        {-100.0f, {}},
        {-99.0f, {{10, 10}}}, // truncated to 0 cells
        {99.0f, {{10, 10}}},
        {100.0f, {{10, 10}, {9, 10}, {11, 10}, {10, 9}, {10, 11}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.radius);
        grid.PaintDisc(mmPnt3<float>(1050, 1050, 0), c.radius, sbCELL_FIRE_ZONE_3, nullptr, false);
        EXPECT_EQ(With(sbCELL_FIRE_ZONE_3), c.cells);
        // Erasing takes the same centre, radius and sphere setting as painting, so it has to visit
        // the same cells. A cell left over would also spoil the next case, which shares the grid.
        grid.EraseDisc(mmPnt3<float>(1050, 1050, 0), c.radius, sbCELL_FIRE_ZONE_3, nullptr, false);
        EXPECT_TRUE(With(sbCELL_FIRE_ZONE_3).empty());
    }
}

TEST_F(sbGridRasterTest, ALargerDiscIsFilledWithoutHolesOrOverdraw)
{
    // Radius 4 cells without the sphere test: the midpoint circle's filled disc, each cell once.
    grid.PaintDisc(mmPnt3<float>(1050, 1050, 0), 450.0f, sbCELL_FIRE_ZONE_3, nullptr, false);
    const CellSet cells = With(sbCELL_FIRE_ZONE_3);
    // Painting counts a holder on the cell, so a cell covered by two overlapping spans would show
    // more than 1 here.
    for (const auto& [x, y] : cells)
        EXPECT_EQ(grid.GetCellProperties(x, y)->GetHolderCount(sbCELL_FIRE_ZONE_3), 1u) << x << "," << y;
    for (int32_t x = 6; x <= 14; ++x) // every row of the disc is one span
    {
        // Both start beyond the grid so that the first cell found replaces them. An empty column
        // would leave a span of -100 - 100 + 1 = -199 against a count of 0 and fail.
        int32_t lo = 100, hi = -100;
        for (const auto& [cx, cy] : cells)
            if (cx == x)
            {
                lo = std::min(lo, cy);
                hi = std::max(hi, cy);
            }
        int32_t count = 0;
        for (const auto& [cx, cy] : cells)
            count += cx == x;
        EXPECT_EQ(count, hi - lo + 1) << "column " << x;
        // The centre row is 10, so a span reaching from 10 - k to 10 + k adds up to 20 whatever
        // its length.
        EXPECT_EQ(lo + hi, 20) << "symmetric about the centre row";
    }
    EXPECT_TRUE(cells.count({10, 6}) && cells.count({14, 10}) && cells.count({6, 10}) && cells.count({10, 14}));
    EXPECT_TRUE(cells.count({13, 13}) && cells.count({14, 11}));
    EXPECT_FALSE(cells.count({14, 12}) || cells.count({14, 14}));
    // Column 10 and its two neighbours hold 9 cells, columns 8, 12, 7 and 13 hold 7, and the outer
    // columns 6 and 14 hold 3.
    EXPECT_EQ(cells.size(), 61u); // 9 + 2 x 9 + 2 x 7 + 2 x 7 + 2 x 3
}

TEST_F(sbGridRasterTest, TheSphereTestKeepsCellsWhoseCentreIsWithinTheRadius)
{
    // Centre at the corner of four cells: of the plus around cell (10, 10), the three cells whose
    // centres lie 70.7 away count; (11, 10) and (10, 11) are 158 away.
    grid.PaintDisc(mmPnt3<float>(1000, 1000, 0), 100.0f, sbCELL_FIRE_ZONE_1, nullptr, true);
    // Cell (9, 9) has its centre 70.7 away as well, but it is not part of the plus around (10,
    // 10). The sphere test removes cells from the disc and adds none.
    EXPECT_EQ(With(sbCELL_FIRE_ZONE_1), (CellSet{{9, 10}, {10, 9}, {10, 10}}));
    grid.EraseDisc(mmPnt3<float>(1000, 1000, 0), 100.0f, sbCELL_FIRE_ZONE_1, nullptr, true);
    EXPECT_TRUE(With(sbCELL_FIRE_ZONE_1).empty());
    // The cell's own height counts: a raised cell leaves the sphere.
    grid.GetCell(10, 10)->height = 90.0f;
    // At height 90 the centre of (10, 10) is sqrt(50² + 50² + 90²) = 114.5 away, beyond the radius
    // of 100, while its neighbours at height 0 stay at 70.7.
    grid.PaintDisc(mmPnt3<float>(1000, 1000, 0), 100.0f, sbCELL_FIRE_ZONE_1, nullptr, true);
    EXPECT_EQ(With(sbCELL_FIRE_ZONE_1), (CellSet{{9, 10}, {10, 9}}));
}

TEST_F(sbGridRasterTest, DiscsAreClippedToTheGridAndRegisterTheirEntity)
{
    weEntity* fire = MakeEntity(sbENTITY_HOTPOINT);
    // The centre falls in cell (0, 0) with a radius of 3 cells, so much of the disc would have
    // negative coordinates.
    grid.PaintDisc(mmPnt3<float>(50, 50, 0), 300.0f, sbCELL_FIRE_ZONE_4, fire, false);
    for (const auto& [x, y] : With(sbCELL_FIRE_ZONE_4))
    {
        EXPECT_TRUE(x >= 0 && y >= 0);
        // An ASSERT, because the next line indexes the list and must not run when it is empty.
        ASSERT_EQ(grid.GetCellProperties(x, y)->GetEntities().size(), 1u);
        EXPECT_EQ(grid.GetCellProperties(x, y)->GetEntities()[0], fire);
    }
    EXPECT_TRUE(With(sbCELL_FIRE_ZONE_4).count({3, 0}));
    grid.EraseDisc(mmPnt3<float>(50, 50, 0), 300.0f, sbCELL_FIRE_ZONE_4, fire, false);
    EXPECT_TRUE(With(sbCELL_FIRE_ZONE_4).empty());
    // Cell properties exist for cells that needed them; one the disc did not reach answers null.
    // The loop above can dereference them because it walks flagged cells.
    EXPECT_EQ(grid.GetCellProperties(5, 5), nullptr);
}

TEST_F(sbGridRasterTest, TheDiscCallbacksSeeEveryCountedCell)
{
    g_visits.clear();
    int32_t user = 0;
    grid.SetDiscCallbacks(&RecordVisit, &RecordVisit, &user);
    grid.PaintDisc(mmPnt3<float>(1050, 1050, 0), 100.0f, sbCELL_FIRE_ZONE_2, nullptr, false);
    EXPECT_EQ(g_visits.size(), 5u);
    grid.EraseDisc(mmPnt3<float>(1050, 1050, 0), 100.0f, sbCELL_FIRE_ZONE_2, nullptr, false);
    // Erasing goes through the second callback for the same five cells, so the log grows from 5 to
    // 10 and entry 0 still belongs to the painting.
    ASSERT_EQ(g_visits.size(), 10u);
    EXPECT_EQ(g_visits[0].flags, sbCELL_FIRE_ZONE_2);
    EXPECT_EQ(g_visits[0].x, 10) << "the centre column comes first";
    // The grid outlives this test body but the local user variable does not, so the pointer is
    // taken back before it dangles.
    grid.SetDiscCallbacks(nullptr, nullptr, nullptr);
}

TEST_F(sbGridRasterTest, FootprintExtentsCentreOddSizesAndExtendEvenOnesNegatively)
{
    // The minimum is anchor - size / 2 in integer division and the maximum is minimum + size - 1:
    // size 3 at 10 gives 9..11, size 2 gives 9..10, size 4 at 0 gives -2..1. Odd orientations swap
    // the two sizes, and a size of 0 still covers the anchor cell.
    const struct
    {
        int32_t ax, ay;
        uint32_t orientation, sx, sy;
        int32_t xmin, xmax, ymin, ymax;
    } cases[] = {
        {10, 10, 0, 2, 3, 9, 10, 9, 11},  {10, 10, 1, 2, 3, 9, 11, 9, 10}, {10, 10, 2, 2, 3, 9, 10, 9, 11},
        {10, 10, 3, 2, 3, 9, 11, 9, 10},  {0, 0, 0, 1, 1, 0, 0, 0, 0},     {5, 7, 0, 0, 0, 5, 5, 7, 7},
        {0, 0, 0, 4, 5, -2, 1, -2, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.sx << "x" << c.sy);
        int32_t xmin, xmax, ymin, ymax;
        sbCellManager::FootprintExtents(c.ax, c.ay, c.orientation, c.sx, c.sy, xmin, xmax, ymin, ymax);
        EXPECT_EQ(xmin, c.xmin);
        EXPECT_EQ(xmax, c.xmax);
        EXPECT_EQ(ymin, c.ymin);
        EXPECT_EQ(ymax, c.ymax);
    }
}

TEST_F(sbGridRasterTest, TheSpiralCirclesCounterClockwiseFromTheStart)
{
    Recorder none;
    int32_t x, y;
    EXPECT_FALSE(sbSpiralGridSearch(5, 5, none, 1, 20, 20, x, y));
    EXPECT_TRUE(none.offered.empty()) << "count 1 tests nothing";
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_FALSE(sbSpiralGridSearch(5, 5, none, 0, 20, 20, x, y));

    Recorder order;
    // Count 3 runs the rings m = 1 and m = 2. The 20 cells offered fill columns 3..7 of rows 4..7;
    // row 3 is not reached, so the searched area is not a full square around the start.
    sbSpiralGridSearch(5, 5, order, 3, 20, 20, x, y);
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {5, 5}, {6, 5}, {6, 6}, {5, 6}, {4, 6}, {4, 5},                         // m = 1
        {4, 4}, {5, 4}, {6, 4}, {7, 4}, {7, 5}, {7, 6}, {7, 7}, {6, 7}, {5, 7}, // m = 2 ...
        {4, 7}, {3, 7}, {3, 6}, {3, 5}, {3, 4}};
    EXPECT_EQ(order.offered, expected);

    // (4, 6) is the fifth cell of the order above, after (5, 5), (6, 5), (6, 6) and (5, 6).
    Recorder target(4, 6);
    ASSERT_TRUE(sbSpiralGridSearch(5, 5, target, 3, 20, 20, x, y));
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(target.offered.size(), 5u) << "the search stops at the first accepted cell";
}

TEST_F(sbGridRasterTest, TheSpiralStaysOnTheGridAtItsCorner)
{
    Recorder none(-100, -100, 20, 20);
    int32_t x, y;
    EXPECT_FALSE(sbSpiralGridSearch(0, 0, none, 3, 20, 20, x, y));
    // Turning the log into a set drops repeats, so the comparison is about coverage alone.
    // Negative cells would make it differ from the block.
    std::set<std::pair<int32_t, int32_t>> seen(none.offered.begin(), none.offered.end());
    std::set<std::pair<int32_t, int32_t>> block;
    for (int32_t i = 0; i <= 2; ++i)
        for (int32_t j = 0; j <= 2; ++j)
            block.insert({i, j});
    EXPECT_EQ(seen, block);
    EXPECT_GT(none.offered.size(), block.size()) << "some cells are offered twice";
}

TEST_F(sbGridRasterTest, FlagPredicatesAcceptBySharedBits)
{
    grid.SetCellFlag(12, 10, sbCELL_GRAPPLIN, nullptr);
    sbSpiralSearchFlag grapplin(&grid, sbCELL_GRAPPLIN, false);
    int32_t x, y;
    ASSERT_TRUE(sbSpiralGridSearch(10, 10, grapplin, 4, grid.GetWidth(), grid.GetHeight(), x, y));
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 10);
    // Column 20 is one past the last, and the predicate answers false by itself without relying on
    // the search to stay inside.
    EXPECT_FALSE(grapplin.Test(20, 10)) << "outside";
    EXPECT_FALSE(grapplin.Test(11, 10));

    // With the last argument true the test is inverted and accepts cells that lack the flag. Edge
    // cell (0, 5) is refused although nothing here flagged it, so it is already blocked after
    // Init.
    sbSpiralSearchFlag clear(&grid, sbCELL_BLOCKED, true);
    EXPECT_FALSE(clear.Test(0, 5));
    EXPECT_TRUE(clear.Test(5, 5));
}

TEST_F(sbGridRasterTest, TheBoxPredicateTestsCellCentresInTheBoxFrame)
{
    mmMatrix44 frame;
    frame.SetIdentity();
    frame.RotateZ(3.14159265f / 2.0f); // a quarter turn about z
    frame.SetTranslation(mmPnt3<float>(1050, 1050, 0));
    const mmAABB box(-50, -250, -1000, 50, 50, 1000); // in the frame: x -50..50, y -250..50
    sbSpiralSearchFlagInAABB inBox(box, frame, &grid, sbCELL_BLOCKED, true);
    // Local y runs along world -x after the quarter turn: the box covers cells x 10..12 of row 10.
    EXPECT_TRUE(inBox.Test(10, 10));
    // World x is 1050 minus local y, so the box spans world x 1000..1300. The centre of cell 12 at
    // 1250 is local y -200 and inside; that of cell 9 at 950 is local y 100 and outside.
    EXPECT_TRUE(inBox.Test(12, 10));
    EXPECT_FALSE(inBox.Test(9, 10));
    EXPECT_FALSE(inBox.Test(10, 11));
    grid.GetCell(11, 10)->height = 5000.0f; // z is not tested
    EXPECT_TRUE(inBox.Test(11, 10));
    grid.SetCellFlag(11, 10, sbCELL_BLOCKED, nullptr);
    EXPECT_FALSE(inBox.Test(11, 10)) << "then the flag test decides";
}

TEST_F(sbGridRasterTest, TheReducedImageCopiesOrTakesTheMaximumOfBlocks)
{
    sbOccupancyImage image;
    ASSERT_TRUE(image.Resize(4, 3));
    uint8_t v = 1;
    // Numbers the pixels 1 to 12 row by row, so a reduced value tells which source pixel it came
    // from.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            image.SetPixel(x, y, v++);
    image.UpdateReduced();
    ASSERT_EQ(image.GetReduced().GetWidth(), 4u);
    EXPECT_EQ(*image.GetReduced().Get(3, 2), 12);
    image.SetReductionFactor(2);
    image.UpdateReduced();
    ASSERT_EQ(image.GetReduced().GetWidth(), 2u);
    // 3 rows divided by 2 leave one reduced row, and the third source row (9 to 12) takes no part.
    // The first block holds 1, 2, 5 and 6, the second 3, 4, 7 and 8.
    ASSERT_EQ(image.GetReduced().GetHeight(), 1u);
    EXPECT_EQ(*image.GetReduced().Get(0, 0), 6);
    EXPECT_EQ(*image.GetReduced().Get(1, 0), 8);
    image.SetReductionFactor(3);
    image.UpdateReduced();
    EXPECT_EQ(image.GetReduced().GetWidth(), 1u) << "other factors only size it";
    ASSERT_TRUE(image.Resize(4, 3));
    EXPECT_EQ(image.GetPixel(3, 2), 0) << "resizing zeroes";
    image.Free();
    image.UpdateReduced(); // an empty image: nothing
    EXPECT_EQ(image.GetImage().GetData(), nullptr);
}
