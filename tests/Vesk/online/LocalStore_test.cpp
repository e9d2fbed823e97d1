// The local store: boards, keep-best uploads, ranks and downloads, the state file's reader and
// writer, and what happens to bad, unreadable and half-written files.
#include "Core/io/io_MemStream.h"
#include "Platform/store/store_LocalStore.h"
#include "Platform/store/store_State.h"
#include "Vesk/online/StoreTestSupport.h"
#include "support/ClaimHolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sys/stat.h>

using namespace tarnel;
using tarnel::test::count_lines;

namespace {

// A file that is missing or can't be opened reads as an empty string, so tests that need a file to
// exist, or not to exist, check that separately.
std::string read_all(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file. Binary mode keeps zero bytes and line ends as given.
void write_all(const std::filesystem::path& p, const std::string& bytes)
{
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the caller goes on to open a store on it.
    std::ofstream(p, std::ios::binary) << bytes;
}

// Gives the text that the writer makes for a state, for use as a state file. The length comes from
// the stream, so the text does not depend on a closing zero byte.
std::string state_text(const store::State& s)
{
    io::MemOutputStream out;
    store::write_state(s, &out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// A state of three users with user 1 local, and one board where 2 and 3 have scores.
store::State three_users()
{
    store::State s;
    s.build_id = 486;
    // The local user has to be one of the users below, since the reader refuses a state whose
    // local user is not listed.
    s.local_user = 1;
    s.users = {{1, "me"}, {2, "Rook"}, {3, "Wing"}};
    store::StateBoard b;
    b.name = "survival0";
    // Best score first, the order the reader sorts into. User 1 has no entry, so a test can add
    // one and watch where it lands.
    b.entries = {{2, 300}, {3, 200}};
    s.boards.push_back(b);
    return s;
}

// Calls the local store and waits for the result in the next run_callbacks.
struct Client {
    // The client keeps a reference to the store and hands its own address to each pending call, so
    // it must stay in place and the store must outlive it.
    explicit Client(store::LocalStore& s) : store(s) {}
    store::LocalStore& store;
    store::BoardFound found;
    store::ScoreUploaded uploaded;
    store::EntriesDownloaded downloaded;
    bool io = false;
    // Counts the handler calls since the last reset. It must still be 0 right after a request,
    // which shows that no result was delivered inside the call, and the helpers set it back to 0
    // after run_callbacks.
    int results = 0;
    store::CallResult<store::BoardFound, Client> find_call;
    store::CallResult<store::ScoreUploaded, Client> upload_call;
    store::CallResult<store::EntriesDownloaded, Client> download_call;

    void on_found(const store::BoardFound& r, bool f) { found = r, io = f, ++results; }
    void on_uploaded(const store::ScoreUploaded& r, bool f) { uploaded = r, io = f, ++results; }
    void on_downloaded(const store::EntriesDownloaded& r, bool f) { downloaded = r, io = f, ++results; }

    // Asks for the board, making it if the name is new, and runs the callbacks once to get the
    // answer. Gives 0 when the store found none, so callers check for 0 before using the handle.
    store::BoardHandle board(const char* name)
    {
        find_call.set(store,
                      store.find_or_create_board(name, store::SortMethod::descending, store::DisplayType::numeric),
                      this, &Client::on_found);
        EXPECT_EQ(results, 0) << "a result inside the call";
        store.run_callbacks();
        EXPECT_EQ(results, 1);
        results = 0;
        return found.found ? found.board : 0;
    }
    // Posts a score for the local user with keep_best. A score that is not better still succeeds:
    // after 100, posting 50 gives success true and changed false.
    store::ScoreUploaded upload(store::BoardHandle b, i32 score)
    {
        upload_call.set(store, store.upload_score(b, store::UploadMethod::keep_best, score), this,
                        &Client::on_uploaded);
        EXPECT_EQ(results, 0) << "a result inside the call";
        store.run_callbacks();
        results = 0;
        return uploaded;
    }
    // "user rank score" per entry.
    std::vector<std::string> download(store::BoardHandle b, store::DataRequest request, i32 first, i32 last)
    {
        // What first and last mean depends on the request. For global they are ranks from 1, both
        // ends included; for around_user they are offsets from the user's own entry, so -1 to 1 is
        // the entry before, the own one and the one after.
        download_call.set(store, store.download_entries(b, request, first, last), this, &Client::on_downloaded);
        store.run_callbacks();
        results = 0;
        std::vector<std::string> out;
        // The result holds only a handle and a count; each entry is fetched by its index from 0.
        // With no entries the loop does not run and the list is empty.
        for (i32 i = 0; i < downloaded.count; ++i) {
            store::Entry e;
            EXPECT_TRUE(store.downloaded_entry(downloaded.entries, i, &e));
            out.push_back(std::to_string(e.user) + " " + std::to_string(e.global_rank) + " " + std::to_string(e.score));
        }
        return out;
    }
};

// The names in a folder.
std::set<std::string> names_in(const std::string& folder)
{
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.insert(e.path().filename().string());
    return out;
}

// The name the store's set-aside line gives ("... set aside as \"<name>\", ..."); empty when none.
std::string set_aside_name(const std::vector<test::LogLine>& lines)
{
    const std::string mark = " set aside as \"";
    for (const test::LogLine& l : lines) {
        // In the line: a set aside as "p.bad-1", b the mark is found at 1 and is 15 characters
        // long, so the name starts at 16 and runs to the quote at 23, giving the 7 characters
        // p.bad-1. The first matching line wins, so callers clear the record before opening the
        // store they ask about.
        const size_t at = l.text.find(mark);
        if (at != std::string::npos) {
            const size_t from = at + mark.size();
            return l.text.substr(from, l.text.find('"', from) - from);
        }
    }
    return std::string();
}

// How many warnings hold the text.
u32 warnings_with(const char* part)
{
    u32 n = 0;
    for (const test::LogLine& l : test::RecordingOutput::lines())
        n += l.level == 'W' && l.text.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// The test framework builds a new fixture for each test, so each starts with its own folder and
// with no state file. The order of the members matters: state is built from dir.path, so dir has
// to come first.
struct LocalStoreTest : ::testing::Test {
    test::TempDir dir;
    std::filesystem::path state = std::filesystem::path(dir.path) / "store.tc";
    // The seed comes from the source tree. A store that starts anew gets its three achievements
    // from it, which is what the checks for 3 rely on.
    std::string seed = std::string(TARNEL_SOURCE_DIR) + "/content/store/seed.tc";

    void SetUp() override { test::open_verbose_recorded_log(); }
    void TearDown() override { log::session_close(); }
};

} // namespace

TEST_F(LocalStoreTest, uploads_keep_the_better_score_and_survive_a_restart)
{
    {
        store::LocalStore s(state.c_str(), seed.c_str());
        ASSERT_TRUE(s.init());
        Client c(s);
        const store::BoardHandle b = c.board("survival0");
        ASSERT_NE(b, 0u);
        EXPECT_TRUE(c.upload(b, 100).changed);
        // The lower score is accepted as a call but leaves the board alone, so the download below
        // still gives user 1, rank 1, score 100.
        const store::ScoreUploaded lower = c.upload(b, 50);
        EXPECT_TRUE(lower.success);
        EXPECT_FALSE(lower.changed);
        EXPECT_EQ(c.download(b, store::DataRequest::global, 1, 10), std::vector<std::string>{"1 1 100"});
        EXPECT_TRUE(c.upload(b, 150).changed);
        EXPECT_EQ(c.download(b, store::DataRequest::global, 1, 10), std::vector<std::string>{"1 1 150"});
    }
    // The first store is gone by now, as its block has ended. The 150 read below can therefore
    // come only from the state file.
    store::LocalStore again(state.c_str(), seed.c_str());
    ASSERT_TRUE(again.init());
    Client c(again);
    const store::BoardHandle b = c.board("survival0");
    EXPECT_EQ(c.download(b, store::DataRequest::global, 1, 10), std::vector<std::string>{"1 1 150"});
    EXPECT_EQ(again.state().achievements.size(), 3u);
    // A first start without a file and a normal restart are both ordinary, so neither may log a
    // warning or an error.
    EXPECT_EQ(test::count_level('W') + test::count_level('E'), 0u) << test::all_lines();
}

// A store whose data folder another game holds reads the state file and writes nothing there:
// not its new start, not a score, not even a file it cannot read, nor the other's unfinished
// write. The other game's quit changes nothing: what the store read is the other's old state, so
// it stays read-only for the run.
TEST_F(LocalStoreTest, a_store_that_does_not_hold_its_data_folder_writes_nothing_there)
{
    struct Case {
        const char* what;
        const char* file; // the state file's bytes before, null: none
    };
    const Case cases[] = {{"no state file yet", nullptr}, {"a state file it cannot read", "not a store\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each row: this process holds the last one's once it is free.
        const std::string folder = dir.path + "/" + c.what;
        // Hides the fixture's member of the same name, so that each row works on the file in its
        // own folder.
        const std::filesystem::path state = std::filesystem::path(folder) / "store.tc";
        std::filesystem::create_directories(folder);
        if (c.file != nullptr)
            write_all(state, c.file);
        // A store that may write removes a leftover temporary at its start. This one still being
        // there, with its bytes unchanged, shows that the store did not even clean up.
        write_all(state.string() + ".tmp", "their write under way");
        // The claim has to be taken before the store is made, so that the store finds the folder
        // held from the beginning.
        test::ClaimHolder other(folder.c_str());
        ASSERT_TRUE(other.held());
        // Taken after the claim, so whatever the claim itself puts in the folder is in both
        // snapshots and only the store's own files would show as a difference.
        const std::set<std::string> before = names_in(folder);
        store::LocalStore s(state.c_str(), seed.c_str(), folder.c_str());
        // Being refused the folder is no failure: the store still starts and works from memory, so
        // boards and uploads below succeed.
        ASSERT_TRUE(s.init());
        Client client(s);
        const store::BoardHandle b = client.board("survival0");
        ASSERT_NE(b, 0u);
        EXPECT_TRUE(client.upload(b, 100).success);
        // Comparing the names catches a new state file as well as a set-aside copy of the
        // unreadable one; the checks after it cover the contents.
        EXPECT_EQ(names_in(folder), before);
        EXPECT_EQ(std::filesystem::exists(state), c.file != nullptr);
        if (c.file != nullptr) {
            EXPECT_EQ(read_all(state), c.file);
        }
        EXPECT_EQ(read_all(state.string() + ".tmp"), "their write under way");
        EXPECT_EQ(warnings_with("is read and not written"), 1u) << test::all_lines();
        ASSERT_TRUE(other.end());
        // The better score still changes the board in memory after the other holder has let go,
        // but the folder must stay as it was.
        EXPECT_TRUE(client.upload(b, 150).changed);
        EXPECT_EQ(names_in(folder), before);
        if (c.file != nullptr) {
            EXPECT_EQ(read_all(state), c.file);
        }
        // The next row expects exactly one warning of its own, so the lines of this row must not
        // be counted again.
        test::RecordingOutput::clear();
    }
}

// The store follows the save: refused at its start, or its lock lost later (removed under it),
// it writes nothing more in the data folder for the run, so the better score another game posted
// there before it quit is kept, not undone by the old state this store read.
TEST_F(LocalStoreTest, a_store_refused_or_lost_its_folder_keeps_the_better_score_another_game_posted)
{
    struct Case {
        const char* what;
        bool lost; // held at the start and the lock removed, else another game held it then
    };
    const Case cases[] = {{"refused at its start", false}, {"its lock lost later", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.path + "/" + c.what;
        const std::filesystem::path state = std::filesystem::path(folder) / "store.tc";
        std::filesystem::create_directories(folder);
        store::State start = three_users();
        // The numbers make a wrong write visible. The player has 200 in the state this store
        // reads, the other game posts 300, and this store then posts 260. That beats its old 200,
        // so writing it out would replace the better 300.
        start.boards[0].entries = {{2, 250}, {1, 200}};
        write_all(state, state_text(start));
        // The other game, the same player's: it posts 300 on the board before it quits.
        const auto posts_and_quits = [&] {
            // Opens a second store on the same folder and reports success only when the 300 really
            // changed the board. It holds the paths by reference, which works because they are
            // declared before the holder and so outlive it.
            store::LocalStore theirs(state.c_str(), seed.c_str(), folder.c_str());
            if (!theirs.init())
                return false;
            Client client(theirs);
            const store::BoardHandle b = client.board("survival0");
            return b != 0 && client.upload(b, 300).changed;
        };
        // A pointer, because the two rows make the claim at different times: before the store
        // exists, or after it has started and lost its lock.
        std::unique_ptr<test::ClaimHolder> other;
        if (!c.lost) {
            other = std::make_unique<test::ClaimHolder>(folder.c_str(), posts_and_quits);
            ASSERT_TRUE(other->held());
        }
        store::LocalStore s(state.c_str(), seed.c_str(), folder.c_str());
        ASSERT_TRUE(s.init());
        if (c.lost) {
            // Takes the lock file away from under the running store, so the other game's claim on
            // the same folder can succeed.
            ASSERT_TRUE(std::filesystem::remove(folder + "/game.lock"));
            other = std::make_unique<test::ClaimHolder>(folder.c_str(), posts_and_quits);
            ASSERT_TRUE(other->held());
        }
        // The other game must have posted and quit before the file is read, or the snapshot below
        // would miss its score.
        ASSERT_TRUE(other->finish());
        const std::string theirs = read_all(state);
        // Guards the test itself: without the 300 in the file, the later comparison would prove
        // nothing.
        ASSERT_NE(theirs.find("300"), std::string::npos) << theirs;
        Client client(s);
        const store::BoardHandle b = client.board("survival0");
        ASSERT_NE(b, 0u);
        EXPECT_TRUE(client.upload(b, 260).changed);
        // The snapshot is compared byte for byte, so even a rewrite that kept the 300 but changed
        // something else would fail.
        EXPECT_EQ(read_all(state), theirs);
        // No temporary either: the store must not begin a write, let alone finish one.
        EXPECT_FALSE(std::filesystem::exists(state.string() + ".tmp"));
        EXPECT_EQ(warnings_with("is read and not written"), 1u) << test::all_lines();
        test::RecordingOutput::clear();
    }
}

// A data folder that is not there for a while (moved away by a sync or backup tool) puts the
// store's write off: the change is kept, said once, and written by the quit's write_unsaved once
// the folder is back with the game's lock; another game's new folder in its place is not written.
TEST_F(LocalStoreTest, a_write_put_off_while_the_folder_is_away_is_written_once_it_is_back)
{
    struct Case {
        const char* what;
        bool back; // the folder comes back as it was, else another game's new one is there
    };
    const Case cases[] = {{"back as it was", true}, {"another game's new folder in its place", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The away name lies beside the folder, so moving it is a plain rename that takes the
        // state file and the lock file along.
        const std::string folder = dir.path + "/" + c.what, away = folder + ".away";
        const std::filesystem::path state = std::filesystem::path(folder) / "store.tc";
        std::filesystem::create_directories(folder);
        store::LocalStore s(state.c_str(), seed.c_str(), folder.c_str());
        ASSERT_TRUE(s.init());
        Client client(s);
        const store::BoardHandle b = client.board("survival0");
        ASSERT_NE(b, 0u);
        EXPECT_TRUE(client.upload(b, 100).changed);
        // The upload of 100 has already been written, so nothing is waiting and the answer is
        // true.
        EXPECT_TRUE(s.write_unsaved());
        const std::string before = read_all(state);
        std::filesystem::rename(folder, away);
        EXPECT_TRUE(client.upload(b, 150).changed);
        // Two changes are made while the folder is away, yet the warning checked below must appear
        // once and not once for each change.
        EXPECT_TRUE(client.upload(b, 160).changed);
        // The answer is false as long as a change is still waiting, so a caller can tell that
        // something was not kept.
        EXPECT_FALSE(s.write_unsaved());
        EXPECT_EQ(warnings_with("is written once it is back"), 1u) << test::all_lines();
        // A write that still finds the folder away says what it does not keep.
        EXPECT_EQ(count_lines('E', "store", "so the achievements and scores since its last write are not kept"), 1)
            << test::all_lines();
        std::unique_ptr<test::ClaimHolder> other;
        if (c.back) {
            std::filesystem::rename(away, folder);
        } else {
            // A different folder now stands under the same path, with another holder's claim. The
            // path being there again must not be enough for the store to write.
            std::filesystem::create_directories(folder);
            other = std::make_unique<test::ClaimHolder>(folder.c_str());
            ASSERT_TRUE(other->held());
        }
        EXPECT_EQ(s.write_unsaved(), c.back);
        // Still the one line from the failed attempt above: neither the late write nor the refusal
        // adds another.
        EXPECT_EQ(count_lines('E', "store", "are not kept"), 1) << test::all_lines();
        if (c.back) {
            // Only the latest state is written, so the file holds 160, and the next call finds
            // nothing left to do.
            EXPECT_NE(read_all(state).find("160"), std::string::npos) << read_all(state);
            EXPECT_TRUE(s.write_unsaved());
        } else {
            // The new folder gets no state file, and the one moved away still has the 100 from
            // before the move.
            EXPECT_FALSE(std::filesystem::exists(state));
            EXPECT_EQ(read_all(away + "/store.tc"), before);
        }
        test::RecordingOutput::clear();
    }
}

TEST_F(LocalStoreTest, ranks_count_from_one_with_an_equal_score_after_the_earlier_one)
{
    write_all(state, state_text(three_users()));
    store::LocalStore s(state.c_str(), seed.c_str());
    ASSERT_TRUE(s.init());
    Client c(s);
    const store::BoardHandle b = c.board("survival0");
    // Equal to the second: ranks after it.
    EXPECT_EQ(c.upload(b, 200).global_rank_new, 3);
    // Users 3 and 1 both have 200. User 3 had it first and keeps rank 2, and user 1 follows at
    // rank 3 instead of sharing the rank.
    EXPECT_EQ(c.download(b, store::DataRequest::global, 1, 10),
              (std::vector<std::string>{"2 1 300", "3 2 200", "1 3 200"}));
    // Clipped to the board; an empty span gives no entry.
    EXPECT_EQ(c.download(b, store::DataRequest::global, -5, 2), (std::vector<std::string>{"2 1 300", "3 2 200"}));
    // The span 3 to 99 is cut to the three entries there are, which leaves rank 3 alone. The span
    // 4 to 9 starts past the end and gives nothing.
    EXPECT_EQ(c.download(b, store::DataRequest::global, 3, 99), std::vector<std::string>{"1 3 200"});
    EXPECT_TRUE(c.download(b, store::DataRequest::global, 4, 9).empty());
    // Around the user: the own entry, then one each side.
    EXPECT_EQ(c.download(b, store::DataRequest::around_user, 0, 0), std::vector<std::string>{"1 3 200"});
    // The own entry is at rank 3, so the offsets ask for ranks 2 to 4. There is no rank 4, so two
    // entries come back.
    EXPECT_EQ(c.download(b, store::DataRequest::around_user, -1, 1), (std::vector<std::string>{"3 2 200", "1 3 200"}));
    EXPECT_STREQ(s.friend_persona_name(2), "Rook");
    // A board without the user has no own entry.
    const store::BoardHandle other = c.board("stat0");
    EXPECT_TRUE(c.download(other, store::DataRequest::around_user, 0, 0).empty());
    // Better than everyone.
    EXPECT_EQ(c.upload(b, 301).global_rank_new, 1);
}

TEST_F(LocalStoreTest, a_bad_file_is_set_aside_unchanged_and_the_store_starts_anew)
{
    const std::string good = state_text(three_users());
    const std::vector<std::string> bad = {
        good.substr(0, good.size() / 2),     // truncated
        "#include \"/etc/passwd\"\n" + good, // reads another file
        "store {\n complete = true\n build = 1\n local_user:s = \"1\"\n user { id:s = \"1\"\n name:s = \"$(eval 1+1)\" }\n}\n",
    };
    std::set<std::string> names;
    for (const std::string& bytes : bad) {
        SCOPED_TRACE(bytes.substr(0, 40));
        write_all(state, bytes);
        // Cleared before the store opens, so the name found below belongs to this row and not to
        // an earlier one.
        test::RecordingOutput::clear();
        store::LocalStore s(state.c_str(), seed.c_str());
        ASSERT_TRUE(s.init());
        // Each under a name of its own: a later bad file never replaces an earlier copy.
        const std::string aside = set_aside_name(test::RecordingOutput::lines());
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // name begins with the state file's full path and the .bad- mark.
        ASSERT_EQ(aside.rfind(state.string() + ".bad-", 0), 0u) << test::all_lines();
        EXPECT_TRUE(names.insert(aside).second);
        EXPECT_EQ(read_all(aside), bytes);
        // Nothing from the bad file is taken over, not even the parts that could be read: there
        // are no boards, and the achievements are those of the seed.
        EXPECT_EQ(s.state().boards.size(), 0u);
        EXPECT_EQ(s.state().achievements.size(), 3u);
        store::State back;
        // The new start is written at once. Reading it back shows that the file now in place is a
        // valid one.
        const std::string now = read_all(state);
        EXPECT_TRUE(store::read_state(now.data(), u32(now.size()), "now", back));
    }
}

TEST_F(LocalStoreTest, a_file_that_cannot_be_read_is_set_aside_without_waiting_on_it)
{
    const std::filesystem::path outside = std::filesystem::path(dir.path) / "elsewhere" / "theirs.tc";
    // Each row makes something other than a plain file at the state path, and kept checks that the
    // set-aside name is still that same kind of thing.
    struct Case {
        const char* what;
        std::function<void()> make;
        bool (*kept)(const std::filesystem::path& aside);
    };
    const Case cases[] = {
        {"a folder", [&] { std::filesystem::create_directory(state); },
         [](const std::filesystem::path& a) { return std::filesystem::is_directory(a); }},
        // Opening a FIFO for reading would wait for a writer for good.
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0); },
         [](const std::filesystem::path& a) { return std::filesystem::is_fifo(a); }},
        {"a link out of the folder", [&] { std::filesystem::create_symlink(outside, state); },
         [](const std::filesystem::path& a) { return std::filesystem::is_symlink(a); }},
    };
    std::filesystem::create_directories(outside.parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_all(outside, "theirs");
        // The store of the row before left a regular file here, and a folder, a FIFO or a link can
        // be made only where the name is free.
        std::filesystem::remove(state);
        c.make();
        test::RecordingOutput::clear();
        store::LocalStore s(state.c_str(), seed.c_str());
        ASSERT_TRUE(s.init());
        const std::string aside = set_aside_name(test::RecordingOutput::lines());
        ASSERT_FALSE(aside.empty()) << test::all_lines();
        EXPECT_TRUE(c.kept(aside));
        // symlink_status looks at the path itself. A plain status would follow a link and accept
        // one that leads to a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(state)));
        // The link's target lies outside the data folder, so it must be neither moved nor
        // overwritten.
        EXPECT_EQ(read_all(outside), "theirs");
        EXPECT_EQ(s.state().achievements.size(), 3u);
    }
}

TEST_F(LocalStoreTest, an_interrupted_write_never_replaces_the_good_file)
{
    const std::string good = state_text(three_users());
    write_all(state, good);
    // A write that died before its rename leaves its temporary behind.
    write_all(std::filesystem::path(dir.path) / "store.tc.tmp", good.substr(0, 25));
    {
        store::LocalStore s(state.c_str(), seed.c_str());
        ASSERT_TRUE(s.init());
        // The board comes from the good file. The 25 bytes in the temporary are dropped at the
        // start and never taken for the newer state.
        EXPECT_EQ(s.state().boards.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path) / "store.tc.tmp"));
        EXPECT_EQ(read_all(state), good);

        // A write that cannot finish leaves the old file whole.
        std::filesystem::create_directory(std::filesystem::path(dir.path) / "store.tc.tmp");
        Client c(s);
        const store::BoardHandle b = c.board("survival0");
        // A folder now sits at the temporary's path, so the write fails. The score still counts in
        // memory, and the upload reports the change.
        EXPECT_TRUE(c.upload(b, 999).changed);
        EXPECT_EQ(read_all(state), good);
        EXPECT_GE(test::count_level('E'), 1u);
        // The folder is empty, so it can be removed, and the path is free for the next write.
        std::filesystem::remove(std::filesystem::path(dir.path) / "store.tc.tmp");
        // The next change writes everything, the earlier score too.
        c.board("stat0");
    }
    // Only the write caused by the new stat0 board could have carried the 999 into the file, as
    // the upload's own write had failed.
    store::LocalStore again(state.c_str(), seed.c_str());
    ASSERT_TRUE(again.init());
    Client c(again);
    EXPECT_EQ(c.download(c.board("survival0"), store::DataRequest::global, 1, 1), std::vector<std::string>{"1 1 999"});
}

TEST_F(LocalStoreTest, the_writer_carries_any_bytes_in_names_and_the_reader_gives_them_back)
{
    store::State s = three_users();
    // Each of these means something to a text format: quotes, a backslash, a line break, a macro
    // call, the end of a comment and printf codes.
    s.users[0].name = "\"quoted\" \\ back\nline $(eval 1) */ %s%n";
    s.users[1].name = "#first";
    // The length is given so that exactly four bytes are taken: two control bytes and two that do
    // not form valid UTF-8.
    s.users[2].name = std::string("\x01\x7F\xFF\xC3", 4);
    s.achievements = {{"ACH \"x\"", true}, {"ACH_B", false}};
    // The lowest and highest 32-bit values, worst first. They test the full range and the sort
    // together, since comparing them by subtraction would overflow.
    s.boards[0].entries = {{2, i32(0x80000000u)}, {3, 0x7FFFFFFF}};
    const std::string text = state_text(s);
    store::State back;
    ASSERT_TRUE(store::read_state(text.data(), u32(text.size()), "doc", back)) << text;
    ASSERT_EQ(back.users.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(back.users[i].name, s.users[i].name) << i;
    EXPECT_EQ(back.achievements[0].name, "ACH \"x\"");
    EXPECT_TRUE(back.achievements[0].unlocked);
    // The reader sorts: the best first.
    ASSERT_EQ(back.boards[0].entries.size(), 2u);
    EXPECT_EQ(back.boards[0].entries[0].score, 0x7FFFFFFF);
    EXPECT_EQ(back.boards[0].entries[1].score, i32(0x80000000u));
    // The entries may come out in another order, but the same content must take the same number of
    // bytes.
    EXPECT_EQ(state_text(back).size(), text.size());
}

TEST_F(LocalStoreTest, the_reader_refuses_what_it_cannot_check)
{
    // Leaves the store block open with user 1 in it; each row adds its own part and the closing
    // brace. What is around the tested part is thus the same from row to row.
    const std::string head =
        "store {\n complete = true\n build = 1\n local_user:s = \"1\"\n user {\n id:s = \"1\"\n name:s = \"me\"\n }\n";
    auto board = [](const std::string& name, const std::string& body) {
        return " board {\n name:s = \"" + name + "\"\n sort = 2\n display = 1\n" + body + " }\n";
    };
    auto entry = [](const char* user, const char* score) {
        return "  entry {\n user:s = \"" + std::string(user) + "\"\n score:s = \"" + score + "\"\n }\n";
    };
    std::string many_boards;
    // The names differ, b0 to b64, because a repeated board name would be merged as a duplicate
    // and not reach the limit.
    for (int i = 0; i < 65; ++i)
        many_boards += board("b" + std::to_string(i), "");
    std::string many_entries;
    // All entries are for user 1, so the limit has to count the entries in the text and not the
    // users left after merging.
    for (int i = 0; i < 10001; ++i)
        many_entries += entry("1", "1");
    // Several numbers lie just past what their type holds: 18446744073709551616 is 2 to the power
    // 64, and 2147483648 and -2147483649 are one beyond either end of a signed 32-bit score.
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"empty", ""},
        {"no store block", "other {\n}\n"},
        {"no local user", "store {\n complete = true\n build = 1\n}\n"},
        {"local user not among the users", "store {\n complete = true\n build = 1\n local_user:s = \"9\"\n}\n"},
        {"user id 0",
         "store {\n complete = true\n build = 1\n local_user:s = \"1\"\n user {\n id:s = \"0\"\n name:s = \"x\"\n }\n}\n"},
        {"user id beyond 64 bits",
         "store {\n complete = true\n build = 1\n local_user:s = \"18446744073709551616\"\n}\n"},
        {"persona name of 64 bytes",
         "store {\n complete = true\n build = 1\n local_user:s = \"1\"\n user {\n id:s = \"1\"\n name:s = \"" +
             std::string(64, 'n') + "\"\n }\n}\n"},
        {"board name of 28 bytes", head + board(std::string(28, 'b'), "") + "}\n"},
        {"board without a name", head + board("", "") + "}\n"},
        {"score beyond 32 bits", head + board("s", entry("1", "2147483648")) + "}\n"},
        {"score below 32 bits", head + board("s", entry("1", "-2147483649")) + "}\n"},
        {"score not a number", head + board("s", entry("1", "12a")) + "}\n"},
        {"entry of an unknown user", head + board("s", entry("5", "1")) + "}\n"},
        {"65 boards", head + many_boards + "}\n"},
        {"10001 entries", head + board("s", many_entries) + "}\n"},
        {"a zero byte", head + std::string(1, '\0') + "}\n"},
        {"a directive", "#define X 1\n" + head + "}\n"},
        {"a macro", head + " extra = $(X)\n}\n"},
        {"cut short", state_text(three_users()).substr(0, state_text(three_users()).size() - 22)},
        {"not complete",
         "store {\n complete = false\n build = 1\n local_user:s = \"1\"\n user {\n id:s = \"1\"\n name:s = \"me\"\n }\n}\n"},
    };
    for (const auto& row : rows) {
        store::State s;
        EXPECT_FALSE(store::read_state(row.second.data(), u32(row.second.size()), row.first, s)) << row.first;
        // A refused text must leave the state empty, even when the fault comes after users and
        // boards that were read without trouble.
        EXPECT_TRUE(s.users.empty() && s.boards.empty()) << row.first;
    }
}

TEST_F(LocalStoreTest, duplicates_keep_the_first_board_and_the_better_score_of_a_user)
{
    // User 1 appears twice and has the scores 10, 30 and 5, user 2 has 20, and the board s comes a
    // second time with another sort.
    const std::string text =
        "store {\n complete = true\n build = 1\n local_user:s = \"1\"\n"
        " user {\n id:s = \"1\"\n name:s = \"me\"\n }\n user {\n id:s = \"1\"\n name:s = \"again\"\n }\n"
        " user {\n id:s = \"2\"\n name:s = \"two\"\n }\n"
        " board {\n name:s = \"s\"\n sort = 2\n display = 1\n"
        "  entry {\n user:s = \"1\"\n score:s = \"10\"\n }\n  entry {\n user:s = \"2\"\n score:s = \"20\"\n }\n"
        "  entry {\n user:s = \"1\"\n score:s = \"30\"\n }\n  entry {\n user:s = \"1\"\n score:s = \"5\"\n }\n }\n"
        " board {\n name:s = \"s\"\n sort = 1\n display = 1\n }\n}\n";
    store::State s;
    ASSERT_TRUE(store::read_state(text.data(), u32(text.size()), "dup", s));
    ASSERT_EQ(s.users.size(), 2u);
    // For users the first one wins, so the later name for id 1 is dropped.
    EXPECT_EQ(s.users[0].name, "me");
    ASSERT_EQ(s.boards.size(), 1u);
    EXPECT_EQ(s.boards[0].sort, store::SortMethod::descending);
    // Four entries become two: user 1 keeps 30 of 10, 30 and 5, and so ranks before user 2 with
    // 20.
    ASSERT_EQ(s.boards[0].entries.size(), 2u);
    EXPECT_EQ(s.boards[0].entries[0].user, 1u);
    EXPECT_EQ(s.boards[0].entries[0].score, 30);
    EXPECT_EQ(s.boards[0].entries[1].score, 20);
}

TEST_F(LocalStoreTest, results_arrive_in_the_next_run_callbacks_and_never_in_the_call)
{
    store::LocalStore s(state.c_str(), seed.c_str());
    ASSERT_TRUE(s.init());
    Client c(s);
    c.find_call.set(s, s.find_or_create_board("survival0", store::SortMethod::descending, store::DisplayType::numeric),
                    &c, &Client::on_found);
    EXPECT_EQ(c.results, 0);
    // A handler that calls again: that result waits for the next run.
    struct Again {
        Client* c;
        store::CallResult<store::BoardFound, Again> call;
        void on_found(const store::BoardFound&, bool)
        {
            // Uses the client's call again from inside a handler, while the store is still in
            // run_callbacks. Its result must be queued and not delivered in the same run.
            c->find_call.set(
                c->store,
                c->store.find_or_create_board("stat0", store::SortMethod::descending, store::DisplayType::numeric), c,
                &Client::on_found);
        }
    } again{&c, {}};
    again.call.set(s, s.find_or_create_board("x", store::SortMethod::descending, store::DisplayType::numeric), &again,
                   &Again::on_found);
    s.run_callbacks();
    // Two results arrived in this run, but the one for x went to the other handler, so the client
    // has counted only survival0. A 2 here would mean that the request made in the handler was
    // answered too early.
    EXPECT_EQ(c.results, 1);
    s.run_callbacks();
    EXPECT_EQ(c.results, 2);
    // The boards are survival0, x and stat0, the last one asked for inside the handler.
    EXPECT_EQ(s.state().boards.size(), 3u);
}
