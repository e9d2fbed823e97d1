// The leaderboard module "ScoreBoard" (board lookups, the three request machines, their result
// handlers and the listener calls) and the achievement list "TrophySet".
#include "Vesk/online/ScoreBoardSteam.h"

#include "Core/base/Name.h"
#include "Core/base/Stopwatch.h"
#include "Core/base/Utf.h"
#include "Core/da/da_Tree.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mt/mt_StaticLockGuard.h"
#include "Platform/store/store_Platform.h"
#include "Vesk/online/_steam.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarnel::vesk {

namespace {

// The last id handed out, shared by the three kinds of machine, so that an id alone identifies a
// request. It starts at 0, which makes the first id 1.
u32 g_last_request_id = 0;

// Sets EntryValid whatever the rank: RankRequest also builds its "no rank" answer here, with rank
// -1, so the flag says that the entry was filled and not that the user is ranked.
ScoreBoard::RankEntry make_entry(i32 rank, i32 score, const char* name)
{
    ScoreBoard::RankEntry e;
    e.rank = rank;
    e.score = score;
    e.flags = ScoreBoard::EntryValid;
    core::utf8_copy_cut(name, e.name, sizeof(e.name));
    return e;
}

// Takes the id by value. Both callers set their machine idle first, so a listener may start a new
// request that takes the same machine and overwrites its _id while the notification is still
// running.
void notify_failed(u32 request)
{
    ScoreBoard::instance().notify([request](ScoreBoard::Listener* l) { l->on_request_failed(request); });
}

} // namespace

// The search of one machine's board.
class ScoreBoard::BoardLookup {
public:
    // lookupIdle stands for "not started", "cancelled" and "failed" alike; _failed tells the last
    // one apart.
    enum : u32 { lookupIdle = 0, lookupSearching = 1, lookupFound = 2 };
    // Starts the search; a failure is logged at once and reported by take_failure.
    void start(u32 board_id);
    u32 cur_phase();
    // True once after a failed search.
    bool take_failure();
    // Neither cancel nor fail clears _name, so the result handlers can still put the board's name
    // in their log lines.
    const char* name() const { return _name ? _name : ""; }
    // Of use once cur_phase() has answered lookupFound; during a search and after a cancel it is
    // 0.
    store::BoardHandle board() const { return _board; }
    void cancel();

private:
    void fail();
    void on_board_found(const store::BoardFound& result, bool io_failure);

    mt::Mutex _lock;
    const char* _name = nullptr;
    store::BoardHandle _board = 0;
    u32 _phase = lookupIdle;
    // Set by fail; cleared by take_failure, cancel and a newly issued search, so that one failed
    // search is reported once.
    bool _failed = false;
    store::CallResult<store::BoardFound, BoardLookup> _call;
};

// What the three machines share: request id, phase and board lookup.
class ScoreBoard::Request {
public:
    u32 cur_phase();
    u32 request_id() const { return _id; }
    void cancel();

protected:
    // Enters phaseWorking with a new request id and starts the lookup; answers the id.
    u32 begin(u32 board_id);
    void set_phase(u32 phase);
    // The lookup's outcome in phaseWorking: the board when found; otherwise 0 and, when
    // the lookup has failed, the machine is idle and its failure reported.
    store::BoardHandle lookup_step();
    void finish_failed();
    // The step every machine shares: once the lookup has found the board in phaseWorking, makes
    // the platform's call (make(platform, board) answers its handle, 0 when it is refused). A call
    // made enters next_phase and hands its result to on_result of the machine; a refused one is
    // logged ("<what> call failed") and ends the request as failed.
    template <class Result, class Machine, class Make>
    void call_on_board(const char* what, u32 next_phase, store::CallResult<Result, Machine>& call_result,
                       void (Machine::*on_result)(const Result&, bool), Make make);

    mt::Mutex _lock;
    // Keeps its value after the request has ended, until the next begin; the phase tells whether
    // it is still in use.
    u32 _id = 0;
    // phaseIdle marks the machine as free for the entry points. The three phases that wait for a
    // result share the value 2, so a phase has a meaning only together with the kind of its
    // machine.
    u32 _phase = phaseIdle;
    BoardLookup _lookup;
};

