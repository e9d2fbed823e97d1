// Name table: additions, lookups and the stream form, including hostile streams.
#include "Core/base/NameTable.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/mem_Allocator.h"
#include "mem_TestStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tarnel;

namespace {

// Builds a stream by hand: two 32-bit words, text size then name count, followed by the raw text.
// Both words are stored as given and not worked out from the text, so a test can make the header
// disagree with what follows it.
std::vector<u8> stream_of(u32 text_size, u32 count, const std::vector<u8>& text)
{
    std::vector<u8> s(8 + text.size());
    std::memcpy(s.data(), &text_size, 4);
    std::memcpy(s.data() + 4, &count, 4);
    // With an empty text the loop does not run, and the result is the bare 8-byte header.
    for (size_t i = 0; i < text.size(); ++i)
        s[8 + i] = text[i];
    return s;
}

} // namespace

TEST(NameTable, add_keeps_one_copy_of_each_name)
{
    NameTable t(mem::string_mem());
    EXPECT_EQ(t.add("alpha"), 0u);
    EXPECT_EQ(t.add("beta"), 1u);
    EXPECT_EQ(t.add("alpha"), 0u);
    EXPECT_EQ(t.add(nullptr), 2u); // null is the empty name
    EXPECT_EQ(t.add(""), 2u);
    EXPECT_EQ(t.count(), 3u);
    EXPECT_STREQ(t.get(1), "beta");
    // Indices run from 0 to count() - 1, so 3 is the first one outside a table of three and gives
    // null.
    EXPECT_EQ(t.get(3), nullptr);
    EXPECT_EQ(t.find("beta"), 1);
    EXPECT_EQ(t.find("Beta"), -1);
    EXPECT_EQ(t.find("gamma"), -1);
    // Adding null stored the empty name at index 2, yet looking up null still misses: find does
    // not treat null as the empty name.
    EXPECT_EQ(t.find(nullptr), -1);
}

TEST(NameTable, writes_padded_names_and_reads_them_back)
{
    NameTable t(mem::string_mem());
    t.add("a");
    t.add("bcde");
    t.add("");
    // Each name takes its characters and a terminator, rounded up to 4 bytes: "a" takes 4, "bcde"
    // needs 5 and takes 8, and "" takes 4. That is 16 bytes of text after the 8-byte header.
    EXPECT_EQ(t.stream_size(), 8u + 16u);
    test::VectorOutputStream out;
    EXPECT_EQ(t.write(&out), 24u);
    const std::vector<u8> want = stream_of(16, 3, {'a', 0, 0, 0, 'b', 'c', 'd', 'e', 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(out.bytes, want);

    NameTable r(mem::string_mem());
    io::MemInputStream in(out.bytes.data(), u32(out.bytes.size()));
    ASSERT_TRUE(r.read(&in));
    EXPECT_TRUE(r.is_block_form());
    ASSERT_EQ(r.count(), 3u);
    EXPECT_STREQ(r.get(0), "a");
    EXPECT_STREQ(r.get(1), "bcde");
    EXPECT_STREQ(r.get(2), "");
    // The read must stop exactly behind the text, so that whatever follows the table in a stream
    // can be read next.
    EXPECT_EQ(in.position(), 24u);
}

TEST(NameTable, empty_table_round_trips)
{
    NameTable t(mem::string_mem());
    test::VectorOutputStream out;
    EXPECT_EQ(t.write(&out), 8u);
    EXPECT_EQ(out.bytes, stream_of(0, 0, {}));
    NameTable r(mem::string_mem());
    io::MemInputStream in(out.bytes.data(), u32(out.bytes.size()));
    EXPECT_TRUE(r.read(&in));
    EXPECT_EQ(r.count(), 0u);
    EXPECT_EQ(r.get(0), nullptr);
}

TEST(NameTable, adding_to_a_read_table_starts_it_over)
{
    const std::vector<u8> s = stream_of(8, 2, {'x', 0, 0, 0, 'y', 0, 0, 0});
    NameTable t(mem::string_mem());
    io::MemInputStream in(s.data(), u32(s.size()));
    ASSERT_TRUE(t.read(&in));
    EXPECT_EQ(t.count(), 2u);
    // The two names that were read are dropped, so "z" gets index 0 and not 2.
    EXPECT_EQ(t.add("z"), 0u);
    EXPECT_EQ(t.count(), 1u);
    EXPECT_FALSE(t.is_block_form());
}

TEST(NameTable, zero_text_size_or_count_reads_as_empty)
{
    // One stream claims five names but has no text, the other has text but claims no names. Both
    // are accepted and leave a table without names.
    for (const std::vector<u8>& s : {stream_of(0, 5, {}), stream_of(4, 0, {'a', 0, 0, 0})}) {
        NameTable t(mem::string_mem());
        io::MemInputStream in(s.data(), u32(s.size()));
        EXPECT_TRUE(t.read(&in));
        EXPECT_EQ(t.count(), 0u);
        EXPECT_EQ(t.get(0), nullptr);
    }
}

TEST(NameTable, rejects_hostile_streams_without_reading_outside_them)
{
    struct Case {
        const char* what;
        std::vector<u8> stream;
    };
    // 0x10002 cut to 16 bits is 2, which would fit the two names in that text, so the count has to
    // be checked at full width. In the padding case "abcdef" and its terminator fill 7 bytes,
    // rounded up to 8, so the second name would start at the very end of the text.
    const Case cases[] = {
        {"count above 65535", stream_of(4, 65536, {'a', 0, 0, 0})},
        {"count that wraps to a small u16", stream_of(8, 0x10002, {'a', 0, 0, 0, 'b', 0, 0, 0})},
        {"text size past the end", stream_of(400, 1, {'a', 0, 0, 0})},
        {"more names than the text holds", stream_of(8, 3, {'a', 0, 0, 0, 'b', 0, 0, 0})},
        {"last name without its end", stream_of(8, 2, {'a', 0, 0, 0, 'b', 'c', 'd', 'e'})},
        {"padding walks past the text", stream_of(8, 2, {'a', 'b', 'c', 'd', 'e', 'f', 0, 0})},
        {"truncated header", {1, 0, 0}},
    };
    for (const Case& c : cases) {
        // The text sits in a block of exactly its size so that a read past it would be caught
        // by the sanitizers.
        std::vector<u8> exact(c.stream);
        NameTable t(mem::string_mem());
        io::MemInputStream in(exact.data(), u32(exact.size()));
        // Either a false return or a true return without names passes here; the next two checks
        // require an empty table in both cases.
        EXPECT_FALSE(t.read(&in) && t.count() > 0) << c.what;
        EXPECT_EQ(t.count(), 0u) << c.what;
        EXPECT_EQ(t.get(0), nullptr) << c.what;
    }
}

TEST(NameTable, refuses_the_65536th_name)
{
    NameTable t(mem::string_mem());
    char name[16];
    // Each decimal number is a new name, so the index must rise in step with i until the table
    // holds MaxNames entries.
    for (u32 i = 0; i < NameTable::MaxNames; ++i) {
        std::snprintf(name, sizeof(name), "%u", i);
        ASSERT_EQ(t.add(name), i);
    }
    EXPECT_EQ(t.add("one more"), NameTable::Full);
    // The refused name must leave the count as it was.
    EXPECT_EQ(t.count(), NameTable::MaxNames);
}
