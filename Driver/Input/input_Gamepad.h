// The gamepad interface every pad class implements (its listeners and virtual buttons are in
// Core/app/app_InputListeners.h), the force-feedback interface a pad hands effects out through,
// the configured button map and the radial stick dead zone.
//
// Contract: a pad keeps 32 button states (physical numbers 0-31), two sticks of two axes in
// [-1, +1] and four direction-pad states (0 up, 1 right, 2 down, 3 left). Listeners are walked
// highest priority first and may stop the walk; the last argument of every notification is the
// pad's id. set_button_map fills the module-wide map of 16 physical numbers from the "button"
// children ("vb", "id") of a configuration node; ids that are negative or not finite are refused
// with a warning. Main thread only.
#pragma once
#include "Core/app/app_InputListeners.h"
#include "Core/base/ListenerList.h"
#include "Core/base/Types.h"
#include "Driver/Input/input_HeldTimes.h"
#include "Driver/Input/input_Os.h"
#include "Core/math/Vector2.h"

namespace tarnel::da {
class Node;
}

namespace tarnel::input {

// The name of a virtual button ("vb_FaceDown" ...), null past the last.
const char* virtual_button_name(u32 vb);

class ForceFeedbackEffect;

// The second interface of a pad.
class ForceFeedback {
public:
    virtual ~ForceFeedback() = default;
    virtual bool has_force_feedback() = 0;
    virtual bool force_feedback_ready() = 0;
    // A new effect of the type (EffectType), owned by the caller; null when the pad has none.
    virtual ForceFeedbackEffect* create_effect(u32 type) = 0;
};

class Gamepad : public ForceFeedback {
public:
    static constexpr u32 ButtonCount = 32;
    static constexpr u32 DirectionCount = 4;

    Gamepad();
    ~Gamepad() override = default;

    virtual i32 kind() { return 0; }
    virtual bool init(u32 index) = 0;
    virtual void shutdown() = 0;
    virtual void update(float elapsed) = 0;
    virtual void set_vibration(float left, float right)
    {
        (void)left;
        (void)right;
    }
    virtual i32 reserved_query() { return 0; }
    virtual i32 physical_button(u32 vb)
    {
        (void)vb;
        return 0;
    }
    virtual bool is_button_down(u32 vb)
    {
        const i32 b = physical_button(vb);
        return b >= 0 && u32(b) < ButtonCount && _button[b] != 0;
    }

    // The share of [from, to] (fractions of the frame) the virtual button was held, from the
    // times its physical button changed (input_HeldTimes.h); a pad that records none answers
    // is_button_down's 1 or 0.
    f32 held_share(u32 vb, f32 from, f32 to)
    {
        const i32 b = physical_button(vb);
        if (b < 0 || u32(b) >= ButtonCount)
            return 0.0f;
        return _held.held_share(u32(b), from, to, is_button_down(vb), os().tick_count());
    }
    HeldTimes& held_times() { return _held; }

    bool button(u32 i) const { return i < ButtonCount && _button[i] != 0; }
    void set_button(u32 i, bool down)
    {
        if (i < ButtonCount)
            _button[i] = down ? 1 : 0;
    }
    float stick_axis(u32 stick, u32 axis) const { return (stick < 2 && axis < 2) ? _stick[stick][axis] : 0.0f; }
    void set_stick_axis(u32 stick, u32 axis, float value)
    {
        if (stick < 2 && axis < 2)
            _stick[stick][axis] = value;
    }
    bool direction(u32 i) const { return i < DirectionCount && _direction[i] != 0; }
    void set_direction(u32 i, bool pressed)
    {
        if (i < DirectionCount)
            _direction[i] = pressed ? 1 : 0;
    }

    core::ListenerList<GamepadListener>& listeners() { return _listeners; }

    // The stick's position with a radial dead zone: length 0 at the zone's edge, 1 at full
    // deflection, direction kept. dead_zone lies strictly between 0 and 1.
    Vector2 apply_dead_zone(u32 stick, float dead_zone) const;

protected:
    void notify_button_down(i32 button, i32 id);
    void notify_button_up(i32 button, i32 id);
    void notify_stick(i32 stick, const Vector2& change, u32 elapsed, i32 id);
    void notify_direction_down(i32 direction, i32 id);
    void notify_direction_up(i32 direction, i32 id);

    u32 _base_word = 0;
    core::ListenerList<GamepadListener> _listeners;
    u8 _button[ButtonCount];
    float _stick[2][2];
    u8 _direction[DirectionCount];
    u32 _tail_word = 0;
    HeldTimes _held; // the physical buttons' presses and releases
};

// The configured map: one physical button number per virtual button, 0 until set.
const u32* configured_button_map();
// Fills entries from the node's "button" children; null does nothing.
void set_button_map(const da::Node* node);
// Clears the configured map (tests, restarts).
void clear_button_map();

} // namespace tarnel::input
