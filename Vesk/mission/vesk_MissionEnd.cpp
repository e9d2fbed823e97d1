// The end of a run (booked once: a second end while ended does nothing) and the results screen.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/base/Name.h"
#include "Core/base/StringUtil.h"
#include "Core/log/Log.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Quarn/quarn_Game.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_GameMode.h"
#include "Vesk/app/vesk_PostEffect.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/online/vesk_Leaderboard.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cmath>
#include <cstdio>

namespace tarnel::vesk {

using ui::GameUI;

namespace {

const char* grouped(i64 value, char* buffer)
{
    return core::StringUtil::format_grouped(value, '\'', buffer);
}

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

// The tutorial's way out: the tutorial done and saved, then the level chosen before it, or the
// main menu.
bool MissionStage::leave_tutorial()
{
    Common::clear_needs_tutorial();
    if (_mission_ops.save != nullptr)
        _mission_ops.save();
    resume();
    stop();
    end_mission(Result::Abort);
    GameUI::reset(false);
    char* pending = _app.next_level_file();
    if (pending[0] != 0) {
        _app.set_mode(GameMode::Campaign);
        std::snprintf(_app.level_file(), App::LevelFileSize, "%s", pending);
        pending[0] = 0;
        quarn::game().shutdown();
        start_mission(_app.level_file(), true);
        return true;
    }
    GameUI::reset(false);
    _app.switch_to(StageMainMenu);
    return false;
}

bool MissionStage::tutorial_mode() const
{
    return _app.mode() == GameMode::Tutorial;
}

ui::GameUI::Listener* MissionStage::page_listener()
{
    return &_app;
}

void MissionStage::log_end(Result result)
{
    char g[64];
    // The tutorial's own way out (its last text dismissed) ends the run as an abort, but it is done.
    if (result == Result::Abort && tutorial_mode() && _tutorial.finished()) {
        mission_log(_mission_time, "tutorial complete");
    } else if (result != Result::Success) {
        const char* why = "Ship Destroyed";
        if (result == Result::Abort)
            why = "Abort";
        else if (_player_ctrl != game::InvalidHandle && std::floor(FlyCtrlPart::fuel(_player_ctrl)) <= 0.0f)
            why = "Fuel Depleted";
        mission_log(_mission_time, "mission failed : %s", why);
    }
    if (result == Result::Success)
        mission_log(_mission_time, "survived to the end");
    else
        mission_log(_mission_time, "survived %s meters", grouped(i64(_overlay.results().distance), g));
    mission_log(_mission_time, "difficulty : %s", difficulty_settings().display_name.c_str());
    mission_log(_mission_time, "score      : %s", grouped(i64(_overlay.results().score), g));
}

void MissionStage::end_mission(Result result)
{
    // A run is booked once.
    if (_phase == RunPhase::Ended)
        return;
    ++_end_count;
    const GameMode mode = _app.mode();
    const bool success = result == Result::Success;
    // The run stops: the shared layer finished, the flight control suspended.
    _rules.run_ended(result);
    _phase = RunPhase::Ended;
    quarn::game().set_finished();
    FlyCtrlPart::set_suspended(_player_ctrl, true);
    if (success)
        book_progress(mode);
    // The trigger let go, the behaviours stopped.
    if (_player_weapon != game::InvalidHandle)
        quarn::WeaponPart::release_trigger(_player_weapon);
    Behaviours::clear_active();
    // Results and the booking.
    MissionOverlay::LevelResults& r = _overlay.results();
    r.score = u32(_score.score() > 0 ? _score.score() : 0);
    r.distance = quarn::game().distance();
    r.energy = (r.score >> 10) + (success ? 128u : 0u);
    r.ui_line_cnt = 0;
    if (mode == GameMode::Campaign)
        Common::add_energy(i32(r.energy));
    else if (mode == GameMode::Survival)
        survival_board().submit_survival(i32(r.score));
    // The results' lines, the save, the statistic and the log.
    _overlay.build_result_lines();
    if (_mission_ops.save != nullptr)
        _mission_ops.save();
    ++_save_count;
    submit_mission_stat();
    log_end(result);
    // The end's music, the game UI and the performance summary.
    if (!_app.no_music())
        music(success ? "pause" : "defeat", false);
    GameUI::reset(false);
    _app.end_perf_tracking();
    _app.print_perf_summary();
}

void MissionStage::draw_results(f32 seconds)
{
    const GameMode mode = _app.mode();
    const MissionOverlay::ResultsChoice choice = _overlay.draw_results(overlay_input(), seconds);
    if (choice == MissionOverlay::ResultsChoice::GiveUp) {
        if (_app.bypass_menu()) {
            _app.request_quit();
            return;
        }
        GameUI::reset(false);
        _app.switch_to(StageMainMenu);
    } else if (choice == MissionOverlay::ResultsChoice::Next) {
        GameUI::reset(false);
        _app.switch_to(mode == GameMode::Campaign ? StageWorldMap : StageMainMenu);
    } else if (choice == MissionOverlay::ResultsChoice::Retry) {
        GameUI::reset(false);
        restart(false);
    }
}

void MissionStage::results_shown(const char* title)
{
    if (_switches.quit_on_results && !_switches.results_logged) {
        _switches.results_logged = true;
        const i32 m = i32(_app.mode());
        log::print_local("results shown (%s)\n", title[0] == 0 ? mode_name(m >= 0 && m < 3 ? m : 0) : title);
        _app.request_quit();
    }
}

} // namespace tarnel::vesk
