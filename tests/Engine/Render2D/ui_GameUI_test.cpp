// The game UI: button activation, navigation through sel, psel and gsel groups and grids, layout,
// selection restore, reset and clear, ids, bars, labels, misuse, and what reaches the painter and
// the listener. The client area is 800 x 600, so one layout unit is 600 pixels; mouse 0 is in
// cursor mode and answers a cursor move with a move event.
#include "GameUITestSupport.h"

#include "Core/base/Name.h"

#include <cmath>
#include <functional>

namespace tarnel::test {
namespace ui_gameui_test {

using ui::GameUI;

u32 id_of(const char* label)
{
    return core::hash_string(label);
}

class GameUITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        devices.kb = &keyboard;
        devices.ms = &mouse;
        mouse.set_mode(1);
        GameUI::instance().initialize(nullptr);
        mouse.move_to(790.0f, 590.0f);
        GameUI::reset(true);
        GameUI::clear();
        GameUI::set_wasd_navigation(false);
    }
    void TearDown() override
    {
        // An activation that no listener heard (an Enter held on a button, a click released on
        // it) stays pending through a reset until an update with a listener hears it: it goes
        // with the case that made it, not to the next case's listener.
        if (GameUI::activation_pending()) {
            UiRecordingListener drop;
            frame([] {}, &drop);
        }
        GameUI::reset(true);
        GameUI::clear();
    }

    // One build of the menu and its update.
    void frame(const std::function<void()>& menu, GameUI::Listener* listener = nullptr)
    {
        GameUI::begin_frame();
        menu();
        GameUI::update(0.1f, listener);
    }
    void frames(const std::function<void()>& menu, u32 n)
    {
        for (u32 i = 0; i < n; ++i)
            frame(menu);
    }
    // A key press seen by one build (the second after the press), then the release taken in.
    void tap(i32 vk, const std::function<void()>& menu)
    {
        keyboard.press(vk);
        frames(menu, 2);
        keyboard.release(vk);
        frame(menu);
    }
    static ui::GuiInput::State adapter_state()
    {
        ui::GuiInput::State s;
        ui::gui_input_state(&s);
        return s;
    }
    static const GameUI::Element& built(u32 index) { return GameUI::last_frame()->elements[index]; }
    static u32 selected() { return GameUI::last_frame()->layer()->selected_id; }

    // A root column with three buttons A, B, C (0.5 x 0.1 each, tags 1-3) in a sel group.
    static void column_menu(bool wrap, bool* activated = nullptr)
    {
        GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
        GameUI::begin_sel_group(wrap);
        const char* labels[3] = {"A", "B", "C"};
        for (u32 i = 0; i < 3; ++i) {
            GameUI::set_next_tag(i + 1);
            const bool a = GameUI::button(labels[i], Vector2(0.5f, 0.1f));
            if (activated)
                activated[i] = activated[i] || a;
        }
        GameUI::end_sel_group();
        GameUI::end_sizer();
    }

    UiKeyboard keyboard;
    UiMouse mouse;
    UiDevices devices;
    ScopedUiDevices scope{&devices};
};

// ---- Buttons

TEST_F(GameUITest, a_button_is_never_activated_in_the_update_that_first_declares_it)
{
    bool played = false;
    auto menu = [&](bool with_play) {
        return [&played, with_play] {
            GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
            if (with_play)
                played = GameUI::button("Play", Vector2(0.5f, 0.1f)) || played;
            else
                GameUI::button("Other", Vector2(0.5f, 0.1f));
            GameUI::end_sizer();
        };
    };
    mouse.move_to(150.0f, 30.0f);
    frame(menu(true));
    keyboard.press(13);
    frames(menu(true), 2);
    EXPECT_EQ(GameUI::armed_id(), id_of("Play"));
    EXPECT_FALSE(played);
    frame(menu(false));
    frame(menu(true));
    EXPECT_FALSE(played) << "activated in the update that declared it again";
    frame(menu(true));
    EXPECT_TRUE(played);
    EXPECT_EQ(GameUI::armed_id(), 0u);
}