// Waits in phaseWorking for its board and in phaseSubmittingScore for the upload's result. In the
// second phase step does nothing; the request ends in on_uploaded.
class ScoreBoard::SubmitRequest : public ScoreBoard::Request {
public:
    u32 start(u32 board_id, i32 score);
    void step();

private:
    void on_uploaded(const store::ScoreUploaded& result, bool io_failure);
    // Kept from start, because the upload is made in a later step, once the board is known.
    i32 _score = 0;
    store::CallResult<store::ScoreUploaded, SubmitRequest> _call;
};

// Asks for the local user's entry. Having no entry is a successful answer here, while an empty
// range is a failure in RangeRequest.
class ScoreBoard::RankRequest : public ScoreBoard::Request {
public:
    u32 start(u32 board_id);
    void step();

private:
    void on_downloaded(const store::EntriesDownloaded& result, bool io_failure);
    store::CallResult<store::EntriesDownloaded, RankRequest> _call;
};

class ScoreBoard::RangeRequest : public ScoreBoard::Request {
public:
    u32 start(u32 board_id, i32 first, i32 count);
    void step();

private:
    void on_downloaded(const store::EntriesDownloaded& result, bool io_failure);
    i32 _first = 0;
    i32 _count = 0;
    // Lent to the listeners as a bare pointer by on_ranks. The next good result on this machine
    // overwrites it, so a listener has to copy what it wants to keep.
    std::vector<RankEntry> _entries;
    store::CallResult<store::EntriesDownloaded, RangeRequest> _call;
};

// The pools are separate: eight pending ranges leave submits and rank requests unaffected.
struct ScoreBoard::Machines {
    SubmitRequest submit[PoolSize];
    RankRequest rank[PoolSize];
    RangeRequest range[PoolSize];
};

ScoreBoard::Machines& ScoreBoard::machines()
{
    // Static storage keeps each machine at one address, which matters because the call results are
    // given pointers to the machines and their lookups.
    static Machines m;
    return m;
}

// Three fields of 4 bytes and the 36-byte name, 12 + 36 = 48, with no padding. A new field or
// another name size stops the build here.
static_assert(sizeof(ScoreBoard::RankEntry) == 48, "a rank entry is 48 bytes");

// ---------------------------------------------------------------------------------------------
// Board lookup

void ScoreBoard::BoardLookup::start(u32 board_id)
{
    // Clears what an earlier search left, so that a failure flag seen later belongs to this
    // search.
    cancel();
    const char* name = steam::board_name(board_id);
    if (name == nullptr) {
        log::error("steam", "unknown scoreboard-id %08X \n", board_id);
        fail();
        return;
    }
    store::Platform* p = steam::platform();
    // A missing platform gives handle 0 and so takes the same path as a refused call.
    const store::CallHandle call =
        p ? p->find_or_create_board(name, store::SortMethod::descending, store::DisplayType::numeric) : 0;
    if (call == 0) {
        log::error("steam", "FindOrCreateLeaderboard call failed\n");
        fail();
        return;
    }
    mt::ScopedLock guard(_lock);
    _name = name;
    _board = 0;
    // The phase is in place before the handler is attached, since on_board_found asserts
    // lookupSearching.
    _phase = lookupSearching;
    _failed = false;
    _call.set(*p, call, this, &BoardLookup::on_board_found);
}

// Only records the failure, as the lookup has no request id to report. It takes the lock itself,
// and its callers hold no guard on _lock when they call it.
void ScoreBoard::BoardLookup::fail()
{
    mt::ScopedLock guard(_lock);
    _phase = lookupIdle;
    _failed = true;
}

u32 ScoreBoard::BoardLookup::cur_phase()
{
    mt::ScopedLock guard(_lock);
    return _phase;
}

// Reads and clears the flag under one lock, so a failure cannot be taken twice.
bool ScoreBoard::BoardLookup::take_failure()
{
    mt::ScopedLock guard(_lock);
    const bool failed = _failed;
    _failed = false;
    return failed;
}

void ScoreBoard::BoardLookup::cancel()
{
    // The pending call is dropped before the state is reset, so that its result does not set the
    // phase back to lookupFound afterwards.
    _call.cancel();
    mt::ScopedLock guard(_lock);
    _phase = lookupIdle;
    _failed = false;
    _board = 0;
}

