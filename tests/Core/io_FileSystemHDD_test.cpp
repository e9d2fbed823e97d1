// The disk file system over a temporary tree: listings, folders, copies, moves, times, streams,
// the mount table and the case-folding look-up.
#include "Core/io/io_FileSystemHDD.h"
#include "Core/io/io_MountConfig.h"
#include "Core/io_TestSupport.h"
#include "support/OwnProcess.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;
using io::FileSystemHDD;
using io::NameList;

// Runs one FileSystemHDD against a small tree that SetUp builds anew for each test, then checks
// its answers through returned values, std::filesystem and the recorded log. Listings replace the
// caller's list on success, so tests reuse one list across calls. Names are sorted before they are
// compared, which keeps the tests free of any directory order. The current directory and the mount
// table belong to the whole process: tests that change the directory restore it before asserting,
// and the mount test runs in a process of its own.
std::vector<std::string> sorted(const NameList& list)
{
    std::vector<std::string> out;
    for (const Array<char>& n : list)
        out.push_back(n.c_str());
    std::sort(out.begin(), out.end());
    return out;
}

class DiskFs : public IoTest {
protected:
    void SetUp() override
    {
        // The override hides the base SetUp, so it must be called here: it installs the recorder
        // and opens the log session that the inherited TearDown closes.
        IoTest::SetUp();
        write_bytes(dir / "a.tc", "A");
        write_bytes(dir / "B.TC", "B");
        write_bytes(dir / "b.txt", "text");
        // The folder carries a name that "*.tc" matches, so file listings, copies and deletes over
        // that pattern also show that folders are left out.
        fs::create_directories(dir / "c.tc");
        write_bytes(dir / "c.tc/inner.tc", "inner");
    }

    TempDir dir;
    FileSystemHDD hdd;
};

TEST_F(DiskFs, listings_match_the_last_component_ignoring_case)
{
    NameList files;
    ASSERT_TRUE(hdd.list_files((dir / "*.tc").c_str(), &files));
    // The sort is by byte value, so "B.TC" ('B' is 0x42) comes before "a.tc" ('a' is 0x61). The
    // names come back with the folder part of the pattern.
    EXPECT_EQ(sorted(files), (std::vector<std::string>{dir / "B.TC", dir / "a.tc"}));

    ASSERT_TRUE(hdd.list_files((dir / "?.TC").c_str(), &files));
    // Still two, although the list already held two names: a successful listing replaces the
    // content instead of appending. c.tc fits the pattern as well but is a folder.
    EXPECT_EQ(files.count(), 2u);

    NameList dirs;
    ASSERT_TRUE(hdd.list_dirs((dir / "*").c_str(), &dirs));
    EXPECT_EQ(sorted(dirs), std::vector<std::string>{dir / "c.tc"});

    // Separators of either kind, repeated or not, give the same names.
    std::string backslashed = dir.path + "\\\\c.tc\\*";
    // The escaped literal is two backslashes, c.tc, one backslash and a star; the expected name
    // has single forward slashes.
    ASSERT_TRUE(hdd.list_files(backslashed.c_str(), &files));
    EXPECT_EQ(sorted(files), std::vector<std::string>{dir / "c.tc/inner.tc"});

    // "*.*" takes names with and without a dot.
    write_bytes(dir / "c.tc/README", "r");
    ASSERT_TRUE(hdd.list_files((dir / "c.tc/*.*").c_str(), &files));
    EXPECT_EQ(files.count(), 2u);
}