TEST_F(GameUITest, a_click_activates_only_when_released_inside_the_armed_rectangle)
{
    bool hit[3] = {};
    auto menu = [&] { column_menu(false, hit); };
    mouse.move_to(150.0f, 30.0f);
    frame(menu);
    mouse.down(0);
    frames(menu, 2);
    ASSERT_EQ(GameUI::armed_id(), id_of("A"));
    mouse.move_to(600.0f, 400.0f);
    mouse.up(0);
    frames(menu, 3);
    EXPECT_FALSE(hit[0]) << "released outside the button";
    EXPECT_EQ(GameUI::armed_id(), id_of("A"));
    // Still armed: the pointer resting inside again with the button up activates it.
    mouse.move_to(10.0f, 5.0f);
    frames(menu, 2);
    EXPECT_TRUE(hit[0]);
    // A plain click on B.
    mouse.move_to(150.0f, 90.0f);
    mouse.down(0);
    frames(menu, 2);
    mouse.up(0);
    frames(menu, 2);
    EXPECT_TRUE(hit[1]);
    EXPECT_FALSE(hit[2]);
}

TEST_F(GameUITest, enter_on_a_hovered_button_activates_it_in_the_next_build)
{
    std::vector<u32> activations; // the build in which B answered true
    u32 build = 0;
    auto menu = [&] {
        bool hit[3] = {};
        column_menu(false, hit);
        if (hit[1])
            activations.push_back(build);
        ++build;
    };
    mouse.move_to(150.0f, 90.0f);
    frame(menu);
    keyboard.press(13);
    frames(menu, 4); // Enter held all along
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0], 3u) << "build 2 arms it, build 3 activates it";
}

TEST_F(GameUITest, an_activation_without_a_listener_reaches_the_next_update_that_has_one)
{
    UiRecordingListener listener;
    auto menu = [&] { column_menu(false); };
    mouse.move_to(150.0f, 150.0f);
    frame(menu);
    mouse.down(0);
    frames(menu, 2);
    mouse.up(0);
    frames(menu, 2);
    EXPECT_TRUE(GameUI::activation_pending());
    frame(menu, &listener);
    EXPECT_EQ(listener.calls, std::vector<std::string>({"activated 3"}));
    EXPECT_FALSE(GameUI::activation_pending());
}

TEST_F(GameUITest, the_listener_hears_a_hover_move_but_not_a_hover_appearing)
{
    UiRecordingListener listener;
    auto menu = [&] { column_menu(false); };
    frame(menu, &listener);
    mouse.move_to(150.0f, 30.0f);
    frame(menu, &listener);
    frame(menu, &listener);
    EXPECT_EQ(GameUI::hovered_id(), id_of("A"));
    EXPECT_TRUE(listener.calls.empty());
    mouse.move_to(150.0f, 150.0f);
    frame(menu, &listener);
    frame(menu, &listener);
    EXPECT_EQ(listener.calls, std::vector<std::string>({"focus 3"}));
}

TEST_F(GameUITest, equal_labels_share_an_id_unless_one_is_given)
{
    bool first = false, second = false;
    auto menu = [&] {
        GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
        first = GameUI::button("Same", Vector2(0.5f, 0.1f)) || first;
        second = GameUI::button("Same", Vector2(0.5f, 0.1f)) || second;
        GameUI::set_next_id(0); // no id 0
        GameUI::button("Own", Vector2(0.5f, 0.1f));
        GameUI::set_next_id(4242);
        GameUI::button("Own", Vector2(0.5f, 0.1f));
        GameUI::end_sizer();
    };
    mouse.move_to(150.0f, 90.0f); // on the second "Same"
    frame(menu);
    mouse.down(0);
    frames(menu, 2);
    mouse.up(0);
    frames(menu, 2);
    EXPECT_TRUE(first) << "the first button of the id takes the click";
    EXPECT_FALSE(second);
    EXPECT_EQ(built(2).id, built(1).id);
    EXPECT_EQ(built(3).id, id_of("Own"));
    EXPECT_EQ(built(4).id, 4242u);
}

