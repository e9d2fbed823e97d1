// vesk::MissionOverlay: the pages over a run and what they show. The pause, the pause menu and its
// settings page (volumes, brightness, the default gamepad and the input options, applied at once),
// and the run's results (score, distance, energy, the collected items and the results' lines)
// with their page.
//
// Contract: owned by the mission stage, which hands it its record (Input) with each page it
// draws, answers its Owner and acts on what the pages answer (the pause menu's and the results'
// choices); the stage picks the page each step. The settings page edits a copy of the player's
// settings each step, hands a change down at once (it is heard and seen while the row moves) and,
// as the player leaves it, has the change written. Main thread only.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Vesk/app/vesk_GameMode.h"
#include "Vesk/mission/vesk_FlagByte.h"

namespace tarnel::vesk {

// Heights of the mission's pages as fractions of the screen height.
constexpr f32 MissionLineHeight = 0.041f;
constexpr f32 MissionButtonHeight = 1.5f * MissionLineHeight;

struct Settings;

class MissionOverlay {
public:
    // What the pages read of the run, handed in by the stage with each page it draws
    // (MissionStage::overlay_input builds it): the run's mode and whether it ended in success
    // (the results' title and buttons); the default gamepad's device id (0: none); the player's
    // settings, which the settings page edits a copy of (required there); what the pages report
    // their focus and activations to; the notice of a switch the player flipped ("" for none),
    // which the pause menu shows above its box.
    struct Input {
        GameMode game_mode = GameMode::Campaign;
        bool succeeded = false;
        u32 default_gamepad = 0;
        const Settings* settings = nullptr;
        ui::GameUI::Listener* page_listener = nullptr;
        const char* notice = "";
    };
    // What the pages do to the mission.
    class Owner {
    public:
        virtual ~Owner() = default;
        // A UI sound of a kind ("select", "back").
        virtual void settings_sound(const char* kind) = 0;
        // An edited copy of the settings handed down (applied at once); the page left (a change
        // since the last save is written).
        virtual void change_settings(const Settings& edited) = 0;
        virtual void settings_left() = 0;
        // The results page first shown, under its title (empty outside Campaign and Survival).
        virtual void results_shown(const char* title) = 0;
    };
    // The pause menu's flags (menu()).
    enum class MenuFlag : u8 { SettingsOpen = 1, GamepadRow = 2 };
    friend constexpr MenuFlag operator|(MenuFlag a, MenuFlag b) { return MenuFlag(u8(a) | u8(b)); }
    // What the pause menu and the results page answer.
    enum class PauseChoice : u8 { None, Resume, Restart, Abort };
    enum class ResultsChoice : u8 { None, GiveUp, Next, Retry };
    static constexpr u32 MaxResultLines = 16;
    static constexpr u32 MaxItems = 16;

    struct ResultLine {
        CharBuffer<64> name;
        CharBuffer<32> value;
        ShortName icon;
    };
    struct LevelResults {
        u32 score = 0;
        f32 distance = 0.0f;
        u32 energy = 0;
        u32 item_count = 0;
        u32 item_type[MaxItems] = {};
        u32 item_amount[MaxItems] = {};
        u32 ui_line_cnt = 0;
        ResultLine ui_line[MaxResultLines];
    };

    explicit MissionOverlay(Owner& owner) : _owner(owner) {}

    // The pages, drawn for one step.
    PauseChoice draw_pause_menu(const Input& in, f32 seconds);
    void draw_settings_menu(const Input& in, f32 seconds);
    ResultsChoice draw_results(const Input& in, f32 seconds);
    // A collected item for the results (chips one entry each, materials one entry per type).
    void add_collected_item(u32 type, u32 count);
    // One pickup into the results: materials stack, chips one entry each; false when full.
    bool book_item(u32 type);
    void build_result_lines();

    bool paused() const { return _paused; }
    void set_paused(bool paused) { _paused = paused; }
    const FlagByte<MenuFlag>& menu() const { return _menu; }
    // The menu back on its first page.
    void close_menu() { _menu.clear(MenuFlag::SettingsOpen | MenuFlag::GamepadRow); }
    void reset_menu() { _menu.reset(); }
    const LevelResults& results() const { return _results; }
    LevelResults& results() { return _results; }

private:
    // The survival board's three rows around the player, or why there are none yet.
    void draw_survival_ranks(f32 width, f32 margin);

    Owner& _owner;
    bool _paused = false;
    FlagByte<MenuFlag> _menu;
    LevelResults _results;
};

} // namespace tarnel::vesk
