// A grid file carries the sectors the people's routes are built from: once read, the path manager's
// route graph follows them. The disabled case writes such files as seeds of the grid file's fuzz
// target (tests/fuzz/fuzzGridFile.cpp) into the folder named by BRIGADE_GRID_CORPUS_DIR; from the
// repository's root:
//   BRIGADE_GRID_CORPUS_DIR=$PWD/tests/fuzz/corpus/grid build/<dir>/tests/APPLI/AppliWorld/test_awdAppliWorld
//   --gtest_also_run_disabled_tests --gtest_filter='awdGridRoutes.DISABLED_WriteTheSeeds'
#include "APPLI/AppliWorld/awdGridFile.h"
#include "tests/SIMU/SimuPath/spPathTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
class awdGridRoutes : public spPathFixture
{
protected:
    // Three rooms of a 12 x 10 grid (two doorways between 1 and 2, one between 2 and 3) and a roof,
    // sector 4, with a grappling anchor above room 3.
    void BuildRooms()
    {
        BuildLevel({"............",
                    ".11112222...",
                    ".11112222...",
                    ".111.2222...",
                    ".11112222...",
                    ".....2222...",
                    ".....22233..",
                    "..4444..33..",
                    "..4444..33..",
                    "............"});
        for (int32_t x = 2; x < 6; ++x)
            for (int32_t y = 7; y < 9; ++y)
                grid->GetCell(x, y)->height = 500.0f;
        grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE)->GetGrapplingCells().push_back(mmPnt2<int32_t>(5, 8));
    }
    std::vector<uint8_t> GridFile(uint32_t mutedA, uint32_t mutedB)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        awdGridFile::MutedNode muted;
        muted.a = mutedA;
        muted.b = mutedB;
        EXPECT_TRUE(awdGridFile::Save(kxString("rooms.grid"), &out, *grid, nullptr, muted));
        return Bytes(out);
    }
};
} // namespace

TEST_F(awdGridRoutes, TheRouteGraphFollowsTheSectorsOfTheGridFileRead)
{
    BuildRooms();
    const std::vector<uint8_t> file = GridFile(0, 0);
    grid = std::make_unique<sbGridManager>(); // a fresh level of the same size
    ASSERT_TRUE(grid->Init(12, 10));
    StartManager();
    EXPECT_FALSE(manager->GetSectorRouteCalculator().HasGraph());
    kxStreamBin in;
    ForReading(in, file);
    awdGridFile::MutedNode muted;
    bool hasMuted = false;
    ASSERT_TRUE(awdGridFile::Load(kxString("rooms.grid"), &in, *grid, manager.get(), &muted, &hasMuted));
    EXPECT_TRUE(manager->GetSectorRouteCalculator().HasGraph());
    EXPECT_EQ(manager->GetSectorRouteCalculator().GetStrapCount(), 1u) << "the roof's grappling anchor";

    spCoPath* walker = MakeWalker();
    Request(walker, 1, 1, spCentre(9, 8));
    ASSERT_EQ(walker->GetPathState(), spPATH_LIVE);
    EXPECT_EQ(walker->GetDataPath()->sectors, kxVector<uint32_t>({1, 2, 3, 4})) << "and the roof beside room 2";
    Walk(walker);
    EXPECT_EQ(walker->GetPathState(), spPATH_FINISHED);
    EXPECT_EQ(walker->GetPosition().x, 950.0f);
}

TEST_F(awdGridRoutes, DISABLED_WriteTheSeeds)
{
    const char* dir = std::getenv("BRIGADE_GRID_CORPUS_DIR");
    ASSERT_NE(dir, nullptr);
    BuildRooms();
    StartManager();
    for (const auto& [name, a, b] : {std::tuple<const char*, uint32_t, uint32_t>{"rooms_v18.grid", 0, 0},
                                     {"rooms_muted_v18.grid", 2, 1}})
    {
        const std::vector<uint8_t> file = GridFile(a, b);
        std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
}
