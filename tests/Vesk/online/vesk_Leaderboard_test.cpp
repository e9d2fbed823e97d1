// The leaderboard clients over a scripted score-board service: the survival client's sequences
// from the submit to the page of ranks around the player, its failures and refusals, the
// statistics client, and the common services' two boards.
#include "Vesk/save/vesk_CommonTestSupport.h"
#include "Vesk/online/vesk_LeaderboardTestSupport.h"

#include "Vesk/online/_steam.h"
#include "Vesk/online/vesk_Leaderboard.h"

#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using namespace boards;
namespace Common = vesk::Common;
using vesk::LeaderboardClient;
using vesk::LeaderboardListener;
using vesk::ScoreBoard;
using vesk::ScoreBoardClient;
using vesk::StatBoardClient;

// Runs the survival and statistics clients against a scripted service and compares the requests
// they send, their state and the rows they would show. A survival submit leads to a question for
// the player's own rank and then to one for the page around it, each sent when the answer before
// it arrives. Nothing is answered until the test runs the service, so a client can be checked
// while its request is still out. Both clients outlive a case, so the fixture resets them at its
// end before it puts the store's service back.
struct Shown {
    std::string name;
    i32 rank;
    i32 score;
    bool operator==(const Shown&) const = default;
};

// The names are copied into strings of their own, so a result can be compared after the client has
// moved on. A client with nothing to show gives an empty list, while a failed request gives one
// placeholder row.
std::vector<Shown> shown(const LeaderboardClient& c)
{
    LeaderboardClient::Entries e;
    c.entries(e);
    std::vector<Shown> out;
    for (u32 i = 0; i < e.count; ++i)
        out.push_back({e.first[i].name.c_str(), e.first[i].rank, e.first[i].score});
    return out;
}

class LeaderboardTest : public CommonTest {
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        steam::reset_for_tests();
        // The statistics client lives as long as the process and registers its board once: what an
        // earlier case registered stays registered, as in the game, whose registry is never forgotten.
        if (vesk::stat_board().registered())
            steam::register_board(StatBoardClient::BoardName);
        vesk::leaderboard_service() = &service;
        Common::load_save_data();
        ASSERT_EQ(Common::new_profile(), 0);
        user = steam::user_name();
        forget();
    }
    // The clients are reset while the scripted service is still installed. The pointer must move
    // back to the store's service before the fixture is destroyed, since the scripted one is a
    // member of it.
    void TearDown() override
    {
        Common::survival_board().reset();
        vesk::stat_board().reset();
        vesk::leaderboard_service() = &vesk::store_leaderboard_service();
        steam::reset_for_tests();
        CommonTest::TearDown();
    }
    // The service writes a board as a decimal number, and that number is the hash of the board's
    // name, so the expected request lines are built the same way.
    std::string board(const char* name) const { return std::to_string(core::hash_string(name)); }

    ScriptedService service;
    std::string user;
};

