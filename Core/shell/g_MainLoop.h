// The main loop: one thread pumps window messages and, between them, turns elapsed real time
// into updates of whole milliseconds and into draws limited by a frame-rate cap.
//
// Contract: run_turn is one turn of the loop as a function of the loop state, the shell
// settings, the application, the clock and the message source, so the loop runs headless and
// tests drive it turn by turn. Each turn without a message adds the clock's elapsed time times
// the game clock's scale to the update accumulator (capped at max_update_time_span) and counts
// the draw countdown down in real time; an update runs once the accumulator exceeds
// min_update_time_span (or the application asks), carrying whole milliseconds only, and a draw
// when the countdown has run out or the application forces one. While the game clock is frozen
// only the updatables that run while frozen are updated and every such turn draws; a queued
// single step then runs as one full update. The loop never blocks while active. Main thread.
#pragma once
#include "Core/base/Types.h"
#include "Core/app/CommandLine.h"
#include "Core/app/Timer.h"

namespace tarnel::app {

class App;

// The loop's part of the shell settings, with the defaults of a missing configuration.
struct ShellConfig {
    u32 visualization_fps_limit = 10000;
    float max_update_time_span = 1000.0f; // milliseconds
    float min_update_time_span = 1.0f;    // milliseconds
    float timeline_step = 0.01f;          // seconds
    bool sleep_when_inactive = false;

    // A limit of 0 is refused with a warning on "main" and the current limit kept.
    bool set_visualization_fps_limit(u32 limit);
    // 1 / visualization_fps_limit, in seconds.
    float draw_interval() const { return 1.0f / float(visualization_fps_limit); }
};

// The source of real time the loop reads once per turn.
class LoopClock {
public:
    virtual ~LoopClock() = default;
    // Measures the time since the last tick; false when the clock does not run.
    virtual bool tick() = 0;
    // The last measured interval, milliseconds.
    virtual double delta_ms() const = 0;
    virtual void sleep_ms(u32 milliseconds) = 0;
};

// The frame timer as the loop's clock.
class TimerClock : public LoopClock {
public:
    void start() { _timer.start(1); }
    bool tick() override { return _timer.tick(); }
    double delta_ms() const override { return _timer.delta_ms(); }
    void sleep_ms(u32 milliseconds) override;

private:
    core::Timer _timer;
};

// A clock whose every tick measures the same whole milliseconds, whatever the real time: with
// it (and a draw interval of 0) every loop turn runs one update of exactly that step and one
// draw, so that a run repeats frame for frame. Sleeps for real.
class FixedStepClock : public LoopClock {
public:
    explicit FixedStepClock(u32 step_ms) : _step_ms(step_ms) {}
    bool tick() override { return true; }
    double delta_ms() const override { return double(_step_ms); }
    void sleep_ms(u32 milliseconds) override;

private:
    u32 _step_ms;
};

// The step of the command-line option "fixed_frame_ms=<ms>" (1..1000); 0 when it is absent or
// refused (with a warning on "main").
constexpr NumberRange FixedFrameMsRange{true, 1.0, 1000.0};
u32 fixed_frame_ms_option(const char* value);

struct LoopMessage {
    u32 message = 0;
    u32 wparam = 0;
    i32 lparam = 0;
};

// The window messages of the thread.
class MessageSource {
public:
    virtual ~MessageSource() = default;
    // Takes the next pending message; false when none is pending.
    virtual bool next(LoopMessage* out) = 0;
    // Translates and dispatches a message other than WM_QUIT.
    virtual void dispatch(const LoopMessage& message) = 0;
};

// The loop's own state and the shell state it updates.
struct LoopState {
    float accumulator = 0.0f;    // milliseconds of update time not yet run
    float draw_interval = 0.0f;  // seconds
    float draw_countdown = 0.0f; // seconds of real time until the next draw
    bool started = false;        // set by the deferred initialisation
    bool active = true;          // the main window is the active one
    bool stats_request = false;  // print the statistics after the next turn
    u32 frame_counter = 0;
    u32 drawn_frames = 0;
    u32 frozen_frames = 0; // frames shown by frozen turns (not counted as drawn)
    double last_update_ms = 0.0;
    double last_draw_ms = 0.0;

    // Accumulator and countdown at 0, the draw interval from the settings.
    void reset(const ShellConfig& config);
};

enum class TurnResult : u8 { Continue, Quit };

TurnResult run_turn(LoopState& loop, const ShellConfig& config, App* app, LoopClock& clock, MessageSource& messages);
// Turns until the application quits, WM_QUIT arrives or a smoke test has drawn 101 frames.
void run_loop(LoopState& loop, const ShellConfig& config, App* app, LoopClock& clock, MessageSource& messages);

} // namespace tarnel::app
