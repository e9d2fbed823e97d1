// A scripted score-board service for the leaderboard clients: each request is answered with the
// next scripted notice, delivered at the next update, and every request is recorded as a line.
#pragma once
#include "Vesk/online/vesk_Leaderboard.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

// In its own namespace: the tests that use it bring it in with a using-directive.
namespace tarnel::test::boards {

// A notice the service sends; Own: about the request it answers, else about that handle.
struct Notice {
    enum Kind { Submitted, Failed, BoardFailed, ServiceFailed, SelfRank, Ranks };
    Kind kind;
    i32 rank = 0;
    std::vector<vesk::ScoreBoard::RankEntry> entries = {};
    u32 handle = Own;
    static constexpr u32 Own = 0;
};

inline vesk::ScoreBoard::RankEntry entry(i32 rank, i32 score, const char* name)
{
    vesk::ScoreBoard::RankEntry e;
    e.rank = rank;
    e.score = score;
    e.flags = vesk::ScoreBoard::EntryValid;
    std::strncpy(e.name, name, sizeof(e.name) - 1);
    return e;
}

// Answers each request with the next scripted notice (or none when the script is out), delivered
// to the listeners at the next update; a request while refuse is set answers InvalidRequest.
class ScriptedService final : public vesk::LeaderboardService {
public:
    std::deque<Notice> script;
    std::vector<std::string> sent;
    std::vector<vesk::LeaderboardListener*> listeners;
    bool refuse = false;

    u32 submit_score(u32 board, i32 score) override
    {
        return request("submit " + std::to_string(board) + " " + std::to_string(score));
    }
    u32 get_rank(u32 board) override { return request("rank " + std::to_string(board)); }
    u32 get_ranks(u32 board, i32 first, i32 count) override
    {
        return request("ranks " + std::to_string(board) + " " + std::to_string(first) + " " + std::to_string(count));
    }
    void add_listener(vesk::LeaderboardListener* l) override
    {
        if (std::find(listeners.begin(), listeners.end(), l) == listeners.end())
            listeners.push_back(l);
    }
    void remove_listener(vesk::LeaderboardListener* l) override
    {
        listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
    }

    // Delivers what is due; true when something was.
    bool update()
    {
        std::vector<std::pair<u32, Notice>> due;
        due.swap(_pending);
        for (const auto& [handle, n] : due) {
            const std::vector<vesk::LeaderboardListener*> now = listeners;
            for (vesk::LeaderboardListener* l : now)
                if (std::find(listeners.begin(), listeners.end(), l) != listeners.end())
                    deliver(l, handle, n);
        }
        return !due.empty();
    }
    void run()
    {
        for (int i = 0; i < 16 && update(); ++i) {
        }
    }
    // A notice now, for any handle.
    void notify(const Notice& n)
    {
        _pending.emplace_back(n.handle, n);
        update();
    }

private:
    u32 request(const std::string& line)
    {
        sent.push_back(line);
        if (refuse)
            return vesk::ScoreBoard::InvalidRequest;
        const u32 handle = _next++;
        if (!script.empty()) {
            Notice n = script.front();
            script.pop_front();
            _pending.emplace_back(n.handle == Notice::Own ? handle : n.handle, n);
        }
        return handle;
    }
    static void deliver(vesk::LeaderboardListener* l, u32 handle, const Notice& n)
    {
        switch (n.kind) {
        case Notice::Submitted: l->on_score_submitted(handle); break;
        case Notice::Failed: l->on_request_failed(handle); break;
        case Notice::BoardFailed: l->on_board_failed(handle); break;
        case Notice::ServiceFailed: l->on_service_failed(handle); break;
        case Notice::SelfRank: l->on_self_rank(handle, entry(n.rank, 500, "me")); break;
        case Notice::Ranks: l->on_ranks(handle, n.entries.data(), u32(n.entries.size())); break;
        }
    }

    u32 _next = 100;
    std::vector<std::pair<u32, Notice>> _pending;
};

// n entries from the rank first on: scores 1000 down in steps of 10, names "p" and the rank.
inline std::vector<vesk::ScoreBoard::RankEntry> page(i32 first, u32 n)
{
    std::vector<vesk::ScoreBoard::RankEntry> out;
    for (u32 i = 0; i < n; ++i)
        out.push_back(entry(first + i32(i), 1000 - i32(i) * 10, ("p" + std::to_string(first + i32(i))).c_str()));
    return out;
}


// The scripted service in place of the store's while it lives; both clients are reset when it
// comes and when it goes, so no request of another test answers here.
struct ScopedService {
    ScriptedService service;
    ScopedService()
    {
        vesk::Common::survival_board().reset();
        vesk::stat_board().reset();
        vesk::leaderboard_service() = &service;
    }
    ~ScopedService()
    {
        vesk::Common::survival_board().reset();
        vesk::stat_board().reset();
        vesk::leaderboard_service() = &vesk::store_leaderboard_service();
    }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;
};

} // namespace tarnel::test::boards
