// The pages over a run: the pause menu and its settings page, and the results with the survival
// board's ranks; the results' bookkeeping.
#include "Vesk/mission/vesk_MissionOverlay.h"

#include "Core/base/CharBuffer.h"
#include "Core/base/CoreObject.h"
#include "Core/base/Name.h"
#include "Core/base/StringUtil.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Vesk/app/vesk_OptionRows.h"
#include "Vesk/online/vesk_Leaderboard.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/save/vesk_Settings.h"
#include "Vesk/tuning/vesk_ParamDB.h"

namespace tarnel::vesk {

using ui::GameUI;

namespace {

// Settings rows take fixed ids, so that the selection follows a row from one frame to the next.
constexpr u32 SettingsFirstRowId = 300;
// The pause menu's notice line: its top and height in the gap of 0.3 above the menu's box.
constexpr f32 PauseNoticeTop = 0.2f;
constexpr f32 PauseNoticeHeight = 0.07f;

void set_style(const char* style)
{
    // The tag goes to the next element only, so this call has to stand directly before the element
    // it styles and be repeated for each one.
    GameUI::set_next_tag(core::hash_string(style));
}

const char* results_grouped(i64 value, char* buffer)
{
    // The text is formatted into the caller's buffer with apostrophes between the groups. Use the
    // result before filling the same buffer again.
    return core::StringUtil::format_grouped(value, '\'', buffer);
}

} // namespace

// ---- Pause menu

MissionOverlay::PauseChoice MissionOverlay::draw_pause_menu(const Input& in, f32 seconds)
{
    // The page is rebuilt on each step: the elements are declared between begin_frame and update,
    // the button hits are gathered on the way, and a choice is returned only after update has run.
    // Sizes are in screen heights, so the screen is aspect wide and 1 high.
    const f32 B = MissionButtonHeight;
    const f32 W = 0.73f;
    const f32 aspect = GameUI::screen_aspect();
    const bool tutorial = in.game_mode == GameMode::Tutorial;
    GameUI::begin_frame();
    set_style("bg-dark");
    GameUI::begin_sizer(GameUI::Column, Vector2(aspect, 1.0f), GameUI::Framed);
    // A switch flipped in the menu (the invert key) says what it is now in the gap above the box,
    // as the flight's notice would; the box stays where it is.
    const bool notice = in.notice != nullptr && in.notice[0] != 0;
    GameUI::spacer_xy(0.0f, notice ? PauseNoticeTop : 0.3f);
    if (notice) {
        // Its own pulse, which stays readable on the dark backdrop at its faintest.
        set_style("notice");
        GameUI::text(in.notice, 1, Vector2(aspect, PauseNoticeHeight));
        // Fills what is left of the gap: 0.3 - 0.2 - 0.07 = 0.03. The box therefore starts at 0.3
        // with or without a notice.
        GameUI::spacer_xy(0.0f, 0.3f - PauseNoticeTop - PauseNoticeHeight);
    }
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    // Half of the free width goes to the left of the box, which centres it: at an aspect of 1.6
    // that is 0.5 * (1.6 - 0.73) = 0.435.
    GameUI::spacer_xy(0.5f * (aspect - W), 0.0f);
    set_style("pause-menu");
    // The height is 0.5 B above the buttons, four buttons and the 0.25 B gap before the last, 4.75
    // B in all. The tutorial has no restart button but keeps the height, so one B stays empty at
    // the bottom.
    GameUI::begin_sizer(GameUI::Column, Vector2(W, 4.75f * B), GameUI::Framed);
    GameUI::begin_sel_group(false);
    GameUI::spacer_xy(0.0f, 0.5f * B);
    // The buttons have ids by name rather than by position, so an id stays with its button whether
    // or not the restart button is there.
    GameUI::set_next_id_by_name("p.continue");
    GameUI::select_next();
    bool resume_hit = GameUI::button("$MENU__RESUME", Vector2(W, B));
    bool restart_hit = false;
    if (!tutorial) {
        GameUI::set_next_id_by_name("p.restart");
        restart_hit = GameUI::button("$MENU__RESTART", Vector2(W, B));
    }
    GameUI::set_next_id_by_name("p.settings");
    const bool settings_hit = GameUI::button("$MENU__SETTINGS", Vector2(W, B));
    GameUI::spacer_xy(0.0f, 0.25f * B);
    GameUI::set_next_id_by_name("p.abort");
    const bool abort_hit = GameUI::button("$MENU__ABORT", Vector2(W, B));
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::end_sizer();
    GameUI::end_sizer();
    // The back input counts as Resume, so it leaves the menu just as the first button does.
    resume_hit = resume_hit || GameUI::back_pressed();
    GameUI::update(seconds, in.page_listener);
    // If several hits fall in one step the order of these tests decides: Resume, then Restart,
    // Abort and Settings.
    if (resume_hit)
        return PauseChoice::Resume;
    if (restart_hit)
        return PauseChoice::Restart;
    if (abort_hit)
        return PauseChoice::Abort;
    if (settings_hit) {
        // The selection is pushed before the reset, so that draw_settings_menu can pop it and
        // return the player to the same button. The caller gets None; that the settings page is
        // open shows only in menu().
        GameUI::push_selection();
        GameUI::reset(false);
        _menu.set(MenuFlag::SettingsOpen);
    }
    return PauseChoice::None;
}

// ---- Settings page

void MissionOverlay::draw_settings_menu(const Input& in, f32 seconds)
{
    // A button height that is unset or negative falls back to 0.1. Then R is 0.045 and the box
    // 16.25 * 0.045, about 0.73, which fits below the top gap of 0.2.
    const f32 button_height = ParamDB.ui.button_height > 0.0f ? ParamDB.ui.button_height : 0.1f;
    const f32 R = 0.45f * button_height;
    const f32 W = 0.95f;
    const f32 aspect = GameUI::screen_aspect();
    // The pointer is read without a check, so the caller must set it. The rows change only this
    // copy, which goes to the owner further down if something changed.
    Settings s = *in.settings;
    bool changed = false;

    GameUI::begin_frame();
    GameUI::begin_sizer(GameUI::Column, Vector2(aspect, 1.0f), GameUI::Plain);
    GameUI::spacer_xy(0.0f, 0.2f);
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.5f * (aspect - W), 0.0f);
    set_style("pause-menu-settings");
    // Rows of R: the top margin 1.5, three headings with 3 + 1 + 3 rows, the gaps 0.5 + 0.5 + 1.5,
    // the back row 1.5 and a bottom margin 0.75.
    GameUI::begin_sizer(GameUI::Column, Vector2(W, 16.25f * R), GameUI::Framed);
    GameUI::begin_sel_group(false);
    GameUI::spacer_xy(0.0f, 1.5f * R);
    GameUI::begin_psel_group(false);
    OptionRows rows(SettingsFirstRowId, R, 0.0f);

