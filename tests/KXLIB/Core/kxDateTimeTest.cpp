/*
 * Checks the conversion between calendar dates and day numbers in both directions, then comparison
 * and the current time. A table of known dates ties the numbering to fixed values, and a walk over
 * consecutive day numbers carries the check on to the end of 9999 without more expected values.
 * The comparison and clock tests rest on the same two derived fields, dayNumber and secondOfDay.
 */
#include "KXLIB/Core/kxDateTime.h"
#include "PLATFORM/System/plLocalTime.h"

#include <gtest/gtest.h>

namespace
{
struct DayCase
{
    int32_t year, month, day;
    int32_t dayNumber;
};

// The numbers can be worked out by hand: 29 February 2000 is 31 + 29 = 60, and since 2000 has 366
// days, 1 January 2001 is 1 + 366 = 367. The -1 entry covers dates before day 0.
constexpr DayCase kDays[] = {
    {1999, 12, 31, 0},  {2000, 1, 1, 1},     {2000, 2, 29, 60},  {2000, 3, 1, 61},
    {2001, 1, 1, 367},  {2006, 2, 22, 2245}, {2100, 1, 1, 36526}, {1999, 12, 30, -1},
    {2100, 3, 1, 36585}, // 2100 is not a leap year: 28 February then 1 March
};
} // namespace

TEST(kxDateTime, DefaultValueIsAllZero)
{
    kxDateTime t;
    EXPECT_EQ(t.year, 0);
    EXPECT_EQ(t.month, 0);
    EXPECT_EQ(t.day, 0);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.dayNumber, 0);
    EXPECT_EQ(t.secondOfDay, 0);
}

TEST(kxDateTime, DayNumbersCountFromTheLastDayOf1999AndConvertBack)
{
    for (const DayCase& c : kDays)
    {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        kxDateTime t(c.year, c.month, c.day, 13, 5, 7);
        EXPECT_EQ(t.dayNumber, c.dayNumber);
        // 46800 + 300 + 7 = 47107. The three parts differ, so a swapped pair would show when
        // converting back.
        EXPECT_EQ(t.secondOfDay, 13 * 3600 + 5 * 60 + 7);

        kxDateTime back;
        back.SetFromDayNumber(c.dayNumber, t.secondOfDay);
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
        EXPECT_EQ(back.hour, 13);
        EXPECT_EQ(back.minute, 5);
        EXPECT_EQ(back.second, 7);
    }
}

TEST(kxDateTime, DayNumber367IsTheFirstOf2001AtMidnight)
{
    kxDateTime t;
    t.SetFromDayNumber(367, 0);
    EXPECT_EQ(t.year, 2001);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
}

TEST(kxDateTime, EveryDayUpToTheEndOf9999RoundTripsAndFollowsTheDayBefore)
{
    const int32_t last = kxDateTime::s_DayNumber(9999, 12, 31);
    kxDateTime previous;
    // Day 1 is the predecessor of the loop's first n, so each step has a day to compare with.
    previous.SetFromDayNumber(1, 0);
    for (int32_t n = 2; n <= last; ++n)
    {
        kxDateTime t;
        t.SetFromDayNumber(n, 0);
        // ASSERT stops at the first bad day; with EXPECT one mistake could print a failure for
        // each of nearly three million days.
        ASSERT_EQ(kxDateTime::s_DayNumber(t.year, t.month, t.day), n);
        bool nextDay = t.year == previous.year && t.month == previous.month && t.day == previous.day + 1;
        bool nextMonth = t.year == previous.year && t.month == previous.month + 1 && t.day == 1;
        bool nextYear = t.year == previous.year + 1 && t.month == 1 && t.day == 1 && previous.month == 12 &&
                        previous.day == 31;
        ASSERT_TRUE(nextDay || nextMonth || nextYear) << n;
        previous = t;
    }
    EXPECT_EQ(previous.year, 9999);
    EXPECT_EQ(previous.month, 12);
    EXPECT_EQ(previous.day, 31);
}

TEST(kxDateTime, ComparesByDayNumberThenSecondOfDayOnly)
{
    kxDateTime morning(2006, 2, 22, 8, 0, 0);
    kxDateTime evening(2006, 2, 22, 20, 0, 0);
    kxDateTime nextDay(2006, 2, 23, 0, 0, 0);
    EXPECT_TRUE(morning < evening);
    EXPECT_FALSE(evening < morning);
    EXPECT_TRUE(evening < nextDay);
    EXPECT_FALSE(morning < morning);
    EXPECT_FALSE(morning == evening);

    kxDateTime same;
    same.SetFromDayNumber(evening.dayNumber, evening.secondOfDay);
    EXPECT_TRUE(same == evening);
    same.year = 1; // calendar fields play no part
    same.hour = 3;
    EXPECT_TRUE(same == evening);
    EXPECT_FALSE(same != evening);
}

TEST(kxDateTime, NowIsTheLocalTime)
{
    plSystemTime local;
    // Read before SetNow, so that the difference below comes out as zero or positive.
    plGetLocalTime(&local);
    kxDateTime now;
    now.SetNow();
    kxDateTime expected(local.year, local.month, local.day, local.hour, local.minute, local.second);
    EXPECT_GE(now.year, 2024);
    EXPECT_EQ(now.dayNumber, kxDateTime::s_DayNumber(now.year, now.month, now.day));
    // Taken a moment apart: at most a couple of seconds later (across midnight, one day later).
    int64_t diff = (static_cast<int64_t>(now.dayNumber) - expected.dayNumber) * 86400 + now.secondOfDay -
                   expected.secondOfDay;
    // Across midnight, 23:59:59 followed by 00:00:00 gives 86400 + 0 - 86399 = 1.
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, 2);
}
