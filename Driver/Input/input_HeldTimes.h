// How long within a frame a key or a button was held: the presses and releases of the frame with
// their times, so that a press counts for the time it was held rather than for the frames whose
// updates saw it down.
//
// Contract: change records a press or release of a code at a time in milliseconds (the clock of
// the messages, os().message_time()); close_frame(now) ends the open frame at now, and from then
// on held_share answers for that frame (the one the update that follows runs) while the changes
// of the next frame gather. held_share(code, from, to, down, now) is the share of the part
// [from, to] of the closed frame (fractions of it, 0 its start and 1 its end) the code was held;
// down is the code's state now (at the frame's end). A frame closed longer ago than its own
// length and StaleMargin more is no longer the one being updated (closes have stopped): it
// answers the state. A code without changes in the frame answers 1 when down
// and 0 when not; one with changes was held before its first change as the opposite of that
// change. Times outside the frame count at its edge. Untimed (set_timed(false)) every change
// counts at the frame's start, so a code answers its state at the frame's end, as a state read
// at the update does: runs of fixed frames repeat whatever the real times. A frame with more than
// MaxChanges changes answers untimed too. Main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::input {

class HeldTimes {
public:
    static constexpr u32 MaxChanges = 64;
    static constexpr u32 StaleMargin = 100; // milliseconds

    void change(u32 code, bool down, u32 time_ms);
    void close_frame(u32 now_ms);
    f32 held_share(u32 code, f32 from, f32 to, bool down, u32 now_ms) const;
    void set_timed(bool on) { _timed = on; }
    bool timed() const { return _timed; }

private:
    struct Change {
        u32 code;
        u32 time;
        bool down;
    };
    struct Frame {
        Change changes[MaxChanges];
        u32 count = 0;
        bool overflow = false;
        u32 start = 0;
        u32 end = 0;
    };

    Frame _open;
    Frame _closed;
    bool _started = false; // a first close has set the open frame's start
    bool _timed = true;
};

} // namespace tarnel::input
