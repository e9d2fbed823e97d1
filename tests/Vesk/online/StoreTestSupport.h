// What the online-service tests share: a scripted store platform, a listener that records its
// calls, a log recorder session and temporary data folders.
#pragma once
#include "Core/io_TestSupport.h"
#include "Core/LogRecorder.h"
#include "Core/RecordedLog.h"
#include "Core/log/Log.h"
#include "Platform/store/store_Platform.h"
#include "Vesk/online/ScoreBoardSteam.h"
#include "Vesk/online/_steam.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarnel::test {

// The log as the tests read it: every line recorded at the highest verbosity (the test program
// puts the verbosity back after each suite).
inline void open_verbose_recorded_log()
{
    // Set before the session opens, because the tests cause errors and warnings on purpose and
    // read them from the recorder.
    log::set_trace_on_error(false);
    log::set_trace_on_warning(false);
    log::set_verbosity(5);
    open_recorded_log();
}

// Lines of the level ('i', 'W', 'E', 'p') whose text is exactly text.
inline u32 count_lines(char level, const std::string& text)
{
    u32 n = 0;
    for (const LogLine& l : RecordingOutput::lines())
        if (l.level == level && l.text == text)
            ++n;
    return n;
}

// Counts by level alone, whatever the text. The tests use it mainly to show that no warning or
// error was written.
inline u32 count_level(char level)
{
    u32 n = 0;
    for (const LogLine& l : RecordingOutput::lines())
        if (l.level == level)
            ++n;
    return n;
}

// Meant for failure messages. No line break is added between entries, because the logged texts
// bring their own, as the expected strings in the tests show.
inline std::string all_lines()
{
    std::string s;
    for (const LogLine& l : RecordingOutput::lines())
        s += std::string(1, l.level) + " " + l.channel + "> " + l.text;
    return s;
}

// A store platform whose answers the test writes: each call is recorded, its result posted for
// the next run_callbacks (or held until release when hold is set).
class ScriptedStore final : public store::Platform {
public:
    // With zero_handle the call itself fails and no result ever follows. The other three return a
    // handle and post a result: not_found carries found = false and board 0, and io_failure
    // carries the same plus the I/O flag.
    enum class Find { found, not_found, io_failure, zero_handle };
    // io_failure leaves success true in the posted result and sets only the I/O flag, so code that
    // looks at success alone would take it for a finished upload. failed is the opposite: success
    // false, no flag.
    enum class Upload { ok, failed, io_failure, zero_handle };
    // io_failure does not remove the entries: the posted result still has their full count, which
    // lets a test combine a failed transfer with entries that could be read.
    struct Download {
        bool zero_handle = false;
        bool io_failure = false;
        std::vector<store::Entry> entries;
        // Zero-based positions in entries, not ranks. They still count towards the announced
        // number, so a reader meets the refusal only when it asks for that index.
        std::set<i32> unreadable; // indices downloaded_entry refuses
    };

    bool start_ok = true;
    bool logged = true;
    std::string persona = "Pilot";
    i32 build = 7101;
    std::vector<std::pair<std::string, bool>> achievements;
    // A user missing here gets an empty name from friend_persona_name, not null.
    std::map<store::UserId, std::string> names;
    Find find = Find::found;
    Upload upload = Upload::ok;
    Download self;  // around-user downloads
    Download range; // global downloads
    bool hold = false;
    std::vector<std::string> calls;

