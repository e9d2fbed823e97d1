// Blended values advanced once per update with the frame's time step: BlendedFloat (a number
// moving to a target over a duration), BlendedVector3 (a direction turning to a target direction),
// core::FadeEnvelope (a 0-to-1 intensity with fade-in, hold, fade-out and pause) and core::Smoothed
// (a number approaching its target at a rate).
//
// Contract: plain fields copied with their owners; nothing allocates, logs or locks. Each update
// returns true once, on the step that finishes the blend (FadeEnvelope: that enters the hold).
// Durations of at most 1e-6 given to set_target keep the previous duration.
#pragma once
#include "Core/math/Quaternion.h"

namespace tarnel {

struct BlendedFloat {
    enum Mode : i32 { ModeLinear = 0, ModeSmoothStep = 1, ModeHold = 2 };

    i32 mode = ModeLinear; // 0 linear, 1 smooth step, other: hold, then jump at the end
    float duration = 0.1f;
    float current = 0.0f;
    float start = 0.0f;
    float target = 0.0f;
    float elapsed = 0.1f;

    explicit BlendedFloat(i32 m = ModeLinear) : mode(m) { init(0.0f, 0.1f); }

    // Finished at value.
    void init(float value, float d)
    {
        start = current = target = value;
        duration = elapsed = d;
    }
    void set_all(float value)
    {
        start = current = target = value;
        elapsed = duration;
    }
    void set_mode(i32 m) { mode = m; }
    // Starts a blend from the current value.
    void set_target(float value, float d = 0.0f)
    {
        start = current;
        target = value;
        elapsed = 0.0f;
        if (d > 1e-6f)
            duration = d;
    }
    bool is_finished() const { return duration <= elapsed; }
    bool update(float dt)
    {
        const bool was = is_finished();
        elapsed += dt;
        if (duration <= elapsed) {
            current = target;
        } else {
            const float f = elapsed / duration;
            if (mode == ModeLinear)
                current = start + (target - start) * f;
            else if (mode == ModeSmoothStep)
                current = Mathf::smooth_step(f, start, target);
        }
        return !was && is_finished();
    }
};

struct BlendedVector3 {
    float duration = 0.1f;
    Vector3 current;
    Vector3 start;
    Vector3 target;
    float elapsed = 0.1f;

    BlendedVector3() { reset(Vector3(0.0f, 0.0f, 1.0f), 0.1f); }

    void reset(const Vector3& v, float d)
    {
        current = start = target = v;
        duration = elapsed = d;
    }
    void set_all(float x, float y, float z) { set_all(Vector3(x, y, z)); }
    void set_all(const Vector3& v)
    {
        current = start = target = v;
        elapsed = duration;
    }
    void set_target(float x, float y, float z, float d = 0.0f) { set_target(Vector3(x, y, z), d); }
    // Starts a turn from the current direction.
    void set_target(const Vector3& v, float d = 0.0f)
    {
        start = current;
        target = v;
        elapsed = 0.0f;
        if (d > 1e-6f)
            duration = d;
    }
    bool is_finished() const { return elapsed >= duration; }
    // Intermediate directions are unit length: +Z rotated by the slerp of the rotations taking
    // +Z to start and to target. The target itself is reached unchanged.
    bool update(float dt)
    {
        const bool was = elapsed >= duration;
        elapsed += dt;
        const bool now = elapsed >= duration;
        if (now) {
            current = target;
        } else {
            const Vector3 z(0.0f, 0.0f, 1.0f);
            const Quaternion qa = Quaternion::from_two_vectors(z, start);
            const Quaternion qb = Quaternion::from_two_vectors(z, target);
            current = Vector3::normalized_copy(Quaternion::slerp(qa, qb, elapsed / duration).rotate(z));
        }
        return !was && now;
    }
};

namespace core {

struct FadeEnvelope {
    float fade_in = 0.1f;
    float hold = 1.0f;
    float fade_out = 0.1f;
    float pause = 0.0f;
    float elapsed = 0.0f;
    float value = 0.0f;

    // Stores the durations; elapsed and value stay.
    void set(float in, float hold_time, float out, float pause_time)
    {
        fade_in = in;
        hold = hold_time;
        fade_out = out;
        pause = pause_time;
    }
    void restart()
    {
        elapsed = 0.0f;
        value = 0.0f;
    }
    bool finished() const { return fade_in + hold + fade_out + pause - 1e-6f < elapsed; }
    // True once, on the update that enters the hold phase.
    bool update(float dt)
    {
        if (finished())
            return false;
        elapsed += dt;
        const float a = fade_in, b = fade_in + hold, c = fade_in + hold + fade_out;
        if (elapsed >= c) {
            value = 0.0f;
        } else if (elapsed < a) {
            value = elapsed / fade_in;
        } else if (elapsed < b) {
            const bool entered = value < 1.0f;
            value = 1.0f;
            return entered;
        } else {
            value = 1.0f - (elapsed - b) / fade_out;
        }
        return false;
    }
};

// A number that approaches its target by (target - current)·speed·dt per update, never passing it.
struct Smoothed {
    float target = 0.0f;
    float current = 0.0f;
    float speed = 8.0f;

    Smoothed() = default;
    explicit Smoothed(float value) : target(value), current(value), speed(8.0f) {}

    void set(float value, float s)
    {
        target = current = value;
        speed = s;
    }
    // The speed changes only when the given one is above 1e-6.
    void set_target(float value, float s = 0.0f)
    {
        target = value;
        if (s > 1e-6f)
            speed = s;
    }
    void update(float dt)
    {
        const float before = target - current;
        if (Mathf::abs(before) <= 1e-6f)
            return;
        const float next = current + before * speed * dt;
        const float after = target - next;
        current = (after > 0.0f) == (before > 0.0f) && after != 0.0f ? next : target;
    }
};

} // namespace core

} // namespace tarnel
