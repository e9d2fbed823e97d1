// The game clock: frozen state, single steps queued while frozen, and the time scale.
//
// Contract: one TimeLine, created on first use by core::timeline() and alive until the process
// ends; it registers its frozen byte with the updatable list, so a frozen clock runs only the
// updatables that run while frozen. The main loop reads it every turn; the game, the debug keys
// and the script debugger change it through these operations, which log on "TimeLine" and
// refuse bad values with a warning. Main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel {

class TimeLine {
public:
    TimeLine();
    TimeLine(const TimeLine&) = delete;
    TimeLine& operator=(const TimeLine&) = delete;

    // Logs "frozen" or "un-frozen" when the value changes.
    void set_frozen(bool frozen);
    bool is_frozen() const { return _frozen != 0; }
    // Values above 1e-6 are taken; others are refused with a warning.
    void set_scale(float scale);
    float scale() const { return _scale; }
    // Adds seconds to the queued step while frozen; refused otherwise or for values <= 0.
    void step(float seconds);
    float queued_step() const { return _queued_step; }
    void clear_step() { _queued_step = 0.0f; }

private:
    volatile u8 _frozen = 0;
    float _scale = 1.0f;
    float _queued_step = 0.0f;
};

namespace core {
TimeLine& timeline();
}

} // namespace tarnel