    bool init() override { return start_ok; }
    bool logged_on() override { return logged; }
    const char* persona_name() override { return persona.c_str(); }
    i32 build_id() override { return build; }
    u32 achievement_count() override { return u32(achievements.size()); }
    const char* achievement_name(u32 i) override
    {
        return i < achievements.size() ? achievements[i].first.c_str() : "";
    }
    bool achievement_state(const char* name, bool* unlocked) override
    {
        // An unknown name returns false and leaves *unlocked as it was.
        for (const auto& a : achievements)
            if (a.first == name) {
                *unlocked = a.second;
                return true;
            }
        return false;
    }
    store::CallHandle find_or_create_board(const char* name, store::SortMethod sort,
                                           store::DisplayType display) override
    {
        // Recorded before the zero_handle check, so a refused call appears in calls as well. Sort
        // and display are written as their numeric values, as in "find survival0 2 1".
        calls.push_back("find " + std::string(name) + " " + std::to_string(i32(sort)) + " " +
                        std::to_string(i32(display)));
        if (find == Find::zero_handle)
            return 0;
        const store::CallHandle h = next_call_handle();
        store::BoardFound r;
        r.found = find == Find::found;
        r.board = r.found ? 0xB0A4D : 0;
        // The handle and the result are copied, since the function may run long after this call
        // has returned. find is read through this at that moment, so for a held search the I/O
        // flag follows the setting at release, while found was fixed at the call.
        queue([=, this] { post(h, r, find == Find::io_failure); });
        return h;
    }
    store::CallHandle upload_score(store::BoardHandle board, store::UploadMethod method, i32 score) override
    {
        calls.push_back("upload " + std::to_string(board) + " " + std::to_string(i32(method)) + " " +
                        std::to_string(score));
        if (upload == Upload::zero_handle)
            return 0;
        const store::CallHandle h = next_call_handle();
        store::ScoreUploaded r;
        r.success = upload != Upload::failed;
        r.board = board;
        r.score = score;
        queue([=, this] { post(h, r, upload == Upload::io_failure); });
        return h;
    }
    store::CallHandle download_entries(store::BoardHandle board, store::DataRequest request, i32 first,
                                       i32 last) override
    {
        calls.push_back("download " + std::to_string(i32(request)) + " " + std::to_string(first) + " " +
                        std::to_string(last));
        // Any request that is not around_user is answered from range. first and last are recorded
        // but do not select entries: the result covers the whole scripted list.
        const Download& d = request == store::DataRequest::around_user ? self : range;
        if (d.zero_handle)
            return 0;
        const store::CallHandle h = next_call_handle();
        store::EntriesDownloaded r;
        r.board = board;
        // 1 stands for the self script and 2 for the range script; downloaded_entry uses the
        // number to pick the list again.
        r.entries = request == store::DataRequest::around_user ? 1 : 2;
        r.count = i32(d.entries.size());
        // Copied now, so a held download keeps the flag it had at the call, and the lambda does
        // not have to capture the whole script.
        const bool io = d.io_failure;
        queue([=, this] { post(h, r, io); });
        return h;
    }
    bool downloaded_entry(store::EntriesHandle entries, i32 index, store::Entry* out) override
    {
        // Entries are read from the script at this moment and not from a copy made at the
        // download, so a test must leave them unchanged until the request has ended.
        const Download& d = entries == 1 ? self : range;
        if (index < 0 || size_t(index) >= d.entries.size() || d.unreadable.count(index))
            return false;
        *out = d.entries[size_t(index)];
        return true;
    }
    const char* friend_persona_name(store::UserId user) override
    {
        const auto it = names.find(user);
        return it != names.end() ? it->second.c_str() : "";
    }

    // Posts the held results.
    void release()
    {
        // Results are posted in the order the calls were made. hold is not changed here, so calls
        // made later are held again unless the test clears it first.
        for (auto& f : _held)
            f();
        _held.clear();
    }

private:
    template <class F>
    void queue(F f)
    {
        // hold is checked once, when the call is made. Clearing it later affects new calls only;
        // results already in _held wait for release().
        if (hold)
            _held.push_back(f);
        else
            f();
    }
    std::vector<std::function<void()>> _held;
};

// Records every listener call as a line: "submitted 5", "failed 5", "self 5 rank score flags name",
// "ranks 5 n: rank score flags name; ...".
class RecordingListener final : public vesk::ScoreBoard::Listener {
public:
    std::vector<std::string> heard;

    void on_score_submitted(u32 request) override { heard.push_back("submitted " + std::to_string(request)); }
    void on_request_failed(u32 request) override { heard.push_back("failed " + std::to_string(request)); }
    void on_self_rank(u32 request, vesk::ScoreBoard::RankEntry e) override
    {
        heard.push_back("self " + std::to_string(request) + " " + text(e));
    }
    void on_ranks(u32 request, const vesk::ScoreBoard::RankEntry* entries, u32 count) override
    {
        // The entries are turned into text during the call, so nothing refers to the caller's
        // array afterwards. Two entries would read "ranks 5 2: 1 5000 1 A; 2 4000 1 B;".
        std::string s = "ranks " + std::to_string(request) + " " + std::to_string(count) + ":";
        for (u32 i = 0; i < count; ++i)
            s += " " + text(entries[i]) + ";";
        heard.push_back(s);
    }
    static std::string text(const vesk::ScoreBoard::RankEntry& e)
    {
        // The name comes last because it may contain spaces or be empty. An entry that could not
        // be read gives "-1 0 0 " with a trailing space, which shows up as "-1 0 0 ;" in a ranks
        // line.
        return std::to_string(e.rank) + " " + std::to_string(e.score) + " " + std::to_string(e.flags) + " " + e.name;
    }
};

} // namespace tarnel::test
