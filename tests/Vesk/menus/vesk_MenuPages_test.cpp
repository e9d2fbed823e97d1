// The main menu's customize pages (inventory, chips, upgrades) and settings pages (video, audio,
// gameplay) driven by keys through the game UI on a fixture profile and parameter set; what they
// show is read from the calls the skin receives, what they change from the profile, the settings
// and a recording of the page calls. Also the shown form of ability values and CharBuffer's
// replace_all.
#include "Vesk/save/vesk_CommonTestSupport.h"

#include "Engine/Render2D/GameUITestSupport.h"
#include "Core/base/StringUtil.h"
#include "Driver/Input/input_GamepadRaw.h"
#include "Driver/Input/input_System.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_AppUiServices.h"
#include "Vesk/menus/vesk_App_MainMenu.h"
#include "Vesk/menus/vesk_MenuPages.h"
#include "Vesk/menus/vesk_WorldMapStage.h"
#include "tests/Platform/sdl/SdlVirtualPad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using ui::GameUI;
using Item = ui::GameUI::DrawItem;
using Stage = vesk::MainMenuStage;

std::vector<std::string> g_page_calls;
std::vector<std::string> g_page_sounds;
u32 g_page_screen_height = 1080;

// The page's copy reaches the application (which keeps it) and what should take effect at once
// is recorded in place of the engine's calls; a change only kept records nothing.
vesk::MenuOps recording_calls()
{
    vesk::MenuOps c;
    c.change_settings = [](vesk::App& app, const vesk::Settings& s, vesk::SettingsChange change) {
        // The application applies what the edit changed (its own cases check which); here the
        // kind of change the page asks for.
        app.change_settings(s, vesk::SettingsChange::Stored);
        using C = vesk::SettingsChange;
        if (change == C::Applied || change == C::AppliedWithWindow)
            g_page_calls.push_back(change == C::AppliedWithWindow ? "apply(true)" : "apply(false)");
    };
    c.play_sound = [](vesk::App&, u32 kind) { g_page_sounds.push_back(vesk::activate_cue(kind)); };
    return c;
}

// What one frame hands the skin.
struct Drawn {
    std::vector<Item> items;

    static u32 style(const char* name) { return core::hash_string(name); }
    const Item* text(const std::string& t) const
    {
        for (const Item& i : items)
            if (i.kind == GameUI::Text && t == i.label)
                return &i;
        return nullptr;
    }
    bool has(const std::string& t) const { return text(t) != nullptr; }
    bool text_in(const std::string& t, const char* st) const
    {
        const Item* i = text(t);
        return i != nullptr && i->tag == style(st);
    }
    // Items of a kind in a style, top to bottom.
    std::vector<Item> of(i32 kind, const char* st) const
    {
        std::vector<Item> out;
        for (const Item& i : items)
            if (i.kind == kind && i.tag == style(st))
                out.push_back(i);
        std::stable_sort(out.begin(), out.end(), [](const Item& a, const Item& b) { return a.rect.top < b.rect.top; });
        return out;
    }
    // The texts inside a rectangle, top to bottom and left to right.
    std::vector<std::string> texts_in(const ui::PixelRect& r) const
    {
        std::vector<Item> in;
        for (const Item& i : items)
            if (i.kind == GameUI::Text && r.contains(i.rect))
                in.push_back(i);
        std::stable_sort(in.begin(), in.end(), [](const Item& a, const Item& b) {
            return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
        });
        std::vector<std::string> out;
        for (const Item& i : in)
            out.push_back(i.label);
        return out;
    }
};

struct PagePads : input::RawPadList {
    UiPad pad;
    void open() override {}
    void close() override {}
    void scan() override {}
    u32 count() const override { return 1; }
    input::Gamepad* find(i32 id) override { return id == 0x00020001 ? &pad : nullptr; }
    u32 ids(u32* out, u32 capacity) const override
    {
        if (capacity > 0)
            out[0] = 0x00020001;
        return 1;
    }
};

struct PageMission : app::Stage {};

class MenuPagesTest : public CommonTest {
protected:
    void SetUp() override
    {
        CommonTest::SetUp();
        forget();
        vesk::Common::new_profile();
        devices.kb = &keyboard;
        GameUI::instance().initialize(nullptr);
        GameUI::reset(true);
        GameUI::clear();
        app = std::make_unique<vesk::App>();
        menu = std::make_unique<Stage>(*app);
        menu->menu_ops = recording_calls();
        app->add_stage(&mission, vesk::StageMission);
        app->add_stage(menu.get(), vesk::StageMainMenu);
        app->set_input_captured(false);
        vesk::DisplayOps ops;
        ops.main_window = [] { return reinterpret_cast<void*>(uintptr_t(1)); };
        ops.screen_size = [](u32* w, u32* h) {
            *w = g_page_screen_height * 16 / 9;
            *h = g_page_screen_height;
            return true;
        };
        ops.place = [](void*, const vesk::WindowPlacement&) {};
        app->set_display_ops(ops);
        g_page_calls.clear();
        g_page_sounds.clear();
        g_page_screen_height = 1080;
        vesk::Common::settings().defaults();
    }
    void TearDown() override
    {
        app->set_display_ops(vesk::DisplayOps{});
        menu.reset();
        app.reset();
        GameUI::reset(true);
        GameUI::clear();
        input::system().set_raw_pads(nullptr);
        CommonTest::TearDown();
    }