void ScoreBoard::BoardLookup::on_board_found(const store::BoardFound& result, bool io_failure)
{
    // An I/O failure outweighs the found flag: a result with found set and io_failure true is
    // logged as an I/O failure and ends in fail().
    if (result.found && !io_failure) {
        mt::ScopedLock guard(_lock);
        TARNEL_ASSERT_MSG(_phase == lookupSearching, "cur_phase() == phaseWorking");
        _board = result.board;
        _phase = lookupFound;
        return;
    }
    if (io_failure)
        log::error("steam", "failed to get leaderboard \"%s (I/O failure)\"\n", name());
    else
        log::error("steam", "leaderboard \"%s\" not found\n", name());
    // The machine owning the lookup reports it with its own request id at its next step.
    fail();
}

// ---------------------------------------------------------------------------------------------
// Machines

u32 ScoreBoard::Request::cur_phase()
{
    mt::ScopedLock guard(_lock);
    return _phase;
}

void ScoreBoard::Request::set_phase(u32 phase)
{
    mt::ScopedLock guard(_lock);
    _phase = phase;
}

// Needs an idle machine, which the entry points pick. A search that fails at once still yields an
// id: the lookup goes idle with its flag set and the machine stays in phaseWorking until its next
// step reports it. The caller therefore has the id before on_request_failed arrives.
u32 ScoreBoard::Request::begin(u32 board_id)
{
    {
        mt::ScopedLock guard(_lock);
        TARNEL_ASSERT_MSG(_phase == phaseIdle, "cur_phase() == phaseIdle");
        _phase = phaseWorking;
        _id = ScoreBoard::next_request_id();
    }
    _lookup.start(board_id);
    return _id;
}

// Polls the lookup once. While the search runs it answers 0 and leaves the machine in
// phaseWorking, so the next update asks again.
store::BoardHandle ScoreBoard::Request::lookup_step()
{
    const u32 lookup = _lookup.cur_phase();
    if (lookup == BoardLookup::lookupFound)
        return _lookup.board();
    if (lookup == BoardLookup::lookupIdle) {
        // Idle before the notification, so that a listener can start its next request on this
        // machine.
        set_phase(phaseIdle);
        // A lookup that is idle without a failure, as after a cancel, ends the request here with
        // no listener call.
        if (_lookup.take_failure())
            notify_failed(_id);
    }
    return 0;
}

// Ends requests that fail after the board was found; a failed lookup ends in lookup_step instead.
void ScoreBoard::Request::finish_failed()
{
    set_phase(phaseIdle);
    notify_failed(_id);
}

void ScoreBoard::Request::cancel()
{
    _lookup.cancel();
    set_phase(phaseIdle);
}

template <class Result, class Machine, class Make>
void ScoreBoard::Request::call_on_board(const char* what, u32 next_phase,
                                        store::CallResult<Result, Machine>& call_result,
                                        void (Machine::*on_result)(const Result&, bool), Make make)
{
    // A machine waiting for its result is not idle, so _update keeps stepping it. This check stops
    // the platform's call from being made a second time.
    if (cur_phase() != phaseWorking)
        return;
    const store::BoardHandle board = lookup_step();
    // Either the search is still running or lookup_step has already ended the request; both leave
    // nothing to do here.
    if (board == 0)
        return;
    store::Platform* p = steam::platform();
    const store::CallHandle call = p ? make(*p, board) : 0;
    if (call == 0) {
        log::error("steam", "%s call failed\n", what);
        finish_failed();
        return;
    }
    // Set before the handler is attached, because the handlers assert this phase when they
    // succeed.
    set_phase(next_phase);
    // The cast holds because each step passes a handler of its own class, so Machine is the actual
    // type of this object.
    call_result.set(*p, call, static_cast<Machine*>(this), on_result);
}

u32 ScoreBoard::SubmitRequest::start(u32 board_id, i32 score)
{
    _score = score;
    return begin(board_id);
}

void ScoreBoard::SubmitRequest::step()
{
    call_on_board("UploadLeaderboardScore", phaseSubmittingScore, _call, &SubmitRequest::on_uploaded,
                  [this](store::Platform& p, store::BoardHandle board) {
                      // With keep_best a better score already on the board stays, so
                      // on_score_submitted means that the upload was accepted, not that the board
                      // now shows this score.
                      return p.upload_score(board, store::UploadMethod::keep_best, _score);
                  });
}

