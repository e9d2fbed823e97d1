/*
 * Checks the shell in two halves: how configuration text becomes ShellSettings, and how window
 * messages act on the running shell. The configuration cases parse text into a tree, from memory
 * or through a file in a temporary folder, and apply it to a settings object of their own, so they
 * leave no shell state behind. The window cases call app_window_proc directly and read the outcome
 * from the shell, the game clock, a listener and a small application. Those objects outlive a
 * single case, so the fixture puts them into a known state first, and a case that changes more
 * than the fixture restores cleans up itself.
 */
#include "_MainPC/Shell.h"

#include "Core/base/WindowMessageListener.h"
#include "Core/base/WindowMessages.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/app/CommandLine.h"
#include "Core/app/g_Application.h"
#include "Core/app/g_TimeLine.h"
#include "Core/RecordedLog.h"
#include "Core/script/script_Environment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace tarnel;
using namespace tarnel::app;

namespace {

// Parses straight from memory with the format left to detection. The result is false when the
// parser refuses the text, and the tree is filled in place.
bool parse_text(const std::string& text, da::Tree& tree)
{
    io::MemInputStream in(text.data(), u32(text.size()));
    da::DataParser parser;
    return parser.parse_stream(&in, "test", tree, da::DataParser::FormatDetect);
}

// Starts from fresh default settings on each call, so a key the text leaves out shows its default.
// A parse failure is recorded with the text but does not end the case. The 1920 x 1080 default
// screen is what the clamped sizes in the cases below come from.
ShellSettings applied(const std::string& text, ScreenSize screen = {1920, 1080})
{
    da::Tree tree;
    EXPECT_TRUE(parse_text(text, tree)) << text;
    ShellSettings s;
    apply_app_config(tree, s, screen);
    return s;
}

// Owns its folder: the destructor removes it with whatever the case wrote there, also when an
// ASSERT leaves the case early.
struct TempDir {
    std::filesystem::path path;
    TempDir() { path = tarnel::test::make_temp_folder("shell-test"); }
    ~TempDir() { std::filesystem::remove_all(path); }
    void write(const char* name, const std::string& text) const
    {
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

} // namespace

// The folder is empty, so neither name of the list can be read and the call returns false. The
// numbers checked on the untouched settings are the ones later cases expect whenever a value is
// refused.
TEST(ShellConfig, defaults_without_a_file)
{
    TempDir dir;
    da::Tree tree;
    EXPECT_FALSE(read_app_config(dir.path.c_str(), "Vesk-app.tc,Vesk-app.tcb", tree));
    const ShellSettings s;
    EXPECT_EQ(s.window_width, 200u);
    EXPECT_EQ(s.window_height, 100u);
    EXPECT_TRUE(s.console_enabled);
    EXPECT_FLOAT_EQ(s.loop.min_update_time_span, 1.0f);
    EXPECT_FLOAT_EQ(s.loop.max_update_time_span, 1000.0f);
    EXPECT_FLOAT_EQ(s.loop.draw_interval(), 0.0001f);
}

TEST(ShellConfig, update_spans_clamp_with_tolerance)
{
    // Each span alone, the other keeping its default (1000 ms and 1 ms).
    struct Case {
        const char* key;
        const char* value;
        float max_ms, min_ms;
    } cases[] = {{"max_update_time_span", "20", 10000.0f, 1.0f},
                 {"max_update_time_span", "0.5", 500.0f, 1.0f},
                 {"min_update_time_span", "-1", 1000.0f, 0.0f},
                 {"min_update_time_span", "-0.0000005", 1000.0f, -0.0005f},
                 {"min_update_time_span", "0.5", 1000.0f, 500.0f}};
    for (const Case& c : cases) {
        const ShellSettings s = applied(std::string("config { application { ") + c.key + " = " + c.value + " } }\n");
        EXPECT_NEAR(s.loop.max_update_time_span, c.max_ms, 1e-6f) << c.key << " " << c.value;
        EXPECT_NEAR(s.loop.min_update_time_span, c.min_ms, 1e-6f) << c.key << " " << c.value;
    }
}

// A largest span not above the least would never let the loop update or draw: both defaults.
TEST(ShellConfig, a_largest_update_span_not_above_the_least_takes_the_defaults)
{
    // Both spans are reset together, even when only their relation is wrong: 2 and 2 would each
    // pass alone, but equal is not above. 0.0005 s is 0.5 ms, which is below the default least
    // span of 1 ms although the pair names no least span.
    const char* const pairs[] = {"max_update_time_span = 0", "max_update_time_span = -1",
                                 "max_update_time_span = 0.0005", "max_update_time_span = 2 min_update_time_span = 2",
                                 "max_update_time_span = 0.5 min_update_time_span = 20"};
    for (const char* pair : pairs) {
        const ShellSettings s = applied(std::string("config { application { ") + pair + " } }\n");
        EXPECT_EQ(s.loop.max_update_time_span, 1000.0f) << pair;
        EXPECT_EQ(s.loop.min_update_time_span, 1.0f) << pair;
    }
}

// A window side outside 64 .. 16384 keeps its value with a warning; a window larger than the
// display is made the display's size.
TEST(ShellConfig, window_sides_stay_within_what_a_window_and_the_display_take)
{
    // The sides are judged separately: 100000 x 720 keeps the default 200 but takes 720.
    // 4294967040 still fits 32 bits, so it is the range that refuses it. 63 and 16385 are the
    // nearest values outside the limits and 64 the lowest inside. 3000 x 2000 is within the range
    // and is then cut to the display.
    struct Case {
        const char* size;
        u32 width, height;
    } cases[] = {{"width = 1280 height = 720", 1280, 720},   {"width = 0 height = 0", 200, 100},
                 {"width = 100000 height = 720", 200, 720},  {"width = 4294967040 height = 63", 200, 100},
                 {"width = 3000 height = 2000", 1920, 1080}, {"width = 64 height = 16385", 64, 100}};
    for (const Case& c : cases) {
        const ShellSettings s = applied(std::string("config { video { window { ") + c.size + " } } }\n");
        EXPECT_EQ(s.window_width, c.width) << c.size;
        EXPECT_EQ(s.window_height, c.height) << c.size;
    }
}

TEST(ShellConfig, numbers_not_finite_or_beyond_32_bits_keep_the_defaults)
{
    // A span of NaN or infinity would stop the loop from ever updating; a size beyond 32 bits
    // has no unsigned value.
    const ShellSettings defaults;
    {
        // 1e39 is past the largest float (about 3.4e38), so it turns into an infinity when
        // narrowed. 99999999999 and 5e9 are past 4294967295, the largest unsigned 32-bit value.
        const ShellSettings s =
            applied("config { application { min_update_time_span = 1e39 max_update_time_span = -1e39 "
                    "visualization_fps_limit = 99999999999 } video { window { width = 99999999999 height = 600 } } "
                    "debug { timeline_step = 1e39 } console { width = -1e39 height = 5e9 } }\n");
        EXPECT_EQ(s.loop.min_update_time_span, defaults.loop.min_update_time_span);
        EXPECT_EQ(s.loop.max_update_time_span, defaults.loop.max_update_time_span);
        EXPECT_EQ(s.loop.visualization_fps_limit, defaults.loop.visualization_fps_limit);
        EXPECT_EQ(s.loop.timeline_step, defaults.loop.timeline_step);
        EXPECT_EQ(s.window_width, defaults.window_width);
        EXPECT_EQ(s.window_height, 600u); // each side is checked on its own
        EXPECT_EQ(s.console_width, defaults.console_width);
        EXPECT_EQ(s.console_height, defaults.console_height);
    }
    // NaN, which no text form gives, arrives through a tree as well.
    da::Tree tree;
    // Builds by hand the same nesting the text form gives, config holding application, so that
    // apply_app_config finds the attributes on its usual path.
    tree.create_root();
    const u32 config = tree.add_node(tree.root_id(), "config");
    const u32 application = tree.add_node(config, "application");
    tree.add_attribute(application, "min_update_time_span")->set_number(NAN);
    tree.add_attribute(application, "visualization_fps_limit")->set_number(NAN);
    ShellSettings s;
    apply_app_config(tree, s, {1920, 1080});
    EXPECT_EQ(s.loop.min_update_time_span, defaults.loop.min_update_time_span);
    EXPECT_EQ(s.loop.visualization_fps_limit, defaults.loop.visualization_fps_limit);
    // A negative size is refused before it could wrap.
    EXPECT_EQ(applied("config { video { window { width = -1 height = 600 } } }\n").window_width, 200u);
}

// Repeated logo blocks fill the table in the order they are written, and a block without a
// duration gets 0.
TEST(ShellConfig, application_keys_and_logos)
{
    const ShellSettings s = applied("config { application { sleep_when_inactive = true visualization_fps_limit = 60 "
                                    "logo { image = \"a.bmp\" duration = 2 } logo { image = \"b.bmp\" } } }\n");
    EXPECT_TRUE(s.loop.sleep_when_inactive);
    EXPECT_EQ(s.loop.visualization_fps_limit, 60u);
    ASSERT_EQ(s.logo_count, 2u);
    EXPECT_STREQ(s.logos[0].image, "a.bmp");
    EXPECT_FLOAT_EQ(s.logos[0].duration, 2.0f);
    EXPECT_STREQ(s.logos[1].image, "b.bmp");
    EXPECT_FLOAT_EQ(s.logos[1].duration, 0.0f);
}

// Six blocks are offered. Index 3 still holds the fourth one, so the surplus neither replaces an
// earlier entry nor raises the count past MaxLogos.
TEST(ShellConfig, logos_beyond_the_table_are_ignored)
{
    std::string text = "config { application {";
    for (int i = 0; i < 6; ++i)
        text += " logo { image = \"l" + std::to_string(i) + ".bmp\" duration = 1 }";
    text += " } }\n";
    const ShellSettings s = applied(text);
    EXPECT_EQ(s.logo_count, ShellSettings::MaxLogos);
    EXPECT_STREQ(s.logos[3].image, "l3.bmp");
}

TEST(ShellConfig, video_rules)
{
    // A size counts only when both of its sides are given: a window with a width alone stays at
    // 200 x 100, and a screen with xres alone gives 640 x 480, even with the native resolution
    // asked for. In fullscreen the window block is not used. The native resolution takes the
    // display's size without fullscreen too, and windowed_fullscreen puts the display's size over
    // the window's own.
    struct Case {
        const char* video;
        u32 width, height;
        bool fullscreen, windowed_fullscreen;
    } cases[] = {
        {"window { width = 800 height = 600 }", 800, 600, false, false},
        {"window { width = 800 }", 200, 100, false, false},
        {"windowed_fullscreen = true window { width = 800 height = 600 }", 1920, 1080, false, true},
        {"fullscreen = true screen { xres = 1024 yres = 768 }", 1024, 768, true, false},
        {"fullscreen = true screen { xres = 1024 }", 640, 480, true, false},
        {"fullscreen = true use_native_fullscreen_resolution = true screen { xres = 1024 }", 640, 480, true, false},
        {"fullscreen = true use_native_fullscreen_resolution = true screen { xres = 1024 yres = 768 }", 1920, 1080,
         true, false},
        {"fullscreen = true window { width = 800 height = 600 }", 200, 100, true, false},
        {"use_native_fullscreen_resolution = true", 1920, 1080, false, false},
    };
    for (const Case& c : cases) {
        const ShellSettings s = applied(std::string("config { video { ") + c.video + " } }\n");
        EXPECT_EQ(s.window_width, c.width) << c.video;
        EXPECT_EQ(s.window_height, c.height) << c.video;
        EXPECT_EQ(s.fullscreen, c.fullscreen) << c.video;
        EXPECT_EQ(s.windowed_fullscreen, c.windowed_fullscreen) << c.video;
    }
}

// Only the side larger than the screen is cut: 5000 becomes 1920 while 300 stays. Unlike a window
// side, a console width of 0 is accepted as written and does not fall back to the default.
TEST(ShellConfig, console_sizes_clamp_to_the_screen)
{
    const ShellSettings s =
        applied("config { console { enabled = false show_at_start = true width = 5000 height = 300 } }\n");
    EXPECT_FALSE(s.console_enabled);
    EXPECT_TRUE(s.console_show_at_start);
    EXPECT_EQ(s.console_width, 1920u);
    EXPECT_EQ(s.console_height, 300u);
    EXPECT_EQ(applied("config { console { width = 0 } }\n").console_width, 0u);
}

// Both ';' and ',' separate names. Leading blanks and empty items are dropped, a blank inside a
// name is kept, and the fifth name, "e", finds no room in the table of four.
TEST(ShellConfig, list_split_and_file_choice)
{
    char names[4][129];
    ASSERT_EQ(split_config_list("  a.tc;; b .tc,c,d,e", names), 4u);
    EXPECT_STREQ(names[0], "a.tc");
    EXPECT_STREQ(names[1], "b .tc");
    EXPECT_STREQ(names[3], "d");

    TempDir dir;
    // Only the second name of the list exists, so the reader has to go on past the missing first
    // one.
    dir.write("Vesk-app.tcb", "config { video { window { width = 300 height = 200 } } }\n");
    da::Tree only_tcb;
    ASSERT_TRUE(read_app_config(dir.path.c_str(), "Vesk-app.tc,Vesk-app.tcb", only_tcb));
    ShellSettings s;
    apply_app_config(only_tcb, s, {});
    EXPECT_EQ(s.window_width, 300u);

    // With both files present the earlier name in the list wins, not the one written first. The
    // same settings object is used again, so 400 also shows that a later application replaces the
    // 300.
    dir.write("Vesk-app.tc", "config { video { window { width = 400 height = 200 } } }\n");
    da::Tree both;
    ASSERT_TRUE(read_app_config(dir.path.c_str(), "Vesk-app.tc,Vesk-app.tcb", both));
    apply_app_config(both, s, {});
    EXPECT_EQ(s.window_width, 400u);
}

TEST(ShellConfig, reads_only_the_first_16_kilobytes)
{
    TempDir dir;
    std::string text = "config { video { window { width = 512 height = 256 } } }\n";
    // Pads with blanks to exactly 16384 bytes, so that the text added next begins at the first
    // byte past the limit. Were it read, the unclosed block or the disabled console would show in
    // the checks below.
    text.resize(16384, ' ');
    // Past the cut: a block that never closes and a setting that must not be seen.
    text += "config { console { enabled = false } broken { ";
    dir.write("app.tc", text);
    da::Tree tree;
    ASSERT_TRUE(read_app_config(dir.path.c_str(), "app.tc", tree));
    ShellSettings s;
    apply_app_config(tree, s, {});
    EXPECT_EQ(s.window_width, 512u);
    EXPECT_TRUE(s.console_enabled);
}

namespace {

// The modifier keys the shell is told are held. It is a global because the reader handed to
// set_modifier_reader is a plain function without an argument to carry state.
u32 g_mods = 0;
u32 test_modifiers()
{
    return g_mods;
}

// Counts pre_init calls, which is how the deferred start is shown to happen once only.
class CountingApp final : public Application {
public:
    void pre_init() override { ++pre_inits; }
    int pre_inits = 0;
};

// Counts key releases alone, so the focus, activation and timer messages the cases also send do
// not disturb the number. A key that the shell holds back leaves the count unchanged.
class CountingListener final : public core::MessageListener {
public:
    bool on_window_message(u32 message, u32, i32) override
    {
        if (message == WM_KEYUP)
            ++key_ups;
        return true;
    }
    int key_ups = 0;
};

// Shell, settings and clock are shared by the whole process. A case that needs an application
// points the shell at one on its own stack, so that pointer must not survive the case.
class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_modifier_reader(test_modifiers);
        g_mods = 0;
        shell().loop.active = true;
        shell().has_focus = true;
        shell().app = nullptr;
        // The settings are reset here and not in TearDown, so what one case changes, such as
        // sleep_when_inactive, is undone only when the next case of this fixture begins.
        settings() = ShellSettings{};
        core::timeline().set_frozen(false);
        core::timeline().set_scale(1.0f);
        core::add_message_listener(&listener);
    }
    // The listener is a member of the fixture and must be taken off the list before the fixture is
    // destroyed, or the list would keep a pointer to a dead object.
    void TearDown() override
    {
        core::remove_message_listener(&listener);
        set_modifier_reader(nullptr);
        shell().app = nullptr;
        core::timeline().set_frozen(false);
        core::timeline().set_scale(1.0f);
    }
    // The modifiers are set before the call because the window procedure asks for them while it
    // handles the key. The call is direct, with no queue between, so its effects can be checked on
    // the next line.
    static void key_up(u32 vk, u32 mods)
    {
        g_mods = mods;
        app_window_proc(nullptr, WM_KEYUP, vk, 0);
    }
    CountingListener listener;
};

} // namespace

