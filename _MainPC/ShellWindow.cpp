// The main window procedure, the splash, the developer keys and the deferred initialisation.
#include "_MainPC/Shell.h"

#include "Core/log/Assert.h"
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/base/OsServices.h"
#include "Core/base/Stopwatch.h"
#include "Core/base/WindowMessageListener.h"
#include "Core/base/WindowMessages.h"
#include "Core/io/io_FileSystem.h"
#include "Core/mem/mem_Heap.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/mem/mem_Tracker.h"
#include "Core/rc/rc_Cache.h"
#include "Core/script/script_Thread.h"
#include "Core/app/CommandLine.h"
#include "Core/app/g_Application.h"
#include "Core/app/g_TimeLine.h"
#include "Platform/posix/SysInfo.h"
#include "Platform/sdl/window_Sdl.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace tarnel::app {

namespace {

// Windows colour values keep red in the low byte and blue in the high one, so 0xFFCC99 is red
// 0x99, green 0xCC, blue 0xFF: a light blue, used for both the loading text and the filled part of
// the progress bar.
constexpr u32 kSplashText = 0xFFCC99; // Windows colour value
constexpr u32 kSplashBarBack = 0x403325;
constexpr u32 kSplashBlack = 0x000000;

// Samples the modifier keys at the moment of the call, not at the moment a message was queued, and
// packs them into one bit mask.
u32 shell_default_modifiers()
{
    return (window::shift_held() ? ModifierShift : 0u) | (window::ctrl_held() ? ModifierCtrl : 0u) |
           (window::alt_held() ? ModifierAlt : 0u);
}

// Never null: it starts with the default reader, and set_modifier_reader puts that one back when
// given null, so debug_keys can call it unchecked.
ModifierReader g_shell_modifiers = shell_default_modifiers;

// Decides which messages app_window_proc hands on to core::dispatch_window_message. A message
// missing from this list is dropped there even while the window is active and focused.
bool shell_is_input_message(u32 message)
{
    switch (message) {
    case WM_INPUT:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_TOUCH: return true;
    default: return false;
    }
}

// Falls back to the configured window size when the real client size can't be read, so the splash
// code always has dimensions to lay out with.
void shell_client(void* window, i32* w, i32* h)
{
    if (!window::client_size(window, w, h)) {
        *w = i32(settings().window_width);
        *h = i32(settings().window_height);
    }
}

// Draws the current logo scaled to the full client height and centred horizontally, on black. With
// no logo left to show, it leaves the window as it is.
void shell_draw_logo(void* window)
{
    ShellSettings& s = settings();
    ShellState& st = shell();
    if (st.current_logo >= s.logo_count)
        return;
    const LogoSlot& logo = s.logos[st.current_logo];
    i32 cw = 0, ch = 0;
    shell_client(window, &cw, &ch);
    window::fill_rect(window, 0, 0, cw, ch, kSplashBlack);
    if (logo.bitmap != nullptr && logo.height > 0) {
        // The width follows from the height to keep the aspect ratio: an 800x600 logo in a
        // 1920x1080 client gives 1080 * 800 / 600 = 1440, drawn at x = (1920 - 1440) / 2 = 240. A
        // logo wider than the client gets a negative x and is cut evenly on both sides. The
        // product is taken in 64 bits so that it can't overflow.
        const i32 dw = i32(i64(ch) * logo.width / logo.height);
        window::draw_bitmap(window, logo.bitmap, (cw - dw) / 2, 0, dw, ch);
    }
    window::present(window);
}

// Paints the window until deferred_init sets loop.started. The application gets the first chance,
// then the logos, then the plain loading text.
void shell_paint(void* window)
{
    core::Core& c = core::core();
    c.set_window(window, 1);
    c.set_window(window, 0);
    ShellState& st = shell();
    if (st.app != nullptr && st.app->paint_self()) {
        // paint_splash reads this flag and then draws no progress bar over the application's own
        // picture.
        st.painted_self = true;
        return;
    }
    if (settings().logo_count > 0) {
        shell_draw_logo(window);
        return;
    }
    i32 cw = 0, ch = 0;
    shell_client(window, &cw, &ch);
    window::fill_rect(window, 0, 0, cw, ch, kSplashBlack);
    window::draw_text(window, "...Loading...", cw / 2, ch / 2 - 20, 24, kSplashText);
    window::present(window);
}

// "-hold_splash=<ms>" keeps the splash of the last progress report on screen that long, so that
// it can be looked at (or grabbed) before the game draws.
void shell_hold_splash(u32 done, u32 total)
{
    const CommandLine* cl = shell().command_line;
    const char* value = cl != nullptr ? cl->option_value("hold_splash") : nullptr;
    // Lets only the closing reports through: with total = 10, done = 8 returns here, while 9 and
    // 10 both hold the splash.
    if (value == nullptr || done + 1 < total)
        return;
    // Text that isn't a number converts to 0 and so means no hold. The wait blocks the calling
    // thread, hence the cap of one minute.
    const long ms = std::strtol(value, nullptr, 10);
    if (ms > 0)
        os::sleep_ms(u32(ms < 60000 ? ms : 60000));
}

void shell_print_scale()
{
    log::print_local("time-scale = %.2f", core::timeline().scale());
}

void shell_save_snapshot()
{
    char name[60];
    // The frame number goes into the name, padded to at least four digits: frame 37 gives
    // mem-snapshot-0037.tms.
    std::snprintf(name, sizeof(name), "mem-snapshot-%04u.tms", core::core().frame_count());
    io::FileSystem* fs = io::FileSystem::get(0);
    io::OutputStream* out = fs != nullptr ? fs->open_write(name) : nullptr;
    // Covers both a missing file system and a failed open, so past this point fs and out are both
    // valid.
    if (out == nullptr)
        return;
    log::print_local("saving memory-snapshot to %s...", name);
    mem::save_snapshot(out, core::core().frame_count());
    fs->close(out);
    log::print_local("done\n");
}

// Handles WM_ACTIVATE: the two active codes wake the game, and any other value counts as
// deactivation. Input reaches the game only while loop.active is set, so this also gates input.
void shell_activate(u32 wparam)
{
    ShellState& st = shell();
    // Process and thread priorities are left to the system: raising them on activation and
    // lowering them on deactivation could leave the main thread lowered for good.
    if (wparam == WA_ACTIVE || wparam == WA_CLICKACTIVE) {
        // The active flag may still be set here, because deactivation clears it only with
        // sleep_when_inactive. In that case set_active isn't repeated, but the minimized state
        // below is still cleared.
        if (!st.loop.active) {
            st.loop.active = true;
            if (st.app != nullptr)
                st.app->set_active(true);
            log::note("App", "activated\n");
        }
        if (st.app != nullptr)
            st.app->set_minimized(false);
        return;
    }
    if (st.app != nullptr)
        st.app->on_focus_lost();
    // Without this setting the loop stays active in the background; the application is still told
    // of the lost focus and marked minimized.
    if (settings().loop.sleep_when_inactive) {
        st.loop.active = false;
        if (st.app != nullptr)
            st.app->set_active(false);
        log::note("App", "de-activated\n");
    }
    if (st.app != nullptr)
        st.app->set_minimized(true);
}

} // namespace

