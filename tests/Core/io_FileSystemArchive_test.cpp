// The archive file system over archives made by the writer: look-ups, listings, the arena,
// forwarding, and refusal of truncated and hostile archives.
#include "Core/da/da_Tree.h"
#include "Core/io/io_ArchiveWriter.h"
#include "Core/io/io_MountConfig.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io_TestSupport.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarnel::test {
namespace {

using io::FileSystemArchive;

// Appends whole words until at least n bytes are there, then cuts the tail. For "param = 1; " (11
// bytes) and n = 40000 that is 3637 copies, 40007 bytes, cut to 40000. The word must not be empty,
// or the loop would not end for n above 0.
std::string repeated_text(const char* word, u32 n)
{
    std::string s;
    while (s.size() < n)
        s += word;
    s.resize(n);
    return s;
}

// Serialises the writer into memory, so that a test can patch single bytes before the archive
// reaches the disk. The check is an EXPECT because the ASSERT macros return without a value and
// cannot be used in a function that returns a string.
std::string archive_bytes(const io::ArchiveWriter& w)
{
    io::MemOutputStream out;
    EXPECT_TRUE(w.write(&out));
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Expects a stream still at its start, since it asks for the full size in one read. The stream
// stays open, and closing it is left to the caller.
std::string read_all(io::InputStream* in)
{
    std::string s(in->size(), '\0');
    EXPECT_EQ(in->read(in->size(), s.data()), in->size());
    return s;
}

// Copies through memcpy because a field may start at any byte offset, where a direct u32 load
// could be misaligned. The caller must keep at + 4 within the string.
u32 get_u32(const std::string& b, size_t at)
{
    u32 v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Overwrites four bytes in place, so the length and all other offsets of the archive stay as they
// were.
void put_u32(std::string& b, size_t at, u32 v) { std::memcpy(b.data() + at, &v, 4); }

// Where the entry table starts in an archive.
size_t entries_at(const std::string& b) { return 16 + get_u32(b, 4); }

// The fixture prepares one four-entry archive and an unbound file system. Members are destroyed in
// reverse order, so fs goes before the folder that holds its archive.
class Archive : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        param = repeated_text("param = 1; ", 40000);
        drone = repeated_text("drone ", 30000);
        // The order of these calls fixes the entry indexes 0 to 3, and the tests that patch bytes
        // by offset or expect an entry number in a message depend on it.
        writer.add("config/param.tc", param.data(), u32(param.size()), io::CompressionLz4);
        writer.add("config/a.tc", "stored!", 7, io::CompressionStored);
        writer.add("config/sub/b.tc", drone.data(), u32(drone.size()), io::CompressionLzf);
        // Equals entry 1 except for letter case, but has other contents, so a read shows which of
        // the two a look-up has chosen.
        writer.add("Config/A.tc", "second", 6, io::CompressionStored);
    }

    // Writes bytes to a file and binds a fresh archive file system to it.
    bool bind_bytes(const std::string& bytes, u32 buffer_size = 65536)
    {
        write_bytes(file, bytes);
        return fs.bind(file.c_str(), nullptr, buffer_size);
    }

    TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    std::string file = dir / "data.tarc";
    std::string param, drone;
    io::ArchiveWriter writer;
    FileSystemArchive fs;
};

TEST_F(Archive, writer_entries_are_found_ignoring_case_and_separator_kind)
{
    // Confirms that the writer kept the requested kinds. If it had stored these entries plain, the
    // reads below would not run the codecs at all.
    EXPECT_EQ(writer.entry(0).kind, u32(io::CompressionLz4));
    EXPECT_EQ(writer.entry(1).kind, u32(io::CompressionStored));
    EXPECT_EQ(writer.entry(2).kind, u32(io::CompressionLzf));
    ASSERT_TRUE(bind_bytes(archive_bytes(writer)));
    EXPECT_TRUE(logged('i', "bound to \"" + file + "\", source dir is \"\""));

    for (const char* asked : {"config/param.tc", "Config\\Param.TC", "config/param.tc/", "CONFIG\\PARAM.TC\\"}) {
        SCOPED_TRACE(asked);
        EXPECT_TRUE(fs.exists(asked));
        io::InputStream* in = fs.open_read(asked);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(read_all(in), param);
        // Each pass needs 40000 bytes of the 65536-byte arena, so without this close the second
        // pass would already fail to open its entry.
        fs.close(in);
    }
    EXPECT_EQ(fs.arena_in_use(), 0u);

    // Stored entries are served in place; the first of two equal names wins.
    io::InputStream* a = fs.open_read("CONFIG/a.TC");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(read_all(a), "stored!");
    EXPECT_NE(a->direct_pointer(0), nullptr);
    fs.close(a);

    io::InputStream* b = fs.open_read("config\\sub\\b.tc");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(read_all(b), drone);
    fs.close(b);
    fs.close(b); // a second close does nothing

    EXPECT_FALSE(fs.exists("config/missing.tc"));
    EXPECT_EQ(fs.open_read("config/missing.tc"), nullptr);
    EXPECT_TRUE(logged('E', "archive has no file named \"config/missing.tc\"\n"));
}

TEST_F(Archive, listings_keep_letter_case_and_a_star_stays_in_its_folder)
{
    ASSERT_TRUE(bind_bytes(archive_bytes(writer)));
    io::NameList files;
    ASSERT_TRUE(fs.list_files("config/*.tc", &files));
    std::vector<std::string> got;
    for (const Array<char>& n : files)
        got.push_back(n.c_str());
    EXPECT_EQ(got, (std::vector<std::string>{"config/param.tc", "config/a.tc"}));

    io::WideNameList wide;
    ASSERT_TRUE(fs.list_files_w("config/*.tc", &wide));
    EXPECT_EQ(wide.count(), 3u); // the sub-folder's entry as well

    // Each call replaces the contents of files: the count goes from 2 to 1 and then to 0. A
    // pattern without a match still returns true.
    ASSERT_TRUE(fs.list_files("config/a.tc", &files));
    EXPECT_EQ(files.count(), 1u);
    ASSERT_TRUE(fs.list_files("CONFIG/A.TC", &files));
    EXPECT_EQ(files.count(), 0u);
}

// Zero entries is a valid archive, unlike a file of zero bytes, which the truncation test expects
// to be refused.
TEST_F(Archive, an_empty_archive_binds_and_serves_nothing)
{
    io::ArchiveWriter empty;
    ASSERT_TRUE(bind_bytes(archive_bytes(empty)));
    EXPECT_FALSE(fs.exists("x.tc"));
    EXPECT_EQ(fs.open_read("x.tc"), nullptr);
    EXPECT_TRUE(logged('E', "archive has no file named \"x.tc\"\n"));
}

// The arena is charged with unpacked sizes for as long as a stream is open. With param open, 65536
// - 40000 leaves 25536 bytes, too few for the 30000 of the second entry; after the close it fits.
TEST_F(Archive, decompressed_entries_must_fit_the_arena)
{
    ASSERT_TRUE(bind_bytes(archive_bytes(writer), 65536));
    io::InputStream* first = fs.open_read("config/param.tc"); // 40000 bytes
    ASSERT_NE(first, nullptr);
    // Drops the lines logged so far, so the errors checked next can only come from the failing
    // open.
    forget();
    EXPECT_EQ(fs.open_read("config/sub/b.tc"), nullptr); // 30000 more do not fit
    EXPECT_TRUE(logged('E', "failed to alloc 30'000 bytes for decompressed data\n"));
    // The general message follows the specific one, so it also appears for an entry that exists
    // but could not be unpacked.
    EXPECT_TRUE(logged('E', "archive has no file named \"config/sub/b.tc\"\n"));
    fs.close(first);
    io::InputStream* second = fs.open_read("config/sub/b.tc");
    ASSERT_NE(second, nullptr);
    fs.close(second);
    EXPECT_EQ(fs.arena_in_use(), 0u);
}

// A buffer size of 0 logs an error but does not stop the binding. Stored entries need no arena
// because they are served in place, so only compressed ones become unreadable.
TEST_F(Archive, without_an_arena_compressed_entries_are_refused)
{
    ASSERT_TRUE(bind_bytes(archive_bytes(writer), 0));
    EXPECT_FALSE(fs.has_arena());
    EXPECT_TRUE(logged('E', "failed to alloc 0 bytes for buffer"));
    forget();
    EXPECT_EQ(fs.open_read("config/param.tc"), nullptr);
    EXPECT_TRUE(logged('E', "archive has no file named \"config/param.tc\"\n"));
    io::InputStream* stored = fs.open_read("config/a.tc");
    ASSERT_NE(stored, nullptr);
    fs.close(stored);
}

TEST_F(Archive, damaged_compressed_data_is_never_served)
{
    std::string bytes = archive_bytes(writer);
    // An entry record is 20 bytes: name index at +0, data offset at +4, unpacked size at +8,
    // packed size at +12 and kind at +16. The entry count sits in the four bytes before the table.
    const size_t e0 = entries_at(bytes);
    const u32 count = get_u32(bytes, e0 - 4);
    // The four bytes skipped after the table hold the size of the data block. Entry offsets count
    // from the byte behind them.
    const size_t data_at = e0 + 20 * count + 4;

    // Garbage inside the LZ4 entry's range.
    std::string garbled = bytes;
    for (u32 i = 0; i < 64; ++i)
        garbled[data_at + get_u32(bytes, e0 + 4) + i] = char(0xFF);
    // Binding still succeeds because the tables are intact; the damage shows only when the entry
    // is unpacked.
    ASSERT_TRUE(bind_bytes(garbled));
    EXPECT_EQ(fs.open_read("config/param.tc"), nullptr);
    EXPECT_TRUE(logged('E', "failed to decompress data\n"));
    // The arena space taken for the failed attempt has to be given back.
    EXPECT_EQ(fs.arena_in_use(), 0u);

    // A recorded size that differs from what the block unpacks to.
    forget();
    std::string longer = bytes;
    // Raises the unpacked size of entry 0 from 40000 to 40001, while its block still yields 40000
    // bytes.
    put_u32(longer, e0 + 8, get_u32(bytes, e0 + 8) + 1);
    FileSystemArchive other;
    write_bytes(file, longer);
    ASSERT_TRUE(other.bind(file.c_str(), nullptr, 65536));
    EXPECT_EQ(other.open_read("config/param.tc"), nullptr);
    EXPECT_TRUE(logged('E', "failed to decompress data\n"));
}

TEST_F(Archive, every_truncation_is_refused)
{
    const std::string bytes = archive_bytes(writer);
    // Tries every length from 0 to 200, which covers the header byte by byte, then moves on in
    // steps of 997 while the cut stays below the full size. The full length is left out because it
    // would bind.
    for (size_t cut = 0; cut < bytes.size(); cut += (cut < 200 ? 1 : 997)) {
        SCOPED_TRACE(cut);
        forget();
        FileSystemArchive cut_fs;
        write_bytes(file, bytes.substr(0, cut));
        EXPECT_FALSE(cut_fs.bind(file.c_str(), nullptr, 65536));
        EXPECT_FALSE(cut_fs.is_bound());
        EXPECT_FALSE(texts('E').empty());
    }
}

// One way to damage an intact archive. The function gets a copy of the bytes and the offset of the
// entry table, and message is text expected in the resulting error.
struct HostileCase {
    const char* what;
    void (*damage)(std::string& bytes, size_t entries);
    const char* message;
};

TEST_F(Archive, hostile_tables_refuse_the_archive_naming_file_and_entry)
{
    // Offsets follow the 20-byte records, so e + 20 is entry 1, e + 40 is entry 2 and e + 80 is
    // the data size behind four entries. The wrapping cases defeat a check done in 32 bits: entry
    // 1 has size 7, so offset 4294967289 plus 7 gives 0, and 214748365 entries of 20 bytes make
    // 4294967300, which wraps to 4.
    const HostileCase cases[] = {
        {"signature", [](std::string& b, size_t) { b[0] = 'X'; }, "invalid signature\n"},
        {"name index", [](std::string& b, size_t e) { put_u32(b, e + 20 + 0, 99); },
         "entry 1 names index 99 outside the name table"},
        {"offset", [](std::string& b, size_t e) { put_u32(b, e + 20 + 4, 0xFFFFFFF0u); },
         "entry 1 (\"config/a.tc\") lies outside the data block"},
        {"stored size", [](std::string& b, size_t e) { put_u32(b, e + 20 + 8, 0x7FFFFFFFu); },
         "entry 1 (\"config/a.tc\") lies outside the data block"},
        {"packed size", [](std::string& b, size_t e) { put_u32(b, e + 12, 0xFFFFFFFFu); },
         "entry 0 (\"config/param.tc\") lies outside the data block"},
        {"entry count", [](std::string& b, size_t e) { put_u32(b, e - 4, 0x7FFFFFFFu); },
         "entries do not fit the file"},
        // Bounds whose sum wraps in 32 bits to a small number, one that lies inside the file.
        {"offset plus size wrapping to 0", [](std::string& b, size_t e) { put_u32(b, e + 24, 0u - get_u32(b, e + 28)); },
         "entry 1 (\"config/a.tc\") lies outside the data block"},
        {"stored size plus offset wrapping to 0",
         [](std::string& b, size_t e) { put_u32(b, e + 28, 0u - get_u32(b, e + 24)); },
         "entry 1 (\"config/a.tc\") lies outside the data block"},
        {"packed size plus offset wrapping to 0",
         [](std::string& b, size_t e) { put_u32(b, e + 52, 0u - get_u32(b, e + 44)); },
         "entry 2 (\"config/sub/b.tc\") lies outside the data block"},
        {"entry table wrapping to 4 bytes", [](std::string& b, size_t e) { put_u32(b, e - 4, 214748365u); },
         "entries do not fit the file"},
        {"data size", [](std::string& b, size_t e) { put_u32(b, e + 80, 0xFFFFFF00u); },
         "data block of 4294967040 bytes"},
        {"name table size", [](std::string& b, size_t) { put_u32(b, 4, 0xFFFFFFF0u); }, ""},
    };
    const std::string bytes = archive_bytes(writer);
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = bytes;
        // The table offset is taken from the intact bytes, since damage to the name table size
        // would move the computed position.
        c.damage(bad, entries_at(bytes));
        forget();
        FileSystemArchive hostile;
        write_bytes(file, bad);
        EXPECT_FALSE(hostile.bind(file.c_str(), nullptr, 65536));
        EXPECT_FALSE(hostile.is_bound());
        ASSERT_FALSE(texts('E').empty());
        EXPECT_TRUE(logged('E', c.message));
        // These two cases are not required to name the file in their error; all others are.
        if (std::strcmp(c.what, "signature") != 0 && std::strcmp(c.what, "name table size") != 0) {
            EXPECT_TRUE(logged('E', "\"" + file + "\""));
        }
        // Refused archives forward to the disk, so the entry is simply not there.
        EXPECT_FALSE(hostile.exists("config/a.tc"));
    }
}

