#include "SIMU/SimuPath/spCellRouteCalculator.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "spPathTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class spLegTest : public spPathFixture
{
protected:
    spCellRouteCalculator& Legs() { return manager->GetCalculator()->GetCellRoutes(); }
    // The first cell of the walker's path, as its first step asks for it.
    int32_t First(spCoPath* walker, int32_t& code)
    {
        spCellNode cell;
        return Legs().NextCell(walker, code, cell);
    }
};
} // namespace

TEST_F(spLegTest, ALongRouteIsWalkedInLegsOfTenPortals)
{
    BuildLevel({"123456789abcdefghijklmnopq"}); // 26 sectors of one cell, 25 portals
    StartManager();
    spCoPath* walker = MakeWalker();
    Request(walker, 0, 0, spCentre(25, 0));
    ASSERT_EQ(walker->GetPathState(), spPATH_LIVE);
    spDataPath* data = walker->GetDataPath();
    ASSERT_EQ(data->route.size(), 27u);

    std::vector<int32_t> cursors;
    std::vector<int32_t> legEnds;
    int32_t lastCursor = -1;
    for (int32_t i = 0; i < 2000 && walker->GetPathState() == spPATH_LIVE; ++i)
    {
        const cglSFrameInfo step = Step();
        manager->Update(&step);
        if (walker->GetDataPath() && data->routeCursor != lastCursor)
        {
            lastCursor = data->routeCursor;
            cursors.push_back(lastCursor);
            legEnds.push_back(data->legGoalX);
        }
    }
    EXPECT_EQ(walker->GetPathState(), spPATH_FINISHED);
    // Ten portals ahead: the leg runs to portal 10's near cell and the next one starts one route
    // node before that leg's end.
    EXPECT_EQ(cursors, std::vector<int32_t>({10, 19, 26}));
    EXPECT_EQ(legEnds, std::vector<int32_t>({10, 19, 25}));
}

TEST_F(spLegTest, ALongLegIsRecomputedAfterThreeQuartersOfIt)
{
    BuildLevel({std::string(100, '1')});
    StartManager();
    spCoPath* walker = MakeWalker();
    Request(walker, 0, 0, spCentre(99, 0));
    int32_t code = -1;
    EXPECT_EQ(First(walker, code), 2);
    EXPECT_EQ(code, spNEXT_CELL);
    spDataPath* data = walker->GetDataPath();
    ASSERT_EQ(data->leg.size(), 100u);
    EXPECT_EQ(data->replanIndex, 75);

    walker->SetPathPosition(spCentre(75, 0)); // the walker has reached cell 75
    data->cellCursor = 76;
    spCellNode cell;
    Legs().NextCell(walker, code, cell);
    EXPECT_EQ(data->leg.size(), 25u) << "a new leg from cell 75";
    EXPECT_EQ(data->leg.front().x, 75);
    EXPECT_EQ(cell.x, 76);
    EXPECT_EQ(data->replanIndex, 24) << "a leg of 40 cells or fewer runs to its end";
}

TEST_F(spLegTest, AWalkerInItsGoalCellGetsAOneCellLeg)
{
    BuildLevel({"11", "11"});
    StartManager();
    spCoPath* walker = MakeWalker();
    Request(walker, 1, 1, mmPnt3<float>(160.0f, 140.0f, 0.0f));
    int32_t code = -1;
    EXPECT_EQ(Legs().ComputeLeg(walker, 1, 1, code), 1);
    EXPECT_EQ(code, spNEXT_ARRIVED);
    EXPECT_EQ(walker->GetDataPath()->leg.size(), 1u);
    EXPECT_TRUE(walker->GetDataPath()->goalReached);
}

TEST_F(spLegTest, ALegThatCannotBeFoundFailsTheWalk)
{
    BuildLevel({"1111"});
    StartManager();
    spCoPath* walker = MakeWalker();
    Request(walker, 0, 0, spCentre(3, 0));
    sbSectorGroupInfo* people = grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE);
    people->GetPassageMasks()[1][0] = 0; // a wall appeared after the route was found
    people->GetPassageMasks()[2][0] = 0;
    Walk(walker, 50);
    EXPECT_EQ(walker->GetPathState(), spPATH_FAILED);
}

