#include "SIMU/SimuPath/spCellAStar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <vector>

namespace
{
TEST(spCellAStar, StepsCostMoreAcrossACornerThanAcrossASide)
{
    EXPECT_EQ(spCellAStar::s_GetStepCost(1, 1), 0.0f); // nothing before the start-up fills it
    spCellAStar::s_InitStatic();
    const struct
    {
        int32_t dx;
        int32_t dy;
        float cost;
    } cases[] = {
        {-1, -1, 1.14f}, {0, -1, 1.0f}, {1, -1, 1.14f}, {-1, 0, 1.0f}, {0, 0, 0.0f},
        {1, 0, 1.0f},    {-1, 1, 1.14f}, {0, 1, 1.0f},  {1, 1, 1.14f},
        {2, 0, 0.0f},    {0, -2, 0.0f}, // not a neighbour
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(spCellAStar::s_GetStepCost(c.dx, c.dy), c.cost);
    }
}
} // namespace

#include "SIMU/SimuPath/spCellAStarData.h"
#include "spPathTestSupport.h"

namespace
{
class spCellSearchTest : public spPathFixture
{
protected:
    // The search over the level with a walker's cost set; every sector of the level allowed.
    void Start(const std::vector<std::string>& rows, const std::vector<ClassValue>& costs = {})
    {
        BuildLevel(rows);
        StartManager();
        spCellAStar::s_InitStatic(); // the step costs, as the game's start-up fills them
        walker = MakeWalker(sbENTITY_FIREMAN, costs);
        data = std::make_unique<spCellAStarData>(grid.get(), &grid->GetSectorManager());
        search = std::make_unique<spCellAStar>(data.get());
        request.kind = spKIND_PERSON;
        request.costSet = &walker->GetCostSet();
        for (uint32_t s = 1; s < 36; ++s)
            request.sectors.push_back(s);
    }
    // A search for a whole request (its goal is the leg's goal), unless Leg() named another goal.
    std::vector<std::pair<int32_t, int32_t>> Find(int32_t sx, int32_t sy, int32_t gx, int32_t gy)
    {
        request.legGoalX = gx;
        request.legGoalY = gy;
        if (!legOnly)
        {
            request.goalX = gx;
            request.goalY = gy;
        }
        kxVector<spCellNode> cells;
        search->Search(cells, sx, sy, gx, gy, request);
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const spCellNode& c : cells)
            out.emplace_back(c.x, c.y);
        return out;
    }
    using Cells = std::vector<std::pair<int32_t, int32_t>>;

    spCoPath* walker = nullptr;
    std::unique_ptr<spCellAStarData> data;
    std::unique_ptr<spCellAStar> search;
    spDataPath request;
    bool legOnly = false; // Find keeps the request's goal: the search is one leg of a longer route
};
} // namespace

TEST_F(spCellSearchTest, StartEqualToGoalIsOneCell)
{
    Start({"111", "111"});
    EXPECT_EQ(Find(1, 1, 1, 1), Cells({{1, 1}}));
}

TEST_F(spCellSearchTest, StepsCostTheirTableValueTimesTheDearestLayerLeft)
{
    Start({"111", "111", "111"}, {{"PATH", "Classic_HEAT", "5"}, {"PATH", "Classic_SMOKE", "2"}});
    EXPECT_FLOAT_EQ(search->StepCost(1, 1, 2, 2, request), 1.14f);
    EXPECT_FLOAT_EQ(search->StepCost(1, 1, 2, 1, request), 1.0f);
    grid->SetCellFlag(1, 1, sbCELL_FIRE_ZONE_2 | sbCELL_FIRE_ZONE_4, nullptr);
    EXPECT_FLOAT_EQ(search->StepCost(1, 1, 2, 1, request), 5.0f) << "leaving a cell of cost 5";
    EXPECT_FLOAT_EQ(search->StepCost(1, 1, 2, 2, request), 5.7f);
    EXPECT_FLOAT_EQ(search->StepCost(2, 1, 1, 1, request), 1.0f) << "entering it costs nothing more";
    EXPECT_EQ(search->StepCost(2, 1, 3, 1, request), spCellAStar::BLOCKED) << "outside the grid";
}