    rows.section("$OPT__AUDIO");
    // The |= matters: each call also draws its row, and a short-circuiting || would leave out the
    // rows after the first change in that step.
    changed |= step_level(rows.bar_row("$OPT__SFX_VOLUME", s.audio.sfx_volume), s.audio.sfx_volume, 0.1f);
    changed |= step_level(rows.bar_row("$OPT__MUSIC_VOLUME", s.audio.music_volume), s.audio.music_volume, 0.1f);
    changed |= step_level(rows.bar_row("$OPT__VOICE_VOLUME", s.audio.voice_volume), s.audio.voice_volume, 0.1f);
    rows.gap(0.5f);
    rows.section("$OPT__GRAPHICS");
    changed |= step_level(rows.bar_row("$OPT__BRIGHTNESS", s.video.brightness), s.video.brightness, 0.05f);
    rows.gap(0.5f);
    rows.section("$OPT__INPUT");
    CharBuffer<32> pad;
    // A device id of 0 means no default pad. Other ids show as eight hexadecimal digits, so 0x1A
    // reads 0000001A.
    if (in.default_gamepad != 0)
        pad.format("%08X", in.default_gamepad);
    else
        pad = "<None>";
    const OptionKeys pad_row = rows.text_row("Select Gamepad", pad.c_str());
    // The row changes nothing by itself. The flag follows its focus on each step, and
    // MissionStage::on_button_down reads it to make the pad that presses confirm the default.
    _menu.assign(MenuFlag::GamepadRow, pad_row.focused);
    changed |= flip(rows.text_row("$OPT__INVERT_Y", yes_no(s.input.invert_y_axis)), s.input.invert_y_axis);
    changed |= flip(rows.text_row("$OPT__SWAP_STICKS", yes_no(s.input.swap_sticks)), s.input.swap_sticks);
    rows.gap(1.5f);
    // rows.open leaves a sizer open for the button, closed by the end_sizer right after it; that
    // is why this page ends one sizer more than it begins. The focus belongs to the row, so the
    // button is given its hot style by hand.
    const OptionKeys back_row = rows.open(nullptr, 1.5f * R);
    if (back_row.focused)
        set_style("force_hot");
    const bool back_button = GameUI::button("$MENU__BACK", Vector2(0.25f, 1.5f * R));
    GameUI::end_sizer();

