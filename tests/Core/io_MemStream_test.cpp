// Memory streams: bounds, typed reads in both byte orders, lines, the growing output buffer.
#include "Core/io/io_MemStream.h"
#include "Core/io_TestSupport.h"

#include <cstring>
#include <string>

namespace tarnel::test {
namespace {

using io::MemInputStream;
using io::MemOutputStream;

// Drives the two memory streams over small byte arrays and compares values, cursor positions and
// the exact log. A refused typed read answers zero, leaves the cursor where it was and logs one
// warning, while a short raw read is silent. Seek refuses a position equal to the length but skip
// may land on it, so tests reach the end by skipping. Recorded lines pile up within a test until
// forget() is called, which matters wherever warnings are counted. Output is checked byte by byte
// and then read back through an input stream.
class MemStream : public IoTest {};

// One refused operation on a six-byte stream. The lambdas in the table capture nothing, which is
// what lets them convert to the plain function pointer.
struct BoundCase {
    const char* what;
    u32 start;                     // cursor before the call
    void (*call)(MemInputStream&); // the refused operation
    // Equals start except for back(), which is clamped to 0 instead of being refused.
    u32 cursor_after;
    // Compared as a whole, final newline included, so a change of wording breaks the row.
    const char* warning;
};

TEST_F(MemStream, refused_moves_and_reads_keep_the_cursor_and_warn_exactly)
{
    const u8 bytes[6] = {1, 2, 3, 4, 5, 6};
    // The numbers in the warnings are the overshoot: skip(5) from 4 would reach 9, 3 past the
    // length 6; back(5) from 2 would reach -3, 3 before the start. A typed read is refused even
    // when some of its bytes remain, such as an i16 at 5 with one byte left.
    const BoundCase cases[] = {
        {"seek to length", 2, [](MemInputStream& s) { s.seek(6); }, 2, "attempt to seek beyond end (6l/6), ignoring\n"},
        {"skip past end", 4, [](MemInputStream& s) { s.skip(5); }, 4, "attempt to skip 3 beyond end, ignoring\n"},
        {"back before begin", 2, [](MemInputStream& s) { s.back(5); }, 0,
         "attempt to back() 3 bytes before begin, forcing to begin\n"},
        {"i8", 6, [](MemInputStream& s) { EXPECT_EQ(s.read_i8(), 0); }, 6,
         "attempt to read int8_t beyond end, returning 0\n"},
        {"u8", 6, [](MemInputStream& s) { EXPECT_EQ(s.read_u8(), 0); }, 6,
         "attempt to read uint8_t beyond end, returning 0\n"},
        {"i16", 5, [](MemInputStream& s) { EXPECT_EQ(s.read_i16(), 0); }, 5,
         "attempt to read int16_t beyond end, returning 0\n"},
        {"u16 swapped", 5, [](MemInputStream& s) { EXPECT_EQ(s.read_u16_swapped(), 0); }, 5,
         "attempt to read uint16_t beyond end, returning 0\n"},
        {"i32", 3, [](MemInputStream& s) { EXPECT_EQ(s.read_i32(), 0); }, 3,
         "attempt to read int32_t beyond end, returning 0\n"},
        {"u32", 3, [](MemInputStream& s) { EXPECT_EQ(s.read_u32(), 0u); }, 3,
         "attempt to read uint32_t beyond end, returning 0\n"},
        {"u64", 0, [](MemInputStream& s) { EXPECT_EQ(s.read_u64(), 0u); }, 0,
         "attempt to read uint64_t beyond end, returning 0\n"},
        {"u64 swapped", 0, [](MemInputStream& s) { EXPECT_EQ(s.read_u64_swapped(), 0u); }, 0,
         "attempt to read uint64_t beyond end, returning 0\n"},
        {"f32 swapped", 4, [](MemInputStream& s) { EXPECT_EQ(s.read_f32_swapped(), 0.0f); }, 4,
         "attempt to read float beyond end, returning 0\n"},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemInputStream s(bytes, sizeof(bytes));
        // Seek does not accept 6, the length itself, so a start at the end is reached with seek(5)
        // and skip(1).
        s.seek(c.start == 6 ? 5 : c.start);
        if (c.start == 6)
            s.skip(1);
        // Drops whatever the positioning logged, so that the count below covers the tested call
        // alone.
        forget();
        c.call(s);
        EXPECT_EQ(s.position(), c.cursor_after);
        // A fatal assertion, because the lines below index element 0.
        ASSERT_EQ(texts('W').size(), 1u);
        EXPECT_EQ(texts('W')[0], c.warning);
        EXPECT_EQ(RecordingOutput::of_level('W')[0].channel, "InMemStream");
    }
}

TEST_F(MemStream, moves_that_land_inside_or_exactly_on_the_end_succeed)
{
    const u8 bytes[4] = {9, 8, 7, 6};
    MemInputStream s(bytes, 4);
    s.seek(3);
    EXPECT_EQ(s.position(), 3u);
    s.seek(0);
    // Four bytes from 0 lands exactly on the length, which skip allows; seek(4) would be refused.
    s.skip(4);
    EXPECT_TRUE(s.eof());
    u8 out[10] = {};
    s.seek(2);
    EXPECT_EQ(s.read(10, out), 2u); // a short read copies what is left, silently
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 6);
    EXPECT_TRUE(lines().empty());
}

TEST_F(MemStream, an_empty_stream_is_at_its_end_and_refuses_everything)
{
    MemInputStream s(nullptr, 0);
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(s.read_u32(), 0u);
    u8 out[1];
    EXPECT_EQ(s.read(1, out), 0u);
    // Position 0 equals the length of an empty stream, so even this seek is refused with a
    // warning.
    s.seek(0);
    // One warning from read_u32 and one from seek(0); the raw read of one byte answered 0 without
    // logging.
    EXPECT_EQ(texts('W').size(), 2u);
    EXPECT_EQ(s.direct_pointer(1), nullptr);
}

TEST_F(MemStream, native_reads_are_little_endian_and_swapped_reads_big_endian)
{
    const u8 bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    MemInputStream s(bytes, 8);
    EXPECT_EQ(s.read_u32(), 0x04030201u);
    s.seek(0);
    EXPECT_EQ(s.read_u32_swapped(), 0x01020304u);
    s.seek(0);
    EXPECT_EQ(s.read_u16(), 0x0201u);
    // Continues at offset 2 after the native read, so it takes bytes 03 04 and gives 0x0304.
    EXPECT_EQ(s.read_u16_swapped(), 0x0304u);
    s.seek(0);
    EXPECT_EQ(s.read_u64(), 0x0807060504030201ull);
    s.seek(0);
    EXPECT_EQ(s.read_u64_swapped(), 0x0102030405060708ull);

    // As one signed byte 0xFE is 254 - 256 = -2; as a little-endian pair the bytes form 0xFFFE,
    // which is -2 in 16 bits.
    const u8 neg[2] = {0xFE, 0xFF};
    MemInputStream n(neg, 2);
    EXPECT_EQ(n.read_i8(), -2);
    n.seek(0);
    EXPECT_EQ(n.read_i16(), -2);

    // 0x3F800000 is 1.0 as an IEEE 754 single, stored here with the high byte first.
    const u8 one_be[4] = {0x3F, 0x80, 0x00, 0x00};
    MemInputStream f(one_be, 4);
    EXPECT_EQ(f.read_f32_swapped(), 1.0f);
    EXPECT_TRUE(lines().empty());
}

TEST_F(MemStream, order_aware_reads_follow_the_byte_order_field)
{
    const u8 bytes[4] = {0x01, 0x02, 0x03, 0x04};
    MemInputStream s(bytes, 4);
    s.byte_order = io::ByteOrderSwapped;
    // Naming StreamBase picks the base class's reads, the ones that look at byte_order.
    EXPECT_EQ(s.StreamBase::read_u32(), 0x01020304u);
    s.seek(0);
    s.byte_order = io::ByteOrderNative;
    EXPECT_EQ(s.StreamBase::read_u16(), 0x0201u);
    s.seek(0);
    // Matches neither order: the reads answer zero and consume nothing, so the cursor stays at 0.
    s.byte_order = 3;
    EXPECT_EQ(s.StreamBase::read_u32(), 0u);
    EXPECT_EQ(s.StreamBase::read_f32(), 0.0f);
    EXPECT_EQ(s.position(), 0u);
}

struct LineCase {
    const char* what;
    std::string bytes;
    // Capacity of the buffer with the terminating NUL included: 3 leaves room for two characters,
    // so "abcdef" comes back as "ab", "cd", "ef".
    u32 max_len;
    std::vector<std::string> lines;
};

TEST_F(MemStream, read_line_splits_at_any_line_end_and_cuts_at_the_capacity)
{
    // Two line-end characters in a row count as one line end, even two LFs, so an empty line
    // between them is not reported.
    const LineCase cases[] = {
        {"CR LF", "ab\r\ncd", 64, {"ab", "cd"}},
        {"LF LF is one line end", "ab\n\ncd", 64, {"ab", "cd"}},
        {"LF CR", "ab\n\rcd", 64, {"ab", "cd"}},
        {"single LF", "ab\nc", 64, {"ab", "c"}},
        {"final line end", "ab\n", 64, {"ab"}},
        {"final CR", "ab\r", 64, {"ab"}},
        {"cut at the capacity", "abcdef\n", 3, {"ab", "cd", "ef"}},
        {"no line end", "xyz", 64, {"xyz"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemInputStream s(c.bytes.data(), u32(c.bytes.size()));
        for (const std::string& want : c.lines) {
            char buf[64];
            // Filled with a non-zero byte so that the terminator must come from read_line; a zero
            // already in the buffer cannot stand in for it.
            std::memset(buf, 'x', sizeof(buf));
            s.read_line(c.max_len, buf);
            EXPECT_EQ(std::string(buf), want);
        }
        // In the cut row the newline after "ef" may still be unread when the last expected piece
        // is returned, so the end is not demanded there.
        EXPECT_TRUE(s.eof() || c.max_len == 3);
    }
    EXPECT_TRUE(lines().empty());
}

TEST_F(MemStream, output_appends_and_answers_byte_counts)
{
    MemOutputStream out;
    // Before the first write there is no buffer, and data() answers null.
    EXPECT_EQ(out.data(), nullptr);
    EXPECT_EQ(out.write_u8(0xAB), 1u);
    EXPECT_EQ(out.write_u16_swapped(0x0102), 2u);
    EXPECT_EQ(out.write_u32(0x04030201), 4u);
    EXPECT_EQ(out.write_u64_swapped(0x1122334455667788ull), 8u);
    EXPECT_EQ(out.write_f32(1.0f), 4u);
    EXPECT_EQ(out.fill(3, 0x7F), 3u);
    EXPECT_EQ(out.printf("%d-%s", 42, "x"), 4u);
    // 1 + 2 + 4 + 8 + 4 + 3 + 4 = 26. The pieces therefore start at offsets 0, 1, 3, 7, 15, 19 and
    // 22, which the checks below rely on.
    ASSERT_EQ(out.size(), 26u);
    const u8* d = out.data();
    EXPECT_EQ(d[0], 0xAB);
    EXPECT_EQ(d[1], 0x01);
    // Low byte of the natively written 0x04030201; the swapped value at offset 1 starts with its
    // high byte instead.
    EXPECT_EQ(d[3], 0x01);
    EXPECT_EQ(d[7], 0x11);
    EXPECT_EQ(std::memcmp(d + 22, "42-x", 4), 0);

    MemInputStream back(d, out.size());
    // Skips the u8, the u16 and the u32 (1 + 2 + 4) to reach the swapped u64.
    back.skip(7);
    EXPECT_EQ(back.read_u64_swapped(), 0x1122334455667788ull);
    EXPECT_EQ(back.read_f32(), 1.0f);

    out.clear();
    EXPECT_EQ(out.size(), 0u);
}

TEST_F(MemStream, output_printf_keeps_at_most_1023_bytes_ending_in_a_nul)
{
    MemOutputStream out;
    const std::string text(2000, 'q');
    // The cut text is 1022 characters plus a NUL that counts as written, at index 1022. Text that
    // fits gets no NUL in the stream: "42-x" above counted 4 bytes.
    EXPECT_EQ(out.printf("%s", text.c_str()), 1023u);
    ASSERT_EQ(out.size(), 1023u);
    EXPECT_EQ(out.data()[1021], 'q');
    EXPECT_EQ(out.data()[1022], 0);
}

TEST_F(MemStream, output_cannot_move_and_reports_it)
{
    MemOutputStream out;
    out.write_u32(1);
    EXPECT_EQ(out.seek(0), 0);
    EXPECT_EQ(out.skip(1), 0);
    EXPECT_EQ(out.back(1), 0);
    // Each of the three moves raises one assertion, gathered by the fixture's recorder, and
    // answers 0.
    EXPECT_EQ(asserts.expressions.size(), 3u);
    // The position is still the number of bytes written, so the next write would append.
    EXPECT_EQ(out.position(), 4u);
}

} // namespace
} // namespace tarnel::test
