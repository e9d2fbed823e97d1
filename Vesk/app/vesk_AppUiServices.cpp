// UI sounds, button names and screenshots (see the header's contract).
#include "Vesk/app/vesk_AppUiServices.h"

#include "Core/app/g_Application.h"
#include "Core/app/g_Localization.h"
#include "Core/base/Name.h"
#include "Core/base/Utf.h"
#include "Core/log/Log.h"
#include "Driver/Input/input_Os.h"
#include "Engine/Audio/audio_Sound.h"
#include "Engine/Utility/Image/Image32.h"
#include "Core/app/app_BuildNumber.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace tarnel::vesk {

namespace {

constexpr const char* kUiChannel = "App";

u32 ui_pool_start(const audio::SoundDesc& desc)
{
    return audio::SoundPool::start(desc);
}

} // namespace

const char* activate_cue(u32 kind)
{
    // Each case label needs a compile-time constant from NameId, so two of these names that hashed
    // alike would not compile.
    switch (kind) {
    case NameId("back"): return "ui--activate-back";
    case NameId("select"): return "ui--activate-select";
    case NameId("success"): return "ui--success";
    case NameId("fail"): return "ui--fail";
    default: return "ui--activate";
    }
}

// A null start falls back to the sound pool, so start() can call _start without a check of its
// own.
UiSounds::UiSounds(StartFn start) : _start(start != nullptr ? start : &ui_pool_start) {}

void UiSounds::start(const char* cue)
{
    audio::SoundDesc desc;
    desc.name = cue;
    desc.gain = 1.0f;
    desc.flags = 0;
    _start(desc);
}

void UiSounds::play_ui_sound()
{
    start(kSelectionChangeCue);
}

void UiSounds::play_activate_sound(u32 kind)
{
    start(activate_cue(kind));
}

void UiSounds::on_focus_changed(u32 tag)
{
    (void)tag;
    play_ui_sound();
}

// The UI's tag is taken as the hashed kind itself, so an element tagged "back" plays the back cue
// and an unknown tag the plain one.
void UiSounds::on_activated(u32 tag)
{
    play_activate_sound(tag);
}

const char* button_glyph_region(u32 device)
{
    switch (device) {
    case app::Application::InputKeyboard: return "kb";
    case app::Application::InputGamepad: return "gp";
    default: return nullptr;
    }
}

// The key names of a hint are joined in text and stored only when every key was named and fitted,
// so a hint is replaced whole or not at all.
void name_keys_by_layout(Localization& localization)
{
    struct Hint {
        const char* key;
        const char* positions; // the keys' virtual keys, the US keyboard's letters
    };
    static constexpr Hint kHints[] = {{"CTRL__MOVE", "WASD"},
                                      {"CTRL__SHOOT1", "Z"},
                                      {"CTRL__PAUSE", "Q"},
                                      {"CTRL__INVERT", "Y"},
                                      {"CTRL__WEAPON_MODES", "1234"}};
    for (const Hint& h : kHints) {
        char text[64] = {};
        u32 at = 0;
        bool named = true;
        for (const char* p = h.positions; *p != 0 && named; ++p) {
            char name[24];
            named = input::os().key_name(u32(*p), name, sizeof(name));
            // The space is written only once something stands before it: names W and A give "W" (n
            // = 1), then " A" (n = 2), leaving at = 3.
            const int n = named ? std::snprintf(text + at, sizeof(text) - at, "%s%s", at > 0 ? " " : "", name) : -1;
            // snprintf returns the length it wanted to write, so a result that reaches the room
            // left means the text was cut; that ends the loop and drops the hint.
            named = n > 0 && u32(n) < sizeof(text) - at;
            at += named ? u32(n) : 0;
        }
        if (named)
            localization.set_string("EN", "kb", h.key, text);
    }
}

void set_button_glyphs(u32 device, Localization& localization)
{
    const char* region = button_glyph_region(device);
    if (region != nullptr)
        localization.select_locale("EN", region);
}

void set_button_glyphs(const app::Application& application, Localization& localization)
{
    set_button_glyphs(application.last_input_device(), localization);
}

