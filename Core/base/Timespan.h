// Timespan: a signed 64-bit count of microseconds.
//
// Contract: a plain value (copying copies the 64 bits); the parts divide with truncation toward
// zero, so a negative span has negative parts. The text form is "%u days %02u:%02u:%02u.%04u\n";
// parse reads it back leniently (any non-digit separates fields) at millisecond resolution, and
// an optional field after the milliseconds of up to three digits adds microseconds.
#pragma once
#include "Core/base/Types.h"
#include <compare>

namespace tarnel::da {

class Timespan {
public:
    static constexpr i64 UsecsPerMillisecond = 1000;
    static constexpr i64 UsecsPerSecond = 1000 * UsecsPerMillisecond;
    static constexpr i64 UsecsPerMinute = 60 * UsecsPerSecond;
    static constexpr i64 UsecsPerHour = 60 * UsecsPerMinute;
    static constexpr i64 UsecsPerDay = 24 * UsecsPerHour;

    constexpr Timespan() = default;
    constexpr explicit Timespan(i64 usecs) : _value(usecs) {}

    constexpr i64 value() const { return _value; }
    constexpr void set_value(i64 usecs) { _value = usecs; }

    constexpr i32 days() const { return i32(_value / UsecsPerDay); }
    constexpr i32 hours() const { return i32((_value / UsecsPerHour) % 24); }
    constexpr i32 minutes() const { return i32((_value / UsecsPerMinute) % 60); }
    constexpr i32 seconds() const { return i32((_value / UsecsPerSecond) % 60); }
    constexpr i32 milliseconds() const { return i32((_value / UsecsPerMillisecond) % 1000); }
    constexpr i32 usecs() const { return i32(_value % 1000); }

    // Writes the text form (with its line feed) into str, cut to max_len - 1 characters;
    // returns the characters written.
    u32 format(char* str, u32 max_len) const;
    // Reads "days hh:mm:ss.mmmm" leniently; out-of-range clock fields are clamped. False for null text.
    bool parse(const char* text);

    constexpr auto operator<=>(const Timespan&) const = default;

private:
    i64 _value = 0;
};

} // namespace tarnel::da

namespace tarnel {
using da::Timespan;
}
