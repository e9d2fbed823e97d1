// The game's online services on the store platform: the leaderboard module "ScoreBoard" and the
// achievement list "TrophySet".
//
// Contract (ScoreBoard): three kinds of asynchronous request (submit a score, the local user's own
// rank, a range of ranks), each carried by one of PoolSize machines of its kind. A machine looks
// its board up by the registered name (steam::register_board), creating it on the platform when
// missing, then makes its platform call; results arrive inside the module's update, the only place
// where listeners are called, never inside submit_score, get_rank or get_ranks. Every request that
// started ends in exactly one listener call with its own request id: on_score_submitted,
// on_self_rank or on_ranks on success, on_request_failed on any failure (unknown board, failed
// search, refused call, failed or unreadable result). An entry point answers InvalidRequest when it
// started nothing (store not started, all machines of the kind busy, board id 0 for a submit).
// Request ids are a program-wide count that skips 0 and InvalidRequest. Persona names reach the
// entries cut at 35 bytes on a character boundary. Main thread only; each machine and lookup
// guards its phase with its own lock.
//
// Contract (TrophySet): the achievement names of the module's configuration ("trophy" children
// with a "name"), in a table of Capacity entries keyed by the name's hash (home slot: the low
// bits, probing once around). A name of 64 bytes or more, a name whose hash is 0 and a name that
// finds the table full are refused with a log line; the same name twice is one entry.
#pragma once
#include "Core/base/FixedHashTab.h"
#include "Core/base/ListenerList.h"
#include "Core/base/Mutex.h"
#include "Core/base/Types.h"
#include "Core/app/g_Module.h"

namespace tarnel::vesk {

class ScoreBoard final : public Module {
public:
    static constexpr u32 InvalidRequest = 0xFFFFFFFFu;
    static constexpr u32 PoolSize = 8;
    // At most this many entries of one range are read.
    static constexpr u32 MaxRangeEntries = 10000;
    static constexpr u32 EntryValid = 0x1;

    enum Phase : u32 {
        phaseIdle = 0,
        phaseWorking = 1,
        phaseSubmittingScore = 2,
        phaseGettingRank = 2,
        phaseGettingRanks = 2,
    };

    struct RankEntry {
        i32 rank = -1; // -1: the user has no rank
        i32 score = 0;
        u32 flags = 0; // EntryValid
        char name[36] = {};
    };

    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void on_score_submitted(u32 request) { (void)request; }
        virtual void on_request_failed(u32 request) { (void)request; }
        virtual void on_self_rank(u32 request, RankEntry entry)
        {
            (void)request;
            (void)entry;
        }
        virtual void on_ranks(u32 request, const RankEntry* entries, u32 count)
        {
            (void)request;
            (void)entries;
            (void)count;
        }
    };

    static ScoreBoard& instance();

    const char* name() const override { return "ScoreBoard"; }
    bool initialize(const da::Node* node) override;
    bool uninitialize() override { return true; }
    void update(float milliseconds) override { _update(milliseconds); }
    void _update(float milliseconds);

    // The request id, or InvalidRequest. The text is not used.
    u32 submit_score(u32 board_id, i32 score, const char* text);
    u32 get_rank(u32 board_id);
    u32 get_ranks(u32 board_id, i32 first, i32 count);

    core::ListenerList<Listener>& listeners() { return _listeners; }

    // The next request id (program-wide).
    static u32 next_request_id();
    // Tests: where the request count stands, and every machine back to idle.
    static void set_last_request_id(u32 id);
    void reset_for_tests();

    // Calls fn(listener) for every listener.
    template <typename Fn>
    void notify(Fn&& fn)
    {
        _listeners.for_each(fn);
    }

private:
    // The request machines and their board lookups (ScoreBoardSteam.cpp: they hold the store
    // platform's call results), PoolSize of each kind, one set for the one module.
    class BoardLookup;
    class Request;
    class SubmitRequest;
    class RankRequest;
    class RangeRequest;
    struct Machines;
    static Machines& machines();

    core::ListenerList<Listener> _listeners;
};

class TrophySet final : public Module {
public:
    static constexpr u32 Capacity = 128;
    static constexpr u32 MaxName = 63;

    struct Trophy {
        char name[64];
    };

    static TrophySet& instance();

    const char* name() const override { return "TrophySet"; }
    bool initialize(const da::Node* node) override;
    bool uninitialize() override { return true; }

    // Stores the name under its hash; false (logged) when it is refused.
    bool add(const char* name);
    // The same under a key the caller computed (tests).
    bool add_with_key(u32 key, const char* name);
    u32 count() const { return _table.count(); }
    // The name kept under the name's key, or null.
    const char* find(const char* name) const;
    void clear() { _table.clear(); }

private:
    FixedHashTab<Trophy, Capacity> _table;
};

} // namespace tarnel::vesk
