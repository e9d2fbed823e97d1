// The data folder's files: the whole read that never blocks and never follows a link out of the
// folder, the atomic replace whose temporary is always a new file of its own, and the names that
// unusable files are set aside under.
#include "Core/io/io_ReplaceFile.h"
#include "Core/base/OsServices.h"
#include "Core/io_TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>

namespace tarnel::test {
namespace {

namespace fs = std::filesystem;

class DataFile : public IoTest {
protected:
    TempDir dir;
    std::string folder() const { return dir / "data"; }
    std::string in_folder(const char* name) const { return folder() + "/" + name; }
    std::string outside() const { return dir / "outside.txt"; }
    void SetUp() override
    {
        IoTest::SetUp();
        fs::create_directories(folder());
        write_bytes(outside(), "not the game's");
    }
};

TEST_F(DataFile, reads_only_a_regular_file_inside_its_folder_and_never_waits)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        int answer;
        const char* says;
    };
    const Case cases[] = {
        {"no file", [](const std::string&) {}, 0, nullptr},
        {"a regular file", [](const std::string& p) { write_bytes(p, "twelve bytes"); }, 1, nullptr},
        {"an empty file", [](const std::string& p) { write_bytes(p, ""); }, 1, nullptr},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }, -1, "is no regular file"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, -1, "is no regular file"},
        {"larger than allowed", [](const std::string& p) { write_bytes(p, std::string(101, 'x')); }, -1,
         "holds 101 bytes, more than the 100"},
        {"a link inside the folder",
         [this](const std::string& p) {
             write_bytes(in_folder("real.tc"), "twelve bytes");
             fs::create_symlink("real.tc", p);
         },
         1, nullptr},
        {"a link out of the folder", [this](const std::string& p) { fs::create_symlink(outside(), p); }, -1,
         "outside its folder: not read"},
        {"a link to nothing", [](const std::string& p) { fs::create_symlink("gone.tc", p); }, -1,
         "is a symbolic link to nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        fs::create_directories(folder());
        const std::string path = in_folder("file.tc");
        c.make(path);
        forget();
        std::string bytes = "left over";
        EXPECT_EQ(io::read_data_file(path.c_str(), 100, bytes), c.answer);
        if (c.answer == 1)
            EXPECT_EQ(bytes, read_bytes(path));
        else
            EXPECT_TRUE(bytes.empty());
        if (c.says != nullptr) {
            EXPECT_TRUE(logged('E', c.says));
            EXPECT_TRUE(logged('E', path));
        } else {
            EXPECT_TRUE(texts('E').empty());
        }
    }
    EXPECT_EQ(read_bytes(outside()), "not the game's");
}

TEST_F(DataFile, the_replace_writes_nothing_outside_the_folder)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* written; // the file that holds the new bytes afterwards (in the folder)
        bool link_stays;     // the path is still a link afterwards
        const char* warns;
    };
    const Case cases[] = {
        {"a plain file", [](const std::string& p) { write_bytes(p, "old"); }, "save.tc", false, nullptr},
        {"a temporary left as a link out of the folder",
         [this](const std::string& p) {
             write_bytes(p, "old");
             fs::create_symlink(outside(), p + ".tmp");
         },
         "save.tc", false, nullptr},
        {"a temporary left as a plain file", [](const std::string& p) { write_bytes(p + ".tmp", "half"); }, "save.tc",
         false, nullptr},
        {"a link inside the folder",
         [this](const std::string& p) {
             write_bytes(in_folder("real.tc"), "old");
             fs::create_symlink("real.tc", p);
         },
         "real.tc", true, nullptr},
        {"a link out of the folder", [this](const std::string& p) { fs::create_symlink(outside(), p); }, "save.tc",
         false, "outside its folder: not followed, a plain file takes its place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        fs::create_directories(folder());
        const std::string path = in_folder("save.tc");
        c.make(path);
        forget();
        ASSERT_TRUE(io::replace_file(path.c_str(), "new", 3));
        EXPECT_EQ(read_bytes(in_folder(c.written)), "new");
        EXPECT_EQ(fs::is_symlink(path), c.link_stays);
        EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".tmp")));
        EXPECT_EQ(read_bytes(outside()), "not the game's");
        EXPECT_EQ(logged('W', c.warns ? c.warns : "\x01"), c.warns != nullptr);
        EXPECT_TRUE(texts('E').empty());
    }
}

