// da::Date: a point in time as an unsigned 64-bit count of microseconds since
// 1970-01-01 00:00:00 UTC; da::Timespan (Core/base/Timespan.h) is its signed duration companion.
//
// Contract: plain values; a later time is a larger value, so dates compare and copy as whole
// 64-bit numbers. The calendar is the proleptic Gregorian one in UTC (no time zone anywhere).
// The text form is "dd.mm.yyyy hh:mm:ss.mmmm"; parse reads it leniently (any non-digit separates
// fields). A calendar day beyond its month (31 February) is refused and leaves the date as it was.
#pragma once
#include "Core/base/Timespan.h"
#include "Core/base/Types.h"

namespace tarnel::da {

class Date {
public:
    // 100-nanosecond ticks between 1601-01-01 (the file-time epoch) and 1970-01-01.
    static constexpr u64 FileTimeEpochOffset = 116444736000000000ull;

    // Holds the current time.
    Date() { set_now(); }
    constexpr explicit Date(u64 usecs) : _value(usecs) {}

    constexpr u64 value() const { return _value; }
    constexpr void set_value(u64 usecs) { _value = usecs; }

    // Reads the system clock (UTC).
    void set_now();
    // Clamps each field (taken as a 16-bit signed value) to its range (year at least 1970, month
    // 1-12, day 1-31, hour 0-23, minute/second 0-59, millisecond 0-999) and sets the date; a day
    // beyond the month's length, or a year past 30827, is refused with a log line: false, unchanged.
    bool set(int year, int month, int day, int hour, int minute, int second, int millisecond);
    // Writes "dd.mm.yyyy hh:mm:ss.mmmm" into buffer, cut to size - 1 characters; characters written.
    u32 to_string(char* buffer, u32 size) const;
    // Reads day, month, year, hour, minute, second, millisecond in that order, and an optional
    // eighth field of up to three digits, the microseconds within the millisecond; missing fields
    // are 0 (then clamped by set). False for null text or a refused calendar day (date unchanged).
    bool parse(const char* text);

    // Conversions to and from file-time ticks (100 ns since 1601-01-01 UTC).
    static constexpr Date from_file_time(u64 ticks) { return Date((ticks - FileTimeEpochOffset) / 10); }
    constexpr u64 to_file_time() const { return _value * 10 + FileTimeEpochOffset; }

    constexpr auto operator<=>(const Date&) const = default;

private:
    u64 _value = 0;
};

} // namespace tarnel::da