TEST_F(DiskFs, a_listing_without_matches_answers_false)
{
    NameList files;
    Array<char> keep("kept");
    files.append(1, &keep);
    EXPECT_FALSE(hdd.list_files((dir / "*.none").c_str(), &files));
    // A listing that matches nothing leaves the caller's narrow list as it was, so the return
    // value has to be checked before the names are used.
    EXPECT_EQ(sorted(files), std::vector<std::string>{"kept"});

    io::WideNameList wide;
    core::WideBuffer<2048> w(u"x");
    wide.append(1, &w);
    // The wide listing differs from the narrow one here: it answers false too, but the entry put
    // in beforehand is gone.
    EXPECT_FALSE(hdd.list_files_w((dir / "*.none").c_str(), &wide));
    EXPECT_EQ(wide.count(), 0u);

    ASSERT_TRUE(hdd.list_files_w((dir / "*.txt").c_str(), &wide));
    ASSERT_EQ(wide.count(), 1u);
    char back[1024];
    core::utf16_to_utf8(wide[0].c_str(), sizeof(back), back);
    EXPECT_EQ(std::string(back), dir / "b.txt");

    // A folder holding only subfolders: found (its "." and ".."), but no files.
    fs::create_directories(dir / "only/sub");
    // True means that the pattern matched something, not that there are files to use. The list
    // still held "kept" and comes back empty, so a caller must accept success with zero names.
    EXPECT_TRUE(hdd.list_files((dir / "only/*").c_str(), &files));
    EXPECT_EQ(files.count(), 0u);
}

TEST_F(DiskFs, a_bare_pattern_lists_the_current_directory_without_a_folder_part)
{
    char saved[1024];
    hdd.current_dir(saved, sizeof(saved));
    ASSERT_TRUE(hdd.set_current_dir(dir.path.c_str()));
    NameList files;
    // The result is kept and asserted only after the directory is restored. A failing ASSERT_TRUE
    // returns from the test at once and would leave later tests running in this temporary folder.
    const bool ok = hdd.list_files("*.txt", &files);
    hdd.set_current_dir(saved);
    ASSERT_TRUE(ok);
    EXPECT_EQ(sorted(files), std::vector<std::string>{"b.txt"});
}

TEST_F(DiskFs, exists_and_dir_exists_see_files_folders_and_patterns)
{
    EXPECT_TRUE(hdd.exists((dir / "a.tc").c_str()));
    EXPECT_TRUE(hdd.exists((dir / "c.tc").c_str()));
    EXPECT_TRUE(hdd.exists((dir / "*.txt").c_str()));
    EXPECT_FALSE(hdd.exists((dir / "*.none").c_str()));
    // The letter case differs from the file on disk, and so does the folder's below; both look-ups
    // still find them.
    EXPECT_TRUE(hdd.file_exists((dir / "A.TC").c_str()));
    EXPECT_TRUE(hdd.dir_exists((dir / "C.TC").c_str()));
    EXPECT_TRUE(hdd.dir_exists((dir / "a.tc").c_str())); // a file answers true as well
    EXPECT_FALSE(hdd.dir_exists((dir / "missing").c_str()));
}

TEST_F(DiskFs, loose_files_open_by_any_letter_case_and_either_separator)
{
    write_bytes(dir / "Config/Entity/Drone.tc", "drone");
    // Both folder names and the file name differ in case from what was written, and the separators
    // are mixed, so each component has to be resolved by itself.
    const std::string asked = dir.path + "\\config\\entity\\DRONE.TC";
    io::InputStream* in = hdd.open_read(asked.c_str());
    ASSERT_NE(in, nullptr);
    char buf[8] = {};
    EXPECT_EQ(in->read(5, buf), 5u);
    EXPECT_STREQ(buf, "drone");
    hdd.close(in);
    EXPECT_EQ(hdd.open_count(), 0u);
    // The folders resolve in the other case, but the last name has no match in any case, so the
    // open answers null.
    EXPECT_EQ(hdd.open_read((dir / "config/entity/other.tc").c_str()), nullptr);
}

TEST_F(DiskFs, create_dir_makes_parents_and_is_idempotent)
{
    // Only "a" exists beforehand, so the call has two levels to create.
    fs::create_directories(dir / "a");
    const std::string p = dir / "a/b/c";
    EXPECT_TRUE(hdd.create_dir(p.c_str()));
    EXPECT_TRUE(fs::is_directory(p));
    EXPECT_TRUE(hdd.create_dir(p.c_str()));
    // An existing folder of another letter case is reused, not doubled.
    EXPECT_TRUE(hdd.create_dir((dir / "A/B/d").c_str()));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/d"));
    // On a case-sensitive disk "A" would be a second folder beside "a"; its absence shows that the
    // existing one was taken.
    EXPECT_FALSE(fs::exists(dir / "A"));
    // A relative path is taken from the current directory.
    char saved[1024];
    hdd.current_dir(saved, sizeof(saved));
    ASSERT_TRUE(hdd.set_current_dir(dir.path.c_str()));
    // Asserted after the directory is restored, for the same reason as in the listing of a bare
    // pattern.
    const bool made = hdd.create_dir("rel/one");
    hdd.set_current_dir(saved);
    EXPECT_TRUE(made);
    EXPECT_TRUE(fs::is_directory(dir / "rel/one"));
}

