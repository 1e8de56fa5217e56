/*
 * Turns the system clock into calendar fields by two routes: localtime_r for ordinary code, and
 * plain arithmetic for a signal handler, where localtime_r must not be called. They share one
 * cached offset from UTC, which the ordinary calls store and the signal route adds before
 * plCivilTimeFromSeconds splits the sum into date and time. A daylight saving change therefore
 * reaches the signal route only after another ordinary call.
 */
#include "PLATFORM/System/plLocalTime.h"

#include <atomic>
#include <ctime>

namespace
{
std::atomic<int64_t> s_utcOffsetSeconds{0};

void FillFromTm(const tm& t, int32_t millisecond, plSystemTime* out)
{
    out->year = t.tm_year + 1900;
    out->month = t.tm_mon + 1;
    out->dayOfWeek = t.tm_wday;
    out->day = t.tm_mday;
    out->hour = t.tm_hour;
    out->minute = t.tm_min;
    out->second = t.tm_sec > 59 ? 59 : t.tm_sec;
    out->millisecond = millisecond;
}

// Rounds down where C++ division rounds toward zero: FloorDiv(-1, 86400) is -1, so the second
// before 1970 becomes second 86399 of 31 December 1969.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
} // namespace

void plGetLocalTime(plSystemTime* out)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    s_utcOffsetSeconds.store(local.tm_gmtoff, std::memory_order_relaxed);
    FillFromTm(local, static_cast<int32_t>(now.tv_nsec / 1000000), out);
}

void plPrepareLocalTimeSignalSafe()
{
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    s_utcOffsetSeconds.store(local.tm_gmtoff, std::memory_order_relaxed);
}

void plGetLocalTimeSignalSafe(plSystemTime* out)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now); // async-signal-safe
    plCivilTimeFromSeconds(static_cast<int64_t>(now.tv_sec) + s_utcOffsetSeconds.load(std::memory_order_relaxed),
                           static_cast<int32_t>(now.tv_nsec / 1000000), out);
}

void plCivilTimeFromSeconds(int64_t seconds, int32_t millisecond, plSystemTime* out)
{
    int64_t days = FloorDiv(seconds, 86400);
    int64_t secondOfDay = seconds - days * 86400;
    // Days since 1970-01-01 to a civil date, counting in 400-year eras that start on 1 March.
    int64_t z = days + 719468;
    int64_t era = FloorDiv(z, 146097);
    int64_t dayOfEra = z - era * 146097;                                                   // 0..146096
    // Takes the leap days out before dividing by 365, so the last day of a leap year does not
    // spill into the next year.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365; // 0..399
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);     // 0..365, from March
    int64_t mp = (5 * dayOfYear + 2) / 153;                                                 // 0 = March
    int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February end a year that began in March, so they take the next number:
    // 1970-01-01 has era 4, yearOfEra 369 and month 1, giving 1970.
    int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    out->year = static_cast<int32_t>(year);
    out->month = static_cast<int32_t>(month);
    out->day = static_cast<int32_t>(day);
    int64_t dow = (days + 4) % 7; // 1970-01-01 was a Thursday
    out->dayOfWeek = static_cast<int32_t>(dow < 0 ? dow + 7 : dow);
    out->hour = static_cast<int32_t>(secondOfDay / 3600);
    out->minute = static_cast<int32_t>(secondOfDay % 3600 / 60);
    out->second = static_cast<int32_t>(secondOfDay % 60);
    out->millisecond = millisecond;
}
