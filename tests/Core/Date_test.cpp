// Dates and timespans: calendar conversion and the text forms.
#include "Core/base/Date.h"
#include "Core/base/Timespan.h"
#include "Core/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace tarnel;
using da::Date;
using da::Timespan;

namespace {

std::string text_of(const Date& d)
{
    // The full form has 24 characters, so 64 bytes never cut it.
    char buf[64];
    d.to_string(buf, sizeof(buf));
    return buf;
}

// Unlike the date form, this text ends with a newline.
std::string text_of(const Timespan& t)
{
    char buf[64];
    t.format(buf, sizeof(buf));
    return buf;
}

} // namespace

TEST(Date, converts_calendar_fields_and_reads_its_text_back)
{
    Date d(0);
    ASSERT_TRUE(d.set(2021, 3, 5, 14, 7, 9, 42));
    // The last group is the millisecond count padded to four digits, not a decimal fraction: 42
    // becomes .0042.
    EXPECT_EQ(text_of(d), "05.03.2021 14:07:09.0042");
    // Microseconds since 1970 in UTC: 1614953229 seconds and 42 milliseconds.
    EXPECT_EQ(d.value(), 1614953229042000ull);
    Date back(1);
    ASSERT_TRUE(back.parse(text_of(d).c_str()));
    EXPECT_EQ(back.value(), d.value());
}

TEST(Date, reads_lenient_texts)
{
    // The day and month take at most two digits each, so "2021-03-05" splits into day 20, month
    // 21, year 03 and hour 05. Month and year are then clamped to 12 and 1970, which gives
    // 20.12.1970 05:00.
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"", "01.01.1970 00:00:00.0000"},
        {"1.1.1969", "01.01.1970 00:00:00.0000"},                // years up to 1970 clamp
        {"2021-03-05", "20.12.1970 05:00:00.0000"},              // fields fill in order, clamped
        {"29/02/2024 23h59m59s999", "29.02.2024 23:59:59.0999"}, // any non-digit separates
        {"31 12 9999 99:99:99.99999", "31.12.9999 23:59:59.0999"},
        {"1.1.2000 1:2:3.4", "01.01.2000 01:02:03.0004"},
    };
    for (const Case& c : cases) {
        // A start value that would print as .0012, so a parse that left the date alone would fail
        // the empty-text case.
        Date d(12345);
        EXPECT_TRUE(d.parse(c.text)) << c.text;
        EXPECT_EQ(text_of(d), c.shown) << c.text;
    }
    EXPECT_EQ(Date(7).value(), 7u);
}

TEST(Date, refuses_a_day_beyond_its_month)
{
    // Covers the leap rule: 2000 divides by 400 and has a 29 February, 2100 divides only by 100
    // and has none.
    struct Case {
        int year, month, day;
        bool valid;
    } cases[] = {{2021, 2, 31, false}, {2021, 2, 29, false}, {2024, 2, 29, true}, {2000, 2, 29, true},
                 {2100, 2, 29, false}, {2021, 4, 31, false}, {2021, 12, 31, true}};
    for (const Case& c : cases) {
        // A refused set must leave the old value, so 99 serves as the mark.
        Date d(99);
        EXPECT_EQ(d.set(c.year, c.month, c.day, 0, 0, 0, 0), c.valid) << c.year << "-" << c.month << "-" << c.day;
        if (!c.valid) {
            EXPECT_EQ(d.value(), 99u); // unchanged
        }
    }
    Date d(99);
    // Parsing clamps a field that is out of its own range, but a day its month doesn't have is
    // refused, as in set.
    EXPECT_FALSE(d.parse("31.02.2021 10:00:00.0000"));
    EXPECT_EQ(d.value(), 99u);
}