ShellSettings& settings()
{
    // A function-local static is built on the first call, so the settings can be used from any
    // start-up code without depending on the order in which files are initialised.
    static ShellSettings s;
    return s;
}

ShellState& shell()
{
    static ShellState s;
    return s;
}

void set_modifier_reader(ModifierReader reader)
{
    g_shell_modifiers = reader != nullptr ? reader : shell_default_modifiers;
}

// Runs on key release, from app_window_proc, so a held key triggers its command once. The
// modifiers are read at that time too and must still be down when the main key goes up.
void debug_keys(u32 vk)
{
    const u32 mods = g_shell_modifiers();
    const bool shift = (mods & ModifierShift) != 0;
    const bool ctrl = (mods & ModifierCtrl) != 0;
    const bool alt = (mods & ModifierAlt) != 0;
    ShellState& st = shell();
    const bool console = settings().console_enabled && st.console_output_added;

    if (vk == VK_F12 && shift) {
        // The console output is switched off while the cache dumps run, then switched on again.
        if (console)
            log::enable_output(console_output_id(), false);
        if (ctrl)
            rc::cache().dump_class_usage(0);
        else
            rc::cache().dump_memory_usage();
        rc::cache().dump_unused();
        if (console)
            log::enable_output(console_output_id(), true);
    }
    if (vk == VK_F12 && ctrl && !shift)
        st.loop.stats_request = true;
    if (vk == VK_F12 && !ctrl && !shift) {
        const core::Core& c = core::core();
        // Factor that turns milliseconds into a percentage of the frame: a 20 ms frame gives 5, so
        // an update of 5 ms prints as 25. A frame time of zero gives 0 instead of a division by
        // zero.
        const double share = c.frame_ms() > 0.0f ? 100.0 / double(c.frame_ms()) : 0.0;
        c.print_stats("");
        log::print("%-20s %3.2f   %3.2f\n", "App::update()", st.loop.last_update_ms, st.loop.last_update_ms * share);
        log::print("%-20s %3.2f   %3.2f\n\n", "App::visualize()", st.loop.last_draw_ms, st.loop.last_draw_ms * share);
    }
    // Shift isn't tested, so Shift+F12 prints the script statistics as well, after the cache
    // dumps.
    if (vk == VK_F12 && !ctrl)
        ScriptThread::dump_stats();
    if (vk == 'M' && shift && ctrl)
        shell_save_snapshot();
    if (vk == VK_OEM_3 && shift)
        show_console(true);
    if (vk == VK_F9)
        mem::print_report();
    // Ctrl+F11 advances the timeline by one configured step, while plain F11 toggles the freeze.
    if (vk == VK_F11 && ctrl && !shift)
        core::timeline().step(settings().loop.timeline_step);
    if (vk == VK_F11 && !ctrl && !shift)
        core::timeline().set_frozen(!core::timeline().is_frozen());
    if (vk == VK_OEM_PLUS && alt && ctrl) {
        core::timeline().set_scale(core::timeline().scale() + 0.1f);
        shell_print_scale();
    }
    if (vk == VK_OEM_MINUS && alt && ctrl) {
        core::timeline().set_scale(core::timeline().scale() - 0.1f);
        shell_print_scale();
    }
    if (vk == '0' && alt && ctrl) {
        core::timeline().set_scale(1.0f);
        shell_print_scale();
    }
}