    GameUI::end_psel_group();
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::end_sizer();
    GameUI::end_sizer();
    const bool back = back_button || back_row.confirm || GameUI::back_pressed();
    GameUI::update(seconds, in.page_listener);
    // Handled before the way back, so a change made in the very step the player leaves reaches the
    // owner before settings_left has it written. Several changed rows still give one sound.
    if (changed) {
        _owner.settings_sound("select");
        _owner.change_settings(s);
    }
    if (back) {
        // Mirrors the opening in draw_pause_menu: the page's own selection is reset first, then
        // the one pushed there is restored.
        GameUI::reset(false);
        GameUI::pop_selection();
        _owner.settings_sound("back");
        // Only this page assigns GamepadRow, so it has to be cleared on the way out. Left set, a
        // confirm press in the pause menu would still pick the default pad.
        _menu.clear(MenuFlag::SettingsOpen | MenuFlag::GamepadRow);
        _owner.settings_left(); // a change reaches the disk as the player leaves the page
    }
}

// ---- Results

void MissionOverlay::add_collected_item(u32 type, u32 count)
{
    // Types from 2000 up add to an entry they already have; lower ones take a new entry each time.
    // Type 2020 added twice with count 1 gives one entry of 2, while 1011 added twice gives two
    // entries.
    LevelResults& r = _results;
    if (type >= 2000) {
        for (u32 i = 0; i < r.item_count; ++i)
            if (r.item_type[i] == type) {
                r.item_amount[i] += count;
                return;
            }
    }
    // Tested after the merge, so a full list still takes more of a material it already holds. A
    // new entry is dropped without a word.
    if (r.item_count >= MaxItems)
        return;
    r.item_type[r.item_count] = type;
    r.item_amount[r.item_count] = count;
    ++r.item_count;
}

bool MissionOverlay::book_item(u32 type)
{
    // Books a single pickup, and unlike add_collected_item tells the caller whether it found room.
    // A known material is counted up and needs no free entry, so it succeeds even when the list is
    // full.
    LevelResults& r = _results;
    if (type >= u32(Common::FirstMaterialType))
        for (u32 i = 0; i < r.item_count && i < MaxItems; ++i)
            if (r.item_type[i] == type) {
                ++r.item_amount[i];
                return true;
            }
    if (!(r.item_count < MaxItems)) {
        core::report_assertion("_level_results.item_count < (sizeof(_level_results.item_type)/"
                               "sizeof(_level_results.item_type[0]))",
                               "", __FILE__, __LINE__, false);
        return false;
    }
    r.item_type[r.item_count] = type;
    // A new material starts at 1 and later pickups add to it. A chip keeps 0, which never shows
    // because build_result_lines leaves a chip's value blank.
    r.item_amount[r.item_count] = type >= u32(Common::FirstMaterialType) ? 1u : 0u;
    ++r.item_count;
    return true;
}

void MissionOverlay::build_result_lines()
{
    // Rebuilds the lines from the booked items, starting again at zero, so it can be called
    // repeatedly. The Campaign results page draws only what was built here, so run it after the
    // last item is booked. Energy takes the first line even with no items.
    LevelResults& r = _results;
    char g[64];
    r.ui_line_cnt = 0;
    ResultLine& energy = r.ui_line[r.ui_line_cnt++];
    energy.name.format("Energy");
    energy.value.format("%s", results_grouped(i64(r.energy), g));
    energy.icon = ShortName("icon-energy");
    // Chips, then materials; the list holds 16 lines, so a sixteenth item is left off (it stays
    // booked in the profile).
    for (u32 pass = 0; pass < 2; ++pass) {
        // Going through the list twice puts chips before materials while each group keeps the
        // order in which it was booked.
        for (u32 i = 0; i < r.item_count && i < MaxItems; ++i) {
            const u32 t = r.item_type[i];
            // Chips are types 1000 to 1999 and materials start at 2000. A type below 1000, such as
            // 999, is skipped by both passes and gets no line.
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
            // A missing name becomes an empty text, since %s must not be given a null pointer. The
            // precision cuts long names to 59 characters, which fit the 64-character buffer.
            line.name.format("%.59s", name != nullptr ? name : "");
            if (chip) {
                // Lines are reused from one build to the next, so an earlier material's amount has
                // to be cleared here.
                line.value.clear();
                line.icon = ShortName("icon-chip");
            } else {
                line.value.format("x%u", r.item_amount[i]);
                line.icon = ShortName("icon-material");
            }
        }
    }
}