TEST(Date, converts_file_times_and_reads_the_clock)
{
    // File times count 100 ns ticks from 1601. The large constant is 1970 on that scale, and ten
    // ticks make one microsecond.
    const Date d = Date::from_file_time(116444736000000000ull + 10 * 1234567);
    EXPECT_EQ(d.value(), 1234567u);
    EXPECT_EQ(d.to_file_time(), 116444736000000000ull + 10 * 1234567);
    Date before(0);
    before.set(2024, 1, 1, 0, 0, 0, 0);
    // The default constructor reads the clock, unlike Date(0).
    const Date now;
    EXPECT_GT(now, before);
}

TEST(Date, writes_within_the_given_size)
{
    Date d(0);
    char buf[8];
    // Returns the characters written without the terminator: 7 of the 8 bytes.
    EXPECT_EQ(d.to_string(buf, sizeof(buf)), 7u);
    EXPECT_STREQ(buf, "01.01.1");
}

TEST(Timespan, splits_into_parts_and_prints_them)
{
    // 86400 + 3600 + 60 + 1 = 90061 seconds plus 1000 microseconds, so every part from days to
    // milliseconds is 1.
    const Timespan t(90061001000);
    EXPECT_EQ(t.days(), 1);
    EXPECT_EQ(t.hours(), 1);
    EXPECT_EQ(t.minutes(), 1);
    EXPECT_EQ(t.seconds(), 1);
    EXPECT_EQ(t.milliseconds(), 1);
    // What is left after whole milliseconds: 1234 is 1 ms and 234.
    EXPECT_EQ(Timespan(1234).usecs(), 234);
    EXPECT_EQ(text_of(t), "1 days 01:01:01.0001\n");
    EXPECT_EQ(Timespan().value(), 0);
}

TEST(Timespan, reads_its_text_leniently)
{
    // Numbers fill days, hours, minutes, seconds and milliseconds in order, so a lone "400" is
    // days and ".6" is 6 ms. All but the days are clamped: 25:70:70.5000 becomes 23:59:59 and 999
    // ms.
    struct Case {
        const char* text;
        i64 value;
    } cases[] = {
        {"2 days 3:4:5.6", 2 * Timespan::UsecsPerDay + 3 * Timespan::UsecsPerHour + 4 * Timespan::UsecsPerMinute +
                               5 * Timespan::UsecsPerSecond + 6000},
        {"0 days 25:70:70.5000",
         23 * Timespan::UsecsPerHour + 59 * Timespan::UsecsPerMinute + 59 * Timespan::UsecsPerSecond + 999000},
        {"", 0},
        {"400", 400 * Timespan::UsecsPerDay},
    };
    for (const Case& c : cases) {
        Timespan t(-1);
        EXPECT_TRUE(t.parse(c.text)) << c.text;
        EXPECT_EQ(t.value(), c.value) << c.text;
    }
    // The printed form reads back at millisecond resolution.
    const Timespan original(3 * Timespan::UsecsPerDay + 17 * Timespan::UsecsPerHour + 123456789);
    Timespan back;
    ASSERT_TRUE(back.parse(text_of(original).c_str()));
    EXPECT_EQ(back.value(), original.value() / 1000 * 1000);
    // A huge day count saturates instead of overflowing.
    Timespan big;
    big.parse("99999999999999999999999 days");
    EXPECT_GT(big.value(), 0);
}

TEST(Timespan, reports_a_missing_buffer)
{
    // Records the failed assertions, so the test can check which condition was reported and also
    // that format still returns 0.
    test::AssertRecorder asserts;
    char buf[4];
    EXPECT_EQ(Timespan(0).format(nullptr, 10), 0u);
    EXPECT_TRUE(asserts.saw("str"));
    EXPECT_EQ(Timespan(0).format(buf, 0), 0u);
    EXPECT_TRUE(asserts.saw("max_len > 0"));
    // A short buffer is no error: three characters and the terminator are written, and no more.
    EXPECT_EQ(Timespan(0).format(buf, sizeof(buf)), 3u);
    EXPECT_STREQ(buf, "0 d");
}