// ---- Navigation

TEST_F(GameUITest, a_sel_group_moves_the_pointer_from_button_to_button)
{
    struct Case {
        bool wrap;
        bool wasd;
        std::vector<std::pair<i32, const char*>> taps; // key, button hovered after it
    };
    const Case cases[] = {
        {false, false, {{40, "B"}, {40, "C"}, {40, "C"}, {38, "B"}, {38, "A"}, {38, "A"}}},
        {true, false, {{40, "B"}, {40, "C"}, {40, "A"}, {38, "C"}}},
        {false, false, {{'S', "A"}, {39, "A"}}}, // no WASD unless asked; a column ignores Right
        {false, true, {{'S', "B"}, {'W', "A"}}},
    };
    for (const Case& c : cases) {
        GameUI::clear();
        GameUI::set_wasd_navigation(c.wasd);
        auto menu = [&] { column_menu(c.wrap); };
        mouse.move_to(150.0f, 30.0f);
        frames(menu, 2);
        ASSERT_EQ(GameUI::hovered_id(), id_of("A"));
        for (const auto& t : c.taps) {
            tap(t.first, menu);
            EXPECT_EQ(GameUI::hovered_id(), id_of(t.second)) << "wrap " << c.wrap << " key " << t.first;
        }
    }
}

TEST_F(GameUITest, keys_warp_the_pointer_to_the_centre_pixel_of_the_new_button)
{
    auto menu = [&] { column_menu(false); };
    mouse.move_to(150.0f, 30.0f);
    frames(menu, 2);
    keyboard.press(40);
    frames(menu, 2);
    // B spans 0.1 to 0.2 high and 0 to 0.5 wide: its centre is 600 x (0.25, 0.15).
    EXPECT_EQ(adapter_state().cursor_x, 150);
    EXPECT_EQ(adapter_state().cursor_y, 90);
    EXPECT_EQ(mouse.position.x, 150.0f);
    EXPECT_EQ(mouse.position.y, 90.0f);
}

TEST_F(GameUITest, a_direction_press_with_the_pointer_off_every_button_starts_from_the_last_hovered)
{
    auto menu = [&] { column_menu(false); };
    mouse.move_to(150.0f, 90.0f);
    frame(menu);
    mouse.move_to(600.0f, 500.0f);
    frames(menu, 2);
    EXPECT_EQ(GameUI::last_frame()->layer()->hover_id, 0u);
    tap(40, menu);
    EXPECT_EQ(GameUI::hovered_id(), id_of("C"));
}

TEST_F(GameUITest, a_key_pressed_between_updates_survives_a_pointer_warp)
{
    auto menu = [&] { column_menu(false); };
    mouse.move_to(150.0f, 30.0f);
    frame(menu);
    keyboard.press(40);
    frame(menu);
    keyboard.press(27); // arrives before the build that warps
    frame(menu);
    EXPECT_EQ(GameUI::hovered_id(), id_of("B"));
    EXPECT_EQ(adapter_state().key[27], 1);
    bool back = false;
    frame([&] {
        column_menu(false);
        back = GameUI::back_pressed();
    });
    EXPECT_TRUE(back);
}

TEST_F(GameUITest, sel_navigation_lands_on_buttons_not_on_panels_of_the_same_index)
{
    auto menu = [&] {
        GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
        GameUI::begin_psel_group(false);
        for (u32 i = 0; i < 2; ++i) {
            GameUI::begin_sizer(GameUI::Column, Vector2(0.5f, 0.1f), GameUI::Panel);
            GameUI::end_sizer();
        }
        GameUI::end_psel_group();
        GameUI::begin_sel_group(false);
        GameUI::button("A", Vector2(0.5f, 0.1f));
        GameUI::button("B", Vector2(0.5f, 0.1f));
        GameUI::end_sel_group();
        GameUI::end_sizer();
    };
    mouse.move_to(150.0f, 150.0f); // on A, below the panels
    frames(menu, 2);
    tap(40, menu);
    EXPECT_EQ(GameUI::hovered_id(), id_of("B"));
    EXPECT_EQ(adapter_state().cursor_y, 210);
}