TEST_F(Archive, an_entry_of_an_unknown_compression_kind_fails_alone)
{
    std::string bytes = archive_bytes(writer);
    // Entry 2 starts 40 bytes into the table and its kind is at +16. The value 2 belongs to no
    // codec, and binding does not reject it.
    put_u32(bytes, entries_at(bytes) + 40 + 16, 2); // config/sub/b.tc
    ASSERT_TRUE(bind_bytes(bytes));
    // exists only looks up the name, so it says true for an entry that cannot be opened.
    EXPECT_TRUE(fs.exists("config/sub/b.tc"));
    EXPECT_EQ(fs.open_read("config/sub/b.tc"), nullptr);
    // Compares the complete list of errors, so their order counts too: the cause first, the
    // general message last.
    EXPECT_EQ(texts('E'), (std::vector<std::string>{
                              "entry \"config/sub/b.tc\" has unknown compression kind 2, not read\n",
                              "failed to decompress data\n",
                              "archive has no file named \"config/sub/b.tc\"\n",
                          }));
    EXPECT_EQ(fs.arena_in_use(), 0u);
    // The entries next to the bad one must still open, one compressed and one stored.
    for (const auto& [path, text] : {std::pair<const char*, std::string>{"config/param.tc", param},
                                     {"config/a.tc", "stored!"}}) {
        io::InputStream* in = fs.open_read(path);
        ASSERT_NE(in, nullptr) << path;
        EXPECT_EQ(read_all(in), text);
        fs.close(in);
    }
}

