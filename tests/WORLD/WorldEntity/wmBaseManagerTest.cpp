/*
 * Checks the state keeping of wmBaseManager: its build state, separate build states for the level
 * and mission layers, and a name of limited length. A last test goes through weComponentManager to
 * see that its LevelCreate still updates the base state. The tests call the managers directly and
 * share nothing but the fixture's globals and its captured reports.
 */
#include "WORLD/WorldEntity/weComponentManager.h"
#include "WORLD/WorldEntity/wmBaseManager.h"
#include "weTestSupport.h"

namespace
{
using wmBaseManagerTest = weWorldFixture;
} // namespace

// The suite name is an alias of weWorldFixture, which gives these tests a name of their own in the
// results without a fixture class of their own.
TEST_F(wmBaseManagerTest, StartsReleasedAtLevelZeroWithoutAName)
{
    wmBaseManager manager;
    EXPECT_EQ(manager.GetBuildState(), wmBUILD_RELEASED);
    EXPECT_EQ(manager.GetLevelBuildState(), wmBUILD_RELEASED);
    EXPECT_EQ(manager.GetMissionBuildState(), wmBUILD_RELEASED);
    EXPECT_EQ(manager.GetActiveLevelType(), sbLEVEL_LEVEL);
    EXPECT_STREQ(manager.GetName(), "NO NAME");
    EXPECT_EQ(manager.GetPropertySet()->GetCount(), 0u) << "the base properties are not kept";
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(wmBaseManagerTest, SetNameKeepsAtMostFourteenCharacters)
{
    // The result tells whether the whole name was kept: 14 characters fit and give true, while 15
    // are cut to 14 and give false. A null name counts as an empty one and is no failure.
    const struct
    {
        const char* name;
        const char* kept;
        bool whole;
    } cases[] = {
        {"DisplayManager", "DisplayManager", true},     // 14 letters
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMN", false},  // 16
        {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMN", false},   // 15
        {"SoundManager", "SoundManager", true},
        {"", "", true},
        {nullptr, "", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        wmBaseManager manager;
        EXPECT_EQ(manager.SetName(c.name), c.whole);
        EXPECT_STREQ(manager.GetName(), c.kept);
    }
}

TEST_F(wmBaseManagerTest, TheLifeCycleMovesTheBuildState)
{
    wmBaseManager manager;
    manager.Create();
    EXPECT_EQ(manager.GetBuildState(), wmBUILD_CREATED);
    EXPECT_TRUE(manager.Start());
    EXPECT_EQ(manager.GetBuildState(), wmBUILD_STARTED);
    manager.Release();
    EXPECT_EQ(manager.GetBuildState(), wmBUILD_RELEASED);
    // Start succeeds straight after Release, with no Create in between; the manager does not
    // enforce the order of calls.
    EXPECT_TRUE(manager.Start()) << "no state is refused";
}

TEST_F(wmBaseManagerTest, EachLevelLayerFollowsItsOwnState)
{
    wmBaseManager manager;
    EXPECT_TRUE(manager.LevelCreate(sbLEVEL_MISSION));
    EXPECT_EQ(manager.GetMissionBuildState(), wmBUILD_CREATED);
    EXPECT_EQ(manager.GetLevelBuildState(), wmBUILD_RELEASED);

    EXPECT_TRUE(manager.LevelCreate(sbLEVEL_LEVEL));
    EXPECT_TRUE(manager.LevelStart(sbLEVEL_LEVEL));
    EXPECT_EQ(manager.GetLevelBuildState(), wmBUILD_STARTED);
    // A reset takes the layer back from started to created, not to released, so it can be started
    // again without another LevelCreate.
    manager.LevelReset(sbLEVEL_LEVEL);
    EXPECT_EQ(manager.GetLevelBuildState(), wmBUILD_CREATED);
    // Releasing the mission layer must leave the level layer as it was.
    manager.LevelRelease(sbLEVEL_MISSION);
    EXPECT_EQ(manager.GetMissionBuildState(), wmBUILD_RELEASED);
    EXPECT_EQ(manager.GetLevelBuildState(), wmBUILD_CREATED);

    // Calls for no layer still report success, so a caller cannot tell from the result that
    // nothing changed.
    EXPECT_TRUE(manager.LevelCreate(sbLEVEL_NONE));
    EXPECT_TRUE(manager.LevelStart(sbLEVEL_NONE));
    manager.LevelRelease(sbLEVEL_NONE);
    EXPECT_EQ(manager.GetLevelBuildState(), wmBUILD_CREATED) << "layer 255 changes no state";
    EXPECT_EQ(manager.GetMissionBuildState(), wmBUILD_RELEASED);

    manager.SetActiveLevelType(sbLEVEL_MISSION);
    EXPECT_EQ(manager.GetActiveLevelType(), sbLEVEL_MISSION);
}

TEST_F(wmBaseManagerTest, TheBaseSerialisationsMoveNothing)
{
    wmBaseManager manager;
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(manager.Serialize(out, 18));
    EXPECT_TRUE(manager.LevelSerialize(sbLEVEL_LEVEL, out, 18));
    // Both calls return true yet write no byte, not even a tag or version, so a manager that adds
    // nothing takes no room in the stream.
    EXPECT_EQ(out.GetSize(), 0u);
}

TEST_F(wmBaseManagerTest, TheComponentManagersLevelCreateRunsTheBaseOne)
{
    weComponentManager manager;
    wpPropertySet settings;
    // This overload also takes a property set; the mission state checked next changes only if it
    // passes the layer on to the base class.
    EXPECT_TRUE(manager.LevelCreate(sbLEVEL_MISSION, &settings));
    EXPECT_EQ(manager.GetMissionBuildState(), wmBUILD_CREATED);
    weEntity entity;
    manager.CreateComponents(&entity, entity.GetPropertySet());
    EXPECT_TRUE(entity.GetComponents().empty()) << "the base creates nothing";
}
