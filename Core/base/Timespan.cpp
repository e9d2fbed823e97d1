// Text forms of da::Timespan.
#include "Core/base/Timespan.h"
#include "Core/log/Assert.h"

#include <cstdint>
#include <cstdio>

namespace tarnel::da {
namespace {

// Takes at most max_digits digits and leaves p on the first character not taken; with no digit at
// p it answers 0. Digits past the limit fall to the next field: hours "123" read as 12, and the 3
// becomes the minutes.
u64 timespan_read_digits(const char*& p, u32 max_digits)
{
    u64 value = 0;
    for (u32 n = 0; n < max_digits && *p >= '0' && *p <= '9'; ++n, ++p)
        value = value * 10 + u64(*p - '0');
    return value;
}

// Stops at the terminator too, so fields missing at the end of a text read as 0.
void timespan_skip_separators(const char*& p)
{
    while (*p && !(*p >= '0' && *p <= '9'))
        ++p;
}

} // namespace

u32 Timespan::format(char* str, u32 max_len) const
{
    TARNEL_ASSERT(str);
    TARNEL_ASSERT(max_len > 0);
    if (!str || max_len == 0)
        return 0;
    const int n = std::snprintf(str, max_len, "%u days %02u:%02u:%02u.%04u\n", u32(days()), u32(hours()),
                                u32(minutes()), u32(seconds()), u32(milliseconds()));
    if (n < 0) {
        str[0] = '\0';
        return 0;
    }
    // snprintf answers the length of the uncut text: 21 characters cut by a max_len of 10 give 9
    // here.
    return u32(n) < max_len ? u32(n) : max_len - 1;
}

bool Timespan::parse(const char* text)
{
    if (!text)
        return false;
    const char* p = text;
    timespan_skip_separators(p);
    // Days take every digit there is; keep the count where the product stays within 64 bits.
    const u64 max_days = u64(INT64_MAX / UsecsPerDay) - 1;
    u64 days = 0;
    while (*p >= '0' && *p <= '9') {
        days = days * 10 + u64(*p - '0');
        // Clamping after each digit keeps the next multiplication by ten from overflowing, however
        // long the digit run is.
        if (days > max_days)
            days = max_days;
        ++p;
    }
    timespan_skip_separators(p);
    u64 hours = timespan_read_digits(p, 2);
    timespan_skip_separators(p);
    u64 minutes = timespan_read_digits(p, 2);
    timespan_skip_separators(p);
    u64 seconds = timespan_read_digits(p, 2);
    timespan_skip_separators(p);
    // A plain count, not a decimal fraction: ".5" is 5 milliseconds, ".0250" is 250.
    u64 millis = timespan_read_digits(p, 4);
    timespan_skip_separators(p);
    const u64 micros = timespan_read_digits(p, 3); // an optional field within the millisecond
    // Excess is cut, not carried: 75 minutes become 59 and the hours stay.
    hours = hours > 23 ? 23 : hours;
    minutes = minutes > 59 ? 59 : minutes;
    seconds = seconds > 59 ? 59 : seconds;
    millis = millis > 999 ? 999 : millis;
    _value = i64(micros) + i64(millis) * UsecsPerMillisecond + i64(seconds) * UsecsPerSecond +
             i64(minutes) * UsecsPerMinute + i64(hours) * UsecsPerHour + i64(days) * UsecsPerDay;
    return true;
}

} // namespace tarnel::da