TEST_F(DiskFs, remove_dir_deletes_a_tree_but_not_what_links_point_to)
{
    const std::string root = dir / "tree";
    write_bytes(root + "/x.bin", "x");
    write_bytes(root + "/sub/deeper/y.bin", "y");
    write_bytes(root + "/sub/ro.bin", "r");
    ::chmod((root + "/sub/ro.bin").c_str(), 0444);
    const std::string outside = dir / "outside";
    write_bytes(outside + "/keep.bin", "k");
    // A removal that descended through this link would delete keep.bin outside the tree; only the
    // link itself may go.
    fs::create_directory_symlink(outside, root + "/sub/link");

    char cwd_before[1024];
    hdd.current_dir(cwd_before, sizeof(cwd_before));
    EXPECT_TRUE(hdd.remove_dir(root.c_str()));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::exists(outside + "/keep.bin"));
    char cwd_after[1024];
    // The current directory is compared before and after, because a removal that walks the tree by
    // changing directory would have to come back.
    EXPECT_STREQ(hdd.current_dir(cwd_after, sizeof(cwd_after)), cwd_before);
    // The tree is gone by now, and removing a missing folder answers false.
    EXPECT_FALSE(hdd.remove_dir(root.c_str()));
}

TEST_F(DiskFs, copies_and_moves)
{
    // A copy into a missing folder fails and leaves nothing behind.
    EXPECT_FALSE(hdd.copy_file((dir / "a.tc").c_str(), (dir / "nowhere/a.tc").c_str()));
    EXPECT_FALSE(hdd.copy_files((dir / "*.txt").c_str(), (dir / "nowhere").c_str()));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_FALSE(hdd.copy_file((dir / "missing.tc").c_str(), (dir / "x.tc").c_str()));

    // Over a read-only destination.
    write_bytes(dir / "dest.tc", "old");
    ::chmod((dir / "dest.tc").c_str(), 0444);
    // The 0444 mode of the destination must not stop the copy, and the old content must be
    // replaced entirely.
    EXPECT_TRUE(hdd.copy_file((dir / "a.tc").c_str(), (dir / "dest.tc").c_str()));
    EXPECT_EQ(read_bytes(dir / "dest.tc"), "A");
    // Onto itself: the content survives.
    EXPECT_TRUE(hdd.copy_file((dir / "b.txt").c_str(), (dir / "b.txt").c_str()));
    // Truncating the destination before reading the source would leave an empty file here.
    EXPECT_EQ(read_bytes(dir / "b.txt"), "text");

    fs::create_directories(dir / "to");
    // The second argument is a folder: each matching file keeps its own name there, letter case
    // included.
    EXPECT_TRUE(hdd.copy_files((dir / "*.tc").c_str(), (dir / "to").c_str()));
    EXPECT_EQ(read_bytes(dir / "to/B.TC"), "B");
    EXPECT_FALSE(hdd.copy_files((dir / "*.none").c_str(), (dir / "to").c_str()));

    EXPECT_TRUE(hdd.move_file((dir / "b.txt").c_str(), (dir / "to/moved.txt").c_str()));
    EXPECT_FALSE(fs::exists(dir / "b.txt"));
    EXPECT_EQ(read_bytes(dir / "to/moved.txt"), "text");
    EXPECT_TRUE(hdd.move_files((dir / "to/*.txt").c_str(), dir.path.c_str()));
    EXPECT_EQ(read_bytes(dir / "moved.txt"), "text");

    // delete_files takes read-only files too.
    EXPECT_TRUE(hdd.delete_files((dir / "*.tc").c_str()));
    EXPECT_FALSE(fs::exists(dir / "dest.tc"));
    EXPECT_FALSE(fs::exists(dir / "a.tc"));
    // c.tc matches the pattern too, but delete_files leaves folders alone.
    EXPECT_TRUE(fs::is_directory(dir / "c.tc"));
}