TEST_F(ShellWindowTest, debug_keys_drive_the_game_clock)
{
    key_up(VK_F11, 0);
    EXPECT_TRUE(core::timeline().is_frozen());
    key_up(VK_F11, ModifierCtrl);
    EXPECT_NEAR(core::timeline().queued_step(), 0.01f, 1e-6f);
    EXPECT_TRUE(core::timeline().is_frozen()); // Ctrl+F11 steps, it does not toggle
    // With Shift added the key queues nothing more: the step stays at the 0.01 s that Ctrl+F11
    // asked for.
    key_up(VK_F11, ModifierShift | ModifierCtrl);
    EXPECT_NEAR(core::timeline().queued_step(), 0.01f, 1e-6f);
    // Drops the queued step, since no loop runs here to use it up.
    core::timeline().clear_step();
    key_up(VK_F11, 0);
    EXPECT_FALSE(core::timeline().is_frozen());

    key_up(VK_OEM_PLUS, ModifierAlt | ModifierCtrl);
    EXPECT_NEAR(core::timeline().scale(), 1.1f, 1e-5f);
    key_up(VK_OEM_PLUS, ModifierCtrl); // Alt missing
    EXPECT_NEAR(core::timeline().scale(), 1.1f, 1e-5f);
    key_up('0', ModifierAlt | ModifierCtrl);
    EXPECT_FLOAT_EQ(core::timeline().scale(), 1.0f);
    // Nine presses of 0.1 each bring the scale from 1.0 to 0.1. The wider tolerance allows for the
    // rounding that adds up over them.
    for (int i = 0; i < 10; ++i)
        key_up(VK_OEM_MINUS, ModifierAlt | ModifierCtrl);
    EXPECT_NEAR(core::timeline().scale(), 0.1f, 1e-4f); // the tenth step to 0 is refused

    EXPECT_FALSE(shell().loop.stats_request);
    key_up(VK_F12, ModifierCtrl | ModifierShift);
    EXPECT_FALSE(shell().loop.stats_request);
    key_up(VK_F12, ModifierCtrl);
    EXPECT_TRUE(shell().loop.stats_request);
    shell().loop.stats_request = false;
}