// Every case in the switch returns by itself; only messages it doesn't name reach the input
// handling at the end.
i64 app_window_proc(void* window, u32 message, u32 wparam, i32 lparam)
{
    ShellState& st = shell();
    switch (message) {
    case WM_SETFOCUS: st.has_focus = true; return 0;
    case WM_KILLFOCUS: st.has_focus = false; return 0;
    case WM_ACTIVATE: shell_activate(wparam); return 0;
    // A non-zero result tells the system that the background is already erased, so it isn't
    // cleared before the splash is painted.
    case WM_ERASEBKGND: return 1;
    case WM_DESTROY: window::post_quit(0); return 0;
    case WM_TIMER:
        // The started flag keeps a timer message that was already queued from running the
        // initialisation a second time.
        if (wparam == ShellSettings::LogoTimerId && !st.loop.started)
            deferred_init();
        return 0;
    case WM_PAINT:
        if (!st.loop.started)
            shell_paint(window);
        return 0;
    case WM_SIZE: {
        // The client size comes packed in lparam, width in the low 16 bits and height in the high
        // 16: 0x04380780 is 1920x1080.
        const u32 width = u32(lparam) & 0xFFFF, height = (u32(lparam) >> 16) & 0xFFFF;
        // A size past the display's (another program's doing) is more than the device can draw
        // each frame: the window is held to the display, and the buffers follow the held size
        // (the change queues its own WM_SIZE).
        window::DisplayArea display;
        if (window::display_bounds(window, &display) && (width > display.width || height > display.height)) {
            // Each side is limited separately: 3000x1000 on a 1920x1080 display becomes 1920x1000.
            const u32 held_w = width < display.width ? width : display.width;
            const u32 held_h = height < display.height ? height : display.height;
            log::warning("WinMain", "window of %ux%u is larger than its display (%ux%u), held to %ux%u\n", width,
                         height, display.width, display.height, held_w, held_h);
            // When the change succeeds, the application isn't resized here but by the WM_SIZE that
            // follows. When it fails, the reported size is passed on below.
            if (window::set_client_size(window, held_w, held_h))
                return 0;
        }
        if (st.app != nullptr)
            st.app->resize(i32(width), i32(height));
        return 0;
    }
    default: break;
    }
    if (shell_is_input_message(message) && st.loop.active && st.has_focus) {
        core::dispatch_window_message(message, wparam, lparam);
        // Developer keys are skipped while the application has captured the input, so that typing
        // there doesn't set them off. The message itself has been dispatched either way.
        if (message == WM_KEYUP && !(st.app != nullptr && st.app->is_input_captured()))
            debug_keys(wparam);
    }
    return 0;
}

