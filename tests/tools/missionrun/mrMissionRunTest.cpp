// The demo mission (its level's fire, smoke and wind, its station's truck arriving with its crew, and
// a burning block added by the run) played headless for 10 000 fixed steps must give the same desynchronisation dump at
// every step, whatever else differs between two peers: the run in the process, the frame rate, a save
// and load in the middle, where the objects lie in memory. And a dump must tell runs apart: a run
// whose orders differ at one step diverges there or later, never before.
//
// The reference run (25 frames a second, the default orders, saved after step 5 000) is made once per
// process and compared with the others.
#include "tools/missionrun/mrMissionRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int32_t STEPS = 10000;
constexpr int32_t SAVE_STEP = 5000;
constexpr int32_t FRAME_RATE_STEPS = 2000; // the frame-rate cases stop here: they run more frames a step

class mrMissionRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = mrPrepareWorkFolder(BRIGADE_DATA_FOLDER);
        ASSERT_FALSE(s_folder.empty());
        mrOptions options = Options(STEPS);
        options.saveAt = SAVE_STEP;
        options.saveName = "reference";
        s_reference = mrRunMission(options);
    }
    static void TearDownTestSuite()
    {
        mrRemoveWorkFolder(s_folder);
        s_folder.clear();
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_reference.ok) << s_reference.error;
        ASSERT_EQ(s_reference.dumps.size(), size_t(STEPS));
    }

    static mrOptions Options(int32_t steps)
    {
        mrOptions options;
        options.workFolder = s_folder;
        options.steps = steps;
        return options;
    }
    // The reference's dumps from step first to step last, both included (steps count from 1).
    static std::vector<mrStepDump> Reference(int32_t first, int32_t last)
    {
        return std::vector<mrStepDump>(s_reference.dumps.begin() + (first - 1), s_reference.dumps.begin() + last);
    }
    static std::string Divergence(const std::vector<mrStepDump>& a, const std::vector<mrStepDump>& b)
    {
        std::string block;
        const int32_t step = mrFirstDivergence(a, b, &block);
        return step < 0 ? "" : "first differs at step " + std::to_string(step) + ", block " + block;
    }
    static std::vector<char> ReadFile(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static std::string s_folder;
    static mrResult s_reference;
};
std::string mrMissionRun::s_folder;
mrResult mrMissionRun::s_reference;

// The save game's wall-clock fields, each overwritten with zeros before two saves are compared:
// - the summary's date and time (five u16: year, month, day, hour, minute), which the load page shows
//   and which is the moment of saving.
// The scheduler's real time is stored too, but a run's frames are timed by its own clock, so it is
// compared like the rest. The offsets are found by walking the header (strings: u32 length with the
// terminator, then the bytes): kind, version, game version, the loading step count (u32), then the
// summary: BEGIN tag (u32), version (u8), title (string), the date.
void BlankWallClock(std::vector<char>& save)
{
    size_t at = 0;
    auto skipString = [&] {
        uint32_t length = 0;
        ASSERT_LE(at + 4, save.size());
        std::memcpy(&length, save.data() + at, 4);
        at += 4 + length;
    };
    for (int i = 0; i < 3; ++i)
        skipString();
    at += 4 + 4 + 1;
    skipString();
    ASSERT_LE(at + 10, save.size());
    std::fill(save.begin() + long(at), save.begin() + long(at + 10), '\0');
}
} // namespace

TEST_F(mrMissionRun, TwoRunsInOneProcessGiveEqualListsWhileTheFireBurnsSpreadsAndIsFought)
{
    const mrResult second = mrRunMission(Options(STEPS));
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(Divergence(s_reference.dumps, second.dumps), "");
    EXPECT_EQ(second.finalState, s_reference.finalState);

    // What the lists cover: the fire spread from its lit column, still burned halfway through, and the
    // firemen fought it with their hoses.
    int32_t most = 0;
    for (const mrStepDump& dump : s_reference.dumps)
        most = std::max(most, dump.burning);
    EXPECT_GT(most, s_reference.dumps.front().burning);
    EXPECT_GT(s_reference.dumps[SAVE_STEP - 1].burning, 0);
    EXPECT_GT(s_reference.reserveUsed, 100.0f);

    // The level's own fire burns at the start and the demo's crew, out of its truck, puts it out
    // within 500 steps (left alone it burns for about a thousand).
    EXPECT_GT(s_reference.dumps.front().levelFire, 0.0f);
    const auto out = std::find_if(s_reference.dumps.begin(), s_reference.dumps.end(),
                                  [](const mrStepDump& dump) { return dump.levelFire <= 0.0f && dump.levelFire > -1.0f; });
    ASSERT_NE(out, s_reference.dumps.end()) << "the level's fire was never put out";
    EXPECT_LT(out->step, 500);
    EXPECT_GE(s_reference.crewOut, 3) << "the truck's crew is out";
}