TEST_F(Archive, a_source_folder_replaces_the_archive_and_forwards_paths)
{
    write_bytes(file, archive_bytes(writer));
    const std::string src = dir / "src";
    write_bytes(src + "/x.tc", "loose");
    // False here means that no archive was bound, not that the file system is unusable: paths are
    // now looked up in the source folder.
    EXPECT_FALSE(fs.bind(file.c_str(), src.c_str(), 65536));
    EXPECT_TRUE(logged('i', "using source-dir \"" + src + "\",  buffer-size = 65'536\n"));
    EXPECT_FALSE(fs.is_bound());
    EXPECT_TRUE(fs.exists("x.tc"));
    // This name exists only in the archive, which shows that the archive is not consulted as a
    // fallback.
    EXPECT_FALSE(fs.exists("config/param.tc"));
    io::InputStream* in = fs.open_read("X.TC");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(read_all(in), "loose");
    fs.close(in);
    // Only a relative path is joined to the base. A path with a leading slash or the TARNEL:/
    // prefix is returned unchanged, and an empty base adds no slash.
    EXPECT_STREQ(FileSystemArchive::resolve_path("x.tc", "base"), "base/x.tc");
    EXPECT_STREQ(FileSystemArchive::resolve_path("TARNEL:/x.tc", "base"), "TARNEL:/x.tc");
    EXPECT_STREQ(FileSystemArchive::resolve_path("/abs/x.tc", "base"), "/abs/x.tc");
    EXPECT_STREQ(FileSystemArchive::resolve_path("x.tc", ""), "x.tc");

    // A missing source folder is dropped and the archive binds.
    FileSystemArchive other;
    EXPECT_TRUE(other.bind(file.c_str(), (dir / "gone").c_str(), 65536));
    EXPECT_TRUE(other.source_dir.is_empty());
    // The log line still shows the folder that was asked for, although source_dir has been
    // cleared.
    EXPECT_TRUE(logged('i', "source dir is \"" + (dir / "gone") + "\""));
}