    void run(u32 frames)
    {
        for (u32 i = 0; i < frames; ++i)
            if (app->current_stage() != nullptr)
                app->current_stage()->update(16.0f);
    }
    void tap(i32 vk, u32 times = 1)
    {
        for (u32 i = 0; i < times; ++i) {
            keyboard.press(vk);
            run(2);
            keyboard.release(vk);
            run(2);
        }
    }
    // The main menu with the page opened on top, laid out and holding its default selection.
    void open(Stage::PageFn page)
    {
        app->switch_to(vesk::StageMainMenu);
        run(2);
        menu->open_page(page);
        GameUI::reset(false);
        run(3);
    }
    static Drawn drawn()
    {
        UiRecordingPainter p;
        GameUI::draw(p);
        return Drawn{p.items};
    }
    static u32 selected() { return GameUI::last_frame() ? GameUI::last_frame()->layer()->selected_id : 0u; }

    UiKeyboard keyboard;
    UiDevices devices;
    ScopedUiDevices scope{&devices};
    PageMission mission;
    std::unique_ptr<vesk::App> app;
    std::unique_ptr<Stage> menu;
};

struct ItemSpec {
    i32 type_id, uid, count;
};

// The profile's items replaced by these.
void set_items(std::initializer_list<ItemSpec> items)
{
    auto& list = vesk::Common::current_profile().item;
    list.set_count(0);
    for (const ItemSpec& it : items) {
        list.set_count(list.count() + 1);
        list.back()->type_id = it.type_id;
        list.back()->uid = it.uid;
        list.back()->count = it.count;
    }
}

void set_equipped(std::initializer_list<i32> uids)
{
    auto& list = vesk::Common::current_profile().equipped_chip;
    list.set_count(0);
    for (i32 uid : uids) {
        list.set_count(list.count() + 1);
        list.back()->item_uid = uid;
    }
}

// ---- Inventory and chips

TEST_F(MenuPagesTest, an_empty_inventory_shows_eight_empty_rows_and_no_selection)
{
    set_items({});
    open(&Stage::draw_inventory_page);
    const Drawn d = drawn();
    EXPECT_TRUE(d.of(GameUI::Sizer, "item").empty());
    EXPECT_EQ(selected(), 0u) << "nothing to select";
    const auto bg = d.of(GameUI::Sizer, "list-bg");
    ASSERT_EQ(bg.size(), 1u);
    EXPECT_NEAR(bg[0].rect.bottom - bg[0].rect.top, GameUI::rel_height(8 * 0.041f + 7 * 0.005f), 1);
    EXPECT_EQ(d.of(GameUI::Sizer, "empty").size(), 2u) << "both scroll marks";
    EXPECT_TRUE(d.of(GameUI::Sizer, "scroll-up").empty());
    EXPECT_TRUE(d.of(GameUI::Sizer, "scroll-down").empty());
    EXPECT_TRUE(d.has("$CTRL__SELECT Select   $CTRL__OK Disintegrate   $CTRL__CANCEL Back"));
    tap(13);
    EXPECT_EQ(menu->top_page(), &Stage::draw_inventory_page) << "confirm does nothing here";
    tap(27);
    EXPECT_EQ(menu->top_page(), &Stage::draw_main_page);
}