// Progress callback that deferred_init hands to init_modules. With logos configured it advances
// them by time and ignores the progress value; otherwise it draws the bar.
void paint_splash(u32 done, u32 total)
{
    ShellSettings& s = settings();
    ShellState& st = shell();
    if (s.logo_count > 0) {
        const u32 now = window::ticks_ms();
        // The index is checked again so that a value out of range falls back to the first logo.
        const LogoSlot& logo = s.logos[st.current_logo < s.logo_count ? st.current_logo : 0];
        // The unsigned difference stays right even when the tick counter wraps. Time is looked at
        // only when a report comes in, so a logo can stay longer than its duration.
        if (float(now - st.logo_start) / 1000.0f > logo.duration) {
            // The last logo has no successor and stays current; once its duration is over, each
            // further report draws it again.
            if (st.current_logo + 1 < s.logo_count) {
                ++st.current_logo;
                st.logo_start = now;
            }
            shell_draw_logo(st.window);
        }
        shell_hold_splash(done, total);
        return;
    }
    // A total of zero would divide by zero in the bar width below.
    if (st.painted_self || total == 0)
        return;
    i32 cw = 0, ch = 0;
    shell_client(st.window, &cw, &ch);
    const i32 left = cw / 2 - 100;
    const i32 top = ch / 2 - 20;
    window::fill_rect(st.window, left, top + 30, 200, 10, kSplashBarBack);
    // Multiplying before dividing keeps the integer result useful: 3 of 12 gives 600 / 12 = 50 of
    // the 200 pixels, whereas 3 / 12 alone would be 0.
    window::fill_rect(st.window, left, top + 30, i32(200u * done / total), 10, kSplashText);
    window::present(st.window);
    shell_hold_splash(done, total);
}

// Does the heavy start-up work once the window exists, triggered by the logo timer. The core comes
// first, then the application's pre_init, the resource cache, the modules and finally the
// application's init.
void deferred_init()
{
    ShellState& st = shell();
    ShellSettings& s = settings();
    window::kill_timer(st.window, ShellSettings::LogoTimerId);
    // The heap warmed while the window opened, for the modules and the game to fill.
    mem::settle_warm_heaps();
    // Set before the long work starts: from here on WM_PAINT no longer draws the splash and the
    // logo timer is ignored, so progress is shown by paint_splash alone.
    st.loop.started = true;
    core::Stopwatch watch;
    watch.start();
    TARNEL_ASSERT_MSG(st.command_line != nullptr, "_CmdLine");

    core::Core& c = core::core();
    c.init(nullptr, st.exe_path, st.command_line);
    c.set_window(st.window, 1);
    c.set_window(st.window, 0);
    c.set_exclusive_fullscreen(s.fullscreen && !s.windowed_fullscreen);

    sysinfo::register_thread_priority_enum();
    sysinfo::SystemInfo info;
    sysinfo::fill(&info);
    log::note("Core", "detected CPU: %s (%s)\n", info.cpu_name, info.cpu_features);
    log::note("Core", "detected OS: %s %s\n", info.os_name, info.os_details);
    log::note("Core", "system registry: none on this system, nothing read\n");

    // The console window is created only when the game isn't set to fullscreen.
    const bool console = !s.fullscreen && s.console_enabled;
    if (console) {
        create_console_window();
        if (s.console_show_at_start)
            show_console(true);
    }
    // Comes after the console is created and shown, so that the game window ends up with the
    // focus.
    window::set_focus(st.window);
    watch.stop();
    log::note("main", "started up in %3.2fms\n", float(watch.elapsed_ms()));

    // Directories and the startup script are set before pre_init, so the application can already
    // use them there. The script is null when the option isn't given.
    if (st.app != nullptr) {
        st.app->set_app_dir(st.exe_dir);
        const char* script = st.command_line != nullptr ? st.command_line->option_value("startup_script") : nullptr;
        st.app->set_startup_script(script);
        char cwd[1024] = {};
        io::FileSystem* disk = io::FileSystem::get(0);
        st.app->set_working_dir(disk != nullptr ? disk->current_dir(cwd, sizeof(cwd)) : "");
        log::note("main", "app location : \"%s\"\n", st.app->app_dir());
        log::note("main", "app working-dir : \"%s\"\n", st.app->working_dir());
        st.app->pre_init();
    }
    rc::cache().initialize();

    log::note("main", "initializing modules\n");
    watch.start();
    c.init_modules(st.config, paint_splash);
    watch.stop();
    log::note("main", "modules initialized in %3.2fms\n", float(watch.elapsed_ms()));

    watch.start();
    if (st.app != nullptr)
        st.app->init();
    st.app_initialized = st.app != nullptr;
    watch.stop();
    log::note("main", "App initialized in %3.2fms\n", float(watch.elapsed_ms()));
    if (st.app != nullptr)
        st.app->set_active(true);
    log::note("WinMain", "app initialized\n");
    if (console && st.console_output_added) {
        detach_startup_output();
        log::enable_output(console_output_id(), true);
    }
    log::note("WinMain", "entering main loop\n");
    // From here the render module draws the window; the splash canvas is done with.
    window::release_canvas(st.window);
}

