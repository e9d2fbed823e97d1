// The mission stage's small support types: the named flag byte, the low-fuel warning pulse, the reticle table, the
// tutorial-text queue, the drop pickers, target-list removal, the colour and screen helpers and
// the layout constants of the mission's game-UI pages (the HUD's 2D transforms are in
// vesk_MissionHud.h, in the 2D renderer's form).
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Core/math/Vector2.h"

#include <cmath>
#include <cstring>

namespace tarnel::vesk {

// A byte of named single-bit flags: Flag is an enumeration whose enumerators are its bits, with
// the bit values the stage's state words have always had. bits is the raw byte that tests read.
template <typename Flag>
struct FlagByte {
    u8 bits = 0;

    // Any of the flags of mask set.
    bool any(Flag mask) const { return (bits & u8(mask)) != 0; }
    // Every flag of mask set.
    bool all(Flag mask) const { return (bits & u8(mask)) == u8(mask); }
    void set(Flag mask) { bits = u8(bits | u8(mask)); }
    void clear(Flag mask) { bits = u8(bits & ~u8(mask)); }
    void assign(Flag mask, bool on) { on ? set(mask) : clear(mask); }
    void reset() { bits = 0; }
};

// Heights of the mission's pages as fractions of the screen height.
constexpr f32 MissionLineHeight = 0.041f;
constexpr f32 MissionButtonHeight = 1.5f * MissionLineHeight;
constexpr f32 MissionSmallSpacing = 0.2f * MissionLineHeight;

// A beeping warning whose period shortens as its level rises: armed with a value in low..high,
// the level is 1 at low and 0 at high (1 whenever high <= low); the period runs from max_period
// at level 0 to min_period at level 1.
struct WarningPulse {
    static constexpr u8 Armed = 1, On = 2;
    static constexpr f32 OnShare = 0.8f; // of each period, from its beep
    u8 flags = 0;
    f32 level = 0.0f;
    f32 countdown = 0.0f;
    f32 on_time = 0.0f;   // seconds since the current period began, while on
    f32 on_length = 0.0f; // how long the current period stays on
    f32 min_period = 0.15f;
    f32 max_period = 0.92f;

    void arm(f32 value, f32 low, f32 high)
    {
        flags |= Armed;
        if (!(high > low))
            level = 1.0f;
        else {
            const f32 t = (value - low) / (high - low);
            level = t <= 0.0f ? 1.0f : (t >= 1.0f ? 0.0f : 1.0f - t);
        }
        on_length = OnShare * period();
    }
    void disarm()
    {
        flags &= u8(~(Armed | On));
        on_time = 0.0f;
        level = 0.0f;
    }
    bool armed() const { return (flags & Armed) != 0; }
    bool on() const { return (flags & On) != 0; }
    // 0 at the beep, 1 when the on part of the period ends.
    f32 on_fraction() const { return on() && on_length > 0.0f ? on_time / on_length : 0.0f; }
    void clear()
    {
        flags = 0;
        countdown = 0.0f;
        on_time = 0.0f;
    }
    f32 period() const { return max_period + (min_period - max_period) * level; }
    // True at the start of a beep: at most one per call, however long dt is. A period begins
    // where the last one ran out, not where the step ends, so that at any step length the pulse
    // is on for its share of the time.
    bool advance(f32 dt)
    {
        if (!armed())
            return false;
        bool beep = false;
        countdown -= dt;
        if (on())
            on_time += dt;
        if (countdown < 0.0f) {
            const f32 p = period() > 1e-3f ? period() : 1e-3f;
            const f32 since = std::fmod(-countdown, p);
            countdown = p - since;
            on_time = since;
            on_length = OnShare * p;
            flags |= On;
            beep = true;
        }
        if (on() && on_time >= on_length) {
            on_time = 0.0f;
            flags &= u8(~On);
        }
        return beep;
    }
};

// A reticle image by name.
struct ReticleEntry {
    ShortName name;
    const char* image = nullptr;
};

// A tutorial text: up to MaxSize lines of at most 59 characters each and the countdown of its
// minimum display time (below 0 the text waits for the player). A line past the eighth is
// refused with the assertion text "_size < MaxSize".
struct TutorialText {
    static constexpr u32 MaxSize = 8;
    CharBuffer<64> line[MaxSize];
    u32 _size = 0;
    f32 time = 0.0f;

