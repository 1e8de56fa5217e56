/*
 * Checks how spPFVData turns a raster of cell codes into codes and costs per vehicle state, a
 * state being a cell and one of eight headings. SetRaster hands over the cells, then
 * PrepareRasters grows the codes by the vehicle's width and length and picks the swept corners of
 * the moves. BorderBlock closes the outer cells afterwards, and SetCostTable maps codes to costs,
 * which GetStateCost looks up for a state's code. The last test runs the same preparation through
 * PrepareImage on an object kept across requests and compares it with a fresh one.
 */
#include "SIMU/SimuPath/spCostSet.h"
#include "SIMU/SimuPath/spPFVData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// A paint raster of w x h free cells with the given cells coded.
struct Image
{
    // Each coded entry is ((x, y), code). The coordinates are cast to unsigned before the lookup,
    // so they must lie inside w x h; a later entry for the same cell replaces an earlier one.
    Image(uint32_t w, uint32_t h, const std::vector<std::pair<std::pair<int32_t, int32_t>, uint8_t>>& coded = {})
    {
        EXPECT_TRUE(pixels.Resize(w, h));
        std::memset(pixels.GetData(), 0, size_t(w) * h);
        for (const auto& c : coded)
            *pixels.Get(uint32_t(c.first.first), uint32_t(c.first.second)) = c.second;
    }
    mmArray2<uint8_t> pixels;
};

// Pairs each cost with its layer bit: vehicle 0x40, fire 0x02, heat 0x04, comfort 0x10. The cost
// table tests depend on this pairing, because the layer decides which codes a cost ends up on.
spCostSet Costs(float vehicle, float fire, float heat, float comfort)
{
    spCostSet set;
    set.costs = {spCost{0x40, vehicle}, spCost{0x02, fire}, spCost{0x04, heat}, spCost{0x10, comfort}};
    return set;
}

TEST(spPFVDataTest, WithoutSizeEachStateHasItsCellsCode)
{
    Image image(12, 12, {{{5, 5}, 254}, {{7, 3}, 160}});
    spPFVData data;
    data.SetRaster(image.pixels);
    // Width 0 and length 0 mean no growth, so all eight headings must read the cell's own code and
    // the neighbours of a coded cell must stay free.
    data.PrepareRasters(0, 0);
    for (int32_t h = 0; h < 8; ++h)
    {
        EXPECT_EQ(data.GetStateCode(5, 5, h), 254) << h;
        EXPECT_EQ(data.GetStateCode(7, 3, h), 160) << h;
        EXPECT_EQ(data.GetStateCode(4, 5, h), 0) << h;
        EXPECT_EQ(data.GetStateCode(6, 4, h), 0) << h;
    }
    // No SetCostTable call comes first, so this reads the table a new object starts with: 160 / 10
    // = 16.
    EXPECT_FLOAT_EQ(data.GetStateCost(7, 3, 0), 16.0f) << "the default table: a tenth of the code";
    EXPECT_FLOAT_EQ(data.GetStateCost(-1, 3, 0), spPFVData::BLOCKED) << "outside";
}

