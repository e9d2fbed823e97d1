// The leaderboard clients over the score-board lb_service, and the common services' two boards.
#include "Vesk/online/vesk_Leaderboard.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Vesk/online/_steam.h"
#include "Vesk/save/vesk_Common.h"

#include <cstring>

namespace tarnel::vesk {

namespace {

// Holds no state of its own: each call goes to the one ScoreBoard instance, so request handles and
// the listener list belong to that module.
class lb_StoreService final : public LeaderboardService {
public:
    // The module is made first, so that it outlives every client made after it.
    lb_StoreService() { (void)ScoreBoard::instance(); }
    u32 submit_score(u32 board_id, i32 score) override
    {
        return ScoreBoard::instance().submit_score(board_id, score, nullptr);
    }
    u32 get_rank(u32 board_id) override { return ScoreBoard::instance().get_rank(board_id); }
    u32 get_ranks(u32 board_id, i32 first, i32 count) override
    {
        return ScoreBoard::instance().get_ranks(board_id, first, count);
    }
    void add_listener(LeaderboardListener* listener) override { ScoreBoard::instance().listeners().add(listener); }
    void remove_listener(LeaderboardListener* listener) override
    {
        ScoreBoard::instance().listeners().remove(listener);
    }
};

// Reads the replaceable pointer at each call, so a new service takes effect from the next request.
// Swap it only while no client is listening, because stop_listening removes the client from
// whichever service is current at that moment.
LeaderboardService& lb_service()
{
    LeaderboardService*& s = leaderboard_service();
    return s != nullptr ? *s : store_leaderboard_service();
}

// The service's name text (at most 35 characters, perhaps without its NUL) cut to an entry's.
void lb_copy_name(CharBuffer<32>& out, const char* name, u32 size)
{
    // One byte longer than the name field, so a name that fills the field without a NUL still gets
    // one before it is read as a string.
    char text[sizeof(ScoreBoard::RankEntry::name) + 1];
    const u32 n = size < sizeof(text) - 1 ? size : u32(sizeof(text) - 1);
    std::memcpy(text, name, n);
    text[n] = 0;
    out = text;
}

// The list as one lb_placeholder entry of the local user.
void lb_placeholder(Array<LeaderboardClient::Entry>& list, i32 rank)
{
    // Emptied first, so the list ends up with this single entry whatever an earlier request left
    // in it.
    list.clear();
    LeaderboardClient::Entry e;
    e.name = steam::user_name();
    e.rank = rank;
    e.score = 0;
    list.push_back(e, 1);
}

// Lends a pointer into the client's own array without copying: it holds only until the client next
// changes its entries. An empty list gives null and count 0.
void lb_write_entries(const Array<LeaderboardClient::Entry>& list, LeaderboardClient::Entries& out)
{
    out.first = list.count() ? list.data() : nullptr;
    out.count = list.count();
}

bool lb_valid_board(i32 board_id)
{
    if (board_id != LeaderboardClient::InvalidIndex)
        return true;
    core::report_assertion("_scoreboard_uid != InvalidIndex", "", __FILE__, __LINE__, false);
    return false;
}

} // namespace

LeaderboardService& store_leaderboard_service()
{
    static lb_StoreService s;
    return s;
}

// Returns the pointer itself by reference, so assigning to the result replaces the service for
// both clients.
LeaderboardService*& leaderboard_service()
{
    static LeaderboardService* s = &store_leaderboard_service();
    return s;
}

// ---- What the clients share

BoardClient::~BoardClient()
{
    stop_listening();
}

// Adds without checking for an earlier add; begin tests _listening first, which keeps the client
// from being registered twice.
void BoardClient::listen()
{
    lb_service().add_listener(this);
    _listening = true;
}

void BoardClient::stop_listening()
{
    if (_listening)
        lb_service().remove_listener(this);
    _listening = false;
}

// The board id and page size survive, so the client can submit again without registering its board
// anew.
void BoardClient::clear()
{
    stop_listening();
    _state = stateIdle;
    _flags = 0;
    _request = ScoreBoard::InvalidRequest;
    _rank = 0;
    _entries.clear();
}

// Rank 0 in the placeholder marks a failure. A player who is merely not on the board yet gets rank
// -1 and the result flag instead.
void BoardClient::fail()
{
    stop_listening();
    _state = stateIdle;
    _flags = 0;
    _request = ScoreBoard::InvalidRequest;
    _rank = 0;
    lb_placeholder(_entries, 0);
}

// False has two meanings: with no board or a request under way nothing has changed, while a
// refusal by the service has already put the client through fail.
bool BoardClient::submit(i32 value)
{
    if (!lb_valid_board(_scoreboard_uid) || _state != stateIdle)
        return false;
    return begin(lb_service().submit_score(u32(_scoreboard_uid), value), stateSubmitting);
}

// The request is made before the client listens. That loses no notice, because results arrive
// later, from the service's update.
bool BoardClient::begin(u32 request, i32 state)
{
    if (request == ScoreBoard::InvalidRequest) {
        fail();
        return false;
    }
    _request = request;
    _state = state;
    _flags = flagBusy;
    _entries.clear();
    if (!_listening)
        listen();
    return true;
}

// Leaves rank and entries alone, so callers fill them first. It runs inside a notice, so the
// service must tolerate a listener removing itself while it is being notified.
void BoardClient::finish()
{
    stop_listening();
    _state = stateIdle;
    _flags = flagResult;
    _request = ScoreBoard::InvalidRequest;
}

void BoardClient::entries(Entries& out) const
{
    lb_write_entries(_entries, out);
}

// Both clients may be listening at once, so a notice can concern the other one's request; the
// handle tells them apart.
void BoardClient::on_request_failed(u32 request)
{
    if (request == _request)
        fail();
}

void BoardClient::on_board_failed(u32 request)
{
    (void)request;
    fail();
}

void BoardClient::on_service_failed(u32 request)
{
    (void)request;
    fail();
}

// ---- Survival client

ScoreBoardClient::ScoreBoardClient(const char* board_name)
{
    // A null or empty name leaves the id at -1, and requests are then reported and not sent. Ids
    // are hashes kept as i32: 0x80000001 is stored as a negative number and cast back to the same
    // u32 for the service.
    if (board_name != nullptr && board_name[0] != 0)
        reset(i32(steam::register_board(board_name)));
}

void ScoreBoardClient::reset(i32 board_id)
{
    clear();
    if (board_id != InvalidIndex)
        _scoreboard_uid = board_id;
}

void ScoreBoardClient::submit_survival(i32 score)
{
    if (Common::cheat_room_enabled()) {
        reset();
        return;
    }
    _page_size = DefaultPageSize;
    submit(score);
}

// Unlike a submit, this abandons a request already under way: fail forgets its handle, so a late
// answer no longer matches. The page size is capped, so a count of 250 becomes 100.
void ScoreBoardClient::request_ranks(u32 count)
{
    fail();
    if (!lb_valid_board(_scoreboard_uid))
        return;
    if (begin(lb_service().get_rank(u32(_scoreboard_uid)), stateGettingRank))
        _page_size = count < MaxPageSize ? count : MaxPageSize;
}

// Moves straight on to the rank query without finish, so the client stays busy and listening, and
// a polling screen sees one continuous request.
void ScoreBoardClient::on_score_submitted(u32 request)
{
    if (request != _request || _state != stateSubmitting)
        return;
    const u32 next = lb_service().get_rank(u32(_scoreboard_uid));
    if (next == ScoreBoard::InvalidRequest) {
        fail();
        return;
    }
    _request = next;
    _state = stateGettingRank;
}

void ScoreBoardClient::on_self_rank(u32 request, ScoreBoard::RankEntry entry)
{
    if (request != _request || _state != stateGettingRank)
        return;
    _rank = entry.rank;
    if (entry.rank == -1) {
        // Not on the board yet: the player alone, without a rank.
        lb_placeholder(_entries, -1);
        finish();
        return;
    }
    // Centres the page on the player: rank 10 with page size 3 starts at 10 - 1 = 9 and covers 9
    // to 11. Rank 1 gives 0, raised to 1, since ranks start there. The i64 casts keep the
    // subtraction signed although the page size is unsigned.
    i64 first = i64(entry.rank) - i64(_page_size / 2);
    first = first < 1 ? 1 : first;
    const u32 next = lb_service().get_ranks(u32(_scoreboard_uid), i32(first), i32(_page_size));
    if (next == ScoreBoard::InvalidRequest) {
        fail();
        return;
    }
    _request = next;
    _state = stateGettingRanks;
}

void ScoreBoardClient::on_ranks(u32 request, const ScoreBoard::RankEntry* entries, u32 count)
{
    if (request != _request || _state != stateGettingRanks)
        return;
    // A null array counts as no entries, and a longer answer is cut to the page size.
    const u32 n = entries == nullptr ? 0 : count < _page_size ? count : _page_size;
    _entries.clear();
    if (_entries.resize(n)) {
        for (u32 i = 0; i < n; ++i) {
            Entry& e = _entries[i];
            e = Entry{};
            lb_copy_name(e.name, entries[i].name, sizeof(entries[i].name));
            e.rank = entries[i].rank;
            e.score = entries[i].score;
        }
    }
    finish();
}

// ---- Statistics client

void StatBoardClient::submit_stat(i32 value)
{
    if (!registered()) {
        const u32 id = steam::register_board(BoardName);
        reset();
        _scoreboard_uid = i32(id);
        _registered = true;
    }
    _page_size = 1;
    submit(value);
}

void StatBoardClient::request_ranks(u32 count)
{
    (void)count;
    fail();
}

// Acceptance also ends through fail, as there is no rank to show. The client goes idle without a
// result flag, so its flags do not tell acceptance from refusal.
void StatBoardClient::on_score_submitted(u32 request)
{
    if (request == _request)
        fail();
}

// ---- The game's boards

ScoreBoardClient& survival_board()
{
    (void)leaderboard_service();
    // The call above builds the service, and with it the score-board module, before this client.
    // Statics are destroyed in reverse order, so both still exist when the client's destructor
    // stops listening.
    static ScoreBoardClient client(SurvivalBoardName);
    return client;
}

StatBoardClient& stat_board()
{
    (void)leaderboard_service();
    static StatBoardClient client;
    return client;
}

// A count submitted while the previous one is under way is dropped, not queued; the next call
// sends whatever the profile holds by then.
void submit_mission_stat()
{
    stat_board().submit_stat(Common::current_profile().stat.mission_count);
}

} // namespace tarnel::vesk