bool level_display_name(const Localization& localization, const char* level_file, CharBuffer<64>& out)
{
    if (level_file == nullptr)
        return false;
    const char* slash = std::strrchr(level_file, '/');
    const char* base = slash != nullptr ? slash + 1 : level_file;
    // A file without the "level--" prefix keeps its whole name, so "boss.tc" is looked up as
    // "LEVEL__BOSS".
    if (std::strncmp(base, "level--", 7) == 0)
        base += 7;
    // The search begins at base, so a dot in a folder's name cannot end the level's name. For
    // "t2-demo-1.tc" n is 9; without a dot the name runs to the end of the string.
    const char* dot = std::strrchr(base, '.');
    const size_t n = dot != nullptr ? size_t(dot - base) : std::strlen(base);
    constexpr char Prefix[] = "LEVEL__";
    // sizeof counts the terminator, so at is 7, which leaves 48 - 1 - 7 = 40 characters for the
    // name.
    constexpr size_t at = sizeof(Prefix) - 1;
    char key[48] = {};
    // The name's letters after the prefix, the terminator's place kept: a longer name has no key.
    constexpr size_t room = sizeof(key) - 1 - at;
    if (n == 0 || n > room)
        return false;
    std::memcpy(key, Prefix, at);
    for (size_t i = 0; i < n && i < room; ++i) {
        const char c = base[i];
        // Only ASCII a to z are raised, whatever the C locale; digits and other bytes pass through
        // unchanged.
        key[at + i] = c == '-' ? '_' : c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    key[at + n] = 0;
    const utf16_t* text = localization.get_string(key);
    if (text == nullptr || *text == 0)
        return false;
    char name[64] = {};
    core::utf16_to_utf8(text, sizeof(name), name);
    out.format("%.59s", name);
    return true;
}

void screenshot_name(u32 build, const os::LocalTime& t, char* out, u32 size)
{
    // Build 12 at 14:07:09.042 on 5 March 2024 gives "vesk-12--2024-03-05-1407'09'042.png"; the
    // zero padding makes the names of one build sort by time.
    std::snprintf(out, size, "vesk-%u--%04u-%02u-%02u-%02i%02i'%02i'%03i.png", build, t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
}

bool write_screenshot(const char* folder, u32 width, u32 height, const u8* pixels, const os::LocalTime& time)
{
    img::Image32 image;
    // The null test comes first, so allocate is not reached without pixels, and either failure
    // returns before a folder is made.
    if (pixels == nullptr || !image.allocate(width, height, pixels)) {
        log::error(kUiChannel, "screenshot of %u x %u pixels not taken, ignoring\n", width, height);
        return false;
    }
    // Widened before multiplying: 32768 x 32768 x 4 is 2^32, which would wrap to 0 in 32 bits and
    // leave every alpha unset.
    const size_t bytes = size_t(width) * height * 4;
    for (size_t i = 3; i < bytes; i += 4)
        image.pixels[i] = 255;
    if (os::make_directories(folder) == os::DirResult::failed) {
        log::error(kUiChannel, "cannot make the folder \"%s\" for screenshots\n", folder);
        return false;
    }
    char name[96];
    screenshot_name(u32(app::build_number()), time, name, sizeof(name));
    char path[PATH_MAX + 96];
    const int n = std::snprintf(path, sizeof(path), "%s/%s", folder, name);
    // A result as long as the buffer means a cut path, which would name a different file, so
    // nothing is written.
    if (n < 0 || u32(n) >= sizeof(path)) {
        log::error(kUiChannel, "screenshot path in \"%s\" too long, ignoring\n", folder);
        return false;
    }
    if (!image.write_png(path))
        return false;
    log::note(kUiChannel, "screenshot \"%s\" written\n", path);
    return true;
}

void save_screenshot(u32 width, u32 height, const u8* pixels)
{
    os::LocalTime now;
    os::local_time(&now);
    char folder[PATH_MAX];
    if (!os::user_data_dir(folder, sizeof(folder))) {
        log::error(kUiChannel, "no user data folder for the screenshot, ignoring\n");
        return;
    }
    write_screenshot(folder, width, height, pixels, now);
}

} // namespace tarnel::vesk