void ScoreBoard::SubmitRequest::on_uploaded(const store::ScoreUploaded& result, bool io_failure)
{
    if (result.success && !io_failure) {
        log::note_verbose("steam", "submitted score (%u) to leaderboard \"%s\" for user \"%s\"\n", u32(_score),
                          _lookup.name(), steam::user_name());
        TARNEL_ASSERT_MSG(cur_phase() == phaseSubmittingScore, "cur_phase() == phaseSubmittingScore");
        set_phase(phaseIdle);
        // Copied, since the machine is already idle and a listener that starts a new request may
        // change _id before the remaining listeners are called.
        const u32 id = _id;
        ScoreBoard::instance().notify([id](Listener* l) { l->on_score_submitted(id); });
        return;
    }
    if (io_failure)
        log::error("steam", "failed to submit score to leaderboard \"%s\" (I/O failure)\n", _lookup.name());
    else
        log::error("steam", "failed to submit score to leaderboard \"%s\"\n", _lookup.name());
    finish_failed();
}

u32 ScoreBoard::RankRequest::start(u32 board_id)
{
    return begin(board_id);
}

void ScoreBoard::RankRequest::step()
{
    call_on_board("DownloadLeaderboardEntries", phaseGettingRank, _call, &RankRequest::on_downloaded,
                  [](store::Platform& p, store::BoardHandle board) {
                      // The range 0 to 0 around the user covers the user's own entry alone.
                      return p.download_entries(board, store::DataRequest::around_user, 0, 0);
                  });
}

void ScoreBoard::RankRequest::on_downloaded(const store::EntriesDownloaded& result, bool io_failure)
{
    const u32 id = _id;
    if (io_failure) {
        // With or without entries the answer cannot be trusted: a failure, never "no rank".
        log::error("steam", "failed to get self-rank from leaderboard \"%s\" (I/O failure)\n", _lookup.name());
        finish_failed();
        return;
    }
    if (result.count > 0) {
        TARNEL_ASSERT_MSG(cur_phase() == phaseGettingRank, "cur_phase() == phaseGettingRank");
        store::Entry e;
        store::Platform* p = steam::platform();
        // An entry was announced but cannot be read. That is a failure, because rank -1 would tell
        // the listeners that the user has no rank.
        if (p == nullptr || !p->downloaded_entry(result.entries, 0, &e)) {
            finish_failed();
            return;
        }
        const RankEntry entry = make_entry(e.global_rank, e.score, steam::user_name());
        log::note_verbose("steam", "got self-rank (%u) from leaderboard \"%s\" for user \"%s\"\n", u32(entry.rank),
                          _lookup.name(), entry.name);
        set_phase(phaseIdle);
        ScoreBoard::instance().notify([id, entry](Listener* l) { l->on_self_rank(id, entry); });
        return;
    }
    // The call worked and returned no entry: listeners get rank -1 and score 0 through
    // on_self_rank, not on_request_failed.
    const RankEntry entry = make_entry(-1, 0, steam::user_name());
    log::note_verbose("steam", "no rank on leaderboard \"%s\" for \"%s\"\n", _lookup.name(), entry.name);
    set_phase(phaseIdle);
    ScoreBoard::instance().notify([id, entry](Listener* l) { l->on_self_rank(id, entry); });
}

u32 ScoreBoard::RangeRequest::start(u32 board_id, i32 first, i32 count)
{
    _first = first;
    _count = count;
    return begin(board_id);
}

void ScoreBoard::RangeRequest::step()
{
    call_on_board("DownloadLeaderboardEntries", phaseGettingRanks, _call, &RangeRequest::on_downloaded,
                  [this](store::Platform& p, store::BoardHandle board) {
                      // The last rank is inclusive: first 1 and count 10 give 10. The sum is made
                      // in 64 bits and capped, so first 2147483647 with count 10 gives 2147483647
                      // and does not overflow.
                      const i64 last = std::min<i64>(i64(_first) + i64(_count) - 1, 0x7FFFFFFF);
                      return p.download_entries(board, store::DataRequest::global, _first, i32(last));
                  });
}

