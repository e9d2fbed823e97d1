// The system mouse through DirectInput 7: buffered movement summed per frame, buttons one by
// one, the wheel as single steps.
//
// Contract: init creates and configures the system-mouse device on the DirectInput object
// (false, with the failing call's text logged on "MouseDX7", when a step fails) and leaves the
// sensitivity as it was set before; shutdown releases it. update reads the immediate state, then at most
// 256 buffered records: one on_move of the summed movement times the sensitivity, and one
// on_wheel of -1 or +1, per frame. Records that cover no time (all stamped with the previous
// frame's last timestamp) are kept as pending movement, replacing what was pending, and go out
// with the next report. The DirectInput state is module-wide: one instance works at a time.
// Always relative. Main thread only.
#pragma once
#include "Driver/Input/input_Mouse.h"

namespace tarnel::input {

class MouseDX7 : public Mouse {
public:
    static constexpr u32 BufferSize = 256;

    MouseDX7() = default;
    ~MouseDX7() override;

    bool init(u32 index) override;
    void shutdown() override;
    void set_mode(i32 mode) override;
    // Negative values become 0.1 and values above the maximum the maximum, with a warning.
    void set_sensitivity(float sensitivity) override;
    void update() override;
    float sensitivity() const override { return _sensitivity; }

    // The movement waiting for a report that covers time.
    static Vector2 pending_movement();

private:
    void read_state();
    void read_buffer();

    float _sensitivity = 1.0f;
    float _max_sensitivity = 10.0f;
};

} // namespace tarnel::input