// A root column holding a psel group of three panels (0.5 x 0.2), the first requested.
void panel_list(bool wrap, bool* over)
{
    GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
    GameUI::begin_psel_group(wrap);
    for (u32 i = 0; i < 3; ++i) {
        if (i == 0)
            GameUI::select_next();
        GameUI::set_next_tag(10 + i);
        over[i] = GameUI::begin_sizer(GameUI::Column, Vector2(0.5f, 0.2f), GameUI::Panel);
        GameUI::end_sizer();
    }
    GameUI::end_psel_group();
    GameUI::end_sizer();
}

TEST_F(GameUITest, a_psel_group_moves_the_selection_and_wraps_when_asked)
{
    for (bool wrap : {false, true}) {
        GameUI::clear();
        bool over[3] = {};
        auto menu = [&] { panel_list(wrap, over); };
        frame(menu);
        EXPECT_EQ(selected(), 2u) << "the request selects the first panel (id 2)";
        frame(menu);
        EXPECT_TRUE(over[0]) << "the pointer sits on the selected panel";
        tap(40, menu);
        tap(40, menu);
        EXPECT_EQ(selected(), 4u);
        EXPECT_TRUE(over[2]);
        tap(40, menu);
        EXPECT_EQ(selected(), wrap ? 2u : 4u) << "wrap " << wrap;
    }
}

// A root column, a gsel grid of the given cells (0.5 x 0.8) with n panels holding a spacer each;
// panel first is requested.
void grid_menu(Vector2i visible, Vector2i max, u32 n, bool wrap, u32 first, u32* flags)
{
    GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
    GameUI::scroll_area(visible, max, 0.0f);
    GameUI::begin_gsel_group(wrap);
    GameUI::begin_sizer(GameUI::Grid, Vector2(0.5f, 0.8f), GameUI::Framed);
    for (u32 i = 0; i < n; ++i) {
        if (i == first)
            GameUI::select_next();
        GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Panel);
        GameUI::spacer_xy(0.0f, 0.0f);
        GameUI::end_sizer();
    }
    GameUI::end_sizer();
    *flags = GameUI::scroll_flags();
    GameUI::end_gsel_group();
    GameUI::end_sizer();
}

TEST_F(GameUITest, a_grid_scrolls_by_one_row_to_keep_the_selection_visible)
{
    u32 flags = 0;
    auto menu = [&] { grid_menu(Vector2i(1, 4), Vector2i(1, 10), 10, false, 3, &flags); };
    frames(menu, 2);
    auto panel = [](u32 i) { return 2 + 2 * i; }; // elements: root, grid, then panel and spacer pairs
    EXPECT_EQ(selected(), built(panel(3)).id);
    EXPECT_EQ(flags, GameUI::ScrollDown);
    tap(40, menu);
    EXPECT_EQ(selected(), built(panel(4)).id);
    EXPECT_EQ(flags, GameUI::ScrollUp | GameUI::ScrollDown);
    EXPECT_TRUE(built(panel(0)).hidden);
    EXPECT_TRUE(built(panel(0) + 1).hidden) << "a hidden cell hides its contents";
    for (u32 i = 1; i <= 4; ++i) {
        EXPECT_FALSE(built(panel(i)).hidden) << i;
        EXPECT_FALSE(built(panel(i) + 1).hidden) << i;
    }
    EXPECT_TRUE(built(panel(5)).hidden);
    // Cell 4 now shows in the fourth row: 0.2 high from 0.6.
    EXPECT_NEAR(built(panel(4)).pos.y, 0.6f, 1e-5f);
    EXPECT_NEAR(built(panel(4)).size.y, 0.2f, 1e-5f);
    UiRecordingPainter painter;
    GameUI::draw(painter);
    EXPECT_EQ(painter.items.size(), 1u + 4u * 2u) << "the grid and four cells with their spacers";
}

