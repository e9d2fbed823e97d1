// Growable arrays: step growth, inserts and erases, refused memory, element lifetimes, and the
// dynamic text.
#include "Core/base/Array.h"
#include "Core/base/DynArray.h"
#include "ArrayTestSupport.h"
#include "ContainerTestSupport.h"
#include <gtest/gtest.h>
#include <string>

using namespace tarnel;
using test::AssertRecorder;
using test::contents;
using test::TestAllocator;

namespace {

// Counts live instances so that every construction is matched by a destruction.
struct Tracked {
    // Tests set this to 0 before creating objects and expect 0 again once their containers are
    // gone. A value above that means a missed destructor, one below it a destructor run on
    // something never constructed.
    static int live;
    std::string text;
    Tracked() : text("default") { ++live; }
    explicit Tracked(const char* t) : text(t) { ++live; }
    Tracked(const Tracked& o) : text(o.text) { ++live; }
    // A moved-from object still runs its destructor later, so a move counts as a construction too.
    // Without this, growth that moves elements would push the count too low.
    Tracked(Tracked&& o) noexcept : text(std::move(o.text)) { ++live; }
    // Assignments leave the count alone because they change an existing object and create none.
    Tracked& operator=(const Tracked&) = default;
    Tracked& operator=(Tracked&&) noexcept = default;
    ~Tracked() { --live; }
    bool operator==(const Tracked& o) const { return text == o.text; }
};
int Tracked::live = 0;

} // namespace

TEST(Array, allocates_nothing_before_the_first_append)
{
    TestAllocator alloc;
    Array<u32> a(&alloc);
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(alloc.requests, 0u);
    // With no elements there is nothing to point at, so back() is null. last_index() has no such
    // marker: it answers 0 here, the same as for an array of one element.
    EXPECT_EQ(a.back(), nullptr);
    EXPECT_EQ(a.last_index(), 0u);
    EXPECT_EQ(a.find(3), a.end());
}

TEST(Array, grows_to_multiples_of_the_step)
{
    TestAllocator alloc;
    Array<u32> a(&alloc);
    const u32 v = 7;
    EXPECT_EQ(a.push_back(v, 8), 0);
    EXPECT_EQ(a.capacity(), 8u);
    for (u32 i = 1; i < 8; ++i)
        a.push_back(i, 8);
    EXPECT_EQ(a.capacity(), 8u);
    // The ninth element does not fit in 8, so the capacity goes to the next multiple of the step,
    // 16. The answer is the index of the new element.
    EXPECT_EQ(a.push_back(9, 8), 8);
    EXPECT_EQ(a.capacity(), 16u);
    EXPECT_EQ(alloc.last_request, 16 * sizeof(u32));
    EXPECT_EQ(a[0], 7u);
    EXPECT_EQ(a[8], 9u);

    // Holding 2 of 4, five more with step 4 asks for 8 elements.
    Array<u32> b(&alloc);
    const u32 two[2] = {1, 2}, five[5] = {3, 4, 5, 6, 7};
    b.append(2, two, 4);
    EXPECT_EQ(b.capacity(), 4u);
    // 2 + 5 = 7 elements round up to 8, the next multiple of 4. The answer is the index of the
    // first element added, which is the old count.
    EXPECT_EQ(b.append(5, five, 4), 2);
    EXPECT_EQ(alloc.last_request, 8 * sizeof(u32));
    EXPECT_EQ(contents(b), "1,2,3,4,5,6,7,");
}

TEST(Array, inserts_in_place_and_past_the_end)
{
    TestAllocator alloc;
    Array<u32> a(&alloc);
    const u32 base[4] = {1, 2, 3, 4}, mid[2] = {8, 9};
    a.append(4, base, 8);
    // Six elements still fit the capacity of 8, so the tail 2,3,4 shifts up within the same block.
    EXPECT_EQ(a.insert(1, 2, mid, 8), 1);
    EXPECT_EQ(contents(a), "1,8,9,2,3,4,");
    // An index beyond the count appends and answers the old count.
    EXPECT_EQ(a.insert(100, 1, base, 8), 6);
    EXPECT_EQ(contents(a), "1,8,9,2,3,4,1,");
    // Growing through insert moves into a fresh block, gap included.
    EXPECT_EQ(a.insert(0, 2, mid, 4), 0);
    // Seven elements plus two make nine, more than the 8 held, and nine rounded up to this call's
    // step of 4 is 12. The step belongs to the call, so the earlier 8 plays no part.
    EXPECT_EQ(a.capacity(), 12u);
    EXPECT_EQ(contents(a), "8,9,1,8,9,2,3,4,1,");
    EXPECT_EQ(*a.find(2), 2u);
}

