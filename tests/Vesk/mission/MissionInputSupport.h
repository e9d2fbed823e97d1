// The mission stage under input: a run started on the mission fixture, a keyboard the stage reads
// its modifiers from and the game UI its keys from, two raw pads with their own button maps,
// recording seams for the UI sounds and the applied settings, and steps of 1/64 s that do what
// the stage's step does (the overlay page, the tutorial while the pause menu is closed).
#pragma once
#include "Vesk/mission/MissionFixture.h"

#include "Core/LogRecorder.h"
#include "Core/app/g_TimeLine.h"
#include "Driver/Input/input_System.h"
#include "Engine/Render2D/GameUITestSupport.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Vesk/mission/vesk_TutorialText.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tarnel::test {

struct InputRecord {
    std::vector<std::string> ui_sounds;
    std::vector<bool> applied; // force_display of each apply
    static InputRecord& get()
    {
        static InputRecord r;
        return r;
    }
};

// Pads 1 and 2: pad 1 maps logical button i to 20 + i, pad 2 to 40 + i.
struct InputPads : input::RawPadList {
    UiPad first{20};
    UiPad second{40};
    void open() override {}
    void close() override {}
    void scan() override {}
    u32 count() const override { return 2; }
    input::Gamepad* find(i32 id) override { return id == 1 ? &first : id == 2 ? &second : nullptr; }
    u32 ids(u32* out, u32 capacity) const override
    {
        u32 n = 0;
        for (u32 id = 1; id <= 2 && n < capacity; ++id)
            out[n++] = id;
        return n;
    }
};

// How many recording outputs hear a line: other tests of the program may have installed theirs.
inline int& input_log_copies()
{
    static int copies = 1;
    return copies;
}

inline void input_log_start()
{
    RecordingOutput::install_unless_live();
    if (!log::is_session_open())
        log::session_open();
    RecordingOutput::clear();
    log::print_local("input log marker\n");
    int copies = 0;
    for (const LogLine& l : RecordingOutput::lines())
        copies += l.level == 'p' && l.text.find("input log marker") != std::string::npos ? 1 : 0;
    input_log_copies() = copies > 0 ? copies : 1;
    RecordingOutput::clear();
}

// Log calls of one level whose text holds the text.
inline int input_log_count(const char* text, char level = 'p')
{
    int n = 0;
    for (const LogLine& l : RecordingOutput::lines())
        if (l.level == level && l.text.find(text) != std::string::npos)
            ++n;
    return n / input_log_copies();
}

// The main menu as the stage switches see it.
struct MenuStandIn : app::Stage {
    int entered = 0;
    void enter() override { ++entered; }
};

// What both input fixtures add to their mission fixture: the recording seams, the keyboard the
// stage and the game UI read, the two pads and the main menu stand-in, and steps of 1/64 s that
// do what the stage's step does.
template <class Base>
class MissionInputBase : public Base {
protected:
    static constexpr f32 Step = 1.0f / 64.0f;

    // After the base fixture's set-up: the seams, the keyboard, the game UI, the pads and the
    // main menu, input captured.
    void set_up_input()
    {
        input_log_start();
        InputRecord::get() = InputRecord{};
        MissionOps s = recording_mission_ops();
        // The page's copy reaches the application, which keeps it; what it asks of the engine is
        // recorded (true: the window placed too).
        s.change_settings = [](App& app, const Settings& edited, SettingsChange change) {
            app.change_settings(edited, SettingsChange::Stored);
            InputRecord::get().applied.push_back(change == SettingsChange::AppliedWithWindow);
        };
        s.ui_sound = [](App&, const char* kind) { InputRecord::get().ui_sounds.emplace_back(kind); };
        this->stage->probe().set_mission_ops(s);
        this->stage->probe().use_keyboard(&keyboard);
        devices.kb = &keyboard;
        // The game UI's input adapter takes the keyboard when it starts.
        ui::GameUI::instance().initialize(nullptr);
        ui::GameUI::reset(true);
        input::system().set_raw_pads(&pads);
        this->app->add_stage(&main_menu, StageMainMenu);
        this->app->set_input_captured(true);
    }
    void TearDown() override
    {
        core::timeline().set_frozen(false);
        input::system().set_raw_pads(nullptr);
        Base::TearDown();
    }
    void developer_setup()
    {
        DevConfig dev;
        dev.present = true;
        this->app->apply_dev_config(dev);
        this->app->set_input_captured(false);
    }
    // What the stage's step does, n times.
    void frames(u32 n = 1)
    {
        for (u32 i = 0; i < n; ++i)
            this->stage->probe().update_pages(Step);
    }
    // The shown tutorial text with its lines joined by "\n", "" for none.
    std::string shown_text()
    {
        const TutorialText* t = this->stage->probe().tutorial().texts().shown();
        std::string s;
        for (u32 i = 0; t != nullptr && i < t->size(); ++i)
            s += (i ? "\n" : "") + std::string(t->line[i].c_str());
        return s;
    }
    bool text_waiting()
    {
        return this->stage->probe().tutorial().tutorial_text_waiting(this->stage->probe().tutorial_input());
    }
    void hold(i32 vk) { keyboard.down.insert(u32(vk)); }
    void let_go(i32 vk) { keyboard.down.erase(u32(vk)); }

