// Bounded texts: the cut rules of CharBuffer, the UTF-16 buffers and the heap-backed buffer.
#include "Core/base/CharBuffer.h"
#include "ContainerTestSupport.h"
#include <gtest/gtest.h>
#include <string>

using namespace tarnel;

namespace {

// Runs the same cut checks for one buffer size. The capacity is passed in rather than computed, so
// the table of sizes in the test below stays an independent statement of it.
template <u32 S>
void expect_cuts(u32 capacity)
{
    SCOPED_TRACE(S);
    using Buffer = CharBuffer<S>;
    EXPECT_EQ(Buffer::capacity(), capacity);
    const std::string fits(capacity, 'f'), over(capacity + 3, 'o');

    Buffer b(over.c_str());
    EXPECT_EQ(b.length(), capacity);
    EXPECT_EQ(std::string(b.c_str()), over.substr(0, capacity));
    b.assign(fits.c_str());
    EXPECT_EQ(b.length(), capacity);

    // Formatting keeps one character less than assigning.
    b.format("%s", over.c_str());
    EXPECT_EQ(b.length(), capacity - 1);
    EXPECT_EQ(std::string(b.c_str()), over.substr(0, capacity - 1));
    // A text of exactly the capacity, which assign keeps whole, loses its last character when
    // formatted.
    b.format("%s", fits.c_str());
    EXPECT_EQ(b.length(), capacity - 1);

    // Appending fills to the capacity exactly; a full buffer takes nothing more.
    b.assign("ab");
    b.append(over.c_str());
    EXPECT_EQ(b.length(), capacity);
    EXPECT_EQ(b.push_char('z'), capacity);
    // The buffer is already full, one character beyond what formatting would fill. Appending must
    // leave that text alone rather than cut it back to capacity - 1.
    b.append_format("%d", 5);
    EXPECT_EQ(b.length(), capacity);
    EXPECT_EQ(b.c_str()[capacity], 0);

    b.assign("ab");
    b.append_format("%s", over.c_str());
    EXPECT_EQ(b.length(), capacity - 1);
    EXPECT_EQ(std::strlen(b.c_str()), b.length());
}

} // namespace

TEST(CharBuffer, every_size_cuts_at_its_capacity)
{
    // The capacity is the template size less 5, so CharBuffer<32> holds 27 characters.
    expect_cuts<16>(11);
    expect_cuts<32>(27);
    expect_cuts<64>(59);
    expect_cuts<128>(123);
    expect_cuts<256>(251);
    expect_cuts<512>(507);
    // The size in the template is that of the whole object: 59 characters and their terminator
    // leave 4 of the 64 bytes.
    static_assert(sizeof(CharBuffer<64>) == 64);
}

TEST(CharBuffer, examples_of_the_cut_rules)
{
    const std::string thirty(30, 't');
    CharBuffer<32> b;
    b.assign(thirty.c_str());
    EXPECT_EQ(b.length(), 27u);
    b.format("%s", thirty.c_str());
    EXPECT_EQ(b.length(), 26u);
    b.assign(thirty.c_str());
    b.append_format("%s", "x");
    EXPECT_EQ(b.length(), 27u);

    CharBuffer<256> full;
    const std::string s251(251, 'p');
    full.assign(s251.c_str());
    EXPECT_EQ(full.push_char('q'), 251u);
    EXPECT_EQ(std::string(full.c_str()), s251);
}

