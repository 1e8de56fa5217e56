/*
 * Checks a vehicle path search over grid cells and eight headings: its results, costs, iteration
 * budget and open list size. The fixture holds the raster, the planning data made from it and a
 * search that points at that data. A test paints the raster, passes it through the planning data,
 * resets the search, marks goal states and then calls Search or Run. Goals are marked again after
 * each Reset.
 */
#include "SIMU/SimuPath/spCostSet.h"
#include "SIMU/SimuPath/spPFV.h"
#include "SIMU/SimuPath/spPFVData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Planning data from a picture ('#' blocked, '.' free; rows from y = 0), sized 0 x 0 cells, border
// blocked, costs all 0 but blocked codes.
class spPFVTest : public ::testing::Test
{
protected:
    // The first row sets the width, so rows must not be empty and no row may be shorter than the
    // first.
    void Build(const std::vector<std::string>& rows, float backward = 2.0f, float penalty = 5.0f)
    {
        const uint32_t w = uint32_t(rows[0].size()), h = uint32_t(rows.size());
        ASSERT_TRUE(image.Resize(w, h));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                *image.Get(x, y) = rows[y][x] == '#' ? 254 : 0;
        Prepare(backward, penalty);
    }
    // Leaves the raster unprepared, so a test can still paint walls or heat into it before the
    // planning data is made.
    void Open(uint32_t w, uint32_t h)
    {
        ASSERT_TRUE(image.Resize(w, h));
        std::memset(image.GetData(), 0, size_t(w) * h);
    }
    void Prepare(float backward = 2.0f, float penalty = 5.0f)
    {
        data.SetRaster(image);
        data.PrepareRasters(0, 0);
        data.BorderBlock();
        data.SetCostTable(0, 0, spCostSet());
        // backward multiplies the length driven in reverse and penalty is added at a change of
        // direction: three cells back with 2 and 5 cost 3 * 2 + 5 = 11.
        data.SetCosts(backward, penalty);
        search.Reset();
    }
    void GoalAllHeadings(int32_t x, int32_t y)
    {
        for (int32_t h = 0; h < 8; ++h)
            search.SetGoalState(x, y, h);
    }
    // Every step of the path is a move of the move set, with its direction.
    void ExpectMoves(const std::vector<PFVPos>& path)
    {
        // Moves 0 to 6 of a heading are forward and 7 to 13 reverse. A step's direction is read
        // from the element it leaves, so the last element's direction is not checked here, and an
        // empty or one-element path passes.
        const spPFVCellData& moves = data.GetMoves();
        for (size_t i = 0; i + 1 < path.size(); ++i)
        {
            bool found = false;
            for (int32_t k = 0; k < 14 && !found; ++k)
            {
                const auto& m = moves.GetMove(path[i].heading, k);
                found = m.dx == path[i + 1].x - path[i].x && m.dy == path[i + 1].y - path[i].y &&
                        m.heading == path[i + 1].heading && (k < 7 ? 1 : -1) == path[i].direction;
            }
            EXPECT_TRUE(found) << "step " << i;
        }
    }

    mmArray2<uint8_t> image;
    spPFVData data;
    // Keeps a pointer to data, so it stays declared after it: members are built in order and
    // destroyed in reverse.
    spPFV search{&data};
};

TEST_F(spPFVTest, StartOnTheGoalCellFindsNothing)
{
    Open(10, 10);
    Prepare();
    GoalAllHeadings(6, 6);
    PFVPos found;
    uint32_t iterations = 0;
    EXPECT_EQ(search.Search(4, 4, 0, 4, 4, 2000, found, iterations), spPFV::FAILED);
}

