// The GUI input adapter: keys (bounds), pad maps and sticks, the pointer timer, touches and the
// ignored mouse, each on an adapter of its own fed by devices the test drives.
#include "GameUITestSupport.h"

namespace tarnel::test {
namespace {

using ui::GuiInput;

class GuiInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        devices.kb = &keyboard;
        devices.ms = &mouse;
        devices.tp = &touch;
    }
    void start() { adapter.start(); }
    GuiInput::State state() const
    {
        GuiInput::State s;
        adapter.state(&s);
        return s;
    }
    void add_pad(u32 id, UiPad* pad) { devices.pads.emplace_back(id, pad); }

    UiKeyboard keyboard;
    UiMouse mouse;
    UiTouch touch;
    UiDevices devices;
    ScopedUiDevices scope{&devices};
    GuiInput adapter;
};

TEST_F(GuiInputTest, start_listens_to_the_devices_and_centres_the_cursor)
{
    start();
    EXPECT_EQ(keyboard.listeners().count(), 1u);
    EXPECT_EQ(mouse.listeners().count(), 1u);
    EXPECT_EQ(touch.count(), 1u);
    // The cursor is centred but the record's position waits for the first move.
    mouse.move_by(0.0f, 0.0f);
    EXPECT_EQ(state().cursor_x, 400);
    EXPECT_EQ(state().cursor_y, 300);
    mouse.move_by(-10.6f, 20.9f);
    EXPECT_EQ(state().cursor_x, 389);
    EXPECT_EQ(state().cursor_y, 320);
}

TEST_F(GuiInputTest, keys_beyond_the_table_are_reported_and_not_stored)
{
    start();
    UiAssertRecorder asserts;
    keyboard.press(255);
    keyboard.press(256);
    keyboard.press(-1);
    EXPECT_EQ(state().key[255], 1);
    EXPECT_EQ(asserts.texts.size(), 2u);
    EXPECT_TRUE(asserts.has("key < (sizeof(_state.key)/sizeof(_state.key[0]))"));
    adapter.frame_taken();
    keyboard.release(255);
    keyboard.release(300);
    EXPECT_EQ(state().key[255], 0);
    EXPECT_EQ(asserts.texts.size(), 3u);
}

// A key, a mouse button or a pad direction pressed and released between two frames (a tap on a
// slow frame) is down in the next frame's copy and up in the one after; one held across frames is
// released at once.
TEST_F(GuiInputTest, a_tap_shorter_than_a_frame_reaches_the_next_frame)
{
    start();
    keyboard.press(13);
    keyboard.release(13);
    mouse.down(0);
    mouse.up(0);
    adapter.on_pad_direction_down(2, 0);
    adapter.on_pad_direction_up(2, 0);
    EXPECT_EQ(state().key[13], 1);
    EXPECT_EQ(state().mouse[0], 1);
    EXPECT_EQ(state().pad[input::vb_Down], 1);
    adapter.frame_taken();
    EXPECT_EQ(state().key[13], 0);
    EXPECT_EQ(state().mouse[0], 0);
    EXPECT_EQ(state().pad[input::vb_Down], 0);

    keyboard.press(40);
    adapter.frame_taken();
    EXPECT_EQ(state().key[40], 1);
    keyboard.release(40);
    EXPECT_EQ(state().key[40], 0);
    // Pressed again before the frame after a held release: down, and the release waits again.
    keyboard.press(40);
    keyboard.release(40);
    keyboard.press(40);
    adapter.frame_taken();
    EXPECT_EQ(state().key[40], 1);
}

TEST_F(GuiInputTest, modifiers_follow_the_keyboard_at_each_update)
{
    start();
    keyboard.down = {17, 16};
    adapter.update(0.0f);
    EXPECT_EQ(state().modifiers, GuiInput::ModCtrl | GuiInput::ModShift);
    keyboard.down = {18};
    adapter.update(0.0f);
    EXPECT_EQ(state().modifiers, GuiInput::ModAlt);
}

TEST_F(GuiInputTest, a_stick_crossing_the_threshold_presses_a_direction_once)
{
    UiPad pad;
    add_pad(7, &pad);
    start();
    adapter.set_flag(GuiInput::FlagStickNavigation, true);
    struct Step {
        float y;
        bool clear_first; // the record's vb_Up is cleared by hand before the update
        u8 up;
    };
    const Step steps[] = {
        {0.0f, false, 0},  {-0.9f, false, 1},                     // pushed: set
        {-0.9f, true, 0},  {-0.95f, false, 0},                    // held beyond: nothing more
        {-0.9f, false, 0}, {-0.5f, false, 0},                     // set again by hand below; back to -0.5 clears
        {-0.8f, false, 0},                                        // exactly the threshold: no press
        {-0.5f, false, 0}, {-0.9f, false, 1},  {-0.8f, false, 1}, // and no release
    };
    u32 i = 0;
    for (const Step& s : steps) {
        if (s.clear_first) {
            GuiInput::State st = state();
            st.pad[input::vb_Up] = 0;
            adapter.set_state(st);
        }
        if (i == 5) {
            GuiInput::State st = state();
            st.pad[input::vb_Up] = 1;
            adapter.set_state(st);
        }
        pad.set_stick_axis(0, 1, s.y);
        adapter.update(0.0f);
        EXPECT_EQ(state().pad[input::vb_Up], s.up) << "step " << i;
        ++i;
    }
    // The other directions and the second stick follow the same rules.
    pad.set_stick_axis(1, 0, 0.85f);
    adapter.update(0.0f);
    EXPECT_EQ(state().pad[input::vb_Right], 1);
    pad.set_stick_axis(0, 0, -0.9f);
    adapter.update(0.0f);
    EXPECT_EQ(state().pad[input::vb_Left], 1);
    pad.set_stick_axis(0, 1, 0.9f);
    adapter.update(0.0f);
    EXPECT_EQ(state().pad[input::vb_Down], 1);
}

