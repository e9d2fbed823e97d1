// Hash tables (HashTab, FixedHashTab) and the sorted key map.
#include "Core/base/FixedHashTab.h"
#include "Core/base/HashTab.h"
#include "Core/base/SortedMap.h"
#include "Core/base/CharBuffer.h"
#include "Core/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <unordered_map>

using namespace tarnel;

namespace {

using Tab = HashTab<u32>;

u32 index_of(Tab& t, u32 key)
{
    Tab::Bucket* b = t.find(key);
    return b ? u32(b - t.bucket_at(0)) : ~0u;
}

} // namespace

TEST(HashTab, rounds_the_reserve_up_to_a_power_of_two)
{
    struct Case {
        u32 reserve, capacity;
    } cases[] = {{5, 8}, {8, 8}, {9, 16}, {1, 1}, {64, 64}};
    for (const Case& c : cases) {
        Tab t(c.reserve, mem::tmp_mem());
        EXPECT_EQ(t.capacity(), c.capacity) << c.reserve;
        EXPECT_EQ(t.count(), 0u);
    }
    EXPECT_EQ(core::next_pow2(0), 0u);
}

TEST(HashTab, reports_bad_construction_and_key_zero)
{
    test::AssertRecorder asserts;
    Tab zero(0, mem::tmp_mem());
    EXPECT_TRUE(asserts.saw("reserve>0"));
    EXPECT_EQ(zero.insert(3, 30), 3); // grows from nothing on first insert
    EXPECT_EQ(*zero.find_value(3), 30u);
    EXPECT_EQ(zero.insert(0, 1), -1);
    EXPECT_TRUE(asserts.saw("key != 0"));
    EXPECT_EQ(zero.find(0), nullptr);
}

TEST(HashTab, probes_linearly_and_wraps_from_the_last_bucket)
{
    Tab t(8, mem::tmp_mem());
    EXPECT_EQ(t.insert(7, 70), 7);   // home 7
    EXPECT_EQ(t.insert(15, 150), 0); // home 7 taken: wraps to bucket 0
    EXPECT_EQ(t.insert(8, 80), 1);   // home 0 taken: next free
    EXPECT_EQ(t.insert(15, 151), 0); // an existing key keeps its bucket
    EXPECT_EQ(*t.find_value(15), 151u);
    EXPECT_EQ(t.count(), 3u);
    EXPECT_EQ(t.find(23), nullptr);
}

TEST(HashTab, wraps_at_three_quarters_load_and_grows_beyond)
{
    Tab t(8, mem::tmp_mem());
    // Six keys filling buckets 2..7, so every home-to-end run from 2 on is full.
    for (u32 k = 2; k < 8; ++k)
        ASSERT_EQ(t.insert(k, k * 10), i32(k));
    // 6/8 = 0.75 is not above 0.75: the 7th key wraps to bucket 0.
    EXPECT_EQ(t.insert(8 + 7, 1), 0);
    EXPECT_EQ(t.capacity(), 8u);
    // 7/8 is above it: the next key that must wrap doubles the table first.
    t.insert(16 + 7, 2);
    EXPECT_EQ(t.capacity(), 16u);
    EXPECT_EQ(t.count(), 8u);
    for (u32 k = 2; k < 8; ++k)
        EXPECT_EQ(*t.find_value(k), k * 10);
    EXPECT_EQ(*t.find_value(15), 1u);
    EXPECT_EQ(*t.find_value(23), 2u);
}

TEST(HashTab, grows_when_no_bucket_is_free)
{
    Tab t(4, mem::tmp_mem());
    for (u32 k = 1; k <= 4; ++k)
        t.insert(k & 3 ? k : 4, k); // keys 1,2,3,4 land at their homes 1,2,3,0
    EXPECT_EQ(t.capacity(), 4u);
    t.insert(5, 5);
    EXPECT_EQ(t.capacity(), 8u);
    for (u32 k = 1; k <= 5; ++k)
        EXPECT_NE(t.find(k), nullptr) << k;
}