void MissionOverlay::draw_survival_ranks(f32 width, f32 margin)
{
    const f32 L = MissionLineHeight;
    const LeaderboardClient& board = survival_board();
    // The message is as tall as the three rows it replaces, because draw_results reserves three
    // lines for this mode in either case.
    if (!board.has_result()) {
        // The client fetches the ranks by itself after the submission.
        GameUI::text(board.is_busy() ? "loading..." : "offline", 1, Vector2(width, 3.0f * L));
        return;
    }
    LeaderboardClient::Entries entries;
    board.entries(entries);
    const i32 own = board.player_rank();
    const f32 rank_w = 3.0f * L, score_w = 3.0f * L, gap = 0.5f * L;
    // The name gets what the fixed columns leave. The results page passes a width of 18 L and a
    // margin of L, so this is 18 - 2 - 3 - 3 - 1 = 9 L, and each row adds up to the full width.
    const f32 name_w = width - 2.0f * margin - rank_w - score_w - 2.0f * gap;
    char g[64];
    CharBuffer<40> rank;
    for (u32 i = 0; i < 3; ++i) {
        GameUI::begin_sizer(GameUI::Row, Vector2(width, L), GameUI::Plain);
        // With fewer than three entries the remaining rows are blank spacers of the same size, so
        // the panel's layout holds.
        if (i < entries.count) {
            const LeaderboardClient::Entry& e = entries.first[i];
            const char* style = e.rank == own ? "score-self" : "score-other";
            GameUI::spacer_xy(margin, 0.0f);
            // rank takes its own copy of the text, which frees g to be filled again for the score
            // in the same row.
            rank.format("#%s", results_grouped(e.rank, g));
            set_style(style);
            GameUI::text(rank.c_str(), 0, Vector2(rank_w, L));
            GameUI::spacer_xy(gap, 0.0f);
            set_style(style);
            GameUI::text(e.name.c_str(), 0, Vector2(name_w, L));
            GameUI::spacer_xy(gap, 0.0f);
            set_style(style);
            GameUI::text(results_grouped(e.score, g), 2, Vector2(score_w, L));
            GameUI::spacer_xy(margin, 0.0f);
        } else {
            GameUI::spacer_xy(width, L);
        }
        GameUI::end_sizer();
    }
}

MissionOverlay::ResultsChoice MissionOverlay::draw_results(const Input& in, f32 seconds)
{
    const GameMode mode = in.game_mode;
    const bool success = in.succeeded;
    const f32 B = MissionButtonHeight, L = MissionLineHeight;
    const LevelResults& r = _results;
    // The number of lines the panel makes room for: three ranks in Survival, the built lines in
    // Campaign, none in other modes. It has to agree with what is drawn below.
    const u32 n = mode == GameMode::Survival ? 3u : (mode == GameMode::Campaign ? r.ui_line_cnt : 0u);
    const f32 m = mode == GameMode::Survival ? L : 4.0f * L;
    const bool titled = mode == GameMode::Campaign || mode == GameMode::Survival;
    const f32 ruler = 0.002f;
    char g[64];
    CharBuffer<96> title;
    if (mode == GameMode::Campaign)
        title.format("%s", success ? "Mission Complete" : "Out of Energy");
    else if (mode == GameMode::Survival)
        title.format("Survived %s m", results_grouped(i64(r.distance), g));
    // Called on each draw of the page, not just the first, so an owner that wants to act once must
    // keep track itself. Outside Campaign and Survival the title is empty.
    _owner.results_shown(title.c_str());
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
    score.format("Score : %s", results_grouped(i64(r.score), g));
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
            // The icon is a tagged spacer of L by L. With the 3 L value column it makes up the 4 L
            // taken off the name's width, so the row fills the panel: 4 + 1 + 6 + 3 + 4 = 18 L.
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
        // Next and Retry share this id, as only one of them is drawn. After a failure Give Up
        // stands first, but select_next is still called for the forward button.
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
    // The back input means Give Up after a success too, where no such button is drawn.
    give_up = give_up || GameUI::back_pressed();
    GameUI::update(seconds, in.page_listener);
    // Give Up is tested first and wins if both were hit in one step. The single forward hit then
    // becomes Next or Retry depending on how the run ended.
    if (give_up)
        return ResultsChoice::GiveUp;
    if (fwd && success)
        return ResultsChoice::Next;
    if (fwd)
        return ResultsChoice::Retry;
    return ResultsChoice::None;
}

} // namespace tarnel::vesk