TEST_F(GameUITest, a_four_column_grid_wraps_or_clamps_on_each_axis)
{
    struct Case {
        bool wrap;
        u32 start;
        i32 key;
        u32 expected;
    };
    const Case cases[] = {
        {true, 3, 39, 0},  {true, 0, 37, 3},  {true, 3, 40, 7},  {true, 7, 40, 3},  {true, 5, 38, 1},
        {false, 3, 39, 3}, {false, 0, 37, 0}, {false, 7, 40, 7}, {false, 1, 39, 2}, {false, 2, 40, 6},
    };
    for (const Case& c : cases) {
        GameUI::clear();
        u32 flags = 0;
        auto menu = [&] { grid_menu(Vector2i(4, 2), Vector2i(4, 2), 8, c.wrap, c.start, &flags); };
        frames(menu, 2);
        ASSERT_EQ(selected(), built(2 + 2 * c.start).id);
        tap(c.key, menu);
        EXPECT_EQ(selected(), built(2 + 2 * c.expected).id)
            << "wrap " << c.wrap << " from " << c.start << " key " << c.key;
    }
}

// ---- Layout

TEST_F(GameUITest, a_column_shares_its_rest_among_the_children_without_a_height)
{
    frame([] {
        GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
        GameUI::spacer_xy(0.0f, 0.2f);
        GameUI::begin_sizer(GameUI::Column, Vector2(0.4f, 0.5f), GameUI::Framed);
        GameUI::spacer_xy(0.0f, 0.1f);
        GameUI::spacer_xy(0.0f, 0.1f);
        GameUI::spacer_xy(0.0f, 0.0f);
        GameUI::end_sizer();
        GameUI::begin_sizer(GameUI::Row, Vector2(0.5f, 0.2f), GameUI::Framed);
        GameUI::spacer_xy(0.4f, 0.0f);
        GameUI::spacer_xy(0.3f, 0.0f);
        GameUI::spacer_xy(0.0f, 0.0f);
        GameUI::end_sizer();
        GameUI::end_sizer();
    });
    EXPECT_NEAR(built(0).size.x, 800.0f / 600.0f, 1e-6f);
    EXPECT_NEAR(built(2).pos.y, 0.2f, 1e-6f);
    const float ys[3] = {0.2f, 0.3f, 0.4f};
    const float hs[3] = {0.1f, 0.1f, 0.3f};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_NEAR(built(3 + i).pos.y, ys[i], 1e-6f) << i;
        EXPECT_NEAR(built(3 + i).size.y, hs[i], 1e-6f) << i;
        EXPECT_NEAR(built(3 + i).size.x, 0.4f, 1e-6f) << i;
    }
    // The row's fixed children are wider than the row: the free one gets a negative width.
    EXPECT_NEAR(built(9).size.x, -0.2f, 1e-6f);
    EXPECT_NEAR(built(9).pos.x, 0.7f, 1e-6f);
    EXPECT_NEAR(built(9).size.y, 0.2f, 1e-6f);
}

TEST_F(GameUITest, a_clip_sizer_draws_children_inside_or_overlapping_only)
{
    // Two builds: the pointer of a fresh adapter counts as in use from its first update on.
    frames(
        [] {
            GameUI::text("orphan", 0, Vector2(0.1f, 0.1f));
            GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
            GameUI::begin_sizer(GameUI::Column, Vector2(0.5f, 0.3f), GameUI::Clip);
            for (u32 i = 0; i < 3; ++i) {
                GameUI::set_next_tag(20 + i);
                GameUI::spacer_xy(0.0f, 0.2f);
            }
            GameUI::end_sizer();
            GameUI::end_sizer();
        },
        2);
    EXPECT_TRUE(built(3).visible);
    EXPECT_TRUE(built(4).visible) << "partly inside";
    EXPECT_FALSE(built(5).visible) << "wholly outside";
    UiRecordingPainter painter;
    GameUI::draw(painter);
    // The orphan text and the plain root are not drawn; the clip sizer and two spacers are.
    EXPECT_EQ(painter.calls, std::vector<std::string>({"sizer s=0 0,0,300,180", "spacer 0,0,300,120",
                                                       "spacer 0,120,300,240", "cursor 790,590"}));
}

