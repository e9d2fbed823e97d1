// The store platform's start-up, the user name and the board registry.
#include "Core/base/Name.h"
#include "Core/base/OsServices.h"
#include "Platform/store/store_LocalStore.h"
#include "Vesk/online/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarnel;
using tarnel::test::count_level;
using tarnel::test::count_lines;

namespace {

// No platform is installed here; each test sets its own or, on purpose, none. ScoreBoard is not
// reset either, which is enough because the one test that uses it has all its requests refused.
struct SteamTest : ::testing::Test {
    void SetUp() override
    {
        test::open_verbose_recorded_log();
        steam::reset_for_tests();
    }
    void TearDown() override
    {
        steam::reset_for_tests();
        log::session_close();
    }
};

// Gives the name steam::user_name() is expected to return when the store supplies none of its own.
// The buffer holds 58 characters and the terminator, the same limit the offline test checks.
std::string account_name()
{
    char name[59] = {};
    os::user_name(name, sizeof(name));
    return name;
}

} // namespace

TEST_F(SteamTest, a_board_registers_once_and_names_come_back_by_id)
{
    const u32 a = steam::register_board("survival0");
    // Registering the same name again returns the same id without a second log line, which the
    // count of exactly 1 below proves.
    const u32 b = steam::register_board("survival0");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, core::hash_string("survival0"));
    char note[128];
    std::snprintf(note, sizeof(note), "registered score-board \"survival0\" (%08X)\n", a);
    EXPECT_EQ(count_lines('i', note), 1u) << test::all_lines();
    ASSERT_NE(steam::board_name(a), nullptr);
    EXPECT_STREQ(steam::board_name(a), "survival0");

    // No board is no name and no warning; an id never registered warns.
    EXPECT_EQ(steam::board_name(0), nullptr);
    EXPECT_EQ(count_level('W'), 0u);
    const u32 unknown = core::hash_string("stat0");
    EXPECT_EQ(steam::board_name(unknown), nullptr);
    std::snprintf(note, sizeof(note), "name for unknown leaderboard-id %08X requested\n", unknown);
    EXPECT_EQ(count_lines('W', note), 1u) << test::all_lines();

    // A long name keeps its id (the hash of all of it) and 27 characters.
    const char* longer = "a-leaderboard-name-longer-than-the-registry-keeps";
    // The id comes from the full text while the registry keeps 27 characters, so hashing what
    // board_name returns does not give the id back for a long name. Callers have to hold on to the
    // id itself.
    const u32 id = steam::register_board(longer);
    EXPECT_EQ(id, core::hash_string(longer));
    EXPECT_EQ(std::strlen(steam::board_name(id)), 27u);
}

TEST_F(SteamTest, offline_start_up_fails_once_and_leaves_every_request_refused)
{
    // The platform is present but refuses to start. user_name() still has to work, and falls back
    // to the account name.
    store::OfflineStore offline;
    steam::set_platform(&offline);
    steam::init();
    EXPECT_EQ(count_lines('E', "FAILED to init API\n"), 1u) << test::all_lines();
    EXPECT_FALSE(steam::is_inited());
    EXPECT_EQ(std::string(steam::user_name()), account_name());
    EXPECT_LE(std::strlen(steam::user_name()), 58u);

    vesk::ScoreBoard& sb = vesk::ScoreBoard::instance();
    // The board is registered and valid, so the refusals below come from the failed start-up and
    // not from a bad board id.
    const u32 board = steam::register_board("survival0");
    EXPECT_EQ(sb.submit_score(board, 100, nullptr), vesk::ScoreBoard::InvalidRequest);
    EXPECT_EQ(sb.get_rank(board), vesk::ScoreBoard::InvalidRequest);
    EXPECT_EQ(sb.get_ranks(board, 1, 10), vesk::ScoreBoard::InvalidRequest);
    EXPECT_EQ(count_lines('W', "Steam not inited, aborting submit_score\n"), 1u) << test::all_lines();
}

