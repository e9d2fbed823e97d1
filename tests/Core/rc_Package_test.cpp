/*
 * Builds packages with rc::PackageWriter, feeds them to the fixture's cache by name or from
 * memory, and checks what the cache, the pool of Blob resources and the recorded log say
 * afterwards. The tests of damaged input start from one good package made by three_bytes, cut it
 * or overwrite bytes at offsets worked out by Layout, and expect either the whole package to be
 * refused or a single record to be dropped. Cache, pool and log carry over from step to step, so a
 * loop that repeats a package name has to clear what one round left before the next, or old
 * results would answer for new ones.
 */
#include "Core/rc_TestSupport.h"

#include "Core/base/CoreObject.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace tarnel::test {
namespace {

// Where the parts of a package start, read from its bytes.
struct Layout {
    // The only fixed offset. The others depend on sizes stored in the bytes, so the constructor
    // works them out.
    u32 ref_size_at = 12;
    u32 names_at = 0;
    u32 count_at = 0;
    u32 entries_at = 0;
    u32 data_size_at = 0;
    u32 data_at = 0;
    // Offset of each record's size word, in file order; for three_bytes index 0 is "one", 1 is
    // "two" and 2 is "three".
    std::vector<u32> records;

    // Every offset builds on the one before it, so the order of these lines matters. Without
    // references word(b, 12) is 0 and the names start at 16; with three entries the data size word
    // stands 4 + 16 * 3 = 52 bytes after count_at. The sizes are taken as they are read, so b has
    // to be an intact package: spoil the bytes after the Layout is made, not before.
    explicit Layout(const std::string& b)
    {
        names_at = 16 + word(b, 12);
        // Two words open the name block, hence the 8; the first holds the length of the text that
        // follows them.
        count_at = names_at + 8 + word(b, names_at);
        entries_at = count_at + 4;
        data_size_at = entries_at + 16 * word(b, count_at);
        data_at = data_size_at + 4;
        // A record's size word does not count itself, so the next record begins 4 + size bytes
        // further on. Counted from a record's start, the tests below find its class at 4, its
        // compression kind at 13, its unpacked size at 16 and its payload at 20.
        for (u32 at = data_at; at + 4 <= b.size(); at += 4 + word(b, at))
            records.push_back(at);
    }
    static u32 word(const std::string& b, u32 at)
    {
        u32 v;
        // The offset need not be a multiple of four, so the word is copied out rather than read
        // through a cast pointer.
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
};

void put_word(std::string& b, u32 at, u32 v)
{
    // Overwrites four bytes in place in the machine's own byte order, as word() reads them; the
    // string does not grow, so at + 4 must not pass its end.
    std::memcpy(b.data() + at, &v, 4);
}

std::string repeated(const char* text, u32 times)
{
    std::string s;
    for (u32 i = 0; i < times; ++i)
        s += text;
    return s;
}

class PackageTest : public CacheTest {
protected:
    // Three Blob records: stored, LZ4 and LZF.
    static void three_records(rc::PackageWriter* w, const char* suffix = "")
    {
        const std::string one = "first" + std::string(suffix);
        w->add_record("Blob", "one", Blob::FormatVersion, one.data(), u32(one.size()));
        // The repetition gives the packers something to shrink. The suffix goes into "one" and
        // "two" but not "three", so a test that passes one can tell a newly read package from the
        // earlier one by either payload.
        const std::string two = repeated("second ", 40) + suffix;
        w->add_record("Blob", "two", Blob::FormatVersion, two.data(), u32(two.size()), io::CompressionLz4);
        const std::string three = repeated("third ", 40);
        w->add_record("Blob", "three", Blob::FormatVersion, three.data(), u32(three.size()), io::CompressionLzf);
    }
    static std::string three_bytes(const char* suffix = "")
    {
        rc::PackageWriter w;
        three_records(&w, suffix);
        return package_bytes(w);
    }
    // Counts lines, not occurrences: a line holding the part twice adds one. It serves where
    // logged() is too weak, because a second load of the same package would still satisfy a plain
    // "was it logged".
    u32 count_lines(char level, const std::string& part) const
    {
        u32 n = 0;
        for (const LogLine& l : RecordingOutput::of_level(level))
            n += l.text.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(PackageTest, loads_by_name_from_a_search_root_and_logs_its_compile_stamp)
{
    rc::PackageWriter w;
    three_records(&w);
    // The top hex digit is the major number and the other three are the minor: 0x125E splits into
    // 1 and 0x25E, which is 606, and prints as 1.606.
    w.set_compiler_version(0x125E);
    w.set_compiled(2019, 3, 4, 5, 6);
    write_package("Level.tp2", w);
    ASSERT_TRUE(cache.load_package("Level"));
    EXPECT_TRUE(logged('i', "loading \"Level\" (compiled 2019-03-04 at 05:06 with TRC 1.606)\n"));
    EXPECT_TRUE(logged('i', "\"Level\" package loaded in "));
    EXPECT_EQ(blob("one")->payload, "first");
    EXPECT_EQ(blob("two")->payload, repeated("second ", 40));
    EXPECT_EQ(blob("three")->payload, repeated("third ", 40));
    // The entry keeps the package name without its extension, although the file is "Level.tp2".
    EXPECT_STREQ(pool.entry(core::hash_string("two"))->package, "Level");
    EXPECT_TRUE(cache.is_package_loaded("Level"));
    EXPECT_TRUE(cache.is_package_loaded("Level.tp2"));
    // The stored path is in 16-bit characters, so it is viewed as char16_t to be compared with a
    // u"" literal. Only its last 10 characters, the length of "/Level.tp2", are compared, as the
    // folder before them varies.
    const std::u16string path(reinterpret_cast<const char16_t*>(cache.find_package("Level")->_path.c_str()));
    EXPECT_EQ(path.substr(path.size() - 10), u"/Level.tp2");

    // Loading again reads nothing.
    forget();
    // Loading a package that is already there counts as success, so true alone does not prove a
    // read; the missing log line and the load count of 1 do.
    EXPECT_TRUE(cache.load_package("Level"));
    EXPECT_FALSE(logged('i', "loading"));
    EXPECT_EQ(blob("one")->loads, 1);

    rc::PackageWriter minor;
    // The minor part is padded to three digits: 0x005 must print as 1.005, not 1.5.
    minor.set_compiler_version(0x1005);
    minor.set_compiled(2020, 12, 31, 23, 59);
    write_package("Minor.tp2", minor);
    ASSERT_TRUE(cache.load_package("Minor"));
    EXPECT_TRUE(logged('i', "loading \"Minor\" (compiled 2020-12-31 at 23:59 with TRC 1.005)\n"));

    EXPECT_FALSE(cache.load_package("Absent"));
    EXPECT_TRUE(logged('E', "can't find package \"Absent\"\n"));
}

TEST_F(PackageTest, references_load_first_and_self_and_cyclic_references_load_once)
{
    rc::PackageWriter a;
    // Main names Base, then itself twice, once plainly and once as a path with an extension; Base
    // names Main back. Loading must end all the same, which needs a package to be recognized as
    // under way by its bare name before its references are followed.
    ASSERT_TRUE(a.add_reference("Base"));
    ASSERT_TRUE(a.add_reference("Main"));
    ASSERT_TRUE(a.add_reference("some/dir/Main.tp2"));
    a.add_record("Blob", "main", Blob::FormatVersion, "m", 1);
    rc::PackageWriter base;
    ASSERT_TRUE(base.add_reference("Main"));
    base.add_record("Blob", "base", Blob::FormatVersion, "b", 1);
    write_package("Main.tp2", a);
    write_package("Base.tp2", base);

    ASSERT_TRUE(cache.load_package("Main"));
    EXPECT_EQ(count_lines('i', "loading \"Main\""), 1u);
    EXPECT_EQ(count_lines('i', "loading \"Base\""), 1u);
    std::vector<std::string> order;
    for (const std::string& t : texts('i'))
        if (t.rfind("loading", 0) == 0)
            order.push_back(t.substr(0, 14));
    // The 14 characters kept are exactly those of loading "Base" with its quotes, so the rest of
    // the line, with its compile stamp, does not matter. Base comes first because Main's
    // references are loaded before Main's own line is logged.
    EXPECT_EQ(order, (std::vector<std::string>{"loading \"Base\"", "loading \"Main\""}));
    EXPECT_EQ(blob("main")->loads, 1);
    EXPECT_EQ(blob("base")->loads, 1);
    EXPECT_TRUE(cache.is_package_loaded("Base"));
    EXPECT_TRUE(cache.is_package_loaded("Main"));
}

TEST_F(PackageTest, reference_names_are_padded_to_whole_words)
{
    rc::PackageWriter w;
    ASSERT_TRUE(w.add_reference("abcd"));
    // Four letters and a closing zero make 5 bytes, rounded up to 8. The three letters of "abc"
    // and their zero fill one word exactly, so the total below is 8 + 4 = 12.
    EXPECT_EQ(w.reference_bytes(), 8u);
    ASSERT_TRUE(w.add_reference("abc"));
    EXPECT_EQ(w.reference_bytes(), 12u);
    // The table stays below 1024 bytes.
    while (w.add_reference("a-long-reference-name-of-forty-bytes-xx")) {
    }
    // The loop ends only when add_reference answers false. Its name has 39 characters, 40 bytes
    // with the zero, so on top of the 12 bytes at most 25 copies fit: 12 + 25 * 40 = 1012, while
    // one more would make 1052.
    EXPECT_LT(w.reference_bytes(), 1024u);
}

TEST_F(PackageTest, streamable_records_get_their_header_alone_and_the_others_their_unpacked_record)
{
    const std::string payload = repeated("payload ", 50);
    // Flag value 1 alone defers the payload. With 2 set as well, as in 3, the record is delivered
    // whole, and 2 by itself changes nothing; the compression kind has no say in it.
    struct Case {
        u8 flags;
        u32 kind;
        bool deferred;
    } cases[] = {
        {0, io::CompressionStored, false}, {0, io::CompressionLz4, false}, {0, io::CompressionLzf, false},
        {1, io::CompressionStored, true},  {1, io::CompressionLz4, true},  {2, io::CompressionLz4, false},
        {3, io::CompressionStored, false}, {3, io::CompressionLz4, false},
    };
    u32 n = 0;
    for (const Case& c : cases) {
        // The packages stay loaded from case to case, so each gets a name of its own; a repeated
        // one would count as loaded already and its bytes would not be read.
        const std::string name = "rec" + std::to_string(n++);
        rc::PackageWriter w;
        w.add_record("Blob", name.c_str(), Blob::FormatVersion, payload.data(), u32(payload.size()), c.kind, c.flags);
        ASSERT_TRUE(load_bytes(package_bytes(w), name.c_str()));
        Blob* b = blob(name.c_str());
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->header.flags, c.flags) << name;
        if (c.deferred) {
            // A deferred resource sees the header as it stands in the file, still with its packed
            // compression kind, since nothing has been unpacked yet.
            EXPECT_EQ(b->record_size, rc::RecordHeader::Size) << name;
            EXPECT_EQ(b->header.compression, w.record(0).compression) << name;
            EXPECT_EQ(b->payload, "") << name;
        } else {
            EXPECT_EQ(b->record_size, rc::RecordHeader::Size + payload.size()) << name;
            // The header is rewritten to match the unpacked bytes: compression 0 and a size of
            // payload plus 16. The payload is 50 * 8 = 400 bytes, so the size reads 416 even where
            // the file held a packed record.
            EXPECT_EQ(b->header.compression, 0) << name;
            EXPECT_EQ(b->header.size, payload.size() + 16) << name;
            EXPECT_EQ(b->payload, payload) << name;
        }
    }
}

TEST_F(PackageTest, refuses_a_wrong_signature_and_shows_the_bytes_read)
{
    std::string bytes = three_bytes();
    // The signature is the first four bytes, and changing the last of them turns TP25 into TP24.
    // The message has to show what was read as well as what was wanted.
    bytes[3] = '4';
    EXPECT_FALSE(load_bytes(bytes, "Bad"));
    EXPECT_EQ(texts('E'),
              std::vector<std::string>{"invalid or corrupted package \"Bad\" (signature is TP24 instead of TP25)\n"});
    EXPECT_EQ(cache.package_count(), 0u);
    EXPECT_EQ(pool.count(), 0u);
}

// A package cut anywhere is refused whole: nothing of it is entered, and the cache keeps why for
// the game to tell the player; the whole file, loaded afterwards, takes the refusal away.
TEST_F(PackageTest, every_truncation_is_refused_whole)
{
    const std::string bytes = three_bytes();
    // Starts at 0, the empty stream, and stops one byte short of the full length, so every proper
    // prefix is tried, including those that end inside a size word or just after a complete
    // record.
    for (u32 cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_FALSE(load_bytes(bytes.substr(0, cut), "Cut")) << cut;
        EXPECT_EQ(cache.package_count(), 0u) << cut;
        EXPECT_EQ(pool.count(), 0u) << cut;
        ASSERT_EQ(cache.refusal_count(), 1u) << cut;
        EXPECT_STREQ(cache.refusal(0).name.c_str(), "Cut") << cut;
        pool.destroy_all();
        forget();
    }
    // Uses the name that was refused in every round before, which shows that an earlier refusal
    // does not block a later load.
    EXPECT_TRUE(load_bytes(bytes, "Cut"));
    EXPECT_EQ(pool.count(), 3u);
    EXPECT_EQ(cache.refusal_count(), 0u);
}

// On disk: a package cut to half its size, a FIFO and a folder in a package's place are refused
// whole when loaded by name, the FIFO without waiting for a writer, the folder not taken for a
// missing file; each refusal names its file and why.
TEST_F(PackageTest, a_cut_file_a_fifo_and_a_folder_are_refused_whole_when_loaded_by_name)
{
    const std::string bytes = three_bytes();
    // Half the bytes still reach past the tables, as the message expected below shows: it is the
    // data block that is found too short.
    write_bytes(dir / "Half.tp2", bytes.substr(0, bytes.size() / 2));
    // Opening a FIFO for reading normally waits until somebody opens it for writing. Nobody does
    // here, so a cache that opened it in the plain way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((dir / "Pipe.tp2").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "Folder.tp2");
    EXPECT_FALSE(cache.load_package("Half"));
    EXPECT_FALSE(cache.load_package("Pipe"));
    EXPECT_FALSE(cache.load_package("Folder"));
    EXPECT_TRUE(logged('E', "/Folder.tp2\" is a folder, not a file; refusing it"));
    EXPECT_FALSE(logged('E', "can't find package \"Folder\""));
    EXPECT_EQ(cache.package_count(), 0u);
    EXPECT_EQ(pool.count(), 0u);
    EXPECT_FALSE(cache.is_package_loaded("Half"));
    EXPECT_TRUE(logged('E', "/Half.tp2\" is cut short or damaged: its data block claims "));
    // Refusals are kept in the order of the loads above, and the indexes below rely on that. The
    // file is given without its folder, and the reason is worded for a player rather than copied
    // from the log.
    ASSERT_EQ(cache.refusal_count(), 3u);
    EXPECT_STREQ(cache.refusal(0).file.c_str(), "Half.tp2");
    EXPECT_STREQ(cache.refusal(0).why.c_str(), "is cut short or damaged");
    EXPECT_STREQ(cache.refusal(1).file.c_str(), "Pipe.tp2");
    EXPECT_STREQ(cache.refusal(1).why.c_str(), "cannot be read (not a regular file, or no access)");
    EXPECT_STREQ(cache.refusal(2).file.c_str(), "Folder.tp2");
    EXPECT_STREQ(cache.refusal(2).why.c_str(), "is a folder, not a package file");
}

TEST_F(PackageTest, hostile_sizes_are_refused_with_a_log_line)
{
    const std::string good = three_bytes();
    // Offsets are taken once from the good bytes, and the lambdas below use them on copies. They
    // hold as long as a lambda does not remove bytes in front of the place it writes to
    // afterwards.
    const Layout at(good);
    struct Case {
        const char* what;
        // Two of the values are chosen to overflow 32-bit sums. A record size of 0xFFFFFFF0 plus
        // its own 4 bytes would step 12 bytes back, and 0x10000000 entries of 16 bytes multiply to
        // exactly 0, so a check on the wrapped result would let both pass.
        std::function<void(std::string&)> spoil;
        const char* message;
        // False where the damage breaks the framing of the package, since nothing after it can be
        // located. True where only one record is bad: that record is skipped and the rest are
        // loaded.
        bool package_loads;
        // What the pool holds after the load: 2 when one of the three records was dropped, 0 when
        // the package was refused.
        u32 resources;
    } cases[] = {
        // Records that do not tile the data block, one per entry: the package is refused whole.
        {"record size below its header", [&](std::string& b) { put_word(b, at.records[1], 8); },
         "record 1 does not fit its data block; refusing it whole", false, 0},
        {"record size that wraps", [&](std::string& b) { put_word(b, at.records[1], 0xFFFFFFF0u); },
         "record 1 does not fit its data block", false, 0},
        {"more records than entries",
         [&](std::string& b) {
             // Cuts out the third entry, 2 * 16 = 32 bytes in, while its record stays. The count
             // word lies before the cut, so count_at is still right on the next line; offsets
             // behind it have moved by 16.
             b.erase(at.entries_at + 32, 16);
             put_word(b, at.count_at, 2);
         },
         "3 records for its 2 entries; refusing it whole", false, 0},
        {"fewer records than entries",
         [&](std::string& b) {
             // Drops the third record and everything after it.
             b.erase(at.records[2]);
             // The data size has to shrink with the block; otherwise the package would be refused
             // as cut short before its records were compared with its entries.
             put_word(b, at.data_size_at, at.records[2] - at.data_at);
         },
         "2 records for its 3 entries", false, 0},
        {"data block past the end",
         [&](std::string& b) { put_word(b, at.data_size_at, Layout::word(b, at.data_size_at) + 1); },
         "its data block claims 1 bytes past its", false, 0},
        {"corrupt packed bytes", [&](std::string& b) { std::memset(b.data() + at.records[1] + 20, 0xFF, 8); },
         "does not unpack", true, 2},
        {"unpacked size out of proportion", [&](std::string& b) { put_word(b, at.records[1] + 16, 0xFFFFFF00u); },
         "claims to unpack", true, 2},
        {"stored size that disagrees", [&](std::string& b) { put_word(b, at.records[0] + 16, 4); },
         "stored record \"one\" holds 5 bytes but claims 4", true, 2},
        {"unknown compression kind", [&](std::string& b) { b[at.records[2] + 13] = 7; }, "unknown compression kind 7",
         true, 2},
        {"record of an unknown class",
         [&](std::string& b) {
             // Record and entry both get the new class, so they agree and the load reaches the
             // search for the class. Changing just one of them is a different fault, tested by the
             // two cases that follow.
             put_word(b, at.records[2] + 4, 0x12345678u);
             put_word(b, at.entries_at + 32, 0x12345678u);
         },
         "unknown resource-class [12345678] ignoring resource \"three\"", true, 2},
        // Built by the header's class, it would be unloaded by the entry's and outlive its package.
        {"record of another class than its entry",
         [&](std::string& b) { put_word(b, at.entries_at + 32, 0x12345678u); }, "record 2 of \"Hostile\" is of class [",
         true, 2},
        {"entry of another class than its record", [&](std::string& b) { put_word(b, at.records[2] + 4, 0x12345678u); },
         "its entry of class [", true, 2},
        {"name index outside the table", [&](std::string& b) { put_word(b, at.entries_at + 8, 99); }, "has no name",
         true, 2},
        {"reference table of 1024 bytes", [&](std::string& b) { put_word(b, at.ref_size_at, 1024); },
         "reference table of \"Hostile\" claims 1024 bytes", false, 0},
        {"resource count past the stream", [&](std::string& b) { put_word(b, at.count_at, 0x10000000u); },
         "\"Hostile\" is cut short or damaged: its resource table claims", false, 0},
        {"name count past the text", [&](std::string& b) { put_word(b, at.names_at + 4, 60000); },
         "name table of \"Hostile\" is unreadable", false, 0},
        {"truncated header", [&](std::string& b) { b.resize(9); }, "ends inside its header", false, 0},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage does not add up.
        std::string bytes = good;
        c.spoil(bytes);
        EXPECT_EQ(load_bytes(bytes, "Hostile"), c.package_loads) << c.what;
        EXPECT_TRUE(logged('E', c.message)) << c.what;
        EXPECT_EQ(pool.count(), c.resources) << c.what;
        EXPECT_EQ(cache.package_count(), c.package_loads ? 1u : 0u) << c.what;
        // Unloading comes before destroy_all, while the package's resources are still in the pool,
        // and frees the name "Hostile" for the next case.
        if (c.package_loads)
            cache.unload_package("Hostile");
        pool.destroy_all();
        forget();
    }
}

TEST_F(PackageTest, a_spoiled_byte_anywhere_never_reads_outside_the_package)
{
    const std::string good = three_bytes();
    for (u32 at = 0; at < good.size(); ++at) {
        // All bits set, none set, and the top bit alone: in the high byte of a size these make it
        // huge or, read as signed, negative, and in the low byte they shift it slightly.
        for (const char value : {'\xFF', '\x00', '\x80'}) {
            std::string bytes = good;
            bytes[at] = value;
            // The result is left open on purpose. Some bytes, such as the letters of a payload,
            // can change without harm, and a byte may already have the value written. Whatever
            // loads must also unload by its name, and the count must return to 0.
            if (load_bytes(bytes, "Spoiled")) {
                EXPECT_TRUE(cache.unload_package("Spoiled")) << at;
            }
            EXPECT_EQ(cache.package_count(), 0u) << at;
            pool.destroy_all();
            forget();
        }
    }
}

TEST_F(PackageTest, unloads_by_file_name_and_by_path_whatever_the_name_length)
{
    const std::string long_name = "a-package-whose-name-runs-well-past-twenty-seven-characters";
    const std::string too_long = long_name + "-and-then-beyond-fifty-nine";
    // Names of 5, 59 and 86 characters, so that lookup is shown not to depend on the length or on
    // how much of a name is kept anywhere.
    for (const std::string& name : {std::string("Level"), long_name, too_long}) {
        rc::PackageWriter w;
        w.add_record("Blob", "one", Blob::FormatVersion, "1", 1);
        write_package(name + ".tp2", w);
        // A package is found by the last part of the path without its extension. The folder is not
        // compared: "other/dir/" does not exist here, and the unload still succeeds.
        for (const std::string& unload_as : {name + ".tp2", dir / (name + ".tp2"), "other/dir/" + name}) {
            ASSERT_TRUE(cache.load_package(name.c_str())) << name;
            EXPECT_TRUE(cache.is_package_loaded(name.c_str())) << name;
            // The same package asked for with its extension is recognized as loaded, so the count
            // stays at 1.
            EXPECT_TRUE(cache.load_package((name + ".tp2").c_str())) << name;
            EXPECT_EQ(cache.package_count(), 1u) << name;
            EXPECT_TRUE(cache.unload_package(unload_as.c_str())) << unload_as;
            EXPECT_EQ(cache.package_count(), 0u) << unload_as;
            EXPECT_EQ(pool.count(), 0u) << unload_as;
            EXPECT_FALSE(cache.is_package_loaded(name.c_str())) << name;
        }
    }
    // Here the cache is initialized but holds no such package, so the answer is false with a
    // warning; before initialization the same call answers true.
    EXPECT_FALSE(cache.unload_package("Level"));
    EXPECT_TRUE(logged('W', "package \"Level\" not loaded, ignoring unload\n"));

    ASSERT_TRUE(cache.load_package(long_name.c_str()));
    cache.unload_all_packages();
    EXPECT_EQ(cache.package_count(), 0u);
    EXPECT_EQ(pool.count(), 0u);
}

TEST_F(PackageTest, a_package_read_from_a_stream_unloads_and_loads_again)
{
    // Built-in packages come from memory under a name, with or without a folder and extension.
    struct Case {
        const char* load_as;
        const char* unload_as;
    };
    const Case cases[] = {
        {"Builtin", "Builtin"},
        {"Builtin.tp2", "Builtin"},
        {"Builtin", "Builtin.tp2"},
        {"data/Builtin.tp2", "data/Builtin.tp2"},
    };
    const std::string bytes = three_bytes();
    for (const Case& c : cases) {
        // The second round shows that the unload left nothing behind: a name still remembered as
        // loaded would make the load skip the bytes, and the resource would be missing.
        for (int round = 0; round < 2; ++round) {
            forget();
            ASSERT_TRUE(load_bytes(bytes, c.load_as)) << c.load_as;
            EXPECT_TRUE(logged('i', "loading \"Builtin\"")) << c.load_as << " round " << round;
            ASSERT_NE(blob("one"), nullptr) << c.load_as;
            // A count of 1 in both rounds means a newly built resource, not an old one loaded a
            // second time.
            EXPECT_EQ(blob("one")->loads, 1) << c.load_as;
            EXPECT_TRUE(cache.is_package_loaded("Builtin")) << c.load_as;
            EXPECT_TRUE(cache.is_package_loaded(c.load_as)) << c.load_as;
            EXPECT_EQ(cache.package_count(), 1u) << c.load_as;

            ASSERT_TRUE(cache.unload_package(c.unload_as)) << c.unload_as;
            EXPECT_FALSE(cache.is_package_loaded("Builtin")) << c.unload_as;
            EXPECT_FALSE(cache.is_package_loaded(c.load_as)) << c.unload_as;
            EXPECT_EQ(cache.find_package("Builtin"), nullptr) << c.unload_as;
            EXPECT_EQ(cache.package_count(), 0u) << c.unload_as;
            EXPECT_EQ(pool.count(), 0u) << c.unload_as;
            EXPECT_FALSE(cache.unload_package(c.unload_as)) << c.unload_as;
        }
    }
}

TEST_F(PackageTest, a_package_read_before_initialization_is_unloaded_by_name)
{
    // The cache reads packages before it is initialized; their unload is not the late one of a
    // shutdown, which finds nothing of the name.
    cache.uninitialize();
    // The pool is registered again after uninitialize(), as the records need a class to build
    // them; the call at the end of the test undoes this.
    ASSERT_TRUE(cache.register_class(&pool));
    forget();
    ASSERT_TRUE(load_bytes(three_bytes(), "Early"));
    EXPECT_TRUE(cache.is_package_loaded("Early"));
    EXPECT_TRUE(cache.unload_package("Early"));
    EXPECT_FALSE(cache.is_package_loaded("Early"));
    EXPECT_EQ(cache.package_count(), 0u);
    EXPECT_EQ(pool.count(), 0u);
    EXPECT_TRUE(logged('i', "\"Early\" package unloaded\n"));
    // No warning may appear, because the "not-initialized, ignoring" answer is meant for names the
    // cache does not hold.
    EXPECT_TRUE(texts('W').empty());
    // Read again, it is read anew.
    ASSERT_TRUE(load_bytes(three_bytes("!"), "Early"));
    ASSERT_NE(blob("one"), nullptr);
    EXPECT_EQ(blob("one")->payload, "first!");
    EXPECT_TRUE(cache.unload_package("Early"));
    cache.unregister_class(&pool);
}

TEST_F(PackageTest, unload_before_initialization_is_ignored)
{
    cache.uninitialize();
    forget();
    // Answers true although nothing was unloaded; only the warning tells that the call was
    // ignored.
    EXPECT_TRUE(cache.unload_package("Level"));
    EXPECT_EQ(texts('W'), std::vector<std::string>{"not-initialized, ignoring \"Level\" unloading\n"});
}

TEST_F(PackageTest, reload_by_name_rebuilds_in_place_and_keeps_what_left_the_package)
{
    write_bytes(dir / "Level.tp2", three_bytes());
    ASSERT_TRUE(cache.load_package("Level"));
    // Kept across the re-load to show that the resource is rebuilt at the same address, so
    // pointers held elsewhere stay good.
    Blob* one = blob("one");
    rc::PackageWriter next;
    // The new file covers each way a record can go: "one" is changed, "four" is new, "three" has a
    // format version the class does not accept, and "two" is left out.
    next.add_record("Blob", "one", Blob::FormatVersion, "changed", 7);
    next.add_record("Blob", "four", Blob::FormatVersion, "new", 3, io::CompressionLz4, rc::RecordStreamable);
    next.add_record("Blob", "three", Blob::FormatVersion + 1, "x", 1);
    write_package("Level.tp2", next);
    forget();

    ASSERT_TRUE(cache.reload_package_by_name("Level"));
    EXPECT_TRUE(logged('i', "re-loading \"Level\""));
    EXPECT_TRUE(logged('i', "\"Level\" package re-loaded in "));
    EXPECT_EQ(blob("one"), one);
    EXPECT_EQ(one->payload, "changed");
    // Every record is read whole on a re-load, streamable or not.
    EXPECT_EQ(blob("four")->payload, "new");
    EXPECT_TRUE(logged('W', "\"four\" not constructed, adding new"));
    EXPECT_TRUE(logged('W', "failed to re-construct \"three\"\n"));
    // A re-load only goes through the records in the new file, so a resource that is no longer
    // listed stays in the pool.
    EXPECT_NE(blob("two"), nullptr);
    // A file cut short (one still being written) is not read in part: the package stays as it is.
    rc::PackageWriter cut;
    cut.add_record("Blob", "one", Blob::FormatVersion, "cut short", 9);
    cut.add_record("Blob", "two", Blob::FormatVersion, "cut short", 9);
    const std::string cut_bytes = package_bytes(cut);
    // The last record is 20 bytes of header and 9 of payload, so dropping 20 bytes damages "two"
    // and leaves "one" complete. "one" must keep its payload even so, which shows that the file is
    // checked as a whole before any record is applied.
    write_bytes(dir / "Level.tp2", cut_bytes.substr(0, cut_bytes.size() - 20));
    EXPECT_FALSE(cache.reload_package_by_name("Level"));
    EXPECT_TRUE(logged('E', "is cut short or damaged"));
    EXPECT_EQ(one->payload, "changed");
    EXPECT_TRUE(cache.is_package_loaded("Level"));
    EXPECT_FALSE(cache.reload_package_by_name("Unknown"));
}

TEST_F(PackageTest, auto_reload_follows_changed_files_while_switched_on)
{
    write_bytes(dir / "Level.tp2", three_bytes());
    ASSERT_TRUE(cache.load_package("Level"));
    write_bytes(dir / "Level.tp2", three_bytes("-2"));
    // Both writes may fall within one tick of the file clock, so the time is moved 30 seconds
    // ahead to make the change certain to be seen.
    std::filesystem::last_write_time(dir / "Level.tp2",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(30));
    // Two switches must both be on, one in the core and one in the cache. Each is tried alone
    // first, and the last update still finds the change that the first two passed over.
    core::core().set_autoreload(false);
    cache.update(6000.0f);
    EXPECT_EQ(blob("one")->payload, "first");

    core::core().set_autoreload(true);
    cache.set_package_auto_reload(false);
    cache.update(6000.0f);
    EXPECT_EQ(blob("one")->payload, "first");

    cache.set_package_auto_reload(true);
    cache.update(6000.0f);
    // This switch belongs to the shared core object rather than to the fixture's cache, so it is
    // turned off again before the checks.
    core::core().set_autoreload(false);
    EXPECT_EQ(blob("one")->payload, "first-2");
    EXPECT_EQ(blob("two")->payload, repeated("second ", 40) + "-2");
}

TEST_F(PackageTest, picks_the_package_among_files_of_the_same_name)
{
    write_bytes(dir / "Mixed.tp2", three_bytes());
    write_bytes(dir / "Mixed.tc", "config { }\n");
    // An empty package, so a count of 3 below can only come from Mixed.tp2.
    write_package("Mixed.v2.tp2", rc::PackageWriter());
    ASSERT_TRUE(cache.load_package("Mixed"));
    EXPECT_TRUE(logged('W', "multiple packages named"));
    EXPECT_TRUE(logged('W', "Mixed.tp2\"\n"));
    EXPECT_EQ(pool.count(), 3u);
    EXPECT_EQ(cache.find_package("Mixed.v2.tp2"), nullptr);
}

// "Zone.v2.tp2" is the package "Zone.v2", not a second file of "Zone"; a dot in a folder is no
// extension; ".tcx" is no text file's extension.
TEST_F(PackageTest, a_name_with_more_than_one_dot_is_a_package_of_its_own)
{
    const auto write_one = [this](const std::string& file, const char* record, const char* payload) {
        rc::PackageWriter w;
        w.add_record("Blob", record, Blob::FormatVersion, payload, u32(std::strlen(payload)));
        write_package(file, w);
    };
    write_one("Zone.tp2", "plain", "zone");
    write_one("Zone.v2.tp2", "second", "zone v2");
    write_one("Solo.v2.tp2", "solo", "solo v2");
    std::filesystem::create_directories(dir / "set.d");
    write_one("set.d/Deep.tp2", "deep", "deep");
    write_one("Pair.tcx", "pair", "pair"); // an extension that only begins as a text file's does
    write_bytes(dir / "Pair.tc", "config { }\n");

    // Just the last dot of the last path part starts the extension, whatever follows it: "x.y.z"
    // gives "x.y". A backslash separates folders as a slash does, and the dots in "a.b" and
    // "set.d" are left alone.
    struct Name {
        const char* path;
        const char* package;
    } names[] = {
        {"Zone.v2.tp2", "Zone.v2"}, {"a.b/Zone.v2.tp2", "Zone.v2"}, {"a.b/Zone", "Zone"}, {"set.d\\Deep.tp2", "Deep"},
        {"x.y.z", "x.y"},
    };
    for (const Name& n : names)
        EXPECT_STREQ(cache.package_name_from_path(n.path).c_str(), n.package) << n.path;

    ASSERT_TRUE(cache.load_package("Zone"));
    EXPECT_FALSE(logged('W', "multiple packages named")) << "Zone.v2.tp2 is no file of Zone";
    ASSERT_NE(blob("plain"), nullptr);
    EXPECT_EQ(blob("second"), nullptr);

    ASSERT_TRUE(cache.load_package("Zone.v2.tp2"));
    ASSERT_NE(blob("second"), nullptr);
    EXPECT_EQ(blob("second")->payload, "zone v2");
    EXPECT_STREQ(pool.entry(core::hash_string("second"))->package, "Zone.v2");
    EXPECT_TRUE(cache.is_package_loaded("Zone.v2.tp2"));
    const std::u16string path(reinterpret_cast<const char16_t*>(cache.find_package("Zone.v2.tp2")->_path.c_str()));
    EXPECT_EQ(path.substr(path.size() - 12), u"/Zone.v2.tp2");

    forget();
    // Only Solo.v2.tp2 is on disk. Taking everything after the first dot for the extension would
    // wrongly load it as "Solo".
    EXPECT_FALSE(cache.load_package("Solo"));
    EXPECT_TRUE(logged('E', "can't find package \"Solo\"\n"));
    EXPECT_EQ(blob("solo"), nullptr);

    // The folder leads to the file, but the package is then known as "Deep" alone.
    ASSERT_TRUE(cache.load_package("set.d/Deep"));
    EXPECT_TRUE(cache.is_package_loaded("Deep"));
    ASSERT_NE(blob("deep"), nullptr);

    // Pair.tc is a text file and is passed over, while Pair.tcx holds a package and is taken
    // although its extension is not ".tp2".
    ASSERT_TRUE(cache.load_package("Pair"));
    EXPECT_NE(blob("pair"), nullptr);
}

} // namespace
} // namespace tarnel::test
