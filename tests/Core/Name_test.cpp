// Name ids: the lookup2 hash with signed bytes, literal ids, and the inline name holders.
#include "Core/base/Name.h"
#include "Core/base/ShortName.h"
#include <gtest/gtest.h>
#include <string>

using namespace tarnel;

namespace {

// lookup2 written the way the published code reads, over characters of type C: with signed char
// it is the engine's hash, with unsigned char the published one.
template <typename C>
u32 reference_lookup2(const char* text, u32 length)
{
    // C decides how bytes of 0x80 and above count: 0xE9 is -23 as signed char and 233 as unsigned
    // char. Below 0x80 both readings give the same hash.
    const C* k = reinterpret_cast<const C*>(text);
    // Going through i32 keeps the sign, so a signed 0xE9 becomes 0xffffffe9, while the unsigned
    // reading gives 0x000000e9.
    auto v = [](C ch) { return static_cast<u32>(static_cast<i32>(ch)); };
    // len counts down the bytes still to be taken, while length keeps the full size for the tail
    // step.
    u32 a = 0x9e3779b9u, b = 0x9e3779b9u, c = 0, len = length;
    // Stirs the three words in place. Every step uses results of the steps before it, so neither
    // the order nor the shift counts can change without changing every id. All arithmetic is on
    // u32 and wraps.
    auto mix = [&] {
        a -= b;
        a -= c;
        a ^= (c >> 13);
        b -= c;
        b -= a;
        b ^= (a << 8);
        c -= a;
        c -= b;
        c ^= (b >> 13);
        a -= b;
        a -= c;
        a ^= (c >> 12);
        b -= c;
        b -= a;
        b ^= (a << 16);
        c -= a;
        c -= b;
        c ^= (b >> 5);
        a -= b;
        a -= c;
        a ^= (c >> 3);
        b -= c;
        b -= a;
        b ^= (a << 10);
        c -= a;
        c -= b;
        c ^= (b >> 15);
    };
    while (len >= 12) {
        // The bytes are added, not combined with OR. A sign-extended byte therefore also changes
        // the bits above its own place: 0xffffffe9 from k[0] takes 23 away from a. For k[3] the
        // shift by 24 pushes the extra bits out, so the sign makes no difference there.
        a += v(k[0]) + (v(k[1]) << 8) + (v(k[2]) << 16) + (v(k[3]) << 24);
        b += v(k[4]) + (v(k[5]) << 8) + (v(k[6]) << 16) + (v(k[7]) << 24);
        c += v(k[8]) + (v(k[9]) << 8) + (v(k[10]) << 16) + (v(k[11]) << 24);
        mix();
        k += 12;
        len -= 12;
    }
    // The full length goes in, not the remainder: a 13-byte text adds 13 although one byte is
    // left. It uses the low byte of c, which is why the tail bytes of c start at a shift of 8 and
    // not at 0.
    c += length;
    // The tests are cumulative, not alternatives: a tail of 5 adds k[4] to b and then k[3] down to
    // k[0] to a.
    if (len >= 11)
        c += v(k[10]) << 24;
    if (len >= 10)
        c += v(k[9]) << 16;
    if (len >= 9)
        c += v(k[8]) << 8;
    if (len >= 8)
        b += v(k[7]) << 24;
    if (len >= 7)
        b += v(k[6]) << 16;
    if (len >= 6)
        b += v(k[5]) << 8;
    if (len >= 5)
        b += v(k[4]);
    if (len >= 4)
        a += v(k[3]) << 24;
    if (len >= 3)
        a += v(k[2]) << 16;
    if (len >= 2)
        a += v(k[1]) << 8;
    if (len >= 1)
        a += v(k[0]);
    // This last mix runs even when no tail is left, so an empty text is mixed once and a 12-byte
    // text twice.
    mix();
    return c;
}

// Ids computed while compiling, for every length from 0 to 24.
constexpr const char* kAscii = "FileLogOutput/config/video/quarn";
// The constexpr array makes the compiler evaluate each call. kAscii has 32 characters, so every
// prefix up to 24 lies inside it.
constexpr u32 compile_time_ids[25] = {
    core::hash_bytes(kAscii, 0),  core::hash_bytes(kAscii, 1),  core::hash_bytes(kAscii, 2),
    core::hash_bytes(kAscii, 3),  core::hash_bytes(kAscii, 4),  core::hash_bytes(kAscii, 5),
    core::hash_bytes(kAscii, 6),  core::hash_bytes(kAscii, 7),  core::hash_bytes(kAscii, 8),
    core::hash_bytes(kAscii, 9),  core::hash_bytes(kAscii, 10), core::hash_bytes(kAscii, 11),
    core::hash_bytes(kAscii, 12), core::hash_bytes(kAscii, 13), core::hash_bytes(kAscii, 14),
    core::hash_bytes(kAscii, 15), core::hash_bytes(kAscii, 16), core::hash_bytes(kAscii, 17),
    core::hash_bytes(kAscii, 18), core::hash_bytes(kAscii, 19), core::hash_bytes(kAscii, 20),
    core::hash_bytes(kAscii, 21), core::hash_bytes(kAscii, 22), core::hash_bytes(kAscii, 23),
    core::hash_bytes(kAscii, 24),
};

} // namespace