// Returns true with one message to handle, or false once the queue is empty. The false case is
// also where key changes gathered by dispatch are logged, just before the frame that sees them.
bool WindowMessageSource::next(LoopMessage* out)
{
    // Checked ahead of the window queue, so an end signal isn't held up by waiting messages. It
    // becomes a WM_DESTROY, which app_window_proc answers by posting the quit.
    if (const int sig = os::take_end_signal()) {
        log::note("WinMain", "%s: the game saves and ends\n",
                  sig == SIGHUP    ? "the terminal hung up (SIGHUP)"
                  : sig == SIGQUIT ? "quit signal (SIGQUIT)"
                                   : "end signal");
        *out = LoopMessage{};
        out->message = WM_DESTROY;
        return true;
    }
    window::Message m;
    if (!window::poll_message(&m)) {
        console_poll_input();
        const LoopState& loop = shell().loop;
        if (!report_keys || !loop.started || !loop.active) {
            // No frame follows.
        } else if (!_counting) {
            // The first frame of the main loop follows: the count starts.
            _counting = true;
        } else if (_taken_count + _taken_dropped != 0) {
            for (u32 i = 0; i < _taken_count; ++i)
                log::note("WinMain", "the frame takes key %u %s\n", _taken[i].key, _taken[i].down ? "down" : "up");
            if (_taken_dropped != 0)
                log::warning("WinMain", "the frame takes %u further key changes, not listed\n", _taken_dropped);
            _taken_count = 0;
            _taken_dropped = 0;
            _frames_after_change = 0;
        } else if (_frames_after_change < MaxFramesReported) {
            ++_frames_after_change;
            log::note("WinMain", "%u frames after the last key change\n", _frames_after_change);
        }
        return false;
    }
    out->message = m.message;
    out->wparam = m.wparam;
    out->lparam = m.lparam;
    return true;
}

// Records key changes for the report in next(), then passes the message to the window procedure
// with the shell's own window.
void WindowMessageSource::dispatch(const LoopMessage& message)
{
    const u32 m = message.message;
    const bool down = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    // A repeat of a held key is no change.
    if (report_keys && (down || m == WM_KEYUP || m == WM_SYSKEYUP) &&
        !(down && (u32(message.lparam) & KEY_LPARAM_PREVIOUS_DOWN) != 0)) {
        // The list has a fixed size; changes beyond it are only counted, and next() logs their
        // number.
        if (_taken_count < MaxReportedKeys)
            _taken[_taken_count++] = TakenKey{message.wparam, down};
        else
            ++_taken_dropped;
    }
    app_window_proc(shell().window, message.message, message.wparam, message.lparam);
}

} // namespace tarnel::app
