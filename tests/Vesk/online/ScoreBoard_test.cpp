// The leaderboard module through a scripted store: entry points, request ids, the failure paths
// with the listener call each one ends in, and the order of the per-frame steps.
#include "Core/base/Name.h"
#include "Vesk/online/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarnel;
using tarnel::test::count_lines;
using vesk::ScoreBoard;

namespace {

// Each test gets a fresh fixture, but ScoreBoard::instance() and steam are process-wide, so both
// are reset before and after the test. The store and the listener are registered by address and
// have to live until TearDown has run.
struct ScoreBoardTest : ::testing::Test {
    test::ScriptedStore store;
    test::RecordingListener listener;
    u32 board = 0;

    // The order matters: the recorder opens first, persona is set before steam::init() because the
    // name is taken at start-up, and the board is registered after the steam reset. Clearing the
    // log last keeps the start-up and registration lines out of the counts the tests make.
    void SetUp() override
    {
        test::open_verbose_recorded_log();
        steam::reset_for_tests();
        store.persona = "Pilot";
        steam::set_platform(&store);
        steam::init();
        ScoreBoard::instance().reset_for_tests();
        ScoreBoard::instance().listeners().add(&listener);
        board = steam::register_board("survival0");
        test::RecordingOutput::clear();
    }
    void TearDown() override
    {
        // The resets run while store and listener still exist, since the fixture's members are
        // destroyed only after TearDown returns.
        ScoreBoard::instance().reset_for_tests();
        steam::reset_for_tests();
        log::session_close();
    }
    void frame() { ScoreBoard::instance()._update(16.0f); }
    // Frames until a listener hears something (at most four).
    void frames_until_heard()
    {
        // The limit makes a request that never ends show up as a failed size check in the test
        // instead of an endless loop. The loop also stops at once if something was heard earlier,
        // so heard has to be cleared before a new request.
        for (int i = 0; i < 4 && listener.heard.empty(); ++i)
            frame();
    }
};

std::string id_text(u32 id)
{
    return std::to_string(id);
}

} // namespace

TEST_F(ScoreBoardTest, a_submit_to_no_board_warns_and_starts_nothing)
{
    // Board id 0 is refused in the entry point itself, before any call to the store. The frame
    // that follows shows that nothing was left queued either.
    EXPECT_EQ(ScoreBoard::instance().submit_score(0, 100, "x"), ScoreBoard::InvalidRequest);
    EXPECT_EQ(count_lines('W', "invalid board_id (00000000), aborting submit_score\n"), 1u) << test::all_lines();
    frame();
    EXPECT_TRUE(store.calls.empty());
    EXPECT_TRUE(listener.heard.empty());
}

TEST_F(ScoreBoardTest, the_ninth_submit_of_a_frame_is_refused_and_the_machines_are_free_after_their_results)
{
    ScoreBoard& sb = ScoreBoard::instance();
    std::vector<u32> ids;
    // Eight submits fill the pool for one frame. The scores differ (100 to 107), but the listener
    // lines carry only the request ids, so it is the ids that are kept for the comparison.
    for (int i = 0; i < 8; ++i) {
        ids.push_back(sb.submit_score(board, 100 + i, nullptr));
        EXPECT_NE(ids.back(), ScoreBoard::InvalidRequest);
    }
    EXPECT_EQ(sb.submit_score(board, 200, nullptr), ScoreBoard::InvalidRequest);
    EXPECT_EQ(sb.get_rank(board) != ScoreBoard::InvalidRequest, true); // other kinds have their own pools
    // Two frames are needed. The searches were already started by the entry points, so the first
    // frame delivers their results and issues the uploads and the download, and the second
    // delivers those results to the listener.
    frame();
    frame();
    std::vector<std::string> want;
    for (u32 id : ids)
        want.push_back("submitted " + id_text(id));
    // The ninth call heard belongs to get_rank. It counts towards the size of 9, but the
    // comparison below takes just the first eight elements of both vectors, so its text is not
    // checked here.
    want.push_back(listener.heard.empty() ? "" : listener.heard.back());
    ASSERT_EQ(listener.heard.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(listener.heard.begin(), listener.heard.begin() + 8),
              std::vector<std::string>(want.begin(), want.begin() + 8));
    // All eight slots have to be usable again once their results were reported; a slot that was
    // not given back would make one of these submits return InvalidRequest, and the message names
    // which.
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(sb.submit_score(board, 300 + i, nullptr), ScoreBoard::InvalidRequest) << i;
}