TEST(NameHash, gives_the_reference_values)
{
    EXPECT_EQ(core::hash_string(""), 0xbd49d10du);
    EXPECT_EQ(core::hash_string("abc"), 0x251e4793u);
    EXPECT_EQ(core::hash_string("\xE9"), 0x68d974cdu);
    // The id of the empty text is an ordinary hash value, not zero.
    EXPECT_EQ(core::EmptyNameId, core::hash_string(""));
    // The published reading of the byte differs; the reference function agrees with both forms.
    EXPECT_EQ(reference_lookup2<unsigned char>("\xE9", 1), 0x917fa5a8u);
    EXPECT_EQ(reference_lookup2<signed char>("\xE9", 1), 0x68d974cdu);
    EXPECT_EQ(reference_lookup2<signed char>("abc", 3), 0x251e4793u);
}

TEST(NameHash, is_computed_at_compile_time_for_literals)
{
    // These checks stop the build when they fail; the test run never gets to see a wrong value.
    static_assert(core::hash_string("") == 0xbd49d10du);
    static_assert(core::hash_string("abc") == 0x251e4793u);
    static_assert(core::hash_string("\xE9") == 0x68d974cdu);
    constexpr NameId id("FileLogOutput");
    static_assert(id.id() == core::hash_string("FileLogOutput"));
    // The text passes through a std::string so that a run-time pointer is hashed and compared with
    // the id fixed at compile time.
    EXPECT_EQ(id.id(), core::hash_string(std::string("FileLogOutput").c_str()));
    // A default NameId holds 0 and is not valid, which keeps "no name" apart from the empty name
    // with its id 0xbd49d10d.
    EXPECT_EQ(NameId().id(), 0u);
    EXPECT_FALSE(NameId().is_valid());
}

TEST(NameHash, every_tail_length_matches_the_reference)
{
    // Lengths 0-11 are the tails alone, 12-23 one block and each tail, 24 two blocks; the
    // compile-time form must give the same ids as the run-time form.
    for (u32 n = 0; n <= 24; ++n) {
        SCOPED_TRACE(n);
        const std::string text(kAscii, n);
        const u32 expected = reference_lookup2<signed char>(text.data(), n);
        EXPECT_EQ(core::hash_string(text.c_str()), expected);
        // The bytes are passed as const void* here, while the compile-time table passes const
        // char*; both ways must agree with the reference.
        EXPECT_EQ(core::hash_bytes(static_cast<const void*>(text.data()), n), expected);
        EXPECT_EQ(compile_time_ids[n], expected);
    }
}

TEST(NameHash, sign_extends_high_bytes_in_every_position)
{
    // A byte of 0x80 or more at each position of blocks and tails; the word loads of the block
    // loop must subtract exactly as the byte-wise form does.
    for (u32 n = 0; n <= 40; ++n) {
        // Exactly one byte is high in each round, so a failure points at one position. Lengths up
        // to 40 cover three whole blocks and a tail of 4.
        for (u32 high = 0; high < n; ++high) {
            std::string text(n, 'q');
            for (u32 i = 0; i < n; ++i)
                text[i] = static_cast<char>('a' + (i * 7) % 26);
            // The value stays between 0x80 and 0xff, for example 0x82 at position 10, and so is
            // never zero; hash_string would otherwise stop early and hash a shorter text.
            text[high] = static_cast<char>(0x80 + (high * 13) % 128);
            const u32 expected = reference_lookup2<signed char>(text.data(), n);
            ASSERT_EQ(core::hash_bytes(static_cast<const void*>(text.data()), n), expected) << n << " " << high;
            ASSERT_EQ(core::hash_string(text.c_str()), expected) << n << " " << high;
        }
    }
}

