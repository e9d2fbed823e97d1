// The high-resolution frame timer: the real time between two ticks of the main loop.
//
// Contract: a timer does not tick until started (tick answers false). Each tick measures the
// interval since the previous tick; delta_ms reports it in milliseconds divided by the
// resolution given to start (1000 reports seconds). The counter is the platform's monotonic
// high-resolution counter, with the millisecond clock as fallback; its frequency is read once
// per process, on the first start of any timer. Main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::os {
// The platform's timer counter; false when it cannot be read.
bool timer_counter(i64* out);
// Counter ticks per second; false when the counter has none.
bool timer_frequency(i64* out);
// Milliseconds of the system's coarse clock, the fallback counter.
u32 timer_milliseconds();
} // namespace tarnel::os

namespace tarnel::core {

class Timer {
public:
    // Replaces the counter and its frequency for every timer (null restores the platform's).
    using CounterFn = i64 (*)();
    static void set_counter_source(CounterFn counter, i64 frequency);

    Timer() = default;

    bool start(u64 resolution);
    // false when stopped or never started; otherwise measures the interval.
    bool tick();
    void stop() { _stopped = true; }
    double delta_ms() const;

    i64 interval() const { return _interval; }
    i64 total() const { return _total; }
    static i64 frequency();

private:
    static i64 read_counter();

    i64 _start = 0;
    i64 _last = 0;
    i64 _total = 0;
    i64 _interval = 0;
    u64 _resolution = 1;
    bool _stopped = false;
    bool _paused = true;
};

} // namespace tarnel::core
