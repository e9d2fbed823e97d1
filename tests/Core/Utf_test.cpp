// UTF-8 and UTF-16 conversion: lenient decoding, bounded encoding and copies.
#include "Core/base/Utf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tarnel;

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    // Counted in UTF-16 units with the terminator included, so 4 leaves room for three characters.
    u32 capacity;
    std::vector<u16> units;
};

struct Utf16Case {
    const char* name;
    std::vector<u16> units;
    // Counted in bytes, terminator included.
    u32 capacity;
    std::string bytes;
    // Input units used up, not bytes written: one for a euro sign that takes three bytes.
    u32 converted;
};

} // namespace

// The length is the number of leading one bits, with 1 as the least: 0xC3 is 11000011 and gives 2,
// while a continuation byte such as 0x80 has one and gives 1. Leads of five to eight bytes are
// measured too, not refused.
TEST(Utf, sequence_length_counts_leading_ones)
{
    const struct {
        u8 byte;
        u32 length;
    } cases[] = {{0x41, 1}, {0x00, 1}, {0x80, 1}, {0xBF, 1}, {0xC3, 2}, {0xE2, 3},
                 {0xF0, 4}, {0xF8, 5}, {0xFC, 6}, {0xFE, 7}, {0xFF, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(core::utf8_sequence_length(c.byte), c.length) << std::hex << int(c.byte);
}

// Each limit is tested on both sides. The lengths 1 to 6 hold 7, 11, 16, 21, 26 and 31 bits, and
// anything larger takes 7.
TEST(Utf, length_of_unit_follows_the_limit_table)
{
    const struct {
        u32 unit;
        u32 length;
    } cases[] = {{0, 1},         {0x7F, 1},       {0x80, 2},       {0x7FF, 2},     {0x800, 3},
                 {0xFFFF, 3},    {0x10000, 4},    {0x1FFFFF, 4},   {0x200000, 5},  {0x3FFFFFF, 5},
                 {0x4000000, 6}, {0x7FFFFFFF, 6}, {0x80000000, 7}, {0xFFFFFFFF, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(core::utf8_length_of_unit(c.unit), c.length) << std::hex << c.unit;
}

// No input is refused; the decoder keeps whatever bits it has collected. The four-byte form of
// U+1F600 keeps its low 16 bits, 0xF600. A lone 0xC3 gives its payload, 3. A cut E2 82 gives 2
// shifted left by six plus 2, which is 0x82. Callers that need faults reported use the checked
// decoding below.
TEST(Utf, utf8_to_utf16_decodes_leniently)
{
    const Utf8Case cases[] = {
        {"ascii", "Ab", 8, {'A', 'b'}},
        {"two_byte", "\xC3\xA9", 8, {0x00E9}},
        {"two_byte_no_room", "\xC3\xA9", 1, {}},
        {"three_byte", "\xE2\x82\xAC", 8, {0x20AC}},
        {"four_byte_keeps_low_bits", "\xF0\x9F\x98\x80", 8, {0xF600}},
        {"stray_continuation", "\xA9", 8, {0x0029}},
        {"cut_by_end_of_text", "\xC3", 8, {0x0003}},
        {"cut_sequence_stops_text", "\xE2\x82", 8, {0x0082}},
        {"five_byte_lead", "\xF8\x81\x81\x81\x81", 8, {0x1041}},
        {"eight_byte_lead_starts_at_zero", "\xFF\x81\x81\x81\x81\x81\x81\x81", 8, {0x1041}},
        {"capacity_keeps_room_for_terminator", "abcdef", 4, {'a', 'b', 'c'}},
        {"empty", "", 4, {}},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Larger than any capacity in the table and filled with a marker, so that the unit just
        // past the capacity can be checked.
        utf16_t out[16];
        for (utf16_t& u : out)
            u = 0xEEEE;
        u32 bytes = 0;
        const u32 n = core::utf8_to_utf16(c.bytes.c_str(), c.capacity, out, &bytes);
        ASSERT_EQ(n, c.units.size());
        for (u32 i = 0; i < n; ++i)
            EXPECT_EQ(u16(out[i]), c.units[i]) << "unit " << i;
        EXPECT_EQ(u16(out[n]), 0);
        // The byte count covers the terminator: two units give 6. The conversion to UTF-8 further
        // down leaves its terminator out of the count.
        EXPECT_EQ(bytes, 2 * n + 2);
        EXPECT_EQ(u16(out[c.capacity]), 0xEEEE) << "wrote past the capacity";
    }
}

// The checked decoding keeps every well-formed character (one past U+FFFF as a surrogate pair,
// and the pair encoded one surrogate at a time, the form utf16_to_utf8 writes), and reads each
// ill-formed sequence as one U+FFFD, counting them; a pair that does not fit is cut before it.
TEST(Utf, checked_decoding_reads_each_ill_formed_sequence_as_a_replacement)
{
    const struct {
        const char* name;
        // A literal is split after a hex escape when the next letter is itself a hex digit:
        // without the split, \xE9e would be read as one escape.
        std::string bytes;
        u32 capacity;
        std::vector<u16> units;
        // faults counts the replacements, and first_at is the byte offset of the first: "ab"
        // followed by a cut E2 82 gives 1 and 2. Without a fault both are 0. How far a bad
        // sequence reaches matters: E0 80 AF is one fault, while C0 AF and F8 81 are one per byte.
        // Running out of room is no fault: a, a pair and the terminator need 4 units, so capacity
        // 3 keeps just the a.
        u32 faults, first_at;
    } cases[] = {
        {"well_formed", "A\xC3\xA9\xE2\x82\xAC", 8, {'A', 0x00E9, 0x20AC}, 0, 0},
        {"four_byte_as_a_pair", "\xF0\x9F\x98\x80", 8, {0xD83D, 0xDE00}, 0, 0},
        {"encoded_pair_kept", "\xED\xA0\xBD\xED\xB8\x80", 8, {0xD83D, 0xDE00}, 0, 0},
        {"utf16_mark", "Al\xFF\xFEi", 8, {'A', 'l', 0xFFFD, 0xFFFD, 'i'}, 2, 2},
        {"latin1_letter",
         "Ren\xE9"
         "e",
         8,
         {'R', 'e', 'n', 0xFFFD, 'e'},
         1,
         3},
        {"continuation_alone",
         "a\x80"
         "b",
         8,
         {'a', 0xFFFD, 'b'},
         1,
         1},
        {"overlong_slash", "\xC0\xAF", 8, {0xFFFD, 0xFFFD}, 2, 0},
        {"overlong_three_byte", "\xE0\x80\xAF", 8, {0xFFFD}, 1, 0},
        {"cut_by_end_of_text", "ab\xE2\x82", 8, {'a', 'b', 0xFFFD}, 1, 2},
        {"cut_by_a_letter", "\xE2\x82z", 8, {0xFFFD, 'z'}, 1, 0},
        {"high_surrogate_alone", "\xED\xA0\xBDz", 8, {0xFFFD, 'z'}, 1, 0},
        {"low_surrogate_alone", "z\xED\xB8\x80", 8, {'z', 0xFFFD}, 1, 1},
        {"past_10FFFF", "\xF4\x90\x80\x80", 8, {0xFFFD}, 1, 0},
        {"five_byte_lead", "\xF8\x81", 8, {0xFFFD, 0xFFFD}, 2, 0},
        {"pair_without_room", "a\xF0\x9F\x98\x80", 3, {'a'}, 0, 0},
        {"encoded_pair_without_room", "a\xED\xA0\xBD\xED\xB8\x80", 3, {'a'}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        utf16_t out[16];
        for (utf16_t& u : out)
            u = 0xEEEE;
        // Declared inside the loop, so counts from one case cannot show up in the next.
        core::Utf8Faults faults;
        const u32 n = core::utf8_to_utf16_checked(c.bytes.c_str(), c.capacity, out, &faults);
        ASSERT_EQ(n, c.units.size());
        for (u32 i = 0; i < n; ++i)
            EXPECT_EQ(u16(out[i]), c.units[i]) << "unit " << i;
        EXPECT_EQ(u16(out[n]), 0);
        EXPECT_EQ(u16(out[c.capacity]), 0xEEEE) << "wrote past the capacity";
        EXPECT_EQ(faults.count, c.faults);
        EXPECT_EQ(faults.first_at, c.first_at);
    }
}

// A unit is written when its whole sequence and the terminator still fit: a euro sign needs 3 + 1
// bytes, so 4 is enough and 3 gives an empty string. The first unit that does not fit ends the
// conversion, even if a shorter one follows: in a, U+00E9, b with capacity 3, the b is not tried.
// Surrogates are encoded one at a time, three bytes each.
TEST(Utf, utf16_to_utf8_never_splits_a_sequence)
{
    const Utf16Case cases[] = {
        {"ascii", {'h', 'i'}, 8, "hi", 2},
        {"two_byte", {0x00E9}, 8, "\xC3\xA9", 1},
        {"euro", {0x20AC}, 8, "\xE2\x82\xAC", 1},
        {"euro_without_room_for_terminator", {0x20AC}, 3, "", 0},
        {"euro_just_fits", {0x20AC}, 4, "\xE2\x82\xAC", 1},
        {"lone_surrogate", {0xD83D}, 8, "\xED\xA0\xBD", 1},
        {"stops_before_the_unit_that_does_not_fit", {'a', 0x00E9, 'b'}, 3, "a", 1},
        {"capacity_one", {'a'}, 1, "", 0},
    };
    for (const Utf16Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<utf16_t> src(c.units.begin(), c.units.end());
        // The source is passed without a length and is read up to its zero unit.
        src.push_back(0);
        char out[16];
        std::memset(out, 0x55, sizeof(out));
        // Starts at a wrong value, so the cases that convert nothing prove that a 0 is really
        // stored.
        u32 bytes = 99;
        const u32 n = core::utf16_to_utf8(src.data(), c.capacity, out, &bytes);
        EXPECT_EQ(n, c.converted);
        EXPECT_EQ(std::string(out), c.bytes);
        EXPECT_EQ(bytes, c.bytes.size());
        EXPECT_EQ(out[c.capacity], 0x55) << "wrote past the capacity";
    }
}

// The checked encoding, the form the text files are written in: a pair as the 4-byte form of its
// character, a lone surrogate as U+FFFD (counted, with the unit it stood at); a character that
// does not fit is left out whole, and a replacement left out is not counted.
TEST(Utf, checked_encoding_writes_a_pair_as_four_bytes_and_a_lone_surrogate_as_a_replacement)
{
    const struct {
        const char* name;
        std::vector<u16> units;
        u32 capacity;
        std::string bytes;
        // converted and first_at count input units, so a pair counts as two. For a, D83D, D83D,
        // DE00, DE00 the first high surrogate has no low one behind it and is replaced, the second
        // forms a pair, and the last low one is left over: 5 units used, 2 faults, the first at 1.
        u32 converted, faults, first_at;
    } cases[] = {
        {"basic_plane", {'A', 0x00E9, 0x20AC}, 16, "A\xC3\xA9\xE2\x82\xAC", 3, 0, 0},
        {"pair", {0xD83D, 0xDE00}, 16, "\xF0\x9F\x98\x80", 2, 0, 0},
        {"first_past_the_basic_plane", {0xD800, 0xDC00}, 16, "\xF0\x90\x80\x80", 2, 0, 0},
        {"last_code", {0xDBFF, 0xDFFF}, 16, "\xF4\x8F\xBF\xBF", 2, 0, 0},
        {"high_alone_before_a_letter", {0xD83D, 'z'}, 16, "\xEF\xBF\xBDz", 2, 1, 0},
        {"high_alone_at_the_end", {'a', 0xD83D}, 16, "a\xEF\xBF\xBD", 2, 1, 1},
        {"low_alone_then_a_pair", {0xDE00, 0xD83D, 0xDE00}, 16, "\xEF\xBF\xBD\xF0\x9F\x98\x80", 3, 1, 0},
        {"two_highs_then_a_low",
         {'a', 0xD83D, 0xD83D, 0xDE00, 0xDE00},
         16,
         "a\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD",
         5,
         2,
         1},
        {"pair_without_room", {'a', 0xD83D, 0xDE00}, 5, "a", 1, 0, 0},
        {"pair_just_fits", {'a', 0xD83D, 0xDE00}, 6, "a\xF0\x9F\x98\x80", 3, 0, 0},
        {"replacement_without_room", {'a', 0xDE00}, 4, "a", 1, 0, 0},
        {"capacity_one", {'a'}, 1, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<utf16_t> src(c.units.begin(), c.units.end());
        src.push_back(0);
        char out[24];
        std::memset(out, 0x55, sizeof(out));
        u32 bytes = 99;
        core::Utf16Faults faults;
        // For a and a pair the room needed is 1 + 4 + 1 bytes, so capacity 6 holds both and 5 cuts
        // before the pair.
        const u32 n = core::utf16_to_utf8_checked(src.data(), c.capacity, out, &bytes, &faults);
        EXPECT_EQ(n, c.converted);
        EXPECT_EQ(std::string(out), c.bytes);
        EXPECT_EQ(bytes, c.bytes.size());
        EXPECT_EQ(out[c.capacity], 0x55) << "wrote past the capacity";
        EXPECT_EQ(faults.count, c.faults);
        EXPECT_EQ(faults.first_at, c.first_at);
        // What it writes is what the checked decoding reads back (a lone surrogate as U+FFFD).
        utf16_t back[24];
        core::Utf8Faults read_faults;
        core::utf8_to_utf16_checked(out, 24, back, &read_faults);
        // A written replacement is itself a well-formed character, so reading it back counts no
        // fault.
        EXPECT_EQ(read_faults.count, 0u);
    }
}

// A cut never falls between the two halves of a pair.
TEST(Utf, a_utf16_cut_keeps_a_pair_whole)
{
    const struct {
        const char* name;
        std::u16string text;
        u32 max_units, kept;
    } cases[] = {
        {"short_enough", u"abc", 3, 3},
        {"plain_cut", u"abcd", 2, 2},
        {"cut_inside_a_pair", u"a\xD83D\xDE00", 2, 1},
        {"cut_behind_a_pair", u"\xD83D\xDE00\xD83D\xDE00", 2, 2},
        {"cut_inside_the_second_pair", u"\xD83D\xDE00\xD83D\xDE00", 3, 2},
        {"cut_behind_a_lone_high_surrogate",
         u"a\xD83D"
         u"b",
         2, 2},
        {"nothing_kept", u"\xD83D\xDE00", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core::utf16_fit(c.text.c_str(), u32(c.text.size()), c.max_units), c.kept);
    }
}

TEST(Utf, round_trip_of_basic_plane_text)
{
    const char* text = "Gr\xC3\xBC\xC3\x9F"
                       "e \xE2\x82\xAC 42";
    utf16_t wide[32];
    const u32 units = core::utf8_to_utf16(text, 32, wide);
    // 14 bytes become 10 units: the two accented letters take two bytes each and the euro sign
    // three.
    EXPECT_EQ(units, 10u);
    char back[64];
    core::utf16_to_utf8(wide, sizeof(back), back);
    EXPECT_STREQ(back, text);
}

// With no room even for a terminator the buffers stay untouched, so a caller must not read the
// result as a string.
TEST(Utf, capacity_zero_stores_nothing)
{
    utf16_t wide[2] = {0x1234, 0x1234};
    char narrow[2] = {'x', 'x'};
    EXPECT_EQ(core::utf8_to_utf16("abc", 0, wide), 0u);
    EXPECT_EQ(core::utf16_to_utf8(u"abc", 0, narrow), 0u);
    EXPECT_EQ(core::utf16_copy(u"abc", 0, wide), 0u);
    EXPECT_EQ(u16(wide[0]), 0x1234);
    EXPECT_EQ(narrow[0], 'x');
}

TEST(Utf, copy_keeps_capacity_minus_one_units)
{
    const utf16_t* ten = u"0123456789";
    utf16_t out[12];
    u32 bytes = 0, units = 0;
    // Seven units and the terminator fill the capacity of 8. The count stored here is in bytes
    // with the terminator, 16, while utf16_copy_n below stores units without it.
    EXPECT_EQ(core::utf16_copy(ten, 8, out, &bytes), 7u);
    EXPECT_EQ(bytes, 16u);
    EXPECT_EQ(core::wcs_compare(out, u"0123456"), 0);
    EXPECT_EQ(core::utf16_copy_n(ten, 12, out, &units), 10u);
    EXPECT_EQ(units, 10u);
    EXPECT_EQ(core::wcs_compare(out, ten), 0);
}

TEST(Utf, copy_count_writes_no_terminator)
{
    utf16_t out[8];
    for (utf16_t& u : out)
        u = u'#';
    core::utf16_copy_count(out, u"abcdef", 3);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[2], u'c');
    EXPECT_EQ(out[3], u'#');
    // The count is an upper limit. The copy ends at the source's zero unit without storing it and
    // without padding, so the c from the first copy is still there.
    core::utf16_copy_count(out, u"xy", 5);
    EXPECT_EQ(out[1], u'y');
    EXPECT_EQ(out[2], u'c'); // stopped at the source's terminator
}

// No capacity is passed, so the caller must provide room for the text and its terminator. The
// returned position is where a further piece could be appended.
TEST(Utf, copy_raw_returns_the_terminator_position)
{
    utf16_t out[8];
    utf16_t* end = core::utf16_copy_raw(out, u"abc");
    EXPECT_EQ(end, out + 3);
    EXPECT_EQ(*end, 0);
    EXPECT_EQ(core::utf16_length(out), 3u);
    EXPECT_EQ(core::utf16_length(u""), 0u);
}

TEST(Utf, compare_orders_units_as_unsigned)
{
    EXPECT_LT(core::wcs_compare(u"abc", u"abcd"), 0);
    EXPECT_GT(core::wcs_compare(u"abcd", u"abc"), 0);
    EXPECT_EQ(core::wcs_compare(u"abc", u"abc"), 0);
    // As signed 16-bit numbers 0xFF00 and 0xFFFF would be negative and sort before the letters.
    EXPECT_LT(core::wcs_compare(u"a\u00E9", u"a\uFF00"), 0);
    EXPECT_GT(core::wcs_compare(u"\uFFFF", u"a"), 0);
}