TEST(Array, erases_and_reports_an_erase_past_the_end)
{
    struct Case {
        u32 at, count;
        bool reported;
        const char* left;
    };
    // With ten elements, an erase that ends exactly at the end (8 + 2 = 10) passes without a
    // report, although the recorded expression reads as a strict comparison. One that overruns (8
    // + 3 = 11) is reported and still removes the tail from 8 on. A start at or past the count is
    // reported and removes nothing.
    const Case cases[] = {
        {8, 3, true, "0,1,2,3,4,5,6,7,"},      {8, 2, false, "0,1,2,3,4,5,6,7,"},
        {0, 3, false, "3,4,5,6,7,8,9,"},       {4, 1, false, "0,1,2,3,5,6,7,8,9,"},
        {10, 1, true, "0,1,2,3,4,5,6,7,8,9,"}, {12, 4, true, "0,1,2,3,4,5,6,7,8,9,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << "+" << c.count);
        // A fresh recorder for each case keeps a report from an earlier case from satisfying this
        // one.
        AssertRecorder asserts;
        Array<u32> a;
        for (u32 i = 0; i < 10; ++i)
            a.push_back(i);
        a.erase(c.at, c.count);
        EXPECT_EQ(asserts.saw("at + count < _used"), c.reported);
        EXPECT_EQ(contents(a), c.left);
    }
    Array<u32> a;
    for (u32 i = 0; i < 4; ++i)
        a.push_back(i);
    a.erase(a.find(2));
    EXPECT_EQ(contents(a), "0,1,3,");
}

TEST(Array, resize_allocates_exactly_and_shrinks_in_place)
{
    TestAllocator alloc;
    Array<u32> a(&alloc);
    ASSERT_TRUE(a.resize(13));
    EXPECT_EQ(a.count(), 13u);
    // Unlike push_back and append, resize rounds to no step: 13 elements get room for exactly 13.
    EXPECT_EQ(a.capacity(), 13u);
    EXPECT_EQ(alloc.last_request, 13 * sizeof(u32));
    const u32* block = a.data();
    const u32 requests = alloc.requests;
    ASSERT_TRUE(a.resize(3));
    EXPECT_EQ(a.count(), 3u);
    EXPECT_EQ(a.capacity(), 13u);
    // The same block and the same request count together show that shrinking did not go to the
    // allocator at all.
    EXPECT_EQ(a.data(), block);
    EXPECT_EQ(alloc.requests, requests);
}

TEST(Array, refused_memory_leaves_the_array_as_it_was)
{
    TestAllocator alloc;
    Array<u32> a(&alloc);
    const u32 four[4] = {1, 2, 3, 4};
    a.append(4, four, 4);
    const u32* block = a.data();
    alloc.refuse = true;
    // The array is full at 4 of 4, so each of these calls needs a new block. The old block must
    // stay in place until the new one is obtained, or a refusal would lose the elements.
    EXPECT_EQ(a.push_back(5, 4), -1);
    EXPECT_EQ(a.insert(0, 2, four, 4), -1);
    EXPECT_FALSE(a.resize(9));
    EXPECT_FALSE(a.reserve(9));
    EXPECT_EQ(a.count(), 4u);
    EXPECT_EQ(a.capacity(), 4u);
    EXPECT_EQ(a.data(), block);
    EXPECT_EQ(contents(a), "1,2,3,4,");
    // Room that exists still takes elements without asking the allocator.
    a.erase(3u);
    EXPECT_EQ(a.push_back(9, 4), 3);

    // The allocator is still refusing, so the very first block cannot be had either and the array
    // stays without one.
    Array<u32> empty(&alloc);
    EXPECT_EQ(empty.push_back(1, 8), -1);
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.count(), 0u);
}

