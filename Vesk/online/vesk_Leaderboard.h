// The game's two leaderboards: "survival0" (survival scores, then the player's own rank and the
// entries around it, polled by the results screen) and "stat0" (each profile's mission count,
// submitted only).
//
// Contract: a client runs one request at a time through the score-board service and turns its
// notices into a state (idle, submitting, getting the own rank, getting the entries around it)
// with busy and result flags and an entry list. It listens to the service only while a request
// is under way. Every failure (the service refusing a request, a failure notice) ends in idle
// with neither flag set and one placeholder entry {local user name, rank 0, score 0}. Entries
// from the service are taken as given (ranks included), names cut at 27 characters, at most the
// page size of them kept. A submit while a request runs is ignored; with the cheat room on the
// survival client is reset and sends nothing. A board id of -1 at a request is reported
// ("_scoreboard_uid != InvalidIndex") and nothing is sent. The clients reach the service through
// leaderboard_service(), the store's score-board module unless a test puts its own in. The
// survival client is made on first use, the statistics client registers "stat0" at its first
// submit; both live until the program ends. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"
#include "Vesk/online/ScoreBoardSteam.h"

namespace tarnel::vesk {

// The service's notices as the clients take them: the score-board listener's, and the two
// failures that belong to no one request, which end whatever request a client has under way: the
// board failed (it cannot be used any more), the service failed. The store's module never sends
// them; a service of another platform may.
class LeaderboardListener : public ScoreBoard::Listener {
public:
    virtual void on_board_failed(u32 request) { (void)request; }
    virtual void on_service_failed(u32 request) { (void)request; }
};

// What the clients ask of the score-board service. Requests answer a request handle or
// ScoreBoard::InvalidRequest; results reach the listeners later, from the service's update.
class LeaderboardService {
public:
    virtual ~LeaderboardService() = default;
    virtual u32 submit_score(u32 board_id, i32 score) = 0;
    virtual u32 get_rank(u32 board_id) = 0;
    virtual u32 get_ranks(u32 board_id, i32 first, i32 count) = 0;
    virtual void add_listener(LeaderboardListener* listener) = 0;
    virtual void remove_listener(LeaderboardListener* listener) = 0;
};

// The store's score-board module as the clients' service.
LeaderboardService& store_leaderboard_service();
// The service the clients use (the store's unless replaced; null is taken as the store's).
LeaderboardService*& leaderboard_service();

class LeaderboardClient {
public:
    static constexpr i32 InvalidIndex = -1;
    static constexpr u32 DefaultPageSize = 3;
    // Page sizes above this are taken as this.
    static constexpr u32 MaxPageSize = 100;

    struct Entry {
        CharBuffer<32> name;
        i32 rank = 0;
        i32 score = 0;
    };
    struct Entries {
        const Entry* first = nullptr;
        u32 count = 0;
    };

    virtual ~LeaderboardClient() = default;
    virtual void submit_value(i32 value) = 0;
    virtual void request_ranks(u32 count) = 0;
    virtual bool is_busy() const = 0;
    virtual bool has_result() const = 0;
    virtual i32 player_rank() const = 0;
    virtual void entries(Entries& out) const = 0;

    u32 page_size() const { return _page_size; }

protected:
    u32 _page_size = DefaultPageSize;
};

// What the two clients share: one request at a time with its state, the busy and result flags,
// the board, the own rank and the entries; the client listens to the service only while a request
// is under way, and a failure of any kind (the request's, the board's, the service's) ends in idle
// with the placeholder entry.
class BoardClient : public LeaderboardClient, public LeaderboardListener {
public:
    static constexpr i32 stateIdle = 0, stateSubmitting = 1;

    ~BoardClient() override;
    BoardClient(const BoardClient&) = delete;
    BoardClient& operator=(const BoardClient&) = delete;

    bool is_busy() const override { return (_flags & flagBusy) != 0; }
    bool has_result() const override { return (_flags & flagResult) != 0; }
    i32 player_rank() const override { return _rank; }
    void entries(Entries& out) const override;

    i32 state() const { return _state; }
    i32 board_id() const { return _scoreboard_uid; }
    u32 request() const { return _request; }

    void on_request_failed(u32 request) override;
    void on_board_failed(u32 request) override;
    void on_service_failed(u32 request) override;

protected:
    enum Flag : u8 { flagBusy = 0x1, flagResult = 0x2 };

    BoardClient() = default;
    void listen();
    void stop_listening();
    // Idle, no flags, no request, rank 0, no entries.
    void clear();
    void fail();
    // A submit of value to the board when idle; false (and failed) when the service refuses it.
    bool submit(i32 value);
    // A request the service answered with: its state, busy, no result, no entries, listening;
    // false (and failed) when the service refused it.
    bool begin(u32 request, i32 state);
    // The request answered: idle, the result flag, no request, not listening.
    void finish();

    i32 _state = stateIdle;
    u8 _flags = 0;
    bool _listening = false;
    u32 _request = ScoreBoard::InvalidRequest;
    i32 _rank = 0;
    i32 _scoreboard_uid = InvalidIndex;
    Array<Entry> _entries;
};

// "survival0": submit a score, then the own rank, then the page of ranks around it.
class ScoreBoardClient final : public BoardClient {
public:
    static constexpr i32 stateGettingRank = 2, stateGettingRanks = 3;

    // Registers a non-empty name and resets the client with its id.
    explicit ScoreBoardClient(const char* board_name);

    void submit_value(i32 value) override { submit_survival(value); }
    void submit_survival(i32 score);
    void request_ranks(u32 count) override;

    // Idle, no flags, no request, rank 0, no entries; board id -1 keeps the current one.
    void reset(i32 board_id = InvalidIndex);

    void on_score_submitted(u32 request) override;
    void on_self_rank(u32 request, ScoreBoard::RankEntry entry) override;
    void on_ranks(u32 request, const ScoreBoard::RankEntry* entries, u32 count) override;
};

// "stat0": submits only; every answer ends the request.
class StatBoardClient final : public BoardClient {
public:
    static constexpr const char* BoardName = "stat0";

    StatBoardClient() = default;

    void submit_value(i32 value) override { submit_stat(value); }
    // Registers "stat0" at the first call, then submits.
    void submit_stat(i32 value);
    // No rank queries: ends any request as failed.
    void request_ranks(u32 count) override;

    // Idle, no busy or result flag, no request, rank 0, no entries (the registration stays).
    void reset() { clear(); }
    bool registered() const { return _registered; }

    void on_score_submitted(u32 request) override;

private:
    bool _registered = false;
};

// The game's two boards.
constexpr const char* SurvivalBoardName = "survival0";

// The survival client, made on first use.
ScoreBoardClient& survival_board();
// The statistics client.
StatBoardClient& stat_board();
// Submits the current profile's mission count to "stat0".
void submit_mission_stat();

// The names as the common services have long offered them.
namespace Common {
using vesk::submit_mission_stat;
using vesk::survival_board;
} // namespace Common

} // namespace tarnel::vesk