void ScoreBoard::RangeRequest::on_downloaded(const store::EntriesDownloaded& result, bool io_failure)
{
    // When both conditions hold, both lines are logged, but the request still ends in one failure
    // call.
    if (result.count <= 0 || io_failure) {
        if (result.count <= 0)
            log::error("steam", "failed to get self-rank from leaderboard \"%s\"\n", _lookup.name());
        if (io_failure)
            log::error("steam", "failed to get self-rank from leaderboard \"%s\" (I/O failure)\n", _lookup.name());
        finish_failed();
        return;
    }
    TARNEL_ASSERT_MSG(cur_phase() == phaseGettingRanks, "cur_phase() == phaseGettingRanks");
    // No more entries than were asked for, whatever the platform says it has.
    u32 n = u32(result.count);
    n = std::min(n, MaxRangeEntries);
    // With 20000 entries reported, a request for 50 reads 50 and one for 15000 reads 10000. A
    // _count of 0 or less sets no limit of its own, leaving MaxRangeEntries.
    if (_count > 0)
        n = std::min(n, u32(_count));
    // Overwrites every entry, so one that cannot be read below shows rank -1 and an empty name,
    // not data from an earlier request.
    _entries.assign(n, RankEntry{});
    store::Platform* p = steam::platform();
    for (u32 i = 0; i < n; ++i) {
        store::Entry e;
        RankEntry& out = _entries[i];
        // An unreadable entry keeps its place with flags 0, so the indices still match the
        // platform's and the rest of the range is delivered. Listeners have to check EntryValid on
        // each entry.
        if (p == nullptr || !p->downloaded_entry(result.entries, i32(i), &e)) {
            out.flags = 0;
            continue;
        }
        out = make_entry(e.global_rank, e.score, p->friend_persona_name(e.user));
        log::note_verbose("steam", "got rank (%u) from leaderboard \"%s\" for user \"%s\"\n", u32(out.rank),
                          _lookup.name(), out.name);
    }
    set_phase(phaseIdle);
    const u32 id = _id;
    // Stays valid through the notification: a listener may start a new range on this machine, but
    // _entries changes only when that request's result comes in.
    const RankEntry* entries = _entries.data();
    ScoreBoard::instance().notify([id, entries, n](Listener* l) { l->on_ranks(id, entries, n); });
}

// ---------------------------------------------------------------------------------------------
// Module

ScoreBoard& ScoreBoard::instance()
{
    mt::StaticLockGuard guard;
    static ScoreBoard module;
    return module;
}

bool ScoreBoard::initialize(const da::Node* node)
{
    (void)node;
    // Results keep coming while the game clock is frozen (a paused results screen).
    updatable().runs_while_frozen = 1;
    // Without updates neither the platform's callbacks nor the machines' steps would run, and
    // started requests would stay pending.
    updatable().set_enabled(true);
    return true;
}

// From 0xFFFFFFFE the count steps to InvalidRequest, wraps to 0, and answers 1; both reserved
// values are passed over in the loop.
u32 ScoreBoard::next_request_id()
{
    do
        ++g_last_request_id;
    while (g_last_request_id == 0 || g_last_request_id == InvalidRequest);
    return g_last_request_id;
}

void ScoreBoard::set_last_request_id(u32 id)
{
    g_last_request_id = id;
}

void ScoreBoard::reset_for_tests()
{
    for (u32 i = 0; i < PoolSize; ++i) {
        machines().submit[i].cancel();
        machines().rank[i].cancel();
        machines().range[i].cancel();
    }
    _listeners.entries.clear();
    _listeners.pending.clear();
}

// Callbacks run before the steps, so a board found in this update is used in the same update. The
// machines are stepped even without a platform, which lets their requests end as failed instead of
// hanging.
void ScoreBoard::_update(float milliseconds)
{
    (void)milliseconds;
    core::Stopwatch total;
    total.start();
    core::Stopwatch callbacks;
    callbacks.start();
    if (store::Platform* p = steam::platform())
        p->run_callbacks();
    if (callbacks.elapsed_now_ms() > 1.0f)
        log::warning("ScoreBoard", "SteamAPI_RunCallbacks update duration : %.1fms\n",
                     double(callbacks.elapsed_now_ms()));
    for (SubmitRequest& m : machines().submit)
        if (m.cur_phase() != phaseIdle)
            m.step();
    for (RankRequest& m : machines().rank)
        if (m.cur_phase() != phaseIdle)
            m.step();
    for (RangeRequest& m : machines().range)
        if (m.cur_phase() != phaseIdle)
            m.step();
    // The total includes the callbacks, so a slow callback pass logs both warnings.
    if (total.elapsed_now_ms() > 1.0f)
        log::warning("ScoreBoard", "ScoreBoard::_update duration : %.1fms\n", double(total.elapsed_now_ms()));
}