TEST_F(GameUITest, an_attached_sizer_sits_right_of_the_element_before_it_to_the_screen_edge)
{
    frame([] {
        GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
        GameUI::spacer_xy(0.0f, 0.3f);
        GameUI::button("Item", Vector2(0.5f, 0.1f));
        GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Attached);
        GameUI::text("detail", 0, Vector2(0.0f, 0.0f));
        GameUI::end_sizer();
        GameUI::spacer_xy(0.0f, 0.1f);
        GameUI::end_sizer();
    });
    const GameUI::Element& item = built(2);
    const GameUI::Element& side = built(3);
    EXPECT_EQ(item.attached, 3);
    EXPECT_NEAR(side.pos.x, 0.5f, 1e-6f);
    EXPECT_NEAR(side.pos.y, 0.3f, 1e-6f);
    EXPECT_NEAR(side.size.x, 800.0f / 600.0f - 0.5f, 1e-6f);
    EXPECT_NEAR(side.size.y, 0.1f, 1e-6f);
    EXPECT_NEAR(built(4).pos.x, 0.5f, 1e-6f) << "its text is laid out in it";
    // It is out of the column's flow: the spacer after it follows the button directly.
    EXPECT_NEAR(built(5).pos.y, 0.4f, 1e-6f);
}

// ---- Selection restore, reset and clear

TEST_F(GameUITest, a_popped_selection_returns_after_the_delay_and_a_reset_cancels_it)
{
    struct Case {
        bool pop_in_build;
        bool reset_after;
    };
    for (const Case& c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        GameUI::reset(true);
        auto page_a = [&] { column_menu(false); };
        auto page_b = [&] {
            GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
            GameUI::button("B1", Vector2(0.5f, 0.1f));
            GameUI::end_sizer();
        };
        mouse.move_to(150.0f, 90.0f);
        frames(page_a, 2);
        // B was activated: remember, open the sub-page.
        frame([&] {
            page_a();
            GameUI::push_selection();
            GameUI::reset(false);
        });
        ASSERT_EQ(GameUI::selection_depth(), 1u);
        mouse.move_to(600.0f, 500.0f);
        frames(page_b, 2);
        if (c.pop_in_build) {
            frame([&] {
                page_b();
                GameUI::pop_selection();
            });
            EXPECT_EQ(GameUI::selection_depth(), 1u) << "a delay of 2 skips the page being left";
        } else {
            GameUI::pop_selection();
        }
        if (c.reset_after)
            GameUI::reset(false);
        frame(page_a);
        if (c.reset_after) {
            EXPECT_EQ(GameUI::selection_depth(), 1u);
            EXPECT_EQ(GameUI::last_frame()->layer()->hover_id, 0u);
            continue;
        }
        EXPECT_EQ(GameUI::selection_depth(), 0u);
        EXPECT_EQ(GameUI::last_frame()->layer()->hover_id, id_of("B")) << "in build " << c.pop_in_build;
        EXPECT_EQ(adapter_state().cursor_y, 90);
    }
}