TEST(spPFVDataTest, LengthGrowthCostsAStateByWhatLiesAheadOfIt)
{
    Image image(30, 30, {{{15, 15}, 254}});
    spPFVData data;
    data.SetRaster(image.pixels);
    // Length growth spreads a code against the heading, because a state is blocked when its body
    // would reach the coded cell ahead. With length 4 and heading 0 the code at x = 15 reaches
    // back to 15 - 4 = 11, and 10 is the first free cell. The pairs of cases below sit on both
    // sides of that limit.
    data.PrepareRasters(0, 4);
    const struct
    {
        int32_t x, y, heading;
        uint8_t code;
    } cases[] = {
        {14, 15, 0, 254}, {11, 15, 0, 254}, {10, 15, 0, 0},  // facing +x: x - 1 .. x - 4
        {16, 15, 4, 254}, {19, 15, 4, 254}, {20, 15, 4, 0},  // facing -x
        {15, 11, 2, 254}, {15, 10, 2, 0},                   // facing +y
        {14, 15, 2, 0},   {14, 15, 4, 0},                   // other headings of the row stay free
        {14, 14, 1, 254}, {13, 13, 1, 254}, {12, 12, 1, 0}, // diagonal: grown on passes 0 and 2 only
        {16, 16, 5, 254}, {17, 17, 5, 254}, {18, 18, 5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data.GetStateCode(c.x, c.y, c.heading), c.code) << c.x << ", " << c.y << " heading " << c.heading;
}

// Over eight passes diagonal headings grow on passes 0, 2, 4, 6 and 7: five cells, the straight ones
// eight.
TEST(spPFVDataTest, DiagonalsAlsoGrowOnEveryEighthPass)
{
    Image image(30, 30, {{{20, 20}, 254}});
    spPFVData data;
    data.SetRaster(image.pixels);
    data.PrepareRasters(0, 8);
    // Five diagonal steps from (20, 20) end at 15, eight straight ones at x = 12. Each pair of
    // checks takes the last coded state and the first free one, so a pass too many or too few
    // fails.
    EXPECT_EQ(data.GetStateCode(15, 15, 1), 254);
    EXPECT_EQ(data.GetStateCode(14, 14, 1), 0);
    EXPECT_EQ(data.GetStateCode(25, 25, 5), 254);
    EXPECT_EQ(data.GetStateCode(26, 26, 5), 0);
    EXPECT_EQ(data.GetStateCode(12, 20, 0), 254);
    EXPECT_EQ(data.GetStateCode(11, 20, 0), 0);
}

TEST(spPFVDataTest, WidthGrowthLeavesRingsOfFallingCodes)
{
    Image image(30, 30, {{{10, 10}, 254}, {{20, 20}, 160}});
    spPFVData data;
    data.SetRaster(image.pixels);
    // With length 0 only the width rings remain, and every heading sampled (0, 3 and 6) must
    // agree. The first ring holds the code less 1 (254 gives 253), while the next ones drop to a
    // lower band: 125 and 124 for 254, 31 and 30 for 160. The cost table prices those bands as
    // comfort steps. Rings are square: (11, 11) belongs to the first one, like (11, 10).
    data.PrepareRasters(3, 0);
    const struct
    {
        int32_t x, y;
        uint8_t code;
    } cases[] = {
        {11, 10, 253}, {11, 11, 253}, {12, 10, 125}, {12, 11, 125}, {13, 10, 124}, {14, 10, 0},
        {21, 20, 159}, {22, 20, 31},  {23, 20, 30},  {24, 20, 0},
    };
    for (const auto& c : cases)
        for (int32_t h = 0; h < 8; h += 3)
            EXPECT_EQ(data.GetStateCode(c.x, c.y, h), c.code) << c.x << ", " << c.y << " heading " << h;
    // The cell raster grows twice in all directions.
    EXPECT_EQ(data.GetCellCode(11, 11), 253);
    EXPECT_EQ(data.GetCellCode(12, 12), 252);
    EXPECT_EQ(data.GetCellCode(13, 12), 0);
}

TEST(spPFVDataTest, TheCostTableFollowsTheVehiclesCosts)
{
    spPFVData data;
    // With width 2 the comfort cost falls in steps of a third: 126 costs 6 x 3 / 3 = 6, 125 costs
    // 4, 124 costs 2 and 123 nothing. The same steps start again at 96, 64 and 32. The heat cost
    // of 999999 is cut to 100000, and 223, 191 and 159 cost the same as the code above them
    // because they are the first width ring.
    const spCostSet costs = Costs(30.0f, 20.0f, 999999.0f, 6.0f);
    data.SetCostTable(2, 5, costs);
    const struct
    {
        uint8_t code;
        float cost;
    } cases[] = {
        {0, 0.0f},         {224, 30.0f},      {223, 30.0f},      {192, 20.0f},      {191, 20.0f},
        {160, 100000.0f},  {159, 100000.0f},  {126, 6.0f},       {125, 4.0f},       {124, 2.0f},
        {123, 0.0f},       {96, 6.0f},        {64, 6.0f},        {32, 6.0f},        {31, 4.0f},
        {253, 100000.0f},  {254, 100000.0f},  {255, 100000.0f},  {200, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(data.GetCodeCost(c.code), c.cost) << int(c.code);

    // Whatever the set says, the blocked codes stay blocked.
    data.SetCostTable(0, 0, Costs(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(data.GetCodeCost(253), 100000.0f);
    EXPECT_FLOAT_EQ(data.GetCodeCost(254), 100000.0f);
    EXPECT_FLOAT_EQ(data.GetCodeCost(255), 100000.0f);
    EXPECT_FLOAT_EQ(data.GetCodeCost(126), 0.0f) << "no width, no comfort ring";
}

// Rings of a very wide vehicle overlap: the inner step of an outer ring overwrites the outer step of
// the ring below it, and steps below code 0 are skipped.
TEST(spPFVDataTest, TheComfortRingsOfAVeryWideVehicle)
{
    spPFVData data;
    // Width 40 gives steps k = 0 to 40 below each of 126, 96, 64 and 32, all four written for one
    // k before the next. Code 93 is 96 - 3 and also 126 - 33; k = 33 comes last, so it costs 41 -
    // 33 = 8. Code 85 is out of reach of 126, whose last step is 86, and takes 96 - 11, hence 30.
    data.SetCostTable(40, 5, Costs(0.0f, 0.0f, 0.0f, 41.0f));
    const struct
    {
        uint8_t code;
        float cost; // 41 x (41 - k) / 41, for the last k that wrote the code
    } cases[] = {
        {126, 41.0f}, {97, 12.0f}, {93, 8.0f}, {86, 1.0f}, {85, 30.0f}, {56, 1.0f}, {24, 1.0f}, {0, 9.0f},
        {253, 100000.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(data.GetCodeCost(c.code), c.cost) << int(c.code);
    data.SetCostTable(300, 5, Costs(0.0f, 0.0f, 0.0f, 301.0f)); // every ring goes below 0
    // Code 0 is last written from 126 at k = 126, after 32, 64 and 96 have each passed over it,
    // which leaves 301 - 126 = 175.
    EXPECT_FLOAT_EQ(data.GetCodeCost(0), 301.0f - 126.0f);
    EXPECT_FLOAT_EQ(data.GetCodeCost(254), 100000.0f);
}

TEST(spPFVDataTest, TheBorderIsBlockedForEveryHeading)
{
    Image image(8, 6);
    spPFVData data;
    data.SetRaster(image.pixels);
    data.PrepareRasters(1, 3);
    // The border is blocked after the growth, so it does not spread inwards. Grown by length 3,
    // the row y = 5 would reach back to y = 2 for heading 2 and cover the state (3, 3), which has
    // to stay free.
    data.BorderBlock();
    // All costs are zero, so a BLOCKED result can come only from a blocked code and not from a
    // priced layer.
    data.SetCostTable(1, 3, Costs(0.0f, 0.0f, 0.0f, 0.0f));
    for (int32_t h = 0; h < 8; ++h)
    {
        for (int32_t x = 0; x < 8; ++x)
        {
            EXPECT_EQ(data.GetStateCost(x, 0, h), spPFVData::BLOCKED);
            EXPECT_EQ(data.GetStateCost(x, 5, h), spPFVData::BLOCKED);
        }
        for (int32_t y = 0; y < 6; ++y)
        {
            EXPECT_EQ(data.GetStateCost(0, y, h), spPFVData::BLOCKED);
            EXPECT_EQ(data.GetStateCost(7, y, h), spPFVData::BLOCKED);
        }
        EXPECT_EQ(data.GetStateCost(3, 3, h), 0.0f);
    }
}

TEST(spPFVDataTest, TheMoveSet)
{
    spPFVData data;
    // A reference into data: the later SetCosts and PrepareRasters calls show through it. The
    // comparison of forward and backward lengths must therefore come before SetCosts makes them
    // differ.
    const spPFVCellData& moves = data.GetMoves();
    size_t arrivals = 0;
    for (int32_t h = 0; h < 8; ++h)
    {
        arrivals += moves.GetArrivals(h).size();
        for (int32_t j = 0; j < 7; ++j)
        {
            const auto& f = moves.GetMove(h, j);
            // Moves 0 to 6 go forward and move j + 7 is the same move driven backward: the
            // displacement is negated while the arrival heading stays.
            const auto& b = moves.GetMove(h, j + 7);
            EXPECT_EQ(b.dx, -f.dx);
            EXPECT_EQ(b.dy, -f.dy);
            EXPECT_EQ(b.heading, f.heading);
            EXPECT_FLOAT_EQ(moves.GetLength(h, j), moves.GetLength(h, j + 7));
        }
    }
    // Each of the 8 x 14 moves must be listed under exactly one arrival heading; a lost or doubled
    // entry changes the sum.
    EXPECT_EQ(arrivals, 8u * 14u);
    EXPECT_FLOAT_EQ(moves.GetLength(0, 2), 3.0f);
    EXPECT_FLOAT_EQ(moves.GetLength(0, 6), std::sqrt(10.0f) + 0.05f) << "a change of heading costs a little more";
    EXPECT_EQ(moves.GetPrefix(0, 0), spPFVCellData::NONE);
    // A prefix is the index of another move of the same heading. Turning move 5 refers to move 1,
    // two cells straight on, and its backward twin 12 to 1 + 7 = 8; straight moves have none.
    EXPECT_EQ(moves.GetPrefix(0, 5), 1);
    EXPECT_EQ(moves.GetPrefix(0, 12), 8);
    EXPECT_EQ(moves.GetPrefix(0, 7), spPFVCellData::NONE);

    // The first value scales backward moves only, so move 9 (2 + 7) costs 1.5 times move 2. The
    // second is the direction penalty, kept apart from the lengths.
    data.SetCosts(1.5f, 7.0f);
    EXPECT_FLOAT_EQ(moves.GetLength(3, 9), moves.GetLength(3, 2) * 1.5f);
    EXPECT_FLOAT_EQ(data.GetDirectionPenalty(), 7.0f);

    // Swept corners by the vehicle's length.
    Image image(20, 20);
    data.SetRaster(image.pixels);
    const struct
    {
        uint32_t length;
        bool forward, backward;
        int32_t dx, dy;
    } cases[] = {{4, false, false, 0, 0}, {5, true, false, 5, -1}, {7, true, true, 6, -2}, {8, true, true, 8, -3}, {12, true, true, 8, -3}};
    for (const auto& c : cases)
    {
        // The length passed here selects the swept corners, so each case needs its own preparation
        // even though the raster never changes.
        data.PrepareRasters(0, c.length);
        EXPECT_EQ(moves.HasCorner(0, 5), c.forward) << c.length;
        EXPECT_EQ(moves.HasCorner(0, 12), c.backward) << c.length;
        EXPECT_FALSE(moves.HasCorner(0, 2)) << "straight moves sweep nothing";
        if (c.forward)
        {
            EXPECT_EQ(moves.GetCorner(0, 5).dx, c.dx) << c.length;
            EXPECT_EQ(moves.GetCorner(0, 5).dy, c.dy) << c.length;
        }
    }
}

// Headings 0 and 1 as listed; every other heading is the one two before it turned by 90 degrees
// ((dx, dy) -> (-dy, dx), heading + 2), moves and swept corners alike, so one wrong entry of any
// heading shows.
TEST(spPFVDataTest, EveryHeadingIsTheFirstTwoTurned)
{
    spPFVData data;
    const spPFVCellData& moves = data.GetMoves();
    const int32_t first[2][7][3] = {
        {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, -1, 0}, {3, 1, 0}, {3, -1, 7}, {3, 1, 1}},
        {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {3, 2, 1}, {2, 3, 1}, {3, 2, 0}, {2, 3, 2}},
    };
    for (int32_t h = 0; h < 2; ++h)
        for (int32_t k = 0; k < 7; ++k)
        {
            SCOPED_TRACE(testing::Message() << "heading " << h << " move " << k);
            EXPECT_EQ(moves.GetMove(h, k).dx, first[h][k][0]);
            EXPECT_EQ(moves.GetMove(h, k).dy, first[h][k][1]);
            EXPECT_EQ(moves.GetMove(h, k).heading, first[h][k][2]);
        }
    // For example move 5 of heading 0, (3, -1) onto 7, becomes (1, 3) onto (7 + 2) % 8 = 1, which
    // must be move 5 of heading 2.
    auto turned = [](const spPFVCellData::Move& m) { return spPFVCellData::Move{-m.dy, m.dx, (m.heading + 2) % 8}; };
    // Running over all eight headings closes the circle: 6 and 7 turn back into 0 and 1, the two
    // listed above.
    for (int32_t h = 0; h < 8; ++h)
        for (int32_t k = 0; k < 14; ++k)
        {
            SCOPED_TRACE(testing::Message() << "heading " << h << " move " << k);
            const spPFVCellData::Move want = turned(moves.GetMove(h, k));
            const spPFVCellData::Move& got = moves.GetMove((h + 2) % 8, k);
            EXPECT_EQ(got.dx, want.dx);
            EXPECT_EQ(got.dy, want.dy);
            EXPECT_EQ(got.heading, want.heading);
        }

    // Swept corners of the turning moves 5, 6, 12 and 13 of headings 0 and 1, by vehicle length.
    const struct
    {
        uint32_t length;
        int32_t corners[2][4][2]; // {0, 0}: none
    } tables[] = {
        {5, {{{5, -1}, {5, 1}, {0, 0}, {0, 0}}, {{5, 3}, {3, 5}, {0, 0}, {0, 0}}}},
        {6, {{{6, -2}, {6, 2}, {1, -1}, {1, 1}}, {{6, 3}, {3, 6}, {2, 0}, {0, 2}}}},
        {7, {{{6, -2}, {6, 2}, {1, -1}, {1, 1}}, {{6, 3}, {3, 6}, {2, 0}, {0, 2}}}},
        {8, {{{8, -3}, {8, 3}, {2, -1}, {2, 1}}, {{8, 5}, {5, 8}, {4, 0}, {0, 4}}}},
        {20, {{{8, -3}, {8, 3}, {2, -1}, {2, 1}}, {{8, 5}, {5, 8}, {4, 0}, {0, 4}}}},
    };
    const int32_t turning[4] = {5, 6, 12, 13};
    Image image(20, 20);
    data.SetRaster(image.pixels);
    for (const auto& t : tables)
    {
        data.PrepareRasters(0, t.length);
        for (int32_t h = 0; h < 2; ++h)
            for (int32_t i = 0; i < 4; ++i)
            {
                SCOPED_TRACE(testing::Message() << "length " << t.length << " heading " << h << " move " << turning[i]);
                const bool swept = t.corners[h][i][0] != 0 || t.corners[h][i][1] != 0;
                EXPECT_EQ(moves.HasCorner(h, turning[i]), swept);
                // The displacement is read even where no corner is swept, so an absent corner must
                // hold (0, 0) and not a value left from the previous length.
                EXPECT_EQ(moves.GetCorner(h, turning[i]).dx, t.corners[h][i][0]);
                EXPECT_EQ(moves.GetCorner(h, turning[i]).dy, t.corners[h][i][1]);
            }
        for (int32_t h = 0; h < 8; ++h)
            for (int32_t k = 0; k < 14; ++k)
            {
                SCOPED_TRACE(testing::Message() << "length " << t.length << " heading " << h << " move " << k);
                const spPFVCellData::Move& c = moves.GetCorner(h, k);
                const spPFVCellData::Move& next = moves.GetCorner((h + 2) % 8, k);
                EXPECT_EQ(moves.HasCorner((h + 2) % 8, k), moves.HasCorner(h, k));
                EXPECT_EQ(next.dx, -c.dy);
                EXPECT_EQ(next.dy, c.dx);
            }
    }
}
} // namespace

// The rasters a vehicle plans on, prepared again after a few cells of the occupancy changed (vehicles
// that moved, a door that closed), are those of a preparation from scratch: near the changes, at
// the level's edges, for every vehicle size, and after changes far apart (the whole rasters again).
TEST(spPFVDataTest, RastersKeptAcrossRequestsEqualThoseMadeAfresh)
{
    const struct
    {
        uint32_t width, length;
    } sizes[] = {{0, 0}, {1, 3}, {3, 7}, {2, 12}};
    constexpr uint32_t kW = 96, kH = 80;
    uint32_t seed = 7;
    auto draw = [&seed](uint32_t n) {
        // A small generator with a fixed seed, so a failing round comes back on the next run.
        // Unsigned overflow wraps by definition, and the upper bits are used because the low bits
        // of such a generator repeat quickly. The result is 0 to n - 1, and n must not be 0.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(testing::Message() << "vehicle " << size.width << " x " << size.length);
        Image image(kW, kH);
        for (int32_t i = 0; i < 120; ++i)
            *image.pixels.Get(draw(kW), draw(kH)) = uint8_t(1 + draw(254));
        // Lives through all twelve rounds of one vehicle size, so from the second round on
        // PrepareImage starts from rasters that already hold the previous occupancy.
        spPFVData kept;
        for (int32_t round = 0; round < 12; ++round)
        {
            SCOPED_TRACE(round);
            // A vehicle leaves its cells and stands elsewhere: at the edges in some rounds, far
            // apart in others, none at all in one.
            const int32_t changes = round == 5 ? 0 : 1 + int32_t(draw(6));
            for (int32_t c = 0; c < changes; ++c)
            {
                // Rounds 1, 5 and 9 would put changes in the three leftmost or rightmost columns
                // by turns (0 to 2, or 93 to 95), though round 5 makes none; rounds 2, 6 and 10 do
                // the same with rows.
                const uint32_t x = round % 4 == 1 ? (c % 2 ? kW - 1 - draw(3) : draw(3)) : draw(kW);
                const uint32_t y = round % 4 == 2 ? (c % 2 ? kH - 1 - draw(3) : draw(3)) : draw(kH);
                const uint32_t run = round % 4 == 3 ? 1 : 1 + draw(4);
                // The run is cut at the right edge. A third of the cells are freed outright and
                // the others take any code, 0 and 255 included.
                for (uint32_t k = 0; k < run && x + k < kW; ++k)
                    *image.pixels.Get(x + k, y) = draw(3) ? uint8_t(draw(256)) : 0;
            }
            kept.PrepareImage(image.pixels, size.width, size.length);
            // The border is blocked in both objects, so the codes written here are still in the
            // kept rasters when the next round updates them; the comparison shows any that wrongly
            // remain.
            kept.BorderBlock();
            spPFVData fresh;
            fresh.SetRaster(image.pixels);
            fresh.PrepareRasters(size.width, size.length);
            fresh.BorderBlock();
            // Differences are counted and checked once a round, since one expectation for each of
            // the 96 x 80 x 9 = 69120 values would bury a failure in output.
            int32_t differ = 0;
            for (int32_t y = 0; y < int32_t(kH); ++y)
                for (int32_t x = 0; x < int32_t(kW); ++x)
                {
                    differ += kept.GetCellCode(x, y) != fresh.GetCellCode(x, y);
                    for (int32_t h = 0; h < 8; ++h)
                        differ += kept.GetStateCode(x, y, h) != fresh.GetStateCode(x, y, h);
                }
            EXPECT_EQ(differ, 0);
        }
    }
}