TEST_F(DiskFs, file_time_is_local_time_and_now_for_a_missing_file)
{
    const std::string p = dir / "a.tc";
    struct timespec times[2];
    times[0].tv_sec = 1600000000; // access
    times[0].tv_nsec = 0;
    times[1].tv_sec = 1700000000; // modification
    times[1].tv_nsec = 250000000;
    // Both times are set explicitly, so the expected values do not depend on when the fixture
    // wrote the file.
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);

    const time_t secs = 1700000000;
    struct tm local;
    ::localtime_r(&secs, &local);
    da::Date want(0);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections; 250000000 ns become
    // 250 ms. Building the date from localtime_r keeps the test valid in any time zone.
    want.set(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 250);
    EXPECT_EQ(hdd.file_time(p.c_str(), 2).value(), want.value());
    // Selector 2 answered the modification time; selector 1 must give an earlier one, as the
    // access time was set 100000000 seconds before it.
    EXPECT_LT(hdd.file_time(p.c_str(), 1).value(), want.value());

    // A default-constructed Date holds the current time. The two dates bracket the call, and the
    // comparisons allow equality because all three may fall in the same tick.
    const da::Date before;
    const da::Date missing = hdd.file_time((dir / "missing").c_str(), 2);
    const da::Date after;
    EXPECT_GE(missing.value(), before.value());
    EXPECT_LE(missing.value(), after.value());
}

TEST_F(DiskFs, closing_a_stream_twice_warns_and_changes_nothing)
{
    io::OutputStream* out = hdd.open_write((dir / "w.bin").c_str());
    ASSERT_NE(out, nullptr);
    out->write_u32(7);
    EXPECT_EQ(hdd.open_count(), 1u);
    hdd.close(out);
    // The size is read only after the close, so the check does not depend on when the four bytes
    // reach the disk.
    EXPECT_EQ(read_bytes(dir / "w.bin").size(), 4u);
    EXPECT_TRUE(lines().empty());
    hdd.close(out);
    EXPECT_EQ(texts('W'), std::vector<std::string>{"attempt to close not open file, ignoring\n"});
    EXPECT_EQ(RecordingOutput::of_level('W')[0].channel, "FileSystemHDD");
}

// The table as a process starts with it: nothing mounted yet (the archive cases of this program
// mount file systems, which stay mounted).
TEST_F(DiskFs, mount_slots_default_to_the_disk)
{
    run_in_own_process([this] {
        io::FileSystem* zero = io::FileSystem::get(0);
        // Inside the lambda a failing ASSERT leaves only the lambda, not the surrounding test
        // body.
        ASSERT_NE(zero, nullptr);
        EXPECT_EQ(io::FileSystem::get(1), zero);
        EXPECT_EQ(io::FileSystem::get(2), zero);
        EXPECT_EQ(io::FileSystem::get(3), zero);

        // Mounting with a null argument gives slot 3 a file system of its own, while slot 1 keeps
        // sharing the one in slot 0.
        io::mount_file_systems(nullptr);
        io::FileSystem* disk = io::FileSystem::get(0);
        io::FileSystem* data = io::FileSystem::get(3);
        EXPECT_NE(data, disk);
        EXPECT_EQ(io::FileSystem::get(1), disk);
        // Nothing bound: the archive slot forwards to the disk.
        EXPECT_TRUE(data->exists((dir / "a.tc").c_str()));
        io::InputStream* in = data->open_read((dir / "b.txt").c_str());
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->size(), 4u);
        data->close(in);
        // A stream has to be closed by the file system that opened it. No "not open" warning means
        // that open and close through slot 3 reached the same one.
        EXPECT_FALSE(logged('W', "not open"));
    });
}

} // namespace
} // namespace tarnel::test
