/*
 * Feeds the window-message keyboard either with Windows key messages or with SDL events translated
 * into them, and compares what its listeners hear: down, up, char and double. The fixture installs
 * a fake OS that supplies the tick count and the polled key states, so the tests choose the time
 * through host.tick. Messages travel along the chain of window hooks, where the keyboard may
 * swallow one before later hooks see it. Held shares and is_key_down are queries beside that path,
 * and the override table takes both over while it has an entry.
 */
#include "Driver/Input/input_KeyboardWin32.h"

#include "Core/base/WindowMessageListener.h"
#include "Core/base/WindowMessages.h"
#include "InputTestSupport.h"


namespace tarnel {
namespace {

using input::KeyboardWin32;
using test::KeyRecorder;

// SDL scancodes and modifier bits of the keys the layer is fed.
constexpr i32 kScanF = 9, kScan0 = 39, kScanReturn = 40, kScanF10 = 67, kScanLAlt = 226;
constexpr u16 kModLCtrl = 0x0040, kModLAlt = 0x0100;

// A hook added after the keyboard: it sees what the keyboard passes on.
struct LaterHook : core::MessageListener {
    std::vector<u32> seen;
    bool on_window_message(u32 message, u32, i32) override
    {
        seen.push_back(message);
        // True lets the message go on to the hooks behind this one.
        return true;
    }
};

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keyboard.init(0);
        keyboard.listeners().add(&recorder);
    }
    void TearDown() override { keyboard.shutdown(); }

    void down(u32 key, bool repeat = false)
    {
        // Windows marks an auto-repeat with the previous-down bit; the low 1 is the repeat count.
        core::dispatch_window_message(WM_KEYDOWN, key, repeat ? i32(KEY_LPARAM_PREVIOUS_DOWN | 1) : 1);
    }
    void up(u32 key) { core::dispatch_window_message(WM_KEYUP, key, i32(KEY_LPARAM_PREVIOUS_DOWN | KEY_LPARAM_TRANSITION_UP | 1)); }
    void press_at(u32 key, u32 t_down, u32 t_up)
    {
        host.tick = t_down;
        down(key);
        host.tick = t_up;
        up(key);
    }

    // Declared before the keyboard, so the fake OS and the scope that installs it are constructed
    // first and destroyed last.
    test::InputTestOs host;
    test::ScopedInputOs scoped{&host};
    KeyboardWin32 keyboard;
    KeyRecorder recorder;
};

TEST_F(KeyboardTest, held_key_reports_one_down_and_one_up)
{
    down('W');
    down('W', true);
    down('W', true);
    up('W');
    // 87 is 'W'; the two repeats in between leave no entry.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"down 87", "up 87"}));
}

// The key messages' times make the held share of the frame the input system closes: a press
// 40 ms into a frame of 160 and a release 40 ms before its end held it half the frame; a repeat
// is no press; the override table answers by its entries.
TEST_F(KeyboardTest, key_messages_time_the_share_of_the_frame_a_key_was_held)
{
    keyboard.held_times().close_frame(1000);
    host.tick = 1040;
    down('W');
    host.tick = 1080;
    down('W', true);
    host.tick = 1120;
    up('W');
    keyboard.held_times().close_frame(1160);
    // Held from 1040 to 1120, which is 80 of 160 ms. The first half, 1000 to 1080, holds 40 of its
    // 80 ms; the last quarter starts at 1120, just when the key went up, and gives 0.
    EXPECT_FLOAT_EQ(keyboard.held_share('W', 0.0f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(keyboard.held_share('W', 0.0f, 0.5f), 0.5f);
    EXPECT_EQ(keyboard.held_share('W', 0.75f, 1.0f), 0.0f);
    EXPECT_EQ(keyboard.held_share('S', 0.0f, 1.0f), 0.0f);
    keyboard.key_override().insert('S', 1u);
    // One entry makes the table answer alone: S reads as held the whole frame without a press, and
    // W reads 0 in spite of its recorded half.
    EXPECT_EQ(keyboard.held_share('S', 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(keyboard.held_share('W', 0.0f, 1.0f), 0.0f);
    keyboard.key_override().clear();
}

TEST_F(KeyboardTest, double_press_needs_four_records_of_one_tracked_key_within_the_time)
{
    struct Case {
        const char* what;
        u32 key;
        u32 second_up_tick; // first down at 1000, first up 1100, second down 1200
        bool expected;
    };
    // The four records are down, up, down, up, and the time runs from the first to the last: 1499
    // - 1000 = 499 ms still counts, 500 does not.
    const Case cases[] = {
        {"F within 499 ms", 'F', 1499, true},
        {"F at 500 ms", 'F', 1500, false},
        {"F well after", 'F', 3000, false},
        {"Space is not tracked", VK_SPACE, 1300, false},
        {"F5 within the time", VK_F5, 1300, true},
    };
    for (const Case& c : cases) {
        KeyboardWin32 kb;
        KeyRecorder rec;
        // The fixture's keyboard hides key messages from later hooks, so with it in place kb would
        // hear nothing. The call repeats in each pass and again in TearDown, so shutdown has to
        // bear being called twice.
        keyboard.shutdown();
        kb.init(0);
        kb.listeners().add(&rec);
        press_at(c.key, 1000, 1100);
        press_at(c.key, 1200, c.second_up_tick);
        // The report follows the up of the second press, so it has to be the last call.
        const bool reported = !rec.calls.empty() && rec.calls.back() == "double " + std::to_string(c.key);
        EXPECT_EQ(reported, c.expected) << c.what;
        kb.shutdown();
    }
}

TEST_F(KeyboardTest, history_survives_untracked_keys_and_a_third_press_reports_again)
{
    press_at('A', 1000, 1050);
    press_at('A', 1100, 1150);
    ASSERT_EQ(recorder.calls.back(), "double 65");
    recorder.calls.clear();

    // An untracked key-up runs the test on the unchanged history.
    press_at(VK_SPACE, 1160, 1170);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"down 32", "up 32", "double 65"}));

    recorder.calls.clear();
    press_at('A', 1200, 1250);
    // The last four records of A are now 1100, 1150, 1200 and 1250, a span of 150 ms, so the
    // history matches again without starting over.
    EXPECT_EQ(recorder.calls.back(), "double 65");
}

TEST_F(KeyboardTest, key_messages_are_hidden_while_characters_and_mouse_codes_pass_on)
{
    LaterHook later;
    core::add_window_hook(&later);
    down('Q');
    up('Q');
    core::dispatch_window_message(WM_KEYDOWN, VK_LBUTTON, 1);
    core::dispatch_window_message(WM_CHAR, 'q', 1);
    core::remove_window_hook(&later);
    // The one WM_KEYDOWN here is the mouse code's; both messages of Q were swallowed. A character
    // is reported to the listeners and passed on as well.
    EXPECT_EQ(later.seen, (std::vector<u32>{WM_KEYDOWN, WM_CHAR}));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"down 81", "up 81", "char 113"}));
}