TEST_F(mrMissionRun, TheFrameRateDoesNotChangeTheSteps)
{
    for (float fps : {60.0f, 13.0f}) // the reference runs at 25
    {
        SCOPED_TRACE(fps);
        mrOptions options = Options(FRAME_RATE_STEPS);
        options.framesPerSecond = fps;
        const mrResult run = mrRunMission(options);
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_NE(run.frames, FRAME_RATE_STEPS * 5) << "another number of frames than the reference's";
        EXPECT_EQ(Divergence(Reference(1, FRAME_RATE_STEPS), run.dumps), "");
    }
}

// The game saved after step 5 000 is loaded into a freshly started game and saved again at once: the
// two saves (and their grid files) are equal but for the wall clock.
TEST_F(mrMissionRun, ASaveGameLoadedHalfwayAndSavedAgainGivesTheSameFile)
{
    mrOptions options = Options(SAVE_STEP + 1);
    options.loadFrom = "Save/reference.sav";
    options.loadedStep = SAVE_STEP;
    options.saveAt = SAVE_STEP;
    options.saveName = "again";
    const mrResult loaded = mrRunMission(options);
    ASSERT_TRUE(loaded.ok) << loaded.error;

    const fs::path saves = fs::path(s_folder) / "Save";
    for (const char* extension : {".sav", ".grid"})
    {
        SCOPED_TRACE(extension);
        std::vector<char> first = ReadFile(saves / (std::string("reference") + extension));
        std::vector<char> again = ReadFile(saves / (std::string("again") + extension));
        ASSERT_FALSE(first.empty());
        if (std::string(extension) == ".sav")
        {
            BlankWallClock(first);
            BlankWallClock(again);
        }
        ASSERT_EQ(first.size(), again.size());
        const auto mismatch = std::mismatch(first.begin(), first.end(), again.begin());
        EXPECT_TRUE(mismatch.first == first.end()) << "first differing byte at " << (mismatch.first - first.begin());
    }
}

// The loaded game run on to step 10 000 gives the uninterrupted run's list from step 5 001 on: the
// units' queued orders come back with their progress (a fireman's running fire attack goes on
// pouring at the rate it was given).
TEST_F(mrMissionRun, ASaveGameLoadedHalfwayGoesOnAsTheUninterruptedRun)
{
    mrOptions options = Options(STEPS);
    options.loadFrom = "Save/reference.sav";
    options.loadedStep = SAVE_STEP;
    const mrResult loaded = mrRunMission(options);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(Divergence(Reference(SAVE_STEP + 1, STEPS), loaded.dumps), "");
}

// The check can fail: an order given at another step, or an order more, shows in the dump at that
// step or later, and never before it.
TEST_F(mrMissionRun, ARunWhoseOrdersDifferAtOneStepDivergesThereOrLater)
{
    struct Case
    {
        const char* what;
        int32_t step; // where the orders first differ
        void (*change)(std::vector<mrOrder>&, int32_t step);
    };
    const Case cases[] = {
        {"an attack given ten steps later", 160,
         [](std::vector<mrOrder>& orders, int32_t step) {
             for (mrOrder& o : orders)
                 if (o.step == step)
                     o.step += 10;
         }},
        {"a walk ordered in the middle of the fight", 3000,
         [](std::vector<mrOrder>& orders, int32_t step) {
             mrOrder walk;
             walk.step = step;
             walk.kind = mrOrder::MOVE;
             walk.units = {"run_man_3"};
             walk.x = 4000.0f;
             walk.y = 4000.0f;
             orders.push_back(walk);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mrOptions options = Options(c.step + 300);
        c.change(options.orders, c.step);
        const mrResult run = mrRunMission(options);
        ASSERT_TRUE(run.ok) << run.error;
        std::string block;
        const int32_t at = mrFirstDivergence(Reference(1, c.step + 300), run.dumps, &block);
        EXPECT_GE(at, c.step);
        EXPECT_NE(at, -1) << "the changed orders must show in the dump";
        EXPECT_FALSE(block.empty());
    }
}

// Where the scene's objects lie in memory does not matter: blocks of the heap taken between their
// creations put them elsewhere, and the list is the same. The creation order itself cannot be changed
// without changing the level: every new entity takes the next UID, the fire blocks walk the points by
// UID and the actor blocks walk the units in the order they entered the level, so another order of
// creation is another level (as deterministic, with another dump).
TEST_F(mrMissionRun, WhereTheObjectsLieInMemoryDoesNotChangeTheList)
{
    for (uint32_t shuffle : {7u, 1234567u})
    {
        SCOPED_TRACE(shuffle);
        mrOptions options = Options(FRAME_RATE_STEPS);
        options.heapShuffle = shuffle;
        const mrResult run = mrRunMission(options);
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_EQ(Divergence(Reference(1, FRAME_RATE_STEPS), run.dumps), "");
    }
}
