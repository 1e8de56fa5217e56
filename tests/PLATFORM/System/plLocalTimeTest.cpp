/*
 * Checks the conversion of epoch seconds to civil time against a fixed table, and the two readers
 * of local time against the real-time clock. The clock tests run in a fixed zone three hours from
 * UTC, turn the result back into seconds, and require it to lie between two clock readings shifted
 * by those hours. The signal-safe reader depends on an offset prepared beforehand, so the
 * preparing call comes after the zone is set.
 */
#include "PLATFORM/System/plLocalTime.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace
{
struct CivilCase
{
    int64_t seconds;
    int32_t year, month, day, dayOfWeek, hour, minute, second;
};

// timegm takes the fields as UTC, so a local time comes back as epoch seconds plus the zone's
// offset, here 3 * 3600.
int64_t SecondsOf(const plSystemTime& t)
{
    tm fields{};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    return static_cast<int64_t>(timegm(&fields));
}

// Runs a test body in a fixed time zone, then puts the process's zone back.
class plLocalTimeZone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        // The value is copied because the setenv below may invalidate the pointer from getenv.
        if (tz)
            m_tz = tz;
        // POSIX counts offsets west of UTC as positive, hence the minus sign.
        setenv("TZ", "XYZ-3", 1); // three hours east of UTC, no daylight saving
        tzset();
    }
    void TearDown() override
    {
        if (m_hadTz)
            setenv("TZ", m_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        // Refreshes the prepared offset after tzset, or later signal-safe reads would keep the
        // test's three hours.
        plPrepareLocalTimeSignalSafe();
    }

private:
    bool m_hadTz = false;
    std::string m_tz;
};

// The seconds of the precise real-time clock the layer reads: time() follows the coarse clock, which
// can still show the previous second just after the precise one has turned.
time_t RealtimeSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

} // namespace

TEST(plLocalTime, CivilTimeOfSecondsSinceTheEpoch)
{
    // Second -1 must borrow from the day before, giving 23:59:59 and not a negative time. 2000 has
    // a February 29.
    const CivilCase cases[] = {
        {0, 1970, 1, 1, 4, 0, 0, 0},
        {-1, 1969, 12, 31, 3, 23, 59, 59},
        {951782400, 2000, 2, 29, 2, 0, 0, 0},
        {951868799, 2000, 2, 29, 2, 23, 59, 59},
        {951955199, 2000, 3, 1, 3, 23, 59, 59},
        {1140566400 + 13 * 3600 + 5 * 60 + 7, 2006, 2, 22, 3, 13, 5, 7},
        {4102444800, 2100, 1, 1, 5, 0, 0, 0},
        {-2208988800, 1900, 1, 1, 1, 0, 0, 0},
    };
    for (const CivilCase& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        plSystemTime t;
        plCivilTimeFromSeconds(c.seconds, 250, &t);
        EXPECT_EQ(t.year, c.year);
        EXPECT_EQ(t.month, c.month);
        EXPECT_EQ(t.day, c.day);
        EXPECT_EQ(t.dayOfWeek, c.dayOfWeek);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.second, c.second);
        EXPECT_EQ(t.millisecond, 250);
    }
}

TEST_F(plLocalTimeZone, LocalTimeFollowsTheTimeZone)
{
    time_t before = RealtimeSeconds();
    plSystemTime t;
    plGetLocalTime(&t);
    time_t after = RealtimeSeconds();
    int64_t local = SecondsOf(t);
    EXPECT_GE(local, static_cast<int64_t>(before) + 3 * 3600);
    EXPECT_LE(local, static_cast<int64_t>(after) + 3 * 3600);
    EXPECT_GE(t.millisecond, 0);
    EXPECT_LT(t.millisecond, 1000);
}

TEST_F(plLocalTimeZone, SignalSafeLocalTimeUsesThePreparedOffset)
{
    plPrepareLocalTimeSignalSafe();
    time_t before = RealtimeSeconds();
    plSystemTime t;
    plGetLocalTimeSignalSafe(&t);
    time_t after = RealtimeSeconds();
    int64_t local = SecondsOf(t);
    EXPECT_GE(local, static_cast<int64_t>(before) + 3 * 3600);
    EXPECT_LE(local, static_cast<int64_t>(after) + 3 * 3600);
}