TEST(CharBuffer, null_and_empty_texts)
{
    CharBuffer<32> from_null(nullptr), from_empty("");
    EXPECT_TRUE(from_null.is_empty());
    EXPECT_TRUE(from_empty.is_empty());

    CharBuffer<32> b("keep");
    // Assigning null is refused with a null answer and keeps the text, whereas constructing from
    // null gives an empty buffer.
    EXPECT_EQ(b.assign(nullptr), nullptr);
    EXPECT_STREQ(b.c_str(), "keep");
    // The second argument is the index to start from, not a length: from index 2, "video" gives
    // "deo".
    EXPECT_EQ(b.assign("video", 2), &b);
    EXPECT_STREQ(b.c_str(), "deo");
    EXPECT_EQ(b.length(), 3u);
    b.assign("abc", 10); // a start beyond the text gives the empty text
    EXPECT_TRUE(b.is_empty());

    b.assign("x");
    b.append(nullptr);
    b.append_format(nullptr);
    EXPECT_STREQ(b.c_str(), "x");
    b.clear();
    EXPECT_EQ(b.length(), 0u);
    EXPECT_STREQ(b.c_str(), "");

    core::NameValue nv("fullscreen", "true");
    EXPECT_STREQ(nv.name, "fullscreen");
    EXPECT_STREQ(nv.value.c_str(), "true");
    EXPECT_EQ(core::NameValue().name, nullptr);
}

TEST(WideBuffer, assign_and_append_cut_and_keep_their_counts)
{
    std::u16string long_text(200, u'w');
    core::WideBuffer<128> small;
    small.assign(long_text.c_str());
    EXPECT_EQ(small.count(), 123u);
    // The byte size includes the terminator: (123 + 1) units of 2 bytes make 248.
    EXPECT_EQ(small.byte_size(), 248u);
    EXPECT_EQ(small.c_str()[123], 0);

    core::WideBuffer<2048> big;
    big.assign(u"0123456789");
    big.append(u"abcde", 5);
    EXPECT_EQ(big.count(), 15u);
    EXPECT_EQ(big.byte_size(), 32u);
    EXPECT_EQ(std::u16string(big.c_str()), u"0123456789abcde");

    // Filling up leaves room for the terminator inside the record.
    std::u16string huge(3000, u'h');
    big.append(huge.c_str(), 3000);
    // Only 2028 of the 3000 units fit after the 15 already there, for 2043 in all, and (2043 + 1)
    // * 2 = 4088 bytes.
    EXPECT_EQ(big.count(), 2043u);
    EXPECT_EQ(big.byte_size(), 4088u);
    EXPECT_EQ(big.c_str()[2043], 0);
    // Null empties a wide buffer, unlike CharBuffer, which keeps its text. The 2 bytes left are
    // the terminator.
    big.assign(nullptr);
    EXPECT_EQ(big.count(), 0u);
    EXPECT_EQ(big.byte_size(), 2u);
}

TEST(HeapCharBuffer, grows_by_its_step_and_keeps_the_rest_zero)
{
    test::TestAllocator alloc;
    core::HeapCharBuffer b(8, 16, &alloc);
    EXPECT_EQ(b.size(), 8u);
    ASSERT_TRUE(b.append("abcdef", 6));
    EXPECT_EQ(b.size(), 8u);
    ASSERT_TRUE(b.append("gh", 2)); // 6 + 2 reaches 8: grows to 8 + 2 + 16
    EXPECT_EQ(b.size(), 26u);
    EXPECT_STREQ(b.data(), "abcdefgh");
    for (u32 i = b.used(); i < b.size(); ++i)
        ASSERT_EQ(b.data()[i], 0) << i;
    EXPECT_TRUE(b.changed());

    core::HeapCharBuffer halves(8, 0, &alloc);
    // With a step of 0, half of 8 takes its place, so reserving 8 more gives 8 + 8 + 4 = 20.
    halves.reserve(8);
    EXPECT_EQ(halves.size(), 8u + 8u + 4u);

    alloc.refuse = true;
    core::HeapCharBuffer refused(8, 0, &alloc);
    // Without a block the size is 0, but data() still answers a readable empty text.
    EXPECT_EQ(refused.size(), 0u);
    EXPECT_FALSE(refused.append("x", 1));
    EXPECT_STREQ(refused.data(), "");

    test::AssertRecorder asserts;
    core::HeapCharBuffer no_alloc(4, 4, nullptr);
    EXPECT_TRUE(asserts.saw("_alloc"));
    // The missing allocator is reported and replaced, so the buffer gets its 4 bytes all the same.
    EXPECT_EQ(no_alloc.size(), 4u);
}
