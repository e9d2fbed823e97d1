// The mission stage's small support types: the low-fuel warning pulse, the reticle table, the
// tutorial-text queue, the drop pickers, target-list removal, the 2D helpers and the layout
// constants of the mission's game-UI pages.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Core/math/Vector2.h"

namespace tarnel::vesk {

// Heights of the mission's pages as fractions of the screen height.
constexpr f32 MissionLineHeight = 0.041f;
constexpr f32 MissionButtonHeight = 1.5f * MissionLineHeight;

// A beeping warning whose period shortens as its level rises: armed with a value in low..high,
// the level is 1 at low and 0 at high (1 whenever high <= low); the period runs from max_period
// at level 0 to min_period at level 1.
struct WarningPulse {
    static constexpr u8 Armed = 1, On = 2;
    u8 flags = 0;
    f32 level = 0.0f;
    f32 countdown = 0.0f;
    f32 on_time = 0.0f;   // seconds since the last beep
    f32 on_length = 0.0f; // the period of the last beep
    f32 min_period = 0.15f;
    f32 max_period = 0.92f;

    void arm(f32 value, f32 low, f32 high)
    {
        flags |= Armed;
        if (!(high > low)) {
            level = 1.0f;
            return;
        }
        const f32 t = (value - low) / (high - low);
        level = t <= 0.0f ? 1.0f : (t >= 1.0f ? 0.0f : 1.0f - t);
    }
    void disarm() { flags &= u8(~(Armed | On)); }
    bool armed() const { return (flags & Armed) != 0; }
    void clear()
    {
        flags = 0;
        countdown = 0.0f;
        on_time = 0.0f;
    }
    f32 period() const { return max_period + (min_period - max_period) * level; }
    // True at the start of a beep: at most one per call, however long dt is.
    bool advance(f32 dt)
    {
        if (!armed())
            return false;
        on_time += dt;
        countdown -= dt;
        if (countdown > 0.0f)
            return false;
        const f32 p = period() > 1e-3f ? period() : 1e-3f;
        countdown += p;
        if (countdown <= 0.0f)
            countdown = p;
        on_time = 0.0f;
        on_length = p;
        flags |= On;
        return true;
    }
};

// A reticle image by name.
struct ReticleEntry {
    ShortName name;
    const char* image = nullptr;
};

// A queued tutorial text.
struct TutorialText {
    CharBuffer<256> text;
    f32 time = 0.0f;
};

// A fixed queue of up to MaxSize tutorial texts; a push beyond that is refused with the
// assertion text "_size < MaxSize".
struct TutorialTextQueue {
    static constexpr u32 MaxSize = 8;
    TutorialText items[MaxSize];
    u32 _size = 0;
    bool push(const char* text, f32 time)
    {
        if (!(_size < MaxSize)) {
            log::error("vesk", "assertion failed: _size < MaxSize\n");
            return false;
        }
        items[_size].text.format("%s", text != nullptr ? text : "");
        items[_size].time = time;
        ++_size;
        return true;
    }
    void pop()
    {
        if (_size == 0)
            return;
        for (u32 i = 1; i < _size; ++i)
            items[i - 1] = items[i];
        --_size;
    }
    u32 size() const { return _size; }
    void clear() { _size = 0; }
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

// Colour sum, channel by channel, clamped to 0..1.
inline Color add_colors(const Color& a, const Color& b)
{
    auto c = [](f32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    return Color(c(a.r() + b.r()), c(a.g() + b.g()), c(a.b() + b.b()), c(a.a() + b.a()));
}

// Screen fractions (x in 0..aspect, y in 0..1 of the height) to pixels and back.
inline Vector2 screen_to_pixels(const Vector2& f, f32 height) { return Vector2(f.x * height, f.y * height); }
inline Vector2 pixels_to_screen(const Vector2& p, f32 height)
{
    return height > 0.0f ? Vector2(p.x / height, p.y / height) : Vector2(0.0f, 0.0f);
}

} // namespace tarnel::vesk