TEST_F(MenuPagesTest, the_inventory_lists_chips_and_materials_and_scrolls_past_the_eighth_row)
{
    set_items({{1010, 1, 8},
               {500, 2, 4},
               {2010, 3, 3},
               {2011, 4, 1},
               {2012, 5, 2},
               {2020, 6, 7},
               {2021, 7, 1},
               {2022, 8, 1},
               {2023, 9, 1},
               {2024, 10, 1},
               {2025, 11, 1},
               {1011, 12, 12}});
    open(&Stage::draw_inventory_page);
    const GameUI::Frame* f = GameUI::last_frame();
    ASSERT_NE(f, nullptr);
    for (u32 id = 100; id <= 110; ++id)
        EXPECT_GE(f->find_element(id), 0) << id;
    EXPECT_LT(f->find_element(111), 0) << "the type below 1000 is not listed";
    EXPECT_EQ(selected(), 100u);
    Drawn d = drawn();
    EXPECT_EQ(d.of(GameUI::Sizer, "item").size(), 8u) << "eight rows show";
    EXPECT_TRUE(d.has("(8)")) << "a chip's size";
    EXPECT_TRUE(d.has("Carbon") && d.has("3")) << "a material's count";
    EXPECT_EQ(d.of(GameUI::Spacer, "icon-chip").size(), 1u);
    EXPECT_EQ(d.of(GameUI::Spacer, "icon-material").size(), 7u);
    EXPECT_EQ(d.of(GameUI::Sizer, "scroll-down").size(), 1u);
    EXPECT_TRUE(d.of(GameUI::Sizer, "scroll-up").empty());

    tap(40, 7);
    EXPECT_EQ(selected(), 107u);
    EXPECT_TRUE(drawn().of(GameUI::Sizer, "scroll-up").empty()) << "row 7 is still on the first page";
    // One more: the list scrolls in the frame that moves the selection; the scroll-up mark
    // follows once the page has seen the list's new flags.
    keyboard.press(40);
    run(2);
    EXPECT_EQ(selected(), 108u);
    d = drawn();
    EXPECT_TRUE(d.has("Iridium")) << "row 108 scrolled in";
    EXPECT_FALSE(d.has("HP")) << "row 100 scrolled out";
    EXPECT_TRUE(d.of(GameUI::Sizer, "scroll-up").empty());
    run(1);
    EXPECT_TRUE(drawn().of(GameUI::Sizer, "scroll-up").empty());
    run(1);
    EXPECT_EQ(drawn().of(GameUI::Sizer, "scroll-up").size(), 1u) << "one frame after the flags";
    keyboard.release(40);
}

TEST_F(MenuPagesTest, chips_are_equipped_within_the_capacity_without_a_sound)
{
    // Equipped: 8 + 16 of 32; a chip of 16 and one of 8 wait.
    set_items({{1010, 1, 8}, {1011, 2, 16}, {1012, 3, 16}, {1013, 4, 8}, {2010, 5, 3}});
    set_equipped({1, 2});
    vesk::Common::current_profile().chip_capacity = 32;
    open(&Stage::draw_chips_page);
    Drawn d = drawn();
    EXPECT_TRUE(d.has("Storage Used : 24 / 32"));
    EXPECT_EQ(d.of(GameUI::Sizer, "item").size(), 4u) << "chips only";
    EXPECT_EQ(d.of(GameUI::Spacer, "icon-chip").size(), 2u);
    EXPECT_EQ(d.of(GameUI::Spacer, "icon-chip-ne").size(), 2u);

    tap(40, 2); // the chip of 16
    EXPECT_EQ(selected(), 102u);
    tap(13);
    tap(39);
    tap(37);
    EXPECT_FALSE(vesk::Common::is_chip_equipped(3));
    EXPECT_TRUE(drawn().has("Storage Used : 24 / 32"));

    tap(40); // the chip of 8
    tap(39);
    EXPECT_TRUE(vesk::Common::is_chip_equipped(4));
    d = drawn();
    EXPECT_TRUE(d.has("Storage Used : 32 / 32"));
    const auto icons = d.of(GameUI::Spacer, "icon-chip");
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_EQ(d.of(GameUI::Spacer, "icon-chip-ne").size(), 1u);

    tap(38, 3); // the first, equipped chip
    EXPECT_EQ(selected(), 100u);
    tap(13);
    EXPECT_FALSE(vesk::Common::is_chip_equipped(1));
    EXPECT_TRUE(drawn().has("Storage Used : 24 / 32"));
    tap(39);
    EXPECT_TRUE(vesk::Common::is_chip_equipped(1));
    tap(37);
    EXPECT_FALSE(vesk::Common::is_chip_equipped(1));
    EXPECT_TRUE(g_page_sounds.empty());
}

// ---- Upgrades

// One ability "alpha" (unlock 500, one step of 300 and 3 of material 2010) and a second one;
// the first has a plain value and a percentage with fewer values than levels.
void set_upgrade_abilities()
{
    auto& list = vesk::ParamDB.gameplay.player_ability;
    list.set_count(2);
    for (u32 i = 0; i < 2; ++i)
        da::TypeOf<vesk::Param::PlayerAbility>::get().apply_defaults(&list[i]);
    vesk::Param::PlayerAbility& a = list[0];
    a.uid = "alpha";
    a.display_name = "Alpha Shot";
    a.unlock.energy_cost = 500;
    a.upgrade.set_count(1);
    a.upgrade[0].energy_cost = 300;
    a.upgrade[0].material_cost.set_count(1);
    a.upgrade[0].material_cost[0].type = 2010;
    a.upgrade[0].material_cost[0].quantity = 3;
    a.param.set_count(2);
    a.param[0].display_name = "Power";
    a.param[0].level.set_count(3);
    a.param[0].level[0].value = 1.0f;
    a.param[0].level[1].value = 7.9f;
    a.param[0].level[2].value = 12.0f;
    a.param[1].display_name = "Rate";
    a.param[1].is_percent = true;
    a.param[1].level.set_count(2);
    a.param[1].level[0].value = 0.1f;
    a.param[1].level[1].value = 0.25f;
    list[1].uid = "beta";
    list[1].display_name = "Beta";
    list[1].min_level = 1;
}

