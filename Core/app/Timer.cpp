/*
 * Measures the time between ticks as differences of a counter whose source and frequency all
 * timers share. start() settles the frequency before it takes the first reading, tick() moves the
 * interval and the total on, and delta_ms() converts the last interval.
 */
#include "Core/app/Timer.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"

namespace tarnel::core {

namespace {

struct TimerShared {
    i64 freq = 1000;
    bool queried = false;
    bool coarse = false; // no high-resolution counter: the millisecond clock stands in
    Timer::CounterFn counter = nullptr;
};

TimerShared& timer_shared()
{
    static TimerShared shared;
    return shared;
}

void timer_query_frequency()
{
    TimerShared& s = timer_shared();
    if (s.queried)
        return;
    s.queried = true;
    i64 f = 0;
    if (!os::timer_frequency(&f)) {
        log::error("Timer", "hardware does not support a high-resolution performance counter\n");
        // The millisecond clock makes 1000 ticks a second, and coarse sends read_counter to it
        // from now on.
        f = 1000;
        s.coarse = true;
    }
    s.freq = f > 0 ? f : 1000;
}

} // namespace

void Timer::set_counter_source(CounterFn counter, i64 frequency)
{
    TimerShared& s = timer_shared();
    s.counter = counter;
    if (counter != nullptr) {
        s.freq = frequency > 0 ? frequency : 1000;
        // Marking the frequency as queried keeps the next start from overwriting the given one
        // with the platform's.
        s.queried = true;
    } else {
        s.queried = false;
        s.coarse = false;
        s.freq = 1000;
    }
}

i64 Timer::frequency()
{
    return timer_shared().freq;
}

i64 Timer::read_counter()
{
    TimerShared& s = timer_shared();
    if (s.counter != nullptr)
        return s.counter();
    if (s.coarse)
        return i64(os::timer_milliseconds());
    i64 value = 0;
    // A reading of 0 is retried, with four reads at most; after that 0 is returned.
    for (int tries = 0; tries < 4; ++tries) {
        if (!os::timer_counter(&value))
            return i64(os::timer_milliseconds());
        if (value != 0)
            break;
    }
    return value;
}

bool Timer::start(u64 resolution)
{
    TARNEL_ASSERT(resolution != 0);
    if (resolution == 0)
        resolution = 1;
    timer_query_frequency();
    const i64 now = read_counter();
    _resolution = resolution;
    _stopped = false;
    _paused = false;
    _start = now;
    _last = now;
    _total = 0;
    _interval = 0;
    return true;
}

bool Timer::tick()
{
    if (_stopped || _paused)
        return false;
    const i64 now = read_counter();
    _interval = now - _last;
    _total += _interval;
    _last = now;
    return true;
}

double Timer::delta_ms() const
{
    const i64 f = timer_shared().freq;
    if (f <= 0 || _resolution == 0)
        return 0.0;
    // With 10,000,000 ticks a second, an interval of 200,000 gives 20 at resolution 1 and 0.02 at
    // resolution 1000.
    return double(_interval) * 1000.0 / double(f) / double(_resolution);
}

} // namespace tarnel::core
