// Envelope inverse search and kind labels (the "key" children are read and written beside the
// configuration trees, in Core/da/da_EnvelopeKeys.cpp).
#include "Core/math/Envelope.h"

namespace tarnel {

// Searches an envelope for the time offset that yields a wanted value, sampling through begin and
// advance, and maps easing kinds to labels.
void Envelope::find_time(float target, Cursor& c) const
{
    float lo = 0.0f, hi = last_time(), best = 0.0f, error = 1e6f;
    for (int iterations = 0; error > 1e-4f && iterations < 100; ++iterations) {
        const float mid = lo + 0.5f * (hi - lo);
        // The probes are the middles of both halves; the half with the nearer probe survives. For
        // a linear 0 to 1 ramp and target 0.3, 0.25 beats 0.75, then 0.375 beats 0.125.
        const float q1 = lo + 0.5f * (mid - lo);
        const float q3 = mid + 0.5f * (hi - mid);
        Cursor s;
        begin(s);
        advance(q1, s);
        const float e1 = Mathf::abs(target - s.value);
        // Cursors only move forward, so the second probe restarts.
        begin(s);
        advance(q3, s);
        const float e3 = Mathf::abs(target - s.value);
        if (e1 < e3) {
            best = q1;
            hi = mid;
            error = e1;
        } else {
            best = q3;
            lo = mid;
            error = e3;
        }
    }
    begin(c);
    advance(best, c);
}

const char* Envelope::kind_name(i32 kind)
{
    // Indexed by Kind, so the order must match the enum.
    static const char* const names[KindCount] = {"Linear",      "Bi-Cubic",   "Bi-Quintic", "In-Quintic",
                                                 "Out-Quintic", "Out-Square", "In-Elastic", "Out-Elastic"};
    return kind >= 0 && kind < KindCount ? names[kind] : nullptr;
}

} // namespace tarnel