TEST(Array, reports_and_refuses_indices_out_of_range)
{
    AssertRecorder asserts;
    Array<u32> a;
    a.push_back(5);
    EXPECT_EQ(a.at(1), nullptr);
    EXPECT_TRUE(asserts.saw("i < _used"));
    // The next check looks for the same expression text, so the record of the first failure has to
    // go first.
    asserts.reset();
    a[3] = 77; // lands outside the elements, never in the block
    EXPECT_TRUE(asserts.saw("i < _used"));
    EXPECT_EQ(a.count(), 1u);
    EXPECT_EQ(a[0], 5u);

    DynArray<u32> d;
    asserts.reset();
    EXPECT_EQ(d.at(0), nullptr);
    EXPECT_TRUE(asserts.saw("i < _used"));
}

TEST(Array, reports_a_missing_allocator)
{
    // The recorder must exist before the array, because the report comes from the array's
    // constructor.
    AssertRecorder asserts;
    Array<u32> a(nullptr);
    EXPECT_TRUE(asserts.saw("_alloc"));
    // The null allocator is replaced after the report, which is why the push below succeeds.
    EXPECT_NE(a.allocator(), nullptr);
    EXPECT_EQ(a.push_back(1), 0);
}

TEST(Array, source_inside_the_array_survives_growth)
{
    TestAllocator alloc;
    Array<u32> a(&alloc);
    const u32 four[4] = {1, 2, 3, 4};
    a.append(4, four, 4);
    // The source is the array's own block, and 4 + 4 elements exceed its capacity of 4. The
    // elements have to be copied out before the old block is given up.
    EXPECT_EQ(a.append(4, a.data(), 4), 4);
    EXPECT_EQ(contents(a), "1,2,3,4,1,2,3,4,");
    // The source starts at index 2, behind the insertion point, so shifting the tail would move it
    // as well. The values expected are those from before the call, 3 and 4.
    EXPECT_EQ(a.insert(1, 2, a.data() + 2, 1), 1);
    EXPECT_EQ(contents(a), "1,3,4,2,3,4,1,2,3,4,");
}