TEST_F(spCellSearchTest, ADiagonalBeatsTwoSidesButNotTwoDiagonals)
{
    Start({"111", "111"});
    EXPECT_EQ(Find(0, 0, 1, 1), Cells({{0, 0}, {1, 1}}));
    EXPECT_EQ(Find(0, 0, 2, 0).size(), 3u) << "two sides (2.0) rather than two diagonals (2.28)";
    EXPECT_EQ(Find(0, 0, 2, 0)[1], std::make_pair(1, 0));
}

TEST_F(spCellSearchTest, ForbiddenCellsAreOnlyEnteredAsTheGoal)
{
    Start({"11111", "11111", "11111"}, {{"PATH", "Classic_FIRE", "-1"}});
    for (int32_t y = 0; y < 2; ++y)
        grid->SetCellFlag(2, y, sbCELL_FIRE_ZONE_1, nullptr);
    const Cells around = Find(0, 0, 4, 0);
    ASSERT_FALSE(around.empty());
    for (const auto& c : around)
        EXPECT_FALSE(c.first == 2 && c.second < 2) << c.first << "," << c.second;
    EXPECT_EQ(Find(0, 0, 2, 0).back(), std::make_pair(2, 0)) << "a forbidden goal is reached";
    grid->SetCellFlag(2, 2, sbCELL_FIRE_ZONE_1, nullptr);
    EXPECT_TRUE(Find(0, 0, 4, 0).empty()) << "the wall of fire closes the way";
}

