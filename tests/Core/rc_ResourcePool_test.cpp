/*
 * Drives a pool of Blob resources directly, without a package or a cache. Records are made in
 * memory and handed to the pool under a resource and a package name, and the tests then look at
 * its entries, the number of live Blobs and the log. Lookups are not neutral, since they mark
 * entries as used and may build or substitute a resource, so the tests fetch what is stored
 * through held().
 */
#include "Core/rc_TestSupport.h"

namespace tarnel::test {
namespace {

class ResourcePoolTest : public IoTest {
protected:
    // The stream reads straight from bytes, which lives only until this returns, so the pool must
    // finish reading within the call. Passing another version makes a record that the class
    // refuses.
    bool construct(const char* name, const char* package, const std::string& payload, u8 version = Blob::FormatVersion)
    {
        const std::string bytes = record_bytes(version, payload);
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        return pool.construct(name, package, &in);
    }
    // Goes to the entry instead of get(), which would mark the resource used and might call the
    // builder. Null when the name is absent, so only names known to be held may be dereferenced.
    Blob* held(const char* name)
    {
        const rc::ResourcePool::Entry* e = pool.entry(core::hash_string(name));
        return e ? static_cast<Blob*>(e->resource) : nullptr;
    }

    BlobPool pool;
};

TEST_F(ResourcePoolTest, duplicate_construction_keeps_the_newer_and_names_both_packages)
{
    ASSERT_TRUE(construct("tex/stone", "Base", "old"));
    ASSERT_TRUE(construct("tex/stone", "Patch", "new"));
    EXPECT_EQ(held("tex/stone")->payload, "new");
    EXPECT_STREQ(pool.entry(core::hash_string("tex/stone"))->package, "Patch");
    EXPECT_EQ(pool.count(), 1u);
    const auto errors = RecordingOutput::of_level('E');
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].channel, "Blob");
    EXPECT_EQ(errors[0].text, "duplicate resource detected:\n"
                              "existing : \"tex/stone\" (package \"Base\")\n"
                              "new      : \"tex/stone\" (package \"Patch\")\n");
    // The displaced resource stays alive for whoever still holds it, until the class goes.
    EXPECT_EQ(Blob::alive(), 2);
    // The pool lists one resource but owns two: the displaced one is freed here as well, which
    // brings the live count from 2 to 0.
    pool.destroy_all();
    EXPECT_EQ(Blob::alive(), 0);
}

TEST_F(ResourcePoolTest, refuses_a_record_of_another_format_version_with_the_mismatch_text)
{
    EXPECT_FALSE(construct("script/main", "Game", "text", 2));
    EXPECT_EQ(pool.count(), 0u);
    // Nothing may be left alive after a refusal.
    EXPECT_EQ(Blob::alive(), 0);
    const auto errors = RecordingOutput::of_level('E');
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].channel, "Blob");
    EXPECT_EQ(errors[0].text, "version mismatch in \"script/main\": need 3, got 2; package must be rebuilt\n");
}

TEST_F(ResourcePoolTest, refuses_a_record_shorter_than_its_header)
{
    // Twelve bytes end inside the header, so there is no complete header to judge.
    const std::string bytes = record_bytes(Blob::FormatVersion, "").substr(0, 12);
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    EXPECT_FALSE(pool.construct("short", "P", &in));
    EXPECT_TRUE(logged('E', "less than its header"));
    EXPECT_EQ(pool.count(), 0u);
}

TEST_F(ResourcePoolTest, lookups_mark_entries_used_and_unused_listing_leaves_them_out)
{
    ASSERT_TRUE(construct("a", "P", "1"));
    ASSERT_TRUE(construct("b", "P", "2"));
    ASSERT_TRUE(construct("c", "P", "3"));
    Array<rc::Resource*> out;
    EXPECT_EQ(pool.list_unused(&out), 3u);

    EXPECT_EQ(pool.get(HString("a")), static_cast<rc::Resource*>(held("a")));
    EXPECT_EQ(pool.get_by_id(core::hash_string("c")), static_cast<rc::Resource*>(held("c")));
    // The array is reused, so a listing must start it afresh for "b" to be found at index 0. "a"
    // was looked up by name and "c" by id, and both ways count as use.
    ASSERT_EQ(pool.list_unused(&out), 1u);
    EXPECT_STREQ(out[0]->name.c_str(), "b");
    EXPECT_EQ(pool.list(&out), 3u);
}

