// The short forms of the number and colour readers, pinned bit for bit against the general ones.
#include "Core/math/Color.h"
#include "Core/base/StringUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace tarnel::test {
namespace {

using core::StringUtil;

u64 bits_of(f64 d)
{
    u64 b;
    std::memcpy(&b, &d, sizeof(b));
    return b;
}

// Every text the short form takes must give to_float's value and end; the texts it refuses are
// left to to_float.
void expect_same_as_to_float(const char* text, bool taken)
{
    f64 shortcut = 12345.0;
    const char* short_end = nullptr;
    const bool took = StringUtil::to_float_short(text, &shortcut, &short_end);
    EXPECT_EQ(took, taken) << '"' << text << '"';
    if (!took) {
        EXPECT_EQ(shortcut, 12345.0) << text;
        EXPECT_EQ(short_end, nullptr) << text;
        return;
    }
    const char* general_end = nullptr;
    const f64 general = StringUtil::to_float(text, &general_end);
    EXPECT_EQ(bits_of(shortcut), bits_of(general)) << '"' << text << '"';
    EXPECT_EQ(short_end, general_end) << '"' << text << '"';
}

TEST(StringUtilShortcuts, short_decimals_read_as_to_float_reads_them)
{
    const struct {
        const char* text;
        bool taken;
    } cases[] = {
        {"0", true},
        {"-0", true},
        {"-0.0", true},
        {"5.", true},
        {".5", true},
        {"-.5", true},
        {"+1.5", true},
        {"0.125", true},
        {"0.1", true},
        {"2.675", true},
        {"999999999", true},
        {"9.99999999", true},
        {".000000001", true},
        {"123456.789", true},
        {"-76543.21", true},
        {"12.25,", true},
        {"7}", true},
        {"3 ", true},
        {"1.2.3", true},
        {"0.30000001", true},
        // refused: too many digits, exponents, hexadecimal, no digits, words, leading blanks
        {"1234567890", false},
        {"1.234567890", false},
        {"0.0000000001", false},
        {"1e5", false},
        {"2.5E-3", false},
        {"0x1p4", false},
        {"-0X10", false},
        {".", false},
        {"-", false},
        {"+", false},
        {"", false},
        {"-.", false},
        {"inf", false},
        {"nan", false},
        {" 5", false},
        {"abc", false},
    };
    for (const auto& c : cases)
        expect_same_as_to_float(c.text, c.taken);
    EXPECT_FALSE(StringUtil::to_float_short(nullptr, nullptr));
}

TEST(StringUtilShortcuts, every_digit_and_point_layout_matches_to_float)
{
    // Up to 9 digits with the point in every place, and both signs, from digits that make
    // rounding differ between neighbours.
    const char digits[] = "718281828";
    for (u32 count = 1; count <= 9; ++count) {
        for (u32 point = 0; point <= count; ++point) {
            for (const char* sign : {"", "-", "+"}) {
                std::string text = sign;
                for (u32 i = 0; i < count; ++i) {
                    if (i == point)
                        text += '.';
                    text += digits[(i * 7 + count + point) % 9];
                }
                if (point == count)
                    text += '.';
                expect_same_as_to_float(text.c_str(), true);
            }
        }
    }
    // A spread of values with a fixed number of decimals, as generated documents write them.
    char text[32];
    for (u32 i = 0; i < 20000; ++i) {
        std::snprintf(text, sizeof(text), "%s%u.%0*u", i % 3 ? "" : "-", (i * 2654435761u) % 100000, int(i % 4 + 1),
                      (i * 40503u) % (i % 4 == 0   ? 10u
                                      : i % 4 == 1 ? 100u
                                      : i % 4 == 2 ? 1000u
                                                   : 10000u));
        expect_same_as_to_float(text, true);
    }
}

u32 general_packed(const char* text, bool& ok)
{
    Color color(1.0f, 1.0f, 1.0f, 1.0f);
    ok = StringUtil::parse_color(text, &color);
    return color.to_rgba32();
}

TEST(StringUtilShortcuts, packed_colours_match_parse_color_and_packing)
{
    // Every byte value in every channel, in both letter cases, with and without alpha.
    char text[16];
    for (u32 channel = 0; channel < 4; ++channel) {
        for (u32 v = 0; v < 256; ++v) {
            u32 bytes[4] = {0x12, 0xA7, 0xFE, 0x01};
            bytes[channel] = v;
            for (const char* form : {"#%02X%02X%02X%02X", "#%02x%02x%02x%02x", "#%02X%02x%02X"}) {
                std::snprintf(text, sizeof(text), form, bytes[0], bytes[1], bytes[2], bytes[3]);
                bool ok = false;
                const u32 expected = general_packed(text, ok);
                u32 packed = 0xDEADBEEFu;
                ASSERT_EQ(StringUtil::parse_color_packed(text, &packed), ok) << text;
                EXPECT_EQ(packed, expected) << text;
            }
        }
    }
}

TEST(StringUtilShortcuts, packed_colours_refuse_what_parse_color_refuses)
{
    const char* const texts[] = {"",        "#",         "#12345",     "#1234567", "#123456789",
                                 "#12345G", "#1234567G", "12345678",   "#12 456",  "#FFFFFF ",
                                 "#GG0000", "#-1234567", "#00000000x", "##123456", "#1"};
    for (const char* text : texts) {
        bool ok = true;
        general_packed(text, ok);
        EXPECT_FALSE(ok) << text;
        u32 packed = 0xDEADBEEFu;
        EXPECT_FALSE(StringUtil::parse_color_packed(text, &packed)) << text;
        EXPECT_EQ(packed, 0xDEADBEEFu) << text;
    }
    // A text cut short by a NUL is read up to it, as parse_color reads it.
    const char cut[] = "#A0B0C0\0FF";
    u32 packed = 0;
    ASSERT_TRUE(StringUtil::parse_color_packed(cut, &packed));
    bool ok = false;
    EXPECT_EQ(packed, general_packed(cut, ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(StringUtil::parse_color_packed(nullptr, &packed));
    EXPECT_FALSE(StringUtil::parse_color_packed("#FFFFFF", nullptr));
}

} // namespace
} // namespace tarnel::test