// F12 without Ctrl ends with the script threads' statistics, after the core's (plain) or the
// resource dumps (Shift); Ctrl+F12 asks for the frame statistics only.
TEST_F(ShellWindowTest, f12_without_ctrl_prints_the_script_thread_stats)
{
    test::open_recorded_log();
    ScriptEnv& env = ScriptEnv::instance();
    ASSERT_TRUE(env.initialize(nullptr));
    ASSERT_TRUE(env.exec_expression("function idle( id ) while true do coroutine.yield() end end "
                                    "ScriptThread.Create('idle')",
                                    "test", 0));
    // One thread is alive and active because idle yields forever and never ends. The text has to
    // match to the character, trailing blank included, as it is compared with the very end of what
    // was printed.
    const std::string block = "===================\nScript-Thread stats\n-------------------\n  alive  : 1\n"
                              "  active : 1\n-------------------\n  active threads : idle() \n"
                              "===================\n";
    struct Row {
        u32 mods;
        bool stats;
    };
    const Row rows[] = {{0, true}, {ModifierShift, true}, {ModifierCtrl, false}, {ModifierCtrl | ModifierShift, false}};
    for (const Row& r : rows) {
        // Each row must see its own output only; a block left from the row before would make a
        // Ctrl row look as if it had printed one.
        test::RecordingOutput::clear();
        key_up(VK_F12, r.mods);
        std::string printed;
        for (const test::LogLine& l : test::RecordingOutput::lines())
            if (l.level == 'p')
                printed += l.text;
        // The length is checked first: with less output than the block, the unsigned subtraction
        // would wrap and compare would throw out_of_range.
        const bool ends =
            printed.size() >= block.size() && printed.compare(printed.size() - block.size(), block.size(), block) == 0;
        EXPECT_EQ(ends, r.stats) << "modifiers " << r.mods << ":\n" << printed;
    }
    // The Ctrl+F12 row leaves the request set, and SetUp does not clear it, so it would reach the
    // case that expects it to be false at first.
    shell().loop.stats_request = false;
    EXPECT_TRUE(env.uninitialize());
}