TEST(Array, constructs_and_destroys_elements_that_need_it)
{
    Tracked::live = 0;
    {
        TestAllocator alloc;
        Array<Tracked> a(&alloc);
        // These two objects count as live until the block ends, which is the first 2 in the sums
        // below.
        const Tracked two[2] = {Tracked("a"), Tracked("b")};
        a.append(2, two, 2);
        a.insert(1, 1, nullptr, 2); // grows, constructs a default in the gap
        ASSERT_EQ(a.count(), 3u);
        EXPECT_EQ(a[0].text, "a");
        EXPECT_EQ(a[1].text, "default");
        EXPECT_EQ(a[2].text, "b");
        a.insert(0, 1, two + 1, 8);
        EXPECT_EQ(a[0].text, "b");
        EXPECT_EQ(a[3].text, "b");
        a.erase(1u, 2);
        EXPECT_EQ(a.count(), 2u);
        // Two sources plus the two elements left: the array held b, a, default, b, and erasing two
        // from index 1 leaves b, b.
        EXPECT_EQ(Tracked::live, 2 + 2);
        ASSERT_TRUE(a.resize(5));
        EXPECT_EQ(a[4].text, "default");
        Array<Tracked> copy(a);
        EXPECT_EQ(copy[1].text, "b");
        a.clear();
        // Clearing destroys the five elements of the array; the two sources and the five in the
        // copy remain.
        EXPECT_EQ(Tracked::live, 2 + 5);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(DynArray, grows_in_place_before_moving)
{
    TestAllocator alloc;
    alloc.slack = 16;
    DynArray<u8> a(&alloc);
    const u8 one = 1;
    a.append(1, &one, 1);
    ASSERT_EQ(a.capacity(), 1u);
    const u8* block = a.data();
    const u32 requests = alloc.requests;
    // The block really holds 17 bytes: the larger of needed (2) and 1 + step fits there.
    EXPECT_EQ(a.append(1, nullptr, 4), 1);
    EXPECT_EQ(a.data(), block);
    EXPECT_EQ(a.capacity(), 5u);
    // TestAllocator does not count expand calls, so an unchanged number rules out a new allocation
    // or a reallocation.
    EXPECT_EQ(alloc.requests, requests);
    EXPECT_EQ(a[1], 0u); // new plain elements are zero-filled
    // Past what the block holds, the elements move to needed rounded up to the step.
    const u8 many[100] = {};
    // 2 + 100 = 102 elements round up to 104 with a step of 8, far beyond the 17 bytes of the old
    // block.
    EXPECT_EQ(a.append(100, many, 8), 2);
    EXPECT_EQ(a.capacity(), 104u);
    EXPECT_EQ(a[0], 1u);
}

TEST(DynArray, refused_memory_constructs_nothing)
{
    Tracked::live = 0;
    {
        TestAllocator alloc;
        DynArray<Tracked> a(&alloc);
        // A null source default-constructs the new elements instead of copying any.
        a.append(2, nullptr, 2);
        EXPECT_EQ(Tracked::live, 2);
        alloc.refuse = true;
        EXPECT_EQ(a.append(1, nullptr, 2), -1);
        EXPECT_FALSE(a.resize(10));
        EXPECT_EQ(Tracked::live, 2);
        EXPECT_EQ(a.count(), 2u);
        alloc.refuse = false;
        ASSERT_TRUE(a.resize(4));
        EXPECT_EQ(Tracked::live, 4);
        a.resize(1);
        EXPECT_EQ(Tracked::live, 1);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(DynArray, pop_takes_the_last_element_off_the_count)
{
    DynArray<u32> a;
    EXPECT_EQ(a.pop(), nullptr);
    a.push_back(4);
    a.push_back(5);
    // pop lowers the count and answers a pointer to the element taken off. Read it before the next
    // push, which goes to that same index.
    const u32* last = a.pop();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*last, 5u);
    EXPECT_EQ(a.count(), 1u);
}

TEST(DynamicText, holds_characters_and_their_nul)
{
    // Array<char> can be built from a text or from an allocator, so the cast is needed to pick the
    // text constructor for a null.
    Array<char> null_text(static_cast<const char*>(nullptr));
    EXPECT_STREQ(null_text.c_str(), "");
    EXPECT_EQ(null_text.allocator(), mem::string_mem());

    Array<char> t("abc");
    // The terminator is counted as an element: "abc" holds 4, and the last index, 3, is that of
    // the NUL.
    EXPECT_EQ(t.count(), 4u);
    EXPECT_EQ(t.last_index(), 3u);
    t = "hello";
    EXPECT_STREQ(t.c_str(), "hello");
    t = static_cast<const char*>(nullptr);
    EXPECT_STREQ(t.c_str(), "");
    EXPECT_EQ(t.count(), 1u);

    // A copy of an empty text is the empty text: one NUL.
    Array<char> empty;
    Array<char> copy(empty);
    EXPECT_EQ(copy.count(), 1u);
    EXPECT_STREQ(copy.c_str(), "");

    Array<char> grown;
    EXPECT_TRUE(grown.append_char('x'));
    EXPECT_EQ(grown.count(), 2u);
    EXPECT_TRUE(grown.append_char('y'));
    EXPECT_STREQ(grown.c_str(), "xy");
    EXPECT_TRUE(grown.append_text("/config"));
    EXPECT_STREQ(grown.c_str(), "xy/config");
    // The source is the text itself, so it must survive a move of the block and must not be read
    // past its old end.
    EXPECT_TRUE(grown.append_text(grown.c_str()));
    EXPECT_STREQ(grown.c_str(), "xy/configxy/config");

    EXPECT_TRUE(grown.assign_n("abcdef", 3));
    EXPECT_STREQ(grown.c_str(), "abc");
    // A null source gives the empty text whatever length is passed with it.
    EXPECT_TRUE(grown.assign_n(nullptr, 5));
    EXPECT_STREQ(grown.c_str(), "");
    EXPECT_EQ(grown.count(), 1u);
}

TEST(DynamicText, refused_memory_answers_false)
{
    TestAllocator alloc;
    Array<char> t(&alloc);
    alloc.refuse = true;
    EXPECT_FALSE(t.assign_n("abc", 3));
    EXPECT_FALSE(t.append_char('x'));
    // No block was ever obtained, yet c_str() still answers a valid empty text.
    EXPECT_STREQ(t.c_str(), "");
}