TEST_F(Archive, a_missing_archive_forwards_to_the_disk)
{
    EXPECT_FALSE(fs.bind((dir / "none.tarc").c_str(), nullptr, 65536));
    // A missing archive is logged as a warning, whereas a damaged one is logged as an error.
    EXPECT_TRUE(logged('W', "archive \"" + (dir / "none.tarc") + "\" not found\n"));
    write_bytes(dir / "loose.tc", "l");
    EXPECT_TRUE(fs.exists((dir / "loose.tc").c_str()));
}

TEST_F(Archive, the_mount_table_binds_the_configured_archive)
{
    write_bytes(file, archive_bytes(writer));
    const std::string src = dir / "src";
    // The folder has to exist, or it would be dropped and the archive bound instead.
    std::filesystem::create_directories(src);

    // The node's values reach the binding: a source folder that exists, a buffer size of 1e6.
    da::Tree tree;
    tree.create_root();
    const u32 fs_node = tree.add_node(0, "file_system");
    const u32 archive = tree.add_node(fs_node, "archive");
    tree.add_attribute(archive, "archive_file")->set_string(tree.store_string(file.c_str()));
    tree.add_attribute(archive, "source_dir")->set_string(tree.store_string(src.c_str()));
    // The attribute holds a float; 1e6 is exactly representable in one, so the log can show
    // 1'000'000 without rounding.
    tree.add_attribute(archive, "buffer_size")->set_number(1e6f);
    // Takes the file_system node itself, not the root of the tree.
    io::FileSystem::initialize_all(tree.node(fs_node));
    EXPECT_TRUE(logged('i', "buffer-size = 1'000'000\n"));

    // Without the source folder the archive binds in slot 3, and slot 0 stays the disk.
    da::Tree plain;
    plain.create_root();
    const u32 plain_fs = plain.add_node(0, "file_system");
    const u32 plain_archive = plain.add_node(plain_fs, "archive");
    plain.add_attribute(plain_archive, "archive_file")->set_string(plain.store_string(file.c_str()));
    // A string in place of the number is reported, yet the archive still binds. The open of
    // param.tc below needs 40000 bytes of arena, so the size used instead must be at least that.
    plain.add_attribute(plain_archive, "buffer_size")->set_string("not a number");
    forget();
    io::FileSystem::initialize_all(plain.node(plain_fs));
    EXPECT_TRUE(logged('E', "\"buffer_size\" of the archive configuration is not a number"));
    io::FileSystem* data = io::FileSystem::get(3);
    EXPECT_NE(data, io::FileSystem::get(0));
    EXPECT_TRUE(data->exists("CONFIG/PARAM.TC"));
    io::InputStream* in = data->open_read("config/param.tc");
    ASSERT_NE(in, nullptr);
    // The stream reports the unpacked size, 40000, not the size of the packed block.
    EXPECT_EQ(in->size(), param.size());
    data->close(in);

    // No configuration: nothing bound, the archive slot forwards to the disk.
    io::FileSystem::initialize_all(nullptr);
    EXPECT_FALSE(io::FileSystem::get(3)->exists("config/param.tc"));
    EXPECT_TRUE(io::FileSystem::get(3)->exists(file.c_str()));
}

} // namespace
} // namespace tarnel::test