TEST_F(GameUITest, a_reset_during_a_build_keeps_the_old_draw_list_and_clear_empties_it)
{
    frames(
        [] {
            GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
            GameUI::button("X", Vector2(0.5f, 0.1f));
            GameUI::end_sizer();
        },
        2);
    const std::vector<std::string> old = {"button X h=0 0,0,300,60", "cursor 790,590"};
    UiRecordingPainter p1;
    GameUI::draw(p1);
    ASSERT_EQ(p1.calls, old);

    keyboard.press(13);
    GameUI::begin_frame();
    GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
    GameUI::reset(false);
    EXPECT_FALSE(GameUI::button("Y", Vector2(0.5f, 0.1f)));
    EXPECT_FALSE(GameUI::begin_sizer(GameUI::Row, Vector2(0, 0), GameUI::Panel));
    EXPECT_FALSE(GameUI::key_pressed(13));
    GameUI::end_sizer();
    EXPECT_EQ(GameUI::cur_frame()->elements.count(), 0u);
    GameUI::update(0.1f, nullptr);
    EXPECT_EQ(GameUI::last_frame(), nullptr) << "the aborted update changes no frame";
    UiRecordingPainter p2;
    GameUI::draw(p2);
    EXPECT_EQ(p2.calls, old);

    // An empty build keeps it too, and nothing is pressed in the first build after a reset.
    bool pressed = true;
    frame([&] { pressed = GameUI::key_pressed(13); });
    EXPECT_FALSE(pressed);
    UiRecordingPainter p3;
    GameUI::draw(p3);
    GameUI::draw(p3);
    EXPECT_EQ(p3.calls.size(), 2 * old.size()) << "two draws without an update draw the list twice";

    GameUI::clear();
    UiRecordingPainter p4;
    GameUI::draw(p4);
    EXPECT_TRUE(p4.calls.empty());
}

// ---- Ids, bars, labels

TEST_F(GameUITest, automatic_ids_count_spacers_bars_and_sizers_only)
{
    frame([] {
        GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
        GameUI::button("A", Vector2(0.5f, 0.1f));
        GameUI::spacer_xy(0.1f, 0.1f);
        GameUI::text("t", 2, Vector2(0.1f, 0.1f));
        GameUI::progress_bar(0.5f, Vector2(0.1f, 0.1f));
        GameUI::begin_sizer(GameUI::Row, Vector2(0.1f, 0.1f), GameUI::Framed);
        GameUI::end_sizer();
        GameUI::set_next_id_by_name("named");
        GameUI::spacer_xy(0.1f, 0.1f);
        GameUI::spacer_xy(0.1f, 0.1f);
        GameUI::end_sizer();
    });
    const u32 expected[] = {1, id_of("A"), 2, id_of("t"), 3, 4, id_of("named"), 6};
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(built(i).id, expected[i]) << i;
    EXPECT_EQ(built(3).align, 2);
    EXPECT_EQ(built(1).depth, 1);
}

TEST_F(GameUITest, a_progress_bar_clamps_beyond_a_rounding_step)
{
    const float values[] = {1.0005f, 1.5f, -0.5f, -0.0005f, 0.25f, std::nanf("")};
    const float stored[] = {1.0005f, 1.0f, 0.0f, -0.0005f, 0.25f, 0.0f};
    frame([&] {
        GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
        for (float v : values)
            GameUI::progress_bar(v, Vector2(0.1f, 0.05f));
        GameUI::end_sizer();
    });
    UiRecordingPainter painter;
    GameUI::draw(painter);
    ASSERT_EQ(painter.items.size(), 6u);
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(built(1 + i).value, stored[i]) << i;
        EXPECT_EQ(built(1 + i).bar_mode, 1);
        EXPECT_EQ(painter.items[i].value, stored[i]) << i;
    }
}

TEST_F(GameUITest, labels_reach_the_painter_cut_to_123_characters)
{
    const std::string long_label(200, 'x');
    // A two-byte character across the cut is left out whole.
    const std::string utf8 = std::string(122, 'y') + "\xC3\xA9" + "zz";
    frame([&] {
        GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
        GameUI::button(long_label.c_str(), Vector2(0.5f, 0.1f));
        GameUI::text(utf8.c_str(), 0, Vector2(0.5f, 0.1f));
        GameUI::text("short", 1, Vector2(0.5f, 0.1f));
        GameUI::end_sizer();
    });
    UiRecordingPainter painter;
    GameUI::draw(painter);
    ASSERT_EQ(painter.items.size(), 3u);
    EXPECT_EQ(std::string(painter.items[0].label), std::string(123, 'x'));
    EXPECT_EQ(std::string(painter.items[1].label), std::string(122, 'y'));
    EXPECT_EQ(painter.calls[2], "text short");
    EXPECT_EQ(painter.items[2].align, 1);
}

// ---- Misuse