TEST_F(LeaderboardTest, survival_sequences)
{
    const std::string b = board("survival0");
    // 35 characters, of which the client is expected to show the first 27.
    const std::string long_name(35, 'x');
    std::vector<ScoreBoard::RankEntry> named = page(1, 3);
    std::strncpy(named[1].name, long_name.c_str(), sizeof(named[1].name));
    named[2].rank = -7; // taken as given
    // After the run, sent holds the request lines in order and rank what player_rank() gives. In a
    // script, the last number of a four-part notice is a handle of its own; without it the notice
    // answers the request that took it. Requests are numbered from 100, so 7 and 8 match none of
    // them.
    struct Case {
        const char* what;
        std::vector<Notice> script;
        bool refuse;
        std::vector<std::string> sent;
        bool busy, result;
        i32 rank;
        std::vector<Shown> entries;
    };
    // A request that fails or is refused leaves one row with the player's name, rank 0 and score
    // 0, and no result.
    const std::vector<Shown> placeholder{{user, 0, 0}};
    // The page of three starts one rank ahead of the player, but not before rank 1: rank 10 asks
    // from 9, rank 5 from 4, and rank 1 from 1. Rank -1 means the player is not on the board; that
    // is a result, with one row and no request for ranks. A board or service failure ends the
    // request even under the foreign handle 7, but a submit notice for handle 7 leaves the client
    // waiting.
    const std::vector<Case> cases = {
        {"rank 2",
         {{Notice::Submitted}, {Notice::SelfRank, 2}, {Notice::Ranks, 0, page(1, 3)}},
         false,
         {"submit " + b + " 500", "rank " + b, "ranks " + b + " 1 3"},
         false,
         true,
         2,
         {{"p1", 1, 1000}, {"p2", 2, 990}, {"p3", 3, 980}}},
        {"rank 10",
         {{Notice::Submitted}, {Notice::SelfRank, 10}, {Notice::Ranks, 0, page(9, 3)}},
         false,
         {"submit " + b + " 500", "rank " + b, "ranks " + b + " 9 3"},
         false,
         true,
         10,
         {{"p9", 9, 1000}, {"p10", 10, 990}, {"p11", 11, 980}}},
        {"rank 1",
         {{Notice::Submitted}, {Notice::SelfRank, 1}, {Notice::Ranks, 0, page(1, 2)}},
         false,
         {"submit " + b + " 500", "rank " + b, "ranks " + b + " 1 3"},
         false,
         true,
         1,
         {{"p1", 1, 1000}, {"p2", 2, 990}}},
        {"not on the board",
         {{Notice::Submitted}, {Notice::SelfRank, -1}},
         false,
         {"submit " + b + " 500", "rank " + b},
         false,
         true,
         -1,
         {{user, -1, 0}}},
        {"names cut, ranks as given, at most the page",
         {{Notice::Submitted}, {Notice::SelfRank, 2}, {Notice::Ranks, 0, named}},
         false,
         {"submit " + b + " 500", "rank " + b, "ranks " + b + " 1 3"},
         false,
         true,
         2,
         {{"p1", 1, 1000}, {std::string(27, 'x'), 2, 990}, {"p3", -7, 980}}},
        {"more entries than the page",
         {{Notice::Submitted}, {Notice::SelfRank, 5}, {Notice::Ranks, 0, page(4, 6)}},
         false,
         {"submit " + b + " 500", "rank " + b, "ranks " + b + " 4 3"},
         false,
         true,
         5,
         {{"p4", 4, 1000}, {"p5", 5, 990}, {"p6", 6, 980}}},
        {"submit refused", {}, true, {"submit " + b + " 500"}, false, false, 0, placeholder},
        {"submit failed", {{Notice::Failed}}, false, {"submit " + b + " 500"}, false, false, 0, placeholder},
        {"rank failed",
         {{Notice::Submitted}, {Notice::Failed}},
         false,
         {"submit " + b + " 500", "rank " + b},
         false,
         false,
         0,
         placeholder},
        {"ranks failed",
         {{Notice::Submitted}, {Notice::SelfRank, 4}, {Notice::Failed}},
         false,
         {"submit " + b + " 500", "rank " + b, "ranks " + b + " 3 3"},
         false,
         false,
         0,
         placeholder},
        {"a board failure",
         {{Notice::BoardFailed, 0, {}, 7}},
         false,
         {"submit " + b + " 500"},
         false,
         false,
         0,
         placeholder},
        {"a service failure after the submit",
         {{Notice::Submitted}, {Notice::ServiceFailed, 0, {}, 7}},
         false,
         {"submit " + b + " 500", "rank " + b},
         false,
         false,
         0,
         placeholder},
        {"notices about another request",
         {{Notice::Submitted, 0, {}, 7}, {Notice::Failed, 0, {}, 8}},
         false,
         {"submit " + b + " 500"},
         true,
         false,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScoreBoardClient& client = Common::survival_board();
        // The client is shared between the cases and ignores a submit while busy, so a request
        // left open by the last case must end first.
        client.reset();
        service.sent.clear();
        service.script.assign(c.script.begin(), c.script.end());
        service.refuse = c.refuse;
        client.submit_value(500);
        if (!c.refuse) {
            EXPECT_TRUE(client.is_busy());
            EXPECT_FALSE(client.has_result());
        }
        // Each update may bring the next request, and the run repeats until nothing is due. A full
        // sequence takes three updates with notices and a fourth that finds none.
        service.run();
        EXPECT_EQ(service.sent, c.sent);
        EXPECT_EQ(client.is_busy(), c.busy);
        EXPECT_EQ(client.has_result(), c.result);
        EXPECT_EQ(client.player_rank(), c.rank);
        EXPECT_EQ(shown(client), c.entries);
        // Only a request under way listens.
        EXPECT_EQ(service.listeners.size(), c.busy ? 1u : 0u);
        service.script.clear();
    }
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(LeaderboardTest, one_survival_request_at_a_time_and_none_from_the_cheat_room)
{
    ScoreBoardClient& client = Common::survival_board();
    EXPECT_EQ(&client, &Common::survival_board());
    EXPECT_EQ(client.board_id(), i32(core::hash_string("survival0")));
    client.submit_survival(10);
    // The script is empty, so the first submit stays unanswered and the second, made while it is
    // out, sends nothing.
    client.submit_survival(20);
    EXPECT_EQ(service.sent, (std::vector<std::string>{"submit " + board("survival0") + " 10"}));
    EXPECT_EQ(client.state(), ScoreBoardClient::stateSubmitting);

    // The cheat room resets the client (it stops listening) and sends nothing.
    Common::enable_cheat_room();
    client.submit_survival(30);
    EXPECT_EQ(service.sent.size(), 1u);
    EXPECT_EQ(client.state(), ScoreBoardClient::stateIdle);
    EXPECT_FALSE(client.is_busy());
    EXPECT_FALSE(client.has_result());
    EXPECT_TRUE(shown(client).empty());
    EXPECT_TRUE(service.listeners.empty());

    // Asking for ranks ends what runs and starts at the own rank with that page size.
    service.script = {{Notice::SelfRank, 8}, {Notice::Ranks, 0, page(6, 5)}};
    service.sent.clear();
    // With rank 8 and a page of 5 the window starts two ranks ahead, at 6, and ends at 10.
    client.request_ranks(5);
    EXPECT_EQ(client.page_size(), 5u);
    service.run();
    EXPECT_EQ(service.sent,
              (std::vector<std::string>{"rank " + board("survival0"), "ranks " + board("survival0") + " 6 5"}));
    EXPECT_TRUE(client.has_result());
    EXPECT_EQ(shown(client).size(), 5u);

    // A client without a board reports it and sends nothing.
    ScoreBoardClient none("");
    service.sent.clear();
    none.submit_survival(1);
    none.request_ranks(3);
    EXPECT_TRUE(service.sent.empty());
    EXPECT_TRUE(asserts.saw("_scoreboard_uid != InvalidIndex"));
}

TEST_F(LeaderboardTest, the_statistics_client_registers_once_and_every_answer_ends_its_request)
{
    StatBoardClient& stat = vesk::stat_board();
    const std::string b = board("stat0");
    const std::vector<Shown> placeholder{{user, 0, 0}};
    Common::current_profile().stat.mission_count = 6;
    service.script = {{Notice::Submitted}};
    Common::submit_mission_stat();
    EXPECT_TRUE(stat.registered());
    EXPECT_STREQ(steam::board_name(u32(stat.board_id())), "stat0");
    EXPECT_EQ(stat.page_size(), 1u);
    EXPECT_TRUE(stat.is_busy());
    service.run();
    EXPECT_FALSE(stat.is_busy());
    // An accepted submit ends the request without a result: this client goes on to ask for no
    // ranks and shows the placeholder row.
    EXPECT_FALSE(stat.has_result());
    EXPECT_EQ(stat.player_rank(), 0);
    EXPECT_EQ(shown(stat), placeholder);

    // The registry forgotten: a client that registered again would put the name back.
    steam::reset_for_tests();
    const std::vector<Notice> answers[] = {
        {{Notice::Failed}}, {{Notice::BoardFailed, 0, {}, 7}}, {{Notice::ServiceFailed, 0, {}, 7}}};
    for (const std::vector<Notice>& a : answers) {
        service.script.assign(a.begin(), a.end());
        stat.submit_stat(7);
        EXPECT_TRUE(stat.is_busy());
        service.run();
        EXPECT_FALSE(stat.is_busy());
        EXPECT_FALSE(stat.has_result());
        EXPECT_EQ(shown(stat), (std::vector<Shown>{{steam::user_name(), 0, 0}}));
    }
    EXPECT_EQ(steam::board_name(u32(stat.board_id())), nullptr);
    EXPECT_EQ(service.sent, (std::vector<std::string>{"submit " + b + " 6", "submit " + b + " 7", "submit " + b + " 7",
                                                      "submit " + b + " 7"}));

    // Rank notices are not its business; a submit while busy sends nothing; asking for ranks ends it.
    service.sent.clear();
    // The four submits so far took handles 100 to 103, so this one is 104 and the next, made while
    // it is busy, takes none. The two rank notices below carry 104 and are still ignored; the
    // submit notice for 12345 belongs to no request.
    stat.submit_stat(8);
    stat.submit_stat(9);
    service.notify({Notice::SelfRank, 3, {}, 100 + 4});
    service.notify({Notice::Ranks, 0, page(1, 2), 100 + 4});
    service.notify({Notice::Submitted, 0, {}, 12345});
    EXPECT_TRUE(stat.is_busy());
    EXPECT_EQ(service.sent.size(), 1u);
    stat.request_ranks(3);
    EXPECT_FALSE(stat.is_busy());
    EXPECT_TRUE(service.listeners.empty());

    // A refusal ends the request inside the submit, with no update needed, and leaves one row to
    // show.
    service.refuse = true;
    stat.submit_stat(10);
    EXPECT_FALSE(stat.is_busy());
    EXPECT_EQ(shown(stat).size(), 1u);
}

} // namespace
} // namespace tarnel::test