void set_level(const char* uid, i32 level)
{
    for (auto& a : vesk::Common::current_profile().ability)
        if (a.uid == ShortName(uid))
            a.cur_level = level;
}

TEST_F(MenuPagesTest, upgrades_show_levels_costs_and_materials_and_buy_with_a_sound)
{
    set_upgrade_abilities();
    vesk::Common::init_profile(0);
    struct Case {
        i32 energy, level, held;
        const char* level_text;
        const char* cost_text;
        const char* style;
        const char* sound; // on confirm; null: no confirm
        i32 level_after;
        const char* row_after;   // the level text in the frame of the confirm
        const char* panel_after; // the right panel's first line a frame later
    };
    const Case cases[] = {
        {0, 0, 0, "locked", "500", "error", "ui--fail", 0, "locked", "LOCKED"},
        {2000, 0, 0, "locked", "500", "normal", "ui--success", 1, "lev.1", "Lev.1 $ARROW_RIGHT Lev.2"},
        {2000, 1, 1, "lev.1", "300", "normal", "ui--fail", 1, "lev.1", "Lev.1 $ARROW_RIGHT Lev.2"},
        {2000, 1, 3, "lev.1", "300", "normal", "ui--success", 2, "MAX", "Lev.2"},
        {100, 1, 3, "lev.1", "300", "error", "ui--fail", 1, "lev.1", "Lev.1 $ARROW_RIGHT Lev.2"},
        {1234567, 2, 0, "MAX", "---", "normal", "ui--fail", 2, "MAX", "Lev.2"},
        {0, 7, 0, "MAX", "---", "normal", "ui--fail", 7, "MAX", "Lev.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level_text) + " energy " + std::to_string(c.energy));
        g_page_sounds.clear();
        vesk::Common::current_profile().energy = c.energy;
        set_level("alpha", c.level);
        set_items({{2010, 1, c.held}});
        open(&Stage::draw_upgrades_page);
        ASSERT_EQ(selected(), 100u);
        Drawn d = drawn();
        char energy[64];
        EXPECT_TRUE(d.has(core::StringUtil::format_grouped(c.energy, '\'', energy)));
        EXPECT_TRUE(d.text_in(c.level_text, c.style));
        EXPECT_TRUE(d.text_in(c.cost_text, c.style));
        EXPECT_TRUE(d.has("Alpha Shot") && d.has("Beta"));
        const auto panels = d.of(GameUI::Sizer, "list-bg");
        ASSERT_EQ(panels.size(), 3u);
        const std::vector<std::string> materials = d.texts_in(panels[2].rect);
        if (c.level == 1) {
            EXPECT_TRUE(d.has("Power 7 $ARROW_RIGHT 12"));
            EXPECT_TRUE(d.has("Rate 25% $ARROW_RIGHT ---")) << "a missing value";
            const std::vector<std::string> want = {"Carbon", std::to_string(c.held), "/", "3"};
            EXPECT_EQ(materials, want);
            EXPECT_TRUE(d.text_in(std::to_string(c.held), c.held < 3 ? "error" : "normal"));
            EXPECT_TRUE(d.text_in("/", c.held < 3 ? "error" : "normal"));
        } else {
            EXPECT_TRUE(materials.empty()) << "no material rows at level 0 or at the maximum";
        }
        if (c.level >= 2) {
            EXPECT_TRUE(d.has("Power 12") && d.has("Rate ---"));
        }

        // Confirm: the row changes in the frame of the press, the panels a frame later.
        const i32 before = c.energy;
        keyboard.press(13);
        run(2);
        ASSERT_EQ(g_page_sounds.size(), 1u);
        EXPECT_EQ(g_page_sounds[0], c.sound);
        EXPECT_EQ(i32(vesk::Common::ability_level(ShortName("alpha"))), c.level_after);
        d = drawn();
        EXPECT_TRUE(d.has(c.row_after));
        if (c.level_after != c.level && c.level == 0) {
            EXPECT_TRUE(d.has("LOCKED")) << "the panel still shows the level before";
        }
        run(1);
        EXPECT_TRUE(drawn().has(c.panel_after));
        keyboard.release(13);
        run(2);
        if (c.level_after == c.level) {
            EXPECT_EQ(vesk::Common::energy(), before) << "nothing paid";
        }
        EXPECT_EQ(g_page_sounds.size(), 1u);
    }
}

// ---- Shown values and text replacement

TEST(MenuValues, ability_values_are_whole_numbers_or_percentages)
{
    struct Case {
        f32 value;
        bool percent;
        const char* text;
    };
    const Case cases[] = {
        {0.25f, true, "25%"},
        {7.9f, false, "7"},
        {3e9f, false, "3000000000"},
        {-1.0f, false, "0"},
        {-0.5f, true, "0%"},
        {std::numeric_limits<f32>::quiet_NaN(), false, "0"},
        {5e9f, false, "4294967295"},
        {1e30f, true, "4294967295%"},
        {std::numeric_limits<f32>::infinity(), false, "4294967295"},
    };
    for (const Case& c : cases) {
        const vesk::ParamValueText t = vesk::format_param_value(c.value, c.percent);
        EXPECT_STREQ(t.c_str(), c.text) << c.value;
        EXPECT_LE(t.length(), 15u);
    }
    EXPECT_TRUE(vesk::Item::is_chip(1000) && vesk::Item::is_chip(1999));
    EXPECT_FALSE(vesk::Item::is_chip(999) || vesk::Item::is_chip(2000));
    EXPECT_TRUE(vesk::Item::is_material(2000) && !vesk::Item::is_material(1999));
}

TEST(MenuValues, replace_all_goes_left_to_right_and_stops_before_the_capacity)
{
    CharBuffer<68> t; // 63 characters of room
    t = "a%b%c%d%";
    EXPECT_TRUE(t.replace_all("%", "%%"));
    EXPECT_STREQ(t.c_str(), "a%%b%%c%%d%%");
    EXPECT_FALSE(t.replace_all("x", "yy"));
    EXPECT_FALSE(t.replace_all("", "yy"));

    // 60 characters with signs at 10, 20, 30: two more fit below 63, the third stays.
    std::string sixty(60, '.');
    sixty[10] = sixty[20] = sixty[30] = '%';
    t = sixty.c_str();
    ASSERT_EQ(t.length(), 60u);
    EXPECT_TRUE(t.replace_all("%", "%%"));
    EXPECT_EQ(t.length(), 62u);
    std::string want = sixty;
    want.insert(20, "%");
    want.insert(10, "%");
    EXPECT_EQ(std::string(t.c_str()), want);

    // Nothing fits: nothing replaced; a shorter replacement always fits.
    t = std::string(62, '%').c_str();
    EXPECT_FALSE(t.replace_all("%", "%%"));
    EXPECT_TRUE(t.replace_all("%%", "-"));
    EXPECT_EQ(std::string(t.c_str()), std::string(31, '-'));
    // The replacement may be the buffer's own text.
    t = "ab";
    EXPECT_TRUE(t.replace_all("a", t.c_str()));
    EXPECT_STREQ(t.c_str(), "abb");
}

// ---- Settings

struct KeyCase {
    const char* name;
    Stage::PageFn page;
    u32 row;                                  // downs from the first row
    std::function<void(vesk::Settings&)> set; // before the page opens
    std::vector<i32> keys;
    std::function<std::string(const vesk::Settings&)> check; // "" when right
    std::vector<std::string> calls;
    const char* shown; // a text the page shows afterwards (null: none checked)
};

TEST_F(MenuPagesTest, option_keys_change_the_settings_and_apply_them)
{
    const i32 L = 37, R = 39, Enter = 13;
    const KeyCase cases[] = {
        {"shadows",
         &Stage::draw_graphics_page,
         2,
         [](vesk::Settings& s) { s.video.shadows_quality = 3; },
         {R, R, R},
         [](const vesk::Settings& s) { return s.video.shadows_quality == 4 ? "" : "shadows not 4"; },
         {"apply(false)", "apply(false)", "apply(false)"},
         "$OPT__BEST"},
        {"shadows down",
         &Stage::draw_graphics_page,
         2,
         [](vesk::Settings& s) { s.video.shadows_quality = 1; },
         {L, L},
         [](const vesk::Settings& s) { return s.video.shadows_quality == 0 ? "" : "shadows not 0"; },
         {"apply(false)", "apply(false)"},
         "$OPT__OFF"},
        {"ssao",
         &Stage::draw_graphics_page,
         3,
         [](vesk::Settings& s) { s.video.ssao_quality = 3; },
         {R},
         [](const vesk::Settings& s) { return s.video.ssao_quality == 3 ? "" : "ssao not 3"; },
         {"apply(false)"},
         "$OPT__GOOD"},
        {"motion blur",
         &Stage::draw_graphics_page,
         4,
         [](vesk::Settings& s) { s.video.sblur_quality = 2; },
         {Enter, R},
         [](const vesk::Settings& s) { return s.video.sblur_quality == 3 ? "" : "sblur not 3"; },
         {"apply(false)", "apply(false)"},
         "$OPT__GOOD"},
        {"sfx",
         &Stage::draw_audio_page,
         0,
         [](vesk::Settings& s) { s.audio.sfx_volume = 0.95f; },
         {R},
         [](const vesk::Settings& s) { return s.audio.sfx_volume == 1.0f ? "" : "sfx not 1"; },
         {"apply(false)"},
         nullptr},
        {"music",
         &Stage::draw_audio_page,
         1,
         [](vesk::Settings& s) { s.audio.music_volume = 0.05f; },
         {L, Enter},
         [](const vesk::Settings& s) { return s.audio.music_volume == 0.0f ? "" : "music not 0"; },
         {"apply(false)"},
         nullptr},
        {"voice",
         &Stage::draw_audio_page,
         2,
         [](vesk::Settings& s) { s.audio.voice_volume = 0.5f; },
         {L},
         [](const vesk::Settings& s) { return std::fabs(s.audio.voice_volume - 0.4f) < 1e-6f ? "" : "voice not 0.4"; },
         {},
         nullptr},
        // Full screen keeps the player's window size for its end, and its end gives it back: the
        // size row that comes back with the window takes no key of that frame.
        {"fullscreen",
         &Stage::draw_graphics_page,
         0,
         [](vesk::Settings& s) { s.video.window_width = 800; },
         {Enter},
         [](const vesk::Settings& s) {
             return s.video.fullscreen && s.video.window_width == 800 && s.video.window_height == 720 ? ""
                                                                                                      : "not toggled";
         },
         {"apply(true)"},
         "$OPT__YES"},
        {"fullscreen off",
         &Stage::draw_graphics_page,
         0,
         [](vesk::Settings& s) {
             s.video.fullscreen = true;
             s.video.window_width = 800;
         },
         {Enter},
         [](const vesk::Settings& s) {
             return !s.video.fullscreen && s.video.window_width == 800 && s.video.window_height == 720
                        ? ""
                        : "not windowed at 800 x 720";
         },
         {"apply(true)"},
         "$OPT__NO"},
        // On the 1920 x 1080 screen the last size that fits is 1920 x 1080.
        {"resolution left",
         &Stage::draw_graphics_page,
         1,
         [](vesk::Settings&) {},
         {L},
         [](const vesk::Settings& s) {
             return s.video.window_width == 1920 && s.video.window_height == 1080 ? "" : "not 1920 x 1080";
         },
         {"apply(true)"},
         "1920 x 1080"},
        {"invert y",
         &Stage::draw_gameplay_page,
         3,
         [](vesk::Settings&) {},
         {L},
         [](const vesk::Settings& s) { return s.input.invert_y_axis ? "" : "not inverted"; },
         {"apply(false)"},
         "$OPT__YES"},
        {"swap sticks",
         &Stage::draw_gameplay_page,
         4,
         [](vesk::Settings& s) { s.input.swap_sticks = true; },
         {Enter},
         [](const vesk::Settings& s) { return !s.input.swap_sticks ? "" : "not swapped back"; },
         {"apply(false)"},
         nullptr},
        {"hud opacity",
         &Stage::draw_gameplay_page,
         1,
         [](vesk::Settings& s) { s.video.hud_opacity = 0.3f; },
         {L, L, L, L, L, Enter},
         [](const vesk::Settings& s) { return s.video.hud_opacity == 0.0f ? "" : "opacity not 0"; },
         {},
         nullptr},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        vesk::Common::settings().defaults();
        vesk::Common::settings().video.fullscreen = false;
        c.set(vesk::Common::settings());
        open(c.page);
        tap(40, c.row);
        EXPECT_EQ(selected(), 200u + c.row);
        g_page_calls.clear();
        g_page_sounds.clear();
        u32 presses = 0;
        for (i32 key : c.keys) {
            tap(key);
            // Confirm does nothing on a bar (the audio page's rows, the HUD opacity).
            const bool bar = c.page == &Stage::draw_audio_page || (c.page == &Stage::draw_gameplay_page && c.row == 1);
            presses += key == Enter && bar ? 0 : 1;
        }
        EXPECT_EQ(c.check(vesk::Common::settings()), "");
        EXPECT_EQ(g_page_calls, c.calls);
        EXPECT_EQ(g_page_sounds, std::vector<std::string>(presses, "ui--activate-select")) << "one per change";
        if (c.shown != nullptr) {
            EXPECT_TRUE(drawn().has(c.shown)) << c.shown;
        }
        tap(27);
    }
}

TEST_F(MenuPagesTest, the_window_size_follows_the_screen_and_the_resolution_row_the_window_mode)
{
    const u32 heights[][2] = {{1080, 0}, {1440, 1}, {1600, 2}, {720, 0}, {0, 0}};
    for (const auto& h : heights)
        EXPECT_EQ(vesk::window_size_index(h[0]), h[1]) << h[0];

    g_page_screen_height = 1440;
    vesk::Common::settings().video.fullscreen = false;
    open(&Stage::draw_graphics_page);
    EXPECT_EQ(menu->window_size_choice(), 1);
    EXPECT_TRUE(drawn().has("1920 x 1080"));
    EXPECT_TRUE(drawn().has("settings > graphics"));
    // Right from the last entry wraps to the first; the index stays for the run. The fresh layout
    // after each step keeps the focus on the resolution row, so a second Right steps again.
    tap(40);
    tap(39);
    EXPECT_EQ(selected(), 201u) << "the stepped row keeps the focus";
    tap(39);
    EXPECT_EQ(selected(), 201u);
    EXPECT_FALSE(vesk::Common::settings().video.fullscreen) << "the second Right does not toggle fullscreen";
    EXPECT_EQ(menu->window_size_choice(), 0) << "1 -> 2 -> 0";
    g_page_screen_height = 1600;
    tap(27);
    menu->open_page(&Stage::draw_graphics_page);
    GameUI::reset(false);
    run(3);
    EXPECT_EQ(menu->window_size_choice(), 0) << "chosen once";

    // In fullscreen the row is absent; toggled off, it is back in the next frame drawn.
    vesk::Common::settings().video.fullscreen = true;
    run(2);
    EXPECT_FALSE(drawn().has("$OPT__RESOLUTION"));
    keyboard.press(13);
    run(2);
    EXPECT_FALSE(vesk::Common::settings().video.fullscreen);
    EXPECT_FALSE(drawn().has("$OPT__RESOLUTION")) << "the toggling frame is not shown";
    run(2);
    EXPECT_TRUE(drawn().has("$OPT__RESOLUTION"));
    EXPECT_TRUE(drawn().has("1280 x 720"));
    keyboard.release(13);
}

// Only the sizes that fit the display are offered: on a 1422 x 800 screen the resolution row
// keeps 1280 x 720 whichever way it is stepped, and so does the saved size.
TEST_F(MenuPagesTest, the_resolution_row_offers_only_the_sizes_that_fit_the_display)
{
    const u32 screens[][3] = {{1280, 800, 1}, {1920, 1080, 2}, {2560, 1440, 3}, {1024, 600, 1}, {0, 0, 3}};
    for (const auto& sc : screens)
        EXPECT_EQ(vesk::fitting_window_sizes(sc[0], sc[1]), sc[2]) << sc[0] << " x " << sc[1];

    g_page_screen_height = 800;
    vesk::Common::settings().video.fullscreen = false;
    open(&Stage::draw_graphics_page);
    EXPECT_EQ(menu->window_size_choice(), 0);
    tap(40);
    for (const u32 key : {39u, 39u, 37u}) {
        tap(key);
        EXPECT_EQ(menu->window_size_choice(), 0) << key;
        EXPECT_EQ(vesk::Common::settings().video.window_width, 1280);
        EXPECT_EQ(vesk::Common::settings().video.window_height, 720);
    }
    EXPECT_TRUE(drawn().has("1280 x 720"));
    EXPECT_FALSE(drawn().has("1920 x 1080"));
}

// On a screen smaller than every listed size (1024 x 600) the row shows the window's own size (its
// placement held 1280 x 720 to the screen) and a step saves what it shows; without the window's
// size, the listed size held to the screen.
TEST_F(MenuPagesTest, on_a_screen_below_every_listed_size_the_row_shows_and_saves_the_windows_own_size)
{
    vesk::DisplayOps ops = app->display_ops();
    ops.screen_size = [](u32* w, u32* h) {
        *w = 1024;
        *h = 600;
        return true;
    };
    ops.client_size = [](void*, i32* w, i32* h) {
        *w = 1000;
        *h = 560;
        return true;
    };
    app->set_display_ops(ops);
    vesk::Common::settings().video.fullscreen = false;
    open(&Stage::draw_graphics_page);
    EXPECT_TRUE(drawn().has("1000 x 560"));
    EXPECT_FALSE(drawn().has("1280 x 720"));
    tap(40);
    for (const u32 key : {39u, 37u}) {
        tap(key);
        EXPECT_EQ(vesk::Common::settings().video.window_width, 1000) << key;
        EXPECT_EQ(vesk::Common::settings().video.window_height, 560) << key;
        EXPECT_TRUE(drawn().has("1000 x 560")) << key;
    }
    ops.client_size = nullptr;
    app->set_display_ops(ops);
    run(2);
    EXPECT_TRUE(drawn().has("1024 x 576"));
}

TEST_F(MenuPagesTest, language_cycles_and_the_gamepad_row_picks_the_pad)
{
    app->load_text_tables();
    app->add_language("DE");
    app->add_language("FR");
    open(&Stage::draw_gameplay_page);
    Drawn d = drawn();
    EXPECT_TRUE(d.has("settings > gameplay"));
    EXPECT_TRUE(d.has("$MENU_LANGUAGE_NAME"));
    tap(37);
    EXPECT_EQ(app->language_index(), 2u) << "the first wraps to the last";
    EXPECT_STREQ(vesk::Common::settings().language.c_str(), "FR");
    tap(39);
    EXPECT_EQ(app->language_index(), 0u) << "the last wraps to the first";
    tap(13);
    EXPECT_EQ(app->language_index(), 1u);
    EXPECT_EQ(g_page_sounds.size(), 3u);

    PagePads pads;
    input::system().set_raw_pads(&pads);
    EXPECT_TRUE(drawn().has("<None>"));
    EXPECT_FALSE(drawn().has("Press"));
    EXPECT_EQ(menu->flags() & 1u, 0u);
    tap(40, 2);
    EXPECT_EQ(selected(), 202u);
    EXPECT_EQ(menu->flags() & 1u, 1u);
    d = drawn();
    EXPECT_TRUE(d.has("Press") && d.has("Button"));
    EXPECT_EQ(d.of(GameUI::Spacer, "btn-face-down").size(), 1u);
    menu->on_button_down(0x00020001, pads.pad.physical_button(0)); // FaceDown on the second pad
    EXPECT_EQ(app->default_gamepad(), 0x00020001u);
    run(2);
    EXPECT_TRUE(drawn().has("00020001"));
    tap(40);
    EXPECT_EQ(selected(), 203u) << "the row below, past the hint line";
    EXPECT_EQ(menu->flags() & 1u, 0u);
    EXPECT_FALSE(drawn().has("Press"));
}

TEST_F(MenuPagesTest, the_main_page_opens_the_customize_and_settings_pages)
{
    app->switch_to(vesk::StageMainMenu);
    run(3);
    tap(40, 3);
    tap(13);
    run(2);
    EXPECT_EQ(menu->top_page(), &Stage::draw_settings_page);
    EXPECT_TRUE(drawn().has("settings >"));
    tap(40, 2);
    tap(13);
    run(2);
    EXPECT_EQ(menu->top_page(), &Stage::draw_gameplay_page);
    tap(27);
    run(3);
    EXPECT_EQ(menu->top_page(), &Stage::draw_settings_page);
    tap(27);
    run(3);
    tap(40);
    tap(13);
    run(2);
    EXPECT_EQ(menu->top_page(), &Stage::draw_customize_page);
    EXPECT_TRUE(drawn().has("$CTRL__OK Select   $CTRL__CANCEL Back"));
    tap(40, 2);
    tap(13);
    run(2);
    EXPECT_EQ(menu->top_page(), &Stage::draw_upgrades_page);
    EXPECT_EQ(menu->page_count(), 3u);
}

// ---- The direction pad of a game controller

// The pages under a controller on SDL: its events through the SDL layer's reports and the raw-pad
// decoder to the game UI's input adapter, which hears each arrow as its button and as the hat's
// direction.
class MenuPadTest : public MenuPagesTest {
protected:
    void SetUp() override
    {
        MenuPagesTest::SetUp();
        if (!sdl_pad.attach())
            GTEST_SKIP() << SDL_GetError();
        input::GamepadRaw::init_profiles();
        SdlVirtualPad::pump();
        input::GamepadRaw::scan();
        ASSERT_EQ(input::GamepadRaw::count(), 1u);
        input::GamepadRaw* pad = input::GamepadRaw::at(0);
        devices.pads.push_back({pad->id(), pad});
    }
    void TearDown() override
    {
        devices.pads.clear();
        input::GamepadRaw::close_hook();
        input::GamepadRaw::reset();
        MenuPagesTest::TearDown();
    }
    // Held over two frames, then let go for two.
    void tap_arrow(SDL_GameControllerButton arrow, u32 times = 1)
    {
        for (u32 i = 0; i < times; ++i) {
            sdl_pad.set(arrow, true);
            run(2);
            sdl_pad.set(arrow, false);
            run(2);
        }
    }

    SdlVirtualPad sdl_pad;
};

TEST_F(MenuPadTest, each_press_of_an_arrow_moves_the_selection_one_row)
{
    set_items({{1010, 1, 8}, {500, 2, 4}, {2010, 3, 3}, {2011, 4, 1}, {2012, 5, 2}, {2020, 6, 7}});
    open(&Stage::draw_inventory_page);
    ASSERT_EQ(selected(), 100u);
    tap_arrow(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 3);
    EXPECT_EQ(selected(), 103u);
    tap_arrow(SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(selected(), 102u);
    // A press and its release between two frames still moves one row.
    sdl_pad.set(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    sdl_pad.set(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    run(3);
    EXPECT_EQ(selected(), 103u);
    // Left and right do not move along the list.
    tap_arrow(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    tap_arrow(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(selected(), 103u);
    EXPECT_EQ(menu->top_page(), &Stage::draw_inventory_page);
}

// A new page's test goes above this line: the fixture and the names above live in these namespaces.

} // namespace
} // namespace tarnel::test
