// Calendar arithmetic and text forms of da::Date.
#include "Core/base/Date.h"
#include "Core/log/Log.h"

#include <chrono>
#include <cstdio>

namespace tarnel::da {
namespace {

// Converts between a count of microseconds since 1970 and calendar fields, and between those
// fields and text. On the way in, parse splits text into numbers and hands them to set, which
// clamps them, checks the day against its month and builds the count through date_days_from_civil.
// On the way out, to_string takes the count apart with date_fields_from_value, the inverse of that
// day count. In set and parse the stored value changes only once the date has been accepted.
struct DateCalendarFields {
    u32 year, month, day, hour, minute, second, millisecond;
};

constexpr bool date_is_leap_year(i64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, since it indexes the table as m - 1; set clamps the month before it calls
// this.
constexpr u32 date_days_in_month(i64 y, u32 m)
{
    constexpr u8 lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (m == 2 && date_is_leap_year(y)) ? 29u : lengths[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12, day 1-31).
constexpr i64 date_days_from_civil(i64 y, u32 m, u32 d)
{
    // Years are counted from March here, which puts the leap day at the end of the year; January
    // and February therefore belong to the year before.
    y -= m <= 2;
    const i64 era = (y >= 0 ? y : y - 399) / 400;
    const i64 yoe = y - era * 400;
    // Day of the March-based year: 1 January is (153 * 10 + 2) / 5 + 1 - 1 = 306.
    const i64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const i64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr DateCalendarFields date_fields_from_value(u64 usecs)
{
    const i64 days = i64(usecs / u64(Timespan::UsecsPerDay));
    const u64 rest = usecs % u64(Timespan::UsecsPerDay);
    const i64 z = days + 719468;
    const i64 era = z / 146097;
    const i64 doe = z - era * 146097;
    // The corrections take out the leap days before dividing. On the last day of an era, doe
    // 146096, they give 145999 / 365 = 399; without the last term it would be 400, a year too
    // many.
    const i64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const i64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0, so 10 and 11 are January and February of the next calendar
    // year: doy 306 gives mp 10, month 1, day 1.
    const i64 mp = (5 * doy + 2) / 153;
    const u32 d = u32(doy - (153 * mp + 2) / 5 + 1);
    const u32 m = u32(mp < 10 ? mp + 3 : mp - 9);
    const i64 y = yoe + era * 400 + (m <= 2);
    DateCalendarFields f{};
    f.year = u32(y);
    f.month = m;
    f.day = d;
    f.hour = u32(rest / u64(Timespan::UsecsPerHour));
    f.minute = u32(rest / u64(Timespan::UsecsPerMinute) % 60);
    f.second = u32(rest / u64(Timespan::UsecsPerSecond) % 60);
    f.millisecond = u32(rest / u64(Timespan::UsecsPerMillisecond) % 1000);
    return f;
}

// The narrowing comes before the clamp, so hour 40000 turns into -25536 and ends as 0, not 23.
constexpr int date_clamp(int value, int lo, int hi)
{
    const int v = i16(value); // fields are taken as 16-bit signed values
    return v < lo ? lo : (v > hi ? hi : v);
}

// Reads at most max_digits decimal digits at *p (advancing it); 0 when none.
u32 date_read_digits(const char*& p, u32 max_digits)
{
    u32 value = 0;
    for (u32 n = 0; n < max_digits && *p >= '0' && *p <= '9'; ++n, ++p)
        value = value * 10 + u32(*p - '0');
    return value;
}

void date_skip_separators(const char*& p)
{
    while (*p && !(*p >= '0' && *p <= '9'))
        ++p;
}

} // namespace

void Date::set_now()
{
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const i64 usecs = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
    _value = usecs < 0 ? 0 : u64(usecs);
}

bool Date::set(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    // The calendar conversion covers years up to 30827.
    const int y = date_clamp(year, 1970, 30827);
    const int mo = date_clamp(month, 1, 12);
    const int d = date_clamp(day, 1, 31);
    // The year is tested unclamped because y has already been capped. Day 40 becomes 31, which
    // passes in May and is refused in April.
    if (i16(year) > 30827 || u32(d) > date_days_in_month(y, u32(mo))) {
        log::warning("Date", "refused date %02d.%02d.%d: no such day\n", d, mo, int(i16(year)));
        return false;
    }
    const i64 days = date_days_from_civil(y, u32(mo), u32(d));
    _value = u64(days) * u64(Timespan::UsecsPerDay) + u64(date_clamp(hour, 0, 23)) * u64(Timespan::UsecsPerHour) +
             u64(date_clamp(minute, 0, 59)) * u64(Timespan::UsecsPerMinute) +
             u64(date_clamp(second, 0, 59)) * u64(Timespan::UsecsPerSecond) +
             u64(date_clamp(millisecond, 0, 999)) * u64(Timespan::UsecsPerMillisecond);
    return true;
}

u32 Date::to_string(char* buffer, u32 size) const
{
    if (!buffer || size == 0)
        return 0;
    const DateCalendarFields f = date_fields_from_value(_value);
    const int n = std::snprintf(buffer, size, "%02u.%02u.%4u %02u:%02u:%02u.%04u", f.day, f.month, f.year, f.hour,
                                f.minute, f.second, f.millisecond);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // snprintf reports the length the full text would have had, so a cut text is counted as the
    // size - 1 characters that fit.
    return u32(n) < size ? u32(n) : size - 1;
}

bool Date::parse(const char* text)
{
    if (!text)
        return false;
    const char* p = text;
    // day, month, year, hour, minute, second, millisecond, then the microseconds of the millisecond
    const u32 limits[8] = {2, 2, 4, 2, 2, 2, 4, 3};
    u32 field[8] = {};
    for (u32 i = 0; i < 8; ++i) {
        // At the end of the text both calls do nothing and the field stays 0. The digit limits
        // also split unseparated text: 01022024 reads as 1, 2 and 2024.
        date_skip_separators(p);
        field[i] = date_read_digits(p, limits[i]);
    }
    if (!set(int(field[2]), int(field[1]), int(field[0]), int(field[3]), int(field[4]), int(field[5]), int(field[6])))
        return false;
    _value += field[7];
    return true;
}

} // namespace tarnel::da
