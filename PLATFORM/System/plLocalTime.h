#pragma once
// The local calendar time of the system clock, as a record of its calendar fields.
#include <cstdint>

struct plSystemTime
{
    int32_t year;        // four digits
    int32_t month;       // 1-12
    int32_t dayOfWeek;   // 0 = Sunday
    int32_t day;         // 1-31
    int32_t hour;        // 0-23
    int32_t minute;      // 0-59
    int32_t second;      // 0-59 (a leap second reads 59)
    int32_t millisecond; // 0-999
};

// Local time now, with the time zone rules of the process. Also refreshes the offset from UTC that
// plGetLocalTimeSignalSafe uses.
void plGetLocalTime(plSystemTime* out);

// Local time now, computed from the real-time clock and the offset from UTC taken at the last
// plGetLocalTime (or plPrepareLocalTimeSignalSafe) call: only async-signal-safe calls, for use in a
// fatal-signal handler. Before any such call the offset is 0 (UTC).
void plGetLocalTimeSignalSafe(plSystemTime* out);

// Takes the current offset from UTC for plGetLocalTimeSignalSafe.
void plPrepareLocalTimeSignalSafe();

// Calendar fields of a count of seconds since 1970-01-01 00:00:00 (proleptic Gregorian, no time zone).
void plCivilTimeFromSeconds(int64_t seconds, int32_t millisecond, plSystemTime* out);
