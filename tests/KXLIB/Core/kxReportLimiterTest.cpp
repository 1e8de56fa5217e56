#include "KXLIB/Core/kxReportLimiter.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
uint64_t s_now = 0;
uint64_t TestClock()
{
    return s_now;
}

class kxReportLimiterTest : public ::testing::Test
{
protected:
    void SetUp() override { s_now = 5000; }
    // Reports of the key at `perSecond` for `seconds`; the reports said, the counts told and the lines
    // those make (a count is one line), all added to the totals.
    void Spam(uint64_t key, uint32_t perSecond, uint64_t seconds)
    {
        for (uint64_t i = 0; i < perSecond * seconds; ++i)
        {
            s_now += 1000 / perSecond;
            uint32_t heldBefore = 0;
            if (limiter.Allow(key, heldBefore))
                ++said;
            if (heldBefore > 0)
            {
                counted += heldBefore;
                ++countLines;
            }
        }
    }
    kxReportLimiter limiter{&TestClock};
    uint64_t said = 0, counted = 0, countLines = 0;
};
} // namespace

TEST_F(kxReportLimiterTest, AKeySaysThreeReportsAWindowAndTheCountOfTheRestOnceItIsOver)
{
    uint32_t held = 1;
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(limiter.Allow(7, held), i < 3) << i;
        EXPECT_EQ(held, 0u);
    }
    EXPECT_TRUE(limiter.TakeHeld().empty()) << "the window is not over";
    s_now += kxReportLimiter::FIRST_WINDOW_MS;
    // Over: the next report hears of the seven held back, and is said in a window twice as long.
    EXPECT_TRUE(limiter.Allow(7, held));
    EXPECT_EQ(held, 7u);
    EXPECT_TRUE(limiter.Allow(7, held));
    EXPECT_TRUE(limiter.Allow(7, held));
    EXPECT_FALSE(limiter.Allow(7, held));
    s_now += kxReportLimiter::FIRST_WINDOW_MS;
    EXPECT_TRUE(limiter.TakeHeld().empty()) << "a window of 2 s";
    s_now += kxReportLimiter::FIRST_WINDOW_MS;
    const std::vector<kxReportLimiter::Held> held2 = limiter.TakeHeld();
    ASSERT_EQ(held2.size(), 1u);
    EXPECT_EQ(held2[0].key, 7u);
    EXPECT_EQ(held2[0].count, 1u);
    EXPECT_TRUE(limiter.TakeHeld().empty()) << "each count is told once";
    // At the end every count still held is told, over or not.
    for (int i = 0; i < 5; ++i)
        limiter.Allow(7, held);
    ASSERT_EQ(limiter.TakeHeld(true).size(), 1u);
}

TEST_F(kxReportLimiterTest, AnHourOfSpamWritesAFewHundredLinesAndEveryReportIsSaidOrCounted)
{
    Spam(1, 100, 3600);
    for (const kxReportLimiter::Held& h : limiter.TakeHeld(true))
    {
        counted += h.count;
        ++countLines;
    }
    EXPECT_EQ(said + counted, 100u * 3600u);
    EXPECT_LE(said + countLines, 300u);
    // The first seconds still say a few a second.
    said = counted = countLines = 0;
    Spam(2, 100, 3);
    EXPECT_GE(said, 6u);
}

TEST_F(kxReportLimiterTest, KeysAreApartAQuietWindowStartsAgainAndTooManyKeysShareOne)
{
    Spam(1, 100, 100); // key 1 backs off to long windows
    uint32_t held = 0;
    EXPECT_TRUE(limiter.Allow(2, held)) << "another key has its own window";
    for (const kxReportLimiter::Held& h : limiter.TakeHeld(true))
        EXPECT_EQ(h.key, 1u);
    // A window with nothing held back: key 1 is back to a few a second.
    s_now += kxReportLimiter::MAX_WINDOW_MS;
    said = counted = countLines = 0;
    Spam(1, 2, 60);
    EXPECT_EQ(said, 120u);
    // More keys than the table holds: the last ones share one key, told as OTHER_KEY.
    kxReportLimiter full{&TestClock};
    for (uint64_t key = 100; key < 100 + kxReportLimiter::MAX_KEYS + 10; ++key)
        for (int i = 0; i < 4; ++i)
            full.Allow(key, held);
    uint32_t others = 0;
    for (const kxReportLimiter::Held& h : full.TakeHeld(true))
        if (h.key == kxReportLimiter::OTHER_KEY)
            others = h.count;
    EXPECT_EQ(others, 10u * 4u - kxReportLimiter::SAID_PER_WINDOW);
}