TEST(NameHash, counts_embedded_nuls_only_in_hash_bytes)
{
    const char data[5] = {'a', 0, 'b', 0, 0};
    // Three bytes are hashed, with the zero in the middle as one of them; hash_string stops at
    // that zero and sees only "a".
    EXPECT_EQ(core::hash_bytes(static_cast<const void*>(data), 3), reference_lookup2<signed char>(data, 3));
    EXPECT_EQ(core::hash_string(data), core::hash_string("a"));
}

TEST(ShortName, cuts_the_text_and_keeps_the_id_of_the_whole)
{
    struct Case {
        const char* text;
        const char* stored;
    };
    // 27 characters is the longest text kept whole. The 28- and 40-character texts go past that
    // limit and begin with the same 27.
    const std::string s27(27, 'x'), s28 = s27 + "y", s40 = s27 + "0123456789abc";
    const Case cases[] = {
        {"", ""},
        {"player", "player"},
        {s27.c_str(), s27.c_str()},
        {s28.c_str(), s27.c_str()},
        {s40.c_str(), s27.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ShortName made(c.text);
        EXPECT_STREQ(made.c_str(), c.stored);
        EXPECT_EQ(made.id(), core::hash_string(c.text));
        // Construction and assign must agree for every text that is not null; only null separates
        // them, as the next test shows.
        ShortName assigned;
        assigned.assign(c.text);
        EXPECT_STREQ(assigned.c_str(), c.stored);
        EXPECT_EQ(assigned.id(), core::hash_string(c.text));
    }
    // Two texts that share their first 27 characters store the same text under different ids.
    ShortName a(s28.c_str()), b(s40.c_str());
    EXPECT_STREQ(a.c_str(), b.c_str());
    EXPECT_NE(a.id(), b.id());
    // Equality follows the id, so two holders with the same stored text can still be unequal.
    EXPECT_FALSE(a == b);
}

TEST(ShortName, null_gives_id_zero_when_made_and_the_empty_id_when_assigned)
{
    ShortName by_default;
    ShortName from_null(nullptr);
    EXPECT_EQ(by_default.id(), 0u);
    EXPECT_EQ(from_null.id(), 0u);
    EXPECT_STREQ(from_null.c_str(), "");

    ShortName named("name");
    // Assigning null also clears the earlier text and replaces the earlier id, here with that of
    // the empty text and not with 0.
    named.assign(nullptr);
    EXPECT_EQ(named.id(), 0xbd49d10du);
    EXPECT_STREQ(named.c_str(), "");

    ShortName16 short_null(nullptr);
    EXPECT_EQ(short_null.id(), 0u);
    short_null.assign(nullptr);
    EXPECT_EQ(short_null.id(), 0xbd49d10du);

    // The long holder takes the empty text's id even when made from null.
    core::FixedHString fixed(nullptr);
    EXPECT_EQ(fixed.id(), 0xbd49d10du);
    EXPECT_STREQ(fixed.c_str(), "");
}

TEST(ShortName, sibling_holders_cut_at_their_own_capacity)
{
    // The limits are 11 characters for ShortName16 and 123 for FixedHString. Each is tried with a
    // text that just fits and with one a character longer, whose id must still cover the lost
    // character.
    const std::string s11(11, 'a'), s12 = s11 + "b", s123(123, 'c'), s124 = s123 + "d";
    EXPECT_STREQ(ShortName16(s11.c_str()).c_str(), s11.c_str());
    EXPECT_STREQ(ShortName16(s12.c_str()).c_str(), s11.c_str());
    EXPECT_EQ(ShortName16(s12.c_str()).id(), core::hash_string(s12.c_str()));
    EXPECT_STREQ(core::FixedHString(s123.c_str()).c_str(), s123.c_str());
    EXPECT_STREQ(core::FixedHString(s124.c_str()).c_str(), s123.c_str());
    EXPECT_EQ(core::FixedHString(s124.c_str()).id(), core::hash_string(s124.c_str()));
}

TEST(ShortName, names_compare_by_their_first_word)
{
    ShortName a("quarn.PlayerDied"), b("quarn.PlayerDied"), c("quarn.PlayerSpawned");
    const u32 id = core::hash_string("quarn.PlayerDied");
    EXPECT_TRUE(core::first_word_equal(&a, &b));
    EXPECT_TRUE(core::int_not_equal(&a, &c));
    // The holder's address is compared with a plain id, which works only while the id is the first
    // 32-bit word of the holder. Moving that field would break these comparisons.
    EXPECT_TRUE(core::u32_equal(&a, id));
    EXPECT_TRUE(a == NameId("quarn.PlayerDied"));
    EXPECT_TRUE(IsEmptyString(nullptr));
    EXPECT_TRUE(IsEmptyString(""));
    EXPECT_FALSE(IsEmptyString("x"));
}