TEST(HashTab, remove_keeps_the_value_bytes_and_reinsert_reuses_the_first_free_bucket)
{
    Tab t(8, mem::tmp_mem());
    t.insert(3, 33);
    t.insert(11, 111); // bucket 4
    Tab::Bucket* b = t.remove(3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->key, 0u);
    EXPECT_EQ(b->value, 33u);
    EXPECT_EQ(t.remove(3), nullptr);
    EXPECT_EQ(index_of(t, 11), 4u); // still found behind the emptied bucket
    EXPECT_EQ(t.insert(3, 34), 3);
    EXPECT_EQ(t.count(), 2u);
}

// Regression: a key stored in a wrapped position was stored a second time behind its home
// once an earlier bucket was emptied, and after removing the new copy the old value came back.
TEST(HashTab, reinserting_a_wrapped_key_after_a_removal_keeps_one_copy)
{
    Tab t(8, mem::tmp_mem());
    t.insert(7, 70);
    t.insert(15, 150); // wraps to bucket 0
    t.remove(7);       // empties bucket 7, the home of 15
    t.insert(15, 151);
    EXPECT_EQ(t.count(), 1u);
    EXPECT_EQ(*t.find_value(15), 151u);
    u32 seen = 0;
    for (auto& bucket : t)
        seen += bucket.key == 15;
    EXPECT_EQ(seen, 1u);
    t.remove(15);
    EXPECT_EQ(t.find(15), nullptr); // no stale copy resurfaces
    EXPECT_EQ(t.count(), 0u);
}

TEST(HashTab, iterates_occupied_buckets_in_bucket_order)
{
    Tab t(16, mem::tmp_mem());
    EXPECT_TRUE(t.begin() == t.end_iter());
    for (u32 k : {9u, 2u, 14u, 5u})
        t.insert(k, k);
    std::vector<u32> keys;
    for (auto& b : t)
        keys.push_back(b.key);
    EXPECT_EQ(keys, (std::vector<u32>{2, 5, 9, 14}));
    t.clear_keys();
    EXPECT_EQ(t.count(), 0u);
    EXPECT_TRUE(t.begin() == t.end());
    EXPECT_EQ(t.find(9), nullptr);
}

// Random inserts and removals on a small table against a reference map: no duplicate, no lost
// and no stale entry at any point.
TEST(HashTab, agrees_with_a_reference_map_under_random_churn)
{
    HashTab<u32> t(4, mem::tmp_mem());
    HashTab<u64, u64> wide(4, mem::tmp_mem());
    std::unordered_map<u32, u32> ref;
    std::mt19937 rng(1234);
    for (u32 step = 0; step < 20000; ++step) {
        const u32 key = 1 + rng() % 48; // few keys, many collisions and wraps
        const u64 wide_key = (u64(key) << 40) | key;
        if (rng() % 3 == 0) {
            const bool had = ref.erase(key) > 0;
            EXPECT_EQ(t.remove(key) != nullptr, had);
            EXPECT_EQ(wide.remove(wide_key) != nullptr, had);
        } else {
            ref[key] = step;
            ASSERT_GE(t.insert(key, step), 0);
            ASSERT_GE(wide.insert(wide_key, step), 0);
        }
        ASSERT_EQ(t.count(), ref.size());
    }
    u32 seen = 0;
    for (auto& b : t) {
        ++seen;
        ASSERT_EQ(ref.count(b.key), 1u);
        EXPECT_EQ(b.value, ref[b.key]);
    }
    EXPECT_EQ(seen, ref.size());
    for (u32 key = 1; key <= 48; ++key) {
        const u32* v = t.find_value(key);
        const u64* w = wide.find_value((u64(key) << 40) | key);
        ASSERT_EQ(v != nullptr, ref.count(key) == 1) << key;
        ASSERT_EQ(w != nullptr, ref.count(key) == 1) << key;
        if (v) {
            EXPECT_EQ(*v, ref[key]);
            EXPECT_EQ(*w, ref[key]);
        }
    }
}

