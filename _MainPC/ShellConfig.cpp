// The application configuration file and its sections.
#include "_MainPC/Shell.h"

#include "Core/base/CoreObject.h"
#include "Core/log/Crash.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/base/Stream.h"
#include "Core/script/script_Environment.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarnel::app {

namespace {

// Size of the static buffer in read_app_config. A longer file is cut here, and a cut that leaves a
// block open is then refused by the parser or by the open-block count.
constexpr u32 kCfgFileLimit = 16384;
// Characters of the name list that are scanned; a name that crosses this point is cut there.
constexpr u32 kCfgListLimit = 235;
// A window side: the least the render targets take, the most a GL texture offers.
constexpr u32 kWindowMin = 64;
constexpr u32 kWindowMax = 16384;

// Passes null through, so lookups can be chained: when "config" is absent, every section looked up
// under it is null too, and the cfg_apply functions return without touching the settings.
const da::Node* cfg_child(const da::Node* node, const char* name)
{
    return node != nullptr ? node->find_child(name) : nullptr;
}

const da::Attribute* cfg_attr(const da::Node* node, const char* name)
{
    return node != nullptr ? node->find_attribute(name) : nullptr;
}

// Leaves *out alone when the node or the attribute is absent, so the value already in the settings
// stands.
void cfg_bool(const da::Node* node, const char* name, bool* out)
{
    if (const da::Attribute* a = cfg_attr(node, name))
        *out = a->as_bool();
}

// A finite number; any other value keeps the setting's default (with a warning).
bool cfg_number(const da::Node* node, const char* name, float* out)
{
    const da::Attribute* a = cfg_attr(node, name);
    if (a == nullptr)
        return false;
    // The type is tested before as_number, so an attribute of another type is refused here and not
    // converted.
    if (a->type() != da::typeNumber && a->type() != da::typeBinaryFloat) {
        log::warning("main", "\"%s\" is no number, keeping its default\n", name);
        return false;
    }
    const float v = a->as_number();
    // Later range tests rely on this one: every comparison with NaN is false, so NaN would pass
    // the 32-bit check in cfg_unsigned and reach an undefined conversion to an integer.
    if (!std::isfinite(v)) {
        log::warning("main", "\"%s\" = %g is not a finite number, keeping its default\n", name, double(v));
        return false;
    }
    *out = v;
    return true;
}

// The unsigned conversion of the configuration: truncation, negative values wrap. A number
// outside 32 bits keeps the setting's default (with a warning).
bool cfg_unsigned(const da::Node* node, const char* name, u32* out)
{
    float value = 0.0f;
    if (!cfg_number(node, name, &value))
        return false;
    // Both bounds are powers of two, which a float holds exactly; 4294967295 would round up to
    // 4294967296. Within them the conversion is defined: 3.9 gives 3, and a negative value goes
    // through i32 first, so -1 gives 4294967295.
    if (value < -2147483648.0f || value >= 4294967296.0f) {
        log::warning("main", "\"%s\" = %g is beyond 32 bits, keeping its default\n", name, double(value));
        return false;
    }
    *out = value >= 0.0f ? u32(value) : u32(i32(value));
    return true;
}

void cfg_apply_application(const da::Node* node, ShellSettings& s)
{
    if (node == nullptr)
        return;
    cfg_bool(node, "sleep_when_inactive", &s.loop.sleep_when_inactive);
    // Starts from the current limit, and the setter runs only when get_uint_in reports a usable
    // value.
    u32 fps_limit = s.loop.visualization_fps_limit;
    if (da::Utility::get_uint_in(node, "visualization_fps_limit", 1, 10000, &fps_limit, "main"))
        s.loop.set_visualization_fps_limit(fps_limit);
    // The file gives both spans in seconds and the loop keeps milliseconds: 0.05 becomes 50, and
    // 20 becomes 20000 and is clamped to 10000.
    float v = 0.0f;
    if (cfg_number(node, "max_update_time_span", &v))
        s.loop.max_update_time_span = Mathf::clamp(v * 1000.0f, 0.0f, 10000.0f);
    if (cfg_number(node, "min_update_time_span", &v))
        s.loop.min_update_time_span = Mathf::clamp(v * 1000.0f, 0.0f, 10000.0f);
    // The loop updates once the time gathered exceeds the least span, and never gathers more
    // than the largest: a largest span not above the least one would never update or draw.
    if (!(s.loop.max_update_time_span > s.loop.min_update_time_span)) {
        // Both spans go back together, because a single restored default could still lie on the
        // wrong side of the other configured value. Equal spans, such as 0.05 and 0.05, end up
        // here as well.
        const ShellConfig defaults;
        log::warning("main",
                     "max_update_time_span %g ms is not above min_update_time_span %g ms, so nothing would be "
                     "updated: using %g and %g ms\n",
                     double(s.loop.max_update_time_span), double(s.loop.min_update_time_span),
                     double(defaults.max_update_time_span), double(defaults.min_update_time_span));
        s.loop.max_update_time_span = defaults.max_update_time_span;
        s.loop.min_update_time_span = defaults.min_update_time_span;
    }
    if (const da::Attribute* a = cfg_attr(node, "autoreload_enabled"))
        core::core().set_autoreload(a->as_bool());

    // Logos fill the slots from 0 in file order and children of other names are skipped. The count
    // is stored even when it is 0, so an application section without logos clears the list.
    u32 count = 0;
    for (u32 i = 0; i < node->child_count(); ++i) {
        const da::Node* logo = node->child(i);
        if (logo == nullptr || std::strcmp(logo->name(), "logo") != 0)
            continue;
        // Tested before a slot is taken, so the index stays below MaxLogos; a fifth logo gives one
        // warning and ends the search.
        if (count == ShellSettings::MaxLogos) {
            log::warning("main", "more than %u logos configured, ignoring the rest\n", ShellSettings::MaxLogos);
            break;
        }
        LogoSlot& slot = s.logos[count++];
        if (const da::Attribute* image = cfg_attr(logo, "image"))
            std::snprintf(slot.image, sizeof(slot.image), "%s", image->as_string() ? image->as_string() : "");
        // Reset first, so a missing or refused duration leaves 0 and not what the slot held
        // before.
        slot.duration = 0.0f;
        da::Utility::get_float_in(logo, "duration", 0.0f, 60.0f, &slot.duration, "main");
    }
    s.logo_count = count;
}

// A window size from the two keys of node when both are there: each side within the sizes a
// window can take (outside: the current size, with a warning), then at most the display's.
void cfg_window_size(const da::Node* node, const char* width_key, const char* height_key, ShellSettings& s,
                     const ScreenSize& screen)
{
    // One key alone is ignored, so a configured side is not paired with an unrelated one.
    if (cfg_attr(node, width_key) == nullptr || cfg_attr(node, height_key) == nullptr)
        return;
    u32 w = s.window_width, h = s.window_height;
    da::Utility::get_uint_in(node, width_key, kWindowMin, kWindowMax, &w, "main");
    da::Utility::get_uint_in(node, height_key, kWindowMin, kWindowMax, &h, "main");
    // A display side of 0 sets no limit. The sides are cut separately and the proportions are not
    // kept: 2560x1000 on a 1920x1080 display becomes 1920x1000.
    const u32 fit_w = screen.width > 0 && w > screen.width ? screen.width : w;
    const u32 fit_h = screen.height > 0 && h > screen.height ? screen.height : h;
    if (fit_w != w || fit_h != h)
        log::note("main", "window %ux%u is larger than the display (%ux%u), using %ux%u\n", w, h, screen.width,
                  screen.height, fit_w, fit_h);
    s.window_width = fit_w;
    s.window_height = fit_h;
}

// The steps build on each other: windowed fullscreen first overrides the other two flags, then
// fullscreen takes its size from "screen" and returns, and what is left uses the display's size or
// the "window" section.
void cfg_apply_video(const da::Node* node, ShellSettings& s, const ScreenSize& screen)
{
    if (node == nullptr)
        return;
    const da::Attribute* fs = cfg_attr(node, "fullscreen");
    const da::Attribute* wfs = cfg_attr(node, "windowed_fullscreen");
    const da::Attribute* native = cfg_attr(node, "use_native_fullscreen_resolution");
    const da::Node* window = cfg_child(node, "window");
    // Unlike cfg_bool, an absent flag becomes false here, whatever the settings held, as soon as a
    // video section exists.
    s.fullscreen = fs != nullptr && fs->as_bool();
    s.windowed_fullscreen = wfs != nullptr && wfs->as_bool();
    s.use_native_fullscreen_resolution = native != nullptr && native->as_bool();
    // Wins when both fullscreen flags are set. Forcing the native resolution makes the code below
    // take the display's size, and the "window" section is then skipped.
    if (s.windowed_fullscreen) {
        s.fullscreen = false;
        s.use_native_fullscreen_resolution = true;
    }
    if (s.fullscreen) {
        if (const da::Node* scr = cfg_child(node, "screen")) {
            if (cfg_attr(scr, "xres") != nullptr && cfg_attr(scr, "yres") != nullptr) {
                cfg_window_size(scr, "xres", "yres", s, screen);
                // The configured size has been read and checked by now, and is replaced by the
                // display's.
                if (s.use_native_fullscreen_resolution) {
                    s.window_width = screen.width;
                    s.window_height = screen.height;
                }
            } else {
                log::warning("main", "screen resolution not specified, using 640x480\n");
                s.window_width = 640;
                s.window_height = 480;
            }
        }
        return;
    }
    if (s.use_native_fullscreen_resolution) {
        s.window_width = screen.width;
        s.window_height = screen.height;
    }
    // Comes after the native size, so in plain windowed mode a "window" section with both keys
    // replaces it.
    if (!s.windowed_fullscreen && window != nullptr)
        cfg_window_size(window, "width", "height", s, screen);
}

// Most keys act at once on the log, the crash handler or the script environment; only
// timeline_step is kept in the settings.
void cfg_apply_debug(const da::Node* node, ShellSettings& s)
{
    if (node == nullptr)
        return;
    u32 verbosity = 0;
    // Negative values wrap, so -1 reaches set_verbosity as 4294967295.
    if (cfg_unsigned(node, "log_verbosity", &verbosity))
        log::set_verbosity(verbosity);
    float v = s.loop.timeline_step;
    if (const da::Attribute* a = cfg_attr(node, "trace_call_stack_on_error"))
        log::set_trace_on_error(a->as_bool());
    if (const da::Attribute* a = cfg_attr(node, "trace_call_stack_on_warning"))
        log::set_trace_on_warning(a->as_bool());
    if (const da::Attribute* a = cfg_attr(node, "force_terminate_on_exception"))
        crash::set_terminate_on_exception(a->as_bool());
    // Only a true value does something: false does not clear a flag that is already set.
    if (const da::Attribute* a = cfg_attr(node, "dump_all_scripts"))
        if (a->as_bool())
            ScriptEnv::instance().set_flags(ScriptEnv::FlagDump);
    if (da::Utility::get_float_in(node, "timeline_step", 0.0001f, 1.0f, &v, "main"))
        s.loop.timeline_step = v;
    if (const da::Attribute* a = cfg_attr(node, "use_vtune_frame_domain"))
        if (a->as_bool())
            log::note("main", "use_vtune_frame_domain: no frame-marker interface on this system\n");
    // The key's presence is enough for the note; its value is not read.
    if (cfg_attr(node, "use_pageheap") != nullptr)
        log::note("main", "use_pageheap: the system has no page heap setting, ignored\n");
}

void cfg_apply_console(const da::Node* node, ShellSettings& s, const ScreenSize& screen)
{
    if (node == nullptr)
        return;
    cfg_bool(node, "enabled", &s.console_enabled);
    cfg_bool(node, "show_at_start", &s.console_show_at_start);
    // Sizes are capped at the screen's and 0 stays 0, which means automatic. A negative value
    // wraps to a huge number and so ends as the full screen side: -1 becomes 4294967295, then
    // screen.height.
    u32 h = 0, w = 0;
    if (cfg_unsigned(node, "height", &h))
        s.console_height = h > screen.height ? screen.height : h;
    if (cfg_unsigned(node, "width", &w))
        s.console_width = w > screen.width ? screen.width : w;
}

// Sections of one name twice under node: the first is the one read, the others are said.
void cfg_warn_duplicates(const da::Node* node, const char* where)
{
    if (node == nullptr)
        return;
    const u32 count = node->child_count();
    for (u32 i = 0; i < count; ++i) {
        const da::Node* a = node->child(i);
        if (a == nullptr || a->name() == nullptr)
            continue;
        // Each section is compared with its earlier siblings only, so the first of a name is
        // silent and each repeat warns once: three "video" sections give two warnings. The
        // comparison is case-sensitive.
        bool first = true;
        for (u32 j = 0; j < i && first; ++j)
            first = node->child(j) == nullptr || node->child(j)->name() == nullptr ||
                    std::strcmp(node->child(j)->name(), a->name()) != 0;
        if (!first)
            log::warning("main", "%s: a second section \"%s\", only the first one is read\n", where, a->name());
    }
}

} // namespace

