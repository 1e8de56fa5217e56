/*
 * Checks a random generator and the simulation settings, both reached through static create and
 * destroy calls. The fixture creates the generator before a test and destroys it afterwards, so
 * seeding, drawing and reading the seed work on one shared state. The test outside the fixture
 * depends on that clean-up, because it expects no generator to exist.
 */
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbSimuSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

class sbSimUtilTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(sbSimUtil::s_Create()); }
    void TearDown() override { sbSimUtil::s_Destroy(); }
};

TEST_F(sbSimUtilTest, SeedOneDrawsFortyOneThenEighteenFourSixtySeven)
{
    sbSimUtil::s_SetSeed(1);
    EXPECT_EQ(sbSimUtil::s_Rand(), 41);
    // One draw moves the state from 1 to 1 * 214013 + 2531011 = 2745024, and 2745024 / 65536
    // rounded down is the 41 drawn above.
    EXPECT_EQ(sbSimUtil::s_GetSeed(), 2745024u);
    EXPECT_EQ(sbSimUtil::s_Rand(), 18467);
}

TEST_F(sbSimUtilTest, CreationSeedsWithTheCalendarTimeAndASecondCreateKeepsIt)
{
    sbSimUtil::s_Destroy();
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    ASSERT_TRUE(sbSimUtil::s_Create());
    const uint32_t seed = sbSimUtil::s_GetSeed();
    // The clock is read on both sides of the creation, so a second that ticks over in between does
    // not fail the test.
    EXPECT_GE(seed, before);
    EXPECT_LE(seed, static_cast<uint32_t>(std::time(nullptr)));
    // The draw moves the state away from its creation value, so a second create that seeded again
    // would show.
    sbSimUtil::s_Rand();
    const uint32_t advanced = sbSimUtil::s_GetSeed();
    ASSERT_TRUE(sbSimUtil::s_Create());
    EXPECT_EQ(sbSimUtil::s_GetSeed(), advanced);
}

TEST_F(sbSimUtilTest, PeersThatAdoptTheHostSeedDrawTheSameSequence)
{
    sbSimUtil::s_SetSeed(123456789u);
    int32_t host[64];
    for (int32_t& v : host)
    {
        v = sbSimUtil::s_Rand();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 32767);
    }
    sbSimUtil::s_SetSeed(123456789u);
    for (int32_t v : host)
        EXPECT_EQ(sbSimUtil::s_Rand(), v);
}

TEST(sbSimUtilNoSeedTest, DrawsNothingWithoutASeed)
{
    ASSERT_EQ(sbSimUtil::s_GetRandom(), nullptr);
    EXPECT_EQ(sbSimUtil::s_Rand(), 0);
    sbSimUtil::s_SetSeed(5);
    EXPECT_EQ(sbSimUtil::s_GetSeed(), 0u);
}

TEST(sbSimuSettingsTest, CreatedWithTheBriefingDefaults)
{
    ASSERT_TRUE(sbSimuSettings::s_Create());
    const sbSimuSettings* s = sbSimuSettings::s_Get();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->attackCoef, 0.0f);
    EXPECT_EQ(s->runMode, 1);
    EXPECT_EQ(s->runFlags, 0);
    EXPECT_FALSE(s->networkGame);
    EXPECT_FALSE(s->perPlayerStations);
    EXPECT_EQ(s->localPlayer, 0);
    EXPECT_FALSE(s->loading);
    EXPECT_EQ(s->saveVersion, 0);
    sbSimuSettings::s_Destroy();
    EXPECT_EQ(sbSimuSettings::s_Get(), nullptr);
}

TEST(sbSimuSettingsTest, RunGateLetsThroughRunningModeOrTheBriefingPartsWhoseBitIsSet)
{
    // Mode 0 ignores the flags, mode 1 looks at them, and 2 and -1 block both parts. Flags 5 is 1
    // + 4, fire plus scripts.
    const struct
    {
        int32_t mode;
        uint8_t flags;
        bool fire, scripts;
    } cases[] = {
        {0, 0, true, true},   {0, 5, true, true},   {1, 0, false, false}, {1, 1, true, false},
        {1, 4, false, true},  {1, 5, true, true},   {2, 5, false, false}, {-1, 5, false, false},
    };
    sbSimuSettings settings;
    for (const auto& c : cases)
    {
        // Without the int cast the uint8_t flags would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flags " << int(c.flags));
        settings.runMode = c.mode;
        settings.runFlags = c.flags;
        EXPECT_EQ(settings.CanRun(sbRUN_FIRE), c.fire);
        EXPECT_EQ(settings.CanRun(sbRUN_SCRIPTS), c.scripts);
    }
}