TEST_F(GuiInputTest, without_stick_navigation_only_directions_and_buttons_act)
{
    UiPad pad;
    add_pad(7, &pad);
    start();
    pad.set_stick_axis(0, 1, -1.0f);
    pad.set_stick_axis(1, 0, 1.0f);
    adapter.update(0.0f);
    for (u32 vb : {input::vb_Up, input::vb_Down, input::vb_Left, input::vb_Right})
        EXPECT_EQ(state().pad[vb], 0) << vb;
    const u32 expected[4] = {input::vb_Up, input::vb_Right, input::vb_Down, input::vb_Left};
    for (i32 d = 0; d < 4; ++d) {
        pad.direction(d, true, 7);
        EXPECT_EQ(state().pad[expected[d]], 1) << d;
        adapter.frame_taken();
        pad.direction(d, false, 99); // the pad id is not looked at
        EXPECT_EQ(state().pad[expected[d]], 0) << d;
    }
    const GuiInput::State before = state();
    pad.direction(4, true, 7);
    pad.direction(-1, true, 7);
    EXPECT_EQ(std::memcmp(before.pad, state().pad, sizeof(before.pad)), 0);
    pad.press(pad.physical[input::vb_FaceRight], 7);
    EXPECT_EQ(state().pad[input::vb_FaceRight], 1);
    adapter.frame_taken();
    pad.release(pad.physical[input::vb_FaceRight], 7);
    EXPECT_EQ(state().pad[input::vb_FaceRight], 0);
}

TEST_F(GuiInputTest, each_pad_maps_its_buttons_by_its_own_profile)
{
    UiPad a(0), b(10);
    b.physical[input::vb_FaceUp] = 0; // b's button 0 is its vb_FaceUp; a's is vb_FaceDown
    add_pad(1, &a);
    add_pad(2, &b);
    start();
    EXPECT_EQ(adapter.pad_count(), 2u);
    a.press(0, 1);
    EXPECT_EQ(state().pad[input::vb_FaceDown], 1);
    EXPECT_EQ(state().pad[input::vb_FaceUp], 0);
    b.press(0, 2);
    EXPECT_EQ(state().pad[input::vb_FaceUp], 1);
    b.press(10 + input::vb_Start, 2);
    EXPECT_EQ(state().pad[input::vb_Start], 1);
    // vb_L2..vb_R3 are not mapped: their buttons never reach the record.
    b.press(10 + input::vb_L2, 2);
    EXPECT_EQ(state().pad[input::vb_L2], 0);
    EXPECT_EQ(adapter.mapped_button(2, 10 + input::vb_L2), -1);
}

TEST_F(GuiInputTest, unknown_pads_and_unmapped_buttons_change_nothing)
{
    UiPad pad;
    pad.physical[input::vb_FaceLeft] = -1; // the profile has no button for it
    add_pad(3, &pad);
    UiAssertRecorder asserts;
    start();
    EXPECT_TRUE(asserts.texts.empty()) << "an unmapped virtual button was entered as key 0";
    EXPECT_EQ(adapter.mapped_button(3, -1), -1);
    EXPECT_EQ(adapter.mapped_button(3, pad.physical[input::vb_FaceDown]), i32(input::vb_FaceDown));
    const GuiInput::State before = state();
    pad.press(pad.physical[input::vb_FaceDown], 4); // a pad the adapter does not know
    pad.press(30, 3);                               // a button the pad does not map
    pad.press(-1, 3);
    pad.press(1000, 3);
    EXPECT_EQ(std::memcmp(before.pad, state().pad, sizeof(before.pad)), 0);
    // A pad that connects later is learnt by the next update, once.
    UiPad late;
    add_pad(9, &late);
    adapter.update(0.0f);
    adapter.update(0.0f);
    EXPECT_EQ(adapter.pad_count(), 2u);
    EXPECT_EQ(late.listeners().count(), 1u);
    late.press(late.physical[input::vb_Select], 9);
    EXPECT_EQ(state().pad[input::vb_Select], 1);
}