TEST_F(KeyboardTest, system_keys_reach_no_listener_but_read_as_down)
{
    using input::sdl::KeyEvent;
    // Windows sends F10, and keys pressed while Alt is held, as system key messages; the SDL feed
    // keeps to that, so none of these four becomes a down or an up.
    input::sdl::feed_key(KeyEvent{0, true, false, kScanF10, 0}, &test::to_hooks, nullptr);
    input::sdl::feed_key(KeyEvent{0, false, false, kScanF10, 0}, &test::to_hooks, nullptr);
    input::sdl::feed_key(KeyEvent{0, true, false, kScanLAlt, kModLAlt}, &test::to_hooks, nullptr);
    input::sdl::feed_key(KeyEvent{0, true, false, kScanF, kModLAlt}, &test::to_hooks, nullptr);
    EXPECT_TRUE(recorder.calls.empty());

    // The query reads the OS key state, not the messages seen so far, so the host has to say that
    // F10 is down.
    host.keys_down = {VK_F10};
    EXPECT_TRUE(keyboard.is_key_down(VK_F10));

    // Ctrl+Alt combinations are ordinary key messages.
    input::sdl::feed_key(KeyEvent{0, true, false, kScan0, kModLCtrl | kModLAlt}, &test::to_hooks, nullptr);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"down 48"}));
}

TEST_F(KeyboardTest, sdl_repeats_and_text_arrive_in_windows_shape)
{
    using input::sdl::KeyEvent;
    input::sdl::feed_key(KeyEvent{0, true, false, kScanReturn, 0}, &test::to_hooks, nullptr);
    input::sdl::feed_key(KeyEvent{0, true, true, kScanReturn, 0}, &test::to_hooks, nullptr);
    input::sdl::feed_key(KeyEvent{0, false, false, kScanReturn, 0}, &test::to_hooks, nullptr);
    input::sdl::feed_text("\xC3\xA9\xF0\x9F\x98\x80", &test::to_hooks, nullptr); // e-acute, U+1F600
    // The repeat adds a second char but no second down. U+1F600 does not fit in 16 bits and
    // arrives as its surrogate pair, 0xD83D (55357) and 0xDE00 (56832).
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"down 13", "char 13", "char 13", "up 13", "char 233",
                                                        "char 55357", "char 56832"}));
}

TEST_F(KeyboardTest, override_table_answers_every_query_while_it_holds_an_entry)
{
    host.keys_down = {'X'};
    EXPECT_TRUE(keyboard.is_key_down('X'));
    keyboard.key_override().insert('Y', 1u);
    EXPECT_TRUE(keyboard.is_key_down('Y'));
    // X is still down in the OS, but the entry for Y is enough to hide that.
    EXPECT_FALSE(keyboard.is_key_down('X'));
}

} // namespace
} // namespace tarnel