TEST_F(SteamTest, without_a_platform_the_start_up_fails_too)
{
    // With no platform set, init() ends in the same error line as a store that refuses to start,
    // and does not crash.
    steam::init();
    EXPECT_EQ(count_lines('E', "FAILED to init API\n"), 1u);
    EXPECT_FALSE(steam::is_inited());
}

TEST_F(SteamTest, a_start_up_lists_the_store_and_its_achievements_and_takes_the_persona_name)
{
    test::ScriptedStore store;
    // The percent signs check that the persona name is logged as data. They have to appear
    // unchanged in the start-up text and in user_name().
    store.persona = "Ace %s %n";
    store.build = 5150;
    // Not being logged on does not make the start-up fail: is_inited() is true and the log only
    // says "connected : no".
    store.logged = false;
    store.achievements = {{"ACH_ONE", false}, {"ACH_TWO", true}};
    steam::set_platform(&store);
    steam::init();
    EXPECT_TRUE(steam::is_inited());
    // The whole block is one recorded entry with line breaks inside, so it is compared as a single
    // text; the achievements are separate entries.
    EXPECT_EQ(count_lines('i', "API inited\n  build     : 5150\n  user      : \"Ace %s %n\"\n  connected : no\n"), 1u)
        << test::all_lines();
    EXPECT_EQ(count_lines('i', "achievements (2) :\n"), 1u);
    EXPECT_EQ(count_lines('i', "  ACH_ONE  (locked)\n"), 1u);
    EXPECT_EQ(count_lines('i', "  ACH_TWO  (unlocked)\n"), 1u);
    EXPECT_STREQ(steam::user_name(), "Ace %s %n");
    EXPECT_EQ(count_lines('p', "\nstart \"steam-init\"\n"), 1u);
    u32 timing = 0;
    // Only the start of the timing lines is compared, as the remainder is not fixed. rfind with
    // position 0 can match only at the beginning of the text, so it acts as a prefix test.
    for (const test::LogLine& l : test::RecordingOutput::lines())
        if (l.level == 'p' && l.text.rfind("  steam-init       ", 0) == 0)
            ++timing;
    EXPECT_EQ(timing, 3u) << test::all_lines();

    // A second start only writes its timing line.
    test::RecordingOutput::clear();
    // A total of one recorded line shows that the repeated start neither lists the store again nor
    // logs a warning or an error.
    steam::init();
    EXPECT_EQ(count_lines('i', "achievements (2) :\n"), 0u);
    EXPECT_EQ(test::RecordingOutput::lines().size(), 1u) << test::all_lines();
}

TEST_F(SteamTest, the_local_store_starts_from_the_seed_with_the_account_name)
{
    // Declared before the local store, and therefore destroyed after it, so the folder object
    // outlives the store whose file lies in it.
    test::TempDir dir;
    const std::string seed = std::string(TARNEL_SOURCE_DIR) + "/content/store/seed.tc";
    store::LocalStore local((std::filesystem::path(dir.path) / "store.tc").c_str(), seed.c_str());
    steam::set_platform(&local);
    steam::init();
    // The log texts below make sense only after a successful start, so a failure ends the test
    // here and prints the recorded lines.
    ASSERT_TRUE(steam::is_inited()) << test::all_lines();
    const std::string user = account_name();
    EXPECT_EQ(count_lines('i', "API inited\n  build     : 486\n  user      : \"" + user + "\"\n  connected : yes\n"),
              1u)
        << test::all_lines();
    EXPECT_EQ(count_lines('i', "achievements (3) :\n"), 1u);
    for (const char* a : {"ACH_FIRST_FLIGHT", "ACH_SURVIVOR", "ACH_GUARDIAN_DOWN"})
        EXPECT_EQ(count_lines('i', std::string("  ") + a + "  (locked)\n"), 1u) << a;
    EXPECT_EQ(count_level('W') + count_level('E'), 0u) << test::all_lines();
    // The start-up itself has to create the working file in the temporary folder; the test writes
    // nothing there.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.path) / "store.tc"));
}