// Lookups scan only as far as the furthest key that started at the same home bucket: keys far
// from their home (past one group, past what the bound can hold), removals inside a run and a
// cleared table must all still answer as plain linear probing does.
TEST(HashTab, finds_keys_far_from_home_and_misses_beside_them)
{
    Tab t(1024, mem::tmp_mem());
    const auto homed = [](u32 home, u32 j) { return home + 1024u * j; };
    for (u32 j = 1; j <= 300; ++j) // one run from bucket 5 to 304, further than 255 from home
        ASSERT_EQ(t.insert(homed(5, j), j), i32(4 + j));
    for (u32 j = 1; j <= 40; ++j) // keys homed inside the first run, placed after it (305 to 344)
        ASSERT_EQ(t.insert(homed(300, j), j), i32(304 + j));
    ASSERT_EQ(t.capacity(), 1024u);
    for (u32 j = 1; j <= 300; ++j)
        ASSERT_EQ(index_of(t, homed(5, j)), 4 + j) << j;
    for (u32 j = 1; j <= 40; ++j)
        ASSERT_EQ(index_of(t, homed(300, j)), 304 + j) << j;
    // Misses homed at a bucket of a run, inside a run's bound or beyond every key.
    for (u32 home : {5u, 6u, 17u, 200u, 300u, 304u, 344u, 1000u})
        EXPECT_EQ(t.find(homed(home, 2000)), nullptr) << home;
    // Removing keys in the middle of a run leaves the rest where they are, and found.
    for (u32 j = 100; j <= 120; ++j)
        ASSERT_NE(t.remove(homed(5, j)), nullptr);
    for (u32 j = 121; j <= 300; ++j)
        ASSERT_EQ(index_of(t, homed(5, j)), 4 + j) << j;
    EXPECT_EQ(t.find(homed(5, 110)), nullptr);
    // A new key homed at 5 takes the first removed bucket and is found there.
    ASSERT_EQ(t.insert(homed(5, 500), 1), i32(104));
    EXPECT_EQ(index_of(t, homed(5, 500)), 104u);
    t.clear_keys();
    EXPECT_EQ(t.find(homed(5, 300)), nullptr);
    ASSERT_EQ(t.insert(homed(9, 1), 7), 9);
    EXPECT_EQ(index_of(t, homed(9, 1)), 9u);
    EXPECT_EQ(t.find(homed(9, 2)), nullptr);
    // After growth the bounds are those of the new placement.
    HashTab<u32> small(8, mem::tmp_mem());
    for (u32 k = 1; k <= 200; ++k)
        ASSERT_GE(small.insert(k * 8, k), 0);
    for (u32 k = 1; k <= 200; ++k)
        ASSERT_NE(small.find(k * 8), nullptr) << k;
    for (u32 k = 201; k <= 260; ++k)
        EXPECT_EQ(small.find(k * 8), nullptr) << k;
}

TEST(HashTab, keeps_its_entries_when_growth_gets_no_memory)
{
    test::TestAllocator alloc;
    {
        Tab t(2, &alloc);
        t.insert(1, 10);
        t.insert(2, 20);
        alloc.refuse = true;
        EXPECT_EQ(t.insert(3, 30), -1);
        alloc.refuse = false;
        EXPECT_EQ(t.capacity(), 2u);
        EXPECT_EQ(*t.find_value(1), 10u);
        EXPECT_EQ(*t.find_value(2), 20u);
        EXPECT_EQ(t.find(3), nullptr);
    }
    EXPECT_EQ(alloc.frees, alloc.requests - 1); // the refused request got nothing to free
}

TEST(HashTab, reserve_makes_room_for_a_count_at_three_quarters_load)
{
    struct Case {
        u32 start, count, capacity;
    };
    const Case cases[] = {
        {8, 0, 8},      {8, 1, 8},      {8, 6, 8},       {8, 7, 16},
        {8, 768, 1024}, {8, 769, 2048}, {8, 1000, 2048}, {4096, 10, 4096}, // never shrinks
    };
    for (const Case& c : cases) {
        Tab t(c.start, mem::tmp_mem());
        EXPECT_TRUE(t.reserve(c.count));
        EXPECT_EQ(t.capacity(), c.capacity) << c.count;
    }
    Tab t(8, mem::tmp_mem());
    EXPECT_FALSE(t.reserve(0x80000000u)); // more than a table can index: refused, nothing changes
    EXPECT_EQ(t.capacity(), 8u);
}