TEST_F(ScoreBoardTest, request_ids_skip_zero_and_all_ones_across_the_wrap)
{
    ScoreBoard& sb = ScoreBoard::instance();
    // With 0xFFFFFFFD as the last id, the submit takes 0xFFFFFFFE. The next two values, 0xFFFFFFFF
    // and 0, are skipped, so get_rank receives 1 and get_ranks 2. The three kinds of request draw
    // from one counter.
    ScoreBoard::set_last_request_id(0xFFFFFFFDu);
    EXPECT_EQ(sb.submit_score(board, 1, nullptr), 0xFFFFFFFEu);
    EXPECT_EQ(sb.get_rank(board), 1u);
    EXPECT_EQ(sb.get_ranks(board, 1, 5), 2u);
}

// Each row: the store's script, the request, the log line it writes (level and text) and the one
// listener call it ends in.
TEST_F(ScoreBoardTest, every_failure_is_logged_and_reported_once_with_its_request_id)
{
    enum Kind { submit, rank, range };
    // The fields are filled by position, so their order here has to match the rows. unknown_board
    // comes last with a default, which lets all rows but the first leave it out.
    struct Row {
        const char* what;
        Kind kind;
        // Runs after the store has been put back to its defaults, so a script sets only what
        // differs from a store that answers normally.
        std::function<void(test::ScriptedStore&)> script;
        char level;
        // An empty text switches the log check off for the row; it does not assert that nothing
        // was logged. The unknown-board row leaves it empty because its line contains the id and
        // is built in the loop.
        const char* line;  // "" for none
        const char* heard; // with %ID% for the request id
        bool unknown_board = false;
    };
    // "Captain-" is 8 bytes and the 26 x's bring it to 34, so the two-byte é starts at offset 34.
    // A cut at 35 bytes would keep half of it, so the expected name ends after the last x.
    const std::string long_name = "Captain-" + std::string(26, 'x') + "\xC3\xA9-and-more"; // é at 34..35
    const std::vector<Row> rows = {
        {"unknown board id", submit, [](test::ScriptedStore&) {}, 'E', "", "failed %ID%", true},
        {"zero find handle", submit, [](test::ScriptedStore& s) { s.find = test::ScriptedStore::Find::zero_handle; },
         'E', "FindOrCreateLeaderboard call failed\n", "failed %ID%"},
        {"board not found", submit, [](test::ScriptedStore& s) { s.find = test::ScriptedStore::Find::not_found; }, 'E',
         "leaderboard \"survival0\" not found\n", "failed %ID%"},
        {"find I/O failure", rank, [](test::ScriptedStore& s) { s.find = test::ScriptedStore::Find::io_failure; }, 'E',
         "failed to get leaderboard \"survival0 (I/O failure)\"\n", "failed %ID%"},
        {"zero upload handle", submit,
         [](test::ScriptedStore& s) { s.upload = test::ScriptedStore::Upload::zero_handle; }, 'E',
         "UploadLeaderboardScore call failed\n", "failed %ID%"},
        {"upload failure", submit, [](test::ScriptedStore& s) { s.upload = test::ScriptedStore::Upload::failed; }, 'E',
         "failed to submit score to leaderboard \"survival0\"\n", "failed %ID%"},
        {"upload I/O failure", submit,
         [](test::ScriptedStore& s) { s.upload = test::ScriptedStore::Upload::io_failure; }, 'E',
         "failed to submit score to leaderboard \"survival0\" (I/O failure)\n", "failed %ID%"},
        {"upload", submit, [](test::ScriptedStore&) {}, 'i',
         "submitted score (77) to leaderboard \"survival0\" for user \"Pilot\"\n", "submitted %ID%"},
        {"zero download handle", rank, [](test::ScriptedStore& s) { s.self.zero_handle = true; }, 'E',
         "DownloadLeaderboardEntries call failed\n", "failed %ID%"},
        {"zero range handle", range, [](test::ScriptedStore& s) { s.range.zero_handle = true; }, 'E',
         "DownloadLeaderboardEntries call failed\n", "failed %ID%"},
        {"self rank", rank,
         [](test::ScriptedStore& s) {
             // The values are user 1, rank 3 and score 900. The listener line "self %ID% 3 900 1
             // Pilot" repeats rank and score, then the flags value 1 and the name the store gave
             // at start-up, not one looked up by user id.
             s.self.entries = {{1, 3, 900}};
         },
         'i', "got self-rank (3) from leaderboard \"survival0\" for user \"Pilot\"\n", "self %ID% 3 900 1 Pilot"},
        {"self rank without entry", rank, [](test::ScriptedStore&) {}, 'i',
         "no rank on leaderboard \"survival0\" for \"Pilot\"\n", "self %ID% -1 0 1 Pilot"},
        {"self rank I/O failure with entry", rank,
         [](test::ScriptedStore& s) {
             // The entry is present and readable, yet the I/O flag has to win: the request ends in
             // a failure and rank 3 is not reported.
             s.self.entries = {{1, 3, 900}};
             s.self.io_failure = true;
         },
         'E', "failed to get self-rank from leaderboard \"survival0\" (I/O failure)\n", "failed %ID%"},
        {"self rank I/O failure without entry", rank, [](test::ScriptedStore& s) { s.self.io_failure = true; }, 'E',
         "failed to get self-rank from leaderboard \"survival0\" (I/O failure)\n", "failed %ID%"},
        {"unreadable self entry", rank,
         [](test::ScriptedStore& s) {
             // The result still announces one entry, but reading index 0 is refused. That ends a
             // self-rank request in a failure, unlike the range row below, where one unreadable
             // entry leaves the others usable.
             s.self.entries = {{1, 3, 900}};
             s.self.unreadable = {0};
         },
         'E', "", "failed %ID%"},
        {"range with entries", range,
         [&](test::ScriptedStore& s) {
             // Index 1 is unreadable, so its place is kept as "-1 0 0" with an empty name and the
             // count stays 3. Entries after a gap therefore keep their position in the array.
             s.range.entries = {{10, 1, 5000}, {11, 2, 4000}, {12, 3, 3000}};
             s.range.unreadable = {1};
             // The name "%s%n" has to come out literally in both the log line and the listener
             // call; used as a format string it would read arguments that do not exist.
             s.names = {{10, long_name}, {12, "%s%n"}};
         },
         'i', "got rank (3) from leaderboard \"survival0\" for user \"%s%n\"\n",
         "ranks %ID% 3: 1 5000 1 Captain-xxxxxxxxxxxxxxxxxxxxxxxxxx; -1 0 0 ; 3 3000 1 %s%n;"},
        {"range empty", range, [](test::ScriptedStore&) {}, 'E',
         "failed to get self-rank from leaderboard \"survival0\"\n", "failed %ID%"},
        {"range I/O failure", range,
         [](test::ScriptedStore& s) {
             s.range.entries = {{10, 1, 5000}};
             s.range.io_failure = true;
         },
         'E', "failed to get self-rank from leaderboard \"survival0\" (I/O failure)\n", "failed %ID%"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // All rows share one store, so every setting a script may touch is restored here;
        // otherwise the failure of one row would carry over into the next.
        store.find = test::ScriptedStore::Find::found;
        store.upload = test::ScriptedStore::Upload::ok;
        store.self = {};
        store.range = {};
        store.names.clear();
        row.script(store);
        listener.heard.clear();
        test::RecordingOutput::clear();

        // The unregistered id is a name's hash and not 0, so it passes the check for no board. The
        // request gets an id and fails later through the listener, where board 0 is refused at
        // once.
        const u32 target = row.unknown_board ? core::hash_string("never-registered") : board;
        ScoreBoard& sb = ScoreBoard::instance();
        const u32 id = row.kind == submit ? sb.submit_score(target, 77, nullptr)
                       : row.kind == rank ? sb.get_rank(target)
                                          : sb.get_ranks(target, 1, 3);
        // Even the rows that fail receive a valid id, because failures are reported through the
        // listener and not by the return value. A failed ASSERT here leaves the whole test, so
        // later rows are not run.
        ASSERT_NE(id, ScoreBoard::InvalidRequest);
        EXPECT_TRUE(listener.heard.empty()) << "a listener was called inside the entry point";
        frames_until_heard();
        // One more frame: nothing further is heard of the request.
        frame();

        std::string want = row.heard;
        // The id is only known after the call, so the four characters of the placeholder are
        // replaced now. Every row's text has to contain it, since find would otherwise return npos
        // and replace would throw.
        want.replace(want.find("%ID%"), 4, id_text(id));
        ASSERT_EQ(listener.heard.size(), 1u) << test::all_lines();
        EXPECT_EQ(listener.heard[0], want);
        if (row.unknown_board) {
            char line[64];
            // The id is printed as eight hex digits with leading zeros, and the space before the
            // line end is part of the expected text, as count_lines compares exactly.
            std::snprintf(line, sizeof(line), "unknown scoreboard-id %08X \n", target);
            EXPECT_EQ(count_lines('E', line), 1u) << test::all_lines();
        } else if (row.line[0] != 0) {
            EXPECT_EQ(count_lines(row.level, row.line), 1u) << test::all_lines();
        }
    }
}

TEST_F(ScoreBoardTest, the_own_name_in_a_self_rank_is_cut_at_35_bytes_on_a_character_boundary)
{
    // The 34 p's fill offsets 0 to 33. A limit of 35 bytes leaves room for one of the euro sign's
    // three bytes, so the whole sign is dropped and the name has 34 bytes.
    store.persona = std::string(34, 'p') + "\xE2\x82\xAC" + "tail"; // the euro sign spans bytes 34..36
    // SetUp already started steam with "Pilot", and a second init alone would not read the name
    // again. The reset makes the new persona count, after which platform and board have to be set
    // up anew.
    steam::reset_for_tests();
    steam::set_platform(&store);
    steam::init();
    board = steam::register_board("survival0");
    store.self.entries = {{1, 1, 10}};
    const u32 id = ScoreBoard::instance().get_rank(board);
    frames_until_heard();
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0], "self " + id_text(id) + " 1 10 1 " + std::string(34, 'p'));
}