TEST_F(spPFVTest, ABudgetedSearchResumesWhereItStopped)
{
    Open(40, 40);
    image.Get(20, 0)[0] = 0;
    for (uint32_t y = 5; y < 35; ++y)
        *image.Get(20, y) = 254; // a wall to drive round
    Prepare();
    GoalAllHeadings(30, 20);
    std::vector<PFVPos> whole;
    uint32_t used = 0;
    ASSERT_EQ(search.Run(whole, 10, 20, 0, 30, 20, 1000000, used), spPFV::FOUND);

    search.Reset();
    GoalAllHeadings(30, 20);
    std::vector<PFVPos> path;
    uint32_t iterations = 0, calls = 0, total = 0;
    int32_t result = spPFV::RUNNING;
    // A budget of 1 spreads the search over many calls. Nothing is reset between them, so the open
    // list carries the progress and the summed iterations must equal those of the unbroken run.
    // The cap on calls keeps a stuck search from looping for ever.
    for (; result == spPFV::RUNNING && calls < 100000; ++calls)
    {
        result = search.Run(path, 10, 20, 0, 30, 20, 1, iterations);
        total += iterations;
        if (result == spPFV::RUNNING)
        {
            EXPECT_EQ(iterations, 1u);
            EXPECT_GT(search.GetOpenCount(), 0u) << "the open list waits for the next call";
        }
    }
    ASSERT_EQ(result, spPFV::FOUND);
    EXPECT_EQ(total, used) << "one search, spread over the calls";
    ASSERT_EQ(path.size(), whole.size());
    for (size_t i = 0; i < path.size(); ++i)
    {
        EXPECT_EQ(path[i].x, whole[i].x);
        EXPECT_EQ(path[i].y, whole[i].y);
        EXPECT_EQ(path[i].heading, whole[i].heading);
    }
    EXPECT_EQ(path.front().x, 10);
    EXPECT_EQ(path.front().y, 20);
    EXPECT_EQ(path.back().x, 30);
    EXPECT_EQ(path.back().y, 20);
    ExpectMoves(path);
    for (const PFVPos& s : path)
        EXPECT_FALSE(s.x == 20 && s.y >= 5 && s.y < 35) << "through the wall at " << s.y;
    EXPECT_EQ(search.GetOpenCount(), 0u);
}

TEST_F(spPFVTest, AGoalReachedOnlyInReversePaysForIt)
{
    // A dead end: the vehicle faces the wall and can only back out.
    Build({
        "####################",
        "####################",
        "####################",
        "#..........#########",
        "####################",
        "####################",
    });
    // The start at (10, 3) faces the wall at x = 11, and the goal keeps heading 0. The start
    // counts as driving forward, which is why the first reverse move already pays the penalty.
    search.SetGoalState(7, 3, 0);
    std::vector<PFVPos> path;
    uint32_t iterations = 0;
    ASSERT_EQ(search.Run(path, 10, 3, 0, 7, 3, 2000, iterations), spPFV::FOUND);
    EXPECT_FLOAT_EQ(search.GetBestCost(7, 3, 0), 3.0f * 2.0f + 5.0f) << "reverse length and one change of direction";
    ASSERT_GE(path.size(), 2u);
    for (const PFVPos& s : path)
        EXPECT_EQ(s.direction, -1);
    ExpectMoves(path);
}

TEST_F(spPFVTest, DirectionChangesArePaidEachTime)
{
    // Forward into the bay, then back out along the other arm: one change to reverse.
    Build({
        "##########",
        "#........#",
        "##########",
    }, 1.0f, 10.0f);
    search.SetGoalState(2, 1, 0);
    std::vector<PFVPos> path;
    uint32_t iterations = 0;
    ASSERT_EQ(search.Run(path, 5, 1, 0, 2, 1, 2000, iterations), spPFV::FOUND);
    EXPECT_FLOAT_EQ(search.GetBestCost(2, 1, 0), 3.0f + 10.0f);
    search.Reset();
    search.SetGoalState(8, 1, 0); // the border: never entered
    search.SetGoalState(7, 1, 0);
    ASSERT_EQ(search.Run(path, 2, 1, 0, 7, 1, 2000, iterations), spPFV::FOUND);
    EXPECT_FLOAT_EQ(search.GetBestCost(7, 1, 0), 5.0f) << "forward from the start: no penalty";
}