u32 ScoreBoard::submit_score(u32 board_id, i32 score, const char* text)
{
    (void)text;
    if (!steam::is_inited()) {
        log::warning("steam.ScoreBoard", "Steam not inited, aborting submit_score\n");
        return InvalidRequest;
    }
    if (board_id == 0) {
        log::warning("steam.ScoreBoard", "invalid board_id (%08X), aborting submit_score\n", board_id);
        return InvalidRequest;
    }
    // Takes the first idle machine. A full pool refuses the request without queueing or logging
    // it, so the caller has to try again later.
    for (SubmitRequest& m : machines().submit)
        if (m.cur_phase() == phaseIdle)
            return m.start(board_id, score);
    return InvalidRequest;
}

// Board id 0 is not refused here as it is in submit_score: the request starts, its lookup finds no
// name, and the next update reports the failure.
u32 ScoreBoard::get_rank(u32 board_id)
{
    if (!steam::is_inited())
        return InvalidRequest;
    for (RankRequest& m : machines().rank)
        if (m.cur_phase() == phaseIdle)
            return m.start(board_id);
    return InvalidRequest;
}

// A count above MaxRangeEntries is accepted; the limit is applied when the result is read.
u32 ScoreBoard::get_ranks(u32 board_id, i32 first, i32 count)
{
    if (!steam::is_inited())
        return InvalidRequest;
    for (RangeRequest& m : machines().range)
        if (m.cur_phase() == phaseIdle)
            return m.start(board_id, first, count);
    return InvalidRequest;
}

// ---------------------------------------------------------------------------------------------
// TrophySet

TrophySet& TrophySet::instance()
{
    mt::StaticLockGuard guard;
    static TrophySet module;
    return module;
}

bool TrophySet::initialize(const da::Node* node)
{
    // A missing configuration is no error and adds no names.
    if (node == nullptr)
        return true;
    for (u32 i = 0; i < node->child_count(); ++i) {
        const da::Node* c = node->child(i);
        if (std::strcmp(c->name(), "trophy") != 0)
            continue;
        const da::Attribute* a = c->find_attribute("name");
        if (a == nullptr)
            continue;
        if (a->type() != da::typeString || a->value.text == nullptr) {
            log::warning("TrophySet", "trophy \"name\" is no text, ignoring it\n");
            continue;
        }
        // The answer is not needed: a refused name has been logged, and the names after it are
        // still read.
        add(a->value.text);
    }
    return true;
}

bool TrophySet::add(const char* name)
{
    return add_with_key(core::hash_string(name ? name : ""), name);
}

bool TrophySet::add_with_key(u32 key, const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    // 63 bytes and the terminator fill the 64-byte buffer exactly; a name of 64 bytes is refused.
    if (length > MaxName) {
        // A cut name would never match the store's.
        log::warning("TrophySet", "trophy name of %u bytes (at most %u), ignoring it\n", u32(length), MaxName);
        return false;
    }
    if (key == 0) {
        // Key 0 marks a free entry: the name could never be found again.
        log::warning("TrophySet", "trophy \"%s\" hashes to 0, ignoring it\n", name ? name : "");
        return false;
    }
    Trophy* t = _table.insert(key);
    if (t == nullptr) {
        log::warning("TrophySet", "trophy table full (%u), ignoring \"%s\"\n", Capacity, name);
        return false;
    }
    // The copy below brings no terminator, and a key added before gets its old entry back, so the
    // zeros both end the text and remove what was left of a longer name.
    std::memset(t->name, 0, sizeof(t->name));
    if (length)
        std::memcpy(t->name, name, length);
    return true;
}

const char* TrophySet::find(const char* name) const
{
    const u32 key = core::hash_string(name ? name : "");
    // A key of 0 is answered without a search, because it marks free entries and add_with_key
    // stores nothing under it.
    const auto* b = key != 0 ? _table.find(key) : nullptr;
    return b ? b->value.name : nullptr;
}

} // namespace tarnel::vesk