    UiKeyboard keyboard;
    UiDevices devices;
    ScopedUiDevices scope{&devices};
    InputPads pads;
    MenuStandIn main_menu;
};

class MissionInputTest : public MissionInputBase<MissionTest> {
protected:
    void SetUp() override
    {
        MissionTest::SetUp();
        set_up_input();
        app->set_mode(vesk::GameMode::Campaign);
        app->set_difficulty(1);
        stage->set_up();
        start_run();
    }
    void TearDown() override
    {
        // An open dashboard closed by its key.
        if (stage->probe().dashboard_active()) {
            app->set_input_captured(false);
            stage->key_up(192);
        }
        MissionInputBase::TearDown();
    }
    void start_run()
    {
        stage->start_mission("level/fixture.tc", false);
        core::timeline().set_frozen(false);
    }
    // A Tutorial run started: its first text shown, and (wait) waiting for the player.
    void start_tutorial_text(bool wait)
    {
        app->set_mode(vesk::GameMode::Tutorial);
        start_run();
        for (int i = 0; i < 200 && !text_waiting(); ++i) {
            frames(1);
            if (!wait && stage->probe().tutorial().texts().size() != 0)
                break;
        }
    }
    // A key as the application delivers it: to the stage and to the game UI's keyboard.
    void tap(i32 vk)
    {
        keyboard.press(vk);
        stage->key_down(vk);
        frames(2);
        keyboard.release(vk);
        stage->key_up(vk);
        frames(2);
    }
    static u32 selected() { return ui::GameUI::last_frame() ? ui::GameUI::last_frame()->layer()->hover_id : 0u; }
    static u32 id(const char* name) { return core::hash_string(name); }
    bool menu_open() const { return stage->probe().run_flags().any(MissionStage::RunFlag::MenuOpen); }
    bool settings_open() const
    {
        return stage->probe().overlay().menu().any(vesk::MissionOverlay::MenuFlag::SettingsOpen);
    }
    InputRecord& input_record() { return InputRecord::get(); }
    // The pause menu open, then its settings page through Down, Down, Enter.
    void open_settings_page()
    {
        tap(27);
        frames(2);
        tap(40);
        tap(40);
        tap(13);
        frames(2);
    }
};

// The same input set-up on the fixture with a spawned player ("VeskOnDragon" with its flight
// control and weapon) on the two-section level, the four weapon abilities owned.
class MissionPlayerInputTest : public MissionInputBase<MissionFlightTest> {
protected:
    void SetUp() override
    {
        MissionFlightTest::SetUp();
        set_up_input();
        // Owned at level 1, whether the new profile listed the ability (the parameter database
        // an earlier case loaded may declare it) or not.
        auto& owned = Common::current_profile().ability;
        for (const char* uid : {"prim-single", "prim-burst", "prim-auto", "prim-blast"}) {
            const auto it = std::find_if(owned.begin(), owned.end(),
                                         [&](const SaveData::Ability& a) { return a.uid == ShortName(uid); });
            if (it != owned.end()) {
                it->cur_level = 1;
                continue;
            }
            SaveData::Ability a;
            a.uid = ShortName(uid);
            a.cur_level = 1;
            owned.push_back(a);
        }
    }
    vesk::FlyCtrlPart& ctrl() { return *vesk::FlyCtrlPartClass::resolve(stage->probe().player_ctrl()); }
    i32 weapon_mode() const { return i32(quarn::WeaponPart::mode(stage->probe().player_weapon())); }
    bool firing() const
    {
        const quarn::WeaponPart* w = quarn::WeaponPartClass::resolve(stage->probe().player_weapon());
        return w != nullptr && (w->_flags & quarn::WeaponPart::FlagFiring) != 0;
    }
    f32 fuel_ratio() const
    {
        return vesk::FlyCtrlPart::fuel(stage->probe().player_ctrl()) /
               vesk::FlyCtrlPart::max_fuel(stage->probe().player_ctrl());
    }
};

} // namespace tarnel::test