TEST_F(ScoreBoardTest, no_listener_is_called_while_the_callbacks_deliver_nothing)
{
    // From here the store records calls and returns handles but posts no results, so each request
    // waits in its search.
    store.hold = true;
    ScoreBoard& sb = ScoreBoard::instance();
    sb.submit_score(board, 5, nullptr);
    sb.get_rank(board);
    sb.get_ranks(board, 1, 10);
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(store.calls.size(), 3u); // the three searches, nothing more without their results
    // hold has to be off before the frames run. release() posts just the three search results;
    // with hold still set, the upload and downloads issued by the next frame would be held back
    // too and nothing would be heard.
    store.hold = false;
    store.release();
    frame();
    frame();
    EXPECT_EQ(listener.heard.size(), 3u);
}

TEST_F(ScoreBoardTest, a_frame_steps_the_submits_then_the_self_ranks_then_the_ranges_in_pool_order)
{
    ScoreBoard& sb = ScoreBoard::instance();
    // The requests are made in the reverse of the expected order, so the result cannot come from
    // the order of the calls.
    sb.get_ranks(board, 4, 3);
    sb.get_rank(board);
    sb.submit_score(board, 11, nullptr);
    sb.submit_score(board, 22, nullptr);
    // Drops the four searches the entry points issued, leaving only what the frame itself sends.
    store.calls.clear();
    frame();
    // 723533 is the scripted board handle 0xB0A4D in decimal. The range request asked for 3
    // entries from rank 4, which becomes first 4 and last 4 + 3 - 1 = 6; the self-rank asks for 0
    // to 0 around the user.
    const std::vector<std::string> want = {"upload 723533 1 11", "upload 723533 1 22", "download 1 0 0",
                                           "download 0 4 6"};
    EXPECT_EQ(store.calls, want);
}

TEST_F(ScoreBoardTest, boards_are_searched_by_their_registered_name_sorted_descending_and_numeric)
{
    ScoreBoard::instance().submit_score(board, 1, nullptr);
    // No frame has run yet, so the search is started inside submit_score.
    ASSERT_EQ(store.calls.size(), 1u);
    EXPECT_EQ(store.calls[0], "find survival0 2 1");
}