TEST(HashTab, reserve_keeps_the_entries_and_the_insertion_rule)
{
    test::TestAllocator alloc;
    {
        Tab t(8, &alloc);
        // 15 (home 7) finds no free bucket from its home to the end and wraps to bucket 0.
        for (u32 k : {5u, 6u, 7u, 15u})
            t.insert(k, k * 10);
        EXPECT_EQ(index_of(t, 15), 0u);
        ASSERT_TRUE(t.reserve(100));
        EXPECT_EQ(t.capacity(), 256u);
        for (u32 k : {5u, 6u, 7u, 15u})
            EXPECT_EQ(*t.find_value(k), k * 10) << k;
        // Re-entered in bucket order, each from its home in the larger table.
        EXPECT_EQ(index_of(t, 15), 15u);
        EXPECT_EQ(t.insert(261, 1), 8); // home 5: buckets 5-7 taken, the first free one after them
        alloc.refuse = true;
        EXPECT_FALSE(t.reserve(1000));
        alloc.refuse = false;
        EXPECT_EQ(t.capacity(), 256u);
        EXPECT_EQ(*t.find_value(7), 70u);
    }
    EXPECT_EQ(alloc.frees, alloc.requests - 1);
}

TEST(FixedHashTab, refuses_a_new_key_when_full_but_replaces_a_held_one)
{
    test::AssertRecorder asserts;
    FixedHashTab<u32> t;
    for (u32 k = 1; k <= 256; ++k)
        ASSERT_GE(t.insert(k * 256, k), 0); // all share home 0
    EXPECT_EQ(t.count(), 256u);
    EXPECT_EQ(t.insert(99999, 1), -1);
    EXPECT_EQ(t.insert(99999), nullptr);
    EXPECT_EQ(t.find(99999), nullptr);
    EXPECT_EQ(t.insert(256 * 17, 1717), 16);
    EXPECT_EQ(*t.find_override_value(256 * 17), 1717u);
    EXPECT_EQ(t.insert(0, 1), -1);
    EXPECT_TRUE(asserts.saw("key != 0"));
}

TEST(FixedHashTab, probes_from_the_low_byte_and_wraps)
{
    FixedHashTab<u32> t;
    EXPECT_EQ(t.insert(0x1ff, 1), 255);
    EXPECT_EQ(t.insert(0x2ff, 2), 0);
    u32* slot = t.insert(0x3ff);
    ASSERT_NE(slot, nullptr);
    *slot = 3;
    EXPECT_EQ(*t.find_override_value(0x3ff), 3u);
    EXPECT_EQ(t.find(0x3ff) - t.bucket_at(0), 1);
}

TEST(FixedHashTab, reinserting_a_wrapped_key_after_a_removal_keeps_one_copy)
{
    FixedHashTab<core::NameValue> t;
    t.insert(0x1ff, core::NameValue("a", "first"));
    t.insert(0x2ff, core::NameValue("b", "second")); // wraps to bucket 0
    auto* removed = t.remove(0x1ff);
    ASSERT_NE(removed, nullptr);
    EXPECT_STREQ(removed->value.value.c_str(), "first"); // value bytes stay
    t.insert(0x2ff, core::NameValue("b", "third"));
    EXPECT_EQ(t.count(), 1u);
    EXPECT_STREQ(t.find_override_value(0x2ff)->value.c_str(), "third");
    t.remove(0x2ff);
    EXPECT_EQ(t.find(0x2ff), nullptr);
    EXPECT_EQ(t.count(), 0u);
}

TEST(SortedMap, keeps_keys_sorted_and_finds_insert_positions)
{
    SortedMap<> m;
    m.insert(50, 5);
    m.insert(10, 1);          // smaller than all: position 0
    m.insert(90, 9);          // larger than all: appended
    m.insert(0x80000000u, 8); // compared unsigned
    m.insert(50, 55);         // replaced
    ASSERT_EQ(m.count(), 4u);
    std::vector<u32> keys;
    for (const auto& e : m)
        keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<u32>{10, 50, 90, 0x80000000u}));
    EXPECT_EQ(*m.find_value(50), 55u);
    u32 at = 99;
    EXPECT_EQ(m.find(60, &at), nullptr);
    EXPECT_EQ(at, 2u);
    EXPECT_NE(m.find(10, &at), nullptr);
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(m.find(1, &at), nullptr);
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(m.find(0xffffffffu, &at), nullptr);
    EXPECT_EQ(at, 4u);
}

TEST(SortedMap, answers_the_end_when_memory_fails)
{
    test::TestAllocator alloc;
    SortedMap<> m(&alloc);
    alloc.refuse = true;
    EXPECT_EQ(m.insert(1, 1), m.end());
    EXPECT_EQ(m.count(), 0u);
}