// A move pays for every cell it passes: the cells of its prefix moves, the end cell of its prefix
// once more at its new heading when it turns, and the corner a long vehicle sweeps while turning.
// One expansion of the start (5, 5) facing +x, near a heat cell that costs 7.
TEST_F(spPFVTest, AMoveIsCostedAlongTheCellsItPasses)
{
    const float turn = std::sqrt(10.0f) + 0.05f; // moves 5 and 6 of heading 0: (3, -1) and (3, 1), turning
    // Each case heats one cell and gives the expected cost of one state reached from the start.
    // For the move to (8, 4) at heading 7 with heat at (7, 5), the length sqrt(9 + 1) + 0.05 =
    // 3.212 gains 7 twice, as (7, 5) counts at the old and the new heading: 17.212.
    const struct
    {
        const char* what;
        int32_t heatX, heatY;
        uint32_t length;
        int32_t x, y, heading;
        float cost;
    } cases[] = {
        {"the heat cell itself", 6, 5, 0, 6, 5, 0, 1.0f + 7.0f},
        {"over it with a two-cell move", 6, 5, 0, 7, 5, 0, 2.0f + 7.0f},
        {"over it with a three-cell move", 6, 5, 0, 8, 5, 0, 3.0f + 7.0f},
        {"a straight move off the line past it", 7, 5, 0, 8, 4, 0, std::sqrt(10.0f) + 7.0f},
        {"a turning move past it: again at the new heading", 7, 5, 0, 8, 4, 7, turn + 14.0f},
        {"the other turning move", 7, 5, 0, 8, 6, 1, turn + 14.0f},
        {"a swept corner on heat", 10, 4, 5, 8, 4, 7, turn + 7.0f},
        {"a swept corner away from it", 10, 4, 5, 8, 6, 1, turn},
    };
    spCostSet costs;
    costs.costs = {spCost{0x04, 7.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Open(20, 20);
        *image.Get(uint32_t(c.heatX), uint32_t(c.heatY)) = 160;
        data.SetRaster(image);
        data.PrepareRasters(0, c.length);
        data.BorderBlock();
        data.SetCostTable(0, c.length, costs);
        data.SetCosts(2.0f, 5.0f);
        search.Reset();
        GoalAllHeadings(15, 15);
        PFVPos found;
        uint32_t iterations = 0;
        // One iteration expands just the start. The goal at (15, 15) is beyond any single move, so
        // the result is RUNNING and the costs of the start's successors can be read.
        ASSERT_EQ(search.Search(5, 5, 0, 15, 15, 1, found, iterations), spPFV::RUNNING);
        EXPECT_NEAR(search.GetBestCost(c.x, c.y, c.heading), c.cost, 1e-4f);
    }
}

TEST_F(spPFVTest, BlockedGoalsExhaustTheOpenList)
{
    Build({
        "############",
        "#..........#",
        "#......#...#",
        "#..........#",
        "############",
    });
    // (7, 2) is itself a blocked cell, so no mark can be reached. More than one iteration shows
    // that free cells were explored before the search gave up.
    GoalAllHeadings(7, 2);
    std::vector<PFVPos> path;
    uint32_t iterations = 0;
    EXPECT_EQ(search.Run(path, 2, 2, 0, 7, 2, 100000, iterations), spPFV::FAILED);
    EXPECT_GT(iterations, 1u);
    EXPECT_EQ(search.GetOpenCount(), 0u);
    EXPECT_TRUE(path.empty());
}

TEST_F(spPFVTest, TheOpenListGrowsAndAFailedGrowthEndsTheSearch)
{
    Open(40, 40);
    Prepare();
    search.SetInitialCapacity(16);
    search.Reset();
    GoalAllHeadings(30, 30);
    std::vector<PFVPos> path;
    uint32_t iterations = 0;
    EXPECT_EQ(search.Run(path, 5, 5, 0, 30, 30, 10000000, iterations), spPFV::FOUND);
    EXPECT_GT(search.GetOpenCapacity(), 16u) << "the list doubled";
    const size_t length = path.size();

    search.Reset();
    GoalAllHeadings(30, 30);
    // With the limit equal to the starting size, growth is refused. The search then ends as
    // FAILED, empties its open list and clears the path that the run before left in the caller's
    // vector.
    search.SetCapacityLimit(16);
    EXPECT_EQ(search.Run(path, 5, 5, 0, 30, 30, 10000000, iterations), spPFV::FAILED);
    EXPECT_EQ(search.GetOpenCapacity(), 16u);
    EXPECT_EQ(search.GetOpenCount(), 0u) << "the search is over";
    EXPECT_TRUE(path.empty());

    // Zero lifts the limit and brings back INITIAL_CAPACITY, which holds this search without
    // growing.
    search.SetCapacityLimit(0);
    search.SetInitialCapacity(0);
    search.Reset();
    GoalAllHeadings(30, 30);
    EXPECT_EQ(search.Run(path, 5, 5, 0, 30, 30, 10000000, iterations), spPFV::FOUND);
    EXPECT_EQ(path.size(), length) << "the same search at the full size";
    EXPECT_EQ(search.GetOpenCapacity(), spPFV::INITIAL_CAPACITY);
}
} // namespace