// A leg that ends short of the request's goal gets no exemption: its end cell must be open to the
// walker like any other, so a burning or closed leg end fails the leg.
TEST_F(spCellSearchTest, OnlyTheRequestsGoalNotALegsEndIsExempt)
{
    const struct
    {
        const char* what;
        bool burning;     // the leg's end cell burns (a fireman's class forbids fire)
        bool closed;      // no passage leads into the leg's end cell
        bool endIsGoal;   // the leg's end is the request's goal
        bool found;
    } cases[] = {
        {"an open leg end", false, false, false, true},
        {"a burning leg end", true, false, false, false},
        {"a burning request goal", true, false, true, true},
        {"a closed leg end", false, true, false, false},
        {"a closed request goal", false, true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Start({"11122", "11122"}, {{"PATH", "Classic_FIRE", "-1"}});
        if (c.burning)
            grid->SetCellFlag(2, 0, sbCELL_FIRE_ZONE_1, nullptr);
        if (c.closed)
        {
            auto& masks = grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE)->GetPassageMasks();
            const auto& codes = grid->GetSectorManager().GetNeighbourDirections();
            for (int32_t dx = -1; dx <= 1; ++dx)
                for (int32_t dy = -1; dy <= 1; ++dy)
                {
                    const int32_t x = 2 - dx, y = 0 - dy; // the neighbour from which (2, 0) is entered
                    if ((dx || dy) && x >= 0 && y >= 0 && y < 2)
                        masks[size_t(x)][size_t(y)] &= uint8_t(~(1u << codes[dx + 1][dy + 1]));
                }
        }
        request.goalX = c.endIsGoal ? 2 : 4;
        request.goalY = 0;
        legOnly = true;
        const Cells cells = Find(0, 0, 2, 0);
        EXPECT_EQ(!cells.empty(), c.found);
        if (!cells.empty())
        {
            EXPECT_EQ(cells.back(), std::make_pair(2, 0));
        }
        legOnly = false;
        search.reset();
        data.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(spCellSearchTest, TheSearchStaysInTheRoutesSectorsAndOpenPassages)
{
    Start({"11122", "11122", "33322"});
    request.sectors = {1, 2};
    const Cells cells = Find(0, 0, 4, 2);
    ASSERT_FALSE(cells.empty());
    for (const auto& c : cells)
        EXPECT_NE(grid->GetCell(c.first, c.second)->humanSector, 3);
    request.sectors = {1};
    EXPECT_TRUE(Find(0, 0, 4, 2).empty()) << "sector 2 is off the route";
    request.sectors = {1, 2};
    sbSectorGroupInfo* people = grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE);
    for (int32_t y = 0; y < 3; ++y)
        people->GetPassageMasks()[2][size_t(y)] = 0; // nothing leaves column 2
    EXPECT_TRUE(Find(0, 0, 4, 0).empty());
    EXPECT_EQ(Find(1, 0, 2, 0).size(), 2u) << "into column 2 as the goal";
}

#include "SIMU/SimuPath/spAStarRecord.h"

namespace
{
using RecordCells = std::vector<std::tuple<int32_t, int32_t, int32_t>>;
RecordCells Listed(const kxVector<spAStarRecordCell>& cells)
{
    RecordCells out;
    for (const spAStarRecordCell& c : cells)
        out.emplace_back(c.x, c.y, c.value);
    return out;
}
} // namespace

// A recorded search finds the cells an unrecorded one finds, keeps at most its last 50 iterations
// and its result, and is complete however it ends.
TEST_F(spCellSearchTest, ARecordedSearchFindsTheSameCellsAndKeepsItsLastIterations)
{
    Start({"111111111111",
           "1111.1111111",
           "1111.1111111",
           "1111.1111111",
           "111111111111"});
    const struct
    {
        int32_t sx, sy, gx, gy;
        bool found;
    } cases[] = {
        {0, 0, 1, 0, true},   // one expansion
        {0, 2, 9, 2, true},   // round the wall
        {0, 2, 4, 2, false},  // the wall cell has no sector: the whole level is searched
        {-1, 0, 3, 0, false}, // a start outside the grid: nothing searched
    };
    spAStarRecord record;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << " to " << c.gx << "," << c.gy);
        const Cells plain = Find(c.sx, c.sy, c.gx, c.gy);
        request.legGoalX = c.gx;
        request.legGoalY = c.gy;
        kxVector<spCellNode> cells;
        search->Search(cells, c.sx, c.sy, c.gx, c.gy, request, &record);
        Cells recorded;
        for (const spCellNode& n : cells)
            recorded.emplace_back(n.x, n.y);
        EXPECT_EQ(recorded, plain);
        EXPECT_EQ(!plain.empty(), c.found);
        EXPECT_TRUE(record.IsComplete());
        ASSERT_EQ(record.GetResult().size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i)
            EXPECT_EQ(std::make_pair(record.GetResult()[i].x, record.GetResult()[i].y), plain[i]);
        EXPECT_LE(record.GetIterationCount(), spAStarRecord::ITERATIONS);
        if (c.sx < 0)
        {
            EXPECT_EQ(record.GetIterationCount(), 0u);
        }
        else if (!c.found)
        {
            EXPECT_EQ(record.GetIterationCount(), spAStarRecord::ITERATIONS) << "more than 50 expansions";
        }
    }

    // The one expansion of the first case: the start (reached by direction 0), then its neighbours in
    // the order explored, those outside the grid marked blocked.
    request.legGoalX = 1;
    request.legGoalY = 0;
    kxVector<spCellNode> cells;
    search->Search(cells, 0, 0, 1, 0, request, &record);
    ASSERT_EQ(record.GetIterationCount(), 1u) << "a new search starts a new record";
    const int32_t B = spAStarRecord::BLOCKED;
    EXPECT_EQ(Listed(record.GetIteration(0)), RecordCells({{0, 0, 0},
                                                            {1, 0, 1},
                                                            {1, 1, 2},
                                                            {0, 1, 3},
                                                            {-1, 1, B},
                                                            {-1, 0, B},
                                                            {-1, -1, B},
                                                            {0, -1, B},
                                                            {1, -1, B}}));

    // Round the wall: the wall's cells are met as blocked neighbours, and the kept iterations run
    // oldest first with the last one expanding a neighbour of the goal.
    request.legGoalX = 9;
    request.legGoalY = 2;
    search->Search(cells, 0, 2, 9, 2, request, &record);
    ASSERT_GT(record.GetIterationCount(), 0u);
    const spAStarRecordCell& last = record.GetIteration(record.GetIterationCount() - 1)[0];
    EXPECT_LE(std::abs(last.x - 9), 1);
    EXPECT_LE(std::abs(last.y - 2), 1);
}