// A fireman may not enter fire; only the request's own goal may be entered whatever it holds. The
// portal cell that ends his first leg (ten portals ahead) burns: that leg, and so the walk, fails,
// though a way round the burning cell exists (the corridor is two cells wide).
TEST_F(spLegTest, ALegEndingInABurningPortalCellFailsTheWalk)
{
    int32_t legEndX = -1, legEndY = -1; // the first leg's end, from the walk without fire
    for (const bool burning : {false, true})
    {
        SCOPED_TRACE(burning ? "burning" : "clear");
        BuildLevel({"123456789abcdefghijklmnopq", "123456789abcdefghijklmnopq"});
        StartManager();
        spCoPath* walker = MakeWalker(sbENTITY_FIREMAN, {{"PATH", "Classic_FIRE", "-1"}});
        if (burning)
            grid->SetCellFlag(legEndX, legEndY, sbCELL_FIRE_ZONE_1, nullptr);
        Request(walker, 0, 0, spCentre(25, 0));
        bool inFire = false;
        for (int32_t i = 0; i < 2000 && walker->GetPathState() == spPATH_LIVE; ++i)
        {
            const cglSFrameInfo step = Step();
            manager->Update(&step);
            const mmPnt3<float> at = walker->GetPathPosition();
            inFire = inFire || (burning && int32_t(at.x / 100.0f) == legEndX && int32_t(at.y / 100.0f) == legEndY);
            if (!burning && legEndX < 0 && walker->GetDataPath() && !walker->GetDataPath()->leg.empty())
            {
                legEndX = walker->GetDataPath()->legGoalX;
                legEndY = walker->GetDataPath()->legGoalY;
            }
        }
        if (!burning)
        {
            ASSERT_EQ(walker->GetPathState(), spPATH_FINISHED);
            ASSERT_EQ(legEndX, 10) << "ten portals ahead";
        }
        else
        {
            EXPECT_EQ(walker->GetPathState(), spPATH_FAILED);
        }
        EXPECT_FALSE(inFire);
        TearDown();
        SetUp();
    }
}

// The path manager's recording of the cell searches changes no walk: the same request walks through
// the same positions with it on and off; off, no walker gets a record; on, the walker's record holds
// its last leg's search, complete; a level's release ends the recording.
TEST_F(spLegTest, RecordingTheSearchesChangesNoWalk)
{
    const auto walk = [this](bool recording) -> std::vector<mmPnt3<float>> {
        BuildLevel({"1111.1111",
                    "1111.1111",
                    "1111.1111",
                    "111122222",
                    "111122222"});
        StartManager();
        EXPECT_FALSE(manager->IsAStarRecording()) << "off at start";
        manager->SetAStarRecording(recording);
        spCoPath* walker = MakeWalker();
        Request(walker, 0, 0, spCentre(8, 0));
        EXPECT_EQ(walker->GetPathState(), spPATH_LIVE);
        std::vector<mmPnt3<float>> positions;
        for (int32_t i = 0; i < 3000 && walker->GetPathState() == spPATH_LIVE; ++i)
        {
            const cglSFrameInfo step = Step();
            manager->Update(&step);
            positions.push_back(walker->GetPathPosition());
        }
        const spAStarRecord* record = walker->GetAStarRecord();
        if (!recording)
        {
            EXPECT_EQ(record, nullptr);
        }
        else if (record)
        {
            EXPECT_TRUE(record->IsComplete());
            EXPECT_GT(record->GetIterationCount(), 0u);
            EXPECT_FALSE(record->GetResult().empty());
            if (!record->GetResult().empty())
            {
                EXPECT_EQ(record->GetResult().back().x, 8);
                EXPECT_EQ(record->GetResult().back().y, 0);
            }
        }
        else
            ADD_FAILURE() << "no record while recording";
        manager->LevelRelease(0);
        EXPECT_FALSE(manager->IsAStarRecording());
        EXPECT_TRUE(manager->LevelCreate(0, nullptr, grid.get()));
        return positions;
    };
    const std::vector<mmPnt3<float>> plain = walk(false);
    TearDown();
    SetUp();
    const std::vector<mmPnt3<float>> recorded = walk(true);
    ASSERT_GT(plain.size(), 10u);
    EXPECT_EQ(plain.back().x, spCentre(8, 0).x) << "arrived";
    ASSERT_EQ(plain.size(), recorded.size());
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_TRUE(plain[i].x == recorded[i].x && plain[i].y == recorded[i].y && plain[i].z == recorded[i].z)
            << "step " << i;
}