// Empty entries take no slot: " a.cfg;;b.cfg" gives "a.cfg" and "b.cfg". Blanks before a separator
// stay part of the name.
u32 split_config_list(const char* list, char names[4][129])
{
    if (list == nullptr)
        return 0;
    u32 count = 0;
    const u32 length = u32(strnlen(list, kCfgListLimit));
    u32 i = 0;
    while (i < length && count < 4) {
        while (i < length && (list[i] == ' ' || list[i] == '\t'))
            ++i;
        const u32 start = i;
        while (i < length && list[i] != ',' && list[i] != ';')
            ++i;
        u32 n = i - start;
        if (n > 0) {
            // 128 characters and the terminating zero just fill the 129 bytes of a slot.
            if (n > 128)
                n = 128;
            std::memcpy(names[count], list + start, n);
            names[count][n] = 0;
            ++count;
        }
        // After the last name this moves i past length, which the loop condition takes as the end.
        ++i; // the separator
    }
    return count;
}

// Names that are missing or do not open are passed over, but the first file that opens decides: if
// it is malformed the answer is false and later names are not tried.
bool read_app_config(const char* dir, const char* list, da::Tree& tree)
{
    char names[4][129];
    const u32 count = split_config_list(list, names);
    io::FileSystem* disk = io::FileSystem::get(0);
    if (disk == nullptr)
        return false;
    for (u32 i = 0; i < count; ++i) {
        // Holds a folder of 1023 characters, the slash, a name of 128 and the zero: 1153 bytes.
        char path[1024 + 130];
        std::snprintf(path, sizeof(path), "%s/%s", dir != nullptr ? dir : ".", names[i]);
        // A name of the list that is not there is no fault: the next one is tried, silently.
        if (!disk->exists(path))
            continue;
        io::InputStream* in = disk->open_read(path);
        if (in == nullptr)
            continue;
        // Static, so the 16 KB stay off the stack; calls share it, which the main-thread rule
        // allows.
        static u8 buffer[kCfgFileLimit];
        std::memset(buffer, 0, sizeof(buffer));
        const u32 size = in->size();
        const u32 wanted = size < kCfgFileLimit ? size : kCfgFileLimit;
        if (size > kCfgFileLimit)
            log::warning("main", "configuration \"%s\" is %u bytes, only its first %u are read\n", path, size,
                         kCfgFileLimit);
        // The read may deliver less than asked, so the parser's stream covers got bytes, not
        // wanted.
        const u32 got = in->read(wanted, buffer);
        disk->close(in);
        io::MemInputStream mem(buffer, got);
        da::DataParser parser;
        if (!parser.parse_stream(&mem, names[i], tree, da::DataParser::FormatDetect)) {
            const char* reason = parser.error_text().c_str() != nullptr ? parser.error_text().c_str() : "";
            const int length = int(strnlen(reason, 255));
            // Drops the message's final newline so that the closing bracket stays on its line:
            // "bad token\n" has length 10 and 9 are shown.
            const int shown = length > 0 && reason[length - 1] == '\n' ? length - 1 : length;
            log::warning("main", "configuration \"%s\" does not parse (%.*s), using the defaults\n", path, shown,
                         reason);
            // The tree is not cleared on this path, so callers may use it only after a true
            // answer.
            return false;
        }
        // A missing '}' would move every later section into the block left open.
        if (parser.open_blocks() != 0) {
            log::warning("main", "configuration \"%s\": %u block(s) not closed, using the defaults\n", path,
                         parser.open_blocks());
            // The parse succeeded and filled the tree, but with sections at the wrong level, so it
            // is emptied before the refusal.
            tree.clear();
            return false;
        }
        return true;
    }
    return false;
}

void apply_app_config(const da::Tree& tree, ShellSettings& s, const ScreenSize& screen)
{
    const da::Node* config = cfg_child(tree.root(), "config");
    // Duplicates are reported before any section is applied. /config/application is left out of
    // these checks because repeated "logo" sections there are all read, up to the limit.
    cfg_warn_duplicates(tree.root(), "/");
    cfg_warn_duplicates(config, "/config");
    cfg_warn_duplicates(cfg_child(config, "video"), "/config/video");
    cfg_warn_duplicates(cfg_child(config, "module"), "/config/module");
    cfg_apply_application(cfg_child(config, "application"), s);
    cfg_apply_video(cfg_child(config, "video"), s, screen);
    cfg_apply_debug(cfg_child(config, "debug"), s);
    cfg_apply_console(cfg_child(config, "console"), s, screen);
}

} // namespace tarnel::app