TEST_F(ShellWindowTest, input_is_blocked_while_inactive_or_unfocused)
{
    // Each condition is tried alone: first active without focus, then focused but not active.
    app_window_proc(nullptr, WM_KILLFOCUS, 0, 0);
    key_up(VK_F11, 0);
    app_window_proc(nullptr, WM_SETFOCUS, 0, 0);
    shell().loop.active = false;
    key_up(VK_F11, 0);
    // A frozen clock alone would not tell enough: had both keys come through, the second F11 would
    // have undone the first. The listener's count of 0 rules that out.
    EXPECT_FALSE(core::timeline().is_frozen());
    EXPECT_EQ(listener.key_ups, 0);

    shell().loop.active = true;
    key_up(VK_F11, 0);
    EXPECT_TRUE(core::timeline().is_frozen());
    EXPECT_EQ(listener.key_ups, 1);
}

// Captured input differs from blocked input: the listener still gets the key, and only the shell's
// own debug action is left out.
TEST_F(ShellWindowTest, captured_input_reaches_devices_but_no_debug_key)
{
    CountingApp app;
    shell().app = &app;
    app.set_input_captured(true);
    key_up(VK_F11, 0);
    EXPECT_EQ(listener.key_ups, 1);
    EXPECT_FALSE(core::timeline().is_frozen());
}

