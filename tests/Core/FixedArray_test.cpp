// Fixed-capacity arrays: CArray held in place and FixedArray on an exact count.
#include "Core/base/CArray.h"
#include "Core/base/FixedArray.h"
#include "Core/io/io_MemStream.h"
#include "ArrayTestSupport.h"
#include "ContainerTestSupport.h"
#include <gtest/gtest.h>
#include <string>

using namespace tarnel;
using test::AssertRecorder;
using test::contents;

TEST(CArray, insert_opens_a_slot_and_refuses_beyond_the_count)
{
    CArray<u32, 4> a;
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.max_size(), 4u);
    // At the count the insert appends without moving anything.
    u32* slot = a.insert(0);
    ASSERT_NE(slot, nullptr);
    *slot = 10;
    EXPECT_EQ(a.count(), 1u);
    // One beyond the count gives null and changes nothing.
    EXPECT_EQ(a.insert(2), nullptr);
    EXPECT_EQ(a.count(), 1u);
    a.push_back(30);
    // With 10 and 30 held, opening slot 1 moves 30 to index 2 and raises the count to 3.
    slot = a.insert(1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, 30u); // the opened slot keeps the bytes it held
    *slot = 20;
    EXPECT_EQ(contents(a), "10,20,30,");
    // The end follows the count, not the capacity of 4.
    EXPECT_EQ(a.end(), a.begin() + 3);
}

TEST(CArray, erase_closes_the_gap)
{
    AssertRecorder asserts;
    CArray<u32, 4> a;
    for (u32 v : {1u, 2u, 3u, 4u})
        a.push_back(v);
    // The answer is the new count, not an index.
    EXPECT_EQ(a.erase(0), 3u);
    EXPECT_EQ(contents(a), "2,3,4,");
    EXPECT_EQ(a.erase(2), 2u); // the last: nothing moves
    EXPECT_EQ(contents(a), "2,3,");
    // Checked before the bad call, to show that the valid erasures raised no assertion.
    EXPECT_TRUE(asserts.expressions.empty());
    // Index 2 equals the count, so nothing is erased and the unchanged count comes back.
    EXPECT_EQ(a.erase(2), 2u);
    EXPECT_TRUE(asserts.saw("i<_size"));
}

TEST(CArray, full_array_and_bad_counts_are_reported_and_refused)
{
    AssertRecorder asserts;
    CArray<u32, 4> a;
    // A count equal to the capacity is legal; only 5 is refused, and the old count of 4 stays.
    a.set_count(4);
    EXPECT_TRUE(asserts.expressions.empty());
    a.set_count(5);
    EXPECT_TRUE(asserts.saw("count <= MaxSize"));
    EXPECT_EQ(a.count(), 4u);

    asserts.reset();
    EXPECT_EQ(a.push_back(9), 4u);
    EXPECT_EQ(a.insert(0), nullptr);
    // One assertion for each of the two refused calls.
    EXPECT_EQ(asserts.expressions.size(), 2u);
    EXPECT_TRUE(asserts.saw("_size < MaxSize"));

    asserts.reset();
    a.set_count(1);
    // Index 1 lies inside the storage but beyond the count, and the count decides.
    EXPECT_EQ(a.at(1), nullptr);
    EXPECT_TRUE(asserts.saw("i<_size"));
}

TEST(CArray, elements_with_state_move_correctly)
{
    // Strings own their text, so shifting them must leave each slot a valid object; the opened
    // slot is assigned to like any other.
    CArray<std::string, 4> a;
    a.push_back("b");
    a.push_back("c");
    *a.insert(0) = "a";
    EXPECT_EQ(a[0], "a");
    EXPECT_EQ(a[2], "c");
    a.erase(1);
    EXPECT_EQ(a[1], "c");
    EXPECT_EQ(a.count(), 2u);
}

TEST(FixedArray, count_word_flag_marks_storage_it_does_not_own)
{
    u64 outside[3] = {1, 2, 3};
    FixedArray<u64> a;
    // The array only borrows this block, so it must stay alive while the array refers to it.
    a.refer(outside, 3);
    EXPECT_EQ(a.count(), 3u);
    EXPECT_FALSE(a.owns_storage());
    EXPECT_EQ(*a.back(), 3u);
    a.free_storage(); // clears without freeing the caller's block
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.back(), nullptr);
    EXPECT_EQ(outside[2], 3u);
}

TEST(FixedArray, allocate_constructs_and_access_is_checked)
{
    AssertRecorder asserts;
    FixedArray<std::string> a;
    ASSERT_TRUE(a.allocate(3));
    EXPECT_TRUE(a.owns_storage());
    EXPECT_EQ(a.count(), 3u);
    // Assigning needs a live string in the slot, which allocate has constructed.
    a[2] = "last";
    EXPECT_EQ(*a.back(), "last");
    EXPECT_EQ(a.at(3), nullptr);
    EXPECT_TRUE(asserts.saw("index < count()"));
    // Zero is a valid request: it succeeds and leaves no data pointer, dropping the three strings.
    ASSERT_TRUE(a.allocate(0));
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.data(), nullptr);
}

TEST(FixedArray, read_fills_from_a_stream_and_refuses_short_data)
{
    const u64 values[3] = {7, 8, 9};
    io::MemInputStream stream(values, sizeof(values));
    FixedArray<u64> a;
    ASSERT_TRUE(a.read(3, &stream));
    EXPECT_EQ(contents(a), "7,8,9,");

    // One byte short of three values. The failed read also discards the earlier contents, so the
    // count is 0, not 3.
    io::MemInputStream short_stream(values, sizeof(values) - 1);
    EXPECT_FALSE(a.read(3, &short_stream));
    EXPECT_EQ(a.count(), 0u);
    io::MemInputStream hostile(values, sizeof(values));
    // The count asks for about 16 GiB while the stream holds 24 bytes, so it must be refused.
    EXPECT_FALSE(a.read(0x7fffffffu, &hostile));
    EXPECT_EQ(a.count(), 0u);
}
