// Heap-backed hashed strings on "HStrMem".
#include "Core/base/HString.h"
#include "Core/mem/mem_Allocator.h"
#include "ContainerTestSupport.h"
#include <gtest/gtest.h>
#include <string>

using namespace tarnel;

TEST(HString, stores_a_copy_and_its_id)
{
    HString s("ResCache.Loader");
    EXPECT_STREQ(s.c_str(), "ResCache.Loader");
    EXPECT_EQ(s.id(), core::hash_string("ResCache.Loader"));
    EXPECT_TRUE(s.owns_text());

    // An explicit length shorter than the text keeps the prefix and its id.
    HString prefix;
    prefix.assign("abcdef", 3);
    EXPECT_STREQ(prefix.c_str(), "abc");
    EXPECT_EQ(prefix.id(), core::hash_string("abc"));

    // A length beyond the text's end stops the copy at its NUL.
    prefix.assign("xy", 6);
    EXPECT_STREQ(prefix.c_str(), "xy");
    EXPECT_EQ(prefix.id(), core::hash_string("xy"));

    // Null sets the id to 0 and leaves the text.
    prefix.assign(nullptr);
    EXPECT_EQ(prefix.id(), 0u);
    EXPECT_STREQ(prefix.c_str(), "xy");

    HString empty("");
    EXPECT_EQ(empty.id(), 0xbd49d10du);
}

TEST(HString, reassigning_a_longer_text_gets_a_block_that_fits)
{
    test::AssertRecorder asserts;
    HString s("ab");
    const std::string long_text(300, 'L');
    s.assign(long_text.c_str());
    EXPECT_EQ(s.c_str(), long_text);
    EXPECT_EQ(s.id(), core::hash_string(long_text.c_str()));
    EXPECT_TRUE(asserts.expressions.empty());

    // A shorter text keeps the block where it lies.
    const char* block = s.c_str();
    s.assign("short");
    EXPECT_EQ(s.c_str(), block);
    EXPECT_STREQ(s.c_str(), "short");

    // The text may come from the string itself.
    s.assign(s.c_str() + 2);
    EXPECT_STREQ(s.c_str(), "ort");
    EXPECT_EQ(s.id(), core::hash_string("ort"));
}

TEST(HString, release_frees_only_an_owned_text)
{
    mem::Allocator* hstr = mem::hstr_mem();
    const char* outside = "not owned";
    HString borrowed;
    borrowed.refer(outside);
    EXPECT_FALSE(borrowed.owns_text());
    EXPECT_EQ(borrowed.id(), core::hash_string(outside));
    u32 frees = hstr->statistics().frees;
    borrowed.release();
    EXPECT_EQ(hstr->statistics().frees, frees);
    EXPECT_STREQ(borrowed.c_str(), "");

    HString owned("mine");
    frees = hstr->statistics().frees;
    owned.release();
    EXPECT_EQ(hstr->statistics().frees, frees + 1);
    EXPECT_EQ(owned.id(), 0u);
    owned.release();
    EXPECT_EQ(hstr->statistics().frees, frees + 1);
}

TEST(HString, copies_own_their_text)
{
    HString a("StrMem");
    HString b(a);
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_TRUE(a == b);
    HString c(std::move(a));
    EXPECT_STREQ(c.c_str(), "StrMem");
    EXPECT_STREQ(a.c_str(), "");
    b = c;
    EXPECT_STREQ(b.c_str(), "StrMem");
    EXPECT_TRUE(b == NameId("StrMem"));
}
