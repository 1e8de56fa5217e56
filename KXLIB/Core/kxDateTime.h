#pragma once
// A calendar date and time of day, with a day number for ordering: file dates, save-game dates and
// other dated records. Day number 0 is 31 December 1999 (1 January 2000 is day 1, earlier dates are
// 0 or negative); the calendar is the proleptic Gregorian one.
#include <cstdint>

class kxDateTime
{
public:
    kxDateTime(); // all zero
    kxDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second); // as Set

    // Stores the six fields (month 1-12, day 1-31) and computes the day number and the second of the
    // day. The fields are not checked.
    void Set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
    // Calendar fields from a day number and a second of the day (0-86399; hours are not wrapped).
    void SetFromDayNumber(int32_t dayNumber, int32_t secondOfDay);
    void SetNow(); // the local time of the system clock

    // Day number of a date: its Julian day number minus 2451544.
    static int32_t s_DayNumber(int32_t year, int32_t month, int32_t day);

    // Ordering by day number, then by second of the day; the calendar fields are not compared.
    bool operator<(const kxDateTime& other) const;
    bool operator==(const kxDateTime& other) const;
    bool operator!=(const kxDateTime& other) const { return !(*this == other); }

    int32_t year;   // four digits
    int32_t month;  // 1-12
    int32_t day;    // 1-31
    int32_t hour;   // 0-23
    int32_t minute; // 0-59
    int32_t second; // 0-59
    int32_t dayNumber;   // days since 31 December 1999
    int32_t secondOfDay; // hour x 3600 + minute x 60 + second
};

static_assert(sizeof(kxDateTime) == 32, "eight 32-bit fields");
