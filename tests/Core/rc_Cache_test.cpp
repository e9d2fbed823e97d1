/*
 * Checks the resource cache through its return values and its log text: lookup by name and id,
 * listing by package, the dumps, and teardown. The fixture loads one package, "Base", with two
 * Blob and two Texture3 records, and calls forget() last so that tests can compare the logged
 * lines of their own body. Log lines are picked by a level letter, such as 'W' or 'p', and often
 * matched to the character, so rewording a message breaks tests here. The last test builds its own
 * caches and log session, because it needs control over initialization.
 */
#include "Core/rc_TestSupport.h"

namespace tarnel::test {
namespace {

class Gizmo final : public rc::Resource {
public:
    static constexpr const char* ClassName = "Texture3";
    explicit Gizmo(const char* name) : rc::Resource(name) {}
    // The 4 has to agree with the version given to add_record for the Texture3 records; change
    // them together.
    bool load(io::InputStream* in) override { return rc::read_record_header(in, name.c_str(), 4, ClassName); }
    void dump(u32 level) override { log::print("gizmo %s level %u\n", name.c_str(), level); }
};

class CacheRegistryTest : public CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        rc::PackageWriter w;
        w.add_record("Blob", "one", Blob::FormatVersion, "1", 1);
        w.add_record("Blob", "two", Blob::FormatVersion, "22", 2);
        w.add_record("Texture3", "stone", 4, "", 0);
        w.add_record("Texture3", "grass", 4, "", 0);
        // Registered before the load, because loading creates each resource in the pool of its
        // class.
        cache.register_class(&gizmos);
        ASSERT_TRUE(load_bytes(package_bytes(w), "Base"));
        forget();
    }
    static std::string printed()
    {
        std::string all;
        // The pieces are joined so that a test can match text spanning several print calls.
        for (const LogLine& l : RecordingOutput::of_level('p'))
            all += l.text;
        return all;
    }

    rc::ResourcePoolOf<Gizmo> gizmos;
};

