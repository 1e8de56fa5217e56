/*
 * Converts between calendar fields and a running day count, so that two dates can be ordered by
 * integer comparison. Set derives the day count and the second of the day from the fields, and
 * SetFromDayNumber rebuilds the fields from those two values. SetNow goes through Set, so the
 * derived values stay in step with the fields; code that writes a field directly must call Set
 * again before comparing.
 */
#include "KXLIB/Core/kxDateTime.h"

#include "PLATFORM/System/plLocalTime.h"

namespace
{
constexpr int32_t kJulianDayOf31Dec1999 = 2451544;
}

// Day number 0 and second 0 make this value compare equal to midnight of 31 December 1999,
// although its calendar fields are zero.
kxDateTime::kxDateTime()
    : year(0), month(0), day(0), hour(0), minute(0), second(0), dayNumber(0), secondOfDay(0)
{
}

kxDateTime::kxDateTime(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s)
{
    Set(y, mo, d, h, mi, s);
}

int32_t kxDateTime::s_DayNumber(int32_t y, int32_t m, int32_t d)
{
    // January and February count as months 11 and 12 of the preceding year, which puts the leap
    // day at the year's end. For 1 January 2000: 2483334 + 336 - 51 + 1 - 2483619 = 1.
    int32_t a = m <= 2 ? 1 : 0;
    return (1461 * (y - a + 4800)) / 4 + (367 * (m - 2 + 12 * a)) / 12 - (3 * ((y - a + 4900) / 100)) / 4 + d -
           2483619;
}

void kxDateTime::Set(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s)
{
    year = y;
    month = mo;
    day = d;
    hour = h;
    minute = mi;
    second = s;
    dayNumber = s_DayNumber(y, mo, d);
    secondOfDay = h * 3600 + mi * 60 + s;
}

void kxDateTime::SetFromDayNumber(int32_t number, int32_t secondsOfDay)
{
    // Inverse of the Julian day number formula (Fliegel and Van Flandern): exact for every date of
    // the Gregorian calendar, before 2000 and after 9999 included.
    int64_t l = static_cast<int64_t>(number) + kJulianDayOf31Dec1999 + 68569;
    int64_t n = (4 * l) / 146097;
    l = l - (146097 * n + 3) / 4;
    int64_t i = (4000 * (l + 1)) / 1461001;
    l = l - (1461 * i) / 4 + 31;
    int64_t j = (80 * l) / 2447;
    int64_t k = l - (2447 * j) / 80;
    l = j / 11;
    j = j + 2 - 12 * l;
    i = 100 * (n - 49) + i + l;
    year = static_cast<int32_t>(i);
    month = static_cast<int32_t>(j);
    day = static_cast<int32_t>(k);
    dayNumber = number;
    secondOfDay = secondsOfDay;
    hour = secondsOfDay / 3600;
    minute = secondsOfDay % 3600 / 60;
    second = secondsOfDay % 60;
}

void kxDateTime::SetNow()
{
    plSystemTime now;
    plGetLocalTime(&now);
    Set(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

bool kxDateTime::operator<(const kxDateTime& other) const
{
    return dayNumber < other.dayNumber || (dayNumber == other.dayNumber && secondOfDay < other.secondOfDay);
}

bool kxDateTime::operator==(const kxDateTime& other) const
{
    return dayNumber == other.dayNumber && secondOfDay == other.secondOfDay;
}