TEST(GameUIFirstUse, update_and_declarations_before_the_first_frame_do_nothing)
{
    if (GameUI::cur_frame() != nullptr)
        GTEST_SKIP() << "another test of this program made the first frame already";
    GameUI::update(0.1f, nullptr);
    EXPECT_FALSE(GameUI::button("A", Vector2(0.1f, 0.1f)));
    GameUI::spacer_xy(0.1f, 0.1f);
    GameUI::end_sizer();
    EXPECT_EQ(GameUI::cur_frame(), nullptr);
    EXPECT_EQ(GameUI::scroll_flags(), 0u);
    EXPECT_FALSE(GameUI::key_pressed(13));
}

TEST_F(GameUITest, misnested_calls_are_reported_and_empty_grids_refused)
{
    UiAssertRecorder asserts;
    u32 flags = 0;
    frame([&] {
        GameUI::end_sizer();
        GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Plain);
        GameUI::end_psel_group();
        GameUI::begin_sel_group(false);
        GameUI::button("A", Vector2(0.5f, 0.1f));
        GameUI::begin_sel_group(false);
        GameUI::button("B", Vector2(0.5f, 0.1f));
        GameUI::end_sel_group();
        GameUI::scroll_area(Vector2i(2, 1), Vector2i(1, 1), 0.0f);
        GameUI::scroll_area(Vector2i(0, 4), Vector2i(1, 10), 0.0f);
        GameUI::scroll_area(Vector2i(1, 1), Vector2i(1, -3), 0.0f);
        GameUI::begin_sizer(GameUI::Grid, Vector2(0.5f, 0.5f), GameUI::Framed);
        GameUI::spacer_xy(0.0f, 0.0f);
        GameUI::end_sizer();
        flags = GameUI::scroll_flags();
        GameUI::end_sizer();
    });
    EXPECT_TRUE(asserts.has("frame->cur_sizer_i.count()"));
    EXPECT_TRUE(asserts.has("frame->layer()->psel_group_open"));
    EXPECT_TRUE(asserts.has("!frame->layer()->sel_group_open"));
    EXPECT_TRUE(asserts.has("max_size.x >= visible_size.x"));
    EXPECT_EQ(asserts.texts.size(), 4u);
    EXPECT_EQ(built(2).group_index, 0) << "the second begin restarts the numbering";
    // The grid keeps the last accepted cells (2 x 1 in 1 x 1) and lays out finite cells.
    const GameUI::Element& cell = built(4);
    EXPECT_TRUE(std::isfinite(cell.pos.x) && std::isfinite(cell.size.x));
    EXPECT_NEAR(cell.size.x, 0.25f, 1e-6f);
    EXPECT_EQ(flags, 0u);
}

TEST_F(GameUITest, the_painter_gets_items_in_declaration_order_with_their_state)
{
    UiRecordingListener listener;
    auto menu = [&] {
        GameUI::begin_sizer(GameUI::Column, Vector2(0, 0), GameUI::Framed);
        GameUI::set_next_tag(5);
        GameUI::text("title", 2, Vector2(0.5f, 0.1f));
        column_menu(false);
        GameUI::end_sizer();
    };
    mouse.move_to(150.0f, 100.0f); // on A: the inner column starts below the title
    frames(menu, 4);
    UiRecordingPainter painter;
    GameUI::draw(painter);
    ASSERT_EQ(painter.calls.size(), 6u);
    EXPECT_EQ(painter.calls[0], "sizer s=0 0,0,800,600");
    EXPECT_EQ(painter.calls[1], "text title");
    EXPECT_EQ(painter.items[1].tag, 5u);
    EXPECT_EQ(painter.items[1].depth, 1);
    EXPECT_EQ(painter.calls[2], "button A h=1 0,60,300,120");
    EXPECT_FALSE(painter.items[2].hover_entered) << "hovered for three builds already";
    EXPECT_EQ(painter.calls[3], "button B h=0 0,120,300,180");
    EXPECT_EQ(painter.calls[5], "cursor 150,100");
}

} // namespace ui_gameui_test
} // namespace tarnel::test