TEST_F(CacheRegistryTest, finds_resources_by_name_and_by_id)
{
    rc::Resource* one = cache.find_resource(ShortName("Blob"), HString("one"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(cache.find_resource_by_id(ShortName("Blob"), core::hash_string("one")), one);
    EXPECT_EQ(cache.find_resource_by_id(ShortName("Blob"), core::hash_string("three")), nullptr);
    char expected[64];
    // A miss by id has no name to report, so the message carries the hash as eight hex digits.
    std::snprintf(expected, sizeof(expected), "\"Blob\" resource [%08X] not found\n", core::hash_string("three"));
    EXPECT_EQ(texts('W'), std::vector<std::string>{expected});
}

TEST_F(CacheRegistryTest, lookup_in_an_unknown_class_logs_the_error_then_the_miss)
{
    EXPECT_EQ(cache.find_resource(ShortName("Nothing"), HString("x")), nullptr);
    EXPECT_EQ(texts('E'), std::vector<std::string>{"unknown resource-class \"Nothing\" (resource \"x\")\n"});
    EXPECT_EQ(texts('W'), std::vector<std::string>{"\"Nothing\" resource \"x\" not found\n"});
    Array<rc::Resource*> out;
    // Listing has no resource name, so its error lacks the "(resource ...)" suffix seen above.
    EXPECT_EQ(cache.list_class_resources(ShortName("Nothing"), &out), 0u);
    EXPECT_TRUE(logged('E', "unknown resource-class \"Nothing\"\n"));
}

TEST_F(CacheRegistryTest, enumerates_the_resources_a_package_lists_for_a_class)
{
    Array<rc::Resource*> out;
    ASSERT_EQ(cache.enumerate_package_resources("Base", ShortName("Texture3"), &out), 2u);
    // The order follows the records in the package: "stone" was added before "grass".
    EXPECT_STREQ(out[0]->name.c_str(), "stone");
    EXPECT_STREQ(out[1]->name.c_str(), "grass");
    EXPECT_EQ(cache.enumerate_package_resources("Other", ShortName("Texture3"), &out), 0u);
    EXPECT_TRUE(logged('W', "package \"Other\" not loaded, ignoring resource enumeration"));
}

TEST_F(CacheRegistryTest, unused_dump_lists_what_no_lookup_asked_for)
{
    // A lookup by itself marks a resource as used. With both Texture3 resources found, that class
    // drops out of the dump entirely, and Blob is left with "one".
    cache.find_resource(ShortName("Texture3"), HString("stone"));
    cache.find_resource(ShortName("Texture3"), HString("grass"));
    cache.find_resource(ShortName("Blob"), HString("two"));
    cache.dump_unused();
    EXPECT_EQ(printed(), "\n-- begin unused resource dump\n"
                         "Blob (1) :\n"
                         "  one\n"
                         "-- end unused resource dump\n");
}

TEST_F(CacheRegistryTest, memory_dump_groups_digits_and_names_single_resource_classes_alone)
{
    // The size is set by hand to get a seven-digit number: 1234567 must print as 1'234'567.
    cache.find_resource(ShortName("Blob"), HString("one"))->_size_primary = 1234567;
    // Unregistering drops "stone" and "grass" from the pool; otherwise the class would hold more
    // than one resource after the next load.
    cache.unregister_class(&gizmos);
    const std::string expected_gone = "\"Texture3\" class un-registered\n";
    EXPECT_TRUE(logged('i', expected_gone));
    cache.register_class(&gizmos);
    // One Texture3 made by a stream of its own, so that the class holds exactly one resource.
    rc::PackageWriter w;
    w.add_record("Texture3", "stone", 4, "", 0);
    ASSERT_TRUE(load_bytes(package_bytes(w), "Single"));
    forget();
    cache.dump_memory_usage();
    const std::string out = printed();
    EXPECT_NE(out.find("Resource memory usage:\n"), std::string::npos);
    // Blob holds two resources and gets a plural "s"; Texture3 holds one and keeps its bare name.
    EXPECT_NE(out.find("  Blobs :\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    \"one\" : 1'234'567 = 1'234'567 + 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  Texture3 :\n    \"stone\" : 0 = 0 + 0\n    total: 0 = 0 + 0\n"), std::string::npos) << out;
    // The grand total equals the size of "one", so every other resource must count as 0.
    EXPECT_NE(out.find("  total : 1'234'567 = 1'234'567 + 0\n"), std::string::npos) << out;
}

TEST_F(CacheRegistryTest, class_dump_prints_counts_and_each_resource_dump)
{
    // The 2 is handed on to each resource's dump() and comes back as "level 2"; the "(2)" after a
    // class name is its resource count.
    cache.dump_class_usage(2);
    const std::string out = printed();
    EXPECT_NE(out.find("\"Blob\" (2) :\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\"Texture3\" (2) :\n"), std::string::npos) << out;
    EXPECT_NE(out.find("gizmo stone level 2\n"), std::string::npos) << out;
}

TEST_F(CacheRegistryTest, uninitialize_empties_every_class_and_unregister_of_an_absent_class_warns)
{
    cache.uninitialize();
    EXPECT_EQ(pool.count(), 0u);
    EXPECT_EQ(gizmos.count(), 0u);
    EXPECT_EQ(cache.package_count(), 0u);
    EXPECT_EQ(cache.find_class(core::hash_string("Blob")), nullptr);
    EXPECT_TRUE(logged('i', "un-initialized\n"));
    // uninitialize() has already removed the class, so this call must only warn.
    cache.unregister_class(&pool);
    EXPECT_TRUE(logged('W', "\"Blob\" class is not registered, ignoring unregister\n"));
}

TEST(CacheLifeCycle, initializes_once_and_frees_the_unpack_buffer_without_initialization)
{
    RecordingOutput::install();
    log::session_open();
    RecordingOutput::clear();
    {
        rc::Cache c;
        c.initialize();
        c.initialize();
        int inits = 0;
        for (const LogLine& l : RecordingOutput::of_level('i'))
            inits += l.text == "initialized\n";
        EXPECT_EQ(inits, 1);
        EXPECT_TRUE(c.uninitialize());
    }
    {
        rc::Cache c;
        BlobPool pool;
        c.register_class(&pool);
        rc::PackageWriter w;
        // The record is compressed, so that loading it needs the unpack buffer.
        w.add_record("Blob", "x", Blob::FormatVersion, "abc", 3, io::CompressionLz4);
        const std::string bytes = package_bytes(w);
        io::MemInputStream in(bytes.data(), u32(bytes.size()));
        // Packages load before the cache is initialized (modules do so in their start-up).
        ASSERT_TRUE(c.load_package_from_stream(&in, "Early"));
        const u32 live = mem::tmp_mem()->statistics().live;
        EXPECT_TRUE(c.uninitialize());
        // Exactly one temporary block, the unpack buffer, must be released, even though
        // initialize() never ran on this cache.
        EXPECT_EQ(mem::tmp_mem()->statistics().live, live - 1);
        // The pool is declared after the cache and is destroyed first, so the cache must not refer
        // to it by then.
        c.unregister_class(&pool);
    }
    log::session_close();
}

} // namespace
} // namespace tarnel::test