// Losing activation marks the application minimized in either setting, but it stops the loop only
// with sleep_when_inactive. Activation by a click then brings back all three states.
TEST_F(ShellWindowTest, activation_follows_sleep_when_inactive)
{
    CountingApp app;
    shell().app = &app;
    app_window_proc(nullptr, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_TRUE(shell().loop.active); // without sleep_when_inactive the shell keeps running
    EXPECT_TRUE(app.is_minimized());

    settings().loop.sleep_when_inactive = true;
    app_window_proc(nullptr, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(shell().loop.active);
    EXPECT_FALSE(app.is_active());
    app_window_proc(nullptr, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_TRUE(shell().loop.active);
    EXPECT_TRUE(app.is_active());
    EXPECT_FALSE(app.is_minimized());
}

TEST_F(ShellWindowTest, deferred_initialisation_runs_once)
{
    CountingApp app;
    CommandLine command_line("");
    shell().app = &app;
    shell().command_line = &command_line;
    // SetUp leaves this flag alone, so it is cleared here in case the shell was already started
    // earlier in the same process.
    shell().loop.started = false;
    settings().console_enabled = false;

    // A timer with another id must not start the shell. Of the two logo timer messages that
    // follow, the first starts it and the second finds it started, so pre_inits stays at 1.
    app_window_proc(nullptr, WM_TIMER, 778, 0);
    EXPECT_FALSE(shell().loop.started);
    app_window_proc(nullptr, WM_TIMER, ShellSettings::LogoTimerId, 0);
    app_window_proc(nullptr, WM_TIMER, ShellSettings::LogoTimerId, 0);
    EXPECT_TRUE(shell().loop.started);
    EXPECT_EQ(app.pre_inits, 1);
    EXPECT_TRUE(app.is_active());
    // The command line is local to this case and TearDown does not reset the pointer, so it is
    // cleared before the object goes.
    shell().command_line = nullptr;
}
