// The end of a run (booked once: a second end while ended does nothing) and the results screen.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/base/Name.h"
#include "Core/base/StringUtil.h"
#include "Core/log/Log.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Quarn/quarn_Game.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_PostEffect.h"
#include "Vesk/behaviours/vesk_Behaviours.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/online/vesk_Leaderboard.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cmath>

namespace tarnel::vesk {

using ui::GameUI;

namespace {

void set_style(const char* style) { GameUI::set_next_tag(core::hash_string(style)); }

const char* grouped(i64 value, char* buffer) { return core::StringUtil::format_grouped(value, '\'', buffer); }

// A won run's progress: the tutorial done, or the campaign level complete, no longer new, and the
// levels around it on the world map unlocked.
void book_progress(GameMode mode)
{
    if (mode == GameMode::Tutorial)
        Common::clear_needs_tutorial();
    if (mode == GameMode::Campaign) {
        SaveData::Coord c;
        Common::current_level_coord(c);
        Common::clear_level_new_at(c.col, c.row);
        Common::set_level_complete_at(c.col, c.row);
        static const i32 around[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
        for (const auto& d : around)
            if (Common::level_at(c.col + d[0], c.row + d[1]) >= 0)
                Common::unlock_level_at(c.col + d[0], c.row + d[1]);
    }
}

} // namespace

void MissionStage::add_collected_item(u32 type, u32 count)
{
    LevelResults& r = _overlay.results;
    if (type >= 2000) {
        for (u32 i = 0; i < r.item_count; ++i)
            if (r.item_type[i] == type) {
                r.item_amount[i] += count;
                return;
            }
    }
    if (r.item_count >= MaxItems)
        return;
    r.item_type[r.item_count] = type;
    r.item_amount[r.item_count] = count;
    ++r.item_count;
}

void MissionStage::build_result_lines()
{
    LevelResults& r = _overlay.results;
    char g[64];
    r.ui_line_cnt = 0;
    ResultLine& energy = r.ui_line[r.ui_line_cnt++];
    energy.name.format("Energy");
    energy.value.format("%s", grouped(i64(r.energy), g));
    energy.icon = ShortName("icon-energy");
    // Chips, then materials; the list holds 16 lines, so a sixteenth item is left off (it stays
    // booked in the profile).
    for (u32 pass = 0; pass < 2; ++pass) {
        for (u32 i = 0; i < r.item_count && i < MaxItems; ++i) {
            const u32 t = r.item_type[i];
            const bool chip = t >= 1000 && t < 2000;
            if ((pass == 0 && !chip) || (pass == 1 && t < 2000))
                continue;
            if (!(r.ui_line_cnt < MaxResultLines)) {
                log::error("vesk", "assertion failed: _level_results.ui_line_cnt < "
                                   "(sizeof(_level_results.ui_line)/sizeof(_level_results.ui_line[0]))\n");
                return;
            }
            ResultLine& line = r.ui_line[r.ui_line_cnt++];
            const char* name = Common::item_name(i32(t));
            line.name.format("%.59s", name != nullptr ? name : "");
            if (chip) {
                line.value.clear();
                line.icon = ShortName("icon-chip");
            } else {
                line.value.format("x%u", r.item_amount[i]);
                line.icon = ShortName("icon-material");
            }
        }
    }
}

void MissionStage::log_end(i32 result)
{
    char g[64];
    if (result != ResultSuccess) {
        const char* why = "Ship Destroyed";
        if (result == ResultAbort)
            why = "Abort";
        else if (_player_ctrl != game::InvalidHandle && std::floor(FlyCtrlPart::fuel(_player_ctrl)) <= 0.0f)
            why = "Fuel Depleted";
        mission_log(_mission_time, "mission failed : %s", why);
    }
    if (result == ResultSuccess)
        mission_log(_mission_time, "survived to the end");
    else
        mission_log(_mission_time, "survived %s meters", grouped(i64(_overlay.results.distance), g));
    mission_log(_mission_time, "difficulty : %s", difficulty_level(_app.difficulty()).display_name.c_str());
    mission_log(_mission_time, "score      : %s", grouped(i64(_overlay.results.score), g));
}

void MissionStage::end_mission(i32 result)
{
    // A run is booked once.
    if (_state.any(Ended))
        return;
    ++_rules.end_count;
    const GameMode mode = _app.mode();
    const bool success = result == ResultSuccess;
    // The run stops: the shared layer finished, the flight control suspended.
    _rules.flags.assign(Succeeded, success);
    _state.set(Ended);
    _state.clear(Running);
    quarn::game().set_finished();
    FlyCtrlPart::set_suspended(_player_ctrl, true);
    if (success)
        book_progress(mode);
    // The trigger let go, the behaviours stopped.
    if (_player_weapon != game::InvalidHandle)
        quarn::WeaponPart::release_trigger(_player_weapon);
    Behaviours::clear_active();
    // Results and the booking.
    LevelResults& r = _overlay.results;
    r.score = u32(_score.score() > 0 ? _score.score() : 0);
    r.distance = quarn::game().distance();
    r.energy = (r.score >> 10) + (success ? 128u : 0u);
    r.ui_line_cnt = 0;
    if (mode == GameMode::Campaign)
        Common::add_energy(i32(r.energy));
    else if (mode == GameMode::Survival)
        Common::survival_board().submit_survival(i32(r.score));
    // The results' lines, the save, the statistic and the log.
    build_result_lines();
    if (_seams.save != nullptr)
        _seams.save();
    ++_rules.save_count;
    Common::submit_mission_stat();
    log_end(result);
    // The end's music, the game UI and the performance summary.
    if (!_app.no_music())
        music(success ? "pause" : "defeat", false);
    GameUI::reset(false);
    _app.end_perf_tracking();
    _app.print_perf_summary();
}

void MissionStage::draw_survival_ranks(f32 width, f32 margin)
{
    const f32 L = MissionLineHeight;
    const LeaderboardClient& board = Common::survival_board();
    if (!board.has_result()) {
        // The client fetches the ranks by itself after the submission.
        GameUI::text(board.is_busy() ? "loading..." : "offline", 1, Vector2(width, 3.0f * L));
        return;
    }
    LeaderboardClient::Entries entries;
    board.entries(entries);
    const i32 own = board.player_rank();
    const f32 rank_w = 3.0f * L, score_w = 3.0f * L, gap = 0.5f * L;
    const f32 name_w = width - 2.0f * margin - rank_w - score_w - 2.0f * gap;
    char g[64];
    CharBuffer<40> rank;
    for (u32 i = 0; i < 3; ++i) {
        GameUI::begin_sizer(GameUI::Row, Vector2(width, L), GameUI::Plain);
        if (i < entries.count) {
            const LeaderboardClient::Entry& e = entries.first[i];
            const char* style = e.rank == own ? "score-self" : "score-other";
            GameUI::spacer_xy(margin, 0.0f);
            rank.format("#%s", grouped(e.rank, g));
            set_style(style);
            GameUI::text(rank.c_str(), 0, Vector2(rank_w, L));
            GameUI::spacer_xy(gap, 0.0f);
            set_style(style);
            GameUI::text(e.name.c_str(), 0, Vector2(name_w, L));
            GameUI::spacer_xy(gap, 0.0f);
            set_style(style);
            GameUI::text(grouped(e.score, g), 2, Vector2(score_w, L));
            GameUI::spacer_xy(margin, 0.0f);
        } else {
            GameUI::spacer_xy(width, L);
        }
        GameUI::end_sizer();
    }
}

void MissionStage::draw_results(f32 seconds)
{
    const GameMode mode = _app.mode();
    const bool success = _rules.flags.any(Succeeded);
    const f32 B = MissionButtonHeight, L = MissionLineHeight;
    const LevelResults& r = _overlay.results;
    const u32 n = mode == GameMode::Survival ? 3u : (mode == GameMode::Campaign ? r.ui_line_cnt : 0u);
    const f32 m = mode == GameMode::Survival ? L : 4.0f * L;
    const bool titled = mode == GameMode::Campaign || mode == GameMode::Survival;
    const f32 ruler = 0.002f;
    char g[64];
    CharBuffer<96> title;
    if (mode == GameMode::Campaign)
        title.format("%s", success ? "Mission Complete" : "Out of Energy");
    else if (mode == GameMode::Survival)
        title.format("Survived %s m", grouped(i64(r.distance), g));
    if (_switches.quit_on_results && !_switches.results_logged) {
        _switches.results_logged = true;
        const i32 m = i32(mode);
        log::print_local("results shown (%s)\n", title.is_empty() ? Common::mode_name(m >= 0 && m < 3 ? m : 0) : title.c_str());
        _app.request_quit();
    }
    const f32 aspect = GameUI::screen_aspect();
    const f32 width = 12.0f * B;
    GameUI::begin_frame();
    set_style("bg-dark");
    GameUI::begin_sizer(GameUI::Column, Vector2(aspect, 1.0f), GameUI::Framed);
    GameUI::spacer_xy(0.0f, 0.2f);
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.5f * (aspect - width), 0.0f);
    set_style("list-bg");
    // The panel holds its title, the score, the ruler, the lines and the buttons, and a margin
    // below them.
    const f32 height = (titled ? B : 0.0f) + L + 0.85f * B + 0.25f * L + ruler + 0.25f * L + f32(n) * L +
                       (success ? 1.0f : 2.0f) * B + 0.5f * L;
    GameUI::begin_sizer(GameUI::Column, Vector2(width, height), GameUI::Framed);
    if (titled) {
        set_style(mode == GameMode::Survival ? "mission-survival" : (success ? "mission-success" : "mission-fail"));
        GameUI::text(title.c_str(), 1, Vector2(width, B));
    }
    GameUI::spacer_xy(0.0f, L);
    CharBuffer<64> score;
    score.format("Score : %s", grouped(i64(r.score), g));
    GameUI::text(score.c_str(), 1, Vector2(width, 0.85f * B));
    GameUI::spacer_xy(0.0f, 0.25f * L);
    // The ruler spans the lines' width, centred, in a row of its own height.
    GameUI::begin_sizer(GameUI::Row, Vector2(width, ruler), GameUI::Plain);
    GameUI::spacer_xy(m, 0.0f);
    set_style("hruler");
    GameUI::spacer_xy(width - 2.0f * m, ruler);
    GameUI::spacer_xy(m, 0.0f);
    GameUI::end_sizer();
    GameUI::spacer_xy(0.0f, 0.25f * L);
    if (mode == GameMode::Campaign) {
        for (u32 i = 0; i < r.ui_line_cnt; ++i) {
            const ResultLine& line = r.ui_line[i];
            GameUI::begin_sizer(GameUI::Row, Vector2(width, L), GameUI::Plain);
            GameUI::spacer_xy(m, 0.0f);
            GameUI::set_next_tag(core::hash_string(line.icon.c_str()));
            GameUI::spacer_xy(L, L);
            GameUI::text(line.name.c_str(), 0, Vector2(width - 2.0f * m - 4.0f * L, L));
            GameUI::text(line.value.c_str(), 2, Vector2(3.0f * L, L));
            GameUI::spacer_xy(m, 0.0f);
            GameUI::end_sizer();
        }
    } else if (mode == GameMode::Survival) {
        draw_survival_ranks(width, m);
    }
    bool give_up = false, fwd = false;
    GameUI::begin_sel_group(false);
    if (success) {
        GameUI::set_next_id_by_name("lr.fwd");
        GameUI::select_next();
        fwd = GameUI::button("$CTRL__OK Next", Vector2(width, B));
    } else {
        GameUI::set_next_id_by_name("lr.giveup");
        give_up = GameUI::button("$CTRL__CANCEL Give Up", Vector2(width, B));
        GameUI::set_next_id_by_name("lr.fwd");
        GameUI::select_next();
        fwd = GameUI::button("$CTRL__OK Retry", Vector2(width, B));
    }
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::end_sizer();
    GameUI::end_sizer();
    give_up = give_up || GameUI::back_pressed();
    GameUI::update(seconds, &_app);
    if (give_up) {
        if (_app.bypass_menu()) {
            _app.request_quit();
            return;
        }
        GameUI::reset(false);
        _app.switch_to(StageMainMenu);
    } else if (fwd && success) {
        GameUI::reset(false);
        _app.switch_to(mode == GameMode::Campaign ? StageWorldMap : StageMainMenu);
    } else if (fwd) {
        GameUI::reset(false);
        restart(false);
    }
}

} // namespace tarnel::vesk