TEST_F(GuiInputTest, the_pointer_stays_active_two_seconds_after_a_real_move)
{
    UiPad pad;
    add_pad(1, &pad);
    start();
    mouse.set_mode(1);
    mouse.move_to(100.0f, 100.0f);
    adapter.update(1.9f);
    EXPECT_EQ(state().pointer_active & 1, 1);
    adapter.update(0.2f);
    EXPECT_EQ(state().pointer_active & 1, 0);
    // Writing the record back moves the system cursor; that move does not wake the pointer.
    GuiInput::State st = state();
    st.cursor_x = 300;
    st.cursor_y = 200;
    adapter.set_state(st);
    EXPECT_EQ(mouse.cursor_sets, 1u);
    EXPECT_EQ(state().cursor_x, 300);
    adapter.update(0.0f);
    EXPECT_EQ(state().pointer_active & 1, 0);
    mouse.move_to(310.0f, 200.0f);
    adapter.update(0.0f);
    EXPECT_EQ(state().pointer_active & 1, 1);
    EXPECT_EQ(state().cursor_x, 310);
    // A button keeps it awake too.
    adapter.update(2.5f);
    mouse.down(1);
    adapter.update(0.5f);
    EXPECT_EQ(state().pointer_active & 1, 1);
    EXPECT_EQ(state().mouse[1], 1);
}

TEST_F(GuiInputTest, a_touch_drives_the_pointer_and_clears_it_at_the_next_update)
{
    UiPad pad;
    add_pad(1, &pad);
    start();
    mouse.move_by(1.0f, 0.0f);
    adapter.update(0.0f);
    ASSERT_EQ(state().pointer_active & 1, 1);
    touch.begin(100001, 0.25f, 0.5f);
    EXPECT_EQ(state().mouse[0], 1);
    EXPECT_EQ(state().cursor_x, 200);
    EXPECT_EQ(state().cursor_y, 300);
    adapter.update(0.0f);
    EXPECT_EQ(state().pointer_active & 1, 0);
    // A second touch moves nothing; the first one's end lifts the button all the same.
    touch.begin(100002, 0.9f, 0.9f);
    touch.move(100002, 0.8f, 0.8f);
    EXPECT_EQ(state().cursor_x, 200);
    touch.move(100001, 0.5f, 0.5f);
    EXPECT_EQ(state().cursor_x, 400);
    touch.end(100002);
    EXPECT_EQ(state().mouse[0], 1);
    touch.end(100001);
    EXPECT_EQ(state().mouse[0], 0);
    // The free-slot key is no touch.
    touch.begin(input::TouchPanel::FreeKey, 0.1f, 0.1f);
    EXPECT_EQ(state().mouse[0], 0);
}

TEST_F(GuiInputTest, with_no_pad_known_the_pointer_stays_active)
{
    start();
    touch.begin(100001, 0.5f, 0.5f);
    adapter.update(10.0f);
    EXPECT_EQ(state().pointer_active & 1, 1);
    // With a pad, a missing mouse makes it clear.
    UiPad pad;
    add_pad(1, &pad);
    devices.ms = nullptr;
    adapter.update(0.0f);
    EXPECT_EQ(state().pointer_active & 1, 0);
}

TEST_F(GuiInputTest, an_ignored_mouse_leaves_keys_pads_and_touches_working)
{
    UiPad pad;
    add_pad(1, &pad);
    start();
    adapter.set_flag(GuiInput::FlagMouseIgnored, true);
    mouse.down(0);
    mouse.move_by(50.0f, 0.0f);
    EXPECT_EQ(state().mouse[0], 0);
    EXPECT_EQ(state().cursor_x, 0);
    keyboard.press(40);
    pad.press(pad.physical[input::vb_FaceDown], 1);
    touch.begin(100001, 0.5f, 0.25f);
    EXPECT_EQ(state().key[40], 1);
    EXPECT_EQ(state().pad[input::vb_FaceDown], 1);
    EXPECT_EQ(state().mouse[0], 1);
    EXPECT_EQ(state().cursor_y, 150);
    // A new start clears the options and the keys.
    start();
    EXPECT_EQ(adapter.flags(), 0u);
    EXPECT_EQ(state().key[40], 0);
}

TEST(GuiInputModule, the_functions_work_on_the_one_adapter_made_at_start)
{
    UiKeyboard keyboard;
    UiMouse mouse;
    UiDevices devices;
    devices.kb = &keyboard;
    devices.ms = &mouse;
    ScopedUiDevices scope(&devices);
    ui::gui_input_start();
    ui::gui_input_set_stick_navigation(true);
    ui::gui_input_set_disabled(true);
    keyboard.press(65);
    GuiInput::State s;
    ui::gui_input_update(0.5f, &s);
    EXPECT_EQ(s.key[65], 1);
    s.cursor_x = 12;
    ui::gui_input_set_state(s);
    GuiInput::State back;
    ui::gui_input_state(&back);
    EXPECT_EQ(back.cursor_x, 12);
    ui::gui_input_set_disabled(false);
    ui::gui_input_set_stick_navigation(false);
    keyboard.release(65);
    ui::gui_input_start();
}

} // namespace
} // namespace tarnel::test