// The folder this process holds is written however its name reaches it: moved away and a link
// left in its place that leads to it, the replace lands there, the link kept. A link to a folder
// without the claim's lock file is refused with an error naming the file, and nothing lands in
// that folder; put right, the link is written through. A folder that is a link and that no claim
// holds is never written through.
TEST_F(DataFile, the_held_folder_is_written_through_a_link_that_leads_to_its_lock)
{
    const std::string away = dir / "other-disk", elsewhere = dir / "elsewhere";
    const std::string path = in_folder("save.tc");
    struct Case {
        const char* what;
        bool claimed;        // the folder held before it went away
        const char* link_to; // where the link in its place leads
        const char* refusal; // the error of the replace; nullptr: written
    };
    const Case cases[] = {
        {"held, a link to where it went", true, "away", nullptr},
        {"held, a link to a folder without its lock", true, "elsewhere",
         "\" is not the one whose lock this game holds (it is away, or another is in its place): not written"},
        {"not held, a link to where it went", false, "away", "\" is a symbolic link: not written through it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        os::forget_folder_claim();
        fs::remove_all(folder());
        fs::remove_all(away);
        fs::remove_all(elsewhere);
        fs::create_directories(folder());
        fs::create_directories(elsewhere);
        write_bytes(path, "old");
        if (c.claimed) {
            ASSERT_EQ(os::claim_folder(folder().c_str(), nullptr), os::FolderClaim::held);
        }
        fs::rename(folder(), away);
        fs::create_directory_symlink(std::string(c.link_to) == "away" ? away : elsewhere, folder());
        if (c.claimed) {
            // A link elsewhere decides nothing: the folder may be put right.
            os::FolderClaimDetail detail;
            EXPECT_EQ(os::claim_folder(folder().c_str(), nullptr, &detail),
                      c.refusal == nullptr ? os::FolderClaim::held : os::FolderClaim::failed);
            EXPECT_EQ(detail.elsewhere, c.refusal != nullptr);
            EXPECT_EQ(detail.unopened, c.refusal != nullptr);
            EXPECT_FALSE(detail.lost);
        }
        forget();
        EXPECT_EQ(io::replace_file(path.c_str(), "new", 3), c.refusal == nullptr);
        EXPECT_EQ(read_bytes(away + "/save.tc"), c.refusal == nullptr ? "new" : "old");
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_FALSE(fs::exists(fs::symlink_status(away + "/save.tc.tmp")));
        EXPECT_TRUE(fs::is_symlink(folder()));
        if (c.refusal != nullptr) {
            EXPECT_TRUE(logged('E', "the folder of \"" + path + c.refusal)) << ::testing::PrintToString(texts('E'));
        } else {
            EXPECT_TRUE(texts('E').empty()) << ::testing::PrintToString(texts('E'));
        }
        if (c.claimed && c.refusal != nullptr) {
            // Put right, the link leads to the lock again.
            fs::remove(folder());
            fs::create_directory_symlink(away, folder());
            EXPECT_TRUE(io::replace_file(path.c_str(), "new", 3));
            EXPECT_EQ(read_bytes(away + "/save.tc"), "new");
        }
    }
    os::forget_folder_claim();
}

TEST_F(DataFile, files_set_aside_take_names_nothing_has)
{
    const std::string path = in_folder("store.tc");
    std::set<std::string> names;
    for (int i = 0; i < 4; ++i) {
        write_bytes(path, "copy " + std::to_string(i));
        std::string aside;
        ASSERT_TRUE(io::set_aside_file(path.c_str(), aside));
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(aside.rfind(path + ".bad-", 0), 0u) << aside;
        EXPECT_EQ(read_bytes(aside), "copy " + std::to_string(i));
        names.insert(aside);
    }
    EXPECT_EQ(names.size(), 4u);
    // A link is moved as the link; its target stays where it is.
    fs::create_symlink(outside(), path);
    std::string aside;
    ASSERT_TRUE(io::set_aside_file(path.c_str(), aside));
    EXPECT_TRUE(fs::is_symlink(aside));
    EXPECT_EQ(read_bytes(outside()), "not the game's");
    std::string none;
    EXPECT_FALSE(io::set_aside_file(path.c_str(), none));
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace tarnel::test
