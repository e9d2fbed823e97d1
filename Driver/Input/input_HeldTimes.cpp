/*
 * Gathers key and button changes into an open frame, copies it to the closed frame at each
 * close_frame, and measures held time on that copy. change and close_frame write; held_share only
 * reads, so its answer for a given frame is unaffected by changes arriving afterwards.
 */
#include "Driver/Input/input_HeldTimes.h"

namespace tarnel::input {

namespace {

f64 unit(f32 v) { return v < 0.0f ? 0.0 : (v > 1.0f ? 1.0 : f64(v)); }

} // namespace

void HeldTimes::change(u32 code, bool down, u32 time_ms)
{
    if (_open.count == MaxChanges) {
        _open.overflow = true;
        return;
    }
    _open.changes[_open.count++] = Change{code, time_ms, down};
}

void HeldTimes::close_frame(u32 now_ms)
{
    // The changes before the first close belong to no frame with a start: they count untimed.
    if (!_started)
        _open.start = now_ms;
    _open.end = now_ms;
    _closed = _open;
    _open.count = 0;
    _open.overflow = false;
    _open.start = now_ms;
    _started = true;
}

f32 HeldTimes::held_share(u32 code, f32 from, f32 to, bool down, u32 now_ms) const
{
    const Frame& f = _closed;
    u32 first = 0;
    while (first < f.count && f.changes[first].code != code)
        ++first;
    const u32 length = f.end - f.start;
    // The signed difference survives a wrap of the 32-bit clock. For a 16 ms frame, the frame
    // turns stale once more than 116 ms have passed since its end.
    const bool stale = i64(i32(now_ms - f.end)) > i64(length) + i64(StaleMargin);
    if (first == f.count || !_timed || f.overflow || stale || length == 0 || length > 0x7FFFFFFFu)
        return down ? 1.0f : 0.0f;
    // Milliseconds into the frame, each change's time kept within it.
    const f64 len = f64(length);
    auto at = [&f, len](const Change& c) {
        const f64 t = f64(i32(c.time - f.start));
        return t < 0.0 ? 0.0 : (t > len ? len : t);
    };
    const f64 a = unit(from) * len, b = unit(to) * len;
    bool held = !f.changes[first].down;
    if (!(b > a)) {
        // A point: the state there.
        for (u32 i = first; i < f.count; ++i)
            if (f.changes[i].code == code && at(f.changes[i]) <= a)
                held = f.changes[i].down;
        return held ? 1.0f : 0.0f;
    }
    f64 since = 0.0, sum = 0.0;
    auto add = [&](f64 until) {
        const f64 lo = since > a ? since : a, hi = until < b ? until : b;
        if (held && hi > lo)
            sum += hi - lo;
    };
    for (u32 i = first; i < f.count; ++i) {
        const Change& c = f.changes[i];
        if (c.code != code)
            continue;
        const f64 t = at(c);
        add(t);
        held = c.down;
        since = t;
    }
    // Closes the last stretch. In a frame from 100 to 120 with a press at 105 and a release at
    // 115, the calls add 0, 10 and 0, so the whole frame gives 10 / 20 = 0.5.
    add(len);
    return f32(sum / (b - a));
}

} // namespace tarnel::input