    bool add_line(const char* text, u32 length)
    {
        if (!(_size < MaxSize)) {
            log::error("vesk", "assertion failed: _size < MaxSize\n");
            return false;
        }
        line[_size].format("%.*s", int(length < 59 ? length : 59), text);
        ++_size;
        return true;
    }
    // The text split at each line break; a text of more than MaxSize lines keeps its first
    // MaxSize, with one warning.
    void set(const char* text, f32 min_time)
    {
        _size = 0;
        time = min_time;
        const char* p = text != nullptr ? text : "";
        for (;;) {
            const char* end = std::strchr(p, '\n');
            const u32 n = end != nullptr ? u32(end - p) : u32(std::strlen(p));
            if (!add_line(p, n)) {
                log::warning("vesk", "a tutorial text has more than %u lines, the rest is left off\n", MaxSize);
                return;
            }
            if (end == nullptr)
                return;
            p = end + 1;
        }
    }
    u32 size() const { return _size; }
};

// The queue of tutorial texts: appended at the end or inserted at a position (the front, for
// the energy hints); the last record is the one shown and the one a dismissal removes.
struct TutorialTextQueue {
    Array<TutorialText> items;

    void push(const char* text, f32 time) { insert(items.count(), text, time); }
    void insert(u32 at, const char* text, f32 time)
    {
        TutorialText t;
        t.set(text, time);
        items.insert(at < items.count() ? at : items.count(), 1, &t, 4);
    }
    TutorialText* shown() { return items.count() != 0 ? &items[items.count() - 1] : nullptr; }
    const TutorialText* shown() const { return items.count() != 0 ? &items[items.count() - 1] : nullptr; }
    void pop_shown()
    {
        if (items.count() != 0)
            items.resize(items.count() - 1);
    }
    u32 size() const { return items.count(); }
    void clear() { items.resize(0); }
};

// Removes count entries at `at` of an array of used entries; a range past the end is cut with
// the assertion text "at + count < _used".
template <typename T>
u32 remove_entries(T* items, u32 used, u32 at, u32 count)
{
    if (at >= used)
        return used;
    if (at + count > used) {
        log::error("vesk", "assertion failed: at + count < _used\n");
        count = used - at;
    }
    for (u32 i = at + count; i < used; ++i)
        items[i - count] = items[i];
    return used - count;
}

// Colour sum, channel by channel, unclamped (a negative channel darkens what it is added to; the
// packing for the renderer clamps).
inline Color add_colors(const Color& a, const Color& b)
{
    return Color(a.r() + b.r(), a.g() + b.g(), a.b() + b.b(), a.a() + b.a());
}

// Screen fractions (x in 0..aspect, y in 0..1 of the height) to pixels and back.
inline Vector2 screen_to_pixels(const Vector2& f, f32 height) { return Vector2(f.x * height, f.y * height); }
inline Vector2 pixels_to_screen(const Vector2& p, f32 height)
{
    return height > 0.0f ? Vector2(p.x / height, p.y / height) : Vector2(0.0f, 0.0f);
}

// The mission's developer display toggles and views (vesk_MissionInput.cpp,
// vesk_MissionDashboard.cpp).
struct MissionDevViews {
    bool show_hud = true;
    bool show_score_panel = true;
    bool show_overlay_text = true;
    bool phys_contacts = false;
    bool god_mode = false;
    bool show_render_stats = false;
    bool show_game_stats = false;
    bool show_game_debug = false;
    bool show_aiming_debug = false;
};

} // namespace tarnel::vesk