TEST_F(ResourcePoolTest, builder_makes_absent_resources_once_and_id_lookups_never_ask_it)
{
    // Static, because a lambda without captures cannot reach an ordinary local. It is set to 0
    // separately since a static keeps its value if the test runs again in one process.
    static int built = 0;
    built = 0;
    pool._builder = [](const char* name) -> rc::Resource* {
        ++built;
        return new Blob(name);
    };
    Blob fallback("fallback");
    pool._default = &fallback;

    rc::Resource* made = pool.get(HString("made/on/demand"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(built, 1);
    EXPECT_STREQ(pool.entry(core::hash_string("made/on/demand"))->package, "<builder>");
    EXPECT_EQ(pool.get(HString("made/on/demand")), made);
    EXPECT_EQ(built, 1);

    // An id carries no name to build from, so the pool answers with its default and the builder's
    // count stays at 1.
    EXPECT_EQ(pool.get_by_id(core::hash_string("other")), &fallback);
    EXPECT_EQ(built, 1);
    // The fallback lives on this function's stack while the pool outlives the function, so the
    // pointer is cleared before it dangles.
    pool._default = nullptr;
}

TEST_F(ResourcePoolTest, absent_resources_are_reported_and_nothing_changes)
{
    ASSERT_TRUE(construct("kept", "P", "x"));
    const u32 id = core::hash_string("gone");
    pool.destroy_resource(id);
    pool.destroy_resource(HString("gone"));
    EXPECT_FALSE(pool.request_stream_in(id));
    EXPECT_EQ(pool.get_by_id(id), nullptr);
    EXPECT_EQ(pool.count(), 1u);
    const auto warnings = RecordingOutput::of_level('W');
    // Four calls but three warnings: get_by_id answers null without a word.
    ASSERT_EQ(warnings.size(), 3u);
    char expected[96];
    std::snprintf(expected, sizeof(expected), "resource [%08X] not found, ignoring destroy_resource\n", id);
    EXPECT_EQ(warnings[0].channel, "ResourcePool");
    EXPECT_EQ(warnings[0].text, expected);
    EXPECT_EQ(warnings[1].text, "resource named \"gone\" not found, ignoring destroy_resource\n");
    EXPECT_EQ(warnings[2].channel, "Blob");
}

TEST_F(ResourcePoolTest, destroy_unloads_and_deletes_and_stream_in_moves_the_state)
{
    ASSERT_TRUE(construct("a", "P", "1"));
    Blob* a = held("a");
    // Id and handle are both taken while the resource lives; after destroy_resource the pointer a
    // must not be used, and the handle resolves to null.
    const u32 id = a->id();
    EXPECT_TRUE(pool.request_stream_in(id));
    EXPECT_EQ(a->stream_state(), 1u);
    EXPECT_TRUE(pool.complete_stream_in(id));
    EXPECT_EQ(a->stream_state(), 2u);
    const Handle h = a->handle();
    EXPECT_EQ(core::HandleTable::resolve(h), static_cast<HandleObject*>(a));
    pool.destroy_resource(id);
    EXPECT_EQ(pool.count(), 0u);
    EXPECT_EQ(core::HandleTable::resolve(h), nullptr);
    EXPECT_EQ(Blob::alive(), 0);
}

TEST_F(ResourcePoolTest, memory_of_kind_two_is_the_sum_of_both_figures)
{
    ASSERT_TRUE(construct("a", "P", "1"));
    ASSERT_TRUE(construct("b", "P", "2"));
    held("a")->_size_primary = 100;
    held("a")->_size_secondary = 7;
    held("b")->_size_primary = 5;
    // Kind 0 adds the primary figures, 100 + 5 = 105, and kind 1 the secondary ones, 7 + 0 = 7.
    // Kind 2 is 105 + 7 = 112, and a kind beyond these gives 0.
    EXPECT_EQ(pool.memory_size(0), 105u);
    EXPECT_EQ(pool.memory_size(1), 7u);
    EXPECT_EQ(pool.memory_size(2), 112u);
    EXPECT_EQ(pool.memory_size(3), 0u);
}

TEST_F(ResourcePoolTest, rebuild_reloads_in_place_and_adds_what_is_missing)
{
    ASSERT_TRUE(construct("a", "P", "old"));
    Blob* a = held("a");
    const std::string bytes = record_bytes(Blob::FormatVersion, "fresh");
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    EXPECT_TRUE(pool.rebuild("a", "P", &in));
    // The same address with new contents: a rebuild must not replace the object, or pointers to it
    // would go stale.
    EXPECT_EQ(held("a"), a);
    EXPECT_EQ(a->payload, "fresh");

    // The first stream has been read through, so the same bytes get a new one.
    io::MemInputStream again(bytes.data(), u32(bytes.size()));
    EXPECT_TRUE(pool.rebuild("b", "P", &again));
    EXPECT_TRUE(logged('W', "\"b\" not constructed, adding new"));
    EXPECT_EQ(held("b")->payload, "fresh");
}

} // namespace
} // namespace tarnel::test
